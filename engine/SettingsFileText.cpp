#include "SettingsFileText.h"

#include "StoredTextCheck.h"

#include <cstring>

namespace
{
    const char* const fileTag = "PROPERTIES";
    const char* const valueTag = "VALUE";
    const char* const nameAttribute = "name";
    const char* const valueAttribute = "val";

    // The depth of a value inside the file: the file's element, then the value's.
    constexpr int valueNesting = StoredTextCheck::maxNesting - 2;

    // JUCE's PropertiesFile first reads only the file's first 8 KB to look at the outer
    // element's tag, and its parser runs off the end of that cut-off text when the tag's
    // attributes reach past it. The files written here start with the bare tag.
    constexpr int outerTagWithin = 8192;

    // The standalone window hands its audio setup to JUCE's XML parser when it starts.
    const char* const keysReadAsXml[] = { "audioSetup" };

    const juce::XmlElement::TextFormat valueFormat = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    bool outerTagIsBare (const juce::MemoryBlock& bytes)
    {
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto size = juce::jmin (bytes.getSize(), (size_t) outerTagWithin);
        size_t pos = 0;

        if (size >= 2 && text[0] == '<' && text[1] == '?')
        {
            while (pos + 1 < size && ! (text[pos] == '?' && text[pos + 1] == '>'))
                ++pos;

            pos += 2;
        }

        while (pos < size && juce::CharacterFunctions::isWhitespace (text[pos]))
            ++pos;

        for (auto* tag : { "<PROPERTIES>", "<PROPERTIES/>" })
        {
            const auto length = std::strlen (tag);

            if (size >= pos + length && std::memcmp (text + pos, tag, length) == 0)
                return true;
        }

        return false;
    }

    /** The value as a child element, when that element reads back as exactly the value. */
    std::unique_ptr<juce::XmlElement> asElement (const juce::String& value)
    {
        if (! value.startsWithChar ('<') || ! StoredTextCheck::isSafeXml (value, valueNesting))
            return {};

        auto element = juce::parseXML (value);

        if (element == nullptr || element->toString (valueFormat) != value)
            return {};

        return element;
    }
}

SettingsFileText::Contents SettingsFileText::read (const juce::File& file)
{
    if (! file.exists())
        return {};

    Contents refused;
    refused.outcome = Contents::Outcome::refused;

    if (! file.existsAsFile() || file.getSize() > (juce::int64) StoredTextCheck::maxTextBytes)
        return refused;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return refused;

    return parse (bytes);
}

SettingsFileText::Contents SettingsFileText::parse (const juce::MemoryBlock& bytes)
{
    Contents contents;
    contents.outcome = Contents::Outcome::refused;

    if (! StoredTextCheck::isSafeXml (static_cast<const char*> (bytes.getData()), bytes.getSize()))
        return contents;

    if (! outerTagIsBare (bytes))
        return contents;

    const auto document = juce::parseXMLIfTagMatches (bytes.toString(), fileTag);

    if (document == nullptr)
        return contents;

    // As JUCE's PropertiesFile reads it.
    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);

        if (name.isNotEmpty())
            contents.values.set (name, e->getFirstChildElement() != nullptr ? e->getFirstChildElement()->toString (valueFormat)
                                                                            : e->getStringAttribute (valueAttribute));
    }

    for (auto* key : keysReadAsXml)
    {
        const auto value = contents.values[key];

        if (value.containsChar ('<') && ! StoredTextCheck::isSafeXml (value, valueNesting))
            return contents;
    }

    contents.outcome = Contents::Outcome::read;
    return contents;
}

juce::MemoryBlock SettingsFileText::createText (const juce::StringPairArray& values)
{
    juce::XmlElement document (fileTag);

    for (int i = 0; i < values.size(); ++i)
    {
        auto* e = document.createNewChildElement (valueTag);
        const auto& value = values.getAllValues()[i];
        e->setAttribute (nameAttribute, values.getAllKeys()[i]);

        if (auto element = asElement (value))
            e->addChildElement (element.release());
        else
            e->setAttribute (valueAttribute, value);
    }

    juce::MemoryOutputStream text;
    document.writeTo (text, {});
    return text.getMemoryBlock();
}

bool SettingsFileText::write (const juce::File& file, const juce::StringPairArray& values)
{
    const auto text = createText (values);

    // Never write what the next start would refuse.
    if (parse (text).outcome != Contents::Outcome::read)
        return false;

    if (! file.getParentDirectory().createDirectory())
        return false;

    juce::TemporaryFile temporary (file);

    {
        juce::FileOutputStream out (temporary.getFile());

        if (! out.openedOk() || ! out.write (text.getData(), text.getSize()))
            return false;

        out.flush();

        if (out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

juce::File SettingsFileText::keepAside (const juce::File& file)
{
    const auto name = file.getFileName() + ".corrupt";
    auto copy = file.getSiblingFile (name);

    for (int number = 2; copy.exists(); ++number)
        copy = file.getSiblingFile (name + "-" + juce::String (number));

    return file.moveFileTo (copy) ? copy : juce::File();
}
