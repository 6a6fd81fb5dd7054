/*
 * Sends text messages to the lamp over UDP from the reply socket, using addresses and ports copied
 * under ipLock so no lock is held while sending.
 */
#include "VantuAudioProcessor.h"

#include "LampProtocol.h"

using namespace LampProtocol;

VantuAudioProcessor::Destinations VantuAudioProcessor::getDestinations() const
{
    const juce::ScopedLock sl (ipLock);
    return { deviceIp, setupIp, devicePort, setupPort };
}

void VantuAudioProcessor::sendToLamp (const juce::String& message)
{
    sendToLamp (getDestinations(), message);
}

void VantuAudioProcessor::sendToLamp (const Destinations& to, const juce::String& message)
{
    if (to.deviceIp.isEmpty())
        return;

    const auto currentStudio = studio.load();

    if (currentStudio != allStudios)
    {
        sendUdp (replySocket, to.deviceIp, to.devicePort, message);
        return;
    }

    // All studios (0): one copy goes to each studio port, 4300 through 4304 for studios 1 to 5.
    for (int s = firstStudio; s <= lastStudio; ++s)
        sendUdp (replySocket, to.deviceIp, studioPort (s), message);
}

void VantuAudioProcessor::sendTransportState (int state)
{
    currentLampState = state;
    sendToLamp (transportMessage (state));
}
