/*
 * Checks the processor's setters, its one-shot commands and how the lamp's answer to the WiFi
 * details becomes the status, using the simulated lamp, clock and settings helpers of
 * EngineFixture. The setters only store a clamped value and raise its chosen and dirty flags. A
 * later timer tick sends the dirty values and lowers those flags. WiFi details and reset leave at
 * once on port 4212, to the setup address and once more to the lamp's address when that differs.
 * Each test reads what arrived with take(), which also empties the lamp's queue for the next
 * check.
 */
#include "helpers/EngineFixture.h"
#include "helpers/StatusTexts.h"

namespace
{
    /** A second lamp address on loopback (Linux answers all of 127/8): where a command's
        copy for the lamp's own address lands when that address differs from the setup
        address. */
    constexpr const char* secondAddress = "127.0.0.2";

    /** "port text" of each datagram, joined with "|". */
    juce::String textsOf (const std::vector<SimulatedLamp::Datagram>& datagrams)
    {
        // The order of arrival is kept, so a joined result also shows which datagram came first.
        // An empty vector gives an empty string, which the tests compare with juce::String() to
        // mean that nothing was sent.
        juce::StringArray texts;

        for (auto& d : datagrams)
            texts.add (juce::String (d.port) + " " + d.text);

        return texts.joinIntoString ("|");
    }

    /** Runs one tick once a datagram is waiting on the socket, so the tick reads it. */
    void tickWhenReady (VantuAudioProcessor& p, juce::DatagramSocket& socket)
    {
        // waitUntilReady returns 1 once the socket can be read. The 2000 ms limit turns a lost
        // datagram into a failed expectation instead of a hang, and the tick still runs so the
        // later checks report what the processor did.
        EXPECT_EQ (socket.waitUntilReady (true, 2000), 1);
        p.timerCallback();
    }
}

class LampCommands  : public EngineFixture
{
protected:
    /** A processor linked to the simulated lamp through its announcement for studio 1;
        the datagrams of the link coming up are already taken. */
    std::unique_ptr<VantuAudioProcessor> makeLinkedProcessor()
    {
        auto p = makeProcessor();
        // A new processor here is on studio 1, so this announcement is accepted and the first tick
        // links through it.
        lamp.announce (1);
        tickWhenReady (*p, p->announceSocket);
        EXPECT_TRUE (p->connected.load());
        EXPECT_EQ (p->deviceIp, SimulatedLamp::address);
        // Drops the datagrams the link produced, so later take() calls see only what the test
        // itself causes.
        lamp.take();
        return p;
    }
};

