/*
 * Tests the simulated lamp, the file that keeps its settings, the seeding of a setup address into
 * the plug-in's stored state and the program's settings file, and the whole setup journey over
 * loopback sockets. The unit tests feed datagrams straight into LampSimulator::receive and check
 * each answer, each change description and the lamp's address. The session tests turn processor
 * state into base64 strings, so that a whole state can be compared as one value. The journey tests
 * take turns between LampSockets::serve and the processor's timerCallback on real sockets. The
 * Linux-only tests also check broadcast and run the simulator program itself.
 */
#include "LampSimulator.h"
#include "LampSockets.h"
#include "LampStateFile.h"
#include "SessionSetupAddress.h"

#include "engine/OwnPortSocket.h"
#include "engine/SettingsFileText.h"
#include "engine/SettingsStore.h"
#include "engine/VantuAudioProcessor.h"
#include "helpers/EngineFixture.h"
#include "helpers/StateBlob.h"
#include "helpers/StatusTexts.h"
#include "helpers/TestClock.h"

#include <gtest/gtest.h>

// The lamp that the end-to-end tests and people trying the plug-in talk to: it has to
// answer and change exactly as the plug-in expects of a lamp, keep its settings like a
// lamp, and let a simulated session go through setting up a lamp on loopback.

namespace
{
    // Joins the change descriptions into one string so a step can compare them all at once; an
    // empty array gives the empty string that steps expect when nothing changed.
    juce::String joined (const juce::StringArray& changes)
    {
        return changes.joinIntoString (" | ");
    }

    // Shows multi-line CFG messages on a single trace line by turning each newline into a literal
    // backslash-n.
    juce::String escaped (const juce::String& text)
    {
        return text.replace ("\n", "\\n");
    }

    /** A lamp whose answers and changes are checked one datagram at a time. */
    struct Step
    {
        // Port the datagram arrives at. In these tests 4212 takes queries, setup and studio
        // commands, and studio n takes transport on 4299 + n (studio 2 on 4301, studio 3 on 4302,
        // studio 4 on 4303).
        int port;
        const char* text;
        // Expected reply; empty when the lamp sends nothing back.
        const char* answer;
        // Expected change descriptions joined with " | ", or empty when the datagram left the lamp
        // as it was.
        const char* changes;
        const char* addressAfter;   // where the lamp is afterwards
    };

    // Feeds each step to receive in order on the same lamp, so every step sees the state the
    // earlier steps left behind.
    void expectSteps (LampSimulator& lamp, std::initializer_list<Step> steps)
    {
        for (auto& step : steps)
        {
            // Labels any failure inside this step with its port and text, so a failing row in a
            // long list can be found.
            SCOPED_TRACE (juce::String (step.port) + " " + escaped (step.text));
            juce::StringArray changes;
            EXPECT_EQ (lamp.receive (step.port, step.text, changes), step.answer);
            EXPECT_EQ (joined (changes), step.changes);
            EXPECT_EQ (lamp.currentAddress(), step.addressAfter);
            // The lamp announces exactly when it sits at its configured address, so it is silent
            // while waiting in setup mode at another address.
            EXPECT_EQ (lamp.announces(), lamp.currentAddress() == lamp.options.address);
        }
    }
}

TEST (LampSimulator, AnswersQueriesAndFollowsCommands)
{
    // The third option decides whether a WiFi join succeeds (see CanRefuseToJoinTheNetwork). No
    // setup address is given here, yet that test shows a reset still moves the lamp to 127.0.0.2.
    LampSimulator lamp ({ "127.0.0.1", 2, true });
    // The announcement carries the configured address and studio, so a listener learns both from
    // one datagram.
    EXPECT_EQ (lamp.announcement(), "VANTU_IP:127.0.0.1 STUDIO:2");

    // Trace: a second REC:1 reports nothing because the lamp is already recording. 4300 is not
    // studio 2's port and 4212 takes no REC, so both REC:0s are ignored. STUDIO:9 changes nothing
    // and the studio stays 4. After that, REC:0 on the old 4301 is ignored and on 4303 the lamp
    // goes DARK from PLAYING. CFG answers CFG:OK but the address does not move, since the lamp was
    // not in setup mode.
    expectSteps (lamp, {
        { 4212, "PING",                             "VANTU_IP:127.0.0.1", "",                          "127.0.0.1" },
        { 4212, "BRIGHT?",                          "BRIGHT:OK 100",      "",                          "127.0.0.1" },
        { 4212, "MODE?",                            "MODE:OK 0",          "",                          "127.0.0.1" },
        { 4212, "STUDIO?",                          "STUDIO:OK 2",        "",                          "127.0.0.1" },
        { 4301, "REC:1",                            "",                   "RECORDING",                 "127.0.0.1" },
        { 4301, "REC:1",                            "",                   "",                          "127.0.0.1" },
        { 4300, "REC:0",                            "",                   "",                          "127.0.0.1" },
        { 4212, "REC:0",                            "",                   "",                          "127.0.0.1" },
        { 4301, "PLAY:1",                           "",                   "PLAYING",                   "127.0.0.1" },
        { 4301, "BRIGHT:40",                        "",                   "brightness 40",             "127.0.0.1" },
        { 4212, "BRIGHT:40",                        "",                   "",                          "127.0.0.1" },
        { 4300, "BRIGHT:70",                        "",                   "",                          "127.0.0.1" },
        { 4212, "BRIGHT?",                          "BRIGHT:OK 40",       "",                          "127.0.0.1" },
        { 4301, "MODE:1",                           "",                   "mode PULSE",                "127.0.0.1" },
        { 4212, "MODE?",                            "MODE:OK 1",          "",                          "127.0.0.1" },
        { 4212, "STUDIO:4",                         "",                   "studio 4 (port 4303)",      "127.0.0.1" },
        { 4212, "STUDIO:9",                         "",                   "",                          "127.0.0.1" },
        { 4301, "REC:0",                            "",                   "",                          "127.0.0.1" },
        { 4303, "REC:0",                            "",                   "DARK",                      "127.0.0.1" },
        { 4212, "CFG:1\nSSID:Studio\nPASS:secret",  "CFG:OK",             "joined WiFi \"Studio\"",    "127.0.0.1" },
    });

    // A successful join keeps the name and password, even though the lamp's address stayed where
    // it was.
    EXPECT_EQ (lamp.settings.wifiName, "Studio");
    EXPECT_EQ (lamp.settings.wifiPassword, "secret");
    // The announcement follows the studio change made by STUDIO:4.
    EXPECT_EQ (lamp.announcement(), "VANTU_IP:127.0.0.1 STUDIO:4");
}

