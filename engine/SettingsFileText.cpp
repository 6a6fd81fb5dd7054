#include "SettingsFileText.h"

#include "BoundedFileRead.h"
#include "FileReplacement.h"

#include <cstring>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <cstdlib>
#endif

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

    // The standalone window hands these to JUCE at start: the audio setup to its XML
    // parser, the plug-in state to MemoryBlock's base64 decoder.
    const char* const audioSetupKey = "audioSetup";
    const char* const storedStateKey = "filterState";

    // A write in progress: "Korvalin.settings.saving-" and 32 hex digits.
    const char* const copySuffix = ".saving-";
    constexpr int copyDigits = 32;

    // Links to links are followed as far as the system follows them when it opens a path
    // (Linux's and glibc's limit); a longer chain, or a loop, leads nowhere.
    constexpr int maxLinksFollowed = 40;

    // A save writes its copy and renames it within milliseconds, so a copy this old was
    // left by a save cut short (a process killed while saving), never by one still under
    // way. Even a save stalled longer only loses its copy: its rename fails, and the
    // change is saved later.
    const juce::RelativeTime staleCopyAge = juce::RelativeTime::minutes (10);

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

    /** A value that the standalone window hands to JUCE must be safe there. */
    bool canBeTaken (const juce::String& key, const juce::String& value)
    {
        using namespace SettingsFileText;

        if (key == audioSetupKey)
            return ! value.containsChar ('<') || StoredTextCheck::isSafeXml (value, audioSetupLimits);

        if (key == storedStateKey)
            return value.isEmpty() || StoredTextCheck::isBase64Block (value, maxStoredStateBytes);

        return true;
    }

    /** The value as a child element, when that element reads back as exactly the value. */
    std::unique_ptr<juce::XmlElement> asElement (const juce::String& key, const juce::String& value)
    {
        const auto& limits = key == audioSetupKey ? SettingsFileText::audioSetupLimits : SettingsFileText::valueLimits;

        if (! value.startsWithChar ('<') || ! StoredTextCheck::isSafeXml (value, limits))
            return {};

        auto element = juce::parseXML (value);

        if (element == nullptr || element->toString (valueFormat) != value)
            return {};

        return element;
    }

    /** One key's entry, on one line. */
    struct Entry
    {
        juce::String text;
        bool isElement;
    };

    Entry entryFor (const juce::String& key, const juce::String& value)
    {
        juce::XmlElement entry (valueTag);
        entry.setAttribute (nameAttribute, key);
        auto element = asElement (key, value);
        const bool isElement = element != nullptr;

        if (isElement)
            entry.addChildElement (element.release());
        else
            entry.setAttribute (valueAttribute, value);

        return { entry.toString (valueFormat), isElement };
    }

    // Only the audio setup, as a child element, may be larger than any other entry.
    bool isWithinEntryBound (const juce::String& key, const Entry& entry)
    {
        using namespace SettingsFileText;
        const auto bound = key == audioSetupKey && entry.isElement ? maxAudioSetupEntryBytes : maxEntryBytes;
        return entry.text.getNumBytesAsUTF8() <= bound;
    }

    bool isOtherProgramsKey (const juce::String& key)
    {
        return ! SettingsFileText::systemKeys().contains (key);
    }

    /** Leaves out, from the end, the keys past the count of keys, and of other programs'
        keys: all this system's own keys are always within it. */
    juce::StringArray keysPastTheCount (const juce::StringPairArray& values)
    {
        using namespace SettingsFileText;
        juce::StringArray past;
        int keys = 0, otherKeys = 0;

        for (auto& key : values.getAllKeys())
            if (++keys > maxKeys || (isOtherProgramsKey (key) && ++otherKeys > maxOtherKeys))
                past.add (key);

        return past;
    }

    /** The final component's chain of links, to the first path that is not a link, or a
        null File when the chain is longer than the system follows. */
    juce::File endOfLinkChain (juce::File file)
    {
        for (int i = 0; file.isSymbolicLink(); ++i)
        {
            if (i == maxLinksFollowed)
                return {};

            file = file.getLinkedTarget();
        }

        return file;
    }

    /** Where the path leads, as the system resolves it when it opens the path; a null File
        when it leads nowhere (too many links, a loop), so nothing is written there. */
    juce::File followLinks (const juce::File& file)
    {
       #if ! JUCE_WINDOWS
        // An existing file: exactly the file that opening the path reaches, links in the
        // folders on the way included.
        if (auto* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr))
        {
            const juce::File real (juce::String::fromUTF8 (resolved));
            ::free (resolved);
            return real;
        }

        // Nothing there yet, or a link to a file still to be made: the file is made where
        // the links end. Anything else (ELOOP, a file where a folder belongs) leads nowhere.
        if (errno != ENOENT)
            return {};
       #endif

        return endOfLinkChain (file);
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

    // As JUCE's PropertiesFile reads it: a later entry of the same name wins. The file's
    // bounds keep the number of entries small.
    juce::StringPairArray entries { false };

    for (auto* e : document->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);

        if (name.isNotEmpty())
            entries.set (name, e->getFirstChildElement() != nullptr ? e->getFirstChildElement()->toString (valueFormat)
                                                                    : e->getStringAttribute (valueAttribute));
    }

    // What cannot be taken is dropped alone: the other keys, the lamp's among them, stay.
    const auto pastTheCount = keysPastTheCount (entries);

    for (int i = 0; i < entries.size(); ++i)
    {
        const auto& key = entries.getAllKeys()[i];
        const auto& value = entries.getAllValues()[i];

        if (pastTheCount.contains (key) || ! fits (key, value))
            contents.dropped.add (key);
        else
            contents.values.set (key, value);
    }

    if (! contents.dropped.isEmpty())
        contents.bytes = bytes;

    contents.outcome = Contents::Outcome::read;
    return contents;
}

