// What the worst stored input that the bounds still accept costs: restoring a plug-in
// state, opening the settings store on a settings file, and saving into that file. Run
// with tools/run-benchmarks.sh (a Release build, in a private network, with a HOME of
// its own); the goal is at most 20 ms for each.

#include <benchmark/benchmark.h>

#include "engine/LampProtocol.h"
#include "engine/SettingsFileText.h"
#include "engine/SettingsStore.h"
#include "engine/VantuAudioProcessor.h"
#include "helpers/StateBlob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>

namespace
{
    // The character whose reference the writer makes longest: "&#1114111;".
    const juce::String widest = juce::String::charToString ((juce::juce_wchar) 0x10ffff);

    juce::File settingsFile()   { return SettingsStore::getOptions().getDefaultFile(); }

    juce::StringPairArray keyValuesOf (const juce::String& key, const juce::String& value)
    {
        juce::StringPairArray values (false);
        values.set (key, value);
        return values;
    }

    juce::String stateText (const juce::XmlElement& root)
    {
        return root.toString (juce::XmlElement::TextFormat().singleLine());
    }

    /** A state at every bound: as many elements and distinct attribute names as it may
        hold, nested as deep as it may, and the rest of its text in character references. */
    juce::MemoryBlock worstState()
    {
        const auto limits = StoredTextCheck::stateLimits;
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
        root.setAttribute ("filler", "");

        juce::Array<juce::XmlElement*> elements { &root };

        for (auto* parent = &root; elements.size() < limits.maxNesting;)
            elements.add (parent = parent->createNewChildElement ("d" + juce::String (elements.size())));

        while (elements.size() < limits.maxElements)
            elements.add (root.createNewChildElement ("s" + juce::String (elements.size())));

        for (int a = root.getNumAttributes(); a < limits.maxAttributes; ++a)
            elements[a % (elements.size() - 1) + 1]->setAttribute ("a" + juce::String (a), "");

        auto fillerLength = ((int) limits.maxTextBytes - (int) stateText (root).getNumBytesAsUTF8()) / 10;
        root.setAttribute ("filler", juce::String::repeatedString (widest, fillerLength));

        while (stateText (root).getNumBytesAsUTF8() > limits.maxTextBytes)
            root.setAttribute ("filler", juce::String::repeatedString (widest, --fillerLength));

        const auto xml = stateText (root);
        jassert (StoredTextCheck::isSafeXml (xml, limits));

        return stateBlob (xml);
    }

    /** Files at the bounds: every key there may be, each entry as large as it may be,
        holding the given kind of value. */
    juce::StringPairArray fullFile (const std::function<juce::String (const juce::String& key)>& valueFor)
    {
        auto keys = SettingsFileText::systemKeys();

        for (int i = 0; i < SettingsFileText::maxOtherKeys; ++i)
            keys.add ("other" + juce::String (i));

        juce::StringPairArray values (false);

        for (auto& key : keys)
            values.set (key, valueFor (key));

        return values;
    }

    /** Characters the writer escapes at the greatest length, as many as an entry takes. */
    juce::String widestValue (const juce::String& key)
    {
        auto value = juce::String::repeatedString (widest, 1000);

        while (! SettingsFileText::fits (key, value))
            value = value.dropLastCharacters (1);

        return value;
    }

    /** An element with as many distinct attribute names (distinct across the file, too)
        and elements as a value may hold, as large as a value written as an element may be. */
    juce::String elementValue (const juce::String& key)
    {
        const auto limits = SettingsFileText::valueLimits;
        const auto prefix = "k" + juce::String::toHexString (key.hashCode()).substring (0, 4) + "_";
        juce::XmlElement root ("r");

        for (int e = 1; e < limits.maxElements; ++e)
            root.createNewChildElement ("c");

        for (int a = 0; a < limits.maxAttributes; ++a)
            root.setAttribute (prefix + juce::String::toHexString (a), "");

        // The rest in references, in the first attribute.
        const auto text = [&root] { return root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()); };
        const auto isElement = [&] { return text().getNumBytesAsUTF8() <= limits.maxTextBytes; };
        const auto first = prefix + "0";
        juce::String padding;

        for (int step : { 10, 1 })
        {
            while (isElement())
                root.setAttribute (first, padding += juce::String::repeatedString (widest, step));

            root.setAttribute (first, padding = padding.dropLastCharacters (step));
        }