TEST (LampSimulator, FactoryResetWaitsInSetupModeUntilItHasJoinedTheStudioNetwork)
{
    // The fourth option is the setup address that a reset sends the lamp to.
    LampSimulator lamp ({ "127.0.0.1", 2, true, "127.0.0.2" });
    juce::StringArray ignored;
    // Moves brightness, studio and light away from the factory values first, so the reset has
    // something to put back.
    lamp.receive (4212, "BRIGHT:40", ignored);
    lamp.receive (4212, "STUDIO:3", ignored);
    // Port 4302 is studio 3's transport port after the STUDIO:3 above.
    lamp.receive (4302, "REC:1", ignored);

    // The CFG with "PASS: a:b " shows that a password may hold colons and spaces. A successful
    // join from setup mode moves the lamp back to its studio address, and it is announced there
    // again. A second RESET while already waiting still reports a full reset.
    expectSteps (lamp, {
        { 4212, "RESET",                            "",                   "factory reset: DARK, brightness 100, mode CLASSIC, studio 2, "
                                                                          "no WiFi; setup mode on 127.0.0.2",      "127.0.0.2" },
        // In setup mode it answers at its setup address, takes commands there, and says
        // where it is; settings are back at the factory's.
        { 4212, "PING",                             "VANTU_IP:127.0.0.2", "",                                      "127.0.0.2" },
        { 4212, "BRIGHT?",                          "BRIGHT:OK 100",      "",                                      "127.0.0.2" },
        { 4212, "STUDIO?",                          "STUDIO:OK 2",        "",                                      "127.0.0.2" },
        { 4301, "REC:1",                            "",                   "RECORDING",                             "127.0.0.2" },
        // WiFi details without a network name cannot be joined.
        { 4212, "CFG:1\nSSID:\nPASS:x",             "CFG:ERR",            "could not join WiFi \"\"",              "127.0.0.2" },
        { 4212, "CFG:1\nSSID:Home\nPASS: a:b ",     "CFG:OK",             "joined WiFi \"Home\", now on the studio network at 127.0.0.1",
                                                                                                                   "127.0.0.1" },
        { 4212, "PING",                             "VANTU_IP:127.0.0.1", "",                                      "127.0.0.1" },
        // Reset again, and once more while it is already waiting.
        { 4212, "RESET",                            "",                   "factory reset: DARK, brightness 100, mode CLASSIC, studio 2, "
                                                                          "no WiFi; setup mode on 127.0.0.2",      "127.0.0.2" },
        { 4212, "RESET",                            "",                   "factory reset: DARK, brightness 100, mode CLASSIC, studio 2, "
                                                                          "no WiFi; setup mode on 127.0.0.2",      "127.0.0.2" },
    });

    // Two resets in a row still leave setup mode on and the WiFi details empty.
    EXPECT_TRUE (lamp.settings.setupMode);
    EXPECT_TRUE (lamp.settings.wifiName.isEmpty());
    EXPECT_TRUE (lamp.settings.wifiPassword.isEmpty());
}

TEST (LampSimulator, CanRefuseToJoinTheNetwork)
{
    // The false third option makes every join fail.
    LampSimulator lamp ({ "127.0.0.1", 1, false });
    juce::StringArray changes;

    // An empty password alone does not cause this refusal; the lamp refuses any network.
    EXPECT_EQ (lamp.receive (4212, "CFG:1\nSSID:Studio\nPASS:", changes), "CFG:ERR");
    EXPECT_EQ (joined (changes), "could not join WiFi \"Studio\"");
    // A failed join stores nothing.
    EXPECT_TRUE (lamp.settings.wifiName.isEmpty());

    // A lamp in setup mode that cannot join stays in setup mode.
    lamp.receive (4212, "RESET", changes);
    // Even from setup mode a failed join leaves the lamp at its setup address rather than moving
    // it to 127.0.0.1.
    EXPECT_EQ (lamp.receive (4212, "CFG:1\nSSID:Studio\nPASS:", changes), "CFG:ERR");
    EXPECT_TRUE (lamp.settings.setupMode);
    EXPECT_EQ (lamp.currentAddress(), "127.0.0.2");
}

