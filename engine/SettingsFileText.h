#pragma once

#include "StoredTextCheck.h"

/** Reading and writing the settings file's XML, in the form of JUCE's PropertiesFile: a
    "PROPERTIES" element holding one "VALUE" element per key, with the key in "name" and
    the value in "val", or, for a value that is an XML element, that element as a child.

    JUCE's own reader parses whatever it finds, and its writer stores every value that
    parses as XML as a child element, so "<3you" came back as "<3you/>", and a value such
    as "<a><?b?>c</a>" hung the writer. Here the reader parses only text that
    StoredTextCheck accepts, and the writer makes a value a child element only when the
    element reads back as exactly that value; either form is read by JUCE's reader too.

    The bounds are sized so that whatever the reader accepts can be written back, with
    this system's own keys added or changed, and read again: at most maxKeys keys, no more
    than maxOtherKeys of them other than this system's own, and each key's entry in the
    file within maxEntryBytes and valueLimits. fileLimits then follows from those.
*/
namespace SettingsFileText
{
    /** The keys this system writes: the lamp settings, and in the standalone program its
        window's audio setup, input muting, plug-in state and position. */
    const juce::StringArray& systemKeys();

    constexpr int maxKeys = 32;
    constexpr int maxOtherKeys = maxKeys - 12;

    /** One key's entry as written, name and value together. The largest this system
        writes is the standalone window's copy of the plug-in state, under 8 KB even with
        the longest WiFi name and password. */
    constexpr size_t maxEntryBytes = 8 * 1024;

    /** A value written as a child element rather than as text: small ones only, as each
        is parsed again whenever the file is read or written. The file's element and the
        entry's own take two levels of the file's nesting. */
    constexpr StoredTextCheck::Limits valueLimits { 2048, 14, 64, 128, 1024 };

    /** The standalone window's audio setup, which it hands to JUCE's XML parser at start:
        one element for the devices and one per MIDI input, enabled now or before, each
        with a name and an identifier (Windows' identifiers run to about 100 characters).
        This holds over 150 MIDI inputs. */
    constexpr StoredTextCheck::Limits audioSetupLimits { 32 * 1024, 4, 320, 640, 1024 };
    constexpr size_t maxAudioSetupEntryBytes = audioSetupLimits.maxTextBytes + 64;

    /** The plug-in state the standalone window keeps, JUCE's base64 of the binary state:
        the window decodes it at start, so it is taken only in the form JUCE writes, within
        the state's own bound. */
    constexpr size_t maxStoredStateBytes = StoredTextCheck::stateLimits.maxTextBytes + 9;

    /** The whole file: every entry at its largest, one per line, inside the outer element. */
    constexpr StoredTextCheck::Limits fileLimits { 512 + (size_t) maxKeys * (maxEntryBytes + 4) + (maxAudioSetupEntryBytes - maxEntryBytes),
                                                   valueLimits.maxNesting + 2,
                                                   1 + maxKeys * (1 + valueLimits.maxElements) + audioSetupLimits.maxElements,
                                                   maxKeys * (1 + valueLimits.maxAttributes) + audioSetupLimits.maxAttributes,
                                                   maxEntryBytes };

    struct Contents
    {
        enum class Outcome
        {
            missing,      // no file: nothing is set
            read,
            refused,      // a regular file that is too large, or not text that is safe to parse
            unreadable    // not a regular file (a folder, a device, a FIFO), or it cannot be read
        };

        Outcome outcome = Outcome::missing;
        juce::StringPairArray values { false };

        /** Keys the file holds but that are not in values: beyond the count of keys, too
            large for an entry, or a value that the program would not decode safely. The
            file is kept as it was (keepCopyAside) before a save leaves them out. */
        juce::StringArray dropped;

        /** The file as it was, when something was dropped. */
        juce::MemoryBlock bytes;
    };

    /** The file's keys and values, as JUCE's PropertiesFile would read them. A symbolic
        link is followed; only a regular file is read, and never more than the bound. */
    Contents read (const juce::File& file);

    /** The same, from the file's bytes. */
    Contents parse (const juce::MemoryBlock& bytes);

    /** True when this key and value take no more room in the file than an entry may, and
        the program can take the value as it is. */
    bool fits (const juce::String& key, const juce::String& value);

    /** What of these values the file can hold, beside what it holds now (onDisk): a value
        that does not fit keeps the file's value for its key, or is left out, and so is a
        key beyond the count of keys. */
    juce::StringPairArray writable (const juce::StringPairArray& values, const juce::StringPairArray& onDisk);

    /** The file's text for these values. */
    juce::MemoryBlock createText (const juce::StringPairArray& values);

    /** Replaces the file whole with the text for these values: writeCopy, then
        replaceWithCopy, so the file is never seen half written and is never changed but by
        that one rename. A symbolic link stays (links are followed as the system follows
        them, and a longer chain is never written over), and the file it leads to is
        replaced. On Linux and macOS a new file is readable and writable by its owner only,
        and an existing one keeps its permissions. False, with the file as it was, if that
        text would not pass the reader, if the path leads to something other than a regular
        file, or if the file cannot be written or replaced. */
    bool write (const juce::File& file, const juce::StringPairArray& values);

    /** The first step of write: the text for these values in a new file beside the file
        that the path leads to, under a name of its own, and on the disk. Returns that copy,
        or a null File (leaving none) where write would return false. */
    juce::File writeCopy (const juce::File& file, const juce::StringPairArray& values);

    /** The second step: the copy renamed over the file that the path leads to. False, with
        that file as it was and the copy removed, if the rename fails (the copy is gone, or
        another program holds the file). */
    bool replaceWithCopy (const juce::File& file, const juce::File& copy);

    /** Removes copies that a write cut short (the process was killed) left beside the
        file: only those that no save still under way can be writing, older than any save
        takes. */
    void removeStaleCopies (const juce::File& file);

    /** Moves a refused file out of the way, beside it under a name of its own, so that it
        is kept rather than overwritten: "Korvalin.settings.corrupt", or "….corrupt-2"
        and so on when earlier copies are already kept. Returns the copy, or a null File
        if the file could not be moved. */
    juce::File keepAside (const juce::File& file);

    /** The same, but the file stays where it is: keeps a copy of its bytes under that
        name, before a save leaves out what it held and this system could not take. */
    juce::File keepCopyAside (const juce::File& file, const juce::MemoryBlock& bytes);
}
