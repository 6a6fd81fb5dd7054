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

    devicePort = studioPort (value);
    studioDirty.store (true);
    connected.store (false);    // the lamp of the new studio has to be found again
}

void VantuAudioProcessor::setStatus (juce::String text)
{
    statusText = std::move (text);
}

void VantuAudioProcessor::sendWifiConfig()
{
    const auto ssid = wifiSsid.trim();

    if (ssid.isEmpty())
    {
        setStatus ("SSID missing");
        return;
    }

    const auto message = wifiConfigMessage (ssid, wifiPass);
    bool sent = sendUdp (replySocket, setupIp, setupPort, message);

    if (deviceIp != setupIp)
        sent = sendUdp (replySocket, deviceIp, setupPort, message) || sent;

    setStatus (sent ? "WiFi details sent, waiting for ESP confirmation" : "Failed to send");
}

void VantuAudioProcessor::factoryReset()
{
    bool sent = sendUdp (replySocket, setupIp, setupPort, "RESET");

    if (deviceIp != setupIp)
        sent = sendUdp (replySocket, deviceIp, setupPort, "RESET") || sent;

    if (auto* file = getSettingsFile())
    {
        file->removeValue ("ip");
        file->removeValue ("ssid");
        file->removeValue ("pass");
        // Only the removals are this save's: the other settings stay as the file holds them,
        // also when another program saved them since this one last did.
        SettingsStore::getInstance()->saveMerging ({ "ip", "ssid", "pass" });
    }

    wifiSsid.clear();
    wifiPass.clear();
    deviceIp = setupIp;

    setStatus (sent ? "Network reset - ESP is restarting in setup mode" : "Reset sent (no confirmation)");
}
