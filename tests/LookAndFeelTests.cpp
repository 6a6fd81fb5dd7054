/*
 * Tests MarwendelLNF by rendering its drawing methods into images with the Pixels helpers and
 * checking the result against Palette colours, or against reference images drawn directly with
 * drawSpacedText and uiFont. The fixture holds one look-and-feel and an expectPixels helper that
 * checks listed points against a colour. Many tests render twice, once with a plain component and
 * once with a component passed through disturb, and require identical images, which shows the
 * drawing ignores the component's colour ids and enablement. Focus and mouse-over need a component
 * on the desktop, so those tests are built only where StandInWindow is available; otherwise a
 * single skipped test takes their place.
 */
#include "helpers/Pixels.h"
#include "ui/MarwendelLNF.h"
#include "ui/Palette.h"
#include "ui/SpacedText.h"

#include <gtest/gtest.h>

#include <thread>

#if JUCE_MAJOR_VERSION < 8
 #include "helpers/StandInPeer.h"
#endif

namespace
{
/** Settings that must not change anything the look-and-feel draws. */
void disturb (juce::Component& c)
{
    // Fourteen colour ids are set to lime. Any drawing that read one of them would produce lime
    // pixels and no longer match the plain render.
    for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::TextButton::buttonOnColourId,
                    (int) juce::TextButton::textColourOffId, (int) juce::TextButton::textColourOnId,
                    (int) juce::TextEditor::backgroundColourId, (int) juce::TextEditor::outlineColourId,
                    (int) juce::TextEditor::focusedOutlineColourId, (int) juce::ComboBox::backgroundColourId,
                    (int) juce::ComboBox::outlineColourId, (int) juce::ComboBox::arrowColourId,
                    (int) juce::ComboBox::focusedOutlineColourId, (int) juce::Slider::trackColourId,
                    (int) juce::Slider::thumbColourId, (int) juce::Slider::backgroundColourId })
        c.setColour (id, juce::Colours::lime);

    // A look-and-feel that dimmed or greyed disabled components would also show up as a
    // difference.
    c.setEnabled (false);
}

// Integer pixel coordinates for expectPixels, kept apart from the juce::Point<float> used for
// mouse positions.
struct Point
{
    int x, y;
};

class LookAndFeel  : public ::testing::Test
{
protected:
    // Each point is checked on its own, so a failure names the label, the coordinate and the
    // actual colour including alpha. The allowed deviation is whatever Pixels::near uses by
    // default.
    void expectPixels (const juce::Image& image, std::initializer_list<Point> points, juce::Colour expected,
                       const char* what)
    {
        for (auto p : points)
            EXPECT_TRUE (Pixels::near (image.getPixelAt (p.x, p.y), expected))
                << what << " at (" << p.x << ", " << p.y << "): " << image.getPixelAt (p.x, p.y).toDisplayString (true);
    }

    // Google Test builds a new fixture for every test, so each test gets a fresh look-and-feel.
    MarwendelLNF lnf;
};

