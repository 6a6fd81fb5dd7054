#include "WorstStoredInput.h"

#include "engine/LampProtocol.h"
#include "engine/SettingsFileText.h"
#include "helpers/StateBlob.h"

#include <cstdlib>
#include <functional>
#include <vector>

using namespace WorstStoredInput;

namespace
{
    // The character whose reference the writer makes longest: "&#1114111;".
    const juce::String widest = juce::String::charToString ((juce::juce_wchar) 0x10ffff);

    // Written "a&gt;": the most pieces per byte for JUCE's parser, and no '<', so the
    // window's audio setup takes it as text too.
    constexpr int bytesPerPair = 5;

    juce::String pieces (int pairs)        { return juce::String::repeatedString ("a>", pairs); }
    juce::String writtenPieces (int pairs) { return juce::String::repeatedString ("a&gt;", pairs); }

    const juce::XmlElement::TextFormat oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();

    size_t bytesOf (const juce::String& text)   { return text.getNumBytesAsUTF8(); }

    /** The largest n in [0, most] for which isAccepted holds, given that it holds for 0
        and, once it fails, fails for every larger n. */
    int largest (int most, const std::function<bool (int)>& isAccepted)
    {
        if (isAccepted (most))
            return most;

        int lo = 0, hi = most;

        while (hi - lo > 1)
        {
            const auto mid = (lo + hi) / 2;
            (isAccepted (mid) ? lo : hi) = mid;
        }

        return lo;
    }

    /** Somewhere a value can go: an attribute, or a text element. */
    using Slot = std::function<void (const juce::String&)>;

    Slot attributeSlot (juce::XmlElement& element, const juce::Identifier& name)
    {
        return [&element, name] (const juce::String& value) { element.setAttribute (name, value); };
    }

    Slot textSlot (juce::XmlElement& parent)
    {
        auto* text = juce::XmlElement::createTextElement ({});
        parent.addChildElement (text);
        return [text] (const juce::String& value) { text->setText (value); };
    }

    /** Fills the slots in turn with as many pieces as one value may hold, until the whole
        text reaches the bound. A text run also holds the line breaks around it. */
    void fillWithPieces (const std::vector<Slot>& slots, const std::function<juce::String()>& text,
                         const StoredTextCheck::Limits& limits)
    {
        const auto mostPairs = ((int) limits.maxValueBytes - 8) / bytesPerPair;

        for (auto& slot : slots)
        {
            const auto pairs = largest (mostPairs, [&] (int n) { slot (pieces (n)); return bytesOf (text()) <= limits.maxTextBytes; });
            slot (pieces (pairs));

            if (pairs < mostPairs)
                return;
        }
    }

    juce::StringPairArray keyValuesOf (const juce::String& key, const juce::String& value)
    {
        juce::StringPairArray values (false);
        values.set (key, value);
        return values;
    }

    juce::String textOf (const juce::MemoryBlock& block)
    {
        return juce::String::fromUTF8 (static_cast<const char*> (block.getData()), (int) block.getSize());
    }

    juce::MemoryBlock blockOf (const juce::String& text)
    {
        return { text.toRawUTF8(), bytesOf (text) };
    }

    juce::String stateText (const juce::XmlElement& root)
    {
        return root.toString (juce::XmlElement::TextFormat().singleLine());
    }

    juce::XmlElement stateRoot()
    {
        const auto longest = juce::String::repeatedString (widest, LampProtocol::maxWifiTextLength);

        juce::XmlElement root ("VantuState");
        root.setAttribute ("ip", "127.0.0.1");
        root.setAttribute ("port", 4302);
        root.setAttribute ("wifiSsid", longest);
        root.setAttribute ("wifiPass", longest);
        root.setAttribute ("setupIp", "127.0.0.2");
        root.setAttribute ("setupPort", 4212);
        root.setAttribute ("brightness", 42);
        root.setAttribute ("lampMode", 1);
        root.setAttribute ("studio", 3);
        return root;
    }

