#include "FileReplacement.h"

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cerrno>
 #include <cstdio>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
   #if ! JUCE_WINDOWS
    // Nobody but the user reads a new settings file: it holds the WiFi password.
    constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;

    mode_t permissionBitsFor (const juce::File& permissionsOf)
    {
        struct stat info {};

        if (permissionsOf != juce::File()
             && ::stat (permissionsOf.getFullPathName().toRawUTF8(), &info) == 0
             && S_ISREG (info.st_mode))
            return info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);

        return ownerOnly;
    }

    bool writeAll (int descriptor, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (descriptor, data, size);

            if (written < 0)
            {
                if (errno == EINTR)
                    continue;

                return false;
            }

            data += written;
            size -= (size_t) written;
        }

        return true;
    }
   #endif
}

bool FileReplacement::writeNewFile (const juce::File& newFile, const juce::MemoryBlock& bytes, const juce::File& permissionsOf)
{
    if (newFile == juce::File())
        return false;

    const auto* data = static_cast<const char*> (bytes.getData());
    bool written;

   #if JUCE_WINDOWS
    juce::ignoreUnused (permissionsOf);    // the profile folder's ACLs keep it private

    const auto handle = CreateFileW (newFile.getFullPathName().toWideCharPointer(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;    // whatever is at that path is not ours to remove

    written = true;

    for (size_t remaining = bytes.getSize(); written && remaining > 0;)
    {
        DWORD done = 0;
        written = WriteFile (handle, data, (DWORD) juce::jmin (remaining, (size_t) 1 << 20), &done, nullptr) && done > 0;
        data += done;
        remaining -= done;
    }

    written = written && FlushFileBuffers (handle);
    written = CloseHandle (handle) && written;
   #else
    const auto descriptor = ::open (newFile.getFullPathName().toRawUTF8(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, ownerOnly);

    if (descriptor < 0)
        return false;    // whatever is at that path is not ours to remove

    // Set on the open file, before any byte is in it: the umask takes nothing away here.
    written = ::fchmod (descriptor, permissionBitsFor (permissionsOf)) == 0
           && writeAll (descriptor, data, bytes.getSize())
           && ::fsync (descriptor) == 0;

    // Linux releases the descriptor even when close reports EINTR, and the bytes are on
    // the disk already.
    written = (::close (descriptor) == 0 || errno == EINTR) && written;
   #endif

    if (! written)
        newFile.deleteFile();

    return written;
}

bool FileReplacement::renameOver (const juce::File& source, const juce::File& destination)
{
    if (source == juce::File() || destination == juce::File())
        return false;

   #if JUCE_WINDOWS
    return MoveFileExW (source.getFullPathName().toWideCharPointer(), destination.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
   #else
    return ::rename (source.getFullPathName().toRawUTF8(), destination.getFullPathName().toRawUTF8()) == 0;
   #endif
}
