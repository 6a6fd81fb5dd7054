#pragma once

#include <juce_core/juce_core.h>

/** Reading and writing the settings file's XML, in the form of JUCE's PropertiesFile: a
    "PROPERTIES" element holding one "VALUE" element per key, with the key in "name" and
    the value in "val", or, for a value that is an XML element, that element as a child.

    JUCE's own reader parses whatever it finds, and its writer stores every value that
    parses as XML as a child element, so "<3you" came back as "<3you/>", and a value such
    as "<a><?b?>c</a>" hung the writer. Here the reader parses only text that
    StoredTextCheck accepts, and the writer makes a value a child element only when the
    element reads back as exactly that value; either form is read by JUCE's reader too.
*/
namespace SettingsFileText
{
    struct Contents
    {
        enum class Outcome
        {
            missing,    // no file: nothing is set
            read,
            refused     // unreadable, too large, or not text that is safe to parse
        };

        Outcome outcome = Outcome::missing;
        juce::StringPairArray values { false };
    };

    /** The file's keys and values, as JUCE's PropertiesFile would read them. */
    Contents read (const juce::File& file);

    /** The same, from the file's bytes. */
    Contents parse (const juce::MemoryBlock& bytes);

    /** The file's text for these values. */
    juce::MemoryBlock createText (const juce::StringPairArray& values);

    /** Replaces the file whole with the text for these values; false if that text would
        not pass the reader (a value far too large) or the file cannot be written. */
    bool write (const juce::File& file, const juce::StringPairArray& values);

    /** Moves a refused file out of the way, beside it under a name of its own, so that it
        is kept rather than overwritten: "Korvalin.settings.corrupt", or "….corrupt-2"
        and so on when earlier copies are already kept. Returns the copy, or a null File if the
        file could not be moved. */
    juce::File keepAside (const juce::File& file);
}
