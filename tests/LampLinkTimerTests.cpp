/*
 * Drives the processor's timer tick by hand to check searching for the lamp, linking through
 * announcements and replies, timeouts, transport messages and keep-alives. The helpers put
 * datagrams on the announcement or reply socket and wait until they can be read, so the next
 * timerCallback() is sure to handle them. block() feeds an audio block whose play and record flags
 * the tick turns into a lamp state. A parameterised suite repeats the time rules with the
 * millisecond counter near its wrap, and the plain tests cover settings, addressing and message
 * contents.
 */
#include "engine/LampProtocol.h"
#include "helpers/EngineFixture.h"
#include "helpers/StatusTexts.h"
#include "helpers/TestPlayHead.h"

#include <functional>

// The 100 ms tick that finds, watches and drives the lamp. Tests call timerCallback()
// themselves and move time with the TestClock, so each tick happens exactly when wanted.

namespace
{
    // 4212 is the lamp's setup port and 4300 the port of studio 1.
    constexpr int setupPort = 4212;
    constexpr int studioOnePort = 4300;
    // A ping leaves only once more than 3000 ms have passed since the last one. A lamp counts as
    // not found only after more than 35000 ms without contact.
    constexpr juce::uint32 pingIntervalMs = 3000, notFoundAfterMs = 35000;

    // Keeps only the datagrams sent to the given port, in arrival order, so the tests can look at
    // setup traffic and studio traffic apart.
    juce::StringArray textsOn (const std::vector<SimulatedLamp::Datagram>& datagrams, int port)
    {
        juce::StringArray texts;

        for (auto& d : datagrams)
            if (d.port == port)
                texts.add (d.text);

        return texts;
    }

    juce::String joined (const juce::StringArray& texts)   { return texts.joinIntoString (" | "); }
}

class LampLinkTimer  : public EngineFixture
{
protected:
    /** A processor that knows the lamp's address from the settings file, as after an
        earlier session: setup address and lamp address are both 127.0.0.1. */
    std::unique_ptr<VantuAudioProcessor> makeProcessorWithAddress (const juce::String& address = SimulatedLamp::address)
    {
        // Only the ip key is written. makeProcessor reads the file, so the processor starts out
        // knowing that address but not linked.
        juce::StringPairArray values;
        values.set ("ip", address);
        writeSettingsFile (values);
        return makeProcessor();
    }

    /** Sends a reply from the lamp to the processor's reply socket and waits until it is
        there to be read. */
    void reply (VantuAudioProcessor& p, const juce::String& text)
    {
        lamp.sendTo (p.replySocket.getBoundPort(), text);
        ASSERT_EQ (p.replySocket.waitUntilReady (true, 2000), 1);
    }

    void announce (VantuAudioProcessor& p, const juce::String& text)
    {
        // Announcements arrive on port 4211, where the processor's announcement socket listens.
        lamp.sendTo (4211, text);
        ASSERT_EQ (p.announceSocket.waitUntilReady (true, 2000), 1);
    }

    void link (VantuAudioProcessor& p)
    {
        // Announcing the processor's own studio makes the announcement acceptable whatever studio
        // is set, so one tick links.
        announce (p, "VANTU_IP:127.0.0.1 STUDIO:" + juce::String (p.studio.load()));
        p.timerCallback();
        ASSERT_TRUE (p.connected.load());
    }

