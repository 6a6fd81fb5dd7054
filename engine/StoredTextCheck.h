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
      '<', every start tag closed by an end tag of the same name; names that start as
      JUCE's own rule asks (a letter, '_' or ':');
    - references only to the five predefined entities and to characters 1 to 0x10FFFF;
    - a bounded size, nesting depth and number of elements and attributes.
*/
namespace StoredTextCheck
{
    /** What a text may hold. Each bound keeps the parse of the worst accepted text cheap:
        JUCE's parser recurses once per level (and a host may restore on a thread with a
        small stack), and it keeps every attribute name in a process-wide pool whose cost
        grows with the square of the number of distinct names. It also builds an attribute
        value piece by piece, copying the whole value at each character reference, so one
        long value costs the square of its length: every attribute value and every run of
        text between tags is bounded too. */
    struct Limits
    {
        size_t maxTextBytes;
        int maxNesting;
        int maxElements;
        int maxAttributes;
        size_t maxValueBytes;
    };

    /** A plug-in state: one element of nine attributes, a few hundred bytes; at most a few
        KB with the longest WiFi name and password the instance takes, each of which is
        written in at most 2.5 KB (256 characters of up to ten bytes as references). */
    constexpr Limits stateLimits { 16 * 1024, 8, 16, 64, 4096 };

    bool isSafeXml (const char* text, size_t numBytes, const Limits& limits);
    bool isSafeXml (const juce::String& text, const Limits& limits);

    /** For a plug-in state in JUCE's binary XML form ("VC2!", the text's length, the
        text, one NUL), within stateLimits. True when JUCE's getXmlFromBinary would parse
        nothing (too short, another header, a length of 0 or less), or when the text it
        would parse is safe and sits in the framing that copyXmlToBinary writes: followed
        by its NUL, or cut off by the end of the data. */
    bool isSafeToRestore (const void* data, int sizeInBytes);

    /** True for text exactly as MemoryBlock::toBase64Encoding writes it: the decimal size,
        a dot, and the characters that encode that many bytes, no more and no fewer, with
        a size of at most maxBytes. MemoryBlock::fromBase64Encoding allocates whatever
        size the text declares before it looks at the rest, so "-1." throws and
        "2000000000." takes 2 GB. */
    bool isBase64Block (const juce::String& text, size_t maxBytes);
}
