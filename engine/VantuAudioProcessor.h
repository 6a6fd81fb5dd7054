#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace LampSearch
{
    /** When any instance in this process last sent "PING" (0: never). */
    extern juce::int64 lastPingMs;
}

/** The plug-in's processor: passes the audio through, samples the host's transport on
    the audio thread and runs the link to the recording lamp on a 100 ms timer on the
    message thread.

    The members are public because the editor reads the link state and the lamp
    settings directly; it changes them only through the setters and commands below.

    A host may save or restore the state from a thread of its own while the message
    thread runs the timer, the commands and the editor, and may even make the message
    thread wait for that. So the strings and plain values that both sides touch are read
    and written only under ipLock, which nobody holds for longer than a few copies: never
    while sending, writing the settings file or waiting for another thread.
*/
class VantuAudioProcessor  : public juce::AudioProcessor,
                             private juce::Timer
{
public:
    VantuAudioProcessor();
    ~VantuAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    //==============================================================================
    // Lamp settings and commands, called by the editor on the message thread.
    void setBrightness (int value);
    void setLampMode (int mode);
    void setStudio (int newStudio);
    void setStatus (juce::String text);
    void sendWifiConfig();
    void factoryReset();

    // The lamp settings in the shared settings file.
    void saveSettings();
    void loadSettings();

    /** The lamp link's 100 ms tick (message thread). */
    void timerCallback() override;

    // Every datagram leaves through these (or through sendUdp).
    void sendToLamp (const juce::String& message);
    void sendTransportState (int state);

    /** The lamp's address on its own setup network, where a new lamp waits to be set up. */
    static constexpr const char* defaultSetupIp = "192.168.4.1";

    //==============================================================================
    juce::String deviceIp;
    int devicePort = 4300;
    juce::String wifiSsid;
    juce::String wifiPass;
    juce::String setupIp { defaultSetupIp };
    int setupPort = 4212;

    std::atomic<bool> hostPlaying { false };
    std::atomic<juce::int64> lastBlockMs { 0 };
    std::atomic<bool> manualOn { false };
    juce::AudioParameterBool* manualOnParam = nullptr;

    std::atomic<int> brightness { 100 };
    std::atomic<bool> brightnessDirty { false };
    std::atomic<bool> brightnessUserSet { false };
    std::atomic<int> lampMode { 0 };
    std::atomic<bool> lampModeDirty { false };
    std::atomic<bool> lampModeUserSet { false };
    std::atomic<int> studio { 1 };
    std::atomic<bool> studioDirty { false };
    std::atomic<bool> studioUserSet { false };

    std::atomic<bool> uiRecording { false };
    std::atomic<bool> uiPlaying { false };
    std::atomic<juce::int64> lastRecordingMs { 0 };
    std::atomic<juce::int64> lastContactMs { 0 };
    std::atomic<bool> connected { false };
    int manualActive = 0;
    int lastTransportState = 0;
    juce::String statusText { "Setup: connect this Mac to the 'Korvalin Setup' WiFi" };

    // Without broadcasting, so the system itself refuses to send to a broadcast address.
    // JUCE makes every datagram socket reusable, so every instance binds port 4211; the
    // reply socket turns that off (OwnPortSocket), so no other socket is given its port.
    juce::DatagramSocket replySocket { false };
    juce::DatagramSocket announceSocket { false };

    juce::int64 searchStartMs = 0;
    bool notFoundShown = false;
    bool wasConnected = false;
    /** Guards deviceIp, devicePort, wifiSsid, wifiPass, setupIp, setupPort, statusText,
        searchStartMs, notFoundShown and displayIp. */
    juce::CriticalSection ipLock;
    juce::String displayIp;
    int currentLampState = 0;
    int keepAliveCounter = 0;

private:
    /** Where the messages go, copied under ipLock so that the sends run without it. */
    struct Destinations
    {
        juce::String deviceIp, setupIp;
        int devicePort = 0, setupPort = 0;
    };

    Destinations getDestinations() const;

    // Parts of the timer's tick.
    void handleReply (const juce::String& text, const juce::String& senderIp, juce::int64 now);
    void handleAnnouncement (const juce::String& text, juce::int64 now);
    void makeContact (const juce::String& address, juce::int64 now);
    void sendSetting (const Destinations& to, const juce::String& message, bool alsoToStudioPorts);
    void sendToLamp (const Destinations& to, const juce::String& message);

    /** After a restore: the settings file agrees with the restored lamp, and the search
        starts again. */
    void restartSearchAfterRestore();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantuAudioProcessor)
};
