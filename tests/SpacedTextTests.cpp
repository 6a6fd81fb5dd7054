/*
 * Tests for the spaced-text helpers: the two font factories, the width measure and the drawing
 * routine. The width tests rebuild the expected value from the font's own lone-character advances
 * plus one gap of font height times the spacing factor between each pair of neighbouring code
 * points. The drawing tests render white text on a transparent image through Pixels and compare
 * the ink's bounds with where a single glyph's ink sits around its origin, measured apart with the
 * framework's single-line drawing. From that they check the baseline, the horizontal start for
 * each justification and that the routine leaves its font on the context.
 */
#include "helpers/Pixels.h"
#include "ui/SpacedText.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Used wherever a test must show that gaps and glyphs are counted per code point and not per UTF-8
// byte.
const auto eAcute = juce::String::fromUTF8 ("\xc3\x89"); // two bytes, one character

/** The framework's own measure of one character in the font: the advance it gives the
    character alone (a blank's too). Taken apart from the helper the code measures with,
    so that the two can disagree. */
float loneWidth (const juce::Font& font, const juce::String& character)
{
    return font.getStringWidthFloat (character);
}

//==============================================================================
TEST (SpacedText, FontsAskForTheirTypefacesPlainAtTheGivenHeight)
{
    // Every UI height, fractional 9.5 included, must come back unrounded, in the default
    // monospaced face and with no scaling or extra kerning.
    for (auto height : { 9.0f, 9.5f, 10.0f, 11.0f, 12.0f })
    {
        SCOPED_TRACE (height);
        const auto font = uiFont (height);
        EXPECT_EQ (font.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
        EXPECT_FALSE (font.isUnderlined());
        EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 0.0f);
        EXPECT_FLOAT_EQ (font.getHorizontalScale(), 1.0f);
    }

    for (auto height : { 34.0f, 46.0f })
    {
        SCOPED_TRACE (height);
        const auto font = displayFont (height);
        EXPECT_EQ (font.getTypefaceName(), "Arial Black");
        EXPECT_FLOAT_EQ (font.getHeight(), height);
        EXPECT_EQ (font.getStyleFlags(), juce::Font::plain);
    }
}

//==============================================================================
struct WidthCase
{
    const char* name;
    juce::String text;
    juce::Font font;
    float spacing;
    std::vector<juce::String> characters; // how the text must be split, one code point each
};

TEST (SpacedText, WidthIsTheSumOfLoneCharacterWidthsPlusOneGapBetweenNeighbours)
{
    const WidthCase cases[] = {
        { "one character, no gap", "S", uiFont (9.0f), 0.2f, { "S" } },
        { "SETTINGS at 9 with factor 0.2: eight letters, seven gaps of 1.8", "SETTINGS", uiFont (9.0f), 0.2f,
          { "S", "E", "T", "T", "I", "N", "G", "S" } },
        { "blanks count like letters", "MARWENDEL  KORVALIN", uiFont (9.0f), 0.2f,
          { "M", "A", "R", "W", "E", "N", "D", "E", "L", " ", " ", "K", "O", "R", "V", "A", "L", "I", "N" } },
        { "one gap per code point, not per byte", eAcute + "T" + eAcute, uiFont (10.0f), 0.18f, { eAcute, "T", eAcute } },
        { "factor zero: plain sum, no kerning", "AVA", displayFont (34.0f), 0.0f, { "A", "V", "A" } },
        { "proportional face", "REC", displayFont (46.0f), 0.09f, { "R", "E", "C" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The gap grows with the font, e.g. 9 × 0.2 = 1.8 pixels.
        const auto gap = c.font.getHeight() * c.spacing;
        auto expected = 0.0f;

        for (const auto& character : c.characters)
            expected += loneWidth (c.font, character);

        // One gap fewer than characters: eight letters of SETTINGS give 7 × 1.8 = 12.6. Each case
        // lists at least one character, which this count relies on.
        expected += gap * (float) (c.characters.size() - 1);

        // The small tolerance allows only float rounding between summing per character and the
        // helper's own arithmetic.
        EXPECT_NEAR (getSpacedTextWidth (c.text, c.font, c.spacing), expected, 1.0e-3f);
    }
}

TEST (SpacedText, EmptyTextMeasuresZeroAndOneCharacterExactlyItsOwnWidth)
{
    for (auto spacing : { 0.0f, 0.2f, 1.5f })
    {
        SCOPED_TRACE (spacing);
        // Empty text must give exactly zero, with no gap taken away from nothing.
        EXPECT_EQ (getSpacedTextWidth ({}, uiFont (9.0f), spacing), 0.0f);
        // The gap is added and taken away again, so only float rounding may remain.
        EXPECT_NEAR (getSpacedTextWidth ("W", uiFont (11.0f), spacing), loneWidth (uiFont (11.0f), "W"), 1.0e-4f);
        // A two-byte character alone also gets no gap, at every factor.
        EXPECT_NEAR (getSpacedTextWidth (eAcute, displayFont (34.0f), spacing), loneWidth (displayFont (34.0f), eAcute), 1.0e-4f);

        // A lone blank has the advance the font gives it, not nothing.
        ASSERT_GT (loneWidth (uiFont (9.0f), " "), 1.0f);
        EXPECT_NEAR (getSpacedTextWidth (" ", uiFont (9.0f), spacing), loneWidth (uiFont (9.0f), " "), 1.0e-4f);
    }
}

//==============================================================================
// Drawing: rendered in white on a transparent image, checked through the ink's bounds.
// Where a glyph's ink sits relative to its layout origin is measured by drawing it alone
// with the framework's own single-line drawing.

constexpr int imageWidth = 260, imageHeight = 80;

// The colour is set before drawing so that any ink the helper lays down shows up in the
// transparent image.
juce::Image drawSpaced (const juce::String& text, juce::Rectangle<int> area, const juce::Font& font,
                        float spacing, juce::Justification justification)
{
    return Pixels::render (imageWidth, imageHeight, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        drawSpacedText (g, text, area, font, spacing, justification);
    });
}

/** The ink of a lone character, relative to its layout origin (left edge, baseline). */
juce::Rectangle<int> inkAroundOrigin (const juce::String& character, const juce::Font& font)
{
    // The origin is the left edge and baseline, so subtracting it turns ink bounds into offsets,
    // negative above the baseline; the glyph must fit inside the 260 by 80 image for its bounds to
    // be whole.
    const juce::Point<int> origin { 100, 50 };
    const auto image = Pixels::render (imageWidth, imageHeight, [&] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (font);
        g.drawSingleLineText (character, origin.x, origin.y);
    });

    return Pixels::inkBounds (image) - origin;
}

