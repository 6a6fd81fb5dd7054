// The editor's window, pages, controls and polling, driven the way a user and a host
// drive them: clicks and drags through a stand-in window, parameter changes as a host
// makes them, and the editor's 100 ms tick called directly.

#include "helpers/EditorFixture.h"
#include "helpers/StatusTexts.h"

#include "engine/LampProtocol.h"
#include "engine/SettingsFileText.h"
#include "ui/StudioMapping.h"

using EditorWindowAndPages = EditorFixture;
using EditorControlActions = EditorFixture;
using EditorPolling = EditorFixture;

namespace
{
    const juce::Rectangle<int> pageButtonBounds { 258, 18, 84, 21 };
}

//==============================================================================
TEST_F (EditorWindowAndPages, OpensOnTheMainPageWithTheProcessorsValues)
{
    // The processor's studio 0 appears as box item 99 with the text ALL STUDIOS, while studios 3
    // and 5 keep their own number as item id; lampMode 0 reads CLASSIC and 1 reads PULSE.
    struct Case { int studio, lampMode, brightness; const char* ssid; int studioId; const char* studioText, * modeText; };

    // The cases span brightness 5 and 100, which are the ends the slider drag test reaches, an
    // empty SSID, and a non-ASCII SSID that must reach the field unchanged.
    const Case cases[] = {
        { 0, 1, 5,   "StudioNet", 99, "ALL STUDIOS", "PULSE" },
        { 3, 0, 100, "",          3,  "STUDIO 3",    "CLASSIC" },
        { 5, 1, 42,  "Büro WLAN", 5,  "STUDIO 5",    "PULSE" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.studioText);
        processor->studio.store (c.studio);
        processor->lampMode.store (c.lampMode);
        processor->brightness.store (c.brightness);
        // The literal holds UTF-8 bytes, so it is read explicitly as UTF-8 before being stored;
        // otherwise the ü in the third case would not compare equal to the field's text.
        processor->wifiSsid = juce::CharPointer_UTF8 (c.ssid);
        // A stored password is set so that the empty password field checked below shows that the
        // editor never copies the processor's password into the field.
        processor->wifiPass = "stored secret";
        // The parameter is switched on before the editor exists, so the check below shows that the
        // button takes it over only on the first tick and not in the constructor.
        processor->manualOnParam->setValueNotifyingHost (1.0f);
        // The host events caused by the parameter change above are dropped, so the check after the
        // tick sees only what opening and polling sent to the host.
        host.events.clear();
        // This snapshot of the processor is compared after the first tick, showing that opening
        // and polling change none of its values.
        const auto before = processorState();

        openEditor();
        auto& ui = *controls;

        EXPECT_EQ (editor->getWidth(), 360);
        EXPECT_EQ (editor->getHeight(), 268);
        EXPECT_FALSE (editor->isResizable());

        EXPECT_EQ (ui.studioBox.getSelectedId(), c.studioId);
        EXPECT_EQ (ui.studioBox.getText(), c.studioText);
        EXPECT_EQ (ui.modeBox.getText(), c.modeText);
        EXPECT_EQ (ui.brightnessSlider.getValue(), (double) c.brightness);
        EXPECT_EQ (ui.ssidEditor.getText(), processor->wifiSsid);
        EXPECT_TRUE (ui.passwordEditor.getText().isEmpty());
        // The password field masks what is typed with the Unicode bullet.
        EXPECT_EQ (ui.passwordEditor.getPasswordCharacter(), (juce::juce_wchar) 0x2022);

        // The switch shows the parameter only from the first poll on.
        EXPECT_FALSE (ui.onButton.getToggleState());
        // The editor's 100 ms tick is called directly; the test runs no timer.
        editor->timerCallback();
        EXPECT_TRUE (ui.onButton.getToggleState());

        // The whole track belongs to the slider: no value box beside it.
        EXPECT_EQ (ui.brightnessSlider.getTextBoxPosition(), juce::Slider::NoTextBox);
        // With no text box the slider has no child components at all, so clicks anywhere on its
        // bounds reach the slider itself.
        EXPECT_EQ (ui.brightnessSlider.getNumChildComponents(), 0);

        EXPECT_EQ (processorState(), before);
        EXPECT_TRUE (host.events.empty());
        closeEditor();
    }

    // Across all three opens and closes, nothing was sent to the lamp.
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (EditorWindowAndPages, LaysOutTheTenChildrenAndShowsOnePageAtATime)
{
    openEditor();
    auto& ui = *controls;

    // Each pair holds a component and its expected bounds in editor coordinates. Some rectangles
    // overlap, for example the on button and the send button; this only works because those two
    // sit on different pages and are never visible together.
    const std::pair<juce::Component*, juce::Rectangle<int>> layout[] = {
        { &ui.settingsButton, pageButtonBounds }, { &ui.backButton, pageButtonBounds },
        { &ui.ssidEditor, { 18, 64, 324, 28 } },  { &ui.passwordEditor, { 18, 112, 324, 28 } },
        { &ui.sendButton, { 18, 146, 324, 26 } }, { &ui.studioBox, { 18, 200, 150, 26 } },
        { &ui.resetButton, { 18, 240, 324, 24 } }, { &ui.onButton, { 18, 140, 78, 26 } },
        { &ui.brightnessSlider, { 18, 192, 324, 22 } }, { &ui.modeBox, { 226, 222, 116, 24 } },
    };

    // The component's name is added to a failure message, so it shows which of the ten controls is
    // out of place.
    for (auto& [component, bounds] : layout)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // Any child of ui.all() that is missing from this list belongs to the settings page.
    const std::vector<juce::Component*> mainPage { &ui.onButton, &ui.brightnessSlider, &ui.modeBox, &ui.settingsButton };

    // The editor's own look, on itself and on every child: without it they would all share
    // the framework's default look-and-feel instead.
    const auto* look = dynamic_cast<MarwendelLNF*> (&editor->getLookAndFeel());
    // The test stops here if the look is missing, because the per-child comparisons below would
    // then be meaningless.
    ASSERT_NE (look, nullptr);

    // A child should be visible exactly when its main-page membership differs from the settings
    // flag. For example, with settings true the on button is on the main page, true != true gives
    // false, so it must be hidden.
    auto expectPage = [&] (bool settings)
    {
        for (auto* c : ui.all())
        {
            const bool onMainPage = std::find (mainPage.begin(), mainPage.end(), c) != mainPage.end();
            EXPECT_EQ (c->isVisible(), onMainPage != settings) << c->getName();
            EXPECT_EQ (&c->getLookAndFeel(), look) << c->getName();
        }

        // Since the two page buttons share one rectangle, exactly one of them may show at a time.
        EXPECT_NE (ui.settingsButton.isVisible(), ui.backButton.isVisible());
    };

    expectPage (false);
    window->click (ui.settingsButton);
    expectPage (true);
    window->click (ui.backButton);
    expectPage (false);
}

TEST_F (EditorWindowAndPages, PageSwitchKeepsTypedTextAndDisarmsTheReset)
{
    openEditor();
    auto& ui = *controls;
    // The status text is kept here so the end of the test can show that arming the reset never set
    // a status.
    const auto statusBefore = processor->statusText;

    window->click (ui.settingsButton);
    // The fields are filled directly, standing for typing, so the test can show that page switches
    // never reload them from the processor.
    ui.ssidEditor.setText ("Typed Net");
    ui.passwordEditor.setText ("typed pass");

    // Each way of leaving the armed state: both page buttons, and asking for the page that
    // already shows.
    const std::function<void()> disarmers[] = {
        [&] { window->click (ui.backButton); window->click (ui.settingsButton); },
        [&] { editor->setSettingsPage (true); },
    };

    // Each round first arms the reset and then leaves the armed state in one of the two ways.
    for (auto& disarm : disarmers)
    {
        // The first click only arms the reset: the label changes and nothing is sent.
        window->click (ui.resetButton);
        EXPECT_EQ (ui.resetButton.getButtonText(), "CONFIRM RESET");

        // Pending repaints are drained first, so the count taken after the disarm covers only the
        // repaints it caused; at least one is needed to draw the restored label.
        window->takeWholeEditorRepaints();
        disarm();
        EXPECT_GE (window->takeWholeEditorRepaints(), 1);
        EXPECT_EQ (ui.resetButton.getButtonText(), "FACTORY RESET");

        // Neither way of disarming touches the typed text.
        EXPECT_EQ (ui.ssidEditor.getText(), "Typed Net");
        EXPECT_EQ (ui.passwordEditor.getText(), "typed pass");
    }

    // The next click arms again instead of resetting.
    window->click (ui.resetButton);
    EXPECT_EQ (ui.resetButton.getButtonText(), "CONFIRM RESET");
    // An unchanged status and a silent lamp show that no reset was ever carried out.
    EXPECT_EQ (processor->statusText, statusBefore);
    EXPECT_TRUE (lamp.take().empty());
}

// The page, the armed reset and the typed password all belong to the editor: a new editor starts
// on the main page with them reset, while the SSID field is filled again from the processor.
TEST_F (EditorWindowAndPages, DestroyedWhileTheProcessorLivesOnAndReopenedFresh)
{
    processor->wifiSsid = "Net";
    openEditor();
    window->click (controls->settingsButton);
    window->click (controls->resetButton);
    // The password is typed after arming, so both of those pieces of editor state are alive when
    // the editor is destroyed.
    controls->passwordEditor.setText ("typed");
    closeEditor();

    openEditor();
    EXPECT_TRUE (controls->onButton.isVisible());
    EXPECT_FALSE (controls->resetButton.isVisible());
    EXPECT_EQ (controls->resetButton.getButtonText(), "FACTORY RESET");
    EXPECT_TRUE (controls->passwordEditor.getText().isEmpty());
    EXPECT_EQ (controls->ssidEditor.getText(), "Net");
}

//==============================================================================
TEST_F (EditorControlActions, OnButtonClicksReachTheHostAsGestures)
{
    openEditor();
    // The first tick syncs the button to the parameter; clearing the events afterwards leaves only
    // the events from the two clicks below.
    editor->timerCallback();
    host.events.clear();

    window->click (controls->onButton);
    EXPECT_TRUE (processor->manualOnParam->get());
    window->click (controls->onButton);
    EXPECT_FALSE (processor->manualOnParam->get());

    // Each click reaches the host as one gesture on parameter index 0: begin, the new value (1.0
    // and then 0.0), and end.
    const std::vector<std::string> expected { "begin 0", "value 0 1.0", "end 0", "begin 0", "value 0 0.0", "end 0" };
    EXPECT_EQ (host.events, expected);
}

TEST_F (EditorControlActions, HostAutomationFlipsTheOnButtonWithinOneTickAndSendsNothingBack)
{
    openEditor();
    editor->timerCallback();

    for (const bool on : { true, false, true })
    {
        SCOPED_TRACE (on);
        processor->manualOnParam->setValueNotifyingHost (on ? 1.0f : 0.0f);   // as the VST3 client applies automation
        // These events are cleared after the automation change, so anything recorded afterwards
        // would have been written back by the editor's tick.
        host.events.clear();
        editor->timerCallback();

        EXPECT_EQ (controls->onButton.getToggleState(), on);
        EXPECT_EQ (processor->manualOnParam->get(), on);
        // Copying the parameter into the button must not echo a gesture back to the host.
        EXPECT_TRUE (host.events.empty());
    }
}

TEST_F (EditorControlActions, SliderAndModeBoxSetTheProcessor)
{
    openEditor();
    auto& ui = *controls;
    const auto slider = ui.brightnessSlider.getBounds();

    struct Case { int x; int brightness; };
    // The drags end 40 px beyond each end of the track. They clamp to the ends of the range, 5 and
    // 100, which shows the lowest brightness is 5 and not 0.
    for (auto c : { Case { slider.getX() - 40, 5 }, Case { slider.getRight() + 40, 100 } })
    {
        window->pressMouse ({ slider.getCentreX(), slider.getCentreY() });
        window->dragMouse ({ c.x, slider.getCentreY() });
        window->releaseMouse ({ c.x, slider.getCentreY() });
        EXPECT_EQ (processor->brightness.load(), c.brightness);
        // A drag both marks the brightness as chosen by the user and flags it as dirty.
        EXPECT_TRUE (processor->brightnessUserSet.load());
        EXPECT_TRUE (processor->brightnessDirty.load());
    }

    // Mode box ids are lampMode + 1, so id 2 stores mode 1 and id 1 stores mode 0. A synchronous
    // notification runs the box's listener before the call returns.
    ui.modeBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (processor->lampMode.load(), 1);
    ui.modeBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (processor->lampMode.load(), 0);
    EXPECT_TRUE (processor->lampModeUserSet.load());
}

TEST_F (EditorControlActions, StudioBoxMapsItemsToStudios)
{
    // The studio mapping is checked on its own first: studio 0 and item 99 map to each other.
    EXPECT_EQ (studioFromId (99), 0);
    EXPECT_EQ (idFromStudio (0), 99);

    openEditor();
    window->click (controls->settingsButton);

    struct Case { int id; int studio; int port; };
    // The device port follows from the studio as 4299 + studio. For example, studio 3 gives 4302,
    // and item 99 stands for studio 0 and gives 4299.
    for (auto c : { Case { 99, 0, 4299 }, Case { 3, 3, 4302 }, Case { 1, 1, 4300 } })
    {
        SCOPED_TRACE (c.id);
        // Connected is set to true each time, so the check below can see the studio choice clear
        // it.
        processor->connected.store (true);
        controls->studioBox.setSelectedId (c.id, juce::sendNotificationSync);

        EXPECT_EQ (processor->studio.load(), c.studio);
        EXPECT_EQ (processor->devicePort, c.port);
        EXPECT_TRUE (processor->studioDirty.load());
        EXPECT_FALSE (processor->connected.load()) << "a new studio searches for its lamp again";
    }
}

TEST_F (EditorControlActions, SendWritesTheFieldsThenSendsAndDisarmsTheReset)
{
    struct Case { const char* typedSsid, * typedPass, * ssid, * pass; juce::String status; std::vector<juce::String> sent; };

    // The SSID is trimmed at both ends, but the password is kept exactly as typed, spaces
    // included. A whitespace-only SSID ends up empty: the status reports it missing and nothing is
    // sent, yet the typed password is still stored.
    const Case cases[] = {
        { "  Studio Net ", " p w ", "Studio Net", " p w ", StatusTexts::wifiSent, { "CFG:1\nSSID:Studio Net\nPASS: p w " } },
        { "Net", "", "Net", "", StatusTexts::wifiSent, { "CFG:1\nSSID:Net\nPASS:" } },
        { "   ", "secret", "", "secret", StatusTexts::ssidMissing, {} },
    };

    openEditor();
    auto& ui = *controls;
    window->click (ui.settingsButton);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typedSsid);
        // The reset is armed before each send, so the label check at the end shows that Send
        // disarms it.
        window->click (ui.resetButton);
        ui.ssidEditor.setText (c.typedSsid);
        ui.passwordEditor.setText (c.typedPass);

        window->click (ui.sendButton);

        EXPECT_EQ (processor->wifiSsid, c.ssid);
        EXPECT_EQ (processor->wifiPass, c.pass);
        EXPECT_EQ (processor->statusText, c.status);
        // The lamp's setup port must receive exactly the expected texts: one CFG message with SSID
        // and PASS lines, or nothing at all.
        EXPECT_EQ (lamp.textsOn (4212), juce::StringArray (c.sent.data(), (int) c.sent.size()));
        EXPECT_EQ (ui.resetButton.getButtonText(), "FACTORY RESET");
        // The lamp is cleared so that each case sees only its own traffic.
        lamp.clear();
    }
}