TEST (LampSimulator, AllStudiosListensOnEveryStudioPort)
{
    // Studio 0 means all studios.
    LampSimulator lamp ({ "127.0.0.1", 0, true });
    EXPECT_EQ (lamp.announcement(), "VANTU_IP:127.0.0.1 STUDIO:0");

    // The five ports 4300 to 4304 cover studios 1 to 5 under the 4299 + n rule; the neighbours on
    // each side are refused.
    for (int port = 4300; port <= 4304; ++port)
        EXPECT_TRUE (lamp.acceptsTransportOn (port)) << port;

    EXPECT_FALSE (lamp.acceptsTransportOn (4305));
    EXPECT_FALSE (lamp.acceptsTransportOn (4299));
}

TEST (LampSimulator, LivesOnLoopbackOnly)
{
    for (auto* address : { "127.0.0.1", "127.0.0.2", "127.1.2.3", "127.255.255.254" })
        EXPECT_TRUE (LampSockets::isLoopbackHost (address)) << address;

    // Only a strict dotted quad passes: four parts, each 0 to 255 with no leading zero, sign,
    // extra space or empty part. Host names such as localhost are refused too.
    for (auto* address : { "", "192.168.4.1", "10.0.0.1", "0.0.0.0", "127.255.255.255", "127.0.0", "127.0.0.1.5",
                            "127.0.0.01", "127.0.0.256", "127.0.0.-1", "127.0.0.1 ", "localhost", "127..0.1" })
        EXPECT_FALSE (LampSockets::isLoopbackHost (address)) << "\"" << address << "\"";

    // Binding off loopback fails and leaves no bound address, so the simulator can never listen on
    // a real network.
    LampSockets sockets;
    EXPECT_FALSE (sockets.bindAt ("192.168.4.1"));
    EXPECT_TRUE (sockets.boundAddress().isEmpty());
}

//==============================================================================
class LampStateFileTest  : public ::testing::Test
{
protected:
    // Each test gets its own folder, created here and removed with everything in it afterwards.
    LampStateFileTest()   { folder.createDirectory(); }
    ~LampStateFileTest() override   { folder.deleteRecursively(); }

    // A random name: other test processes make folders beside it at the same time.
    const juce::File folder { juce::File::createTempFile ("lamp-state") };
    // The file is not created here; each test writes or leaves it missing as it needs.
    const juce::File file { folder.getChildFile ("lamp.settings") };
};

