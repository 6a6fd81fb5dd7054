#include "CrossProcessLock.h"

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#if JUCE_WINDOWS

CrossProcessLock::CrossProcessLock (const juce::File& lockFile)
    : lock (lockFile.getFullPathName())
{
}

CrossProcessLock::~CrossProcessLock() = default;

bool CrossProcessLock::enter (int timeoutMs)
{
    return lock.enter (timeoutMs);
}

void CrossProcessLock::exit()
{
    lock.exit();
}

#else

namespace
{
    constexpr int pollIntervalMs = 10;

    struct flock wholeFile (short type)
    {
        struct flock region {};
        region.l_type = type;
        region.l_whence = SEEK_SET;    // from the start, to the end: as JUCE's lock takes it
        return region;
    }
}

CrossProcessLock::CrossProcessLock (const juce::File& lockFile)
    : file (lockFile)
{
}

CrossProcessLock::~CrossProcessLock()
{
    const juce::ScopedLock sl (section);
    jassert (refCount == 0);    // still held
    unlockAndClose();
}

bool CrossProcessLock::enter (int timeoutMs)
{
    const juce::ScopedLock sl (section);

    if (refCount > 0)
    {
        ++refCount;
        return true;
    }

    if (! openAndLock (timeoutMs))
        return false;

    refCount = 1;
    return true;
}

void CrossProcessLock::exit()
{
    const juce::ScopedLock sl (section);
    jassert (refCount > 0);    // let go more often than taken

    if (refCount > 0 && --refCount == 0)
        unlockAndClose();
}

bool CrossProcessLock::openAndLock (int timeoutMs)
{
    if (file == juce::File() || ! file.getParentDirectory().createDirectory())
        return false;

    // O_NONBLOCK: a FIFO at the path does not wait for a writer; it is refused below.
    descriptor = ::open (file.getFullPathName().toRawUTF8(),
                         O_RDWR | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, S_IRUSR | S_IWUSR);

    if (descriptor < 0)
        return false;

    struct stat info {};

    if (::fstat (descriptor, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        unlockAndClose();
        return false;
    }

    const auto start = juce::Time::getMillisecondCounter();
    auto region = wholeFile (F_WRLCK);

    for (;;)
    {
        if (::fcntl (descriptor, F_SETLK, &region) == 0)
            return true;

        const auto error = errno;

        if (error == EINTR)
            continue;

        const bool heldByAnother = error == EACCES || error == EAGAIN;

        if (! heldByAnother || timeoutMs == 0
             || (timeoutMs > 0 && juce::Time::getMillisecondCounter() - start >= (juce::uint32) timeoutMs))
            break;

        juce::Thread::sleep (pollIntervalMs);
    }

    unlockAndClose();
    return false;
}

void CrossProcessLock::unlockAndClose()
{
    if (descriptor < 0)
        return;

    auto region = wholeFile (F_UNLCK);

    while (::fcntl (descriptor, F_SETLK, &region) != 0 && errno == EINTR)
    {}

    ::close (descriptor);
    descriptor = -1;
}

#endif
