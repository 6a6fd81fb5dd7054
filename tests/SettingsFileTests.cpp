#include "helpers/EngineFixture.h"

#include "engine/LampProtocol.h"
#include "helpers/StandaloneProgram.h"
#include "helpers/StatusTexts.h"

namespace
{
    juce::File settingsFile()       { return SettingsStore::getOptions().getDefaultFile(); }

    /** Another process on the same file: it reads the file as it is now, changes it and
        writes it back, as that process's own store would. */
    void otherProcessWrites (const juce::StringPairArray& changes, const juce::StringArray& removals = {})
    {
        juce::PropertiesFile other (settingsFile(), SettingsStore::getOptions());

        for (auto& key : changes.getAllKeys())
            other.setValue (key, changes[key]);

        for (auto& key : removals)
            other.removeValue (key);

        ASSERT_TRUE (other.save());
    }

    const juce::StringArray lampKeys { "ip", "ssid", "pass", "bright", "lampMode", "studio" };

    /** The window's plug-in state, in the form JUCE writes it. */
    const juce::String windowState = juce::MemoryBlock ("VC2!\0\0\0\0state", 13).toBase64Encoding();

    /** What JUCE's standalone window keeps in the same file. */
    void writeWindowKeys (juce::PropertiesFile& file, int x)
    {
        juce::XmlElement audioSetup ("DEVICESETUP");
        audioSetup.setAttribute ("deviceType", "ALSA");
        audioSetup.setAttribute ("audioOutputDeviceName", "null");

        file.setValue ("audioSetup", &audioSetup);
        file.setValue ("shouldMuteInput", true);
        file.setValue ("filterState", windowState);
        file.setValue ("lastStateFile", "/tmp/session.state");
        file.setValue ("windowX", x);
        file.setValue ("windowY", 40);
    }
}

//==============================================================================
class SettingsFile  : public EngineFixture
{
protected:
    /** A processor whose lamp settings all differ from their initial values. */
    std::unique_ptr<VantuAudioProcessor> makeConfiguredProcessor()
    {
        auto p = makeProcessor();
        p->deviceIp = "127.0.0.5";
        p->wifiSsid = "Studio Net";
        p->wifiPass = " pass word ";
        p->brightness.store (42);
        p->lampMode.store (1);
        p->studio.store (4);
        return p;
    }

    /** The lamp keys as a configured processor saves them. */
    static juce::StringPairArray configuredKeys()
    {
        return keyValues ({ { "ip", "127.0.0.5" }, { "ssid", "Studio Net" }, { "pass", " pass word " },
                            { "bright", "42" }, { "lampMode", "1" }, { "studio", "4" } });
    }
};

TEST_F (SettingsFile, LivesWhereTheStandaloneWindowKeepsItsSettings)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    EXPECT_EQ (settingsFile(), home.getChildFile (".config/Korvalin.settings"));
    EXPECT_EQ (SettingsStore::getInstance()->getPath(), settingsFile());

    // JUCE's own standalone application names its file with these options.
    juce::PropertiesFile::Options wrapper;
    wrapper.applicationName = "Korvalin";
    wrapper.filenameSuffix = ".settings";
    wrapper.osxLibrarySubFolder = "Application Support";
    wrapper.folderName = "~/.config";
    EXPECT_EQ (wrapper.getDefaultFile(), settingsFile());
}

TEST_F (SettingsFile, SaveWritesTheSixLampKeysAsText)
{
    auto p = makeConfiguredProcessor();
    p->saveSettings();

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));

    juce::StringPairArray written;

    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        written.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

    EXPECT_EQ (written, configuredKeys());

    // Studio port, setup address and setup port live only in the plug-in state.
    EXPECT_FALSE (written.containsKey ("port") || written.containsKey ("setupIp") || written.containsKey ("setupPort"));
}

