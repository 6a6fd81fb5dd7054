// How a save replaces the settings file, and the lock between processes that every
// read, merge and write of it (and the clean-up of copies beside it) trusts: a save whose
// rename fails changes nothing, a lock that cannot be taken is not held, the file stays
// private, and a chain of links leads where the system leads it.

#include "helpers/EngineFixture.h"

#include "SessionSetupAddress.h"
#include "engine/CrossProcessLock.h"
#include "engine/SettingsFileText.h"

#include <functional>
#include <vector>

#if JUCE_LINUX
 #include <atomic>
 #include <cstdio>
 #include <cstring>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>

namespace
{
    /** What another process's clean-up did to a save: removed its copy between the
        writing and the rename. */
    std::atomic<bool> copiesVanishBeforeTheirRename { false };

    struct CopiesVanishBeforeTheirRename
    {
        CopiesVanishBeforeTheirRename()     { copiesVanishBeforeTheirRename = true; }
        ~CopiesVanishBeforeTheirRename()    { copiesVanishBeforeTheirRename = false; }
    };
}

// The C library's rename as this test program calls it, the product's code included:
// the same rename, but while asked, a save's copy is removed just before it is renamed.
extern "C" int rename (const char* from, const char* to) noexcept
{
    if (copiesVanishBeforeTheirRename.load() && std::strstr (from, ".saving-") != nullptr)
        ::unlink (from);

    return ::renameat (AT_FDCWD, from, AT_FDCWD, to);
}
#endif

namespace
{
    juce::File settingsFile()       { return SettingsStore::getOptions().getDefaultFile(); }
    juce::File settingsFolder()     { return settingsFile().getParentDirectory(); }
    juce::File lockFile()           { return juce::File (settingsFile().getFullPathName() + ".lock"); }
    juce::File home()               { return juce::File::getSpecialLocation (juce::File::userHomeDirectory); }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    juce::Array<juce::File> copiesBeside (const juce::File& file)
    {
        return file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileName() + ".saving-*");
    }

    juce::String brightnessIn (const juce::File& file)
    {
        const auto contents = SettingsFileText::read (file);
        return contents.outcome == SettingsFileText::Contents::Outcome::read ? contents.values.getValue ("bright", "none")
                                                                             : "unread";
    }

   #if JUCE_LINUX
    juce::uint32 permissionBitsOf (const juce::File& file)
    {
        struct stat info {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (juce::uint32) (info.st_mode & 0777) : 0xffffffffu;
    }

    /** This process's umask, for the life of the object. */
    class Umask
    {
    public:
        explicit Umask (mode_t mask)  : previous (::umask (mask)) {}
        ~Umask()                      { ::umask (previous); }

    private:
        const mode_t previous;
    };
   #endif
}

//==============================================================================
class SettingsFileReplace  : public EngineFixture
{
};

TEST_F (SettingsFileReplace, ASaveWhoseCopyIsGoneBeforeItsRenameLeavesTheFileAsItWas)
{
    ASSERT_TRUE (SettingsFileText::write (settingsFile(), keyValues ({ { "ssid", "Studio" }, { "pass", "secret" } })));
    const auto before = bytesOf (settingsFile());

    const auto copy = SettingsFileText::writeCopy (settingsFile(), keyValues ({ { "ssid", "Other" } }));
    ASSERT_TRUE (copy.existsAsFile());
    ASSERT_TRUE (copy.deleteFile());    // as another process's clean-up removed it

    EXPECT_FALSE (SettingsFileText::replaceWithCopy (settingsFile(), copy));
    EXPECT_EQ (bytesOf (settingsFile()), before);

    // With its copy there, the same two steps replace the file, and leave no copy.
    const auto next = SettingsFileText::writeCopy (settingsFile(), keyValues ({ { "ssid", "Other" } }));
    EXPECT_TRUE (SettingsFileText::replaceWithCopy (settingsFile(), next));
    EXPECT_EQ (SettingsFileText::read (settingsFile()).values["ssid"], "Other");
    EXPECT_EQ (copiesBeside (settingsFile()).size(), 0);
}