TEST_F (EditorControlActions, PastedWifiDetailsAreCutToWhatTheSettingsKeep)
{
    openEditor();
    auto& ui = *controls;
    window->click (ui.settingsButton);

    // The pasted text is 300000 characters long, far beyond what the fields keep.
    const auto pasted = juce::String::repeatedString ("n", 300000);
    // What survives is the first LampProtocol::maxWifiTextLength characters.
    const auto kept = pasted.substring (0, LampProtocol::maxWifiTextLength);

    for (auto* field : { &ui.ssidEditor, &ui.passwordEditor })
    {
        // Selecting everything first makes the insertion replace the field's contents, as a paste
        // over a selection would; the field itself cuts the text to the limit.
        field->setHighlightedRegion ({ 0, field->getTotalNumChars() });
        field->insertTextAtCaret (pasted);
        EXPECT_EQ (field->getText(), kept);
    }

    window->click (ui.sendButton);
    EXPECT_EQ (processor->wifiSsid, kept);
    EXPECT_EQ (processor->wifiPass, kept);

    // So the next save of the settings takes them.
    processor->saveSettings();
    // Reading back the file that saveSettings wrote shows that the shortened values are what gets
    // saved.
    const auto disk = SettingsFileText::read (SettingsStore::getOptions().getDefaultFile());
    EXPECT_EQ (disk.values["ssid"], kept);
    EXPECT_EQ (disk.values["pass"], kept);
}