TEST_F (SettingsFile, LoadTakesEachKeyWithItsRule)
{
    struct Case
    {
        const char* key;
        const char* text;
        const char* expected;    // the member afterwards, as text
    };

    const Case cases[] = { { "ip",       "127.0.1.7", "127.0.1.7" },
                           { "ip",       "",            "127.0.0.5" },          // empty keeps the address
                           { "ssid",     "",            "" },                  // empty empties
                           { "ssid",     " Net ",       " Net " },
                           { "pass",     "",            "" },
                           { "bright",   "250",         "100" },
                           { "bright",   "no digits",   "5" },
                           { "bright",   "4",           "5" },
                           { "bright",   "-70",         "5" },
                           { "bright",   " 60%",        "60" },
                           { "studio",   "0",           "1" },
                           { "studio",   "7",           "5" },
                           { "studio",   "-3",          "1" },
                           { "studio",   "3",           "3" },
                           { "lampMode", "2",           "0" },
                           { "lampMode", "1",           "1" },
                           { "lampMode", "0",           "0" },
                           { "lampMode", "-1",          "0" } };

    auto member = [] (VantuAudioProcessor& p, const juce::String& key) -> juce::String
    {
        if (key == "ip")        return p.deviceIp;
        if (key == "ssid")      return p.wifiSsid;
        if (key == "pass")      return p.wifiPass;
        if (key == "bright")    return juce::String (p.brightness.load());
        if (key == "studio")    return juce::String (p.studio.load());
        return juce::String (p.lampMode.load());
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.key) + "=\"" + c.text + "\"");

        resetSettings();
        auto p = makeConfiguredProcessor();

        if (juce::String (c.key) == "lampMode")
            p->lampMode.store (juce::String (c.expected) == "1" ? 0 : 1);    // so that the load must change it
        juce::StringPairArray before;

        for (auto& key : lampKeys)
            before.set (key, member (*p, key));

        writeSettingsFile (keyValues ({ { c.key, c.text } }));
        p->loadSettings();

        EXPECT_EQ (member (*p, c.key), c.expected);

        // Keys the file does not hold are not touched.
        for (auto& key : lampKeys)
        {
            if (key != c.key)
            {
                EXPECT_EQ (member (*p, key), before[key]) << key;
            }
        }
    }
}

TEST_F (SettingsFile, LoadChangesNothingButTheLampSettings)
{
    auto p = makeProcessor();
    p->devicePort = 4303;
    p->connected.store (true);
    p->statusText = "linked";
    p->brightnessDirty.store (true);
    p->studioUserSet.store (true);
    p->lastContactMs.store (99);

    writeSettingsFile (keyValues ({ { "ip", "127.0.1.1" }, { "ssid", "N" }, { "pass", "P" },
                                    { "bright", "50" }, { "lampMode", "1" }, { "studio", "2" } }));
    p->loadSettings();

    EXPECT_EQ (p->deviceIp, "127.0.1.1");
    EXPECT_EQ (p->studio.load(), 2);
    EXPECT_EQ (p->devicePort, 4303);
    EXPECT_TRUE (p->connected.load());
    EXPECT_EQ (p->statusText, "linked");
    EXPECT_TRUE (p->brightnessDirty.load());
    EXPECT_FALSE (p->lampModeDirty.load());
    EXPECT_TRUE (p->studioUserSet.load());
    EXPECT_FALSE (p->brightnessUserSet.load());
    EXPECT_EQ (p->lastContactMs.load(), 99);
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (SettingsFile, AnUnreadableFileLeavesTheInitialValues)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"ip\" val=\"127.0.0.10\""));

    auto p = makeProcessor (false);

    EXPECT_TRUE (p->deviceIp.isEmpty());
    EXPECT_EQ (p->brightness.load(), 100);
    EXPECT_EQ (p->studio.load(), 1);
    EXPECT_EQ (p->statusText, StatusTexts::setup);
}