        if (! isElement() || ! SettingsFileText::fits (key, text()))
            std::abort();

        return text();
    }

    /** Every attribute name the file may hold, distinct, on an element the reader passes
        over, and the rest of the text in entries of the widest characters. */
    juce::MemoryBlock namesOutsideTheEntries()
    {
        const auto limits = SettingsFileText::fileLimits;
        const auto keys = fullFile ([] (const juce::String&) { return juce::String(); }).getAllKeys();

        juce::MemoryOutputStream names;
        names << "<X";

        for (int a = 0; a < limits.maxAttributes - 2 * keys.size(); ++a)
            names << " n" << juce::String::toHexString (a) << "=\"\"";

        names << "/>";

        const auto entryBytes = ((int) limits.maxTextBytes - (int) names.getDataSize() - 200) / keys.size();
        juce::StringPairArray values (false);

        for (auto& key : keys)
        {
            auto value = juce::String::repeatedString (widest, entryBytes / 10);

            while (SettingsFileText::createText (keyValuesOf (key, value)).getSize() > (size_t) entryBytes + 60)
                value = value.dropLastCharacters (1);

            values.set (key, value);
        }

        auto text = SettingsFileText::createText (values).toString();
        text = text.replaceFirstOccurrenceOf ("<PROPERTIES>\n", "<PROPERTIES>\n" + names.toString() + "\n");
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    enum Kind { widestCharacters, elementsAndAttributeNames, namesOutsideEntries };
    const char* const kindNames[] = { "widest characters", "elements and attribute names", "attribute names outside the entries" };

    const juce::MemoryBlock& fileOfKind (int kind)
    {
        static const juce::MemoryBlock files[] = { SettingsFileText::createText (fullFile (widestValue)),
                                                   SettingsFileText::createText (fullFile (elementValue)),
                                                   namesOutsideTheEntries() };
        return files[kind];
    }

    void writeFile (int kind)
    {
        SettingsStore::deleteInstance();
        settingsFile().getParentDirectory().createDirectory();
        const auto& text = fileOfKind (kind);

        if (! settingsFile().replaceWithData (text.getData(), text.getSize())
             || SettingsFileText::read (settingsFile()).values.size() != SettingsFileText::maxKeys)
            std::abort();
    }
}

static void RestoreTheWorstAcceptedState (benchmark::State& state)
{
    const auto blob = worstState();
    VantuAudioProcessor processor;

    for (auto _ : state)
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

    if (processor.brightness.load() != 42)
        state.SkipWithError ("the state was refused");

    state.SetLabel (juce::String (blob.getSize()).toStdString() + " bytes");
}
BENCHMARK (RestoreTheWorstAcceptedState)->Unit (benchmark::kMillisecond);

static void OpenTheStoreOnTheWorstAcceptedFile (benchmark::State& state)
{
    writeFile ((int) state.range (0));

    for (auto _ : state)
    {
        SettingsStore::deleteInstance();
        benchmark::DoNotOptimize (getSettingsFile());
    }

    if (getSettingsFile()->getAllProperties().size() != SettingsFileText::maxKeys)
        state.SkipWithError ("the file was refused");

    state.SetLabel (std::string (kindNames[state.range (0)]) + ", " + juce::String (settingsFile().getSize()).toStdString() + " bytes");
}
BENCHMARK (OpenTheStoreOnTheWorstAcceptedFile)->DenseRange (widestCharacters, namesOutsideEntries)->Unit (benchmark::kMillisecond);

static void SaveIntoTheWorstAcceptedFile (benchmark::State& state)
{
    writeFile ((int) state.range (0));
    VantuAudioProcessor processor;
    int brightness = 5;

    for (auto _ : state)
    {
        processor.brightness.store (brightness = brightness == 100 ? 5 : brightness + 1);
        processor.saveSettings();
    }

    if (SettingsFileText::read (settingsFile()).values["bright"] != juce::String (brightness))
        state.SkipWithError ("the save did not reach the file");

    state.SetLabel (kindNames[state.range (0)]);
}
BENCHMARK (SaveIntoTheWorstAcceptedFile)->DenseRange (widestCharacters, namesOutsideEntries)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    // The settings file is this run's own, never the user's.
    const auto home = juce::File::createTempFile ("korvalin-benchmark-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    int result = 0;

    {
        juce::ScopedJuceInitialiser_GUI juce;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        SettingsStore::deleteInstance();
    }

    home.deleteRecursively();
    return result;
}
