// The settings file as other programs, damaged disks and crafted files leave it, and as
// other processes write it at the same time. Some checks run this very test program a
// second time as another process (juce::ChildProcess), which opens the same file through
// a store of its own.

#include "helpers/EngineFixture.h"

#include "engine/SettingsFileText.h"
#include "engine/StoredTextCheck.h"

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Both paths come from the store's own options, so the checks look exactly where the store
    // reads and writes.
    juce::File settingsFile()       { return SettingsStore::getOptions().getDefaultFile(); }
    juce::File settingsFolder()     { return settingsFile().getParentDirectory(); }

    // Not recursive; the pattern matches the first kept copy "Korvalin.settings.corrupt" and later
    // ones such as "Korvalin.settings.corrupt-2".
    juce::Array<juce::File> keptCopies()
    {
        return settingsFolder().findChildFiles (juce::File::findFiles, false, "*.corrupt*");
    }

    // Takes all s.size() bytes, so a built string such as longAttribute keeps every byte, embedded
    // NULs included.
    juce::MemoryBlock bytesOf (const std::string& s)   { return { s.data(), s.size() }; }

    /** The bytes of a literal that holds NULs. */
    template <size_t size>
    juce::MemoryBlock bytesOf (const char (&literal)[size])   { return { literal, size - 1 }; }

    // Fixtures are read from the source tree; if one cannot be loaded, the block stays empty and
    // the case runs with no bytes.
    juce::MemoryBlock hostileInput (const char* name)
    {
        juce::MemoryBlock bytes;
        juce::File (KORVALIN_SOURCE_DIR).getChildFile ("tests/fixtures/hostile-inputs").getChildFile (name).loadFileAsData (bytes);
        return bytes;
    }

    // The store instance is dropped first so the next getSettingsFile or makeProcessor opens the
    // file anew and meets these exact bytes, rather than a store already holding earlier values.
    void writeRawSettingsFile (const juce::MemoryBlock& bytes)
    {
        SettingsStore::deleteInstance();
        settingsFolder().createDirectory();
        settingsFile().replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** What JUCE's standalone window stores as its audio setup. */
    juce::String audioSetupXml()
    {
        // The "&" in the device name has to survive as an attribute value once the whole element
        // is stored as one line with no header.
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioOutputDeviceName", "null & void");
        setup.createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Keys");
        return setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }

    /** Values that must come back from the file byte for byte. */
    juce::StringPairArray roundTripValues()
    {
        // false makes keys case-sensitive. The passwords cover text that looks like XML, bare CR
        // and LF, spaces only, the empty string, tabs and multi-byte UTF-8.
        juce::StringPairArray values (false);
        const char* const passwords[] = {
            "<3you", "<x/>tail", "<a><?b?>c</a>", "<a/>", "<a>text</a>", "<a b=\"1\"></a>", "<a> <b/></a>",
            "<?xml version=\"1.0\"?><a/>", "<a><!-- c --></a>", "<a>x\ry</a>", "]]>", "&#65; &amp; literally",
            "fish & chips \"quoted\" 'single' <angle>", "  leading and trailing  ", " ", "",
            "line 1\nline 2\r\nline 3\r", "tab\there",
            "Gr\xc3\xbc\xc3\x9f" "e, \xe6\x9d\xb1\xe4\xba\xac, \xf0\x9f\x8e\x99",
        };

        // Keys are numbered in array order, so pass0 is "<3you" and pass3 is "<a/>", as the form
        // checks below rely on.
        int i = 0;

        for (auto* password : passwords)
            values.set ("pass" + juce::String (i++), juce::String::fromUTF8 (password));

        values.set ("audioSetup", audioSetupXml());
        // The 13 bytes are the literal's 12 characters and its closing NUL; base64 turns them into
        // plain text, so the value is stored as an attribute even though it holds "<a/>".
        values.set ("filterState", juce::MemoryBlock ("VC2!\x04\0\0\0<a/>", 13).toBase64Encoding());
        return values;
    }

    //==============================================================================
    // Another process: this test program again, told its role through the environment,
    // on the same settings file.

    const char* const roleVariable = "KORVALIN_SETTINGS_CHILD_ROLE";
    // These decide where the settings file is found. The child gets them under a KORVALIN_PARENT_
    // prefix and puts them back itself, so any value set at its start is replaced by the parent's.
    const char* const homeVariables[] = { "HOME", "USERPROFILE", "APPDATA" };

    // Overwrites any existing value. The change is to this process's environment, which a child
    // started afterwards inherits.
    void setEnvironmentVariable (const juce::String& name, const juce::String& value)
    {
       #if JUCE_WINDOWS
        _wputenv_s (name.toWideCharPointer(), value.toWideCharPointer());
       #else
        setenv (name.toRawUTF8(), value.toRawUTF8(), 1);
       #endif
    }

    juce::String environmentVariable (const juce::String& name)
    {
        return juce::SystemStats::getEnvironmentVariable (name, {});
    }

    /** Starts another process with this role; it finds the settings file where this one does. */
    std::unique_ptr<juce::ChildProcess> startOtherProcess (const juce::String& role)
    {
        for (auto* name : homeVariables)
            setEnvironmentVariable ("KORVALIN_PARENT_" + juce::String (name), environmentVariable (name));

        // Each child takes the role in force when it starts, so starting "save keys a" and then
        // "save keys b" gives each its own.
        setEnvironmentVariable (roleVariable, role);

        auto child = std::make_unique<juce::ChildProcess>();
        // This same executable runs only the disabled test; without
        // --gtest_also_run_disabled_tests, gtest would skip it because of its DISABLED_ prefix.
        const juce::StringArray command { juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName(),
                                          "--gtest_also_run_disabled_tests",
                                          "--gtest_filter=SettingsFileOtherProcess.DISABLED_Run" };

        // An empty pointer means the start failed; callers assert that it is not null.
        if (! child->start (command))
            return {};

        return child;
    }

    /** Waits for the other process and tells why it failed, if it did. */
    juce::String failureOf (juce::ChildProcess& child, int timeoutMs = 60000)
    {
        // On timeout the child is killed, and its output so far becomes the reason.
        if (! child.waitForProcessToFinish (timeoutMs))
        {
            child.kill();
            return "did not finish: " + child.readAllProcessOutput();
        }

        const auto output = child.readAllProcessOutput();
        // Exit code 0 alone is not enough: a filter that matched no test also exits 0. The gtest
        // summary line must also be there. An empty result means success, so callers compare
        // against an empty string and print the output otherwise.
        return child.getExitCode() == 0 && output.contains ("[  PASSED  ] 1 test") ? juce::String() : output;
    }

    // These handshake files sit in the settings folder. The fixture deletes "go" so a file left by
    // an earlier run cannot start the children early.
    juce::File readyFile (const juce::String& name)     { return settingsFolder().getChildFile ("ready-" + name); }
    juce::File goFile()                                 { return settingsFolder().getChildFile ("go"); }

    bool waitFor (const juce::File& file, int timeoutMs = 60000)
    {
        // Polls every 5 ms and returns true as soon as the file exists, or false once the timeout
        // has passed.
        for (const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs; ! file.exists();)
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            juce::Thread::sleep (5);
        }

        return true;
    }

    // Each process saves this many times, turn by turn into a few keys of its own (as many
    // as the file takes from others), each time with the turn's number.
    constexpr int savesPerProcess = 150;
    constexpr int keysPerProcess = 9;

    /** The number a key holds once every turn is saved: the last turn that wrote it. */
    int lastTurnFor (int key, int numKeys, int numTurns)
    {
        // Turn i writes key i % numKeys. For key 0 with 9 keys and 150 turns: (149 − 0) / 9 = 16,
        // and 16 × 9 = 144, the last turn below 150 that wrote key 0. For key 5 the same steps
        // give 149.
        return key + ((numTurns - 1 - key) / numKeys) * numKeys;
    }
}