bool SettingsFileText::fits (const juce::String& key, const juce::String& value)
{
    if (key.length() > (int) maxEntryBytes || value.length() > (int) maxAudioSetupEntryBytes)
        return false;

    if (! canBeTaken (key, value))
        return false;

    // The writer's own form decides, so a value stored compactly by another writer does
    // not pass here and then grow past the bound when it is written back.
    return isWithinEntryBound (key, entryFor (key, value));
}

juce::StringPairArray SettingsFileText::writable (const juce::StringPairArray& values, const juce::StringPairArray& onDisk)
{
    // The file's own keys first, so a key past the count is a new one, never one the file
    // already holds.
    juce::StringPairArray result { false };

    for (auto& key : onDisk.getAllKeys())
        if (values.containsKey (key))
            result.set (key, values[key]);

    result.addArray (values);

    const auto keys = result.getAllKeys();

    for (auto& key : keys)
    {
        // What the file holds already fits: the reader took it.
        if (key.isNotEmpty() && ((onDisk.containsKey (key) && onDisk[key] == result[key]) || fits (key, result[key])))
            continue;

        if (onDisk.containsKey (key))
            result.set (key, onDisk[key]);
        else
            result.remove (juce::StringRef (key));
    }

    for (auto& key : keysPastTheCount (result))
        result.remove (juce::StringRef (key));

    return result;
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

        bool isReadBack = keysPastTheCount (values).isEmpty();

        for (int i = 0; i < values.size(); ++i)
        {
            const auto& key = values.getAllKeys()[i];
            const auto& value = values.getAllValues()[i];
            const auto entry = entryFor (key, value);

            if (key.isEmpty() || ! isWithinEntryBound (key, entry) || ! canBeTaken (key, value))
                isReadBack = false;

            text << "  " << entry.text << "\n";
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

juce::File SettingsFileText::writeCopy (const juce::File& file, const juce::StringPairArray& values)
{
    // Never write what the next start would refuse.
    const auto form = writtenForm (values);

    if (! form.isReadBack)
        return {};

    const auto target = followLinks (file);

    // Only a regular file is replaced, never a folder, a device or a FIFO.
    if (target == juce::File() || (target.exists() && ! BoundedFileRead::isRegularFile (target)))
        return {};

    if (! target.getParentDirectory().createDirectory())
        return {};

    const auto copy = newCopyBeside (target);
    return FileReplacement::writeNewFile (copy, form.text, target) ? copy : juce::File();
}

bool SettingsFileText::replaceWithCopy (const juce::File& file, const juce::File& copy)
{
    const auto target = followLinks (file);

    // One rename, checked, with no retries and nothing copied: a file that another program
    // holds, or a copy that is gone, leaves the file as it was, for a later save.
    if (target != juce::File() && (! target.exists() || BoundedFileRead::isRegularFile (target))
         && FileReplacement::renameOver (copy, target))
        return true;

    copy.deleteFile();
    return false;
}

bool SettingsFileText::write (const juce::File& file, const juce::StringPairArray& values)
{
    const auto copy = writeCopy (file, values);
    return copy != juce::File() && replaceWithCopy (file, copy);
}

void SettingsFileText::removeStaleCopies (const juce::File& file)
{
    const auto target = followLinks (file);

    if (target == juce::File())
        return;

    const auto staleBefore = juce::Time::getCurrentTime() - staleCopyAge;

    for (auto& f : target.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                               target.getFileName() + copySuffix + "*"))
        if (isCopyLeftBy (target, f) && f.getLastModificationTime() < staleBefore)
            f.deleteFile();
}

namespace
{
    /** "Korvalin.settings.corrupt", or the first of "….corrupt-2" and on that is free. */
    juce::File nextKeptCopyOf (const juce::File& target)
    {
        const auto name = target.getFileName() + ".corrupt";
        auto copy = target.getSiblingFile (name);

        for (int number = 2; copy.exists(); ++number)
            copy = target.getSiblingFile (name + "-" + juce::String (number));

        return copy;
    }
}

juce::File SettingsFileText::keepAside (const juce::File& file)
{
    const auto target = followLinks (file);

    if (target == juce::File())
        return {};

    const auto copy = nextKeptCopyOf (target);
    return target.moveFileTo (copy) ? copy : juce::File();
}

juce::File SettingsFileText::keepCopyAside (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto target = followLinks (file);

    if (target == juce::File())
        return {};

    // It holds the WiFi password as the file does: it gets the file's own permissions.
    const auto copy = nextKeptCopyOf (target);
    return FileReplacement::writeNewFile (copy, bytes, target) ? copy : juce::File();
}