TEST_F (EditorControlActions, UserJourneyThroughTheSettingsPage)
{
    openEditor();
    auto& ui = *controls;
    // One editor tick is run before any clicks, as a running editor would have done.
    editor->timerCallback();

    window->click (ui.settingsButton);
    ui.studioBox.setSelectedId (3, juce::sendNotificationSync);
    // The processor's own tick is what sends the dirty studio, as STUDIO:3 on the setup port.
    processor->timerCallback();
    EXPECT_TRUE (lamp.textsOn (4212).contains ("STUDIO:3"));
    lamp.clear();

    ui.ssidEditor.setText ("Studio Net");
    ui.passwordEditor.setText ("pa ss");
    window->click (ui.sendButton);
    EXPECT_EQ (lamp.textsOn (4212), juce::StringArray ("CFG:1\nSSID:Studio Net\nPASS:pa ss"));
    lamp.clear();

    window->click (ui.resetButton);
    EXPECT_TRUE (lamp.take().empty()) << "the first click only asks for confirmation";
    // The second click confirms the reset. It sends RESET, sets the reset status and clears the
    // password field and the processor's SSID, while the SSID field text and the chosen studio
    // remain.
    window->click (ui.resetButton);

    EXPECT_EQ (lamp.textsOn (4212), juce::StringArray ("RESET"));
    EXPECT_EQ (processor->statusText, StatusTexts::resetSent);
    EXPECT_EQ (ui.resetButton.getButtonText(), "FACTORY RESET");
    EXPECT_TRUE (ui.passwordEditor.getText().isEmpty());
    EXPECT_EQ (ui.ssidEditor.getText(), "Studio Net");
    EXPECT_TRUE (processor->wifiSsid.isEmpty());
    EXPECT_EQ (processor->studio.load(), 3);
}