// Runs only as the other process that the tests below start.
TEST (SettingsFileOtherProcess, DISABLED_Run)
{
    // An empty copy means the parent had no such variable, so the child keeps its own.
    for (auto* name : homeVariables)
    {
        const auto value = environmentVariable ("KORVALIN_PARENT_" + juce::String (name));

        if (value.isNotEmpty())
            setEnvironmentVariable (name, value);
    }

    // Rebuilt after the environment is restored, so the store resolves the parent's settings file.
    SettingsStore::deleteInstance();
    const auto role = environmentVariable (roleVariable);

    if (role == "read back")
    {
        const auto expected = roundTripValues();
        // JUCE's own reader is built from the same options and reads independently. Three readers
        // are compared: the store, this reader and SettingsFileText.
        juce::PropertiesFile jucesOwnReader (SettingsStore::getOptions());
        const auto readHere = SettingsFileText::read (settingsFile());

        for (auto& key : expected.getAllKeys())
        {
            SCOPED_TRACE (key);
            // The "missing" default tells an absent key apart from a stored empty value such as
            // pass15.
            EXPECT_EQ (getSettingsFile()->getValue (key, "missing"), expected[key]);
            EXPECT_EQ (jucesOwnReader.getValue (key, "missing"), expected[key]);
            EXPECT_EQ (readHere.values.getValue (key, "missing"), expected[key]);
        }

        // The standalone window reads its audio setup back as XML.
        const auto audioSetup = jucesOwnReader.getXmlValue ("audioSetup");
        // getXmlValue gives nullptr when the value does not parse as XML.
        ASSERT_NE (audioSetup, nullptr);
        EXPECT_EQ (audioSetup->getStringAttribute ("audioOutputDeviceName"), "null & void");
    }
    else if (role.startsWith ("save keys "))
    {
        // Saves keys of its own one by one, as fast as it can, while another process does too.
        const auto prefix = role.fromFirstOccurrenceOf ("save keys ", false, false);
        auto* file = getSettingsFile();
        // Announce readiness, then wait for "go", so both children start their saves together.
        ASSERT_TRUE (readyFile (prefix).create());
        ASSERT_TRUE (waitFor (goFile()));

        for (int i = 0; i < savesPerProcess; ++i)
        {
            // Each saveMerging has to merge in whatever the other process saved in between, or
            // that process's keys would be lost.
            file->setValue (prefix + juce::String (i % keysPerProcess), i);
            SettingsStore::getInstance()->saveMerging ({});
        }
    }
    else
    {
        // Reached when the test is run by hand with disabled tests enabled and no role set.
        FAIL() << "no role: this runs only as another process of the settings file tests";
    }
}