    /** One audio block as the host would deliver it, stamped at the clock's time. */
    void block (VantuAudioProcessor& p, bool playing, bool recording)
    {
        head.playing = playing;
        head.recording = recording;
        // The play head is set before processBlock so that the block reads this head's playing and
        // recording flags.
        p.setPlayHead (&head);

        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    static void ticks (VantuAudioProcessor& p, int count)
    {
        for (int i = 0; i < count; ++i)
            p.timerCallback();
    }

    // The existence of the settings file is the sign of a save, so the tests that use this start
    // each case with resetSettings().
    static bool settingsSaved()     { return SettingsStore::getOptions().getDefaultFile().existsAsFile(); }

    TestPlayHead head;
};

//==============================================================================
// The rules that measure time, at an ordinary counter value and with the counter
// about to wrap, so that each window opens before the wrap and closes after it.

class LampLinkTimerAcrossWrap  : public LampLinkTimer,
                                 public ::testing::WithParamInterface<juce::uint32>
{
protected:
    // Each test starts at the parameter's counter value: 1000000, 100 ms before the wrap, or 1 ms
    // before it. The windows measured later therefore open before the wrap and close after it.
    LampLinkTimerAcrossWrap()       { clock.set (GetParam()); }
};

INSTANTIATE_TEST_SUITE_P (CounterValues, LampLinkTimerAcrossWrap,
                          ::testing::Values (1000000u, 0xffffffffu - 99u, 0xffffffffu),
                          [] (const ::testing::TestParamInfo<juce::uint32>& param)
                          {
                              // 0xffffffff minus the parameter plus 1 gives the milliseconds left
                              // before the wrap: 100 for 0xffffffff - 99 and 1 for 0xffffffff.
                              return param.param == 1000000u ? std::string ("ordinary")
                                                             : "wrapIn" + std::to_string (0xffffffffu - param.param + 1) + "ms";
                          });

TEST_P (LampLinkTimerAcrossWrap, SearchPingsAtMostEvery3000ms)
{
    auto p = makeProcessor();

    p->timerCallback();
    EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), "PING");

    // Exactly 3000 ms later is not yet enough, while 3001 ms is, with the elapsed time counted
    // across the wrap wherever the parameter puts it.
    clock.advance (pingIntervalMs);
    p->timerCallback();
    EXPECT_TRUE (lamp.take().empty());

    clock.advance (1);
    p->timerCallback();
    EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), "PING");
}

TEST_P (LampLinkTimerAcrossWrap, TwoInstancesSearchTogether)
{
    auto first = makeProcessor();
    auto second = makeProcessor();

    // Both instances share the time of the last ping, so the interval holds across instances and
    // not per instance.
    first->timerCallback();
    second->timerCallback();
    EXPECT_EQ (lamp.take().size(), 1u) << "only the first instance's tick pings";

    clock.advance (pingIntervalMs);
    first->timerCallback();
    second->timerCallback();
    EXPECT_TRUE (lamp.take().empty());

    // Whichever instance ticks first once the interval has passed sends, the other not.
    clock.advance (1);
    second->timerCallback();
    EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), "PING");
    first->timerCallback();
    EXPECT_TRUE (lamp.take().empty());
}

TEST_P (LampLinkTimerAcrossWrap, NotFoundAfter35sWithoutAnyContact)
{
    // With a saved address the processor starts with the searching text, where a processor without
    // one shows the setup text.
    auto p = makeProcessorWithAddress();
    EXPECT_EQ (p->statusText, LampProtocol::Texts::searching);

    // At exactly 35000 ms without contact nothing changes. One more millisecond shows the
    // not-found text and raises notFoundShown.
    clock.advance (notFoundAfterMs);
    p->timerCallback();
    EXPECT_FALSE (p->notFoundShown);
    EXPECT_EQ (p->statusText, LampProtocol::Texts::searching);

    clock.advance (1);
    p->timerCallback();
    EXPECT_TRUE (p->notFoundShown);
    EXPECT_EQ (p->statusText, StatusTexts::notFound);
}

TEST_P (LampLinkTimerAcrossWrap, SilentLampDropsOnceInTheTickPast35s)
{
    auto p = makeProcessorWithAddress();
    link (*p);
    // Linking records the tick's clock time as the last contact, and the 35 s are counted from it.
    const auto contact = clock.now();
    EXPECT_EQ (p->lastContactMs.load(), contact);

    clock.advance (notFoundAfterMs);
    p->timerCallback();
    EXPECT_TRUE (p->connected.load());

    clock.advance (1);
    p->timerCallback();
    EXPECT_FALSE (p->connected.load());
    EXPECT_EQ (p->statusText, StatusTexts::notFound);

    // The text is not put back once something else has replaced it, until the next contact.
    p->setStatus ("something else");
    // After 60 s more without contact the replacing text stays, because the not-found text was
    // already shown once.
    clock.advance (60000);
    p->timerCallback();
    EXPECT_EQ (p->statusText, "something else");

    // A new contact allows the text again, so the next timeout puts it back.
    link (*p);
    clock.advance (notFoundAfterMs + 1);
    p->timerCallback();
    EXPECT_EQ (p->statusText, StatusTexts::notFound);
}