    /** A state at every bound: as many elements and distinct attribute names as it may
        hold, nested as deep as it may, and the rest of its text in values of pieces, each
        as long as a value may be. */
    juce::String stateAtEveryBound()
    {
        const auto limits = StoredTextCheck::stateLimits;
        auto root = stateRoot();
        juce::Array<juce::XmlElement*> elements { &root };

        for (auto* parent = &root; elements.size() < limits.maxNesting;)
            elements.add (parent = parent->createNewChildElement ("d" + juce::String (elements.size())));

        while (elements.size() < limits.maxElements)
            elements.add (root.createNewChildElement ("s" + juce::String (elements.size())));

        std::vector<Slot> slots;

        for (int a = root.getNumAttributes(); a < limits.maxAttributes; ++a)
        {
            auto& element = *elements[a % (elements.size() - 1) + 1];
            const juce::Identifier name ("a" + juce::String (a));
            element.setAttribute (name, "");
            slots.push_back (attributeSlot (element, name));
        }

        fillWithPieces (slots, [&root] { return stateText (root); }, limits);
        return stateText (root);
    }

    /** A state whose text between tags is all runs of pieces, each as long as a run may be. */
    juce::String stateOfTextRuns()
    {
        const auto limits = StoredTextCheck::stateLimits;
        auto root = stateRoot();
        std::vector<Slot> slots;

        for (int e = 1; e < limits.maxElements; ++e)
        {
            slots.push_back (textSlot (root));
            root.createNewChildElement ("s" + juce::String (e));
        }

        fillWithPieces (slots, [&root] { return stateText (root); }, limits);
        return stateText (root);
    }

    // Each settings file holds every key there may be, so that one the reader does not
    // take whole shows.

    juce::StringArray allKeys()
    {
        auto keys = SettingsFileText::systemKeys();

        for (int i = 0; i < SettingsFileText::maxOtherKeys; ++i)
            keys.add ("other" + juce::String (i));

        return keys;
    }

    using ValueFor = std::function<juce::String (const juce::String& key)>;

    juce::StringPairArray fullFile (const ValueFor& valueFor)
    {
        juce::StringPairArray values (false);

        for (auto& key : allKeys())
            values.set (key, valueFor (key));

        return values;
    }

    /** What this key's entry adds to the file, as the writer writes it. */
    size_t entryBytes (const juce::String& key, const juce::String& value)
    {
        static const auto emptyFile = SettingsFileText::createText ({}).getSize();
        return SettingsFileText::createText (keyValuesOf (key, value)).getSize() - emptyFile;
    }

    bool isWrittenAsElement (const juce::String& key, const juce::String& value)
    {
        return textOf (SettingsFileText::createText (keyValuesOf (key, value))).contains ("\"" + key + "\"><");
    }

    /** The largest value of this form that the key takes within entryBound. */
    juce::String largestOf (const juce::String& key, size_t entryBound, int most, const std::function<juce::String (int)>& form)
    {
        return form (largest (most, [&] (int n)
        {
            const auto value = form (n);
            return SettingsFileText::fits (key, value) && entryBytes (key, value) <= entryBound;
        }));
    }

    /** The standalone window's plug-in state: only JUCE's base64 of a block is taken. */
    juce::String storedState (size_t entryBound)
    {
        return largestOf ("filterState", entryBound, (int) SettingsFileText::maxStoredStateBytes, [] (int size)
        {
            juce::MemoryBlock block ((size_t) size);

            for (int i = 0; i < size; ++i)
                block[(size_t) i] = (char) (i * 37);

            return block.toBase64Encoding();
        });
    }

    ValueFor widestCharacters (size_t entryBound = SettingsFileText::maxEntryBytes)
    {
        return [=] (const juce::String& key)
        {
            if (key == "filterState")
                return storedState (entryBound);

            return largestOf (key, entryBound, (int) entryBound / 10, [] (int n) { return juce::String::repeatedString (widest, n); });
        };
    }

    ValueFor mostPieces (size_t entryBound = SettingsFileText::maxEntryBytes)
    {
        return [=] (const juce::String& key)
        {
            if (key == "filterState")
                return storedState (entryBound);

            return largestOf (key, entryBound, (int) entryBound / bytesPerPair, pieces);
        };
    }

    ValueFor ordinary()
    {
        return [] (const juce::String& key) { return key == "filterState" ? storedState (100) : juce::String ("1"); };
    }

    /** An element with as many distinct attribute names (distinct across the file, too)
        and elements as a value may hold, as large as a value written as an element may be,
        the rest of it in pieces. */
    juce::String elementValue (const juce::String& key)
    {
        if (key == "filterState")
            return storedState (SettingsFileText::maxEntryBytes);

        const auto limits = SettingsFileText::valueLimits;
        const auto prefix = "k" + juce::String::toHexString (key.hashCode()).substring (0, 4) + "_";
        juce::XmlElement root ("r");

        for (int e = 1; e < limits.maxElements; ++e)
            root.createNewChildElement ("c");

        std::vector<Slot> slots;

        for (int a = 0; a < limits.maxAttributes; ++a)
        {
            const juce::Identifier name (prefix + juce::String::toHexString (a));
            root.setAttribute (name, "");
            slots.push_back (attributeSlot (root, name));
        }

        fillWithPieces (slots, [&root] { return root.toString (oneLine); }, limits);
        const auto value = root.toString (oneLine);

        if (! isWrittenAsElement (key, value) || ! SettingsFileText::fits (key, value))
            std::abort();

        return value;
    }

