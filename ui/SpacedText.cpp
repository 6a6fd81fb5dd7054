#include "SpacedText.h"
#include "FontCompat.h"

juce::Font uiFont (float height)
{
    return FontCompat::makeFont (juce::Font::getDefaultMonospacedFontName(), height);
}

juce::Font displayFont (float height)
{
    return FontCompat::makeFont ("Arial Black", height);
}

namespace
{
    // Every character is laid out on its own, so kerning and ligatures between neighbours
    // never shift a letter: the spacing the captions ask for is the spacing they get.
    float characterWidth (const juce::Font& font, juce::juce_wchar character)
    {
        return FontCompat::stringWidth (font, juce::String::charToString (character));
    }
}

float getSpacedTextWidth (const juce::String& text, const juce::Font& font, float spacing)
{
    if (text.isEmpty())
        return 0.0f;

    const auto gap = font.getHeight() * spacing;
    auto sum = 0.0f;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        sum = sum + (characterWidth (font, p.getAndAdvance()) + gap);

    return sum - gap;
}

void drawSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     const juce::Font& font, float spacing, juce::Justification justification)
{
    g.setFont (font);

    const auto width = getSpacedTextWidth (text, font, spacing);
    auto x = (float) area.getX();

    // Centring wins over right alignment when both flags are present.
    if (justification.testFlags (juce::Justification::horizontallyCentred))
        x = ((float) area.getWidth() - width) * 0.5f + (float) area.getX();
    else if (justification.testFlags (juce::Justification::right))
        x = ((float) area.getWidth() - width) + (float) area.getX();

    if (text.isEmpty())
        return;

    const auto gap = font.getHeight() * spacing;

    // The baseline depends only on the area and the font height, never on the glyphs, so
    // texts of different content sit on the same line.
    const auto baseline = juce::roundToInt (font.getHeight() * 0.34f
                                            + (float) (area.getY() + area.getHeight() / 2));

    // x stays a float and is rounded afresh for each character, so rounding never
    // accumulates along the text and the layout matches getSpacedTextWidth exactly.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = p.getAndAdvance();
        g.drawSingleLineText (juce::String::charToString (character), juce::roundToInt (x), baseline,
                              juce::Justification::left);
        x = x + (characterWidth (font, character) + gap);
    }
}