//==============================================================================
class SettingsFileSafety  : public EngineFixture
{
protected:
    // Clears kept copies and "go" left by earlier tests, so the counts below start from zero.
    SettingsFileSafety()
    {
        for (auto& f : keptCopies())
            f.deleteFile();

        goFile().deleteFile();
    }
};

TEST_F (SettingsFileSafety, AFileThatIsNotSafeToParseIsReadAsEmptyAndKept)
{
    // 15 + 4090 + 5 + 4090 = 8200 bytes come before the multi-byte characters, so the PROPERTIES
    // start tag cannot end within the first 8192.
    const auto longAttribute = "<PROPERTIES a=\"" + std::string (4090, 'x') + "\" b=\"" + std::string (4090, 'x')
                                + "\xc3\xa9\xc3\xa9\xc3\xa9\"><VALUE name=\"bright\" val=\"50\"/></PROPERTIES>";

    struct Case { const char* name; juce::MemoryBlock bytes; };
    const Case cases[] = {
        { "processing instruction inside an element", hostileInput ("settings-pi-hang.settings") },
        { "entity that refers to itself",             hostileInput ("settings-recursive-entity.settings") },
        { "invalid UTF-8",                            bytesOf ("<PROPERTIES><VALUE name=\"bright\" val=\"\xff\xff\xff\xff\"/></PROPERTIES>") },
        { "character reference cut off at the end",   bytesOf ("<PROPERTIES><VALUE name=\"bright\" val=\"&#X") },
        { "character reference before a NUL",         bytesOf ("<PROPERTIES><VALUE name=\"bright\" val=\"&#x\0\"/></PROPERTIES>") },
        { "cut off",                                  bytesOf ("<PROPERTIES><VALUE name=\"bright\" val=\"50\"") },
        { "JUCE's binary form",                       bytesOf ("PROP\x01\0\0\0bright\0" "50") },
        { "another document",                         bytesOf ("<OTHER><VALUE name=\"bright\" val=\"50\"/></OTHER>") },
        { "outer tag past JUCE's first 8 KB",         bytesOf (longAttribute) },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();

        // Cleared per case, so exactly one kept copy is expected from each.
        for (auto& f : keptCopies())
            f.deleteFile();

        writeRawSettingsFile (c.bytes);
        auto p = makeProcessor();

        // 100 is the brightness a processor holds with nothing read, as the other tests also
        // expect.
        EXPECT_EQ (p->brightness.load(), 100) << "read as empty";
        EXPECT_EQ (getSettingsFile()->getAllProperties().size(), 0);

        const auto kept = keptCopies();
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock keptBytes;
        kept[0].loadFileAsData (keptBytes);
        EXPECT_EQ (keptBytes, c.bytes);
        // With no earlier kept copy, the bare ".corrupt" name is used.
        EXPECT_EQ (kept[0].getFileName(), "Korvalin.settings.corrupt");

        // The next save writes a new file beside the kept one.
        p->brightness.store (60);
        p->saveSettings();
        EXPECT_EQ (settingsOnDisk()["bright"], "60");
        // The save neither removes the kept copy nor adds another.
        EXPECT_EQ (keptCopies().size(), 1);
    }
}