//==============================================================================
TEST_F (LookAndFeel, ColourTableHoldsThePopupColoursAndOtherwiseTheV4Defaults)
{
    // These four popup-menu ids are the ones expected to differ from LookAndFeel_V4.
    const std::pair<int, juce::Colour> popupColours[] = {
        { juce::PopupMenu::backgroundColourId, Palette::field },
        { juce::PopupMenu::textColourId, Palette::light },
        { juce::PopupMenu::highlightedBackgroundColourId, Palette::accent },
        { juce::PopupMenu::highlightedTextColourId, Palette::black },
    };

    // Colour ids are printed in hex because JUCE defines them as hex constants.
    for (const auto& [id, colour] : popupColours)
        EXPECT_EQ (lnf.findColour (id), colour) << juce::String::toHexString (id);

    // A default LookAndFeel_V4 is the reference. The ids below are a sample showing that nothing
    // outside the popup colours was changed.
    const juce::LookAndFeel_V4 v4;

    for (int id : { (int) juce::TextButton::buttonColourId, (int) juce::ComboBox::textColourId,
                    (int) juce::ComboBox::outlineColourId, (int) juce::TextEditor::focusedOutlineColourId,
                    (int) juce::Slider::thumbColourId, (int) juce::Label::textColourId,
                    (int) juce::PopupMenu::headerTextColourId, (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (lnf.findColour (id), v4.findColour (id)) << juce::String::toHexString (id);
}

TEST_F (LookAndFeel, MenuAndComboBoxFontsAreTheElevenPixelInterfaceFont)
{
    // The box exists only because getComboBoxFont takes a ComboBox. The expected font does not
    // depend on it.
    juce::ComboBox box;
    EXPECT_TRUE (lnf.getPopupMenuFont() == uiFont (11.0f));
    EXPECT_TRUE (lnf.getComboBoxFont (box) == uiFont (11.0f));
}

//==============================================================================
struct ButtonCase
{
    bool on, highlighted, down;
    juce::Colour fill, outline, caption;
};

TEST_F (LookAndFeel, ButtonFillOutlineAndCaptionFollowToggleStateAndHighlightOnly)
{
    // All eight combinations of on, highlighted and down. When the button is off, only highlight
    // changes the outline. When it is on, accent wins and the other two flags make no difference.
    const ButtonCase cases[] = {
        { false, false, false, Palette::field, Palette::rule, Palette::mid },
        { false, true, false, Palette::field, Palette::dim, Palette::mid },
        { false, false, true, Palette::field, Palette::rule, Palette::mid },  // down alone changes nothing
        { false, true, true, Palette::field, Palette::dim, Palette::mid },    // pressed looks like hovered
        { true, false, false, Palette::accent, Palette::accent, Palette::black },
        { true, true, false, Palette::accent, Palette::accent, Palette::black },
        { true, false, true, Palette::accent, Palette::accent, Palette::black },
        { true, true, true, Palette::accent, Palette::accent, Palette::black },
    };

    // For w = 160, h = 24 the outline probes below are the four corners plus (80, 0) and (0, 12).
    constexpr int w = 160, h = 24;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("on ") + (c.on ? "1" : "0") + " highlighted " + (c.highlighted ? "1" : "0")
                      + " down " + (c.down ? "1" : "0"));

        // Two identical buttons: index 0 in the arrays below is the plain one, index 1 the
        // disturbed one.
        juce::TextButton plain ("Send to device"), disturbed ("Send to device");
        disturb (disturbed);

        juce::Image backgrounds[2], captions[2];
        int i = 0;

        // Both buttons get the same size and toggle state, so any difference between the two
        // renders comes from the disturbed settings.
        for (auto* button : { &plain, &disturbed })
        {
            button->setSize (w, h);
            button->setToggleState (c.on, juce::dontSendNotification);
            // Orange is passed as the background colour argument. The expected fill is
            // Palette::field or accent, so that argument must be ignored too.
            backgrounds[i] = Pixels::render (w, h, [&] (juce::Graphics& g)
                { lnf.drawButtonBackground (g, *button, juce::Colours::orange, c.highlighted, c.down); });
            captions[i] = Pixels::render (w, h, [&] (juce::Graphics& g)
                { lnf.drawButtonText (g, *button, c.highlighted, c.down); });
            ++i;
        }

        expectPixels (backgrounds[0], { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 }, { w / 2, 0 }, { 0, h / 2 } },
                      c.outline, "outline");
        // Fill at (1, 1) and (w - 2, h - 2) means the outline is exactly one pixel wide.
        expectPixels (backgrounds[0], { { 1, 1 }, { w - 2, h - 2 }, { w / 2, h / 2 } }, c.fill, "fill");
        // Tolerance 3, because anti-aliased glyph edges blend the text colour with the background.
        EXPECT_TRUE (Pixels::near (Pixels::inkColour (captions[0]), c.caption, 3))
            << Pixels::inkColour (captions[0]).toDisplayString (true);

        // The caption is the upper-cased text, letter-spaced and centred in the whole button.
        const auto expectedCaption = Pixels::render (w, h, [&] (juce::Graphics& g)
        {
            g.setColour (c.caption);
            // Reference: upper-case text, 10-pixel font, 0.18 letter spacing, centred in the full
            // button bounds with no inset.
            drawSpacedText (g, "SEND TO DEVICE", { 0, 0, w, h }, uiFont (10.0f), 0.18f, juce::Justification::centred);
        });
        // The rendered caption must match the reference exactly, so its placement, font, spacing
        // and case are all pinned.
        EXPECT_TRUE (Pixels::same (captions[0], expectedCaption));

        // Neither the button's colour ids nor its enablement change anything.
        EXPECT_TRUE (Pixels::same (backgrounds[0], backgrounds[1]));
        EXPECT_TRUE (Pixels::same (captions[0], captions[1]));
    }
}

