#include "helpers/EngineFixture.h"
#include "helpers/HostedPlugin.h"
#include "helpers/TestPlayHead.h"

// The built Korvalin.vst3, hosted through JUCE: while the host bypasses it, no audio
// block reaches the processor, so the lamp has to be told that the transport stopped.
// Here the plug-in's own timer runs (on its own message thread) in real time.

namespace
{
    /** The host's form of a plug-in state whose lamp and setup address are both the
        test lamp, so the plug-in sends nothing anywhere else. */
    juce::MemoryBlock stateWithLampOnLoopback()
    {
        juce::XmlElement lampState ("VantuState");
        lampState.setAttribute ("ip", SimulatedLamp::address);
        lampState.setAttribute ("port", 4300);
        lampState.setAttribute ("setupIp", SimulatedLamp::address);
        lampState.setAttribute ("setupPort", 4212);
        lampState.setAttribute ("studio", 1);

        juce::MemoryBlock processorBlob;
        juce::AudioProcessor::copyXmlToBinary (lampState, processorBlob);

        juce::XmlElement hostState ("VST3PluginState");
        hostState.createNewChildElement ("IComponent")->addTextElement (processorBlob.toBase64Encoding());

        juce::MemoryBlock hostBlob;
        juce::AudioProcessor::copyXmlToBinary (hostState, hostBlob);
        return hostBlob;
    }

    struct Heard
    {
        juce::String text;
        double ms;
    };
}

class HostedBypass  : public EngineFixture
{
protected:
    HostedBypass()
    {
        head.playing = true;
        head.recording = true;
    }

    /** Plays recording blocks of 10 ms through the plug-in, as a host's audio thread would,
        running the message loop in between, until the lamp hears text on its studio port or
        timeoutMs pass. Returns what the lamp heard there, with the times it arrived. */
    std::vector<Heard> playUntilLampHears (juce::AudioPluginInstance& plugin, const juce::String& text, double timeoutMs)
    {
        std::vector<Heard> heard;
        const auto start = juce::Time::getMillisecondCounterHiRes();

        while (juce::Time::getMillisecondCounterHiRes() - start < timeoutMs)
        {
            plugin.processBlock (buffer, midi);
            head.timeInSamples += buffer.getNumSamples();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

            for (auto& d : lamp.take())
            {
                if (d.port != 4300)
                    continue;

                heard.push_back ({ d.text, juce::Time::getMillisecondCounterHiRes() });

                if (d.text == text)
                    return heard;
            }
        }

        ADD_FAILURE() << "the lamp did not hear " << text << " within " << timeoutMs << " ms";
        return heard;
    }

    TestPlayHead head;
    juce::AudioBuffer<float> buffer { 2, 480 };
    juce::MidiBuffer midi;
};

TEST_F (HostedBypass, LampIsToldTheTransportStoppedWhileBypassed)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    // Before the plug-in's first tick, 100 ms after it was made.
    plugin->setStateInformation (stateWithLampOnLoopback().getData(), (int) stateWithLampOnLoopback().getSize());

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the VST3 client offers its own bypass";

    plugin->setPlayHead (&head);
    plugin->prepareToPlay (48000.0, buffer.getNumSamples());

    playUntilLampHears (*plugin, "REC:1", 10000);

    // The host bypasses the plug-in but goes on recording: the stamps stop, so the lamp
    // goes from recording to playing after 400 ms and to dark after 1500 ms.
    bypass->setValueNotifyingHost (1.0f);
    const auto bypassedAt = juce::Time::getMillisecondCounterHiRes();
    const auto whileBypassed = playUntilLampHears (*plugin, "REC:0", 10000);
    ASSERT_FALSE (whileBypassed.empty());

    juce::StringArray changes;

    for (auto& h : whileBypassed)
        if (changes.isEmpty() || changes[changes.size() - 1] != h.text)
            changes.add (h.text);

    if (changes[0] == "REC:1")
        changes.remove (0);    // a keep-alive that fell just after the bypass

    EXPECT_EQ (changes.joinIntoString (" "), "PLAY:1 REC:0");

    const auto darkAfterMs = whileBypassed.back().ms - bypassedAt;
    RecordProperty ("lampDarkAfterBypassMs", (int) darkAfterMs);
    std::cout << "the lamp heard REC:0 " << juce::roundToInt (darkAfterMs) << " ms after the bypass" << std::endl;

    // Bypass off: blocks are stamped again and the lamp records again.
    bypass->setValueNotifyingHost (0.0f);
    playUntilLampHears (*plugin, "REC:1", 10000);

    plugin->releaseResources();
}