TEST_F (SettingsFileSafety, AnEarlierKeptCopyIsNotOverwritten)
{
    const auto first = hostileInput ("settings-pi-hang.settings");
    const auto second = hostileInput ("settings-recursive-entity.settings");

    writeRawSettingsFile (first);
    // Opening the store is what checks the file and keeps it. Since writeRawSettingsFile drops the
    // instance, each call opens a fresh store and keeps a copy; the second takes the "-2" name.
    getSettingsFile();
    writeRawSettingsFile (second);
    getSettingsFile();

    juce::MemoryBlock a, b;
    settingsFolder().getChildFile ("Korvalin.settings.corrupt").loadFileAsData (a);
    settingsFolder().getChildFile ("Korvalin.settings.corrupt-2").loadFileAsData (b);
    EXPECT_EQ (a, first);
    EXPECT_EQ (b, second);
}

TEST_F (SettingsFileSafety, AFileMadeUnsafeByAnotherProgramIsKeptAndNotMergedFrom)
{
    auto p = makeProcessor();
    p->wifiSsid = "Studio";
    p->brightness.store (30);
    p->saveSettings();

    // Another program leaves this while the store holds the file.
    const auto hostile = hostileInput ("settings-pi-hang.settings");
    // The file is replaced behind a store that is already open, so only the save that follows can
    // notice it.
    settingsFile().replaceWithData (hostile.getData(), hostile.getSize());
    getSettingsFile()->setValue ("windowX", 5);
    SettingsStore::getInstance()->saveMerging ({});

    // The earlier values come from memory, not from the hostile file, which is kept byte for byte
    // instead of being merged.
    const auto disk = settingsOnDisk();
    EXPECT_EQ (disk["ssid"], "Studio");
    EXPECT_EQ (disk["bright"], "30");
    EXPECT_EQ (disk["windowX"], "5");

    const auto kept = keptCopies();
    ASSERT_EQ (kept.size(), 1);
    juce::MemoryBlock keptBytes;
    kept[0].loadFileAsData (keptBytes);
    EXPECT_EQ (keptBytes, hostile);
}

//==============================================================================
TEST_F (SettingsFileSafety, EveryValueReadsBackExactlyInAnotherProcess)
{
    const auto values = roundTripValues();
    auto* file = getSettingsFile();

    for (auto& key : values.getAllKeys())
        file->setValue (key, values[key]);

    SettingsStore::getInstance()->saveMerging ({});

    // The audio setup is stored as XML, as JUCE stores it; text that only looks like XML is not.
    const auto document = juce::parseXML (settingsFile());
    ASSERT_NE (document, nullptr);

    juce::StringPairArray form;

    // Each name maps to the tag of its value's first child element, or "val" when the value is an
    // attribute.
    for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
        form.set (e->getStringAttribute ("name"), e->getFirstChildElement() != nullptr ? e->getFirstChildElement()->getTagName()
                                                                                      : juce::String ("val"));

    EXPECT_EQ (form["audioSetup"], "DEVICESETUP");
    EXPECT_EQ (form["filterState"], "val");
    EXPECT_EQ (form["pass0"], "val") << "<3you";
    EXPECT_EQ (form["pass1"], "val") << "<x/>tail";
    EXPECT_EQ (form["pass2"], "val") << "<a><?b?>c</a>";
    // Only text that is XML exactly as written becomes a child element; pass0 to pass2 stay
    // attributes.
    EXPECT_EQ (form["pass3"], "a") << "<a/> is XML exactly as written";

    auto other = startOtherProcess ("read back");
    ASSERT_NE (other, nullptr);
    EXPECT_EQ (failureOf (*other), juce::String());
}