TEST_P (LampLinkTimerAcrossWrap, ContactInTheTimeoutTickKeepsTheLink)
{
    auto p = makeProcessorWithAddress();
    link (*p);

    // The announcement is already waiting when the tick that would time out runs. The tick reads
    // it first, so the contact renews the link instead of the timeout dropping it.
    clock.advance (notFoundAfterMs + 1);
    announce (*p, "VANTU_IP:127.0.0.1 STUDIO:1");
    p->timerCallback();

    EXPECT_TRUE (p->connected.load());
    EXPECT_FALSE (p->notFoundShown);
    EXPECT_EQ (p->lastContactMs.load(), clock.now());
    EXPECT_EQ (p->statusText, "ESP found: 127.0.0.1");
}

TEST_P (LampLinkTimerAcrossWrap, TransportWindows)
{
    // A recording block that plays as well, then silence from the host: recording for
    // 399 ms, playing until 1500 ms, then stopped, each change sent once.
    auto p = makeProcessorWithAddress();
    // A first tick with the saved address, whose datagrams the clear throws away before the
    // transport checks.
    p->timerCallback();
    lamp.clear();

    // This block both plays and records, so the tick derives recording and sends REC:1.
    block (*p, true, true);
    p->timerCallback();
    EXPECT_TRUE (p->uiRecording.load());
    EXPECT_TRUE (p->uiPlaying.load());

    // Recording holds while the last recording block is under 400 ms old.
    clock.advance (399);
    p->timerCallback();
    EXPECT_TRUE (p->uiRecording.load());
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "REC:1");

    clock.advance (1);
    // At 400 ms recording ends but playing still holds, so the state falls back to playing.
    p->timerCallback();
    EXPECT_FALSE (p->uiRecording.load());
    EXPECT_TRUE (p->uiPlaying.load());

    // Playing holds under 1500 ms. The PLAY:1 taken here went out once, in the 400 ms tick.
    clock.advance (1099);
    p->timerCallback();
    EXPECT_TRUE (p->uiPlaying.load());
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");

    clock.advance (1);
    // At 1500 ms the state is stopped, which is sent as REC:0.
    p->timerCallback();
    EXPECT_FALSE (p->uiPlaying.load());
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "REC:0");
}

TEST_P (LampLinkTimerAcrossWrap, DerivedStateFromTheLastBlock)
{
    struct Case { const char* name; bool playing, recording; juce::uint32 age; bool uiPlaying, uiRecording; const char* sent; };

    // Each case feeds one block and ticks after the given age. Recording lasts under 400 ms after
    // the block and playing under 1500 ms, and a block that played and recorded falls back to
    // playing between the two. An empty text means the derived state equals the stopped start
    // state, so nothing is sent.
    const Case cases[] = { { "playing and recording",          true,  true,  0,    true,  true,  "REC:1" },
                           { "recording 399 ms ago",           false, true,  399,  false, true,  "REC:1" },
                           { "recording 400 ms ago",           false, true,  400,  false, false, "" },
                           { "playing, recording 400 ms ago",  true,  true,  400,  true,  false, "PLAY:1" },
                           { "playing 1499 ms ago",            true,  false, 1499, true,  false, "PLAY:1" },
                           { "playing 1500 ms ago",            true,  false, 1500, false, false, "" },
                           { "recording 1500 ms ago",          true,  true,  1500, false, false, "" },
                           { "stopped",                        false, false, 0,    false, false, "" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case makes a new processor, so the clock goes back to the parameter each time.
        clock.set (GetParam());
        auto p = makeProcessorWithAddress();
        lamp.clear();

        block (*p, c.playing, c.recording);
        clock.advance (c.age);
        p->timerCallback();

        EXPECT_EQ (p->uiPlaying.load(), c.uiPlaying);
        EXPECT_EQ (p->uiRecording.load(), c.uiRecording);
        EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), c.sent);
    }
}

//==============================================================================
TEST_F (LampLinkTimer, FirstTickPingsEvenRightAfterTheCounterWrapped)
{
    // A process that starts just after the counter wrapped reads small times; no
    // instance has searched yet, so the first tick pings all the same.
    for (juce::uint32 start : { 0u, 1u, 1000u, 3000u })
    {
        SCOPED_TRACE (start);
        clock.set (start);
        // Zero stands for no ping yet, so the first tick pings even with the counter at or below
        // 3000. The shared value is reset because earlier cases pinged.
        LampSearch::lastPingMs = 0;

        auto p = makeProcessor();
        p->timerCallback();
        EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), "PING");
    }
}