TEST_F (LampStateFileTest, KeepsEverySettingAcrossARestart)
{
    // Every setting differs from the factory value, and the name and password hold quotes,
    // ampersand, angle brackets, a non-ASCII letter, a tab, a newline and edge spaces, so all of
    // them must survive escaping.
    LampSimulator::Settings changed;
    changed.brightness = 40;
    changed.mode = 1;
    changed.studio = 0;
    changed.wifiName = juce::CharPointer_UTF8 ("Studio \"B\" & <Co> \xc3\xbc");
    changed.wifiPassword = " pass:word\twith\nline ";
    changed.setupMode = true;

    ASSERT_TRUE (LampStateFile::save (file, changed));

    LampSimulator::Settings loaded;
    ASSERT_TRUE (LampStateFile::load (file, loaded));
    // Prints the written file on failure so the escaping can be seen.
    EXPECT_TRUE (loaded == changed) << file.loadFileAsString();

    // Saving again replaces the file whole and leaves nothing else in its folder.
    changed.setupMode = false;
    changed.wifiName = "Other";
    ASSERT_TRUE (LampStateFile::save (file, changed));
    ASSERT_TRUE (LampStateFile::load (file, loaded));
    EXPECT_TRUE (loaded == changed);
    // Exactly one entry in the folder: save leaves no temporary file or backup behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST_F (LampStateFileTest, CreatesItsFolder)
{
    // Neither a nor b exists yet, so save must create both folders.
    const auto nested = folder.getChildFile ("a/b/lamp.settings");
    LampSimulator::Settings settings;
    settings.brightness = 55;

    ASSERT_TRUE (LampStateFile::save (nested, settings));
    LampSimulator::Settings loaded;
    ASSERT_TRUE (LampStateFile::load (nested, loaded));
    EXPECT_EQ (loaded.brightness, 55);
}

TEST_F (LampStateFileTest, ABrokenFileGivesTheFactorySettings)
{
    // A non-factory studio shows whether a failed load overwrote anything.
    LampSimulator::Settings factory;
    factory.studio = 3;

    const std::string broken[] = {
        "",
        "garbage",
        "<KorvalinLampSimulator brightness=\"40\" mode=\"1\"",          // cut short
        "<SomethingElse brightness=\"40\" mode=\"1\"/>",
        std::string ("\xff\xfe\x00<KorvalinLampSimulator brightness=\"40\"/>", 38),
        "<KorvalinLampSimulator><?b?>c</KorvalinLampSimulator>",                 // JUCE's parser never finishes
        "<KorvalinLampSimulator brightness=\"40\"/>" + std::string (70000, ' '),   // far larger than it writes
    };

    for (auto& bytes : broken)
    {
        SCOPED_TRACE (testing::PrintToString (bytes.substr (0, 80)));
        file.replaceWithData (bytes.data(), bytes.size());
        auto loaded = factory;
        // Every broken file makes load return false and leaves the settings exactly as they were
        // passed in.
        EXPECT_FALSE (LampStateFile::load (file, loaded));
        EXPECT_TRUE (loaded == factory);
    }

    auto loaded = factory;
    // A missing file is handled like a broken one.
    EXPECT_FALSE (LampStateFile::load (folder.getChildFile ("missing"), loaded));
    EXPECT_TRUE (loaded == factory);
}

TEST_F (LampStateFileTest, AValueOutOfRangeKeepsItsFactorySetting)
{
    LampSimulator::Settings factory;
    factory.studio = 3;

    // Every value is checked on its own. brightness 250, mode 2, studio -1 and setupMode "yes" are
    // each refused and keep what loaded held (100, 0, 3, false). The valid wifiName is still
    // taken, and load still returns true.
    file.replaceWithText ("<KorvalinLampSimulator brightness=\"250\" mode=\"2\" studio=\"-1\" setupMode=\"yes\""
                          " wifiName=\"Kept\"/>");
    auto loaded = factory;
    EXPECT_TRUE (LampStateFile::load (file, loaded));
    EXPECT_EQ (loaded.brightness, 100);
    EXPECT_EQ (loaded.mode, 0);
    EXPECT_EQ (loaded.studio, 3);
    EXPECT_FALSE (loaded.setupMode);
    EXPECT_EQ (loaded.wifiName, "Kept");

    // brightness 4 is refused as well, while mode 1, studio 5 and setupMode "1" are taken.
    file.replaceWithText ("<KorvalinLampSimulator brightness=\"4\" mode=\"1\" studio=\"5\" setupMode=\"1\"/>");
    loaded = factory;
    EXPECT_TRUE (LampStateFile::load (file, loaded));
    EXPECT_EQ (loaded.brightness, 100);
    EXPECT_EQ (loaded.mode, 1);
    EXPECT_EQ (loaded.studio, 5);
    EXPECT_TRUE (loaded.setupMode);
}

//==============================================================================
// The simulated session's program finds the lamp's setup network on loopback through the
// plug-in state that JUCE's standalone window restores at start.
class SimulatedSessionTest  : public FreshSettingsFixture
{
protected:
    // Removes the fake home folder that some tests write the program's settings file into.
    ~SimulatedSessionTest() override    { programHome.deleteRecursively(); }

    // Base64 of the processor's full state, so two states can be compared as plain strings.
    static juce::String storedStateOf (VantuAudioProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob.toBase64Encoding();
    }

    // An ASSERT here returns only from this helper, so the calling test goes on after a failed
    // decode.
    static void restore (VantuAudioProcessor& processor, const juce::String& storedState)
    {
        juce::MemoryBlock blob;
        ASSERT_TRUE (blob.fromBase64Encoding (storedState));
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
    }

    /** A stored state in JUCE's binary XML form, holding this text. */
    static juce::String storedStateHolding (const juce::String& xmlText)
    {
        return stateBlob (xmlText).toBase64Encoding();
    }

    /** The program's settings file as the program writes it, with a WiFi password that
        looks like XML, both in the lamp's own key and in the plug-in state. */
    static juce::StringPairArray programSettings()
    {
        // The processor holds the same ip, ssid and XML-like password as the plain keys below, so
        // the password appears in both places the seeding must keep intact.
        VantuAudioProcessor processor;
        processor.deviceIp = "127.0.0.1";
        processor.wifiSsid = "Studio";
        processor.wifiPass = xmlLikePassword;

        auto values = keyValues ({ { "audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"null\"/>" },
                                   { "shouldMuteInput", "1" },
                                   { "lastStateFile", "/tmp/session.state" },
                                   { "windowX", "12" },
                                   { "windowY", "40" },
                                   { "ip", "127.0.0.1" },
                                   { "ssid", "Studio" },
                                   { "pass", xmlLikePassword } });
        // The plug-in state goes in as the filterState value, the key the seeding later rewrites.
        values.set ("filterState", storedStateOf (processor));
        return values;
    }

    /** Expects the file to hold exactly the values it held before, but for the setup
        address in the plug-in state. */
    static void expectOnlyTheSetupAddressChanged (const juce::File& file, const juce::StringPairArray& before,
                                                  const juce::String& address)
    {
        // Fails at once if the file can no longer be read as the program's settings, printing its
        // text.
        const auto after = SettingsFileText::read (file);
        ASSERT_EQ (after.outcome, SettingsFileText::Contents::Outcome::read) << file.loadFileAsString();
        // No key may be added or lost by the rewrite.
        EXPECT_EQ (after.values.getAllKeys(), before.getAllKeys());

        for (auto& key : before.getAllKeys())
        {
            // filterState is checked below by restoring it, since its text changes with the setup
            // address.
            if (key == "filterState")
                continue;

            EXPECT_EQ (after.values[key], before[key]) << "key " << key;
        }

        VantuAudioProcessor restored;
        restore (restored, after.values["filterState"]);
        EXPECT_EQ (restored.setupIp, address);
        EXPECT_EQ (restored.wifiPass, xmlLikePassword);

        // Setting the default setup address back must give the original state byte for byte, which
        // proves the setup address was the only thing that changed.
        restored.setupIp = VantuAudioProcessor::defaultSetupIp;
        EXPECT_EQ (storedStateOf (restored), before["filterState"]);
    }

    // JUCE's parser never finishes this text, and its settings file writer parses every value.
    static constexpr const char* xmlLikePassword = "<a><?b?>c</a>";

    TestClock clock;
    // createTempFile only gives a unique name; the folder appears when a settings file is first
    // written under it.
    const juce::File programHome { juce::File::createTempFile ("program-home") };
    const juce::File programSettingsFile { programHome.getChildFile (".config/Korvalin.settings") };
};

TEST_F (SimulatedSessionTest, AProgramWithoutAUsableStateGetsOnlyTheSetupAddress)
{
    VantuAudioProcessor fresh;
    // A fresh processor's state is the baseline that every unusable input must fall back to.
    const auto defaults = storedStateOf (fresh);

    const juce::String unusable[] = {
        "", "not a state", "12.abcdef",
        storedStateHolding (""),                    // a length of 0: JUCE parses nothing
        storedStateHolding (xmlLikePassword),       // JUCE's parser would never finish
    };

    for (auto& stored : unusable)
    {
        SCOPED_TRACE (stored);
        // Whatever the input, the result must hold the requested setup address.
        const auto seeded = SessionSetupAddress::withSetupAddress (stored, "127.0.0.2");
        EXPECT_EQ (SessionSetupAddress::setupAddressIn (seeded), "127.0.0.2");

        VantuAudioProcessor processor;
        restore (processor, seeded);
        EXPECT_EQ (processor.setupIp, "127.0.0.2");

        // Everything else stays at the program's defaults.
        processor.setupIp = VantuAudioProcessor::defaultSetupIp;
        EXPECT_EQ (storedStateOf (processor), defaults);
    }
}

TEST_F (SimulatedSessionTest, AStoredStateKeepsEverythingButTheSetupAddress)
{
    // Every field differs from its default, and the SSID holds characters that need escaping in
    // XML.
    VantuAudioProcessor before;
    before.deviceIp = "127.0.0.1";
    before.wifiSsid = juce::CharPointer_UTF8 ("Studio & \"B\" \xc3\xbc");
    before.wifiPass = "secret";
    before.brightness = 40;
    before.lampMode = 1;
    before.studio = 3;
    before.devicePort = 4302;
    const auto stored = storedStateOf (before);

    VantuAudioProcessor after;
    restore (after, SessionSetupAddress::withSetupAddress (stored, "127.0.0.2"));
    EXPECT_EQ (after.setupIp, "127.0.0.2");

    // Copying the old setup address back must give the original state again, so nothing else was
    // touched.
    after.setupIp = before.setupIp;
    EXPECT_EQ (storedStateOf (after), stored);
}

TEST_F (SimulatedSessionTest, TheProgramSettingsFileKeepsItsOtherKeys)
{
    // A file the program never wrote is created.
    ASSERT_TRUE (SessionSetupAddress::apply (programSettingsFile, "127.0.0.2"));
    const auto created = SettingsFileText::read (programSettingsFile);
    EXPECT_EQ (created.values.getAllKeys(), juce::StringArray ("filterState"));
    EXPECT_EQ (SessionSetupAddress::setupAddressIn (created.values["filterState"]), "127.0.0.2");

    // Now a file written the way the program writes it, with all of its other keys.
    const auto before = programSettings();
    ASSERT_TRUE (SettingsFileText::write (programSettingsFile, before));
    ASSERT_TRUE (SessionSetupAddress::apply (programSettingsFile, "127.0.0.2"));
    expectOnlyTheSetupAddressChanged (programSettingsFile, before, "127.0.0.2");
}

TEST_F (SimulatedSessionTest, AProgramSettingsFileThatTheProgramWouldNotReadIsLeftAlone)
{
    // Each text must make apply fail and stay byte-identical on disk.
    const char* const refused[] = {
        "garbage",
        // As JUCE's own writer stored a password that looks like XML: its reader never finishes.
        "<PROPERTIES><VALUE name=\"pass\"><a><?b?>c</a></VALUE></PROPERTIES>",
    };

    ASSERT_TRUE (programSettingsFile.getParentDirectory().createDirectory());

    for (auto* text : refused)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (programSettingsFile.replaceWithText (text));
        EXPECT_FALSE (SessionSetupAddress::apply (programSettingsFile, "127.0.0.2"));
        EXPECT_EQ (programSettingsFile.loadFileAsString(), text);
    }

    // Not a file at all.
    ASSERT_TRUE (programSettingsFile.deleteFile() && programSettingsFile.createDirectory());
    EXPECT_FALSE (SessionSetupAddress::apply (programSettingsFile, "127.0.0.2"));
    EXPECT_TRUE (programSettingsFile.isDirectory());
}

