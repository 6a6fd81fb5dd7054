#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "CrossProcessLock.h"

/** The per-user settings file shared by every instance in the process and, in the
    standalone program, by the program's own window (audio setup, window position,
    saved state). One object per process holds it, so in-process saves never overwrite
    each other; it is deleted (and any pending change written) at JUCE shutdown.

    Other processes (another host, the standalone program) hold the same file through
    objects of their own, so every write goes through saveMerging: changes the window
    makes are written about 3 s later, merged, instead of by the file object's own timer,
    which would write this process's whole copy over what the others saved. Each merge
    (read, merge, write) holds a lock between processes, so no two overlap.

    The file is read and written by SettingsFileText, never by the file object itself,
    which is given no file of its own: a file that is not safe to parse is read as empty
    and kept beside the new one; a path that is not a regular file (or a link to one), or
    a refused file that cannot be moved aside, is read as empty and never written over,
    and the process goes on from memory. A save that cannot write keeps its changes
    pending for a later save.

    Instances may call in from a host's worker thread: the store's own state is guarded
    by a lock of its own, held only for the merge itself.
*/
class SettingsStore  : private juce::DeletedAtShutdown,
                       private juce::Timer
{
public:
    SettingsStore();
    ~SettingsStore() override;

    juce::PropertiesFile* getFile();

    /** Where the file lives (the file object itself is given none). */
    const juce::File& getPath() const noexcept      { return path; }

    /** The file's options: the same file that JUCE's standalone window uses. */
    static juce::PropertiesFile::Options getOptions();

    /** How long a change that nobody saved at once waits for its merged save. */
    static constexpr int millisecondsBeforeSaving = 3000;

    /** Writes the file now if anything changed. Keys that another process changed in the
        file since this object last read or wrote it are taken in first, unless this
        object changed them too (the later save wins) or they are among ownKeys (this
        save decides them whatever the file holds), so a save never undoes what another
        process wrote. If another process holds the file for too long, the change stays
        pending and is saved, merged, by the delayed save. */
    void saveMerging (const juce::StringArray& ownKeys);

    JUCE_DECLARE_SINGLETON (SettingsStore, false)

private:
    void timerCallback() override;
    bool save (const juce::StringArray& ownKeys, int millisecondsToWaitForOthers);

    const juce::File path;
    CrossProcessLock otherProcesses;
    juce::CriticalSection lock;
    std::unique_ptr<juce::PropertiesFile> file;
    juce::StringPairArray lastSeenOnDisk { false };
    juce::StringArray pendingOwnKeys;
    juce::uint32 pendingSinceMs = 0;
    bool pendingSeen = false;
    juce::MemoryBlock keptAside;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};

/** The per-user settings file of the process-wide store. */
juce::PropertiesFile* getSettingsFile();