TEST_F (LampLinkTimer, FirstTickPingsSetupAddressAndAKnownLampAddress)
{
    SimulatedLamp second { "127.0.0.2" };

    struct Case { const char* savedAddress; const char* setupTexts; const char* lampTexts; };
    // A lamp address other than the setup address gets its own PING on the setup port, while an
    // empty or equal address adds nothing.
    const Case cases[] = { { "",          "PING", "" },
                           { "127.0.0.1", "PING", "" },
                           { "127.0.0.2", "PING", "PING" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.savedAddress);
        resetSettings();
        LampSearch::lastPingMs = 0;
        auto p = c.savedAddress[0] != 0 ? makeProcessorWithAddress (c.savedAddress) : makeProcessor();
        lamp.clear();
        second.clear();

        p->timerCallback();
        const auto sent = lamp.take();
        const auto sentToLamp = second.take();

        EXPECT_EQ (joined (textsOn (sent, setupPort)), c.setupTexts);
        EXPECT_EQ (joined (textsOn (sentToLamp, setupPort)), c.lampTexts);
        // Every datagram must be one for the setup port, so the first tick sends nothing but the
        // search.
        EXPECT_EQ (textsOn (sent, setupPort).size() + textsOn (sentToLamp, setupPort).size(),
                   (int) (sent.size() + sentToLamp.size())) << "nothing but the search";

        // Each ping leaves from the reply socket, so the lamp's answer reaches the socket the tick
        // reads replies from.
        for (auto& d : sent)
            EXPECT_EQ (d.senderPort, p->replySocket.getBoundPort()) << "replies come back to the reply socket";
    }
}

TEST_F (LampLinkTimer, NoPingWhileLinked)
{
    auto p = makeProcessorWithAddress();
    link (*p);
    lamp.clear();

    // While searching, nine seconds would allow three pings, but while linked none leaves.
    clock.advance (pingIntervalMs * 3);
    ticks (*p, 3);
    EXPECT_EQ (textsOn (lamp.take(), setupPort).size(), 0);
}

TEST_F (LampLinkTimer, ConnectEdgeQueriesOrPushesEachSetting)
{
    struct Case { const char* name; bool brightness, mode, studio; const char* settingsBeforeLink, * setupPortTexts, * studioPortTexts; };

    // Choosing studio 1 again changes nothing, so only the link sends it.
    const Case cases[] = { { "nothing chosen",     false, false, false, "PING",                      "BRIGHT? | MODE? | STUDIO?",     "" },
                           { "brightness chosen",  true,  false, false, "PING | BRIGHT:40",          "MODE? | STUDIO? | BRIGHT:40",   "BRIGHT:40" },
                           { "all chosen",         true,  true,  true,  "PING | BRIGHT:40 | MODE:1", "BRIGHT:40 | MODE:1 | STUDIO:1", "BRIGHT:40 | MODE:1" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();
        LampSearch::lastPingMs = 0;
        auto p = makeProcessor();

        if (c.brightness)  p->setBrightness (40);
        if (c.mode)        p->setLampMode (1);
        if (c.studio)      p->setStudio (1);

        // Before any link, what changed goes to the setup address only.
        p->timerCallback();
        EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), c.settingsBeforeLink);

        link (*p);
        const auto sent = lamp.take();
        EXPECT_EQ (joined (textsOn (sent, setupPort)), c.setupPortTexts);
        EXPECT_EQ (joined (textsOn (sent, studioOnePort)), c.studioPortTexts);

        // The edge is passed: another announcement asks and pushes nothing.
        announce (*p, "VANTU_IP:127.0.0.1 STUDIO:1");
        p->timerCallback();
        EXPECT_TRUE (lamp.take().empty());
    }
}