//==============================================================================
// The whole journey of a new lamp, with the real processor on one side and the simulated
// lamp on real sockets on the other: found in setup mode, given the WiFi details, found
// again on the studio network, reset, and set up once more.
class LampSetupJourneyTest  : public SimulatedSessionTest
{
protected:
    /** Lets the lamp and the processor's tick take turns until done() holds. Datagrams on
        loopback arrive within microseconds; the time limit only guards against a hang. */
    template <typename Condition>
    bool runUntil (Condition done)      { return runUntil (lamp, done); }

    // The overload that takes a lamp lets a test drive a simulator other than the fixture's own.
    template <typename Condition>
    bool runUntil (LampSimulator& which, Condition done)
    {
        // Ten seconds, after which the helper returns false so the test can report its state
        // instead of hanging.
        const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > giveUpAt)
                return false;

            // Serving can rebind the sockets when the lamp's address changes (see the boundAddress
            // checks); each line it logs is kept for failure messages.
            sockets.serve (which, true, [this] (const juce::String& line) { lampLog.add (line); });
            // The timer is called by hand, so the processor's search and replies run in step with
            // the lamp on this thread.
            processor->timerCallback();
            juce::Thread::sleep (1);
        }

        return true;
    }

    void startInSetupMode()
    {
        // Setup mode is set before binding, so currentAddress is already the setup address
        // 127.0.0.2.
        lamp.settings.setupMode = true;
        ASSERT_TRUE (sockets.bindAt (lamp.currentAddress()));

        processor = std::make_unique<VantuAudioProcessor>();
        // An empty stored state seeded with only the setup address, as the simulated session gives
        // the program.
        restore (*processor, SessionSetupAddress::withSetupAddress ({}, "127.0.0.2"));
        ASSERT_EQ (processor->setupIp, "127.0.0.2");
    }

    void sendWifiDetails (const char* name)
    {
        // The details are sent straight away; any answer arrives later through runUntil.
        processor->wifiSsid = name;
        processor->wifiPass = "secret";
        processor->sendWifiConfig();
        EXPECT_EQ (processor->statusText, StatusTexts::wifiSent);
    }

    // Studio 1, joins succeed, setup address 127.0.0.2.
    LampSimulator lamp { { "127.0.0.1", 1, true, "127.0.0.2" } };
    LampSockets sockets;
    std::unique_ptr<VantuAudioProcessor> processor;
    juce::StringArray lampLog;
};