    /** The window's audio setup at its largest: the devices and as many MIDI inputs as it
        may hold, each with its name and identifier, the rest of it in pieces. */
    juce::String largestAudioSetup()
    {
        const auto limits = SettingsFileText::audioSetupLimits;
        juce::XmlElement setup ("DEVICESETUP");
        std::vector<Slot> slots;

        for (auto* name : { "deviceType", "audioOutputDeviceName" })
        {
            setup.setAttribute (name, "");
            slots.push_back (attributeSlot (setup, name));
        }

        for (int e = 1; e < limits.maxElements; ++e)
        {
            auto* input = setup.createNewChildElement ("MIDIINPUT");

            for (auto* name : { "name", "identifier" })
            {
                input->setAttribute (name, "");
                slots.push_back (attributeSlot (*input, name));
            }
        }

        // As many pieces in each as the bound shares out, the rest in the first.
        const auto text = [&setup] { return setup.toString (oneLine); };
        const auto each = ((int) limits.maxTextBytes - (int) bytesOf (text())) / ((int) slots.size() * bytesPerPair);

        for (auto& slot : slots)
            slot (pieces (each));

        fillWithPieces (slots, text, limits);
        const auto value = text();

        if (! isWrittenAsElement ("audioSetup", value) || ! SettingsFileText::fits ("audioSetup", value))
            std::abort();

        return value;
    }

    /** Text inserted at the top of the file, inside its element, where the reader passes
        over it. */
    juce::String withInserted (const juce::String& fileText, const juce::String& insertion)
    {
        return fileText.replaceFirstOccurrenceOf ("<PROPERTIES>\n", "<PROPERTIES>\n" + insertion);
    }

    /** The file's text with the rest of its bound taken by as many units as fit, each
        holding a run of pieces (the last one shorter). */
    juce::String withTheRestIn (const juce::String& fileText, const std::function<juce::String (int pairs)>& unit)
    {
        const auto limits = SettingsFileText::fileLimits;
        const auto mostPairs = ((int) limits.maxValueBytes - 8) / bytesPerPair;
        auto room = (int) limits.maxTextBytes - (int) bytesOf (fileText);
        juce::String insertion;

        for (auto whole = unit (mostPairs); room >= (int) bytesOf (whole); room -= (int) bytesOf (whole))
            insertion << whole;

        const auto emptyUnit = (int) bytesOf (unit (0));

        if (room >= emptyUnit)
            insertion << unit ((room - emptyUnit) / bytesPerPair);

        return withInserted (fileText, insertion);
    }

    juce::String longValueElement (int pairs)   { return "  <X v=\"" + writtenPieces (pairs) + "\"/>\n"; }
    juce::String textRun (int pairs)            { return writtenPieces (pairs) + "<X/>"; }

    /** Every element name and attribute name the file may hold, distinct, each sorting
        before the one before it, on elements the reader passes over; the rest of the text
        in entries of pieces. */
    juce::String namesOutsideTheEntries()
    {
        const auto limits = SettingsFileText::fileLimits;
        const auto keys = allKeys();
        const auto elements = limits.maxElements - 1 - keys.size();
        const auto attributes = limits.maxAttributes - 2 * keys.size();
        auto next = elements + attributes;
        const auto nextName = [&next] { return "n" + juce::String (next--).paddedLeft ('0', 5); };

        // One element holding the others, and the attributes shared out among those.
        juce::MemoryOutputStream names;
        names << "  <" << nextName() << ">";

        for (int e = 1, attributesLeft = attributes; e < elements; ++e)
        {
            names << "<" << nextName();

            for (int a = 0; a < 2 && attributesLeft > 0; ++a, --attributesLeft)
                names << " " << nextName() << "=\"\"";

            names << "/>";
        }

        names << "</n" << juce::String (elements + attributes).paddedLeft ('0', 5) << ">\n";
        jassert (next == 0);

        const auto entryBound = ((size_t) limits.maxTextBytes - names.getDataSize() - 200) / (size_t) keys.size();
        return withInserted (textOf (SettingsFileText::createText (fullFile (mostPieces (entryBound)))), names.toString());
    }