TEST_F (LampLinkTimer, Replies)
{
    // userChoseSettings raises all three chosen flags before the reply. devicePort shows whether a
    // studio reply moved the port, and saved tells whether the reply wrote the settings file.
    struct Case
    {
        const char* reply;
        bool userChoseSettings;
        int brightness, lampMode, studio, devicePort;
        juce::String status;
        const char* deviceIp;
        bool saved;
    };

    // Before each reply: brightness 50, lamp mode 1 (pulse), studio 1, no lamp address.
    const Case cases[] = {
        { "BRIGHT:OK 3",                  false, 5,   1, 1, 4300, StatusTexts::setup, "", true },
        { "BRIGHT:OK 250",                false, 100, 1, 1, 4300, StatusTexts::setup, "", true },
        { "BRIGHT:OK 80%",                false, 80,  1, 1, 4300, StatusTexts::setup, "", true },
        { "BRIGHT:OK 0",                  false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "BRIGHT:OK -4",                 false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "BRIGHT:OK",                    false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "BRIGHT:OK 80",                 true,  50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "STUDIO:OK 0",                  false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "STUDIO:OK 6",                  false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "STUDIO:OK 4",                  false, 50,  1, 4, 4303, StatusTexts::setup, "", true },
        { "STUDIO:OK 4",                  true,  50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "MODE:OK 2",                    false, 50,  0, 1, 4300, StatusTexts::setup, "", true },
        { "MODE:OK 1",                    false, 50,  1, 1, 4300, StatusTexts::setup, "", true },
        { "MODE:OK 0",                    true,  50,  1, 1, 4300, StatusTexts::setup, "", false },
        { " \n CFG:OK   \t ",             false, 50,  1, 1, 4300, "ESP connected: 127.0.0.1", "127.0.0.1", false },
        { "CFG:OK joined Studio",         false, 50,  1, 1, 4300, "joined Studio", "127.0.0.1", false },
        { "CFG:ERR",                      false, 50,  1, 1, 4300, "ESP could not join the WiFi network", "", false },
        { "CFG:ERR wrong password",       false, 50,  1, 1, 4300, "wrong password", "", false },
        { "VANTU_IP:127.0.0.1 STUDIO:3",  false, 50,  1, 1, 4300, "ESP found (PING): 127.0.0.1", "127.0.0.1", true },
        { "VANTU_IP:   ",                 false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "VANTU_IP:lamp.local",          false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "VANTU_IP:127.255.255.255",     false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "VANTU_IP:239.1.2.3",           false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "VANTU_IP:127.0.0.1\tSTUDIO:1", false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
        { "HELLO",                        false, 50,  1, 1, 4300, StatusTexts::setup, "", false },
    };

    // Brightness replies are clamped to 5..100 and may carry a % sign, while 0, negative values or
    // a missing number are ignored. Studio replies take only 1..5, and 4 gives port 4303. Any mode
    // but 1 stores 0. A value the user chose stays as it is. A reply carrying an address links
    // whatever studio it names, but only with plain IPv4 that is neither broadcast nor multicast
    // and with a blank as separator.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.reply + juce::String (c.userChoseSettings ? " (user chose the settings)" : ""));
        resetSettings();
        auto p = makeProcessor();
        p->brightness.store (50);
        p->lampMode.store (1);

        if (c.userChoseSettings)
        {
            p->brightnessUserSet.store (true);
            p->lampModeUserSet.store (true);
            p->studioUserSet.store (true);
        }

        reply (*p, c.reply);
        // The clock moves between arrival and tick, so the check below proves that lastContactMs
        // takes the tick's time.
        clock.advance (100);
        p->timerCallback();

        // Contact is expected exactly when the case names a lamp address.
        const bool contact = c.deviceIp[0] != 0;
        EXPECT_EQ (p->brightness.load(), c.brightness);
        EXPECT_EQ (p->lampMode.load(), c.lampMode);
        EXPECT_EQ (p->studio.load(), c.studio);
        EXPECT_EQ (p->devicePort, c.devicePort);
        EXPECT_EQ (p->statusText, c.status);
        EXPECT_EQ (p->deviceIp, c.deviceIp);
        EXPECT_EQ (p->connected.load(), contact);
        EXPECT_EQ (p->lastContactMs.load(), contact ? clock.now() : 0);
        // Accepted setting replies and address replies save even when the stored value stays the
        // same, as MODE:OK 1 shows. CFG replies and rejected replies do not save.
        EXPECT_EQ (settingsSaved(), c.saved);
    }
}