TEST_F (LookAndFeel, EmptyButtonCaptionDrawsNothing)
{
    // An unnamed TextButton has empty text. Highlighted and down are both passed as true, so no
    // state should produce a caption.
    juce::TextButton button;
    button.setSize (80, 24);
    const auto caption = Pixels::render (80, 24, [&] (juce::Graphics& g) { lnf.drawButtonText (g, button, true, true); });
    EXPECT_TRUE (Pixels::inkBounds (caption).isEmpty());
}

//==============================================================================
TEST_F (LookAndFeel, PopupMenuBackgroundIsFieldWithARuleOutline)
{
    constexpr int w = 116, h = 60;
    const auto image = Pixels::render (w, h, [&] (juce::Graphics& g) { lnf.drawPopupMenuBackground (g, w, h); });

    // Corners in the rule colour and the interior in field give a one-pixel outline round the
    // whole menu.
    expectPixels (image, { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 } }, Palette::rule, "outline");
    expectPixels (image, { { 1, 1 }, { w - 2, h - 2 }, { w / 2, h / 2 } }, Palette::field, "fill");
}

TEST_F (LookAndFeel, SeparatorIsAOnePixelRuleInsetBySixPixels)
{
    // The first flag marks a separator. Every other flag is true and text and a shortcut are
    // given, yet only the line may appear.
    const auto image = Pixels::render (116, 60, [&] (juce::Graphics& g)
        { lnf.drawPopupMenuItem (g, { 0, 40, 116, 9 }, true, true, true, true, true, "Studio", "Ctrl+S", nullptr, nullptr); });

    // For the item (0, 40, 116, 9) the line sits on row 40 + 9 / 2 = 44 and spans x = 6 to 109,
    // that is 116 - 2 * 6 = 104 pixels.
    EXPECT_EQ (Pixels::inkBounds (image), juce::Rectangle<int> (6, 44, 104, 1));
    expectPixels (image, { { 6, 44 }, { 109, 44 } }, Palette::rule, "separator");
}

struct ItemCase
{
    const char* name;
    bool active, highlighted;
    bool filled;
    juce::Colour text;
};