//==============================================================================
TEST_F (LampCommands, BrightnessIsClampedAndMarkedAsChosenAndToBeSent)
{
    struct Case { int argument, stored; };
    // Brightness is clamped to 5..100: 4, -3 and 0 become 5, 101 becomes 100, and the bounds and
    // 42 stay. Every stored value differs from the 50 set below, so each case must also mark the
    // value as still to be sent.
    const Case cases[] = { { 4, 5 }, { -3, 5 }, { 0, 5 }, { 101, 100 }, { 5, 5 }, { 100, 100 }, { 42, 42 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        auto p = makeProcessor();
        p->brightness.store (50);

        p->setBrightness (c.argument);

        EXPECT_EQ (p->brightness.load(), c.stored);
        EXPECT_TRUE (p->brightnessUserSet.load());
        EXPECT_TRUE (p->brightnessDirty.load());
    }
}

TEST_F (LampCommands, LampModeIsOneOnlyForOne)
{
    struct Case { int argument, stored; };
    const Case cases[] = { { 1, 1 }, { 0, 0 }, { 2, 0 }, { -1, 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        auto p = makeProcessor();
        // Any argument but 1 stores 0. Starting from the opposite of the expected value makes
        // every call a change, so the dirty flag is raised by this call and not left over from
        // before.
        p->lampMode.store (1 - c.stored);

        p->setLampMode (c.argument);

        EXPECT_EQ (p->lampMode.load(), c.stored);
        EXPECT_TRUE (p->lampModeUserSet.load());
        EXPECT_TRUE (p->lampModeDirty.load());
    }
}

TEST_F (LampCommands, StudioChangeMovesThePortAndDropsTheLink)
{
    struct Case { int argument, stored, port; };
    // Studio is clamped to 0..5 and the lamp's port becomes 4299 plus the studio: 7 clamps to 5
    // and gives 4304, and -2 clamps to 1 and gives 4300. The start at studio 2 with port 4301
    // differs from every case, so each call is a change.
    const Case cases[] = { { 0, 0, 4299 }, { 7, 5, 4304 }, { -2, 1, 4300 }, { 3, 3, 4302 }, { 5, 5, 4304 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        auto p = makeProcessor();
        p->studio.store (2);
        p->devicePort = 4301;
        p->deviceIp = SimulatedLamp::address;
        p->connected.store (true);

        p->setStudio (c.argument);

        EXPECT_EQ (p->studio.load(), c.stored);
        EXPECT_EQ (p->devicePort, c.port);
        EXPECT_TRUE (p->studioUserSet.load());
        EXPECT_TRUE (p->studioDirty.load());
        // The change drops the link but keeps the lamp's address, so the next search can still
        // reach that lamp.
        EXPECT_FALSE (p->connected.load());
        EXPECT_EQ (p->deviceIp, SimulatedLamp::address);
    }
}

TEST_F (LampCommands, SameValueAgainOnlyMarksItAsChosen)
{
    auto p = makeProcessor();
    p->studio.store (3);
    p->devicePort = 4242;      // not what studio 3 gives: shows whether it is recomputed
    p->connected.store (true);

    // A new processor already holds brightness 100 and lamp mode 0, as the expectations below
    // require, so none of these calls changes a value. Each call only raises the chosen flag,
    // leaves the dirty flag down and keeps the port and the link.
    p->setBrightness (100);
    p->setBrightness (250);    // clamps to the stored 100
    p->setLampMode (0);
    p->setLampMode (2);        // stores 0 as well
    p->setStudio (3);

    EXPECT_TRUE (p->brightnessUserSet.load());
    EXPECT_TRUE (p->lampModeUserSet.load());
    EXPECT_TRUE (p->studioUserSet.load());
    EXPECT_FALSE (p->brightnessDirty.load());
    EXPECT_FALSE (p->lampModeDirty.load());
    EXPECT_FALSE (p->studioDirty.load());
    EXPECT_EQ (p->devicePort, 4242);
    EXPECT_TRUE (p->connected.load());
    // No tick ran, so nothing may have left, not even for the repeated calls.
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (LampCommands, PendingSendSurvivesFurtherCallsUntilTheTimerSends)
{
    auto p = makeLinkedProcessor();

    // Each value is set twice, and the second, unchanged call must not lower the dirty flag that
    // the first call raised.
    p->setBrightness (60);
    p->setLampMode (1);
    p->setStudio (4);
    p->setBrightness (60);
    p->setLampMode (1);
    p->setStudio (4);

    EXPECT_TRUE (p->brightnessDirty.load());
    EXPECT_TRUE (p->lampModeDirty.load());
    EXPECT_TRUE (p->studioDirty.load());

    // Only the tick sends the dirty values and lowers their flags; the chosen flags stay raised.
    p->timerCallback();

    EXPECT_FALSE (p->brightnessDirty.load());
    EXPECT_FALSE (p->lampModeDirty.load());
    EXPECT_FALSE (p->studioDirty.load());
    EXPECT_TRUE (p->brightnessUserSet.load());
    EXPECT_TRUE (p->lampModeUserSet.load());
    EXPECT_TRUE (p->studioUserSet.load());

    // Port 4212 is the setup port, where the setting commands arrive.
    const auto setupTexts = lamp.textsOn (4212);
    EXPECT_TRUE (setupTexts.contains ("BRIGHT:60")) << setupTexts.joinIntoString ("|");
    EXPECT_TRUE (setupTexts.contains ("MODE:1")) << setupTexts.joinIntoString ("|");
    EXPECT_TRUE (setupTexts.contains ("STUDIO:4")) << setupTexts.joinIntoString ("|");
}

TEST_F (LampCommands, StudioChangeSearchesAgainForTheNewStudio)
{
    auto p = makeLinkedProcessor();

    // Studio 3 gives port 4302 and drops the link made for studio 1.
    p->setStudio (3);
    EXPECT_FALSE (p->connected.load());
    EXPECT_EQ (p->devicePort, 4302);

    // 3001 ms passes the 3000 ms ping interval, so this tick sends the pending studio and also
    // searches again with a PING.
    clock.advance (3001);
    p->timerCallback();

    const auto texts = textsOf (lamp.take());
    EXPECT_TRUE (texts.contains ("4212 STUDIO:3")) << texts;
    EXPECT_TRUE (texts.contains ("4212 PING")) << texts;

    // The lamp still announcing its old studio does not bring the link back ...
    lamp.announce (1);
    tickWhenReady (*p, p->announceSocket);
    EXPECT_FALSE (p->connected.load());

    // ... the lamp of the new studio does.
    lamp.announce (3);
    tickWhenReady (*p, p->announceSocket);
    EXPECT_TRUE (p->connected.load());

    // From now on the transport state goes to the new studio's port.
    p->manualOnParam->setValueNotifyingHost (1.0f);
    p->timerCallback();
    EXPECT_TRUE (lamp.textsOn (4302).contains ("REC:1"));
    EXPECT_FALSE (lamp.textsOn (4300).contains ("REC:1"));
}

TEST_F (LampCommands, SetStatusReplacesTheText)
{
    auto p = makeProcessor();

    p->setStatus ("first");
    // The second text holds multi-byte UTF-8, which checks that the whole new string replaces the
    // first one.
    p->setStatus (juce::String (juce::CharPointer_UTF8 ("Lampe gr\xc3\xbcn")));

    EXPECT_EQ (p->statusText, juce::String (juce::CharPointer_UTF8 ("Lampe gr\xc3\xbcn")));
}

//==============================================================================
TEST_F (LampCommands, WifiConfigurationBytes)
{
    struct Case { const char* ssid; const char* pass; const char* message; };
    // For the message the name is trimmed of blanks and tabs, while the password goes out exactly
    // as given, with its blanks. UTF-8 bytes pass through unchanged, and the lines are joined by
    // newlines with none at the end.
    const Case cases[] = {
        { "Studio",          "",              "CFG:1\nSSID:Studio\nPASS:" },
        { "  My Net \t",     " pass word  ",  "CFG:1\nSSID:My Net\nPASS: pass word  " },
        { "Caf\xc3\xa9",     "p\xc3\xa4ss",   "CFG:1\nSSID:Caf\xc3\xa9\nPASS:p\xc3\xa4ss" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.ssid);
        lamp.take();    // the last case's processor said "REC:0" as it went away
        auto p = makeProcessor();
        p->wifiSsid = juce::String (juce::CharPointer_UTF8 (c.ssid));
        p->wifiPass = juce::String (juce::CharPointer_UTF8 (c.pass));

        p->sendWifiConfig();

        const auto sent = lamp.take();
        ASSERT_EQ (sent.size(), 1u);
        EXPECT_EQ (sent[0].port, 4212);
        // Comparing the raw bytes over strlen's length also proves that no terminating zero byte
        // goes out.
        EXPECT_EQ (sent[0].bytes, juce::MemoryBlock (c.message, std::strlen (c.message)));
        EXPECT_EQ (p->statusText, StatusTexts::wifiSent);
        // The trim applies only to the message, and the stored name keeps its blanks.
        EXPECT_EQ (p->wifiSsid, juce::String (juce::CharPointer_UTF8 (c.ssid)));
    }

    // CFG:1 plus its newline is 6 bytes, SSID:Studio plus its newline is 12 and PASS: is 5, which
    // gives 23.
    EXPECT_EQ (std::strlen (cases[0].message), 23u);
}

TEST_F (LampCommands, BlankWifiNameSendsNothing)
{
    // A name that is empty once trimmed counts as missing. Nothing is sent, not even to the
    // different lamp address set below, and the stored name stays as given.
    for (auto* ssid : { "", "  ", "\t\n" })
    {
        SCOPED_TRACE (juce::String (ssid).replace ("\n", "\\n"));
        auto p = makeProcessor();
        p->deviceIp = secondAddress;
        p->wifiSsid = ssid;
        p->wifiPass = "secret";

        p->sendWifiConfig();

        EXPECT_EQ (p->statusText, StatusTexts::ssidMissing);
        EXPECT_EQ (p->wifiSsid, ssid);
        EXPECT_TRUE (lamp.take().empty());
    }
}

TEST_F (LampCommands, CommandsGoToTheSetupAddressAndOnceMoreToADifferentLampAddress)
{
    SimulatedLamp second { secondAddress };

    struct Case { const char* deviceIp; bool copyToSecond; };
    const Case cases[] = { { "", false }, { "127.0.0.1", false }, { "127.0.0.2", true } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.deviceIp);
        lamp.take();    // the last case's processor said "REC:0" as it went away
        auto p = makeProcessor();
        p->deviceIp = c.deviceIp;
        p->wifiSsid = "Studio";
        p->wifiPass = "pw";

        p->sendWifiConfig();

        EXPECT_EQ (textsOf (lamp.take()), juce::String ("4212 CFG:1\nSSID:Studio\nPASS:pw"));
        EXPECT_EQ (textsOf (second.take()), c.copyToSecond ? juce::String ("4212 CFG:1\nSSID:Studio\nPASS:pw") : juce::String());
        EXPECT_EQ (p->statusText, StatusTexts::wifiSent);

        // The reset is addressed the same way as the WiFi details.
        p->factoryReset();

        EXPECT_EQ (textsOf (lamp.take()), juce::String ("4212 RESET"));
        EXPECT_EQ (textsOf (second.take()), c.copyToSecond ? juce::String ("4212 RESET") : juce::String());
        EXPECT_EQ (p->statusText, StatusTexts::resetSent);
    }
}

TEST_F (LampCommands, OneSuccessfulSendIsEnough)
{
    // Setup address blank: only the copy to the lamp's own address leaves.
    auto p = makeProcessor();
    // A blank setup address counts as none, so the only send goes to the lamp address, and that
    // one success is enough for the sent status.
    p->setupIp = " ";
    p->deviceIp = SimulatedLamp::address;
    p->wifiSsid = "Studio";

    p->sendWifiConfig();
    EXPECT_EQ (textsOf (lamp.take()), juce::String ("4212 CFG:1\nSSID:Studio\nPASS:"));
    EXPECT_EQ (p->statusText, StatusTexts::wifiSent);

    p->factoryReset();
    EXPECT_EQ (textsOf (lamp.take()), juce::String ("4212 RESET"));
    EXPECT_EQ (p->statusText, StatusTexts::resetSent);
}

TEST_F (LampCommands, BothSendsFailing)
{
    struct Case { const char* setupIp; const char* deviceIp; int setupPort; };
    // Each case makes both sends fail. Either there is no usable setup address and no lamp
    // address, or the port is 0 or -5. Both datagrams use that port, so the second address is not
    // reached either.
    const Case cases[] = { { " ", "", 4212 }, { "", "", 4212 }, { "127.0.0.1", "127.0.0.2", 0 }, { "127.0.0.1", "", -5 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.setupIp) + "|" + c.deviceIp + "|" + juce::String (c.setupPort));
        lamp.take();    // the last case's processor said "REC:0" as it went away
        resetSettings();
        // Each case starts from a known file with a lamp address, WiFi details and a brightness,
        // so the checks below show what the reset removes and what it keeps.
        writeSettingsFile (keyValues ({ { "ip", "127.0.0.3" }, { "ssid", "Old" }, { "pass", "old" }, { "bright", "40" } }));
        auto p = makeProcessor();
        p->setupIp = c.setupIp;
        p->deviceIp = c.deviceIp;
        p->setupPort = c.setupPort;
        p->wifiSsid = "Studio";
        p->wifiPass = "pw";

        p->sendWifiConfig();
        EXPECT_EQ (p->statusText, "Failed to send");

        p->factoryReset();
        // When nothing could be sent, the reset shows its own status text.
        EXPECT_EQ (p->statusText, "Reset sent (no confirmation)");

        // The reset forgets the lamp all the same.
        EXPECT_TRUE (p->wifiSsid.isEmpty());
        EXPECT_TRUE (p->wifiPass.isEmpty());
        // The lamp address falls back to the setup address, even when that is blank or empty.
        EXPECT_EQ (p->deviceIp, c.setupIp);

        const auto disk = settingsOnDisk();
        EXPECT_FALSE (disk.containsKey ("ip"));
        EXPECT_FALSE (disk.containsKey ("ssid"));
        EXPECT_FALSE (disk.containsKey ("pass"));
        EXPECT_EQ (disk["bright"], "40");

        EXPECT_TRUE (lamp.take().empty());
    }
}

//==============================================================================
TEST_F (LampCommands, FactoryResetForgetsTheLampButKeepsItsSettings)
{
    SimulatedLamp second { secondAddress };
    // Studio 3 from the file gives port 4302. Values read from the file do not count as chosen by
    // the user.
    writeSettingsFile (keyValues ({ { "ip", "127.0.0.2" }, { "ssid", "Studio" }, { "pass", "secret" },
                                    { "bright", "40" }, { "lampMode", "1" }, { "studio", "3" }, { "windowX", "12" } }));
    auto p = makeProcessor();
    ASSERT_EQ (p->deviceIp, "127.0.0.2");
    p->setBrightness (40);     // chosen by the user, already sent
    p->brightnessDirty.store (false);
    p->setLampMode (0);        // chosen and still to be sent
    p->lastContactMs.store (1234);
    p->connected.store (true);

    p->factoryReset();

    EXPECT_EQ (textsOf (lamp.take()), juce::String ("4212 RESET"));
    EXPECT_EQ (textsOf (second.take()), juce::String ("4212 RESET"));
    EXPECT_EQ (p->statusText, StatusTexts::resetSent);

    EXPECT_TRUE (p->wifiSsid.isEmpty());
    EXPECT_TRUE (p->wifiPass.isEmpty());
    EXPECT_EQ (p->deviceIp, p->setupIp);

    // Everything else stays: settings, their flags, ports and the link.
    EXPECT_EQ (p->brightness.load(), 40);
    EXPECT_EQ (p->lampMode.load(), 0);
    EXPECT_EQ (p->studio.load(), 3);
    EXPECT_TRUE (p->brightnessUserSet.load());
    EXPECT_FALSE (p->brightnessDirty.load());
    EXPECT_TRUE (p->lampModeUserSet.load());
    EXPECT_TRUE (p->lampModeDirty.load());
    // The studio came only from the file, so its chosen flag stays down.
    EXPECT_FALSE (p->studioUserSet.load());
    EXPECT_EQ (p->devicePort, 4302);
    EXPECT_EQ (p->setupPort, 4212);
    EXPECT_TRUE (p->connected.load());
    EXPECT_EQ (p->lastContactMs.load(), 1234);

    // The file is written at once, without the three keys and with everything else.
    const auto disk = settingsOnDisk();
    EXPECT_FALSE (disk.containsKey ("ip"));
    EXPECT_FALSE (disk.containsKey ("ssid"));
    EXPECT_FALSE (disk.containsKey ("pass"));
    EXPECT_EQ (disk["bright"], "40");
    // The file still says lamp mode 1 because the chosen 0 has not been sent yet. A value reaches
    // the file only in the tick that sends it.
    EXPECT_EQ (disk["lampMode"], "1");
    EXPECT_EQ (disk["studio"], "3");
    EXPECT_EQ (disk["windowX"], "12");
}

TEST_F (LampCommands, NewInstanceAfterResetStartsWithoutTheLamp)
{
    writeSettingsFile (keyValues ({ { "ip", "127.0.0.2" }, { "ssid", "Studio" }, { "pass", "secret" },
                                    { "bright", "40" }, { "lampMode", "1" }, { "studio", "3" } }));
    // The reset writes the file, and both processors below read that file.
    makeProcessor()->factoryReset();

    for (bool freshStore : { false, true })
    {
        SCOPED_TRACE (freshStore ? "another process" : "same process");

        // Deleting the store makes the next processor read the file from disk, as a new process
        // would, instead of reusing the settings held in memory.
        if (freshStore)
            SettingsStore::deleteInstance();

        auto p = makeProcessor();

        EXPECT_TRUE (p->deviceIp.isEmpty());
        EXPECT_TRUE (p->wifiSsid.isEmpty());
        EXPECT_TRUE (p->wifiPass.isEmpty());
        EXPECT_EQ (p->brightness.load(), 40);
        EXPECT_EQ (p->lampMode.load(), 1);
        EXPECT_EQ (p->studio.load(), 3);
        EXPECT_EQ (p->devicePort, 4302);
    }
}

TEST_F (LampCommands, ResetWhileLinkedKeepsTheLink)
{
    auto p = makeLinkedProcessor();

    // Here the setup address is the linked lamp's own address, so the reset leaves the address as
    // it was and the link up.
    p->factoryReset();

    EXPECT_TRUE (p->connected.load());
    EXPECT_EQ (p->deviceIp, "127.0.0.1");
    EXPECT_EQ (textsOf (lamp.take()), juce::String ("4212 RESET"));

    // The timer goes on treating the setup address as the lamp: no search while linked.
    p->timerCallback();
    EXPECT_TRUE (p->connected.load());
    EXPECT_FALSE (lamp.textsOn (4212).contains ("PING"));
}

//==============================================================================
TEST_F (LampCommands, LampAnswerToTheWifiDetailsBecomesTheStatus)
{
    struct Case { const char* reply; juce::String status; bool contact; };
    // CFG:OK alone gives a default text with the sender's address, and any text after the code
    // replaces the status. Only an OK counts as contact and records the sender as the lamp.
    const Case cases[] = {
        { "CFG:OK",                "ESP connected: 127.0.0.1",             true },
        { "CFG:OK Joined Studio",  "Joined Studio",                        true },
        { "CFG:ERR",               "ESP could not join the WiFi network",  false },
        { "CFG:ERR wrong password", "wrong password",                      false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reply);
        lamp.take();    // the last case's processor said "REC:0" as it went away
        auto p = makeProcessor();
        p->wifiSsid = "Studio";
        p->wifiPass = "pw";

        p->sendWifiConfig();
        ASSERT_EQ (p->statusText, StatusTexts::wifiSent);

        const auto sent = lamp.take();
        ASSERT_EQ (sent.size(), 1u);
        // The details leave from the reply socket, so the lamp's answer to the sender port arrives
        // where the tick reads replies.
        EXPECT_EQ (sent[0].senderPort, p->replySocket.getBoundPort());

        lamp.sendTo (sent[0].senderPort, juce::String (c.reply));
        tickWhenReady (*p, p->replySocket);

        EXPECT_EQ (p->statusText, c.status);
        EXPECT_EQ (p->connected.load(), c.contact);
        EXPECT_EQ (p->deviceIp, c.contact ? juce::String (SimulatedLamp::address) : juce::String());
    }
}