//==============================================================================
TEST_F (EditorPolling, StatusWordAndDeviceLine)
{
    struct Case { bool recording, manual, playing, connected; const char* ip, * word, * line; };

    // Reading the rows: REC shows when recording or when manually on, PLAY when playing, and
    // otherwise READY when connected, OFFLINE when an address is known and SEARCHING when none is.
    // While active, the device line shows the address, DEVICE OFFLINE or NO DEVICE; while idle, it
    // shows the address only when connected.
    const Case cases[] = {
        { true,  false, false, true,  "10.0.0.7", "REC",       "10.0.0.7" },
        { false, true,  true,  false, "10.0.0.7", "REC",       "DEVICE OFFLINE" },
        { false, true,  false, false, "",         "REC",       "NO DEVICE" },
        { false, false, true,  true,  "10.0.0.7", "PLAY",      "10.0.0.7" },
        { false, false, true,  false, "10.0.0.7", "PLAY",      "DEVICE OFFLINE" },
        { false, false, true,  false, "",         "PLAY",      "NO DEVICE" },
        { false, false, false, true,  "10.0.0.7", "READY",     "10.0.0.7" },
        { false, false, false, false, "10.0.0.7", "OFFLINE",   "" },
        { false, false, false, false, "",         "SEARCHING", "" },
    };

    openEditor();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.word) + " / " + c.line);
        processor->uiRecording.store (c.recording);
        processor->manualOn.store (c.manual);
        processor->uiPlaying.store (c.playing);
        processor->connected.store (c.connected);
        {
            // displayIp is written under the processor's ipLock, the lock that guards it.
            const juce::ScopedLock lock (processor->ipLock);
            processor->displayIp = c.ip;
        }

        // No tick runs between the cases, so both texts are worked out from the processor's state
        // at the moment they are asked for.
        EXPECT_EQ (editor->getStatusText(), c.word);
        EXPECT_EQ (editor->getDeviceStatusText(), c.line);
    }
}

