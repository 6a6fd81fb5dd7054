#pragma once

#include <juce_core/juce_core.h>

/** Decides whether stored XML text may be handed to JUCE's XML parser.

    A project, the settings file and the values in it can hold anything, and JUCE 7's
    parser is not safe on everything: it loops forever on a processing instruction inside
    an element, recurses without end on an entity that refers to itself, reads past the
    end of its buffer on broken UTF-8 or on a character reference cut off at the end, and
    recurses once per nesting level. So only text of the plain form that JUCE's own writer
    produces is accepted:
    - valid UTF-8 with no NUL and no control character but tab, CR and LF;
    - at most the leading XML declaration, then one element: no DOCTYPE, no entity
      declaration, no other processing instruction, no comment or CDATA;
    - well-formed: names of JUCE's identifier characters, quoted attribute values without
      '<', every start tag closed by an end tag of the same name;
    - references only to the five predefined entities and to characters 1 to 0x10FFFF;
    - a bounded size and nesting depth.
*/
namespace StoredTextCheck
{
    /** About a thousand times what this program stores (a state is well under 1 KB, the
        settings file a few KB), and still parsed by JUCE in a few milliseconds. */
    constexpr size_t maxTextBytes = 1024 * 1024;

    /** JUCE's parser recurses once per level, and a host may restore a state on a thread
        with a small stack. The deepest text written here nests four levels: the settings
        file, a value, the audio setup and its devices. */
    constexpr int maxNesting = 32;

    bool isSafeXml (const char* text, size_t numBytes, int nestingLimit = maxNesting);
    bool isSafeXml (const juce::String& text, int nestingLimit = maxNesting);

    /** For a plug-in state in JUCE's binary XML form ("VC2!", the text's length, the
        text, one NUL). True when JUCE's getXmlFromBinary would parse nothing (too short,
        another header, a length of 0 or less), or when the text it would parse is safe
        and sits in the framing that copyXmlToBinary writes: followed by its NUL, or cut
        off by the end of the data. */
    bool isSafeToRestore (const void* data, int sizeInBytes);
}
