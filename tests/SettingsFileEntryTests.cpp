// One entry of the settings file that the program cannot take (a plug-in state the window
// would decode into gigabytes, an audio setup that would hang its parser, a key past the
// count, an entry too large) costs that entry alone, never the lamp's settings beside it;
// the file as it was is kept. And what a studio really writes fits.

#include "helpers/EngineFixture.h"

#include "engine/SettingsFileText.h"
#include "tools/lamp-simulator/SessionSetupAddress.h"

namespace
{
    using Outcome = SettingsFileText::Contents::Outcome;

    // The same file the store reads and saves by default.
    juce::File settingsFile()       { return SettingsStore::getOptions().getDefaultFile(); }

    // Only the settings folder itself is searched, for copies of the file kept aside.
    juce::Array<juce::File> keptCopies()
    {
        return settingsFile().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*.corrupt*");
    }

    juce::MemoryBlock fileWith (const juce::String& entries)
    {
        // Every case file holds the IP and the brightness, so each test can check that they
        // survive whatever entry it adds.
        const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                          "  <VALUE name=\"ip\" val=\"127.0.0.1\"/>\n  <VALUE name=\"bright\" val=\"50\"/>\n"
                          + entries + "</PROPERTIES>\n";
        // The bytes exactly as UTF-8, with no terminating zero.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::String entry (const juce::String& key, const juce::String& value)
    {
        // Built through XmlElement so the value is escaped as JUCE writes it, on one line.
        juce::XmlElement e ("VALUE");
        e.setAttribute ("name", key);
        e.setAttribute ("val", value);
        return "  " + e.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()) + "\n";
    }

    juce::String otherProgramsKeys (int count)
    {
        juce::String entries;

        for (int i = 0; i < count; ++i)
            entries << entry ("other" + juce::String (i), "1");

        return entries;
    }

    bool writeSettingsBytes (const juce::MemoryBlock& bytes)
    {
        // Makes the folder if needed; false if either step fails.
        return settingsFile().getParentDirectory().createDirectory()
            && settingsFile().replaceWithData (bytes.getData(), bytes.getSize());
    }

    /** Saves this brightness at once, and reads the file back as the next start would. */
    SettingsFileText::Contents savedWithBrightness (VantuAudioProcessor& p, int brightness)
    {
        p.brightness.store (brightness);
        p.saveSettings();

        // Read straight from disk, not from the store's memory.
        auto disk = SettingsFileText::read (settingsFile());
        EXPECT_EQ (disk.outcome, Outcome::read);
        EXPECT_EQ (disk.values["bright"], juce::String (brightness));
        return disk;
    }

    // JUCE's form for a fixed 13-byte block: its byte count, a dot and the base64 data.
    const juce::String windowState = juce::MemoryBlock ("VC2!\x04\0\0\0<a/>", 13).toBase64Encoding();

    /** The audio setup JUCE's standalone window writes, with this many MIDI inputs named
        and identified as Windows names them. */
    juce::String audioSetupWithMidiInputs (int count)
    {
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "Windows Audio");
        setup.setAttribute ("audioOutputDeviceName", "Speakers (Studio Interface 18i20)");
        setup.setAttribute ("audioInputDeviceName", "Line In 1-2 (Studio Interface 18i20)");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        setup.setAttribute ("audioDeviceInChans", juce::String::repeatedString ("1", 18));

        for (int i = 0; i < count; ++i)
        {
            auto* input = setup.createNewChildElement ("MIDIINPUT");
            input->setAttribute ("name", "Keyboard Controller 88 MIDI Port " + juce::String (i + 1));
            // Each identifier differs by its hex number, so no two inputs are alike.
            input->setAttribute ("identifier", "\\\\?\\SWD#MMDEVAPI#MIDII_" + juce::String::toHexString (0x2a7f0a00 + i)
                                                 + ".P_0000#{6dc23320-ab33-4ce4-80d4-bbb3ebbf2814}");
        }

        return setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
}

class SettingsFileEntries  : public EngineFixture
{
};

