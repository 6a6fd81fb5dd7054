// The per-user settings file, as another program or a damaged disk may have left it:
// a new instance reads it when it starts. Reading must neither crash nor hang, and what
// the instance took from it must be written back so that the next instance reads the
// very same settings.

#include "FuzzEnvironment.h"

#include "engine/SettingsStore.h"
#include "engine/VantuAudioProcessor.h"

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

    {
        auto instance = newInstance();
        instance->saveSettings();
    }

    LampSettings second (*newInstance());

    if (! (first == second))
        FuzzEnvironment::fail ("settings change on the way through the file:\n" + first.describe() + "\nthen\n" + second.describe());

    SettingsStore::deleteInstance();
    return 0;
}
