/*
 * Paints buttons, text fields, popup menus, combo boxes and linear sliders from their own origin,
 * taking sizes and states from the framework's arguments and colours only from the palette.
 * Outlines all go through one helper, and captions go through drawSpacedText with uiFont, so every
 * control shares the same one-pixel edge and letter spacing. The constructor's colour-table
 * entries cover only what the popup window draws without these methods.
 */
#include "MarwendelLNF.h"
#include "Palette.h"
#include "SpacedText.h"

namespace
{
    // A one-pixel rectangle traced on the component's own bounds, starting at (0, 0).
    void drawOutline (juce::Graphics& g, float width, float height)
    {
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, width, height), 1.0f);
    }

    // Lets callers that have integer sizes (buttons, text fields, menus) reach the same float
    // rectangle.
    void drawOutline (juce::Graphics& g, int width, int height)
    {
        drawOutline (g, (float) width, (float) height);
    }
}

MarwendelLNF::MarwendelLNF()
{
    // The popup window paints parts of itself (its scroll arrows, for one) from the
    // colour table rather than through the methods below.
    setColour (juce::PopupMenu::backgroundColourId, Palette::field);
    setColour (juce::PopupMenu::textColourId, Palette::light);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::accent);
    setColour (juce::PopupMenu::highlightedTextColourId, Palette::black);
}

//==============================================================================
void MarwendelLNF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                         bool shouldDrawButtonAsHighlighted, bool)
{
    // Local coordinates: the framework calls this with the graphics context already placed at the
    // button's origin.
    const auto width = button.getWidth();
    const auto height = button.getHeight();
    const auto on = button.getToggleState();

    // When the button is on, fill and outline are both accent, so no edge shows. When it is off,
    // the field fill gets a dim outline while hovered and a rule outline otherwise.
    g.setColour (on ? Palette::accent : Palette::field);
    g.fillRect (juce::Rectangle<int> (0, 0, width, height));

    // A pressed button is always also highlighted, so pressing looks like hovering.
    g.setColour (on ? Palette::accent
                    : (shouldDrawButtonAsHighlighted ? Palette::dim : Palette::rule));
    drawOutline (g, width, height);
}

void MarwendelLNF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    // Captions are upper-cased whatever text was set. At 0.18 of a 10-point font, each gap is 1.8
    // pixels.
    g.setColour (button.getToggleState() ? Palette::black : Palette::mid);
    drawSpacedText (g, button.getButtonText().toUpperCase(),
                    juce::Rectangle<int> (0, 0, button.getWidth(), button.getHeight()),
                    uiFont (10.0f), 0.18f, juce::Justification::centred);
}

//==============================================================================
void MarwendelLNF::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    g.setColour (Palette::field);
    g.fillRect (juce::Rectangle<int> (0, 0, width, height));
}

void MarwendelLNF::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& textEditor)
{
    // With true, focus held by a child of the field also counts, so the outline turns accent
    // whenever the field is being typed in.
    g.setColour (textEditor.hasKeyboardFocus (true) ? Palette::accent : Palette::rule);
    drawOutline (g, width, height);
}

//==============================================================================
void MarwendelLNF::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (Palette::field);
    g.setColour (Palette::rule);
    drawOutline (g, width, height);
}

