// What the settings file's path may lead to (a folder, a device, a FIFO, a link), how
// much it and a plug-in state may hold, and that whatever an instance takes in can be
// saved again: no odd path or oversized input may hang the host or stop the saves.

#include "helpers/EngineFixture.h"
#include "helpers/StateBlob.h"

#include "engine/BoundedFileRead.h"
#include "engine/LampProtocol.h"
#include "engine/SettingsFileText.h"

#include <functional>
#include <limits>

#if JUCE_LINUX
 #include <sys/stat.h>
#endif

namespace
{
    using Outcome = SettingsFileText::Contents::Outcome;

    // The path every test here reads, writes or replaces: the default file of the options the
    // store is made with, so the tests and the store always mean the same file.
    juce::File settingsFile()       { return SettingsStore::getOptions().getDefaultFile(); }
    juce::File settingsFolder()     { return settingsFile().getParentDirectory(); }
    juce::File home()               { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    // Searches only the settings folder itself, not its subfolders, and only for files; the tests
    // count kept-aside copies ("*.corrupt*") and leftover saving copies with it.
    juce::Array<juce::File> besideTheFile (const juce::String& pattern)
    {
        return settingsFolder().findChildFiles (juce::File::findFiles, false, pattern);
    }

    // Gives "unread" when the reader did not take the file and "none" when it took the file but
    // found no brightness, so a check can tell a refused file from one that only lacks the key.
    juce::String brightnessIn (const juce::File& file)
    {
        const auto contents = SettingsFileText::read (file);
        return contents.outcome == Outcome::read ? contents.values.getValue ("bright", "none") : "unread";
    }

    // Writes a file that holds the brightness alone, through the same writer the store uses, so a
    // case starts from a file the reader takes.
    bool writeBrightness (const juce::File& file, int brightness)
    {
        return SettingsFileText::write (file, keyValues ({ { "bright", juce::String (brightness).toRawUTF8() } }));
    }

   #if JUCE_LINUX
    bool isFifo (const juce::File& file)
    {
        // stat follows links, so a path that is a link to a FIFO also counts here.
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode);
    }

    juce::File makeFifo()
    {
        // Any FIFO left at this path is removed first, because mkfifo fails on a path that exists;
        // on failure an empty File comes back, and the caller's exists() check then fails the
        // setup.
        const auto fifo = home().getChildFile ("settings.fifo");
        fifo.deleteFile();
        return ::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600) == 0 ? fifo : juce::File();
    }
   #endif

   #if ! JUCE_WINDOWS
    bool linksTo (const juce::File& link, const juce::File& target)
    {
        // True only while the path is still a link to that target, so it fails if a save has put a
        // regular file in the link's place.
        return link.isSymbolicLink() && link.getLinkedTarget() == target;
    }
   #endif

    // The names run other0 to other(count - 1), the same names fileWithOtherKeys writes.
    juce::StringArray otherKeys (int count)
    {
        juce::StringArray keys;

        for (int i = 0; i < count; ++i)
            keys.add ("other" + juce::String (i));

        return keys;
    }

    /** A settings file's text with this many keys of other programs, each holding "1". */
    juce::MemoryBlock fileWithOtherKeys (int count)
    {
        // With a count of 2 this gives other0 and other1, each holding "1", with no XML header.
        juce::MemoryOutputStream text;
        text << "<PROPERTIES>\n";

        for (int i = 0; i < count; ++i)
            text << "  <VALUE name=\"other" << i << "\" val=\"1\"/>\n";

        text << "</PROPERTIES>\n";
        return text.getMemoryBlock();
    }

    /** The longest WiFi text an instance takes, of the characters the file and the state
        write at the greatest length ("&#1114111;"). */
    juce::String longestWifiText()
    {
        // The length in characters is exactly the bound an instance takes, while each character is
        // one the file and the state write at their greatest length.
        return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) 0x10ffff),
                                             LampProtocol::maxWifiTextLength);
    }
}

//==============================================================================
class SettingsFileBounds  : public EngineFixture
{
protected:
    /** What a second instance in this process starts with: the store's own copy. */
    int brightnessOfANewInstance()
    {
        // A fresh processor reads nothing from disk itself, so its brightness shows what the
        // shared store holds in memory.
        return makeProcessor()->brightness.load();
    }
};

