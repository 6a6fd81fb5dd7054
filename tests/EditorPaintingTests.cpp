// What the editor draws itself, read back from rendered pixels: the editor rendered
// with its children as a host would show it, and the real standalone program's window
// on a private X server.

#include "helpers/EditorFixture.h"
#include "helpers/EditorXServer.h"
#include "helpers/StatusTexts.h"

#include "ui/FontCompat.h"
#include "ui/Palette.h"
#include "ui/SpacedText.h"

#include <chrono>
#include <thread>

using EditorPainting = EditorFixture;

namespace
{
    // A snapshot of the whole editor with its children at scale 1, so pixel coordinates equal the
    // editor's own coordinates.
    juce::Image render (juce::Component& c)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
    }

    // The largest of the three channels, used to compare colours by how light they are.
    int brightness (juce::Colour c)      { return juce::jmax (c.getRed(), c.getGreen(), c.getBlue()); }

    /** The pixels in region that pass the test, as their bounding box and their brightest colour. */
    struct Ink
    {
        // Meaningful only when count is above zero.
        juce::Rectangle<int> bounds;
        // Starting at black means any ink pixel that is brighter replaces it.
        juce::Colour brightest { Palette::black };
        int count = 0;
    };

    // Clips the region to the image first, so regions that stick out of the image are allowed; for
    // example ink at (3, 4) and (6, 5) gives bounds (3, 4, 4, 2) and a count of 2.
    template <typename Test>
    Ink findInk (const juce::Image& image, juce::Rectangle<int> region, Test isInk)
    {
        Ink ink;
        region = region.getIntersection (image.getBounds());

        for (int y = region.getY(); y < region.getBottom(); ++y)
        {
            for (int x = region.getX(); x < region.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);

                if (! isInk (c))
                    continue;

                const juce::Rectangle<int> pixel { x, y, 1, 1 };
                // The first ink pixel sets the bounds outright instead of joining the empty
                // default rectangle; every later pixel is joined to them.
                ink.bounds = ink.count++ == 0 ? pixel : ink.bounds.getUnion (pixel);

                // Strictly brighter, so on a tie the pixel found first is kept.
                if (brightness (c) > brightness (ink.brightest))
                    ink.brightest = c;
            }
        }

        return ink;
    }

    Ink findInk (const juce::Image& image, juce::Rectangle<int> region)
    {
        // By default any pixel that is not exactly black counts as ink.
        return findInk (image, region, [] (juce::Colour c) { return c.getARGB() != Palette::black.getARGB(); });
    }

    // Pixels whose red exceeds their green by more than 20, which picks out the accent-coloured
    // percentage from the area around it.
    bool isAccentish (juce::Colour c)    { return c.getRed() > c.getGreen() + 20; }

    /** Black text anti-aliased onto the accent: visibly darker than the accent. */
    bool isDarkOnAccent (juce::Colour c) { return c.getRed() < Palette::accent.getRed() - 40; }

    /** The height of the word's outlines in the display font: what its ink measures when
        drawn at that size, give or take the anti-aliased edge pixels. */
    float outlineHeight (const juce::String& word, float size)
    {
        // Lays the word out in the display font and measures the bounds of its outline path: the
        // ink height with no anti-aliased fringe.
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (displayFont (size), word, 0.0f, 0.0f);
        juce::Path outlines;
        glyphs.createPath (outlines);
        return outlines.getBounds().getHeight();
    }

    void expectDrawnAtSize (const juce::String& word, int size, juce::Rectangle<int> ink)
    {
        // The two sizes differ by several pixels in height, far more than the edge pixels.
        const auto expected = outlineHeight (word, (float) size);
        // The ink may be up to half a pixel shorter or up to two pixels taller than the outlines,
        // which leaves room for partly covered edge pixels.
        EXPECT_GE ((float) ink.getHeight(), expected - 0.5f) << word << " at " << size;
        EXPECT_LE ((float) ink.getHeight(), expected + 2.0f) << word << " at " << size;
    }

    int titleBadgeWidth (const juce::String& text)
    {
        // The caption's spaced width in uiFont 9 with spacing 0.2, rounded, plus 22 pixels; the
        // badge tests use this as its width.
        return juce::roundToInt (getSpacedTextWidth (text, uiFont (9.0f), 0.2f)) + 22;
    }

    /** The editor's own drawing alone, without its children. */
    juce::Image paintOnly (VantuAudioProcessorEditor& editor)
    {
        // A black RGB canvas the editor's size; paint is called directly, so no child component
        // draws over it.
        juce::Image image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (image);
        editor.paint (g);
        return image;
    }

    /** One of the editor's small texts as it should look: uiFont 9, spacing 0.18, on black. */
    juce::Image labelOnBlack (const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                              juce::Colour colour)
    {
        // Same size as the editor and drawn with the same drawSpacedText call, so sameIn can
        // compare it pixel for pixel.
        juce::Image image (juce::Image::RGB, 360, 268, true);
        juce::Graphics g (image);
        g.fillAll (Palette::black);
        g.setColour (colour);
        drawSpacedText (g, text, area, uiFont (9.0f), 0.18f, justification);
        return image;
    }

    ::testing::AssertionResult sameIn (const juce::Image& actual, const juce::Image& expected, juce::Rectangle<int> region)
    {
        // Exact equality only, no tolerance; the first differing pixel in row order is reported
        // and the scan stops there.
        for (int y = region.getY(); y < region.getBottom(); ++y)
            for (int x = region.getX(); x < region.getRight(); ++x)
                if (actual.getPixelAt (x, y) != expected.getPixelAt (x, y))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                         << actual.getPixelAt (x, y).toDisplayString (true) << ", expected "
                                                         << expected.getPixelAt (x, y).toDisplayString (true);

        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult hasColour (const juce::Image& image, int x, int y, juce::Colour expected)
    {
        const auto actual = image.getPixelAt (x, y);

        // Exact ARGB comparison: a pixel that is off by one step in one channel fails.
        if (actual.getARGB() == expected.getARGB())
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << actual.toDisplayString (true)
                                             << ", expected " << expected.toDisplayString (true);
    }
}

