#pragma once

#include <juce_core/juce_core.h>

/** Reads a stored file whole, but only a regular file (a symbolic link to one is
    followed) and never more than a given number of bytes.

    The settings file sits where the user, or another program, may have put anything: a
    link to /dev/zero reports a size of 0 and never ends, and opening a FIFO waits for a
    writer that may never come. Here the file is opened without waiting, its kind is
    asked of the open file itself, and reading stops one byte past the bound, whatever
    size the file reports.
*/
namespace BoundedFileRead
{
    enum class Outcome
    {
        missing,     // nothing at that path (or no folder)
        read,        // bytes holds the whole file
        tooLarge,    // a regular file holding more than the bound
        unreadable   // not a regular file, or it could not be opened or read
    };

    Outcome read (const juce::File& file, size_t maxBytes, juce::MemoryBlock& bytes);

    /** True for a regular file, or a link to one; asked without waiting, as read does. */
    bool isRegularFile (const juce::File& file);
}
