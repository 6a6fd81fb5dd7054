#include "VantuAudioProcessor.h"

#include "LampProtocol.h"

using namespace LampProtocol;

void VantuAudioProcessor::sendToLamp (const juce::String& message)
{
    if (deviceIp.isEmpty())
        return;

    const auto currentStudio = studio.load();

    if (currentStudio != allStudios)
    {
        sendUdp (replySocket, deviceIp, devicePort, message);
        return;
    }

    for (int s = firstStudio; s <= lastStudio; ++s)
        sendUdp (replySocket, deviceIp, studioPort (s), message);
}

void VantuAudioProcessor::sendTransportState (int state)
{
    currentLampState = state;
    sendToLamp (transportMessage (state));
}
