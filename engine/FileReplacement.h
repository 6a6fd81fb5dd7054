#pragma once

#include <juce_core/juce_core.h>

/** The two steps that replace a stored file whole: its new text written into a file of its
    own beside it, then that file renamed over it.

    JUCE's File::replaceFileIn falls back, on Linux and macOS, to deleting the file and
    copying the new one over it when the rename fails, and reports success even when
    there was nothing left to copy: a copy removed by another process left the settings
    file empty. Here the rename is the only way the file changes, and its result is
    checked. The new file is also made with the permissions the file should have, before
    anything is written into it: the settings file holds the WiFi password.
*/
namespace FileReplacement
{
    /** Creates newFile (nothing may be at that path yet), writes bytes into it and waits
        until they are on the disk. On Linux and macOS its permission bits are exactly
        those of permissionsOf when that is an existing file, otherwise readable and
        writable by its owner only, whatever the umask. False, leaving nothing at newFile,
        if any step fails. */
    bool writeNewFile (const juce::File& newFile, const juce::MemoryBlock& bytes, const juce::File& permissionsOf);

    /** Renames source over destination in one step, replacing whatever file is there.
        False, with both left as they were, if the rename fails: nothing is ever copied. */
    bool renameOver (const juce::File& source, const juce::File& destination);
}