void MarwendelLNF::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                                      bool isSeparator, bool isActive, bool isHighlighted, bool, bool,
                                      const juce::String& text, const juce::String&,
                                      const juce::Drawable*, const juce::Colour*)
{
    const auto x = area.getX();
    const auto y = area.getY();
    const auto w = area.getWidth();
    const auto h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (Palette::rule);
        // Separator: a one-pixel line at mid-height, inset 6 pixels on each side. For a 100-pixel
        // area it starts at x + 6 and is 88 pixels long.
        g.fillRect (juce::Rectangle<int> (x + 6, y + h / 2, w - 12, 1));
        return;
    }

    auto textColour = Palette::light;

    // An inactive item stays dim and is never highlighted, because the else-if is skipped. Ticks,
    // submenu arrows, shortcuts and icons are not drawn.
    if (! isActive)
    {
        textColour = Palette::dim;
    }
    else if (isHighlighted)
    {
        g.setColour (Palette::accent);
        g.fillRect (juce::Rectangle<int> (x, y, w, h));
        textColour = Palette::black;
    }

    g.setColour (textColour);
    // A 10-pixel inset on each side; jmax turns an area narrower than 20 pixels into zero width
    // instead of a negative one.
    drawSpacedText (g, text.toUpperCase(),
                    juce::Rectangle<int> (x + 10, y, juce::jmax (0, w - 20), juce::jmax (0, h)),
                    uiFont (11.0f), 0.09f, juce::Justification::centredLeft);
}

juce::Font MarwendelLNF::getPopupMenuFont()
{
    // Matches the font drawPopupMenuItem draws with.
    return uiFont (11.0f);
}

//==============================================================================
void MarwendelLNF::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                 int, int, int, int, juce::ComboBox& box)
{
    g.setColour (Palette::field);
    g.fillRect (juce::Rectangle<int> (0, 0, width, height));

    // Only the box itself counts: the text label inside it is a child component.
    const auto outlined = isButtonDown || box.isMouseOver (false);

    const auto w = (float) width;
    const auto h = (float) height;
    g.setColour (outlined ? Palette::accent : Palette::rule);
    drawOutline (g, w, h);

    // The chevron is 7 wide and 4.2 tall, centred 14 pixels in from the right, 1 pixel above the
    // middle. For a 26-pixel box it runs (w-17.5, 9.9), (w-14, 14.1), (w-10.5, 9.9).
    const auto cx = w - 14.0f;
    const auto cy = h * 0.5f - 1.0f;
    const auto top = cy - 2.1f;
    const auto bottom = cy + 2.1f;
    const auto left = cx - 3.5f;
    const auto right = cx + 3.5f;

    juce::Path chevron;
    chevron.startNewSubPath (left, top);
    chevron.lineTo (cx, bottom);
    chevron.lineTo (right, top);

    // Unlike the outline, hovering leaves the chevron dim: only a press turns it accent.
    g.setColour (isButtonDown ? Palette::accent : Palette::dim);
    g.strokePath (chevron, juce::PathStrokeType (1.4f));
}

juce::Font MarwendelLNF::getComboBoxFont (juce::ComboBox&)
{
    return uiFont (11.0f);
}

void MarwendelLNF::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Ends 30 pixels before the right edge, clear of the chevron, whose right end lies 10.5 pixels
    // in.
    label.setBounds (11, 0, box.getWidth() - 30, box.getHeight());
    label.setFont (uiFont (10.0f));
    label.setColour (juce::Label::textColourId, Palette::light);
    label.setJustificationType (juce::Justification::centredLeft);

    // Squeezed glyphs would break the even letter widths of the monospaced face.
    label.setMinimumHorizontalScale (1.0f);
}

//==============================================================================
void MarwendelLNF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                     float sliderPos, float, float,
                                     juce::Slider::SliderStyle, juce::Slider&)
{
    // Style and the minimum and maximum positions are ignored: the track is always drawn
    // horizontally.
    const auto left = (float) x;
    const auto cy = (float) y + (float) height * 0.5f;

    g.setColour (Palette::rule);
    g.fillRect (juce::Rectangle<float> (left, cy - 1.0f, (float) width, 2.0f));

    g.setColour (Palette::accent);
    // The filled part runs from the left end to sliderPos, and the 6-by-22 thumb is centred on it.
    // For y 0 and height 22, cy is 11, so the thumb spans 0 to 22.
    g.fillRect (juce::Rectangle<float> (left, cy - 1.0f, sliderPos - left, 2.0f));
    g.fillRect (juce::Rectangle<float> (sliderPos - 3.0f, cy - 11.0f, 6.0f, 22.0f));
}
