#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "MillisecondClock.h"
#include "StoredTextCheck.h"

#include <optional>

using namespace LampProtocol;

// A host may call the state functions from any thread, also while its message thread
// waits for that call to finish: they take only ipLock, for a few copies, and never
// wait for the message thread.

namespace
{
    /** The lamp settings a state holds, read as text from the attributes this system
        writes. Each is applied only when present. */
    struct RestoredSettings
    {
        std::optional<juce::String> ip, wifiSsid, wifiPass, setupIp;
        std::optional<int> setupPort, brightness, studio, lampMode;
    };

    std::optional<juce::String> textOf (const juce::XmlElement& xml, const char* name)
    {
        if (! xml.hasAttribute (name))
            return {};

        return xml.getStringAttribute (name);
    }

    std::optional<int> numberOf (const juce::XmlElement& xml, const char* name)
    {
        if (auto text = textOf (xml, name))
            return readNumber (*text);

        return {};
    }

    // An address that is not one lamp's counts as none, so it is never sent to nor saved
    // again.
    std::optional<juce::String> addressOf (const juce::XmlElement& xml, const char* name)
    {
        if (auto text = textOf (xml, name))
            return isLampAddress (*text) ? *text : juce::String();

        return {};
    }

    /** False when the state is refused whole. The attributes are read from the element
        itself, never through ValueTree::fromXml: that decodes any attribute named
        "base64:…" as binary, allocating whatever size its value declares. */
    bool readState (const void* data, int sizeInBytes, RestoredSettings& settings)
    {
        // A project can hold anything, and JUCE's XML parser hangs or crashes on some of it.
        if (! StoredTextCheck::isSafeToRestore (data, sizeInBytes))
            return false;

        const auto xml = juce::AudioProcessor::getXmlFromBinary (data, sizeInBytes);

        if (xml == nullptr)
            return true;

        settings.wifiSsid = textOf (*xml, "wifiSsid");
        settings.wifiPass = textOf (*xml, "wifiPass");

        // Longer than an instance takes: refused whole, like text that is not safe.
        for (auto* text : { &settings.wifiSsid, &settings.wifiPass })
            if (text->has_value() && (*text)->length() > maxWifiTextLength)
                return false;

        settings.ip = addressOf (*xml, "ip");
        settings.setupIp = addressOf (*xml, "setupIp");
        settings.setupPort = numberOf (*xml, "setupPort");

        if (auto n = numberOf (*xml, "brightness"))   settings.brightness = juce::jlimit (5, 100, *n);
        if (auto n = numberOf (*xml, "studio"))       settings.studio = juce::jlimit (firstStudio, lastStudio, *n);
        if (auto n = numberOf (*xml, "lampMode"))     settings.lampMode = *n == 1 ? 1 : 0;

        return true;
    }
}

void VantuAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // JUCE's VST3 wrapper lets no exception through to the host: one that reached it
    // would end the host. Out of memory, the host gets no state rather than half of one.
    try
    {
        juce::String ip, ssid, password, setupAddress;
        int port, setupPortNumber;

        {
            const juce::ScopedLock sl (ipLock);
            ip = deviceIp;
            port = devicePort;
            ssid = wifiSsid;
            password = wifiPass;
            setupAddress = setupIp;
            setupPortNumber = setupPort;
        }

        juce::ValueTree state ("VantuState");
        state.setProperty ("ip", ip, nullptr);
        state.setProperty ("port", port, nullptr);
        state.setProperty ("wifiSsid", ssid, nullptr);
        state.setProperty ("wifiPass", password, nullptr);
        state.setProperty ("setupIp", setupAddress, nullptr);
        state.setProperty ("setupPort", setupPortNumber, nullptr);
        state.setProperty ("brightness", brightness.load(), nullptr);
        state.setProperty ("lampMode", lampMode.load(), nullptr);
        state.setProperty ("studio", studio.load(), nullptr);

        juce::MemoryBlock blob;

        if (auto xml = state.createXml())
            copyXmlToBinary (*xml, blob);

        destData.swapWith (blob);
    }
    catch (...)
    {
        destData.reset();
    }
}

void VantuAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // As above: a state that cannot be taken changes nothing, and nothing reaches the host.
    try
    {
        RestoredSettings restored;

        if (! readState (data, sizeInBytes, restored))
            return;

        {
            const juce::ScopedLock sl (ipLock);
            if (restored.ip)          deviceIp = *restored.ip;
            if (restored.wifiSsid)    wifiSsid = *restored.wifiSsid;
            if (restored.wifiPass)    wifiPass = *restored.wifiPass;
            if (restored.setupIp)     setupIp = *restored.setupIp;
            if (restored.setupPort)   setupPort = *restored.setupPort;
        }

        if (restored.brightness)  brightness.store (*restored.brightness);
        if (restored.studio)      studio.store (*restored.studio);
        if (restored.lampMode)    lampMode.store (*restored.lampMode);

        restartSearchAfterRestore();
    }
    catch (...)
    {
    }
}

void VantuAudioProcessor::restartSearchAfterRestore()
{
    bool hasAddress;

    {
        const juce::ScopedLock sl (ipLock);
        hasAddress = deviceIp.isNotEmpty();
    }

    if (hasAddress)
        saveSettings();
    else
        loadSettings();

    // The studio port follows the studio as it stands now, after the settings file may
    // have replaced it. The stored "port" is not trusted: a state saved with all studios
    // holds 4299 but comes back as studio 1, and a studio taken from the settings file
    // would otherwise keep another studio's port, so the lamp would never hear the
    // transport. "port" is still written for states and readers that expect it.
    const juce::ScopedLock sl (ipLock);
    devicePort = studioPort (studio.load());

    searchStartMs = MillisecondClock::now();
    lastContactMs.store (0);
    connected.store (false);
    notFoundShown = false;

    if (deviceIp.isNotEmpty())
        statusText = Texts::searching;
}
