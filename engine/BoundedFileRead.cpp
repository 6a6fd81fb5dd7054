#include "BoundedFileRead.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    using Outcome = BoundedFileRead::Outcome;

   #if JUCE_WINDOWS
    class ReadOnlyFile
    {
    public:
        explicit ReadOnlyFile (const juce::File& file)
            : handle (CreateFileW (file.getFullPathName().toWideCharPointer(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)),
              error (handle == INVALID_HANDLE_VALUE ? GetLastError() : 0)
        {
        }

        ~ReadOnlyFile()
        {
            if (handle != INVALID_HANDLE_VALUE)
                CloseHandle (handle);
        }

        Outcome openOutcome() const
        {
            if (handle != INVALID_HANDLE_VALUE)
                return Outcome::read;

            return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Outcome::missing
                                                                                  : Outcome::unreadable;
        }

        // A disk file that is not a folder: no device, console or pipe.
        bool isRegular() const
        {
            BY_HANDLE_FILE_INFORMATION info {};

            return GetFileType (handle) == FILE_TYPE_DISK
                && GetFileInformationByHandle (handle, &info)
                && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
        }

        // Bytes read, 0 at the end, -1 on an error.
        int readSome (void* destination, int numBytes)
        {
            DWORD got = 0;
            return ReadFile (handle, destination, (DWORD) numBytes, &got, nullptr) ? (int) got : -1;
        }

    private:
        const HANDLE handle;
        const DWORD error;

        JUCE_DECLARE_NON_COPYABLE (ReadOnlyFile)
    };
   #else
    class ReadOnlyFile
    {
    public:
        // O_NONBLOCK: opening a FIFO returns at once instead of waiting for a writer.
        explicit ReadOnlyFile (const juce::File& file)
            : descriptor (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)),
              error (descriptor < 0 ? errno : 0)
        {
        }

        ~ReadOnlyFile()
        {
            if (descriptor >= 0)
                ::close (descriptor);
        }

        Outcome openOutcome() const
        {
            if (descriptor >= 0)
                return Outcome::read;

            return error == ENOENT || error == ENOTDIR ? Outcome::missing : Outcome::unreadable;
        }

        bool isRegular() const
        {
            struct stat info {};
            return ::fstat (descriptor, &info) == 0 && S_ISREG (info.st_mode);
        }

        int readSome (void* destination, int numBytes)
        {
            for (;;)
            {
                const auto got = ::read (descriptor, destination, (size_t) numBytes);

                if (got >= 0 || errno != EINTR)
                    return (int) got;
            }
        }

    private:
        const int descriptor;
        const int error;

        JUCE_DECLARE_NON_COPYABLE (ReadOnlyFile)
    };
   #endif
}

BoundedFileRead::Outcome BoundedFileRead::read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes)
{
    bytes.reset();

    if (file == juce::File())
        return Outcome::missing;

    ReadOnlyFile open (file);

    if (open.openOutcome() != Outcome::read)
        return open.openOutcome();

    if (! open.isRegular())
        return Outcome::unreadable;

    // One byte more than the bound tells a file that is too large from one that fits.
    bytes.setSize (maxBytes + 1);
    size_t total = 0;

    while (total < bytes.getSize())
    {
        const auto wanted = (int) juce::jmin ((size_t) 65536, bytes.getSize() - total);
        const auto got = open.readSome (static_cast<char*> (bytes.getData()) + total, wanted);

        if (got < 0)
        {
            bytes.reset();
            return Outcome::unreadable;
        }

        if (got == 0)
            break;

        total += (size_t) got;
    }

    if (total > maxBytes)
    {
        bytes.reset();
        return Outcome::tooLarge;
    }

    bytes.setSize (total);
    return Outcome::read;
}

bool BoundedFileRead::isRegularFile (const juce::File& file)
{
    if (file == juce::File())
        return false;

    ReadOnlyFile open (file);
    return open.openOutcome() == Outcome::read && open.isRegular();
}
