/*
 * Copies the lamp settings between this instance and the per-user settings file. Saving snapshots
 * the text fields under ipLock and the atomics, sets six keys, then has SettingsStore save just
 * those keys. Loading takes a key only when the per-user file itself holds it and its value passes
 * bounds: a lamp address, WiFi text within maxWifiTextLength, clamped numbers.
 */
#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "SettingsStore.h"

namespace
{
    // Passed to saveMerging; must match the keys saveSettings sets.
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
    juce::String ip, ssid, password;

    {
        const juce::ScopedLock sl (ipLock);
        ip = deviceIp;
        ssid = wifiSsid;
        password = wifiPass;
    }

    auto* file = getSettingsFile();

    file->setValue ("ip", ip);
    file->setValue ("ssid", ssid);
    file->setValue ("pass", password);
    file->setValue ("bright", brightness.load());
    file->setValue ("lampMode", lampMode.load());
    file->setValue ("studio", studio.load());

    SettingsStore::getInstance()->saveMerging (lampKeys);
}

void VantuAudioProcessor::loadSettings()
{
    auto* file = getSettingsFile();

    // An address that is not one lamp's counts as none, like an empty one.
    const auto ip = fileHolds (*file, "ip") ? file->getValue ("ip") : juce::String();
    const auto hasAddress = LampProtocol::isLampAddress (ip);
    // A WiFi name or password longer than an instance takes counts as none.
    const auto ssid = file->getValue ("ssid"), password = file->getValue ("pass");
    const auto hasSsid = fileHolds (*file, "ssid") && ssid.length() <= LampProtocol::maxWifiTextLength;
    const auto hasPassword = fileHolds (*file, "pass") && password.length() <= LampProtocol::maxWifiTextLength;

    {
        const juce::ScopedLock sl (ipLock);

        // A missing or refused key leaves the current value as it is.
        if (hasAddress)
            deviceIp = ip;

        if (hasSsid)
            wifiSsid = ssid;

        if (hasPassword)
            wifiPass = password;
    }

    if (fileHolds (*file, "bright"))
        brightness.store (juce::jlimit (5, 100, LampProtocol::readNumber (file->getValue ("bright"))));

    if (fileHolds (*file, "studio"))
        studio.store (juce::jlimit (LampProtocol::firstStudio, LampProtocol::lastStudio,
                                    LampProtocol::readNumber (file->getValue ("studio"))));

    if (fileHolds (*file, "lampMode"))
        lampMode.store (LampProtocol::readNumber (file->getValue ("lampMode")) == 1 ? 1 : 0);
}