TEST_F (SettingsFileBounds, EachKindOfPathThroughANewStore)
{
    // A target outside the settings folder, for the link case; it is removed before each case and
    // once more at the end.
    const auto elsewhere = home().getChildFile ("elsewhere/Korvalin.settings");

    struct Case
    {
        const char* name;
        std::function<bool()> put;          // puts something at the settings file's path
        // 100 is the brightness an instance starts with when it reads nothing, as every case that
        // leads nowhere readable expects.
        int brightnessRead;
        bool written;                       // a save reaches the file the path leads to
        std::function<bool()> asPut;        // the path is still as it was put
    };

    // A folder, /dev/zero and a FIFO must never be written to, and each must still stand there
    // after a save; only a missing folder may come back as a regular file, which the save makes.
    const std::vector<Case> cases {
        { "a regular file",       [] { return writeBrightness (settingsFile(), 30); },
                                  30, true, [] { return settingsFile().existsAsFile() && ! settingsFile().isSymbolicLink(); } },
        { "a missing folder",     [] { return settingsFolder().deleteRecursively(); },
                                  100, true, [] { return settingsFile().existsAsFile(); } },
        { "a folder",             [] { return settingsFile().createDirectory().wasOk(); },
                                  100, false, [] { return settingsFile().isDirectory()
                                                          && settingsFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0; } },
       #if ! JUCE_WINDOWS
        { "a link to a regular file", [&] { return writeBrightness (elsewhere, 30) && elsewhere.createSymbolicLink (settingsFile(), true); },
                                  30, true, [&] { return linksTo (settingsFile(), elsewhere); } },
       #endif
       #if JUCE_LINUX
        { "a link to /dev/zero",  [] { return juce::File ("/dev/zero").createSymbolicLink (settingsFile(), true); },
                                  100, false, [] { return linksTo (settingsFile(), juce::File ("/dev/zero")); } },
        { "a FIFO",               [] { return ::mkfifo (settingsFile().getFullPathName().toRawUTF8(), 0600) == 0; },
                                  100, false, [] { return isFifo (settingsFile()); } },
        { "a link to a FIFO",     [] { const auto fifo = makeFifo(); return fifo.exists() && fifo.createSymbolicLink (settingsFile(), true); },
                                  100, false, [] { return settingsFile().isSymbolicLink() && isFifo (settingsFile().getLinkedTarget()); } },
       #endif
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Every case starts from an empty folder and no stale link target, so whatever one case
        // puts at the path cannot reach the next.
        resetSettings();
        elsewhere.getParentDirectory().deleteRecursively();
        settingsFolder().createDirectory();
        // If a case cannot be set up, the whole test stops here instead of checking a path that
        // was never put.
        ASSERT_TRUE (c.put());

        // Made without waiting and without reading on and on.
        auto p = makeProcessor();
        EXPECT_EQ (p->brightness.load(), c.brightnessRead);

        // A brightness no case reads, so the check below shows whether the save reached the file.
        p->brightness.store (70);
        p->saveSettings();

        // On a case where the path cannot be written, the save must leave the folder, device or
        // FIFO as it was; on the others it writes 70.
        EXPECT_TRUE (c.asPut());
        EXPECT_EQ (brightnessIn (settingsFile()), c.written ? "70" : "unread");
        EXPECT_EQ (besideTheFile ("*.corrupt*").size(), 0) << "nothing to keep aside";

        // The process goes on from memory where it cannot write.
        EXPECT_EQ (brightnessOfANewInstance(), 70);
    }

    // The link target lies outside the settings folder, so it is cleared here after the last case
    // as it was before each one.
    elsewhere.getParentDirectory().deleteRecursively();
}