TEST_F (EditorPolling, RepaintsOnlyWhenSomethingShownChanged)
{
    openEditor();
    // The repaints caused by opening are drained, so the first step counts only the tick's
    // repaints.
    window->takeWholeEditorRepaints();

    struct Step { const char* what; std::function<void()> change; int repaints; };

    // Only what the current page shows causes a repaint: the status text is not drawn on the main
    // page, and brightness is not drawn on the settings page. The first tick on each page repaints
    // once.
    const Step steps[] = {
        { "first main-page tick",          [] {},                                                   1 },
        { "nothing changed",               [] {},                                                   0 },
        { "status text on the main page",  [&] { processor->setStatus ("Failed to send"); },        0 },
        { "brightness",                    [&] { processor->brightness.store (40); },               1 },
        { "status word",                   [&] { processor->connected.store (true); },              1 },
        { "device line",                   [&] { const juce::ScopedLock l (processor->ipLock);
                                                 processor->displayIp = "10.0.0.9"; },              1 },
        { "to the settings page",          [&] { editor->setSettingsPage (true);
                                                 // The page switch's own repaints are drained inside
                                                 // the step, so the count covers only the tick that
                                                 // follows.
                                                 window->takeWholeEditorRepaints(); },              1 },
        { "nothing changed",               [] {},                                                   0 },
        { "status text on settings page",  [&] { processor->setStatus ("SSID missing"); },          1 },
        { "brightness on settings page",   [&] { processor->brightness.store (60); },               0 },
        { "back to the main page",         [&] { editor->setSettingsPage (false);
                                                 window->takeWholeEditorRepaints(); },              1 },
        { "nothing changed",               [] {},                                                   0 },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.change();
        // Each step makes its change, then runs exactly one tick and counts the whole-editor
        // repaints that tick caused.
        editor->timerCallback();
        EXPECT_EQ (window->takeWholeEditorRepaints(), step.repaints);
    }
}