//==============================================================================
TEST_F (SettingsFileEntries, TheWindowsStateIsTakenOnlyInTheFormJuceWrites)
{
    struct Case { const char* name; juce::String value; bool taken; };

    // Only JUCE's form is taken: a byte count the data really holds and no more than a state may
    // hold; an empty value is taken, and plain base64 without the count and dot is not.
    const Case cases[] = {
        { "as JUCE writes it",            windowState,                                           true },
        { "empty",                        {},                                                    true },
        { "declaring -1",                 "-1.",                                                 false },
        { "declaring two gigabytes",      "2147483647.AAAA",                                     false },
        { "declaring more than it holds", "99" + windowState.fromFirstOccurrenceOf (".", true, false), false },
        { "declaring more than a state",  juce::String (SettingsFileText::maxStoredStateBytes + 1) + ".",  false },
        { "standard base64",              "VkMyIQQAAAA8YS8+AA==",                                false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each value sits in a file that also holds the IP and the brightness.
        const auto contents = SettingsFileText::parse (fileWith (entry ("filterState", c.value)));

        ASSERT_EQ (contents.outcome, Outcome::read);
        EXPECT_EQ (contents.values.containsKey ("filterState"), c.taken);
        EXPECT_EQ (contents.dropped.contains ("filterState"), ! c.taken);
        // Dropping the state never costs the brightness beside it.
        EXPECT_EQ (contents.values["bright"], "50");
    }
}

TEST_F (SettingsFileEntries, AnEntryThatCannotBeTakenIsDroppedAloneAndTheFileKept)
{
    struct Case { const char* name; juce::String entries; const char* dropped; };

    // "other20" is the key past the count, as the keys run other0 to other20.
    const Case cases[] = {
        { "the window's state declaring -1",         entry ("filterState", "-1."),                             "filterState" },
        { "an audio setup that would hang the window", entry ("audioSetup", "<a><?b?>c</a>"),                 "audioSetup" },
        { "a key past the count",                    otherProgramsKeys (SettingsFileText::maxOtherKeys + 1),  "other20" },
        { "an entry too large",                      entry ("other", juce::String::repeatedString ("x", (int) SettingsFileText::maxEntryBytes)), "other" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();
        // The WiFi name shows that a setting beside the dropped entry is still taken.
        const auto original = fileWith (entry ("ssid", "Studio") + c.entries);
        ASSERT_TRUE (writeSettingsBytes (original));

        auto p = makeProcessor();
        EXPECT_EQ (p->deviceIp, "127.0.0.1");
        EXPECT_EQ (p->wifiSsid, "Studio");
        EXPECT_EQ (p->brightness.load(), 50);
        // The dropped entry never reaches the store's memory.
        EXPECT_FALSE (getSettingsFile()->containsKey (c.dropped));

        // The next save leaves the entry out, once the file as it was is kept.
        const auto disk = savedWithBrightness (*p, 60);
        EXPECT_EQ (disk.values["ssid"], "Studio");
        EXPECT_FALSE (disk.values.containsKey (c.dropped));
        // The saved file now holds nothing the reader would drop.
        EXPECT_TRUE (disk.dropped.isEmpty());

        const auto kept = keptCopies();
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock keptBytes;
        kept[0].loadFileAsData (keptBytes);
        // Exactly one copy is kept, byte for byte the file as it was.
        EXPECT_EQ (keptBytes, original);

        savedWithBrightness (*p, 70);
        // A second save keeps no further copy.
        EXPECT_EQ (keptCopies().size(), 1);
    }
}

TEST_F (SettingsFileEntries, AStudioWithManyMidiInputsKeepsItsAudioSetup)
{
    const auto audioSetup = audioSetupWithMidiInputs (150);
    // 150 inputs take the setup past 16 KiB.
    ASSERT_GT (audioSetup.getNumBytesAsUTF8(), 16u * 1024);

    auto p = makeProcessor();
    p->deviceIp = "127.0.0.1";
    getSettingsFile()->setValue ("audioSetup", audioSetup);
    p->saveSettings();

    const auto disk = SettingsFileText::read (settingsFile());
    ASSERT_EQ (disk.outcome, Outcome::read);
    // The whole setup comes back unchanged.
    EXPECT_EQ (disk.values["audioSetup"], audioSetup);
    EXPECT_EQ (disk.values["ip"], "127.0.0.1");

    // And a new process takes it, with the lamp's settings.
    SettingsStore::deleteInstance();
    // A new store reads the setup from disk.
    EXPECT_EQ (getSettingsFile()->getValue ("audioSetup"), audioSetup);
    EXPECT_EQ (makeProcessor()->deviceIp, "127.0.0.1");
}

TEST_F (SettingsFileEntries, KeysPastTheCountInMemoryDoNotStopTheSaves)
{
    // The file already holds the full count of other programs' keys.
    const auto original = fileWith (otherProgramsKeys (SettingsFileText::maxOtherKeys));
    ASSERT_TRUE (writeSettingsBytes (original));

    auto p = makeProcessor();

    // Three new keys join in memory, past the count.
    for (int i = 0; i < 3; ++i)
        getSettingsFile()->setValue ("new" + juce::String (i), "1");

    const auto disk = savedWithBrightness (*p, 80);
    EXPECT_EQ (disk.values["other19"], "1");
    // The save writes the file's own keys and leaves the new ones out.
    EXPECT_FALSE (disk.values.containsKey ("new0"));
    EXPECT_EQ (getSettingsFile()->getValue ("new0"), "1") << "kept in memory";
}

TEST_F (SettingsFileEntries, TheSimulatorSeedsOverAStateItCannotDecode)
{
    const auto original = fileWith (entry ("filterState", "-1."));
    ASSERT_TRUE (writeSettingsBytes (original));

    // The state the simulator cannot decode is replaced, not refused.
    ASSERT_TRUE (SessionSetupAddress::apply (settingsFile(), "127.0.0.2"));

    const auto disk = SettingsFileText::read (settingsFile());
    ASSERT_EQ (disk.outcome, Outcome::read);
    EXPECT_EQ (SessionSetupAddress::setupAddressIn (disk.values["filterState"]), "127.0.0.2");
    EXPECT_EQ (disk.values["bright"], "50");
    // The file as it was is kept aside once.
    ASSERT_EQ (keptCopies().size(), 1);
    EXPECT_EQ (keptCopies()[0].loadFileAsString(), original.toString());
    // Neither an undecodable state nor one declaring two gigabytes gives an address.
    EXPECT_EQ (SessionSetupAddress::setupAddressIn ("-1."), "");
    EXPECT_EQ (SessionSetupAddress::setupAddressIn ("2147483647.AAAA"), "");
}
