#include "SessionSetupAddress.h"

#include "engine/CrossProcessLock.h"
#include "engine/SettingsFileText.h"
#include "engine/StoredTextCheck.h"

namespace
{
    // The header of JUCE's binary XML form (AudioProcessor::copyXmlToBinary): a magic
    // number, the length of the text, then the text and a zero byte.
    constexpr juce::uint32 xmlMagic = 0x21324356;

    const char* const stateKey = "filterState";

    std::unique_ptr<juce::XmlElement> stateXml (const juce::String& storedState)
    {
        juce::MemoryBlock blob;

        // The decoder allocates whatever size the text declares: only JUCE's own form of
        // a state the program would take is decoded.
        if (! StoredTextCheck::isBase64Block (storedState, SettingsFileText::maxStoredStateBytes)
             || ! blob.fromBase64Encoding (storedState) || blob.getSize() <= 8
             || blob.getSize() > (size_t) std::numeric_limits<int>::max())
            return {};

        const auto size = (int) blob.getSize();
        const auto* bytes = static_cast<const char*> (blob.getData());

        // The check passes blobs that JUCE would not parse at all: those hold no state.
        if (! StoredTextCheck::isSafeToRestore (bytes, size) || juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length <= 0)
            return {};

        // As AudioProcessor::getXmlFromBinary reads it.
        return juce::parseXML (juce::String::fromUTF8 (bytes + 8, juce::jmin (length, size - 8)));
    }

    juce::String storedText (const juce::XmlElement& xml)
    {
        juce::MemoryOutputStream out;
        out.writeInt ((int) xmlMagic);
        out.writeInt (0);
        xml.writeTo (out, juce::XmlElement::TextFormat().singleLine());
        out.writeByte (0);

        auto blob = out.getMemoryBlock();
        const auto length = (juce::uint32) blob.getSize() - 9;

        for (int i = 0; i < 4; ++i)
            blob[4 + i] = (char) ((length >> (8 * i)) & 0xff);

        return blob.toBase64Encoding();
    }
}

juce::String SessionSetupAddress::withSetupAddress (const juce::String& storedState, const juce::String& address)
{
    auto xml = stateXml (storedState);

    if (xml == nullptr)
        xml = std::make_unique<juce::XmlElement> ("VantuState");

    xml->setAttribute ("setupIp", address);
    return storedText (*xml);
}

juce::String SessionSetupAddress::setupAddressIn (const juce::String& storedState)
{
    if (auto xml = stateXml (storedState))
        return xml->getStringAttribute ("setupIp");

    return {};
}

bool SessionSetupAddress::apply (const juce::File& programSettingsFile, const juce::String& address)
{
    // The program's store (SettingsStore) holds this lock around each read, merge and
    // write of the file: without it, a save of the program's at the same moment is lost.
    // A save holds it for milliseconds, so one held for seconds is held by something else,
    // and the file is left alone.
    constexpr int waitForTheProgramMs = 3000;
    CrossProcessLock program (juce::File (programSettingsFile.getFullPathName() + ".lock"));
    const CrossProcessLock::ScopedHold held (program, waitForTheProgramMs);

    if (! held.isHeld())
        return false;

    using Outcome = SettingsFileText::Contents::Outcome;
    auto contents = SettingsFileText::read (programSettingsFile);

    // A file that the program would not read is kept for the user to look at: the program
    // moves it aside rather than overwrite it, and this leaves it where it is.
    if (contents.outcome != Outcome::missing && contents.outcome != Outcome::read)
        return false;

    // Entries the program would not take leave the file with this write, as with the
    // program's own next save: the file as it was is kept first.
    if (! contents.dropped.isEmpty() && SettingsFileText::keepCopyAside (programSettingsFile, contents.bytes) == juce::File())
        return false;

    const auto stored = contents.values[stateKey];

    if (stored.isNotEmpty() && setupAddressIn (stored) == address)
        return true;

    contents.values.set (stateKey, withSetupAddress (stored, address));
    return SettingsFileText::write (programSettingsFile, contents.values);
}