TEST_F (LampSetupJourneyTest, FromSetupModeToTheStudioNetworkAndBackAfterAReset)
{
    startInSetupMode();
    const auto log = [this] { return lampLog.joinIntoString ("\n"); };

    // Its search finds the lamp at the setup address.
    ASSERT_TRUE (runUntil ([this] { return processor->statusText == "ESP found (PING): 127.0.0.2"; })) << processor->statusText << "\n" << log();
    EXPECT_EQ (processor->deviceIp, "127.0.0.2");

    // The lamp joins the network it is given and confirms from its studio address.
    sendWifiDetails ("Studio");
    // The confirmation comes from the studio address, and the processor follows it there.
    ASSERT_TRUE (runUntil ([this] { return processor->statusText == "ESP connected: 127.0.0.1"; })) << processor->statusText << "\n" << log();
    EXPECT_EQ (processor->deviceIp, "127.0.0.1");
    EXPECT_FALSE (lamp.settings.setupMode);
    EXPECT_EQ (lamp.settings.wifiName, "Studio");
    EXPECT_EQ (lamp.settings.wifiPassword, "secret");
    EXPECT_EQ (sockets.boundAddress(), "127.0.0.1");

    // There it is driven as before.
    processor->manualOnParam->setValueNotifyingHost (1.0f);
    ASSERT_TRUE (runUntil ([this] { return lamp.light == LampSimulator::Light::recording; })) << log();

    // A factory reset sends it back to its setup network, where the next WiFi details reach it.
    processor->factoryReset();
    EXPECT_EQ (processor->statusText, StatusTexts::resetSent);
    // The reset is done once the sockets have moved back to the setup address.
    ASSERT_TRUE (runUntil ([this] { return sockets.boundAddress() == "127.0.0.2"; })) << log();
    EXPECT_TRUE (lamp.settings.setupMode);
    EXPECT_TRUE (lamp.settings.wifiName.isEmpty());
    EXPECT_EQ (processor->deviceIp, "127.0.0.2");

    // A second set of details after the reset takes the lamp to the studio network again.
    sendWifiDetails ("Studio 2");
    ASSERT_TRUE (runUntil ([this] { return processor->statusText == "ESP connected: 127.0.0.1"; })) << processor->statusText << "\n" << log();
    EXPECT_EQ (processor->deviceIp, "127.0.0.1");
    EXPECT_EQ (lamp.settings.wifiName, "Studio 2");
}

TEST_F (LampSetupJourneyTest, ALampThatCannotJoinStaysInSetupMode)
{
    // A lamp that refuses every join, bound here in place of the fixture's lamp.
    LampSimulator refusing ({ "127.0.0.1", 1, false, "127.0.0.2" });
    refusing.settings.setupMode = true;
    ASSERT_TRUE (sockets.bindAt (refusing.currentAddress()));

    processor = std::make_unique<VantuAudioProcessor>();
    restore (*processor, SessionSetupAddress::withSetupAddress ({}, "127.0.0.2"));
    sendWifiDetails ("Studio");

    // The processor must report the failed join, and the lamp must stay bound at its setup
    // address.
    EXPECT_TRUE (runUntil (refusing, [this] { return processor->statusText == "ESP could not join the WiFi network"; }))
        << processor->statusText << "\n" << lampLog.joinIntoString ("\n");
    EXPECT_TRUE (refusing.settings.setupMode);
    EXPECT_EQ (sockets.boundAddress(), "127.0.0.2");
}

//==============================================================================
#if JUCE_LINUX
// Broadcast on loopback, and the program itself: Linux only (the Windows test program
// has neither a loopback broadcast address nor the simulator program beside it).