TEST_F (LampLinkTimer, Announcements)
{
    struct Case { int studio; const char* announcement; bool accepted; };

    const Case cases[] = { { 2, "VANTU_IP:127.0.0.1 STUDIO:3", false },
                           { 2, "VANTU_IP:127.0.0.1",          false },    // stands for studio 1
                           { 2, "VANTU_IP:127.0.0.1 STUDIO:2", true },
                           { 1, "VANTU_IP:127.0.0.1",          true },
                           { 0, "VANTU_IP:127.0.0.1 STUDIO:1", false },
                           { 0, "VANTU_IP:127.0.0.1",          false },
                           { 0, "VANTU_IP:127.0.0.1 STUDIO:0", true },
                           { 1, "VANTU_IP:   ",                false },    // no address
                           { 1, "VANTU_IP: STUDIO:1",          false },    // the field is no address
                           { 1, "VANTU_IP:lamp.local STUDIO:1", false },   // only IPv4 text is taken
                           { 1, "VANTU_IP:127.0.0.256",        false },
                           { 1, "VANTU_IP:127.255.255.255 STUDIO:1", false },    // everyone on loopback
                           { 1, "VANTU_IP:224.0.0.1 STUDIO:1", false },
                           { 1, "VANTU_IP:0.0.0.0 STUDIO:1",   false },
                           { 1, " VANTU_IP:127.0.0.1 STUDIO:1", false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.studio) + ": " + c.announcement);
        resetSettings();
        auto p = makeProcessor();
        p->studio.store (c.studio);

        announce (*p, c.announcement);
        p->timerCallback();

        EXPECT_EQ (p->connected.load(), c.accepted);
        EXPECT_EQ (p->deviceIp, c.accepted ? "127.0.0.1" : "");
        EXPECT_EQ (p->statusText, c.accepted ? "ESP found: 127.0.0.1" : StatusTexts::setup);
        // An accepted announcement saves the address to the settings file.
        EXPECT_EQ (settingsSaved(), c.accepted);
    }
}

TEST_F (LampLinkTimer, EachTransportChangeIsSentOnce)
{
    auto p = makeProcessorWithAddress();
    p->timerCallback();
    lamp.clear();

    // Each stage ticks five times with the same flags, and only its first tick changes the state
    // and sends. The 16 ticks in all stay short of a keep-alive.
    for (int i = 0; i < 5; ++i)
    {
        block (*p, true, false);
        clock.advance (100);
        p->timerCallback();
    }

    for (int i = 0; i < 5; ++i)
    {
        block (*p, true, true);
        clock.advance (100);
        p->timerCallback();
    }

    for (int i = 0; i < 5; ++i)
    {
        // The newest block decides the state, so the first stopped block sends REC:0 although the
        // last recording block is only 100 ms old.
        block (*p, false, false);
        clock.advance (100);
        p->timerCallback();
    }

    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1 | REC:1 | REC:0");
}

TEST_F (LampLinkTimer, ManualSwitchHoldsTheLampAndIsRepeatedByTheKeepAlive)
{
    auto p = makeProcessorWithAddress();
    *p->manualOnParam = true;

    // With the switch on, the first tick sends REC:1 whatever the host is doing.
    p->timerCallback();                                           // tick 1
    EXPECT_TRUE (p->manualOn.load());
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "REC:1");

    // The host plays, then stops: no transport message while the switch holds the lamp.
    for (int tick = 2; tick <= 49; ++tick)
    {
        // The host plays in ticks 2 to 24 and is stopped from tick 25 on, and the switch hides
        // both changes.
        block (*p, tick < 25, false);
        p->timerCallback();
    }

    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0);

    block (*p, true, false);
    p->timerCallback();                                           // tick 50
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "REC:1") << "the keep-alive repeats the held state";

    // Off: the derived state goes out in that tick, which does not count towards the
    // keep-alive, so the next one comes 51 ticks later.
    *p->manualOnParam = false;
    block (*p, true, false);
    p->timerCallback();                                           // tick 51
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");

    ticks (*p, 49);                                               // ticks 52 to 100
    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0);

    p->timerCallback();                                           // tick 101
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");
}

TEST_F (LampLinkTimer, ManualSwitchOffSendsTheDerivedStateEvenWhenUnchanged)
{
    // The switch goes on and then off while the host is stopped.
    auto p = makeProcessorWithAddress();
    p->timerCallback();
    lamp.clear();

    *p->manualOnParam = true;
    p->timerCallback();
    *p->manualOnParam = false;
    p->timerCallback();

    // The derived stopped state equals the one before the switch, yet it is sent as REC:0 to end
    // the held REC:1.
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "REC:1 | REC:0");
    // A currentLampState of 0 is the stopped state.
    EXPECT_EQ (p->currentLampState, 0);
}