TEST_F (EditorPolling, ControlsFollowTheProcessorSilently)
{
    openEditor();
    editor->timerCallback();
    auto& ui = *controls;
    // This snapshot is taken after the first tick, so the final comparison covers only the polls
    // that follow.
    const auto before = processorState();

    processor->brightness.store (33);
    processor->lampMode.store (1);
    processor->manualOn.store (true);        // the cached copy alone does not move the button
    editor->timerCallback();

    EXPECT_EQ (ui.brightnessSlider.getValue(), 33.0);
    // Mode 1 is shown as item 2.
    EXPECT_EQ (ui.modeBox.getSelectedId(), 2);
    // The button still shows the parameter, which is off after the first tick, and not the
    // manualOn copy.
    EXPECT_FALSE (ui.onButton.getToggleState());

    // Studio changes (adopted from the lamp, restored with the state) show on the
    // settings page within one tick.
    window->click (ui.settingsButton);
    // Studios 0 and 4 must appear as items 99 and 4 after a single tick each.
    for (const int studio : { 0, 4 })
    {
        processor->studio.store (studio);
        editor->timerCallback();
        EXPECT_EQ (ui.studioBox.getSelectedId(), idFromStudio (studio));
    }

    // The values the test stored directly are put back, so the comparison with the earlier
    // snapshot catches only changes that the polls made through setters.
    processor->brightness.store (100);
    processor->lampMode.store (0);
    processor->manualOn.store (false);
    processor->studio.store (1);
    EXPECT_EQ (processorState(), before) << "a poll calls no setter";
    // Following the processor never marks the studio as chosen by the user.
    EXPECT_FALSE (processor->studioUserSet.load());
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (EditorPolling, BrightnessChangeDuringADragRepaintsButLeavesTheSlider)
{
    openEditor();
    editor->timerCallback();
    auto& ui = *controls;
    const auto slider = ui.brightnessSlider.getBounds();

    // Pressing the track sets the slider to the value under the mouse and passes it to the
    // processor straight away, which the assertion below confirms.
    window->pressMouse (slider.getCentre());
    const auto held = ui.brightnessSlider.getValue();
    ASSERT_EQ (processor->brightness.load(), (int) held);
    editor->timerCallback();
    window->takeWholeEditorRepaints();

    // A value different from the held one is chosen: 20, or 21 if the held value is already 20.
    processor->brightness.store ((int) held == 20 ? 21 : 20);   // the lamp reports another value
    editor->timerCallback();
    EXPECT_EQ (window->takeWholeEditorRepaints(), 1) << "the percentage follows the processor";
    // While the mouse is held, the tick repaints the percentage but leaves the slider where the
    // user holds it.
    EXPECT_EQ (ui.brightnessSlider.getValue(), held);

    window->releaseMouse (slider.getCentre());
    editor->timerCallback();
    // Once the mouse is released, the next tick copies the processor's value into the slider
    // again.
    EXPECT_EQ (ui.brightnessSlider.getValue(), (double) processor->brightness.load());
}

//==============================================================================
// The editor as a host runs it: its own 100 ms timer (and the processor's) driven by the
// message loop, and combo-box choices arriving the way a menu delivers them, through an
// asynchronous notification.
namespace
{
    void runMessageLoopFor (int ms)
    {
        // The message loop is run for the given time, which dispatches due timers and any queued
        // asynchronous messages.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    /** Runs the message loop until the condition holds; the time-out only guards a failure. */
    bool runMessageLoopUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            // The loop runs in 5 ms slices so the condition is checked again soon after each
            // message.
            runMessageLoopFor (5);
        }

        return true;
    }

    /** Keeps the message thread busy, as a host's often is: a timer that falls due now
        waits in the queue, ahead of whatever is posted after it. */
    void keepMessageThreadBusy (int ms)
    {
        // This is a busy wait that dispatches nothing, so any timer that falls due meanwhile waits
        // in the queue.
        const auto end = juce::Time::getMillisecondCounterHiRes() + ms;

        while (juce::Time::getMillisecondCounterHiRes() < end)
            continue;
    }
}

