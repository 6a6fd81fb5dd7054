#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "SettingsStore.h"

namespace
{
    const juce::StringArray lampKeys { "ip", "ssid", "pass", "bright", "lampMode", "studio" };

    // Only keys the per-user file itself holds count, never the all-users fallback.
    bool fileHolds (juce::PropertiesFile& file, const juce::String& key)
    {
        const juce::ScopedLock sl (file.getLock());
        return file.getAllProperties().containsKey (key);
    }
}

void VantuAudioProcessor::saveSettings()
{
    auto* file = getSettingsFile();

    file->setValue ("ip", deviceIp);
    file->setValue ("ssid", wifiSsid);
    file->setValue ("pass", wifiPass);
    file->setValue ("bright", brightness.load());
    file->setValue ("lampMode", lampMode.load());
    file->setValue ("studio", studio.load());

    SettingsStore::getInstance()->saveMerging (lampKeys);
}

void VantuAudioProcessor::loadSettings()
{
    auto* file = getSettingsFile();

    if (fileHolds (*file, "ip"))
    {
        const auto ip = file->getValue ("ip");

        if (ip.isNotEmpty())
            deviceIp = ip;
    }

    if (fileHolds (*file, "ssid"))
        wifiSsid = file->getValue ("ssid");

    if (fileHolds (*file, "pass"))
        wifiPass = file->getValue ("pass");

    if (fileHolds (*file, "bright"))
        brightness.store (juce::jlimit (5, 100, LampProtocol::readNumber (file->getValue ("bright"))));

    if (fileHolds (*file, "studio"))
        studio.store (juce::jlimit (LampProtocol::firstStudio, LampProtocol::lastStudio,
                                    LampProtocol::readNumber (file->getValue ("studio"))));

    if (fileHolds (*file, "lampMode"))
        lampMode.store (LampProtocol::readNumber (file->getValue ("lampMode")) == 1 ? 1 : 0);
}