TEST_F (LampLinkTimer, KeepAliveEvery50thTickWhileAnAddressIsKnown)
{
    auto p = makeProcessorWithAddress();

    // Ticks are counted from the first one with a known address, and at a stopped start 29 ticks
    // send nothing.
    ticks (*p, 29);
    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0) << "a stopped host at start changes nothing";

    // A change of state does not restart the count.
    block (*p, true, false);
    p->timerCallback();                                           // tick 30
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");

    ticks (*p, 19);                                               // ticks 31 to 49
    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0);

    p->timerCallback();                                           // tick 50
    // Tick 50 repeats the current state, although PLAY:1 went out only 20 ticks before.
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");

    ticks (*p, 49);
    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0);
    p->timerCallback();                                           // tick 100
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");
}

TEST_F (LampLinkTimer, ChangeWithoutAddressIsSentByTheFirstKeepAlive)
{
    auto p = makeProcessor();

    // Without any address the state is still derived, but it is neither sent nor counted toward
    // the keep-alive.
    block (*p, true, false);
    ticks (*p, 80);
    EXPECT_EQ (p->currentLampState, 1);
    EXPECT_EQ (p->keepAliveCounter, 0) << "no address, no counting";
    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0);

    link (*p);                                                    // counts as tick 1 with an address
    ticks (*p, 48);
    EXPECT_EQ (textsOn (lamp.take(), studioOnePort).size(), 0);

    p->timerCallback();
    // This is tick 50 since the link, and the keep-alive is the first send of the change made
    // before any address was known.
    EXPECT_EQ (joined (textsOn (lamp.take(), studioOnePort)), "PLAY:1");
}

//==============================================================================
TEST_F (LampLinkTimer, OverlongDatagramsAreDroppedWholeByTheTick)
{
    // Padded with blanks, which the grammar trims away: only the length decides.
    struct Case { const char* name; bool announcement; int bytes; bool accepted; };
    // Announcements of 64 bytes or more and replies of 128 bytes or more are dropped whole, even
    // though trimming would leave a valid text.
    const Case cases[] = { { "announcement of 63 bytes", true,  63,  true },
                           { "announcement of 64 bytes", true,  64,  false },
                           { "reply of 127 bytes",       false, 127, true },
                           { "reply of 128 bytes",       false, 128, false } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();
        auto p = makeProcessor();

        const juce::String text (c.announcement ? "VANTU_IP:127.0.0.1 STUDIO:1" : "VANTU_IP:127.0.0.1");
        // The announcement text is 27 bytes, so 63 bytes need 36 blanks. The reply text is 18
        // bytes, so 127 bytes need 109.
        const auto padded = text + juce::String::repeatedString (" ", c.bytes - text.length());
        ASSERT_EQ (padded.length(), c.bytes);

        if (c.announcement)
            announce (*p, padded);
        else
            reply (*p, padded);

        p->timerCallback();

        EXPECT_EQ (p->connected.load(), c.accepted);
        EXPECT_EQ (p->deviceIp, c.accepted ? "127.0.0.1" : "");
    }
}

TEST_F (LampLinkTimer, SettingsGoToTheLampAndToTheSetupAddressWhenTheyDiffer)
{
    SimulatedLamp second { "127.0.0.2" };
    auto p = makeProcessorWithAddress ("127.0.0.2");    // the setup address is the first lamp's

    // The first tick pings the setup address and the known lamp address, both on the setup port.
    p->timerCallback();
    EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), "PING");
    EXPECT_EQ (joined (textsOn (second.take(), setupPort)), "PING");

    p->setBrightness (40);
    p->setLampMode (1);
    p->setStudio (2);
    // Studio 2 gives port 4301. The lamp's address gets BRIGHT and MODE on that port and all three
    // on the setup port, 5 datagrams in all, while the setup address gets the three on the setup
    // port only.
    p->timerCallback();

    const auto atLamp = second.take();
    EXPECT_EQ (joined (textsOn (atLamp, 4301)), "BRIGHT:40 | MODE:1");
    EXPECT_EQ (joined (textsOn (atLamp, setupPort)), "BRIGHT:40 | MODE:1 | STUDIO:2");
    EXPECT_EQ (atLamp.size(), 5u);

    const auto atSetup = lamp.take();
    EXPECT_EQ (joined (textsOn (atSetup, setupPort)), "BRIGHT:40 | MODE:1 | STUDIO:2");
    EXPECT_EQ (atSetup.size(), 3u);

    // All studios: "BRIGHT:" goes to every studio port, "STUDIO:" to the setup ports only.
    p->setStudio (0);
    // Lamp mode is unchanged this time, so only brightness and studio go out.
    p->setBrightness (60);
    p->timerCallback();

    const auto toAll = second.take();
    EXPECT_EQ (joined (textsOn (toAll, setupPort)), "BRIGHT:60 | STUDIO:0");

    for (int port = 4300; port <= 4304; ++port)
        EXPECT_EQ (joined (textsOn (toAll, port)), "BRIGHT:60") << port;

    EXPECT_EQ (joined (textsOn (lamp.take(), setupPort)), "BRIGHT:60 | STUDIO:0");
}