#if JUCE_LINUX
TEST_F (SettingsFileReplace, ASaveWhoseCopyVanishesKeepsTheFileAndItsChangeForTheNextSave)
{
    auto p = makeProcessor();
    p->wifiSsid = "Studio";
    p->wifiPass = "secret";
    p->saveSettings();
    const auto before = bytesOf (settingsFile());

    {
        const CopiesVanishBeforeTheirRename vanishing;
        p->brightness.store (40);
        p->saveSettings();
    }

    EXPECT_EQ (bytesOf (settingsFile()), before) << "neither emptied nor changed";
    EXPECT_TRUE (getSettingsFile()->needsToBeSaved()) << "the change is still to be saved";

    SettingsStore::getInstance()->saveMerging ({});
    const auto disk = SettingsFileText::read (settingsFile()).values;
    EXPECT_EQ (disk["bright"], "40");
    EXPECT_EQ (disk["ssid"], "Studio");
    EXPECT_EQ (disk["pass"], "secret");
}
#endif

//==============================================================================
#if ! JUCE_WINDOWS
// On Windows the lock is JUCE's named mutex: nothing at the lock file's path matters there.
TEST_F (SettingsFileReplace, ALockThatCannotBeTakenIsNotHeldAndNothingIsWritten)
{
    struct Case
    {
        const char* name;
        std::function<bool()> put;      // puts what stops the lock at its path
    };

    std::vector<Case> cases {
        { "a folder",           [] { return lockFile().createDirectory().wasOk(); } },
        { "a link to a device", [] { return juce::File ("/dev/null").createSymbolicLink (lockFile(), true); } },
       #if JUCE_LINUX
        { "a FIFO",             [] { return ::mkfifo (lockFile().getFullPathName().toRawUTF8(), 0600) == 0; } },
       #endif
    };

   #if JUCE_LINUX
    // Left by a run with sudo. Root opens it whatever its permissions say.
    if (::geteuid() != 0)
        cases.push_back ({ "a file the user cannot open", [] { return lockFile().create().wasOk()
                                                                      && ::chmod (lockFile().getFullPathName().toRawUTF8(), 0) == 0; } });
   #endif

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();
        ASSERT_TRUE (settingsFolder().createDirectory());
        ASSERT_TRUE (c.put());

        CrossProcessLock lock (lockFile());
        EXPECT_FALSE (lock.enter (0));
        EXPECT_FALSE (lock.enter (100));

        auto p = makeProcessor();
        p->brightness.store (40);
        p->saveSettings();
        EXPECT_FALSE (settingsFile().exists()) << "written without the lock";
        EXPECT_TRUE (getSettingsFile()->needsToBeSaved());

        // Once the lock can be taken, the change is saved.
        ASSERT_TRUE (lockFile().isDirectory() ? lockFile().deleteRecursively() : lockFile().deleteFile());
        p->saveSettings();
        EXPECT_EQ (brightnessIn (settingsFile()), "40");
        EXPECT_FALSE (getSettingsFile()->needsToBeSaved());
    }
}
#endif

//==============================================================================
TEST_F (SettingsFileReplace, TheCleanUpRemovesOnlyCopiesThatNoSaveCanStillBeWriting)
{
    struct Case
    {
        const char* name;
        juce::RelativeTime age;
        bool removed;
    };

    const Case cases[] = { { "being written now",        juce::RelativeTime(),              false },
                           { "from a save that stalled", juce::RelativeTime::minutes (9),   false },
                           { "left by a save cut short", juce::RelativeTime::minutes (11),  true },
                           { "from days ago",            juce::RelativeTime::days (3),      true } };

    ASSERT_TRUE (settingsFolder().createDirectory());
    std::vector<juce::File> copies;

    for (auto& c : cases)
    {
        const auto copy = settingsFolder().getChildFile (settingsFile().getFileName() + ".saving-" + juce::Uuid().toString());
        ASSERT_TRUE (copy.replaceWithText (c.name));
        ASSERT_TRUE (copy.setLastModificationTime (juce::Time::getCurrentTime() - c.age));
        copies.push_back (copy);
    }

    auto p = makeProcessor();
    p->brightness.store (40);
    p->saveSettings();
    EXPECT_EQ (brightnessIn (settingsFile()), "40");

    for (size_t i = 0; i < copies.size(); ++i)
        EXPECT_EQ (copies[i].exists(), ! cases[i].removed) << cases[i].name;
}

