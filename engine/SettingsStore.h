#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The per-user settings file shared by every instance in the process and, in the
    standalone program, by the program's own window (audio setup, window position,
    saved state). One object per process holds it, so in-process saves never overwrite
    each other; it is deleted (and any pending change written) at JUCE shutdown. */
class SettingsStore  : private juce::DeletedAtShutdown
{
public:
    SettingsStore();
    ~SettingsStore() override;

    juce::PropertiesFile* getFile();

    /** The file's options: the same file that JUCE's standalone window uses. */
    static juce::PropertiesFile::Options getOptions();

    /** Writes the file now if anything changed. Keys that another process changed in the
        file since this object last read or wrote it are taken in first (unless they are
        among ownKeys, which this process decides), so a save never undoes what another
        process wrote. */
    void saveMerging (const juce::StringArray& ownKeys);

    JUCE_DECLARE_SINGLETON (SettingsStore, false)

private:
    juce::ApplicationProperties properties;
    juce::StringPairArray lastSeenOnDisk;
    bool opened = false;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};

/** The per-user settings file of the process-wide store. Message thread only. */
juce::PropertiesFile* getSettingsFile();