TEST_F (LookAndFeel, MenuItemTextColourAndFillFollowActiveAndHighlighted)
{
    // Highlight fills only an active item. An inactive item stays unfilled and dim even when
    // highlighted.
    const ItemCase cases[] = {
        { "active", true, false, false, Palette::light },
        { "active and highlighted", true, true, true, Palette::black },
        { "inactive", false, false, false, Palette::dim },
        { "inactive and highlighted", false, true, false, Palette::dim },
    };

    const juce::Rectangle<int> area { 0, 20, 116, 24 };
    // An empty drawable is enough: it only needs to be non-null so the icon path is exercised.
    const juce::DrawableRectangle icon;
    const auto ownColour = juce::Colours::lime;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // The bare item: no tick, no sub-menu, no shortcut, no icon and no own colour.
        const auto image = Pixels::render (116, 60, [&] (juce::Graphics& g)
            { lnf.drawPopupMenuItem (g, area, false, c.active, c.highlighted, false, false, "Studio 3", {}, nullptr, nullptr); });

        // Ticks, sub-menu arrows, shortcuts, icons and the item's own colour are not drawn.
        const auto decorated = Pixels::render (116, 60, [&] (juce::Graphics& g)
            { lnf.drawPopupMenuItem (g, area, false, c.active, c.highlighted, true, true, "Studio 3", "Ctrl+3", &icon, &ownColour); });

        // Text is inset 10 pixels on both sides of the 116-wide item, giving (10, 20, 96, 24), in
        // an 11-pixel font with 0.09 letter spacing, left-aligned and upper-cased.
        const auto expected = Pixels::render (116, 60, [&] (juce::Graphics& g)
        {
            if (c.filled)
            {
                g.setColour (Palette::accent);
                g.fillRect (area);
            }

            g.setColour (c.text);
            drawSpacedText (g, "STUDIO 3", { 10, 20, 96, 24 }, uiFont (11.0f), 0.09f, juce::Justification::centredLeft);
        });

        EXPECT_TRUE (Pixels::same (image, expected));
        // Passing the tick, sub-menu, shortcut, icon and lime colour must leave the image
        // unchanged.
        EXPECT_TRUE (Pixels::same (image, decorated));

        if (c.filled)
        {
            // The accent fill covers exactly the item rectangle and nothing outside it.
            EXPECT_EQ (Pixels::inkBounds (image), area);
        }
        else
        {
            // Without a fill, the item's top-left pixel (0, 20) is left transparent black.
            EXPECT_FALSE (Pixels::differs (image, 0, 20, juce::Colours::transparentBlack));
            EXPECT_TRUE (Pixels::near (Pixels::inkColour (image), c.text, 3))
                << Pixels::inkColour (image).toDisplayString (true);
        }
    }
}

TEST_F (LookAndFeel, NarrowMenuItemStillDrawsItsTextFromTenPixelsIn)
{
    // The item is only 15 pixels wide, at x = 30.
    const auto image = Pixels::render (116, 60, [&] (juce::Graphics& g)
        { lnf.drawPopupMenuItem (g, { 30, 20, 15, 24 }, false, true, false, false, false, "All", {}, nullptr, nullptr); });

    const auto expected = Pixels::render (116, 60, [&] (juce::Graphics& g)
    {
        g.setColour (Palette::light);
        // Text starts at 30 + 10 = 40. The remaining width 15 - 20 is negative, so the reference
        // uses width 0 with left alignment.
        drawSpacedText (g, "ALL", { 40, 20, 0, 24 }, uiFont (11.0f), 0.09f, juce::Justification::centredLeft);
    });

    EXPECT_TRUE (Pixels::same (image, expected));
    // The item's right edge is 30 + 15 = 45, so ink past it shows the text is not clipped to the
    // item.
    EXPECT_GT (Pixels::inkBounds (image).getRight(), 45); // beyond the item's own right edge
}

//==============================================================================
TEST_F (LookAndFeel, ComboBoxLabelIsPlacedAndStyledByTheLookAndFeel)
{
    // The label starts at x = 11 and leaves 19 pixels on the right for the arrow: 116 - 11 - 19 =
    // 86 and 150 - 11 - 19 = 120. It keeps the box's full height.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> cases[] = {
        { { 0, 0, 116, 24 }, { 11, 0, 86, 24 } },
        { { 0, 0, 150, 26 }, { 11, 0, 120, 26 } },
    };

    for (const auto& [boxBounds, labelBounds] : cases)
    {
        SCOPED_TRACE (boxBounds.toString());
        juce::ComboBox box;
        // The look-and-feel is set before the bounds, so the resize that positions the label goes
        // through it.
        box.setLookAndFeel (&lnf);
        box.setBounds (boxBounds);

        // The box's label is its first child. dynamic_cast guards against that not holding.
        auto* label = dynamic_cast<juce::Label*> (box.getChildComponent (0));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getBounds(), labelBounds);
        EXPECT_TRUE (label->getFont() == uiFont (10.0f));
        EXPECT_EQ (label->findColour (juce::Label::textColourId), Palette::light);
        EXPECT_EQ (label->getJustificationType(), juce::Justification::centredLeft);
        // A minimum horizontal scale of 1 means long text is never squeezed to fit.
        EXPECT_EQ (label->getMinimumHorizontalScale(), 1.0f);

        // Detaches the fixture's look-and-feel before the box goes out of scope.
        box.setLookAndFeel (nullptr);
    }
}

