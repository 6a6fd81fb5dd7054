#pragma once

#include <juce_core/juce_core.h>

/** A lock between processes, named by a file, as juce::InterProcessLock is: enter and exit
    are re-entrant within the process (one handle, counted), and threads of the same
    process pass it at once while the process holds it.

    JUCE's lock on Linux and macOS reports the lock as taken when it cannot even open its
    file (the path is a folder, or a file the user cannot open, left by a run with sudo),
    and the processes that trust it then write the same files at once. Here a lock that
    cannot be taken is never held: enter returns false.

    On Linux and macOS the lock is an fcntl write lock over the whole file, the same lock
    JUCE's InterProcessLock takes, so a process that still uses JUCE's lock on the same
    file is kept out, and keeps this one out. Only a regular file is locked. Such locks
    belong to the process, not to the object: two objects of one process on the same file
    do not keep each other out, and the first to let go ends the other's hold too. Keep one
    object per lock file in a process. On Windows, JUCE's named mutex is already correct,
    and is used as it is.
*/
class CrossProcessLock
{
public:
    /** A lock on this file, created (with its folder) if missing. Nothing is opened yet. */
    explicit CrossProcessLock (const juce::File& lockFile);
    ~CrossProcessLock();

    /** Takes the lock, trying every 10 ms for up to timeoutMs while another process holds
        it (0: one try only; negative: without end). True when it is held, and then each
        call is matched by one exit(); false when another process holds it, or the lock
        file cannot be opened, is not a regular file or cannot be locked. */
    bool enter (int timeoutMs);

    /** Lets go of one enter(); the last one releases the lock. */
    void exit();

    /** Holds the lock for its own lifetime, if it could be taken within the time given
        (JUCE's scoped lock for InterProcessLock waits without end). */
    class ScopedHold
    {
    public:
        ScopedHold (CrossProcessLock& l, int timeoutMs)  : lock (l), held (l.enter (timeoutMs)) {}

        ~ScopedHold()
        {
            if (held)
                lock.exit();
        }

        bool isHeld() const noexcept    { return held; }

    private:
        CrossProcessLock& lock;
        const bool held;

        JUCE_DECLARE_NON_COPYABLE (ScopedHold)
    };

private:
   #if JUCE_WINDOWS
    juce::InterProcessLock lock;
   #else
    bool openAndLock (int timeoutMs);
    void unlockAndClose();

    const juce::File file;
    juce::CriticalSection section;
    int descriptor = -1;
    int refCount = 0;
   #endif

    JUCE_DECLARE_NON_COPYABLE (CrossProcessLock)
};