TEST_F (SettingsFile, SavesOnlyWhatChangedAndThenAtOnce)
{
    auto p = makeConfiguredProcessor();
    p->saveSettings();

    const juce::Time longAgo (2001, 0, 1, 0, 0);
    ASSERT_TRUE (settingsFile().setLastModificationTime (longAgo));
    const auto content = settingsFile().loadFileAsString();

    p->saveSettings();

    EXPECT_EQ (settingsFile().getLastModificationTime(), longAgo);
    EXPECT_EQ (settingsFile().loadFileAsString(), content);

    // One changed value: the file is rewritten now, not 3 s later.
    p->brightness.store (43);
    p->saveSettings();

    EXPECT_NE (settingsFile().getLastModificationTime(), longAgo);
    EXPECT_EQ (settingsOnDisk()["bright"], "43");
    EXPECT_EQ (settingsOnDisk()["ip"], "127.0.0.5");
}

TEST_F (SettingsFile, InstancesInOneProcessShareOneCopy)
{
    auto first = makeConfiguredProcessor();
    first->saveSettings();

    // The file is read once per process: the next instance loads the store's copy.
    ASSERT_TRUE (settingsFile().deleteFile());
    auto second = makeProcessor();

    EXPECT_EQ (second->deviceIp, "127.0.0.5");
    EXPECT_EQ (second->wifiSsid, "Studio Net");
    EXPECT_EQ (second->wifiPass, " pass word ");
    EXPECT_EQ (second->brightness.load(), 42);
    EXPECT_EQ (second->lampMode.load(), 1);
    EXPECT_EQ (second->studio.load(), 4);
    EXPECT_EQ (second->devicePort, 4303);
}

TEST_F (SettingsFile, ARemovedKeyStaysRemoved)
{
    writeSettingsFile (keyValues ({ { "ip", "127.0.0.9" }, { "ssid", "Net" }, { "bright", "30" } }));
    auto* file = getSettingsFile();

    file->removeValue ("ip");
    file->removeValue ("ssid");

    EXPECT_EQ (file->getValue ("ip"), juce::String());
    EXPECT_EQ (file->getValue ("ssid", "none"), "none");
    EXPECT_EQ (file->getValue ("bright"), "30");

    auto p = makeProcessor();
    EXPECT_TRUE (p->deviceIp.isEmpty());
    EXPECT_TRUE (p->wifiSsid.isEmpty());
    EXPECT_EQ (p->brightness.load(), 30);
}

//==============================================================================
// The standalone program's window keeps its own keys in the same object.

TEST_F (SettingsFile, WindowKeysSurviveLampSaves)
{
    auto p = makeConfiguredProcessor();
    writeWindowKeys (*getSettingsFile(), 120);

    p->brightness.store (60);
    p->saveSettings();

    const auto disk = settingsOnDisk();
    EXPECT_EQ (disk["bright"], "60");
    EXPECT_EQ (disk["windowX"], "120");
    EXPECT_EQ (disk["windowY"], "40");
    EXPECT_EQ (disk["filterState"], windowState);
    EXPECT_EQ (disk["lastStateFile"], "/tmp/session.state");
    EXPECT_TRUE (disk["audioSetup"].contains ("audioOutputDeviceName=\"null\""));
    EXPECT_TRUE (disk.containsKey ("shouldMuteInput"));
}

TEST_F (SettingsFile, LampKeysSurviveTheWindowsSavesAndTheExit)
{
    auto p = makeConfiguredProcessor();
    p->saveSettings();

    // What the window writes while running and as it closes; the program then saves
    // once more on its way out, and the store writes what is left when it goes.
    writeWindowKeys (*getSettingsFile(), 7);
    SettingsStore::getInstance()->saveMerging ({});
    getSettingsFile()->setValue ("windowX", 8);
    p.reset();
    SettingsStore::deleteInstance();

    expectSettingsOnDisk (configuredKeys());
    EXPECT_EQ (settingsOnDisk()["windowX"], "8");
}