//==============================================================================
TEST_F (EditorPainting, BackgroundAndTitleBadgeOnBothPages)
{
    openEditor();

    // Index 0 holds the main page's badge width, index 1 the settings page's.
    int widths[2] = {};

    for (const bool settings : { false, true })
    {
        SCOPED_TRACE (settings ? "settings page" : "main page");
        editor->setSettingsPage (settings);
        const auto image = render (*editor);
        const auto w = titleBadgeWidth (settings ? "SETTINGS" : "MARWENDEL  KORVALIN");
        widths[settings ? 1 : 0] = w;

        // Points that must stay plain background on both pages, including the window's corners.
        for (auto [x, y] : { std::pair { 2, 2 }, { 359, 0 }, { 0, 267 }, { 359, 267 }, { 200, 44 } })
            EXPECT_TRUE (hasColour (image, x, y, Palette::black));

        // Corners of the badge (18, 18, W, 21) and the pixels just outside it.
        EXPECT_TRUE (hasColour (image, 18, 18, Palette::accent));
        // The badge's bottom right pixel: x = 18 + w − 1, and y = 18 + 21 − 1 = 38.
        EXPECT_TRUE (hasColour (image, 18 + w - 1, 38, Palette::accent));
        // These four check one pixel outside each edge: left at x 17, right at x 18 + w, top at y
        // 17, bottom at y 39.
        EXPECT_TRUE (hasColour (image, 17, 28, Palette::black));
        EXPECT_TRUE (hasColour (image, 18 + w, 28, Palette::black));
        EXPECT_TRUE (hasColour (image, 20, 17, Palette::black));
        EXPECT_TRUE (hasColour (image, 20, 39, Palette::black));

        // The page button beside it ("SETTINGS" or "BACK") in the editor's own look.
        EXPECT_TRUE (hasColour (image, 258, 18, Palette::rule));
        // The button's outline pixel at its corner, then its fill two pixels inside.
        EXPECT_TRUE (hasColour (image, 260, 20, Palette::field));

        // The badge's caption is black on the accent, centred.
        const auto caption = findInk (image, { 18, 18, w, 21 }, isDarkOnAccent);
        ASSERT_GT (caption.count, 0);
        // Centred to within two pixels of the badge's middle.
        EXPECT_NEAR (caption.bounds.getCentreX(), 18 + w / 2, 2);
    }

    // The main page's title is longer, so its badge must come out wider.
    EXPECT_GT (widths[0], widths[1]);
}

