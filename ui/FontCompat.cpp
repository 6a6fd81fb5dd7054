/*
 * Builds plain fonts and measures one-line text widths through whichever JUCE calls the build's
 * version offers, so that callers never test the version themselves.
 */
#include "FontCompat.h"

namespace FontCompat
{
    juce::Font makeFont (const juce::String& typefaceName, float height)
    {
       #if JUCE_MAJOR_VERSION >= 8
        return juce::Font (juce::FontOptions (typefaceName, height, juce::Font::plain));
       #else
        return juce::Font (typefaceName, height, juce::Font::plain);
       #endif
    }

    float stringWidth (const juce::Font& font, const juce::String& text)
    {
       #if JUCE_MAJOR_VERSION > 8 || (JUCE_MAJOR_VERSION == 8 && (JUCE_MINOR_VERSION > 0 || JUCE_BUILDNUMBER >= 2))
        return juce::GlyphArrangement::getStringWidth (font, text);
       #else
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        // The bounding box of every glyph (start 0, count -1) with whitespace included gives the
        // width of the whole line.
        return glyphs.getBoundingBox (0, -1, true).getWidth();
       #endif
    }
}
