#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The two font calls that differ between JUCE 7 and JUCE 8. Nothing else in the code
    needs to know which version it is built on. */
namespace FontCompat
{
    /** A plain font of the given typeface name and height. */
    juce::Font makeFont (const juce::String& typefaceName, float height);

    /** The width of text laid out alone on one line from (0, 0): the bounding box of all
        its glyphs, whitespace included. */
    float stringWidth (const juce::Font& font, const juce::String& text);
}
