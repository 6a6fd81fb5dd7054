#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "MillisecondClock.h"
#include "StoredTextCheck.h"

using namespace LampProtocol;

// A VST3 host calls the state functions on its UI thread. On Windows that is the
// message thread, where the lamp link ticks; on Linux JUCE ticks on a thread of its own,
// so the lamp settings are only touched while that thread is held off. On the message
// thread itself the lock costs nothing.

void VantuAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::MessageManagerLock messageThreadLock;

    juce::ValueTree state ("VantuState");
    state.setProperty ("ip", deviceIp, nullptr);
    state.setProperty ("port", devicePort, nullptr);
    state.setProperty ("wifiSsid", wifiSsid, nullptr);
    state.setProperty ("wifiPass", wifiPass, nullptr);
    state.setProperty ("setupIp", setupIp, nullptr);
    state.setProperty ("setupPort", setupPort, nullptr);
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

    const juce::MessageManagerLock messageThreadLock;

    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        const auto state = juce::ValueTree::fromXml (*xml);

        const auto intProperty = [&state] (const juce::Identifier& name)
        {
            return readNumber (state.getProperty (name).toString());
        };

        if (state.hasProperty ("ip"))          deviceIp = state.getProperty ("ip").toString();
        if (state.hasProperty ("wifiSsid"))    wifiSsid = state.getProperty ("wifiSsid").toString();
        if (state.hasProperty ("wifiPass"))    wifiPass = state.getProperty ("wifiPass").toString();
        if (state.hasProperty ("setupIp"))     setupIp = state.getProperty ("setupIp").toString();
        if (state.hasProperty ("setupPort"))   setupPort = intProperty ("setupPort");
        if (state.hasProperty ("brightness"))  brightness.store (juce::jlimit (5, 100, intProperty ("brightness")));
        if (state.hasProperty ("studio"))      studio.store (juce::jlimit (firstStudio, lastStudio, intProperty ("studio")));
        if (state.hasProperty ("lampMode"))    lampMode.store (intProperty ("lampMode") == 1 ? 1 : 0);
    }

    if (deviceIp.isNotEmpty())
        saveSettings();
    else
        loadSettings();

    // The studio port follows the studio as it stands now, after the settings file may
    // have replaced it. The stored "port" is not trusted: a state saved with all studios
    // holds 4299 but comes back as studio 1, and a studio taken from the settings file
    // would otherwise keep another studio's port, so the lamp would never hear the
    // transport. "port" is still written for states and readers that expect it.
    devicePort = studioPort (studio.load());

    searchStartMs = MillisecondClock::now();
    lastContactMs.store (0);
    connected.store (false);
    notFoundShown = false;

    if (deviceIp.isNotEmpty())
        setStatus (Texts::searching);
}