TEST_F (EditorPainting, StatusWordSizeColourAndBadge)
{
    // Each case's state function runs after every flag has been reset, so it alone decides the
    // status word.
    struct Case { const char* word; std::function<void (VantuAudioProcessor&)> state; int size; juce::Colour colour; };

    // REC, PLAY and READY are drawn at 46 and the two waiting words at 34; OFFLINE differs from
    // SEARCHING only by having a lamp address set.
    const Case cases[] = {
        { "REC",       [] (auto& p) { p.manualOn.store (true); },                 46, Palette::black },
        { "PLAY",      [] (auto& p) { p.uiPlaying.store (true); },                46, Palette::light },
        { "READY",     [] (auto& p) { p.connected.store (true); },                46, Palette::mid },
        { "OFFLINE",   [] (auto& p) { const juce::ScopedLock l (p.ipLock); p.displayIp = "10.0.0.7"; }, 34, Palette::dim },
        { "SEARCHING", [] (auto&) {},                                             34, Palette::dim },
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        // The reset covers every input of the status word; displayIp is cleared under ipLock like
        // every other write to it here.
        processor->manualOn.store (false);
        processor->uiPlaying.store (false);
        processor->connected.store (false);
        {
            const juce::ScopedLock l (processor->ipLock);
            processor->displayIp.clear();
        }
        c.state (*processor);
        // Checked before rendering, so a wrong word stops the case instead of producing confusing
        // pixel failures.
        ASSERT_EQ (editor->getStatusText(), c.word);

        const auto image = render (*editor);
        // Rows 42 to 101 across the whole width, where the status word is drawn.
        const juce::Rectangle<int> wordRow { 0, 42, 360, 60 };

        if (juce::String (c.word) == "REC")
        {
            // The badge is sized the way these expectations assume: the width of "REC" in
            // displayFont 46 plus 22, 48 pixels tall starting at (18, 52), so its last row is 99.
            const auto wd = juce::roundToInt (FontCompat::stringWidth (displayFont (46.0f), "REC"));
            const juce::Rectangle<int> badge { 18, 52, wd + 22, 48 };

            EXPECT_TRUE (hasColour (image, badge.getX(), badge.getY(), Palette::accent));
            EXPECT_TRUE (hasColour (image, badge.getRight() - 1, badge.getBottom() - 1, Palette::accent));
            // One pixel outside each side of the badge must be black: right and left at row 75,
            // above at row 51 and below at row 100.
            EXPECT_TRUE (hasColour (image, badge.getRight(), 75, Palette::black));
            EXPECT_TRUE (hasColour (image, 17, 75, Palette::black));
            EXPECT_TRUE (hasColour (image, 30, 51, Palette::black));
            EXPECT_TRUE (hasColour (image, 30, 100, Palette::black));

            const auto text = findInk (image, badge, isDarkOnAccent);
            ASSERT_GT (text.count, 0);
            // The black text starts 11 to 15 pixels inside the badge's left edge at x 18.
            EXPECT_GE (text.bounds.getX(), 29);
            EXPECT_LE (text.bounds.getX(), 33);
            EXPECT_LE (text.bounds.getRight(), badge.getRight());
            expectDrawnAtSize (c.word, c.size, text.bounds);
            continue;
        }

        // A badge would colour (18, 52) with the accent, so black there shows none was drawn.
        EXPECT_TRUE (hasColour (image, 18, 52, Palette::black)) << "only REC has a badge";
        const auto ink = findInk (image, wordRow);
        ASSERT_GT (ink.count, 0);
        // Fully covered pixels reach the word's colour exactly, so the brightest ink must match
        // the palette colour.
        EXPECT_EQ (ink.brightest.getARGB(), c.colour.getARGB()) << ink.brightest.toDisplayString (true);
        // The word starts at x 18 to 22 and stays within rows 52 to 100.
        EXPECT_GE (ink.bounds.getX(), 18);
        EXPECT_LE (ink.bounds.getX(), 22);
        EXPECT_GE (ink.bounds.getY(), 52);
        EXPECT_LE (ink.bounds.getBottom(), 100);
        expectDrawnAtSize (c.word, c.size, ink.bounds);
    }
}

