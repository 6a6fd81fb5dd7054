// The per-user settings file, as another program or a damaged disk may have left it:
// a new instance reads it when it starts. Reading must neither crash nor hang, and what
// the instance took from it must be written back so that the next instance reads the
// very same settings, also with the standalone window's keys added at their largest:
// whatever the file takes from others, this system's own keys still fit beside it.

#include "FuzzEnvironment.h"

#include "engine/SettingsFileText.h"
#include "engine/SettingsStore.h"
#include "engine/VantuAudioProcessor.h"

#include <map>

namespace
{
    struct LampSettings
    {
        juce::String deviceIp, wifiSsid, wifiPass;
        int brightness, lampMode, studio;

        explicit LampSettings (const VantuAudioProcessor& p)
            : deviceIp (p.deviceIp), wifiSsid (p.wifiSsid), wifiPass (p.wifiPass),
              brightness (p.brightness.load()), lampMode (p.lampMode.load()), studio (p.studio.load())
        {
        }

        bool operator== (const LampSettings& o) const
        {
            return deviceIp == o.deviceIp && wifiSsid == o.wifiSsid && wifiPass == o.wifiPass
                    && brightness == o.brightness && lampMode == o.lampMode && studio == o.studio;
        }

        juce::String describe() const
        {
            return "ip [" + deviceIp + "] ssid [" + wifiSsid + "] pass [" + wifiPass + "] bright "
                    + juce::String (brightness) + " lampMode " + juce::String (lampMode) + " studio " + juce::String (studio);
        }
    };

    const juce::StringArray windowKeys { "audioSetup", "shouldMuteInput", "filterState", "lastStateFile", "windowX", "windowY" };

    /** As long a value as an entry of that name takes, of characters the writer escapes. */
    juce::String largestValue (const juce::String& key)
    {
        static std::map<juce::String, juce::String> values;
        auto& value = values[key];

        if (value.isEmpty())
        {
            value = juce::String::repeatedString ("&", (int) SettingsFileText::maxEntryBytes / 5);

            while (! SettingsFileText::fits (key, value))
                value = value.dropLastCharacters (1);
        }

        return value;
    }

    // As in a process that starts now: the store opens the file afresh.
    std::unique_ptr<VantuAudioProcessor> newInstance()
    {
        SettingsStore::deleteInstance();
        return std::make_unique<VantuAudioProcessor>();
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // One instance made and released first, so that everything an instance makes once
    // for the whole process exists before the exit handler.
    FuzzEnvironment::setUp ([] { newInstance(); SettingsStore::deleteInstance(); }, {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SettingsStore::deleteInstance();

    // Whatever an earlier input left (a copy of a refused file, say) goes first.
    const auto file = SettingsStore::getOptions().getDefaultFile();
    file.getParentDirectory().deleteRecursively();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    LampSettings first (*newInstance());

    // What the file keeps for the standalone window, the window hands to JUCE at start:
    // its audio setup to the XML parser, its plug-in state to the base64 decoder, which
    // allocates whatever size the text declares (tools/run-fuzzers.sh makes a large
    // allocation a finding).
    {
        auto* settings = getSettingsFile();
        juce::MemoryBlock windowState;
        windowState.fromBase64Encoding (settings->getValue ("filterState"));
        settings->getXmlValue ("audioSetup");
    }

    // Only keys of other programs compete with this system's own for room in the file,
    // and the largest values cost time: they go in only then.
    bool holdsOtherKeys = false;

    for (auto& key : getSettingsFile()->getAllProperties().getAllKeys())
        holdsOtherKeys = holdsOtherKeys || ! SettingsFileText::systemKeys().contains (key);

    {
        auto instance = newInstance();
        auto* settings = getSettingsFile();

        if (holdsOtherKeys)
            for (auto& key : windowKeys)
                settings->setValue (key, largestValue (key));

        instance->saveSettings();

        if (settings->needsToBeSaved())
            FuzzEnvironment::fail ("the file did not take this system's own keys beside what it holds");

        if (holdsOtherKeys)
        {
            const auto back = SettingsFileText::read (file);

            for (auto& key : windowKeys)
                if (back.values[key] != largestValue (key))
                    FuzzEnvironment::fail ("the window's " + key + " did not come back from the file");
        }
    }

    LampSettings second (*newInstance());

    if (! (first == second))
        FuzzEnvironment::fail ("settings change on the way through the file:\n" + first.describe() + "\nthen\n" + second.describe());

    SettingsStore::deleteInstance();
    return 0;
}
