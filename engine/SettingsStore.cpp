#include "SettingsStore.h"

JUCE_IMPLEMENT_SINGLETON (SettingsStore)

namespace
{
    constexpr int pollIntervalMs = 500;

    bool sameEntry (const juce::StringPairArray& a, const juce::StringPairArray& b, const juce::String& key)
    {
        const bool inA = a.containsKey (key);
        return inA == b.containsKey (key) && (! inA || a[key] == b[key]);
    }
}

SettingsStore::SettingsStore()
{
    auto options = getOptions();
    options.millisecondsBeforeSaving = -1;    // this store schedules the delayed save, merged
    properties.setStorageParameters (options);
}

SettingsStore::~SettingsStore()
{
    stopTimer();

    if (openedFile != nullptr)
        saveMerging ({});

    clearSingletonInstance();
}

juce::PropertiesFile* SettingsStore::getFile()
{
    auto* file = properties.getUserSettings();

    if (file != openedFile)
    {
        openedFile = file;

        {
            const juce::ScopedLock sl (file->getLock());
            lastSeenOnDisk = file->getAllProperties();
        }

        // Where the all-users file is this very file (Linux), the framework's fallback
        // would hand back the value a key had when the file was opened, after the key
        // was removed.
        if (auto* common = properties.getCommonSettings (false))
            if (common->getFile() == file->getFile())
                file->setFallbackPropertySet (nullptr);

        // Polled rather than listened to: in a plug-in, the host may call in on a thread
        // other than the one that runs the framework's messages.
        startTimer (pollIntervalMs);
    }

    return file;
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
    auto& file = *getFile();
    const juce::ScopedLock sl (file.getLock());

    if (! file.needsToBeSaved())
        return;

    auto readerOptions = getOptions();
    readerOptions.doNotSave = true;
    juce::PropertiesFile onDisk (file.getFile(), readerOptions);

    // A file that cannot be read says nothing about what others changed.
    if (onDisk.isValidFile())
    {
        const auto& disk = onDisk.getAllProperties();
        auto& values = file.getAllProperties();

        auto keys = disk.getAllKeys();
        keys.addArray (lastSeenOnDisk.getAllKeys());
        keys.removeDuplicates (false);

        for (auto& key : keys)
        {
            if (ownKeys.contains (key)
                 || sameEntry (disk, lastSeenOnDisk, key)       // nobody else touched it
                 || ! sameEntry (values, lastSeenOnDisk, key))  // we changed it since: ours is newer
                continue;

            if (disk.containsKey (key))
                values.set (key, disk[key]);
            else
                values.remove (juce::StringRef (key));
        }
    }

    if (file.saveIfNeeded())
        lastSeenOnDisk = file.getAllProperties();
}

void SettingsStore::timerCallback()
{
    if (openedFile == nullptr || ! openedFile->needsToBeSaved())
    {
        pendingSeen = false;
        return;
    }

    const auto now = juce::Time::getMillisecondCounter();

    if (! pendingSeen)
    {
        pendingSeen = true;
        pendingSinceMs = now;
    }
    else if (now - pendingSinceMs >= (juce::uint32) millisecondsBeforeSaving)
    {
        pendingSeen = false;
        saveMerging ({});
    }
}

juce::PropertiesFile* getSettingsFile()
{
    return SettingsStore::getInstance()->getFile();
}
