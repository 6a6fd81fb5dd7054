#include "SettingsStore.h"

#include "SettingsFileText.h"

JUCE_IMPLEMENT_SINGLETON (SettingsStore)

namespace
{
    constexpr int pollIntervalMs = 500;

    // Another process holds the file only for one read, merge and write.
    constexpr int waitForOthersMs = 1000;
    constexpr int waitForOthersAtExitMs = 5000;

    bool sameEntry (const juce::StringPairArray& a, const juce::StringPairArray& b, const juce::String& key)
    {
        const bool inA = a.containsKey (key);
        return inA == b.containsKey (key) && (! inA || a[key] == b[key]);
    }

    // Each file has a lock of its own: on Linux and macOS a file beside the settings, which
    // goes with them. Earlier versions gave JUCE's InterProcessLock this very path (JUCE
    // takes an absolute name as the file itself), so they and this one keep each other out.
    juce::File lockFileFor (const juce::File& file)
    {
        return juce::File (file.getFullPathName() + ".lock");
    }

    using HeldAcrossProcesses = CrossProcessLock::ScopedHold;
}

SettingsStore::SettingsStore()
    : path (getOptions().getDefaultFile()),
      otherProcesses (lockFileFor (path))
{
    auto options = getOptions();
    options.millisecondsBeforeSaving = -1;    // this store schedules the delayed save, merged
    options.doNotSave = true;                 // and writes the file itself, never through JUCE's writer

    // No file of its own: JUCE would read it when the object is made, through its own
    // parser, and wait for ever on a FIFO or read /dev/zero without end.
    file = std::make_unique<juce::PropertiesFile> (juce::File(), options);

    {
        // Reading is safe without the lock too; with it, no other process replaces the file
        // between the check and the read, or sets aside one that it has just written.
        const HeldAcrossProcesses held (otherProcesses, waitForOthersMs);
        const auto onDisk = SettingsFileText::read (path);

        if (onDisk.outcome == SettingsFileText::Contents::Outcome::read)
        {
            file->getAllProperties() = onDisk.values;

            // What the reader dropped leaves the file with the next save, which keeps a
            // copy of the file as it was: soon, so the copy is made once, not at each start.
            if (! onDisk.dropped.isEmpty())
                file->setNeedsToBeSaved (true);
        }
        else if (onDisk.outcome == SettingsFileText::Contents::Outcome::refused)
            SettingsFileText::keepAside (path);    // if it cannot be moved, saves leave it be
    }

    lastSeenOnDisk = file->getAllProperties();

    // Polled rather than listened to: in a plug-in, the host may call in on a thread other
    // than the one that runs the framework's messages.
    startTimer (pollIntervalMs);
}

SettingsStore::~SettingsStore()
{
    stopTimer();
    save ({}, waitForOthersAtExitMs);
    clearSingletonInstance();
}

juce::PropertiesFile* SettingsStore::getFile()
{
    return file.get();
}

juce::PropertiesFile::Options SettingsStore::getOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Korvalin";
    options.filenameSuffix = "settings";
    options.osxLibrarySubFolder = "Application Support";
   #if JUCE_LINUX || JUCE_BSD
    options.folderName = "~/.config";    // where JUCE's standalone window keeps its settings
   #endif
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = millisecondsBeforeSaving;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

void SettingsStore::saveMerging (const juce::StringArray& ownKeys)
{
    save (ownKeys, waitForOthersMs);
}

bool SettingsStore::save (const juce::StringArray& ownKeys, int millisecondsToWaitForOthers)
{
    {
        const juce::ScopedLock sl (lock);
        pendingOwnKeys.addArray (ownKeys);
        pendingOwnKeys.removeDuplicates (false);

        if (! file->needsToBeSaved())
        {
            pendingOwnKeys.clear();
            return true;
        }
    }

    // Taken before the store's own lock: other threads of this process pass it at once,
    // and wait only for the merge itself.
    const HeldAcrossProcesses held (otherProcesses, millisecondsToWaitForOthers);

    if (! held.isHeld())
        return false;

    const juce::ScopedLock sl (lock);
    const juce::ScopedLock fileLock (file->getLock());

    if (! file->needsToBeSaved())
    {
        pendingOwnKeys.clear();
        return true;
    }

    // Only a write cut short (a process killed while saving) leaves copies beside the
    // file. Only old ones go: a writer that does not take this lock may still be at work.
    SettingsFileText::removeStaleCopies (path);

    auto& values = file->getAllProperties();
    auto onDisk = SettingsFileText::read (path);

    // Not a regular file, or not readable: nothing is written over it.
    if (onDisk.outcome == SettingsFileText::Contents::Outcome::unreadable)
        return false;

    if (onDisk.outcome == SettingsFileText::Contents::Outcome::refused)
    {
        // It says nothing about what others changed: it is kept, and this copy written
        // whole. One that cannot be kept is left as it is.
        if (SettingsFileText::keepAside (path) == juce::File())
            return false;

        onDisk = {};
    }
    else
    {
        const auto& disk = onDisk.values;
        auto keys = disk.getAllKeys();
        keys.addArray (lastSeenOnDisk.getAllKeys());
        keys.removeDuplicates (false);

        for (auto& key : keys)
        {
            if (pendingOwnKeys.contains (key)
                 || sameEntry (disk, lastSeenOnDisk, key)       // nobody else touched it
                 || ! sameEntry (values, lastSeenOnDisk, key))  // we changed it since: ours is newer
                continue;

            if (disk.containsKey (key))
                values.set (key, disk[key]);
            else
                values.remove (juce::StringRef (key));
        }
    }

    // What the file held and the reader dropped is about to go: the file is kept as it was
    // first, once. One that cannot be kept is left as it is.
    if (! onDisk.dropped.isEmpty() && onDisk.bytes != keptAside)
    {
        if (SettingsFileText::keepCopyAside (path, onDisk.bytes) == juce::File())
            return false;

        keptAside = onDisk.bytes;
    }

    // A value too large for the file stays in memory only; the file keeps what it had.
    const auto toWrite = SettingsFileText::writable (values, onDisk.values);

    if (! SettingsFileText::write (path, toWrite))
        return false;

    file->setNeedsToBeSaved (false);
    lastSeenOnDisk = toWrite;
    pendingOwnKeys.clear();
    return true;
}

void SettingsStore::timerCallback()
{
    {
        const juce::ScopedLock sl (lock);

        if (! file->needsToBeSaved())
        {
            pendingSeen = false;
            return;
        }

        const auto now = juce::Time::getMillisecondCounter();

        if (! pendingSeen)
        {
            pendingSeen = true;
            pendingSinceMs = now;
            return;
        }

        if (now - pendingSinceMs < (juce::uint32) millisecondsBeforeSaving)
            return;

        pendingSeen = false;
    }

    // The message thread does not wait: while another process holds the file, the next
    // round tries again.
    save ({}, 0);
}

juce::PropertiesFile* getSettingsFile()
{
    return SettingsStore::getInstance()->getFile();
}