    /** Each entry's value a small element, with a "val" beside it as long as an attribute
        value may be, which the reader passes over; the rest of the bound in such values on
        elements of no entry. The window's plug-in state cannot be an element. */
    juce::String valuesBesideElements()
    {
        auto values = fullFile ([] (const juce::String& key) { return key == "filterState" ? storedState (SettingsFileText::maxEntryBytes)
                                                                                             : juce::String ("<r/>"); });
        auto text = textOf (SettingsFileText::createText (values));
        const auto ignored = "val=\"" + writtenPieces (((int) SettingsFileText::fileLimits.maxValueBytes - 8) / bytesPerPair) + "\"";

        for (auto& key : values.getAllKeys())
            if (key != "filterState")
                text = text.replaceFirstOccurrenceOf ("name=\"" + key + "\">", "name=\"" + key + "\" " + ignored + ">");

        return withTheRestIn (text, longValueElement);
    }

    const char* const kindNames[] = { "widest characters in each entry",
                                      "most pieces in each entry",
                                      "elements and attribute names",
                                      "distinct names outside the entries",
                                      "long values outside the entries",
                                      "long vals beside elements",
                                      "text runs between the entries",
                                      "largest audio setup, pieces in the other entries" };

    juce::String fileTextOfKind (int kind)
    {
        const auto written = [] (const ValueFor& valueFor) { return textOf (SettingsFileText::createText (fullFile (valueFor))); };

        switch (kind)
        {
            case widestCharactersInEachEntry:    return written (widestCharacters());
            case mostPiecesInEachEntry:          return written (mostPieces());
            case elementsAndAttributeNames:      return written (elementValue);
            case namesOutsideEntries:            return namesOutsideTheEntries();
            case longValuesOutsideEntries:       return withTheRestIn (written (ordinary()), longValueElement);
            case longValuesBesideElements:       return valuesBesideElements();
            case textRunsBetweenEntries:         return withTheRestIn (written (ordinary()), textRun);

            case largestAudioSetupBesidePieces:
            {
                const auto others = mostPieces();
                const auto audioSetup = largestAudioSetup();
                return written ([&] (const juce::String& key) { return key == "audioSetup" ? audioSetup : others (key); });
            }

            default: break;
        }

        std::abort();
    }
}

const char* WorstStoredInput::stateKindName (int kind)
{
    static const char* const names[] = { "every bound", "text runs at the bound" };
    return names[kind];
}

const juce::MemoryBlock& WorstStoredInput::state (int kind)
{
    static const juce::MemoryBlock states[] = { stateBlob (stateAtEveryBound()), stateBlob (stateOfTextRuns()) };
    return states[kind];
}

const char* WorstStoredInput::fileKindName (int kind)
{
    return kindNames[kind];
}

const juce::MemoryBlock& WorstStoredInput::file (int kind)
{
    static const auto files = []
    {
        std::vector<juce::MemoryBlock> all;

        for (int k = 0; k < numFileKinds; ++k)
            all.push_back (blockOf (fileTextOfKind (k)));

        return all;
    }();

    return files[(size_t) kind];
}

const juce::MemoryBlock& WorstStoredInput::ordinaryFile()
{
    static const auto file = []
    {
        juce::StringPairArray values (false);

        for (auto* keyValue : { "ip=127.0.0.1", "ssid=Studio", "pass=", "bright=100", "lampMode=0", "studio=1",
                                "shouldMuteInput=1", "windowX=120", "windowY=80" })
            values.set (juce::String (keyValue).upToFirstOccurrenceOf ("=", false, false),
                        juce::String (keyValue).fromFirstOccurrenceOf ("=", false, false));

        return SettingsFileText::createText (values);
    }();

    return file;
}

juce::String WorstStoredInput::whyNotTakenWhole (const juce::MemoryBlock& file)
{
    const auto contents = SettingsFileText::parse (file);

    if (contents.outcome != SettingsFileText::Contents::Outcome::read)
        return "the file is refused";

    if (contents.values.size() != SettingsFileText::maxKeys || ! contents.dropped.isEmpty())
        return "the reader keeps " + juce::String (contents.values.size()) + " keys and drops "
                + juce::String (contents.dropped.size()) + ": " + contents.dropped.joinIntoString (", ");

    return {};
}
