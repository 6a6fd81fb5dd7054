#include "SessionSetupAddress.h"

namespace
{
    // The header of JUCE's binary XML form (AudioProcessor::copyXmlToBinary): a magic
    // number, the length of the text, then the text and a zero byte.
    constexpr juce::uint32 xmlMagic = 0x21324356;

    std::unique_ptr<juce::XmlElement> stateXml (const juce::String& storedState)
    {
        juce::MemoryBlock blob;

        if (! blob.fromBase64Encoding (storedState) || blob.getSize() <= 8)
            return {};

        const auto* bytes = static_cast<const char*> (blob.getData());

        if (juce::ByteOrder::littleEndianInt (bytes) != xmlMagic)
            return {};

        const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);

        if (length <= 0)
            return {};

        return juce::parseXML (juce::String::fromUTF8 (bytes + 8, juce::jmin (length, (int) blob.getSize() - 8)));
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

    juce::PropertiesFile::Options programSettingsOptions()
    {
        // As JUCE's standalone application opens it; no delayed save, as this program
        // runs no message loop.
        juce::PropertiesFile::Options options;
        options.applicationName = "Korvalin";
        options.filenameSuffix = ".settings";
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        options.millisecondsBeforeSaving = -1;
        return options;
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
    juce::PropertiesFile settings (programSettingsFile, programSettingsOptions());
    const auto stored = settings.getValue ("filterState");

    if (stored.isNotEmpty() && setupAddressIn (stored) == address)
        return true;

    settings.setValue ("filterState", withSetupAddress (stored, address));
    return programSettingsFile.getParentDirectory().createDirectory() && settings.save();
}