#if JUCE_LINUX
TEST_F (SettingsFileBounds, ARefusedFileThatCannotBeMovedAsideIsLeftAsItIs)
{
    // A regular file that is not a settings file, on a file system where nothing moves.
    const juce::File unmovable ("/proc/version");
    // The link puts a readable regular file, which is not a settings file, at the settings path.
    ASSERT_TRUE (settingsFolder().createDirectory());
    ASSERT_TRUE (unmovable.createSymbolicLink (settingsFile(), true));

    auto p = makeProcessor();
    // The file is refused without being taken, so the instance keeps the starting brightness.
    EXPECT_EQ (p->brightness.load(), 100) << "read as empty";

    p->brightness.store (70);
    p->saveSettings();
    // A merging save with no new values is a second way to write; it too must leave the link in
    // place.
    SettingsStore::getInstance()->saveMerging ({});

    EXPECT_TRUE (linksTo (settingsFile(), unmovable)) << "not written over";
    EXPECT_EQ (besideTheFile ("*.corrupt*").size(), 0);
    // The value that could not be written still reaches a new instance from memory.
    EXPECT_EQ (brightnessOfANewInstance(), 70);
}
#endif

TEST_F (SettingsFileBounds, CopiesThatAWriteCutShortLeftAreRemovedByTheNextSave)
{
    // As a process killed an hour ago while saving left them: complete copies, password included.
    const auto copyText = SettingsFileText::createText (keyValues ({ { "pass", "secret" } }));
    const auto stale = juce::Uuid().toString();
    // Both names are the settings file's name, "saving-" and a whole UUID; only these two may be
    // removed.
    const juce::StringArray ours { "Korvalin.settings.saving-" + stale, "Korvalin.settings.saving-" + juce::Uuid().toString() };
    // Each name differs from ours in one way: a suffix one character short, a suffix that is not a
    // UUID, another program's file name, or a different pattern.
    const juce::StringArray notOurs { "Korvalin.settings.saving-" + stale.substring (1), "Korvalin.settings.saving-notours",
                                      "Other.settings.saving-" + stale, "Korvalin_temp0123456789abcdef.settings" };

    settingsFolder().createDirectory();

    // Each copy is written whole and dated an hour back; the assert stops the test if either step
    // fails.
    for (auto& name : ours)
        ASSERT_TRUE (settingsFolder().getChildFile (name).replaceWithData (copyText.getData(), copyText.getSize())
                      && settingsFolder().getChildFile (name).setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    for (auto& name : notOurs)
        ASSERT_TRUE (settingsFolder().getChildFile (name).replaceWithText ("not the store's"));

    auto p = makeProcessor();
    p->brightness.store (70);
    p->saveSettings();

    // The save removes both leftover copies even though nothing of theirs is read.
    for (auto& name : ours)
        EXPECT_FALSE (settingsFolder().getChildFile (name).exists()) << name;

    for (auto& name : notOurs)
        EXPECT_TRUE (settingsFolder().getChildFile (name).exists()) << name;

    EXPECT_EQ (brightnessIn (settingsFile()), "70");
    // The two left are the names one character short and "notours", both of which match this
    // pattern; a third file would be the save's own copy left behind.
    EXPECT_EQ (besideTheFile ("Korvalin.settings.saving-*").size(), 2) << "a save leaves no copy of its own";
}

//==============================================================================
TEST_F (SettingsFileBounds, AFileWithinEveryBoundIsReadAndOneBeyondIsRefused)
{
    auto systemKeys = SettingsFileText::systemKeys();
    auto allowed = systemKeys;
    // The allowed keys are the program's own keys plus exactly maxOtherKeys keys of other
    // programs.
    allowed.addArray (otherKeys (SettingsFileText::maxOtherKeys));

    // The largest value an entry of that name takes, in the writer's form; the window's
    // plug-in state only in the form JUCE writes it.
    const auto fill = [] (const juce::String& key, size_t entryBytes)
    {
        // The room for the value is the entry's bytes minus the empty markup (23 characters) and
        // the key; with a bound of 100 bytes and the key "other0" the room would be 100 - 23 - 6 =
        // 71.
        const auto room = (int) entryBytes - juce::String ("<VALUE name=\"\" val=\"\"/>").length() - key.length();

        // Plain "x" is one byte in UTF-8, so the value fills the room exactly.
        if (key != "filterState")
            return juce::String::repeatedString ("x", room);

        // JUCE's form is the byte count, a dot and the data, so its length does not grow evenly
        // with the block; counting down finds the largest zeroed block whose encoding still fits
        // the room.
        for (auto size = (size_t) room;; --size)
        {
            const auto encoded = juce::MemoryBlock (size, true).toBase64Encoding();

            if (encoded.length() <= room)
                return encoded;
        }
    };

    // Keys compare with case, as the reader's keys do.
    juce::StringPairArray full (false);

    for (auto& key : allowed)
        full.set (key, fill (key, SettingsFileText::maxEntryBytes));

    auto oneEntryTooLarge = full;
    // Only other0 grows, by one byte past its bound; every other entry stays at its largest.
    oneEntryTooLarge.set ("other0", fill ("other0", SettingsFileText::maxEntryBytes + 1));

    const auto asBytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    // Outside the entries, where the reader takes nothing, but JUCE's parser still goes.
    const auto withAttributes = [&] (int count, int bytesAtLeast)
    {
        juce::MemoryOutputStream text;
        text << "<PROPERTIES><VALUE name=\"bright\" val=\"50\"/><X";

        // The VALUE entry already holds two attributes, so count + 2 is the file's total; with a
        // byte goal the loop goes on past the count until the text is at least that long.
        for (int i = 0; i < count || (int) text.getDataSize() < bytesAtLeast; ++i)
            text << " a" << juce::String::toHexString (i) << "=\"\"";

        text << "/></PROPERTIES>";
        return text.getMemoryBlock();
    };

    const auto withElements = [&] (int count)
    {
        // PROPERTIES and VALUE are two elements, so count - 2 more make count in all; a count of 5
        // gives three X elements.
        return asBytes ("<PROPERTIES><VALUE name=\"bright\" val=\"50\"/>"
                        + juce::String::repeatedString ("<X/>", count - 2) + "</PROPERTIES>");
    };

    struct Case { const char* name; juce::MemoryBlock text; Outcome outcome; };

    // A key past the count and an entry past its size leave the file read, with that entry
    // dropped; too many keys, attributes or elements in all refuse the whole file.
    const Case cases[] = {
        { "every key at its largest",         SettingsFileText::createText (full),                          Outcome::read },
        { "one key more of another program",  fileWithOtherKeys (SettingsFileText::maxOtherKeys + 1), Outcome::read },
        { "thirty thousand keys",             fileWithOtherKeys (30000),                      Outcome::refused },
        { "one entry too large",              SettingsFileText::createText (oneEntryTooLarge),              Outcome::read },
        { "attributes at the bound",          withAttributes (SettingsFileText::fileLimits.maxAttributes - 2, 0), Outcome::read },
        { "one attribute beyond",             withAttributes (SettingsFileText::fileLimits.maxAttributes - 1, 0), Outcome::refused },
        { "ninety thousand attribute names",  withAttributes (0, 1000000),                                  Outcome::refused },
        { "elements at the bound",            withElements (SettingsFileText::fileLimits.maxElements),     Outcome::read },
        { "one element beyond",               withElements (SettingsFileText::fileLimits.maxElements + 1), Outcome::refused },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (SettingsFileText::parse (c.text).outcome, c.outcome);
    }

    // Past a bound of its own, an entry is dropped alone.
    const auto pastTheCount = SettingsFileText::parse (fileWithOtherKeys (SettingsFileText::maxOtherKeys + 1));
    // The keys run other0 to other20, so the last key, the one past the count, is the one dropped.
    EXPECT_EQ (pastTheCount.dropped, juce::StringArray ("other20"));
    EXPECT_EQ (pastTheCount.values.size(), SettingsFileText::maxOtherKeys);

    const auto tooLargeEntry = SettingsFileText::parse (SettingsFileText::createText (oneEntryTooLarge));
    EXPECT_EQ (tooLargeEntry.dropped, juce::StringArray ("other0"));
    // Every allowed key but the oversized other0 is kept.
    EXPECT_EQ (tooLargeEntry.values.size(), allowed.size() - 1);

    // Through a store: the full file is taken whole, saved and read back unchanged.
    settingsFolder().createDirectory();
    ASSERT_TRUE (SettingsFileText::write (settingsFile(), full));

    auto p = makeProcessor();
    // The store takes every key of the full file, none dropped.
    EXPECT_EQ (getSettingsFile()->getAllProperties().size(), allowed.size());
    p->brightness.store (70);
    p->saveSettings();

    const auto back = SettingsFileText::read (settingsFile());
    ASSERT_EQ (back.outcome, Outcome::read);
    EXPECT_EQ (back.values["bright"], "70");
    // Another program's value at its largest comes back unchanged after the store's own save.
    EXPECT_EQ (back.values["other19"], full["other19"]);

    // A file past the text bound is not read to its end, only refused.
    juce::MemoryBlock tooLarge (SettingsFileText::fileLimits.maxTextBytes + 1, true);
    // The bytes are all zero, so the reader has nothing to take even if it went on; the check is
    // that the size alone refuses it.
    ASSERT_TRUE (settingsFile().replaceWithData (tooLarge.getData(), tooLarge.getSize()));
    EXPECT_EQ (SettingsFileText::read (settingsFile()).outcome, Outcome::refused);
}

TEST_F (SettingsFileBounds, AStateBeyondTheBoundsChangesNothing)
{
    juce::MemoryOutputStream distinctAttributes;
    // The brightness of 42 shows whether the state was applied, whatever follows it.
    distinctAttributes << "<VantuState brightness=\"42\"";

    // The names a0, a1, ... in hex never repeat, so the text grows to a megabyte of distinct
    // attributes.
    for (int i = 0; distinctAttributes.getDataSize() < 1000000; ++i)
        distinctAttributes << " a" << juce::String::toHexString (i) << "=\"\"";

    distinctAttributes << "/>";

    const auto wifiName = [] (int length)
    {
        return "<VantuState brightness=\"42\" wifiSsid=\"" + juce::String::repeatedString ("n", length) + "\"/>";
    };

    const auto withAttributes = [] (int count)
    {
        juce::MemoryOutputStream text;
        // brightness and wifiSsid are the first two attributes, so the loop from 2 adds count - 2
        // more; a count of 5 adds a2, a3 and a4.
        text << "<VantuState brightness=\"42\" wifiSsid=\"" << juce::String::repeatedString ("n", LampProtocol::maxWifiTextLength) << "\"";

        for (int i = 2; i < count; ++i)
            text << " a" << i << "=\"\"";

        text << "/>";
        return text.toString();
    };

    struct Case { const char* name; juce::String text; bool applied; };

    const Case cases[] = {
        { "attributes at the bound",        withAttributes (StoredTextCheck::stateLimits.maxAttributes),     true },
        { "one attribute beyond",           withAttributes (StoredTextCheck::stateLimits.maxAttributes + 1), false },
        { "the longest WiFi name",          wifiName (LampProtocol::maxWifiTextLength),      true },
        { "a WiFi name one longer",         wifiName (LampProtocol::maxWifiTextLength + 1),  false },
        { "a half-million WiFi name",       wifiName (524160),                                false },
        { "ninety thousand attribute names", distinctAttributes.toString(),                   false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets its own processor, so a state applied in one case cannot be seen in the
        // next.
        auto p = makeProcessor();
        const auto blob = stateBlob (c.text);
        p->setStateInformation (blob.getData(), (int) blob.getSize());

        // A refused state changes nothing: the brightness stays 100 and the WiFi name stays empty,
        // never half applied.
        EXPECT_EQ (p->brightness.load(), c.applied ? 42 : 100);
        EXPECT_EQ (p->wifiSsid.length(), c.applied ? LampProtocol::maxWifiTextLength : 0);
    }
}

TEST_F (SettingsFileBounds, WifiDetailsInTheFileLongerThanAnInstanceTakesCountAsNone)
{
    juce::StringPairArray values (false);
    // The name is at its longest and is taken.
    values.set ("ssid", juce::String::repeatedString ("n", LampProtocol::maxWifiTextLength));
    // The password is one character past its bound.
    values.set ("pass", juce::String::repeatedString ("p", LampProtocol::maxWifiTextLength + 1));
    settingsFolder().createDirectory();
    ASSERT_TRUE (SettingsFileText::write (settingsFile(), values));

    auto p = makeProcessor();
    EXPECT_EQ (p->wifiSsid, values["ssid"]);
    // Only the password that is too long counts as none; the name beside it is still taken.
    EXPECT_EQ (p->wifiPass, "");
}

//==============================================================================
TEST_F (SettingsFileBounds, TheLargestValuesAnInstanceTakesAreSavedAndReadBack)
{
    // The longest WiFi details, through a project, the settings file and the standalone
    // window's copy of the state.
    auto first = makeProcessor();
    first->deviceIp = "127.255.255.254";
    first->setupIp = "127.255.255.253";
    // The smallest int, an extreme of what the port field can hold.
    first->setupPort = std::numeric_limits<int>::min();
    first->wifiSsid = longestWifiText();
    first->wifiPass = longestWifiText();

    juce::MemoryBlock state;
    // The state of the first instance, as a project saves it.
    first->getStateInformation (state);

    auto p = makeProcessor();
    p->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (p->wifiSsid, first->wifiSsid) << "the state is taken";

    // The state stored as the window keeps it, in JUCE's base64 form, beside the WiFi details.
    getSettingsFile()->setValue ("filterState", state.toBase64Encoding());
    // A path of 500 nested folders, to check that a long path is written along with the largest
    // state.
    getSettingsFile()->setValue ("lastStateFile", home().getChildFile (juce::String::repeatedString ("folder/", 500) + "session.state").getFullPathName());
    p->saveSettings();

    // With the store gone, the next instance and read start from what is on disk.
    SettingsStore::deleteInstance();
    const auto back = SettingsFileText::read (settingsFile());
    ASSERT_EQ (back.outcome, Outcome::read);
    // The window's copy comes back byte for byte.
    EXPECT_EQ (back.values["filterState"], state.toBase64Encoding());

    auto next = makeProcessor();
    EXPECT_EQ (next->wifiSsid, first->wifiSsid);
    // Both WiFi texts survive the file's round trip at their largest.
    EXPECT_EQ (next->wifiPass, first->wifiPass);
}

TEST_F (SettingsFileBounds, AValueTooLargeForTheFileDoesNotStopTheSaves)
{
    auto p = makeProcessor();
    // The file first holds a short path, so the check below can see that it stays.
    getSettingsFile()->setValue ("lastStateFile", "/tmp/session.state");
    p->saveSettings();

    // The window hands over a path far longer than any the file takes.
    const auto tooLong = "/tmp/" + juce::String::repeatedString ("x", 300000);
    // Only the store's memory holds this path; the saves below must go on without writing it.
    getSettingsFile()->setValue ("lastStateFile", tooLong);

    for (int brightness : { 40, 41 })
    {
        p->brightness.store (brightness);
        p->saveSettings();
        // Each save reaches the file, so the value that cannot be written blocks neither the first
        // save after it nor the next.
        EXPECT_EQ (brightnessIn (settingsFile()), juce::String (brightness));
    }

    // The file keeps the value it had before the path that was too long.
    EXPECT_EQ (SettingsFileText::read (settingsFile()).values["lastStateFile"], "/tmp/session.state") << "kept as it was";
    EXPECT_EQ (getSettingsFile()->getValue ("lastStateFile"), tooLong) << "kept in memory";
    // The store counts the save as done although that one value was left out.
    EXPECT_FALSE (getSettingsFile()->needsToBeSaved());
}

TEST_F (SettingsFileBounds, ASaveThatCannotWriteKeepsItsChangeForTheNext)
{
    // The folder cannot be made: a file stands where it belongs.
    ASSERT_TRUE (settingsFolder().deleteRecursively());
    // A file standing at the folder's path keeps the folder from being made.
    ASSERT_TRUE (settingsFolder().replaceWithText ("in the way"));

    auto p = makeProcessor();
    p->brightness.store (40);
    p->saveSettings();
    // The failed save leaves its change pending in the store.
    EXPECT_TRUE (getSettingsFile()->needsToBeSaved());

    // With the blocking file gone, the next save can make the folder.
    ASSERT_TRUE (settingsFolder().deleteFile());
    p->lampMode.store (1);
    p->saveSettings();

    const auto disk = SettingsFileText::read (settingsFile());
    EXPECT_EQ (disk.values["bright"], "40");
    // The second save writes the brightness the first could not, beside its own change.
    EXPECT_EQ (disk.values["lampMode"], "1");
}