//==============================================================================
struct SliderPixel
{
    Point at;
    // A default-constructed juce::Colour is transparent black, so a {} entry means nothing is
    // drawn there.
    juce::Colour colour;
};

TEST_F (LookAndFeel, LinearSliderIsARuleTrackWithAnAccentPartAndThumb)
{
    // The track spans x = 88 to 317, two pixels high on rows 10 and 11 of the 22-pixel height. At
    // 150 the accent part runs 88 to 149, 62 pixels wide. The thumb is 6 wide, centred on the
    // position (147 to 152), and spans the full height.
    const std::pair<float, std::vector<SliderPixel>> cases[] = {
        { 150.0f,
          {
              { { 88, 10 }, Palette::accent }, { { 146, 11 }, Palette::accent },         // accent part (88, 10, 62, 2)
              { { 147, 0 }, Palette::accent }, { { 152, 21 }, Palette::accent },         // thumb (147, 0, 6, 22)
              { { 153, 10 }, Palette::rule }, { { 317, 11 }, Palette::rule },            // rest of the track
              { { 87, 10 }, {} }, { { 318, 10 }, {} }, { { 200, 9 }, {} }, { { 200, 12 }, {} },
              { { 146, 0 }, {} }, { { 153, 21 }, {} }, { { 150, 22 }, {} },
          } },
        { 88.0f,  // at the left end the accent part is empty and the thumb straddles x
          {
              { { 85, 0 }, Palette::accent }, { { 90, 21 }, Palette::accent },
              { { 91, 10 }, Palette::rule }, { { 317, 11 }, Palette::rule },
              { { 84, 10 }, {} }, { { 91, 9 }, {} },
          } },
    };

    // Neither slider is sized. The geometry comes only from the arguments passed to
    // drawLinearSlider.
    juce::Slider plain, disturbed;
    disturb (disturbed);

    for (const auto& [sliderPos, pixels] : cases)
    {
        SCOPED_TRACE (sliderPos);
        const auto image = Pixels::render (360, 30, [&] (juce::Graphics& g)
            { lnf.drawLinearSlider (g, 88, 0, 230, 22, sliderPos, 88.0f, 318.0f, juce::Slider::LinearHorizontal, plain); });

        for (const auto& p : pixels)
            expectPixels (image, { p.at }, p.colour, "slider");

        // The style and the slider's own settings are not consulted.
        const auto otherwise = Pixels::render (360, 30, [&] (juce::Graphics& g)
            { lnf.drawLinearSlider (g, 88, 0, 230, 22, sliderPos, 0.0f, 0.0f, juce::Slider::LinearVertical, disturbed); });
        EXPECT_TRUE (Pixels::same (image, otherwise));
    }
}

//==============================================================================
#if JUCE_MAJOR_VERSION < 8
// Keyboard focus and "mouse over" need a component on the desktop. The stand-in peer
// implements the peer interface of JUCE 7; later versions reshaped that interface, so
// there the tests that need it are skipped rather than stopping the whole test build.
class StandInWindow  : public juce::Component
{
public:
    // Bounds and visibility are set before addToDesktop, which calls createNewPeer below to create
    // the window's peer.
    StandInWindow()
    {
        setBounds (0, 0, 400, 200);
        setVisible (true);
        addToDesktop (0);
    }

