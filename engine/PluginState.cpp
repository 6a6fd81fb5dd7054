#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "MillisecondClock.h"

using namespace LampProtocol;

void VantuAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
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
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
    {
        const auto state = juce::ValueTree::fromXml (*xml);

        const auto intProperty = [&state] (const juce::Identifier& name)
        {
            return readNumber (state.getProperty (name).toString());
        };

        if (state.hasProperty ("ip"))          deviceIp = state.getProperty ("ip").toString();
        if (state.hasProperty ("port"))        devicePort = intProperty ("port");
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

    // The studio port always follows the studio, so the lamp of the shown studio hears
    // the transport (a stored "port" can disagree: saved with all studios, or the studio
    // taken from the settings file).
    devicePort = studioPort (studio.load());

    searchStartMs = MillisecondClock::now();
    lastContactMs.store (0);
    connected.store (false);
    notFoundShown = false;

    if (deviceIp.isNotEmpty())
        setStatus (Texts::searching);
}