//==============================================================================
// Two processes on one file.

TEST_F (SettingsFile, ALampSaveKeepsWhatAnotherProcessWrote)
{
    auto p = makeConfiguredProcessor();
    p->saveSettings();

    juce::PropertiesFile window (settingsFile(), SettingsStore::getOptions());
    writeWindowKeys (window, 300);
    ASSERT_TRUE (window.save());
    otherProcessWrites (keyValues ({ { "bright", "90" }, { "ssid", "Theirs" } }));

    p->studio.store (2);
    p->saveSettings();

    const auto disk = settingsOnDisk();
    EXPECT_EQ (disk["windowX"], "300");
    EXPECT_EQ (disk["filterState"], windowState);
    EXPECT_TRUE (disk["audioSetup"].contains ("DEVICESETUP"));

    // The last save of the lamp keys wins, all six of them.
    EXPECT_EQ (disk["studio"], "2");
    EXPECT_EQ (disk["bright"], "42");
    EXPECT_EQ (disk["ssid"], "Studio Net");
}

TEST_F (SettingsFile, TheWindowsSaveKeepsAnotherProcesssLampSave)
{
    auto p = makeConfiguredProcessor();
    p->saveSettings();
    writeWindowKeys (*getSettingsFile(), 15);

    otherProcessWrites (keyValues ({ { "ip", "127.0.9.9" }, { "bright", "55" }, { "studio", "5" } }));

    // The exit save of the standalone program.
    SettingsStore::getInstance()->saveMerging ({});

    expectSettingsOnDisk (keyValues ({ { "ip", "127.0.9.9" }, { "bright", "55" }, { "studio", "5" }, { "ssid", "Studio Net" },
                                       { "windowX", "15" } }));

    // Taken in, not just left on disk: the next window save keeps them too, and so
    // does a lamp save that changes something else (the last lamp save wins).
    getSettingsFile()->setValue ("windowX", 16);
    SettingsStore::getInstance()->saveMerging ({});
    auto disk = settingsOnDisk();
    EXPECT_EQ (disk["ip"], "127.0.9.9");
    EXPECT_EQ (disk["windowX"], "16");

    p->lampMode.store (0);
    p->saveSettings();
    disk = settingsOnDisk();
    EXPECT_EQ (disk["lampMode"], "0");
    EXPECT_EQ (disk["ip"], "127.0.0.5");
    EXPECT_EQ (disk["windowX"], "16");
}

TEST_F (SettingsFile, ConflictingKeysGoToTheLaterSaveAndRemovalsAreTakenIn)
{
    writeWindowKeys (*getSettingsFile(), 1);
    SettingsStore::getInstance()->saveMerging ({});

    // Both move their windows; the other process also drops its last state file.
    getSettingsFile()->setValue ("windowX", 2);
    otherProcessWrites (keyValues ({ { "windowX", "3" }, { "windowY", "4" } }), { "lastStateFile" });

    SettingsStore::getInstance()->saveMerging ({});

    const auto disk = settingsOnDisk();
    EXPECT_EQ (disk["windowX"], "2");
    EXPECT_EQ (disk["windowY"], "4");
    EXPECT_FALSE (disk.containsKey ("lastStateFile"));
    EXPECT_TRUE (disk.containsKey ("filterState"));
    EXPECT_FALSE (getSettingsFile()->containsKey ("lastStateFile"));
}

TEST_F (SettingsFile, AFileThatCannotBeReadDoesNotCostAnyKeys)
{
    auto p = makeConfiguredProcessor();
    writeWindowKeys (*getSettingsFile(), 9);
    p->saveSettings();

    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE"));
    getSettingsFile()->setValue ("windowX", 10);
    SettingsStore::getInstance()->saveMerging ({});

    const auto disk = settingsOnDisk();
    EXPECT_EQ (disk["ip"], "127.0.0.5");
    EXPECT_EQ (disk["windowX"], "10");
    EXPECT_EQ (disk["filterState"], windowState);
}

