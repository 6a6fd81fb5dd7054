#include "SettingsFileText.h"

#include "BoundedFileRead.h"

#include <cstring>

namespace
{
    const char* const fileTag = "PROPERTIES";
    const char* const valueTag = "VALUE";
    const char* const nameAttribute = "name";
    const char* const valueAttribute = "val";

    const char* const header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n";
    const char* const footer = "</PROPERTIES>\n";

    // JUCE's PropertiesFile first reads only the file's first 8 KB to look at the outer
    // element's tag, and its parser runs off the end of that cut-off text when the tag's
    // attributes reach past it. The files written here start with the bare tag.
    constexpr int outerTagWithin = 8192;

    // The standalone window hands its audio setup to JUCE's XML parser when it starts.
    const char* const keysReadAsXml[] = { "audioSetup" };

    // A write in progress: "Korvalin.settings.saving-" and 32 hex digits.
    const char* const copySuffix = ".saving-";
    constexpr int copyDigits = 32;

    // Links to links are followed this far; a loop ends here too.
    constexpr int maxLinksFollowed = 16;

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

    /** A value that the standalone window hands to JUCE's XML parser must be safe there. */
    bool isSafeToReadAsXml (const juce::String& key, const juce::String& value)
    {
        for (auto* xmlKey : keysReadAsXml)
            if (key == xmlKey && value.containsChar ('<') && ! StoredTextCheck::isSafeXml (value, SettingsFileText::valueLimits))
                return false;

        return true;
    }

    /** The value as a child element, when that element reads back as exactly the value. */
    std::unique_ptr<juce::XmlElement> asElement (const juce::String& value)
    {
        if (! value.startsWithChar ('<') || ! StoredTextCheck::isSafeXml (value, SettingsFileText::valueLimits))
            return {};

        auto element = juce::parseXML (value);

        if (element == nullptr || element->toString (valueFormat) != value)
            return {};

        return element;
    }

    /** One key's entry, on one line. */
    juce::String entryText (const juce::String& key, const juce::String& value)
    {
        juce::XmlElement entry (valueTag);
        entry.setAttribute (nameAttribute, key);

        if (auto element = asElement (value))
            entry.addChildElement (element.release());
        else
            entry.setAttribute (valueAttribute, value);

        return entry.toString (valueFormat);
    }

    juce::File followLinks (juce::File file)
    {
        for (int i = 0; i < maxLinksFollowed && file.isSymbolicLink(); ++i)
            file = file.getLinkedTarget();

        return file;
    }

    bool isCopyLeftBy (const juce::File& target, const juce::File& candidate)
    {
        const auto prefix = target.getFileName() + copySuffix;
        const auto name = candidate.getFileName();

        return name.startsWith (prefix)
            && name.length() == prefix.length() + copyDigits
            && name.substring (prefix.length()).containsOnly ("0123456789abcdef");
    }

    juce::File newCopyBeside (const juce::File& target)
    {
        for (;;)
        {
            const auto digits = juce::Uuid().toString();
            jassert (digits.length() == copyDigits);
            const auto copy = target.getSiblingFile (target.getFileName() + copySuffix + digits);

            if (! copy.exists())
                return copy;
        }
    }
}

const juce::StringArray& SettingsFileText::systemKeys()
{
    static const juce::StringArray keys { "ip", "ssid", "pass", "bright", "lampMode", "studio",
                                          "audioSetup", "shouldMuteInput", "filterState", "lastStateFile", "windowX", "windowY" };
    jassert (keys.size() == maxKeys - maxOtherKeys);
    return keys;
}

SettingsFileText::Contents SettingsFileText::read (const juce::File& file)
{
    Contents contents;
    juce::MemoryBlock bytes;

    switch (BoundedFileRead::read (file, fileLimits.maxTextBytes, bytes))
    {
        case BoundedFileRead::Outcome::missing:     return contents;
        case BoundedFileRead::Outcome::read:        return parse (bytes);
        case BoundedFileRead::Outcome::tooLarge:    contents.outcome = Contents::Outcome::refused; return contents;
        case BoundedFileRead::Outcome::unreadable:  break;
    }

    contents.outcome = Contents::Outcome::unreadable;
    return contents;
}

