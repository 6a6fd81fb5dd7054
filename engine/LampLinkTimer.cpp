#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "MillisecondClock.h"

using namespace LampProtocol;

namespace
{
    constexpr juce::int64 pingIntervalMs = 3000;
    constexpr juce::int64 notFoundAfterMs = 35000;
    constexpr juce::int64 recordingWindowMs = 400;
    constexpr juce::int64 activeWindowMs = 1500;
    constexpr int keepAliveTicks = 50;
}

// One for the whole loaded plug-in: all instances search together, at most every 3 s.
juce::int64 LampSearch::lastPingMs = 0;

void VantuAudioProcessor::timerCallback()
{
    const auto now = MillisecondClock::now();

    {
        juce::String text, sender;

        if (readDatagram (replySocket, maxReplyBytes, text, sender))
            handleReply (text, sender, now);

        if (readDatagram (announceSocket, maxAnnouncementBytes, text, sender))
            handleAnnouncement (text, now);
    }

    const auto to = getDestinations();

    // Search. A stamp of 0 means no instance has searched yet, whatever the clock reads:
    // just after the counter wraps it can read less than the interval.
    const auto lastPingMs = LampSearch::lastPingMs;

    if ((to.deviceIp.isEmpty() || ! connected.load()) && (lastPingMs == 0 || now - lastPingMs > pingIntervalMs))
    {
        LampSearch::lastPingMs = now;
        sendUdp (replySocket, to.setupIp, to.setupPort, "PING");

        if (to.deviceIp.isNotEmpty() && to.deviceIp != to.setupIp)
            sendUdp (replySocket, to.deviceIp, to.setupPort, "PING");
    }

    // Not found. Checked and marked in one go: a restore on a host's thread clears the mark.
    {
        const juce::ScopedLock sl (ipLock);

        if (deviceIp.isNotEmpty())
        {
            const auto contact = lastContactMs.load();
            const auto reference = contact > 0 ? contact : searchStartMs;

            if (now - reference > notFoundAfterMs && ! notFoundShown)
            {
                connected.store (false);
                notFoundShown = true;
                statusText = Texts::notFound;
            }
        }
    }

    // Connect edge: ask the lamp for what the user has not chosen, push what they have.
    const bool c = connected.load();

    if (c && ! wasConnected && to.deviceIp.isNotEmpty())
    {
        struct Setting { std::atomic<bool>& userSet; std::atomic<bool>& dirty; const char* query; };
        const Setting settings[] = { { brightnessUserSet, brightnessDirty, "BRIGHT?" },
                                     { lampModeUserSet,   lampModeDirty,   "MODE?" },
                                     { studioUserSet,     studioDirty,     "STUDIO?" } };

        for (auto& setting : settings)
        {
            if (setting.userSet.load())
                setting.dirty.store (true);
            else
                sendUdp (replySocket, to.deviceIp, to.setupPort, setting.query);
        }
    }

    wasConnected = c;

    // Flush the settings the user changed.
    if (brightnessDirty.exchange (false))
    {
        sendSetting (to, "BRIGHT:" + juce::String (brightness.load()), true);
        saveSettings();
    }

    if (lampModeDirty.exchange (false))
    {
        sendSetting (to, "MODE:" + juce::String (lampMode.load()), true);
        saveSettings();
    }

    if (studioDirty.exchange (false))
    {
        sendSetting (to, "STUDIO:" + juce::String (studio.load()), false);
        saveSettings();
    }

    {
        const juce::ScopedLock sl (ipLock);
        displayIp = deviceIp;
    }

    if (manualOnParam != nullptr)
        manualOn.store (manualOnParam->get());

    // Transport state from what the audio thread stamped.
    const auto blockMs = lastBlockMs.load();
    const auto recordingMs = lastRecordingMs.load();
    const bool active = blockMs != 0 && now - blockMs < activeWindowMs;
    const bool playing = active && hostPlaying.load();
    const bool recording = active && recordingMs != 0 && now - recordingMs < recordingWindowMs;
    const int h = recording ? 2 : (playing ? 1 : 0);

    uiPlaying.store (playing);
    uiRecording.store (recording);

    if (manualOn.load())
    {
        if (manualActive != 1)
        {
            manualActive = 1;
            currentLampState = 2;
            sendToLamp (transportMessage (2));
        }
    }
    else if (manualActive == 1)
    {
        manualActive = 0;
        lastTransportState = h;
        sendTransportState (h);
        return;    // this tick does not count towards the keep-alive
    }
    else if (h != lastTransportState)
    {
        sendTransportState (h);
        lastTransportState = h;
    }

    // Keep-alive.
    if (to.deviceIp.isNotEmpty() && ++keepAliveCounter >= keepAliveTicks)
    {
        keepAliveCounter = 0;
        sendTransportState (currentLampState);
    }
}

void VantuAudioProcessor::sendSetting (const Destinations& to, const juce::String& message, bool alsoToStudioPorts)
{
    if (alsoToStudioPorts)
        sendToLamp (to, message);

    sendUdp (replySocket, to.deviceIp, to.setupPort, message);

    if (to.deviceIp != to.setupIp)
        sendUdp (replySocket, to.setupIp, to.setupPort, message);
}

void VantuAudioProcessor::makeContact (const juce::String& address, juce::int64 now)
{
    const juce::ScopedLock sl (ipLock);
    deviceIp = address;
    lastContactMs.store (now);
    connected.store (true);
    notFoundShown = false;
}

void VantuAudioProcessor::handleReply (const juce::String& text, const juce::String& senderIp, juce::int64 now)
{
    const auto reply = parseReply (text);

    switch (reply.kind)
    {
        case ReplyKind::cfgOk:
            if (isLampAddress (senderIp))
            {
                makeContact (senderIp, now);
                setStatus (reply.rest.isNotEmpty() ? reply.rest : "ESP connected: " + senderIp);
            }
            break;

        case ReplyKind::vantuIp:
            if (isLampAddress (reply.address))
            {
                makeContact (reply.address, now);
                saveSettings();
                setStatus ("ESP found (PING): " + reply.address);
            }
            break;

        case ReplyKind::brightOk:
            if (! brightnessUserSet.load() && reply.number >= 1)
            {
                brightness.store (juce::jlimit (5, 100, reply.number));
                saveSettings();
            }
            break;

        case ReplyKind::studioOk:
            if (! studioUserSet.load() && reply.number >= firstStudio && reply.number <= lastStudio)
            {
                studio.store (reply.number);

                {
                    const juce::ScopedLock sl (ipLock);
                    devicePort = studioPort (reply.number);
                }

                saveSettings();
            }
            break;

        case ReplyKind::modeOk:
            if (! lampModeUserSet.load())
            {
                lampMode.store (reply.number == 1 ? 1 : 0);
                saveSettings();
            }
            break;

        case ReplyKind::cfgErr:
            setStatus (reply.rest.isNotEmpty() ? reply.rest : "ESP could not join the WiFi network");
            break;

        case ReplyKind::none:
            break;
    }
}

void VantuAudioProcessor::handleAnnouncement (const juce::String& text, juce::int64 now)
{
    const auto announcement = parseAnnouncement (text);

    if (! announcement.valid || ! isLampAddress (announcement.address) || announcement.studio != studio.load())
        return;

    makeContact (announcement.address, now);
    saveSettings();
    setStatus ("ESP found: " + announcement.address);
}