//==============================================================================
#if JUCE_LINUX
TEST_F (SettingsFileReplace, ANewFileIsPrivateAndAnExistingOneKeepsItsPermissions)
{
    struct Case
    {
        const char* name;
        mode_t umask;
        juce::uint32 existing;      // 0: no file before the save
        juce::uint32 expected;
    };

    const Case cases[] = { { "new, the usual umask",      022, 0,    0600 },
                           { "new, an open umask",        0,   0,    0600 },
                           { "0640, the usual umask",     022, 0640, 0640 },
                           { "0640, a strict umask",      077, 0640, 0640 },
                           { "0604, an open umask",       0,   0604, 0604 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        resetSettings();

        if (c.existing != 0)
        {
            ASSERT_TRUE (SettingsFileText::write (settingsFile(), keyValues ({ { "bright", "30" } })));
            ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), (mode_t) c.existing), 0);
        }

        auto p = makeProcessor();
        p->wifiPass = "secret";

        {
            const Umask mask (c.umask);
            p->saveSettings();
        }

        EXPECT_EQ (SettingsFileText::read (settingsFile()).values["pass"], "secret");
        EXPECT_EQ (permissionBitsOf (settingsFile()), c.expected);
    }
}
#endif

//==============================================================================
#if ! JUCE_WINDOWS
TEST_F (SettingsFileReplace, AChainOfLinksLeadsWhereTheSystemLeadsIt)
{
    const auto real = home().getChildFile ("elsewhere/Korvalin.settings");

    struct Case
    {
        int links;
        bool written;       // past the system's 40 links, the path leads nowhere: never written over
    };

    for (auto c : { Case { 20, true }, Case { 41, false } })
    {
        SCOPED_TRACE (c.links);
        resetSettings();
        real.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (SettingsFileText::write (real, keyValues ({ { "bright", "30" } })));
        ASSERT_TRUE (settingsFolder().createDirectory());

        // The settings file's path is the last link of the chain.
        std::vector<juce::File> chain;
        auto next = real;

        for (int i = 1; i <= c.links; ++i)
        {
            const auto link = i == c.links ? settingsFile() : settingsFolder().getChildFile ("Korvalin.settings.link-" + juce::String (i));
            ASSERT_TRUE (next.createSymbolicLink (link, true));
            chain.push_back (link);
            next = link;
        }

        auto p = makeProcessor();
        EXPECT_EQ (p->brightness.load(), c.written ? 30 : 100);
        p->brightness.store (70);
        p->saveSettings();

        EXPECT_EQ (brightnessIn (real), c.written ? "70" : "30");
        EXPECT_EQ (copiesBeside (real).size(), 0);

        for (auto& link : chain)
            EXPECT_TRUE (link.isSymbolicLink()) << link.getFileName();
    }

    real.getParentDirectory().deleteRecursively();
}
#endif

//==============================================================================
#if JUCE_LINUX
// The simulator, another process, gives the program's settings file its setup address only
// while it holds the program's lock: kept out both by this system's lock and by JUCE's,
// which an earlier version of the program still takes.
TEST_F (SettingsFileReplace, TheSimulatorSeedsTheProgramsFileOnlyUnderItsLock)
{
    const auto programHome = juce::File::createTempFile ("program-home");
    const auto programFile = programHome.getChildFile (".config/Korvalin.settings");
    const auto programLock = juce::File (programFile.getFullPathName() + ".lock");

    ASSERT_TRUE (SettingsFileText::write (programFile, keyValues ({ { "ssid", "Studio" }, { "pass", "secret" } })));
    const auto before = bytesOf (programFile);

    const auto seed = [&]
    {
        juce::ChildProcess simulator;

        if (! simulator.start (juce::StringArray { KORVALIN_LAMP_SIMULATOR, "--setup-address", "127.0.0.3",
                                                   "--seed-program-settings", programFile.getFullPathName() }))
            return -1;

        if (! simulator.waitForProcessToFinish (30000))
        {
            simulator.kill();
            return -2;
        }

        return (int) simulator.getExitCode();
    };

    {
        CrossProcessLock held (programLock);
        ASSERT_TRUE (held.enter (0));
        EXPECT_EQ (seed(), 1) << "seeded while this system's lock is held";
        EXPECT_EQ (bytesOf (programFile), before);
        held.exit();
    }

    {
        juce::InterProcessLock earlierVersion (programLock.getFullPathName());
        ASSERT_TRUE (earlierVersion.enter (0));
        EXPECT_EQ (seed(), 1) << "seeded while JUCE's lock is held";
        EXPECT_EQ (bytesOf (programFile), before);
        earlierVersion.exit();
    }

    EXPECT_EQ (seed(), 0);
    const auto after = SettingsFileText::read (programFile).values;
    EXPECT_EQ (SessionSetupAddress::setupAddressIn (after["filterState"]), "127.0.0.3");
    EXPECT_EQ (after["pass"], "secret");

    programHome.deleteRecursively();
}
#endif