TEST_F (EditorPainting, DeviceLineColourFollowsTheLink)
{
    // An empty colour means no line at all; the reference is then drawn in black, so the whole
    // region must stay black.
    struct Case { bool connected, manual; const char* ip; const char* line; std::optional<juce::Colour> colour; };

    // While connected, the address shows in dim whether or not manual is on; disconnected with
    // manual on gives a warning in the accent, NO DEVICE when there is no address; disconnected
    // with manual off shows nothing.
    const Case cases[] = {
        { true,  false, "10.0.0.7", "10.0.0.7",       Palette::dim },
        { true,  true,  "10.0.0.7", "10.0.0.7",       Palette::dim },
        { false, true,  "10.0.0.7", "DEVICE OFFLINE", Palette::accent },
        { false, true,  "",         "NO DEVICE",      Palette::accent },
        { false, false, "10.0.0.7", "",               std::nullopt },
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        processor->connected.store (c.connected);
        processor->manualOn.store (c.manual);
        {
            const juce::ScopedLock l (processor->ipLock);
            processor->displayIp = c.ip;
        }
        ASSERT_EQ (editor->getDeviceStatusText(), c.line);

        // Between the status word and the rule: exactly the line in its colour at
        // (18, 104, 324, 14), and nothing else.
        const auto expected = labelOnBlack (c.line, { 18, 104, 324, 14 }, juce::Justification::centredLeft,
                                            c.colour.value_or (Palette::black));
        // Rows 101 to 125 must match the reference exactly, so stray drawing anywhere in that band
        // fails too.
        EXPECT_TRUE (sameIn (render (*editor), expected, { 0, 101, 360, 25 }));
    }
}

TEST_F (EditorPainting, RulesOnBothPages)
{
    openEditor();

    // Row 171 is the bottom edge of "SEND TO DEVICE", so the 172 rule is checked from below only.
    struct Rule { bool settings; int y; std::vector<int> blackRows; };

    // Each rule runs from x 18 to 341; the black rows at x 300 show it is one pixel tall.
    for (const auto& rule : { Rule { false, 126, { 125, 127 } }, Rule { true, 172, { 173 } }, Rule { true, 232, { 231, 233 } } })
    {
        SCOPED_TRACE (rule.y);
        editor->setSettingsPage (rule.settings);
        const auto image = render (*editor);

        // Both ends in the rule colour and one pixel past each end black.
        EXPECT_TRUE (hasColour (image, 18, rule.y, Palette::rule));
        EXPECT_TRUE (hasColour (image, 341, rule.y, Palette::rule));
        EXPECT_TRUE (hasColour (image, 17, rule.y, Palette::black));
        EXPECT_TRUE (hasColour (image, 342, rule.y, Palette::black));

        for (auto y : rule.blackRows)
            EXPECT_TRUE (hasColour (image, 300, y, Palette::black));
    }
}

TEST_F (EditorPainting, LabelsSitInTheirPlacesOnBothPages)
{
    // area is where the reference draws the text; region is the part of the image compared with
    // it.
    struct Label { bool settings; const char* text; juce::Rectangle<int> area; juce::Justification justification;
                   juce::Colour colour; juce::Rectangle<int> region; };

    // Each region holds its label's ink and nothing else the editor draws.
    const Label labels[] = {
        { false, "BRIGHTNESS",      { 18, 178, 120, 12 }, juce::Justification::centredLeft, Palette::dim,    { 0, 172, 220, 20 } },
        { false, "100%",            { 282, 178, 60, 12 }, juce::Justification::right,       Palette::accent, { 220, 172, 140, 20 } },
        { false, "WHILE RECORDING", { 18, 228, 160, 12 }, juce::Justification::centredLeft, Palette::dim,    { 0, 222, 360, 20 } },
        { true,  "WIFI NETWORK",    { 18, 50, 180, 12 },  juce::Justification::centredLeft, Palette::dim,    { 0, 44, 360, 20 } },
        { true,  "PASSWORD",        { 18, 98, 180, 12 },  juce::Justification::centredLeft, Palette::dim,    { 0, 92, 360, 20 } },
        { true,  "STUDIO",          { 18, 186, 180, 12 }, juce::Justification::centredLeft, Palette::dim,    { 0, 180, 180, 20 } },
    };

    openEditor();

    for (const auto& label : labels)
    {
        SCOPED_TRACE (label.text);
        editor->setSettingsPage (label.settings);
        const auto expected = labelOnBlack (label.text, label.area, label.justification, label.colour);
        // Only the editor's own painting is compared, so controls cannot cover or add to the
        // label.
        EXPECT_TRUE (sameIn (paintOnly (*editor), expected, label.region));
    }
}