    juce::ComponentPeer* createNewPeer (int styleWanted, void*) override
    {
        // The peer is created with new and handed to JUCE, which deletes it when the component
        // leaves the desktop.
        return new StandInPeer (*this, styleWanted);
    }

    /** Moves the mouse to a point in this window, as the operating system would report it. */
    void moveMouseTo (juce::Point<float> position)
    {
        // getPeer is non-null because the constructor put the window on the desktop. The event
        // carries no modifiers, default pressure and orientation, and the current time. JUCE turns
        // it into enter and exit events for the components under the position.
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position, {},
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::Time::currentTimeMillis());
    }
};


//==============================================================================
enum class Focus { nowhere, onEditor, insideEditor, onSibling };

// Focus anywhere inside the editor counts as focus, but focus on a sibling does not.
TEST_F (LookAndFeel, TextEditorOutlineIsAccentWhileItOrAComponentInsideItHasKeyboardFocus)
{
    const std::pair<Focus, juce::Colour> cases[] = {
        { Focus::nowhere, Palette::rule },
        { Focus::onEditor, Palette::accent },
        { Focus::insideEditor, Palette::accent },
        { Focus::onSibling, Palette::rule },
    };

    juce::TextEditor editor, sibling;
    juce::Component inner;
    StandInWindow window;
    window.addAndMakeVisible (editor);
    window.addAndMakeVisible (sibling);
    editor.addAndMakeVisible (inner);
    editor.setBounds (10, 10, 200, 24);
    sibling.setBounds (10, 50, 200, 24);
    inner.setBounds (2, 2, 20, 20);
    // Without this, grabKeyboardFocus on the inner component would pass the focus on to another
    // component instead of keeping it.
    inner.setWantsKeyboardFocus (true);
    // Disturbing the editor includes its focused-outline colour, so the accent must come from the
    // look-and-feel and not from that id.
    disturb (editor);
    editor.setEnabled (true); // a disabled editor cannot take the focus

    constexpr int w = 200, h = 24;

    for (const auto& [focus, outline] : cases)
    {
        SCOPED_TRACE ((int) focus);

        // Clears the previous case's focus, so the nowhere case really has no focused component.
        juce::Component::unfocusAllComponents();

        juce::Component* target = focus == Focus::onEditor       ? &editor
                                : focus == Focus::insideEditor ? &inner
                                : focus == Focus::onSibling    ? &sibling
                                                               : nullptr;
        if (target != nullptr)
            target->grabKeyboardFocus();

        // The focus really is where the case says.
        EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), target);

        const auto image = Pixels::render (w, h, [&] (juce::Graphics& g)
        {
            // The background is drawn first and the outline on top of it, as the editor itself
            // paints them.
            lnf.fillTextEditorBackground (g, w, h, editor);
            lnf.drawTextEditorOutline (g, w, h, editor);
        });

        // The outline probes include the bottom edge midpoint (100, 23).
        expectPixels (image, { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 }, { w / 2, h - 1 } }, outline, "outline");
        expectPixels (image, { { 1, 1 }, { w - 2, h - 2 }, { w / 2, h / 2 } }, Palette::field, "fill");
    }

    juce::Component::unfocusAllComponents();
}

enum class Mouse { away, overBox, overLabel };

struct ComboCase
{
    const char* name;
    bool down;
    Mouse mouse;
    juce::Colour outline, arrow;
};