struct BaselineCase
{
    juce::Rectangle<int> area;
    float fontHeight;
    int baseline;
};

// Vertical justification flags are expected to change nothing: top, centre and bottom all land on
// one baseline. The cases also show it is rounded to the nearest pixel, e.g. 40 + 0 + 3.74 gives
// 44.
TEST (SpacedText, BaselineComesFromTheAreaMiddleAndFontHeightForEveryJustification)
{
    const BaselineCase cases[] = {
        { { 18, 18, 200, 21 }, 9.0f, 31 },  // 18 + 10 + 3.06: odd height halved downwards
        { { 30, 50, 200, 12 }, 9.0f, 59 },  // 50 + 6 + 3.06
        { { 30, 10, 200, 4 }, 12.0f, 16 },  // 10 + 2 + 4.08: the area may be lower than the font
        { { 30, 40, 200, 0 }, 11.0f, 44 },  // 40 + 0 + 3.74
    };

    const juce::Justification justifications[] = { juce::Justification::centredLeft, juce::Justification::centred,
                                                    juce::Justification::right, juce::Justification::topLeft,
                                                    juce::Justification::bottomRight };

    for (const auto& c : cases)
    {
        const auto font = uiFont (c.fontHeight);
        // Measured once per case because only the font height changes between cases, not the
        // justification.
        const auto glyph = inkAroundOrigin ("E", font);

        for (auto justification : justifications)
        {
            SCOPED_TRACE (c.area.toString() + " justification " + juce::String (justification.getFlags()));
            const auto ink = Pixels::inkBounds (drawSpaced ("E", c.area, font, 0.2f, justification));
            // Top and bottom of the drawn ink must both be the lone glyph's offsets moved onto the
            // expected baseline.
            EXPECT_EQ (ink.getY(), c.baseline + glyph.getY());
            EXPECT_EQ (ink.getBottom(), c.baseline + glyph.getBottom());
        }
    }
}

// Which edge of the area the measured text width is laid against when the expected start is worked
// out.
enum class Anchor { left, centre, right };

struct PlacementCase
{
    const char* name;
    juce::String text;
    juce::Rectangle<int> area;
    juce::Justification justification;
    float spacing;
    Anchor anchor;
};

