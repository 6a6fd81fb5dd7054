// Everything in the editor that is not a child control: background, title badge, the
// main page's status word, device line, rule and labels, the settings page's labels,
// rules and status line.

#include "VantuAudioProcessorEditor.h"

#include "FontCompat.h"
#include "LockedCopy.h"
#include "Palette.h"
#include "SpacedText.h"

namespace
{
    /** Where the settings page shows the processor's status text: right of the studio box,
        between the two rules, the one free stretch of the page that is wide and tall enough
        for the longest texts (the not-found text has three lines of its own). */
    const juce::Rectangle<int> statusLineArea { 180, 178, 162, 52 };
    constexpr int statusLineMaxLines = 5;

    void paintTitleBadge (juce::Graphics& g, const juce::String& text)
    {
        const auto font = uiFont (9.0f);
        const juce::Rectangle<int> badge { 18, 18, juce::roundToInt (getSpacedTextWidth (text, font, 0.2f)) + 22, 21 };

        g.setColour (Palette::accent);
        g.fillRect (badge);

        g.setColour (Palette::black);
        drawSpacedText (g, text, badge, font, 0.2f, juce::Justification::centred);
    }
}

void VantuAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (Palette::black);

    paintTitleBadge (g, showingSettings ? "SETTINGS" : "MARWENDEL  KORVALIN");

    if (showingSettings)
    {
        const auto labelFont = uiFont (9.0f);
        g.setColour (Palette::dim);
        drawSpacedText (g, "WIFI NETWORK", { 18, 50, 180, 12 }, labelFont, 0.18f, juce::Justification::centredLeft);
        drawSpacedText (g, "PASSWORD",     { 18, 98, 180, 12 }, labelFont, 0.18f, juce::Justification::centredLeft);
        drawSpacedText (g, "STUDIO",       { 18, 186, 180, 12 }, labelFont, 0.18f, juce::Justification::centredLeft);

        g.setColour (Palette::rule);
        g.fillRect (18, 172, 324, 1);
        g.fillRect (18, 232, 324, 1);

        g.setColour (Palette::dim);
        g.setFont (uiFont (9.5f));
        g.drawFittedText (lockedCopy (audioProcessor, audioProcessor.statusText), statusLineArea, juce::Justification::centredLeft,
                          statusLineMaxLines, 0.9f);
        return;
    }

    // Status word, plain (not letter-spaced): only "REC" sits on a badge.
    const auto word = getStatusText();
    const auto wordFont = displayFont (word.length() > 5 ? 34.0f : 46.0f);
    g.setFont (wordFont);
    const auto wordWidth = juce::roundToInt (FontCompat::stringWidth (wordFont, word));
    float wordX = 18.0f;

    if (word == "REC")
    {
        g.setColour (Palette::accent);
        g.fillRect (18, 52, wordWidth + 22, 48);
        g.setColour (Palette::black);
        wordX = 29.0f;
    }
    else
    {
        g.setColour (word == "PLAY" ? Palette::light
                                    : (word == "OFFLINE" || word == "SEARCHING") ? Palette::dim
                                                                                : Palette::mid);
    }

    g.drawText (word, juce::Rectangle<float> (wordX, 52.0f, (float) (wordWidth + 24), 48.0f),
                juce::Justification::centredLeft, false);

    const auto smallFont = uiFont (9.0f);

    g.setColour (audioProcessor.connected.load() ? Palette::dim : Palette::accent);
    drawSpacedText (g, getDeviceStatusText(), { 18, 104, 324, 14 }, smallFont, 0.18f, juce::Justification::centredLeft);

    g.setColour (Palette::rule);
    g.fillRect (18, 126, 324, 1);

    g.setColour (Palette::dim);
    drawSpacedText (g, "BRIGHTNESS", { 18, 178, 120, 12 }, smallFont, 0.18f, juce::Justification::centredLeft);

    g.setColour (Palette::accent);
    drawSpacedText (g, juce::String (audioProcessor.brightness.load()) + "%", { 282, 178, 60, 12 }, smallFont, 0.18f,
                    juce::Justification::right);

    g.setColour (Palette::dim);
    drawSpacedText (g, "WHILE RECORDING", { 18, 228, 160, 12 }, smallFont, 0.18f, juce::Justification::centredLeft);
}