TEST_F (EditorPainting, PercentageEndsAtTheSlidersRightEnd)
{
    openEditor();
    std::map<int, Ink> percentages;

    // A one-digit and a three-digit value, to show that the text's right end stays fixed.
    for (const int b : { 5, 100 })
    {
        processor->brightness.store (b);
        // The region starts at x 140 and is clipped to the image, so it covers x 140 to 359 on
        // rows 174 to 190.
        percentages[b] = findInk (render (*editor), { 140, 174, 220, 17 }, isAccentish);
        ASSERT_GT (percentages[b].count, 0) << b;
    }

    // Both end with the same "%" at the same place, however many digits precede it.
    EXPECT_EQ (percentages[5].bounds.getRight(), percentages[100].bounds.getRight());
    // The right end lies at x 338 to 342.
    EXPECT_GE (percentages[5].bounds.getRight(), 338);
    EXPECT_LE (percentages[5].bounds.getRight(), 342);
    // "100%" must start more than 10 pixels further left than "5%".
    EXPECT_LT (percentages[100].bounds.getX(), percentages[5].bounds.getX() - 10);
}

TEST_F (EditorPainting, SettingsStatusLineIsReadableInFull)
{
    const juce::String texts[] = {
        StatusTexts::notFound,
        StatusTexts::resetSent,
        StatusTexts::wifiSent,
        StatusTexts::setup,
        StatusTexts::ssidMissing,
    };

    openEditor();
    editor->setSettingsPage (true);

    // The editor's own drawing on a larger canvas, so that anything drawn outside the
    // window shows as well; the children are left out, so nothing can hide the text.
    const juce::Point<int> offset { 100, 100 };
    // The editor's bounds in canvas coordinates: (100, 100, 360, 268).
    const auto windowArea = editor->getLocalBounds() + offset;

    // A 560 by 468 canvas is the editor plus 100 pixels on every side, with the origin moved so
    // that the editor paints in the middle.
    auto paintWith = [&] (const juce::String& status)
    {
        processor->setStatus (status);
        juce::Image image (juce::Image::RGB, 560, 468, true);
        juce::Graphics g (image);
        g.setOrigin (offset);
        editor->paint (g);
        return image;
    };

    // The painting with no status; whatever differs from it is the status text's ink.
    const auto without = paintWith ({});

    // Every pixel that differs; both images must be the same size.
    auto differs = [&] (const juce::Image& a, const juce::Image& b)
    {
        std::vector<juce::Point<int>> points;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    points.push_back ({ x, y });

        return points;
    };

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text);
        const auto image = paintWith (text);
        const auto ink = differs (image, without);
        ASSERT_FALSE (ink.empty());

        // Starts as an empty rectangle at the first point and grows by one pixel box per point.
        juce::Rectangle<int> inkBounds { ink.front(), ink.front() };
        for (auto p : ink)
        {
            inkBounds = inkBounds.getUnion ({ p.x, p.y, 1, 1 });
            // No status pixel may be brighter than the dim colour.
            EXPECT_LE (brightness (image.getPixelAt (p.x, p.y)), brightness (Palette::dim));
        }

        EXPECT_TRUE (windowArea.contains (inkBounds)) << inkBounds.toString();

        // Visible children, shifted onto the canvas, must not overlap the text, or they would hide
        // part of it when the real window is drawn.
        for (auto* child : controls->all())
        {
            if (child->isVisible())
            {
                EXPECT_FALSE (inkBounds.intersects (child->getBounds() + offset)) << child->getName() << " " << inkBounds.toString();
            }
        }

        // Not cut short: its last character is drawn.
        EXPECT_FALSE (differs (image, paintWith (text.dropLastCharacters (1))).empty());

        if (text.containsChar ('\n'))
        {
            // A text containing a line break must cover at least 25 rows.
            EXPECT_GE (inkBounds.getHeight(), 25) << "three lines";
        }
    }
}

