#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "SettingsStore.h"

using namespace LampProtocol;

void VantuAudioProcessor::setBrightness (int value)
{
    const auto clamped = juce::jlimit (5, 100, value);
    brightnessUserSet.store (true);

    if (brightness.exchange (clamped) != clamped)
        brightnessDirty.store (true);
}

void VantuAudioProcessor::setLampMode (int mode)
{
    lampModeUserSet.store (true);
    const auto newMode = mode == 1 ? 1 : 0;

    if (lampMode.exchange (newMode) != newMode)
        lampModeDirty.store (true);
}

void VantuAudioProcessor::setStudio (int newStudio)
{
    const auto value = newStudio == allStudios ? allStudios : juce::jlimit (firstStudio, lastStudio, newStudio);
    studioUserSet.store (true);

    if (studio.exchange (value) == value)
        return;

    {
        const juce::ScopedLock sl (ipLock);
        devicePort = studioPort (value);
    }

    studioDirty.store (true);
    connected.store (false);    // the lamp of the new studio has to be found again
}

void VantuAudioProcessor::setStatus (juce::String text)
{
    const juce::ScopedLock sl (ipLock);
    statusText = std::move (text);
}

void VantuAudioProcessor::sendWifiConfig()
{
    juce::String ssid, password;

    {
        const juce::ScopedLock sl (ipLock);
        ssid = wifiSsid.trim();
        password = wifiPass;
    }

    if (ssid.isEmpty())
    {
        setStatus ("SSID missing");
        return;
    }

    const auto to = getDestinations();
    const auto message = wifiConfigMessage (ssid, password);
    bool sent = sendUdp (replySocket, to.setupIp, to.setupPort, message);

    if (to.deviceIp != to.setupIp)
        sent = sendUdp (replySocket, to.deviceIp, to.setupPort, message) || sent;

    setStatus (sent ? "WiFi details sent, waiting for ESP confirmation" : "Failed to send");
}

void VantuAudioProcessor::factoryReset()
{
    const auto to = getDestinations();
    bool sent = sendUdp (replySocket, to.setupIp, to.setupPort, "RESET");

    if (to.deviceIp != to.setupIp)
        sent = sendUdp (replySocket, to.deviceIp, to.setupPort, "RESET") || sent;

    if (auto* file = getSettingsFile())
    {
        file->removeValue ("ip");
        file->removeValue ("ssid");
        file->removeValue ("pass");
        // Only the removals are this save's: the other settings stay as the file holds them,
        // also when another program saved them since this one last did.
        SettingsStore::getInstance()->saveMerging ({ "ip", "ssid", "pass" });
    }

    {
        const juce::ScopedLock sl (ipLock);
        wifiSsid.clear();
        wifiPass.clear();
        deviceIp = setupIp;
    }

    setStatus (sent ? "Network reset - ESP is restarting in setup mode" : "Reset sent (no confirmation)");
}