TEST_F (LampLinkTimer, EachSettingSentIsSavedToTheSettingsFile)
{
    struct Case { const char* key; const char* value; std::function<void (VantuAudioProcessor&)> change; };
    const Case cases[] = { { "bright",   "40", [] (VantuAudioProcessor& p) { p.setBrightness (40); } },
                           { "lampMode", "1",  [] (VantuAudioProcessor& p) { p.setLampMode (1); } },
                           { "studio",   "0",  [] (VantuAudioProcessor& p) { p.setStudio (0); } } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.key);
        resetSettings();
        auto p = makeProcessor();
        // This first tick's search does not write the file, as the check after the setter shows.
        p->timerCallback();

        // Each change differs from a new processor's value, so the next tick sends it and the file
        // then holds the sent value.
        c.change (*p);
        EXPECT_FALSE (settingsSaved()) << "the setter only hands the value to the timer";

        p->timerCallback();
        expectSettingsOnDisk (keyValues ({ { c.key, c.value } }));
    }
}

TEST_F (LampLinkTimer, RestoreLetsTheNotFoundTextShowAgain)
{
    auto p = makeProcessorWithAddress();
    // After 35001 ms without contact the not-found text shows, and the status then replaces it.
    clock.advance (notFoundAfterMs + 1);
    p->timerCallback();
    ASSERT_EQ (p->statusText, StatusTexts::notFound);
    p->setStatus ("something else");

    juce::MemoryBlock state;
    p->getStateInformation (state);
    // Restoring the state lowers notFoundShown, puts the searching text back and starts the 35 s
    // anew from the restore, as the two ticks below show.
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FALSE (p->notFoundShown);
    EXPECT_EQ (p->statusText, StatusTexts::searching);

    clock.advance (notFoundAfterMs);
    p->timerCallback();
    EXPECT_EQ (p->statusText, StatusTexts::searching);

    clock.advance (1);
    p->timerCallback();
    EXPECT_EQ (p->statusText, StatusTexts::notFound);
}

TEST_F (LampLinkTimer, ALampClaimingABroadcastAddressReachesNobody)
{
    // Listens on every address, so any datagram sent to the broadcast address would land here.
    SimulatedLamp everyone { "0.0.0.0" };
    auto p = makeProcessor();
    p->wifiSsid = "Studio";
    p->wifiPass = "secret";

    // The broadcast address is offered both as an announcement and as a reply, and neither is
    // taken as the lamp's address.
    announce (*p, "VANTU_IP:127.255.255.255 STUDIO:1");
    p->timerCallback();
    reply (*p, "VANTU_IP:127.255.255.255");
    p->timerCallback();

    EXPECT_TRUE (p->deviceIp.isEmpty());
    EXPECT_FALSE (p->connected.load());

    // Everything that goes to the lamp's address once one is known.
    *p->manualOnParam = true;
    p->setBrightness (40);
    // The clock passes the ping interval and the 50 ticks reach a keep-alive, so each of these
    // paths gets its chance to send.
    clock.advance (pingIntervalMs + 1);
    ticks (*p, 50);
    p->sendWifiConfig();
    p->factoryReset();

    EXPECT_TRUE (everyone.all().empty()) << everyone.all().front();
    EXPECT_TRUE (lamp.textsOn (setupPort).contains ("RESET")) << "the setup address was reached all along";
}

#if JUCE_LINUX
TEST_F (LampLinkTimer, TheSystemRefusesToSendToABroadcastAddress)
{
    // Should a broadcast address ever pass the address check, the socket that sends has no
    // permission to broadcast.
    SimulatedLamp everyone { "0.0.0.0" };
    auto p = makeProcessor();

    // sendUdp reports the refused send by returning false.
    EXPECT_FALSE (LampProtocol::sendUdp (p->replySocket, "127.255.255.255", 4300, "REC:1"));
    EXPECT_TRUE (everyone.all().empty());
}
#endif