TEST_F (SettingsFileSafety, TwoProcessesSavingAtOnceLoseNoKey)
{
    getSettingsFile()->setValue ("first", "here");
    SettingsStore::getInstance()->saveMerging ({});
    // No store in this process holds the file while the two children write it.
    SettingsStore::deleteInstance();

    auto a = startOtherProcess ("save keys a");
    auto b = startOtherProcess ("save keys b");
    ASSERT_TRUE (a != nullptr && b != nullptr);

    // Both start saving together.
    EXPECT_TRUE (waitFor (readyFile ("a")) && waitFor (readyFile ("b")));
    ASSERT_TRUE (goFile().create());

    EXPECT_EQ (failureOf (*a), juce::String());
    EXPECT_EQ (failureOf (*b), juce::String());

    const auto disk = settingsOnDisk();
    // "first" surviving shows neither child dropped a key that was already there.
    EXPECT_EQ (disk["first"], "here");

    for (int k = 0; k < keysPerProcess; ++k)
    {
        // Both processes run the same turns, so a0 and b0 must each end at 144.
        const auto last = juce::String (lastTurnFor (k, keysPerProcess, savesPerProcess));
        EXPECT_EQ (disk["a" + juce::String (k)], last);
        EXPECT_EQ (disk["b" + juce::String (k)], last);
    }
}

TEST_F (SettingsFileSafety, ThreadsOfOneProcessSavingAtOnceLoseNoKey)
{
    // The store is created once here, before any thread, so all threads share one store.
    getSettingsFile();
    std::vector<std::thread> threads;

    constexpr int numThreads = 4, keysPerThread = 4, savesPerThread = 50;

    for (int t = 0; t < numThreads; ++t)
    {
        threads.emplace_back ([t]
        {
            for (int i = 0; i < savesPerThread; ++i)
            {
                // Keys such as "t2.3" belong to one thread, so each key's final value depends only
                // on that thread's turns: 47 for key 3 with 4 keys and 50 saves.
                getSettingsFile()->setValue ("t" + juce::String (t) + "." + juce::String (i % keysPerThread), i);
                SettingsStore::getInstance()->saveMerging ({});
            }
        });
    }

    for (auto& thread : threads)
        thread.join();

    const auto disk = settingsOnDisk();

    for (int t = 0; t < numThreads; ++t)
        for (int k = 0; k < keysPerThread; ++k)
            EXPECT_EQ (disk["t" + juce::String (t) + "." + juce::String (k)],
                       juce::String (lastTurnFor (k, keysPerThread, savesPerThread))) << t << "." << k;
}

//==============================================================================
TEST_F (SettingsFileSafety, AFactoryResetLeavesTheOtherSettingsAsTheFileHoldsThem)
{
    auto p = makeProcessor();
    p->deviceIp = "127.0.0.5";
    p->wifiSsid = "Studio";
    p->wifiPass = "secret";
    p->brightness.store (40);
    p->lampMode.store (1);
    p->studio.store (3);
    p->saveSettings();

    {
        // Another store on the same file, as another program has it, saves its lamp settings.
        SettingsStore other;
        auto* otherFile = other.getFile();
        // The other store puts different lamp values on disk, so the reset below must keep the
        // file's values, not the processor's own 40, 1 and 3.
        otherFile->setValue ("bright", "70");
        otherFile->setValue ("lampMode", "0");
        otherFile->setValue ("studio", "2");
        other.saveMerging ({ "ip", "ssid", "pass", "bright", "lampMode", "studio" });
    }

    // The reset must take ip, ssid and pass off disk and leave the lamp settings as the file holds
    // them.
    p->factoryReset();

    const auto disk = settingsOnDisk();
    EXPECT_FALSE (disk.containsKey ("ip"));
    EXPECT_FALSE (disk.containsKey ("ssid"));
    EXPECT_FALSE (disk.containsKey ("pass"));
    EXPECT_EQ (disk["bright"], "70");
    EXPECT_EQ (disk["lampMode"], "0");
    EXPECT_EQ (disk["studio"], "2");

    // A fresh processor loads what the reset left, so the other store's lamp values come back and
    // the network name is gone.
    auto next = makeProcessor();
    EXPECT_EQ (next->brightness.load(), 70);
    EXPECT_EQ (next->lampMode.load(), 0);
    EXPECT_EQ (next->studio.load(), 2);
    EXPECT_TRUE (next->wifiSsid.isEmpty());
}
