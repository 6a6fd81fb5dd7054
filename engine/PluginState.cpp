#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "MillisecondClock.h"
#include "StoredTextCheck.h"

using namespace LampProtocol;

// A host may call the state functions from any thread, also while its message thread
// waits for that call to finish: they take only ipLock, for a few copies, and never
// wait for the message thread.

void VantuAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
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

    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void VantuAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    // A project can hold anything, and JUCE's XML parser hangs or crashes on some of it.
    // What it must not see is refused whole: the instance stays exactly as it was.
    if (! StoredTextCheck::isSafeToRestore (data, sizeInBytes))
        return;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        const auto state = juce::ValueTree::fromXml (*xml);

        // Longer than an instance takes: refused whole, like text that is not safe.
        for (auto* name : { "wifiSsid", "wifiPass" })
            if (state.getProperty (name).toString().length() > maxWifiTextLength)
                return;

        const auto intProperty = [&state] (const juce::Identifier& name)
        {
            return readNumber (state.getProperty (name).toString());
        };

        // An address that is not one lamp's counts as none, so it is never sent to nor
        // saved again.
        const auto addressProperty = [&state] (const juce::Identifier& name)
        {
            const auto text = state.getProperty (name).toString();
            return isLampAddress (text) ? text : juce::String();
        };

        const auto ip = addressProperty ("ip");
        const auto setupAddress = addressProperty ("setupIp");

        const juce::ScopedLock sl (ipLock);
        if (state.hasProperty ("ip"))          deviceIp = ip;
        if (state.hasProperty ("wifiSsid"))    wifiSsid = state.getProperty ("wifiSsid").toString();
        if (state.hasProperty ("wifiPass"))    wifiPass = state.getProperty ("wifiPass").toString();
        if (state.hasProperty ("setupIp"))     setupIp = setupAddress;
        if (state.hasProperty ("setupPort"))   setupPort = intProperty ("setupPort");
        if (state.hasProperty ("brightness"))  brightness.store (juce::jlimit (5, 100, intProperty ("brightness")));
        if (state.hasProperty ("studio"))      studio.store (juce::jlimit (firstStudio, lastStudio, intProperty ("studio")));
        if (state.hasProperty ("lampMode"))    lampMode.store (intProperty ("lampMode") == 1 ? 1 : 0);
    }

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
