#pragma once

#include <juce_core/juce_core.h>

/** The worst stored input that the bounds accept: plug-in states and settings files in
    the shapes that cost JUCE's parser most, each at the bounds.

    Three things make a text costly for JUCE's parser, and each shape pushes one or more
    of them to the bound:
    - every attribute value is built piece by piece, each character reference ending a
      piece, and each piece copies the value so far: one plain character and the shortest
      reference in turn ("a&gt;", two pieces in five bytes) cost the most per byte, about
      twice the widest characters;
    - every element and attribute name goes into a process-wide pool, kept sorted, so a
      new name costs as much as moving the names after it: distinct names, each sorting
      before the last, cost the most, and only the first time in a process (the pool keeps
      them for at least 30 s);
    - the settings file parses each value written as an element again whenever it is read
      or written.
*/
namespace WorstStoredInput
{
    enum StateKind
    {
        stateEveryBound,    // nesting, elements and distinct names at their bounds, the rest in the longest values
        stateTextRuns,      // the text between the tags in the longest runs
        numStateKinds
    };

    const char* stateKindName (int kind);

    /** In JUCE's binary form, as a host hands it back. Built once. */
    const juce::MemoryBlock& state (int kind);

    enum FileKind
    {
        widestCharactersInEachEntry,
        mostPiecesInEachEntry,
        elementsAndAttributeNames,      // each value an element with as many names as it may hold
        namesOutsideEntries,            // every name the file may hold, distinct, where the reader passes over it
        longValuesOutsideEntries,       // attribute values as long as they may be, on elements of no entry
        longValuesBesideElements,       // a "val" beside each entry's element, which the reader passes over
        textRunsBetweenEntries,
        largestAudioSetupBesidePieces,  // the window's audio setup with as many MIDI inputs as it may hold
        numFileKinds
    };

    const char* fileKindName (int kind);

    /** The settings file's bytes, holding every key there may be. Built once. */
    const juce::MemoryBlock& file (int kind);

    /** A file as the standalone program leaves it. */
    const juce::MemoryBlock& ordinaryFile();

    /** Why the reader does not take this file whole (refused, or a key dropped); empty
        when it does. A file it refuses costs almost nothing, and measures nothing. */
    juce::String whyNotTakenWhole (const juce::MemoryBlock& file);
}
