#include "helpers/EngineFixture.h"
#include "helpers/HostedPlugin.h"
#include "helpers/TestPlayHead.h"
#include "ui/SpacedText.h"

#include <windows.h>

// What only the Windows files can show: their version resource, where the settings file
// lies, the fonts Windows resolves, and the built Korvalin.vst3 driving the lamp from a
// Windows host through a whole take.

namespace
{
    juce::File pluginModule()
    {
        return juce::File (KORVALIN_VST3_BUNDLE).getChildFile ("Contents/x86_64-win/Korvalin.vst3");
    }

    /** One string of a file's version resource (US English, Windows Latin-1, as JUCE writes it). */
    juce::String versionString (const juce::File& file, const juce::String& name)
    {
        const auto path = file.getFullPathName();
        DWORD unused = 0;
        const auto size = GetFileVersionInfoSizeW (path.toWideCharPointer(), &unused);

        if (size == 0)
            return "<no version resource>";

        juce::HeapBlock<char> data (size);

        if (! GetFileVersionInfoW (path.toWideCharPointer(), 0, size, data))
            return "<unreadable version resource>";

        void* value = nullptr;
        UINT length = 0;
        const auto key = "\\StringFileInfo\\040904E4\\" + name;

        if (! VerQueryValueW (data, key.toWideCharPointer(), &value, &length) || length == 0)
            return "<no " + name + ">";

        return juce::String (static_cast<const wchar_t*> (value));
    }
}

TEST (WindowsFiles, VersionResourceCarriesTheIdentity)
{
    const juce::File files[] = { juce::File (KORVALIN_STANDALONE_PROGRAM), pluginModule() };

    struct Entry { const char* name; const char* value; };
    const Entry entries[] = { { "CompanyName",     "Marwendel Audio" },
                              { "ProductName",     "Korvalin" },
                              { "FileDescription", "Korvalin" },
                              { "FileVersion",     "1.0.0" },
                              { "ProductVersion",  "1.0.0" } };

    for (auto& file : files)
    {
        SCOPED_TRACE (file.getFullPathName());
        ASSERT_TRUE (file.existsAsFile());

        for (auto& e : entries)
            EXPECT_EQ (versionString (file, e.name), e.value) << e.name;
    }
}

TEST (WindowsFiles, FontsResolveToTheWindowsTypefaces)
{
    // The monospaced placeholder becomes Lucida Console on Windows. Under Wine, JUCE picks
    // a font that Linux machines have instead, so there only that choice can be seen.
    const auto underWine = juce::DynamicLibrary ("ntdll.dll").getFunction ("wine_get_version") != nullptr;
    EXPECT_EQ (uiFont (10.0f).getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (juce::Font::getDefaultTypefaceForFont (uiFont (10.0f))->getName(),
               underWine ? "Bitstream Vera Sans Mono" : "Lucida Console");

    // Arial Black is asked for by its family name.
    EXPECT_EQ (displayFont (34.0f).getTypefaceName(), "Arial Black");
    EXPECT_EQ (juce::Font::getDefaultTypefaceForFont (displayFont (34.0f))->getName(), "Arial Black");
}

//==============================================================================
using WindowsSettingsFile = EngineFixture;

TEST_F (WindowsSettingsFile, LiesInTheRoamingApplicationDataFolder)
{
    // %APPDATA% and the folder Windows gives JUCE are one and the same.
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (appData, juce::File (juce::SystemStats::getEnvironmentVariable ("APPDATA", {})));
    EXPECT_TRUE (appData.getFullPathName().endsWithIgnoreCase ("\\AppData\\Roaming")) << appData.getFullPathName();

    const auto expected = appData.getChildFile ("Korvalin").getChildFile ("Korvalin.settings");
    EXPECT_EQ (SettingsStore::getOptions().getDefaultFile(), expected);

    // The standalone window is handed the very same file.
    EXPECT_EQ (SettingsStore::getInstance()->getPath(), expected);

    // A processor keeps its lamp settings there.
    auto processor = makeProcessor();
    processor->setBrightness (40);
    processor->timerCallback();

    ASSERT_TRUE (expected.existsAsFile());
    EXPECT_EQ (juce::PropertiesFile (expected, SettingsStore::getOptions()).getValue ("bright"), "40");
}

//==============================================================================
using WindowsHost = EngineFixture;

TEST_F (WindowsHost, LampFollowsPlayRecordStopAndUnload)
{
    // The settings file gives the plug-in the lamp's address up front.
    writeSettingsFile (keyValues ({ { "ip", SimulatedLamp::address } }));

    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    TestPlayHead head;
    juce::AudioBuffer<float> buffer (2, 480);
    juce::MidiBuffer midi;
    plugin->setPlayHead (&head);
    plugin->prepareToPlay (48000.0, buffer.getNumSamples());

    // Blocks of 10 ms, as a host's audio thread would play them, with the plug-in's own
    // timer running in between, until the lamp's studio port hears a change of state.
    juce::String state ("REC:0");

    const auto nextChange = [&]()
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() - start < 10000)
        {
            plugin->processBlock (buffer, midi);
            head.timeInSamples += buffer.getNumSamples();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            for (auto& d : lamp.take())
            {
                if (d.port == 4212)
                    continue;    // the search for the lamp, on its setup port

                EXPECT_EQ (d.port, 4300) << d.text << ": studio 1's transport goes to port 4300 only";

                if (d.text != state)
                {
                    state = d.text;
                    return state;
                }
            }
        }

        return juce::String ("<nothing new within 10 s>");
    };

    head.playing = true;
    EXPECT_EQ (nextChange(), "PLAY:1");

    head.recording = true;
    EXPECT_EQ (nextChange(), "REC:1");

    head.playing = false;
    head.recording = false;
    EXPECT_EQ (nextChange(), "REC:0");

    plugin->releaseResources();
    lamp.take();
    lamp.clear();

    plugin.reset();
    EXPECT_EQ (lamp.textsOn (4300), juce::StringArray ("REC:0")) << "the instance tells the lamp to go dark as it goes away";
}