TEST_F (LookAndFeel, ComboBoxOutlineAndChevronFollowPressAndMouseOverTheBoxItself)
{
    // Only press or the mouse over the box's own area makes the outline accent. The mouse over the
    // label does not, and only a press turns the chevron accent.
    const ComboCase cases[] = {
        { "neither", false, Mouse::away, Palette::rule, Palette::dim },
        { "mouse over", false, Mouse::overBox, Palette::accent, Palette::dim },
        { "mouse over its label only", false, Mouse::overLabel, Palette::rule, Palette::dim },
        { "pressed", true, Mouse::overBox, Palette::accent, Palette::accent },
        { "pressed, mouse elsewhere", true, Mouse::away, Palette::accent, Palette::accent },
    };

    constexpr int w = 116, h = 24;
    // Matches the setBounds call below, so the mouse positions can be written relative to the box.
    const juce::Point<float> boxOrigin { 20.0f, 20.0f };

    juce::ComboBox box;
    StandInWindow window;
    window.addAndMakeVisible (box);
    box.setLookAndFeel (&lnf);
    box.setBounds (20, 20, w, h);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // (25, 32) is inside the box but left of the label, which starts 11 pixels in. (70, 32) is
        // on the label. (300, 150) is inside the 400 by 200 window but outside the box.
        if (c.mouse == Mouse::overBox)
            window.moveMouseTo (boxOrigin + juce::Point<float> (5.0f, 12.0f)); // left of the label
        else if (c.mouse == Mouse::overLabel)
            window.moveMouseTo (boxOrigin + juce::Point<float> (50.0f, 12.0f));
        else
            window.moveMouseTo ({ 300.0f, 150.0f });

        // On the message thread isMouseOver asks the system for the live pointer position,
        // which needs a display. Anywhere else it answers from the enter and exit events
        // that the moves above delivered, so the box is painted from a worker thread.
        juce::Image image;
        std::thread painter ([&]
        {
            image = Pixels::render (w, h, [&] (juce::Graphics& g)
                { lnf.drawComboBox (g, w, h, c.down, 97, 0, 19, h, box); });
        });
        painter.join();

        expectPixels (image, { { 0, 0 }, { w - 1, 0 }, { 0, h - 1 }, { w - 1, h - 1 }, { 50, 0 } }, c.outline, "outline");
        expectPixels (image, { { 1, 1 }, { 50, 12 }, { w - 2, h - 2 } }, Palette::field, "fill");

        // The chevron runs from (98.5, 8.9) down to its tip at (102, 13.1) and up to
        // (105.5, 8.9), stroked 1.4 wide. Pixels through which its centre line passes are
        // almost fully covered; inside the V, below the tip and beside it nothing is drawn.
        for (auto p : { Point { 101, 12 }, Point { 102, 12 }, Point { 99, 10 }, Point { 104, 10 } })
            EXPECT_GT (Pixels::coverage (image.getPixelAt (p.x, p.y), Palette::field, c.arrow), 0.9f)
                << "chevron at (" << p.x << ", " << p.y << ")";

        // A looser tolerance of 8, because even the best-covered pixel of a 1.4-wide anti-aliased
        // stroke may not reach the full colour.
        EXPECT_TRUE (Pixels::near (image.getPixelAt (101, 12), c.arrow, 8))
            << "chevron colour " << image.getPixelAt (101, 12).toDisplayString (true);

        // The stroke's end pixels are only partly covered, so the bar here is 0.5 rather than 0.9.
        for (auto p : { Point { 98, 9 }, Point { 105, 9 } })
            EXPECT_GT (Pixels::coverage (image.getPixelAt (p.x, p.y), Palette::field, c.arrow), 0.5f)
                << "chevron end at (" << p.x << ", " << p.y << ")";

        expectPixels (image, { { 101, 7 }, { 101, 9 }, { 102, 10 }, { 101, 14 }, { 102, 14 }, { 97, 10 }, { 106, 10 } },
                      Palette::field, "beside the chevron");
    }
}

#else
TEST_F (LookAndFeel, FocusAndMouseOverTestsNeedAStandInWindow)
{
    // Keeps a visible record in the test report that the focus and mouse-over checks were not run.
    GTEST_SKIP() << "the stand-in window implements the JUCE 7 peer interface";
}
#endif
} // namespace