class EditorUnderItsOwnTimer  : public EditorFixture
{
protected:
    /** A menu choice: after a busy spell at a random phase of the poll, the box takes the
        item at once and tells its listeners later, from the message queue. Returns whether
        the processor came to hold the choice. */
    bool chooseFromMenu (juce::ComboBox& box, int id, const std::function<int()>& processorsId)
    {
        // A random wait of 0 to 99 ms lands the choice at a random phase of the 100 ms poll.
        runMessageLoopFor (random.nextInt (100));
        // Before each choice, the box must still show the value the processor holds.
        EXPECT_EQ (box.getSelectedId(), processorsId()) << "the box no longer shows the last choice";

        // After a 2 to 10 ms busy spell, the box shows the new item at once, but its listener runs
        // later from the queue, so a tick that fell due can run first and must not put the old
        // item back.
        keepMessageThreadBusy (2 + random.nextInt (9));
        box.setSelectedId (id, juce::sendNotificationAsync);

        // The choice counts as kept if the processor holds the new id within one second.
        return runMessageLoopUntil ([&] { return processorsId() == id; }, 1000);
    }

    /** Another item than the one the box shows. */
    int anotherItem (const juce::ComboBox& box)
    {
        // The loop retries random items until it finds one other than the selected item, so the
        // box needs at least two items or this never returns.
        for (;;)
        {
            const auto id = box.getItemId (random.nextInt (box.getNumItems()));

            if (id != box.getSelectedId())
                return id;
        }
    }

    // The seed comes from the clock and is shown in the failing test's trace.
    const juce::int64 seed = juce::Time::currentTimeMillis();
    juce::Random random { seed };
};

TEST_F (EditorUnderItsOwnTimer, ControlsFollowTheProcessorWithoutBeingDriven)
{
    openEditor();
    auto& ui = *controls;

    // Only the on switch goes through its parameter; the other values are stored straight into the
    // processor's fields.
    processor->manualOnParam->setValueNotifyingHost (1.0f);
    processor->brightness.store (37);       // as adopted from the lamp's replies
    processor->lampMode.store (1);
    processor->studio.store (4);

    // With no direct ticks, only the editor's own timer can bring the three main-page controls up
    // to date within the three-second limit.
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ui.onButton.getToggleState()
                                                   && ui.brightnessSlider.getValue() == 37.0
                                                   && ui.modeBox.getSelectedId() == 2; }));

    // The studio box is checked after switching to the settings page, where the polls update it.
    window->click (ui.settingsButton);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return ui.studioBox.getSelectedId() == 4; }));

    EXPECT_FALSE (processor->brightnessUserSet.load() || processor->lampModeUserSet.load()
                  || processor->studioUserSet.load()) << "following the processor chose nothing";
}