//==============================================================================
TEST (EditorStandaloneWindow, ShowsTheEditor)
{
    // The program talks to the lamp: it may only run where nothing can leave the machine.
    for (auto& address : juce::IPAddress::getAllAddresses (true))
        ASSERT_TRUE (address == juce::IPAddress::local (address.isIPv6)) << "run only in a private network namespace: "
                                                                         << address.toString();

    EditorXServer x (640, 480);
    // An empty display name means the server did not start, and error() says why.
    ASSERT_FALSE (x.display().empty()) << x.error();

    // A value above zero means the program started.
    const auto program = x.launch (KORVALIN_STANDALONE_PROGRAM);
    ASSERT_GT (program, 0);

    // Wait for the window and for its title badge, the editor's first accent pixels.
    std::optional<EditorXServer::Window> window;
    std::optional<juce::Point<int>> badge;
    EditorXServer::Screen screen;

    // Up to 600 tries, 100 ms apart: about a minute for the window and its badge.
    for (int attempt = 0; attempt < 600 && ! badge.has_value(); ++attempt)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));

        // The window is recognised by its size, 362 by 326; if several match, the last one is
        // used.
        for (auto& w : x.topLevelWindows())
            if (w.width == 362 && w.height == 326)
                window = w;

        if (! window.has_value())
            continue;

        // A fresh grab each try, since the editor may not have painted yet.
        screen = x.grab();

        // The badge's top left corner: the first accent pixel that starts a run of them
        // (the title bar's own red close button is neither this colour nor that wide).
        auto isAccent = [&] (int px, int py) { return screen.at (px, py) == (Palette::accent.getARGB() & 0xffffff); };

        // Looks for the first pixel whose neighbours 20 to the right and 20 below are also accent;
        // the badge is 21 rows tall, so both fall inside it.
        for (int y = window->y; y < window->y + window->height && ! badge.has_value(); ++y)
            for (int px = window->x; px + 20 < window->x + window->width && ! badge.has_value(); ++px)
                if (isAccent (px, y) && isAccent (px + 20, y) && isAccent (px, y + 20))
                    badge = juce::Point<int> { px, y };
    }

    // Stopped before any assertion, so a failing check cannot leave the program running.
    EditorXServer::stop (program);

    ASSERT_TRUE (window.has_value()) << "no 362 by 326 window appeared";
    ASSERT_TRUE (badge.has_value()) << "the window shows no title badge";

    // The badge's corner sits at (18, 18) in the editor, which gives the editor's origin on
    // screen.
    const auto origin = *badge - juce::Point<int> { 18, 18 };
    const juce::Rectangle<int> editorArea { origin.x, origin.y, 360, 268 };
    EXPECT_TRUE (juce::Rectangle<int> (window->x, window->y, window->width, window->height).contains (editorArea));

    const auto w = titleBadgeWidth ("MARWENDEL  KORVALIN");
    // Screen pixels carry no alpha, since accent is matched with its alpha masked off, so full
    // alpha is added before comparing.
    auto pixel = [&] (int ex, int ey) { return juce::Colour (0xff000000 | screen.at (origin.x + ex, origin.y + ey)); };

    const std::tuple<int, int, juce::Colour> expected[] = {
        { 2, 2, Palette::black },          { 359, 267, Palette::black },
        { 18 + w - 1, 38, Palette::accent }, { 18 + w, 28, Palette::black },
        { 100, 126, Palette::rule },       { 100, 125, Palette::black },
        { 21, 143, Palette::field },       // inside the "ON" button
    };

    for (auto& [ex, ey, colour] : expected)
        EXPECT_EQ (pixel (ex, ey).getARGB(), colour.getARGB()) << "editor pixel (" << ex << ", " << ey << ")";
}
