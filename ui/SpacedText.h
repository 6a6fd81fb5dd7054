#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The interface font: the default monospaced typeface, plain. */
juce::Font uiFont (float height);

/** The status word's font: "Arial Black", plain. */
juce::Font displayFont (float height);

/** The width drawSpacedText gives text: each character measured alone, plus a gap of
    font height * spacing after every character but the last. */
float getSpacedTextWidth (const juce::String& text, const juce::Font& font, float spacing);

/** Draws text one character at a time with extra letter spacing, anchored in area by the
    horizontal part of justification, in the context's current colour. Sets font on g
    and leaves it set. Neither clips, shrinks nor wraps. */
void drawSpacedText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                     const juce::Font& font, float spacing, juce::Justification justification);