TEST (SpacedText, TextStartsAtTheJustifiedEdgeAndEachCharacterAdvancesByItsWidthPlusTheGap)
{
    const auto font = uiFont (9.0f);
    const juce::Rectangle<int> wide { 20, 18, 200, 21 };
    const juce::Rectangle<int> narrow { 110, 18, 20, 21 };

    const PlacementCase cases[] = {
        { "centredLeft starts at the left edge", "SETTINGS", wide, juce::Justification::centredLeft, 0.2f, Anchor::left },
        { "left starts at the left edge", "SETTINGS", wide, juce::Justification::left, 0.2f, Anchor::left },
        { "justified is drawn from the left edge", "SETTINGS", wide, juce::Justification::horizontallyJustified, 0.2f, Anchor::left },
        { "centred", "SETTINGS", wide, juce::Justification::centred, 0.2f, Anchor::centre },
        { "centred at the top", "SETTINGS", wide, juce::Justification::centredTop, 0.2f, Anchor::centre },
        { "right ends at the right edge", "SETTINGS", wide, juce::Justification::right, 0.2f, Anchor::right },
        { "centring wins over right", "SETTINGS", wide,
          juce::Justification (juce::Justification::horizontallyCentred | juce::Justification::right), 0.2f, Anchor::centre },
        { "two-byte characters are one glyph each", eAcute + "T" + eAcute + "T", wide, juce::Justification::centredLeft, 0.2f, Anchor::left },
        { "factor zero puts the glyphs side by side", "SETTINGS", wide, juce::Justification::centredLeft, 0.0f, Anchor::left },
        { "blanks advance like letters", "A  B", wide, juce::Justification::right, 0.2f, Anchor::right },
        { "too wide, left: overflows to the right", "SETTINGS", narrow, juce::Justification::centredLeft, 0.2f, Anchor::left },
        { "too wide, centred: spills on both sides", "SETTINGS", narrow, juce::Justification::centred, 0.2f, Anchor::centre },
        { "too wide, right: starts left of the area", "SETTINGS", narrow, juce::Justification::right, 0.2f, Anchor::right },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto width = getSpacedTextWidth (c.text, font, c.spacing);
        // A left anchor starts at the area's x. Centre adds half the spare width and right adds
        // all of it; in the 20-pixel narrow area the spare width is negative, so the text starts
        // left of the area.
        auto start = (float) c.area.getX();

        if (c.anchor == Anchor::centre)
            start += ((float) c.area.getWidth() - width) / 2.0f;
        else if (c.anchor == Anchor::right)
            start += (float) c.area.getWidth() - width;

        // Indexing a juce::String yields a whole code point, so for the é text the first and last
        // are the two-byte character, not a byte of it.
        const auto first = juce::String::charToString (c.text[0]);
        const auto last = juce::String::charToString (c.text.getLastCharacter());
        // The measured width runs from the first glyph's origin to the last glyph's far edge,
        // so a right-justified text ends on the area's edge.
        const auto lastStart = start + width - loneWidth (font, last);

        const auto ink = Pixels::inkBounds (drawSpaced (c.text, c.area, font, c.spacing, c.justification));
        // The first glyph's origin is expected on the rounded start, with its ink offset added
        // from the lone drawing.
        EXPECT_EQ (ink.getX(), juce::roundToInt (start) + inkAroundOrigin (first, font).getX());
        EXPECT_EQ (ink.getRight(), juce::roundToInt (lastStart) + inkAroundOrigin (last, font).getRight());

        auto lowest = 0;

        // getAndAdvance steps one code point at a time. lowest holds the deepest ink below the
        // baseline over all glyphs and starts at 0.
        for (auto p = c.text.getCharPointer(); ! p.isEmpty();)
            lowest = juce::jmax (lowest, inkAroundOrigin (juce::String::charToString (p.getAndAdvance()), font).getBottom());

        // 31 is the baseline of an area at y 18 and height 21 with a 9-pixel font: 18 + 10 + 3.06.
        // Both test areas share it.
        EXPECT_EQ (ink.getBottom(), 31 + lowest); // vertical flags leave the baseline alone
    }
}

// The context starts on the 46-pixel display font, so finding the 9.5 UI font afterwards shows
// that empty text still sets the font.
TEST (SpacedText, EmptyTextDrawsNothingButLeavesTheFontSet)
{
    const auto font = uiFont (9.5f);
    auto image = Pixels::blank (imageWidth, imageHeight);
    juce::Graphics g (image);
    g.setFont (displayFont (46.0f));
    g.setColour (juce::Colours::white);

    // None of the three justifications may draw anything for empty text.
    for (auto justification : { juce::Justification::centredLeft, juce::Justification::centred, juce::Justification::right })
        drawSpacedText (g, {}, { 20, 18, 200, 21 }, font, 0.2f, justification);

    EXPECT_TRUE (Pixels::inkBounds (image).isEmpty());
    EXPECT_TRUE (g.getCurrentFont() == font);
}

TEST (SpacedText, DrawingLeavesItsFontOnTheContext)
{
    auto image = Pixels::blank (imageWidth, imageHeight);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);

    drawSpacedText (g, "BACK", { 20, 18, 200, 21 }, uiFont (12.0f), 0.2f, juce::Justification::centred);

    // The font passed in, not the context's earlier one, is what the context holds after drawing.
    EXPECT_TRUE (g.getCurrentFont() == uiFont (12.0f));
    EXPECT_FALSE (Pixels::inkBounds (image).isEmpty());
}
}