TEST_F (EditorUnderItsOwnTimer, NoChoiceIsLostWhenAPollRunsBeforeTheChoiceArrives)
{
    SCOPED_TRACE ("random seed " + juce::String (seed));
    openEditor();
    auto& ui = *controls;
    const auto sliderBounds = ui.brightnessSlider.getBounds();
    // These convert the processor's values to box ids: the mode plus one, and the studio through
    // idFromStudio.
    const auto lampMode = [&] { return processor->lampMode.load() + 1; };
    const auto studio = [&] { return idFromStudio (processor->studio.load()); };

    // Main page: the mode box, with drags of the brightness slider in between (the slider
    // tells the processor at once, so polls while the button is held must not undo it).
    for (int i = 0; i < 60; ++i)
    {
        const auto id = anotherItem (ui.modeBox);
        EXPECT_TRUE (chooseFromMenu (ui.modeBox, id, lampMode)) << "mode choice " << i << " was lost";
        EXPECT_EQ (ui.modeBox.getSelectedId(), id);

        // A drag follows every fourth choice: i = 0, 4 and so on up to 56, fifteen drags in all.
        if (i % 4 == 0)
        {
            auto anywhereOnTheTrack = [&] { return juce::Point<int> { sliderBounds.getX() + random.nextInt (sliderBounds.getWidth()),
                                                                      sliderBounds.getCentreY() }; };
            window->pressMouse (anywhereOnTheTrack());
            // The press is held for a random time so that ticks fall during it, then a busy spell
            // comes before the drag.
            runMessageLoopFor (random.nextInt (150));
            keepMessageThreadBusy (2 + random.nextInt (9));
            const auto to = anywhereOnTheTrack();
            window->dragMouse (to);
            window->releaseMouse (to);

            const auto dragged = (int) ui.brightnessSlider.getValue();
            EXPECT_EQ (processor->brightness.load(), dragged);
            // The 150 ms of message loop here covers at least one tick, which must change neither
            // the slider nor the processor.
            runMessageLoopFor (150);
            EXPECT_EQ ((int) ui.brightnessSlider.getValue(), dragged);
            EXPECT_EQ (processor->brightness.load(), dragged);
        }
    }

    window->click (ui.settingsButton);

    for (int i = 0; i < 60; ++i)
    {
        const auto id = anotherItem (ui.studioBox);
        EXPECT_TRUE (chooseFromMenu (ui.studioBox, id, studio)) << "studio choice " << i << " was lost";
        EXPECT_EQ (ui.studioBox.getSelectedId(), id);
    }

    // Two more polls on each page: the boxes still show what the processor holds.
    runMessageLoopFor (250);
    EXPECT_EQ (ui.studioBox.getSelectedId(), studio());
    window->click (ui.backButton);
    runMessageLoopFor (250);
    EXPECT_EQ (ui.modeBox.getSelectedId(), lampMode());
    EXPECT_EQ ((int) ui.brightnessSlider.getValue(), processor->brightness.load());

    // At the next link the lamp is told the user's values and asked for none of its own.
    lamp.clear();
    // After the announcement, the processor links to the lamp for this studio.
    lamp.announce (processor->studio.load());

    const juce::StringArray expected { "BRIGHT:" + juce::String (processor->brightness.load()),
                                       "MODE:" + juce::String (processor->lampMode.load()),
                                       "STUDIO:" + juce::String (processor->studio.load()) };
    juce::StringArray heard;

    // The loop waits until all three values are heard on the setup port; on failure, everything
    // heard is printed.
    EXPECT_TRUE (runMessageLoopUntil ([&]
    {
        heard = lamp.textsOn (4212);
        return heard.contains (expected[0]) && heard.contains (expected[1]) && heard.contains (expected[2]);
    })) << heard.joinIntoString (" | ");

    // Because the user chose all three values, the processor must not ask the lamp for its own.
    for (auto* query : { "BRIGHT?", "MODE?", "STUDIO?" })
        EXPECT_FALSE (heard.contains (query)) << query;
}