TEST (LampSimulatorOnLoopback, EveryInstanceHearsTheBroadcastAnnouncement)
{
    // As plug-in instances do, several sockets share port 4211.
    juce::OwnedArray<juce::DatagramSocket> instances;

    // Three sockets on the same port 4211; each bind must succeed for the sharing to be tested.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE (instances.add (new juce::DatagramSocket (false))->bindToPort (4211));

    LampSimulator lamp ({ "127.0.0.1", 3, true });
    LampSockets sockets;
    ASSERT_TRUE (sockets.bindAt (lamp.currentAddress()));
    // One announcement from the lamp must reach every listening socket.
    ASSERT_TRUE (sockets.announce (lamp));

    for (auto* instance : instances)
    {
        // Waits up to five seconds for each socket to have data.
        ASSERT_EQ (instance->waitUntilReady (true, 5000), 1);
        char buffer[128] = {};
        juce::String senderIp;
        int senderPort = 0;
        // One byte is kept free, so the zeroed buffer always ends in a terminator.
        const auto size = instance->read (buffer, (int) sizeof (buffer) - 1, false, senderIp, senderPort);
        EXPECT_EQ (juce::String::fromUTF8 (buffer, juce::jmax (0, size)), "VANTU_IP:127.0.0.1 STUDIO:3");
        EXPECT_EQ (senderIp, "127.0.0.1");
    }
}

TEST_F (SimulatedSessionTest, EveryInstanceInAProcessLinksToTheLampAtItsFirstAnnouncement)
{
    // A datagram sent to a port that many sockets share reaches only one of them; a
    // broadcast reaches them all.
    juce::OwnedArray<VantuAudioProcessor> instances;

    // Each instance looks for a setup address where nothing listens, so only the broadcast
    // announcement can link them.
    for (int i = 0; i < 16; ++i)
        instances.add (new VantuAudioProcessor())->setupIp = "127.0.0.2";     // nobody there

    LampSimulator lamp ({ "127.0.0.1", 1, true });
    LampSockets sockets;
    ASSERT_TRUE (sockets.bindAt (lamp.currentAddress()));
    ASSERT_TRUE (sockets.announce (lamp));

    // Linked when every instance reports connected.
    const auto allLinked = [&instances]
    {
        for (auto* instance : instances)
            if (! instance->connected.load())
                return false;

        return true;
    };

    const auto giveUpAt = juce::Time::getMillisecondCounter() + 10000;

    // All sixteen timers are driven in turn until every instance has linked or ten seconds have
    // passed.
    while (! allLinked() && juce::Time::getMillisecondCounter() < giveUpAt)
    {
        for (auto* instance : instances)
            instance->timerCallback();

        juce::Thread::sleep (1);
    }

    // Each instance must have linked to the announced address, not just some of them.
    for (int i = 0; i < instances.size(); ++i)
    {
        EXPECT_TRUE (instances[i]->connected.load()) << "instance " << i;
        EXPECT_EQ (instances[i]->deviceIp, "127.0.0.1") << "instance " << i;
    }
}

class LampSimulatorProgramTest  : public SimulatedSessionTest
{
protected:
    ~LampSimulatorProgramTest() override
    {
        // Kills the program and removes its folder, even when a test stopped early.
        program.kill();
        folder.deleteRecursively();
    }

    /** Starts the program with the state file and waits for it to listen. */
    void start (juce::StringArray extra = {})
    {
        // The macro names the simulator program to run; --exit-after 60 ends it on its own if it
        // is never killed.
        juce::StringArray command { KORVALIN_LAMP_SIMULATOR, "--verbose", "--exit-after", "60",
                                    "--state-file", stateFile.getFullPathName() };
        command.addArray (extra);
        ASSERT_TRUE (program.start (command));

        // Read a byte at a time: a larger read waits for the pipe's buffer to fill.
        for (char c = 0; ! output.contains ("lamp: DARK") && program.readProcessOutput (&c, 1) == 1;)
            output += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);

        // The program must have reported listening before any query is sent.
        ASSERT_TRUE (output.contains ("listening")) << output;
    }

    void stop()
    {
        program.kill();
        // Waits so the next start cannot meet a program still holding the port or the state file.
        program.waitForProcessToFinish (5000);
        // Clears the output so the next start's checks see only its own text.
        output.clear();
    }

    /** Sends text to the lamp's setup port at address; returns the answer and its sender.
        Sent again while unanswered: a lamp that is just moving there has not bound yet. */
    juce::String ask (const juce::String& address, const juce::String& text, juce::String* answeredFrom = nullptr)
    {
        // Without a bound client, every ask would time out.
        EXPECT_TRUE (clientBound);
        const auto utf8 = text.toUTF8();

        // Up to 20 tries of 500 ms each, about ten seconds in all.
        for (int attempt = 0; attempt < 20; ++attempt)
        {
            // sizeInBytes counts the terminating zero, which is not sent.
            client.write (address, 4212, utf8.getAddress(), (int) utf8.sizeInBytes() - 1);

            if (client.waitUntilReady (true, 500) != 1)
                continue;

            char buffer[256] = {};
            juce::String senderIp;
            int senderPort = 0;
            const auto size = client.read (buffer, (int) sizeof (buffer) - 1, false, senderIp, senderPort);

            if (answeredFrom != nullptr)
                *answeredFrom = senderIp;

            return juce::String::fromUTF8 (buffer, juce::jmax (0, size));
        }

        // A fixed text that no lamp answer matches, so comparisons fail with a readable value.
        return "(no answer)";
    }

    /** A message that has no answer, followed by a query to where the lamp is afterwards:
        the lamp answers only once it has stored what came before. */
    void tell (const juce::String& address, const juce::String& text, const juce::String& addressAfter = {})
    {
        const auto utf8 = text.toUTF8();
        client.write (address, 4212, utf8.getAddress(), (int) utf8.sizeInBytes() - 1);
        // A MODE? query sent after the message; its answer shows the message was handled and
        // stored. When the message moves the lamp, the query goes to the new address.
        EXPECT_TRUE (ask (addressAfter.isEmpty() ? address : addressAfter, "MODE?").startsWith ("MODE:OK")) << text;
    }

    const juce::File folder { juce::File::createTempFile ("lamp-program") };
    const juce::File stateFile { folder.getChildFile ("lamp.settings") };
    juce::ChildProcess program;
    juce::String output;
    juce::DatagramSocket client { false };
    // Bound when the fixture is built; ask checks the result before sending.
    const bool clientBound = OwnPortSocket::bind (client, "127.0.0.1");
};