SettingsFileText::Contents SettingsFileText::parse (const juce::MemoryBlock& bytes)
{
    Contents contents;
    contents.outcome = Contents::Outcome::refused;

    if (! StoredTextCheck::isSafeXml (static_cast<const char*> (bytes.getData()), bytes.getSize(), fileLimits))
        return contents;

    if (! outerTagIsBare (bytes))
        return contents;

    const auto document = juce::parseXMLIfTagMatches (bytes.toString(), fileTag);

    if (document == nullptr)
        return contents;

    // As JUCE's PropertiesFile reads it: a later entry of the same name wins.
    int otherKeys = 0;

    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);

        if (name.isEmpty())
            continue;

        if (! contents.values.containsKey (name)
             && (contents.values.size() >= maxKeys || (! systemKeys().contains (name) && ++otherKeys > maxOtherKeys)))
            return contents;

        contents.values.set (name, e->getFirstChildElement() != nullptr ? e->getFirstChildElement()->toString (valueFormat)
                                                                        : e->getStringAttribute (valueAttribute));
    }

    for (int i = 0; i < contents.values.size(); ++i)
        if (! fits (contents.values.getAllKeys()[i], contents.values.getAllValues()[i]))
            return contents;

    contents.outcome = Contents::Outcome::read;
    return contents;
}

bool SettingsFileText::fits (const juce::String& key, const juce::String& value)
{
    if (key.length() > (int) maxEntryBytes || value.length() > (int) maxEntryBytes)
        return false;

    if (! isSafeToReadAsXml (key, value))
        return false;

    // The writer's own form decides, so a value stored compactly by another writer does
    // not pass here and then grow past the bound when it is written back.
    return entryText (key, value).getNumBytesAsUTF8() <= maxEntryBytes;
}

namespace
{
    struct WrittenForm
    {
        juce::MemoryBlock text;
        bool isReadBack;    // the reader takes it, with every value as it is here
    };

    // What parse accepts, decided from the entries as they are written: no second parse.
    WrittenForm writtenForm (const juce::StringPairArray& values)
    {
        using namespace SettingsFileText;

        juce::MemoryOutputStream text;
        text << header;

        bool isReadBack = values.size() <= maxKeys;
        int otherKeys = 0;

        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];
            const auto entry = entryText (key, values.getAllValues()[i]);

            if (key.isEmpty() || (! systemKeys().contains (key) && ++otherKeys > maxOtherKeys)
                 || entry.getNumBytesAsUTF8() > maxEntryBytes || ! isSafeToReadAsXml (key, values.getAllValues()[i]))
                isReadBack = false;

            text << "  " << entry << "\n";
        }

        text << footer;

        isReadBack = isReadBack && StoredTextCheck::isSafeXml (static_cast<const char*> (text.getData()), text.getDataSize(), fileLimits);
        return { text.getMemoryBlock(), isReadBack };
    }
}

juce::MemoryBlock SettingsFileText::createText (const juce::StringPairArray& values)
{
    return writtenForm (values).text;
}

bool SettingsFileText::write (const juce::File& file, const juce::StringPairArray& values)
{
    // Never write what the next start would refuse.
    const auto form = writtenForm (values);

    if (! form.isReadBack)
        return false;

    const auto& text = form.text;

    const auto target = followLinks (file);

    // Only a regular file is replaced, never a folder, a device or a FIFO.
    if (target.exists() && ! BoundedFileRead::isRegularFile (target))
        return false;

    if (! target.getParentDirectory().createDirectory())
        return false;

    const auto copy = newCopyBeside (target);
    bool written;

    {
        juce::FileOutputStream out (copy);
        written = out.openedOk() && out.write (text.getData(), text.getSize());

        if (written)
        {
            out.flush();
            written = out.getStatus().wasOk();
        }
    }

    // One rename, no retries: a file held by another program is written by a later save.
    if (written && copy.replaceFileIn (target))
        return true;

    copy.deleteFile();
    return false;
}

void SettingsFileText::removeStaleCopies (const juce::File& file)
{
    const auto target = followLinks (file);

    for (auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                               target.getFileName() + copySuffix + "*"))
        if (isCopyLeftBy (target, f))
            f.deleteFile();
}

juce::File SettingsFileText::keepAside (const juce::File& file)
{
    const auto target = followLinks (file);
    const auto name = target.getFileName() + ".corrupt";
    auto copy = target.getSiblingFile (name);

    for (int number = 2; copy.exists(); ++number)
        copy = target.getSiblingFile (name + "-" + juce::String (number));

    return target.moveFileTo (copy) ? copy : juce::File();
}
