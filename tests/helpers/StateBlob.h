#pragma once

#include <juce_core/juce_core.h>

/** A plug-in state in JUCE's binary XML form, as copyXmlToBinary writes it, holding
    whatever text a test wants there: "VC2!", the text's length, the text, one NUL. */
inline juce::MemoryBlock stateBlob (const juce::String& xmlText)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) xmlText.getNumBytesAsUTF8());
    out << xmlText;
    out.writeByte (0);
    return out.getMemoryBlock();
}
