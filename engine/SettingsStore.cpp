#include "SettingsStore.h"

JUCE_IMPLEMENT_SINGLETON (SettingsStore)

SettingsStore::SettingsStore()
{
    properties.setStorageParameters (getOptions());
}

SettingsStore::~SettingsStore()
{
    clearSingletonInstance();
}

juce::PropertiesFile* SettingsStore::getFile()
{
    auto* file = properties.getUserSettings();

    if (! opened)
    {
        opened = true;
        lastSeenOnDisk = file->getAllProperties();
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
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

void SettingsStore::saveMerging (const juce::StringArray& ownKeys)
{
    auto& file = *getFile();
    const juce::ScopedLock sl (file.getLock());

    if (! file.needsToBeSaved())
        return;

    juce::PropertiesFile onDisk (file.getFile(), getOptions());
    const auto& disk = onDisk.getAllProperties();
    auto& values = file.getAllProperties();

    for (auto& key : disk.getAllKeys())
        if (! ownKeys.contains (key) && disk[key] != lastSeenOnDisk[key])
            values.set (key, disk[key]);

    for (auto& key : lastSeenOnDisk.getAllKeys())
        if (! ownKeys.contains (key) && ! disk.containsKey (key) && values[key] == lastSeenOnDisk[key])
            values.remove (juce::StringRef (key));

    if (file.saveIfNeeded())
        lastSeenOnDisk = values;
}

juce::PropertiesFile* getSettingsFile()
{
    return SettingsStore::getInstance()->getFile();
}