TEST_F (LampSimulatorProgramTest, ComesBackAsItWasLeftAcrossRestarts)
{
    // Settings sent to the first run must come back after the restart, although --studio 2 is
    // passed each time.
    start ({ "--studio", "2" });
    EXPECT_EQ (ask ("127.0.0.1", "PING"), "VANTU_IP:127.0.0.1");
    tell ("127.0.0.1", "BRIGHT:40");
    tell ("127.0.0.1", "STUDIO:3");
    tell ("127.0.0.1", "MODE:1");
    stop();

    start ({ "--studio", "2" });
    EXPECT_EQ (ask ("127.0.0.1", "BRIGHT?"), "BRIGHT:OK 40");
    EXPECT_EQ (ask ("127.0.0.1", "STUDIO?"), "STUDIO:OK 3");
    EXPECT_EQ (ask ("127.0.0.1", "MODE?"), "MODE:OK 1");

    // Reset: it restarts in setup mode, still waiting for its WiFi details.
    tell ("127.0.0.1", "RESET", "127.0.0.2");
    stop();

    start ({ "--studio", "2" });
    // The stored setup mode wins over a normal start, and the settings are back at the factory's
    // studio 2.
    EXPECT_TRUE (output.contains ("in setup mode")) << output;
    EXPECT_EQ (ask ("127.0.0.2", "PING"), "VANTU_IP:127.0.0.2");
    EXPECT_EQ (ask ("127.0.0.2", "STUDIO?"), "STUDIO:OK 2");

    juce::String from;
    EXPECT_EQ (ask ("127.0.0.2", "CFG:1\nSSID:Home\nPASS:pw", &from), "CFG:OK");
    EXPECT_EQ (from, "127.0.0.1") << "a lamp that joined confirms from the studio network";
    stop();

    start ({ "--studio", "2" });
    EXPECT_FALSE (output.contains ("setup mode")) << output;
    EXPECT_TRUE (output.contains ("WiFi \"Home\"")) << output;
    EXPECT_EQ (ask ("127.0.0.1", "PING"), "VANTU_IP:127.0.0.1");

    // The state file itself is read as well, so the WiFi details and cleared setup mode are
    // checked on disk and not only through the running program.
    LampSimulator::Settings kept;
    ASSERT_TRUE (LampStateFile::load (stateFile, kept));
    EXPECT_EQ (kept.wifiName, "Home");
    EXPECT_EQ (kept.wifiPassword, "pw");
    EXPECT_FALSE (kept.setupMode);
}

TEST_F (LampSimulatorProgramTest, ABrokenStateFileGivesAFreshLamp)
{
    folder.createDirectory();
    // A cut-short file must not stop the program; it starts with factory settings and says so.
    stateFile.replaceWithText ("<KorvalinLampSimulator brightness=");
    start();
    EXPECT_TRUE (output.contains ("factory settings")) << output;
    EXPECT_EQ (ask ("127.0.0.1", "BRIGHT?"), "BRIGHT:OK 100");
}

TEST_F (LampSimulatorProgramTest, GivesTheProgramItsSetupAddressAndStops)
{
    const auto before = programSettings();
    ASSERT_TRUE (SettingsFileText::write (programSettingsFile, before));

    // With --seed-program-settings the program rewrites the settings file and exits instead of
    // serving.
    ASSERT_TRUE (program.start (juce::StringArray { KORVALIN_LAMP_SIMULATOR, "--setup-address", "127.0.0.3",
                                                    "--seed-program-settings", programSettingsFile.getFullPathName() }));
    ASSERT_TRUE (program.waitForProcessToFinish (30000)) << "still running";
    // Exit code 0 means the seeding succeeded; on failure the program's output is printed.
    EXPECT_EQ (program.getExitCode(), 0u) << program.readAllProcessOutput();
    expectOnlyTheSetupAddressChanged (programSettingsFile, before, "127.0.0.3");
}

TEST_F (LampSimulatorProgramTest, RefusesAddressesOffLoopback)
{
    for (auto* option : { "--address", "--setup-address" })
    {
        // Each address option is tried off loopback; --exit-after keeps the run short if the
        // address were accepted.
        ASSERT_TRUE (program.start (juce::StringArray { KORVALIN_LAMP_SIMULATOR, option, "192.168.4.1", "--exit-after", "5" }));
        ASSERT_TRUE (program.waitForProcessToFinish (30000));
        // Exit code 2 marks a refused address.
        EXPECT_EQ (program.getExitCode(), 2u) << option;
    }
}
#endif