TEST_F (SettingsFile, TheWindowsChangesAreSavedMergedAfterTheDelay)
{
    auto p = makeConfiguredProcessor();
    p->saveSettings();

    getSettingsFile()->setValue ("windowX", 222);
    otherProcessWrites (keyValues ({ { "bright", "77" } }));

    EXPECT_FALSE (settingsOnDisk().containsKey ("windowX"));

    // The store saves a change nobody saved at once about 3 s later, on the message thread.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    while (! settingsOnDisk().containsKey ("windowX") && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    const auto disk = settingsOnDisk();
    EXPECT_EQ (disk["windowX"], "222");
    EXPECT_EQ (disk["bright"], "77");
    EXPECT_EQ (disk["ip"], "127.0.0.5");
}

//==============================================================================
TEST_F (SettingsFile, TheStandaloneProgramKeepsTheLampKeysThroughItsExit)
{
    const auto why = StandaloneProgram::whyUnavailable();

    if (why.isNotEmpty())
        GTEST_SKIP() << why;

    writeSettingsFile (keyValues ({ { "ip", SimulatedLamp::address }, { "ssid", "Studio Net" }, { "pass", "secret" },
                                    { "bright", "42" }, { "lampMode", "1" }, { "studio", "2" } }));

    StandaloneProgram program;
    ASSERT_TRUE (program.start()) << program.log();

    // The program has read the file; another process now saves other lamp values.
    otherProcessWrites (keyValues ({ { "bright", "77" }, { "ssid", "Changed" } }));
    lamp.clear();

    ASSERT_TRUE (program.closeWindow());
    ASSERT_TRUE (program.waitForExit (60000)) << program.log();

    const auto disk = settingsOnDisk();

    // The window's keys were written at exit...
    EXPECT_TRUE (disk.containsKey ("windowX")) << settingsFile().loadFileAsString();
    EXPECT_TRUE (disk.containsKey ("windowY"));
    EXPECT_TRUE (disk.containsKey ("filterState"));
    EXPECT_TRUE (disk.containsKey ("shouldMuteInput"));

    // ...without undoing the other process's lamp save or losing the rest.
    expectSettingsOnDisk (keyValues ({ { "bright", "77" }, { "ssid", "Changed" }, { "ip", SimulatedLamp::address },
                                       { "pass", "secret" }, { "lampMode", "1" }, { "studio", "2" } }));

    // Its processor told the lamp (studio 2) to go dark on the way out.
    EXPECT_TRUE (lamp.textsOn (4301).contains ("REC:0")) << program.log();
}

TEST_F (SettingsFile, TheStandaloneProgramStartsPastAFileThatIsNotSafeToParse)
{
    const auto why = StandaloneProgram::whyUnavailable();

    if (why.isNotEmpty())
        GTEST_SKIP() << why;

    // JUCE's parser loops for ever on this one: the program used to hang before its window.
    juce::MemoryBlock hostile;
    ASSERT_TRUE (juce::File (KORVALIN_SOURCE_DIR).getChildFile ("tests/fixtures/hostile-inputs/settings-pi-hang.settings")
                     .loadFileAsData (hostile));
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithData (hostile.getData(), hostile.getSize()));

    StandaloneProgram program;
    ASSERT_TRUE (program.start()) << program.log();
    ASSERT_TRUE (program.closeWindow());
    ASSERT_TRUE (program.waitForExit (60000)) << program.log();

    juce::MemoryBlock kept;
    ASSERT_TRUE (settingsFile().getSiblingFile ("Korvalin.settings.corrupt").loadFileAsData (kept));
    EXPECT_EQ (kept, hostile);
    EXPECT_TRUE (settingsOnDisk().containsKey ("windowX")) << "a new file beside the kept one";
}
