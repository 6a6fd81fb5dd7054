#include "helpers/EngineFixture.h"
#include "helpers/RealtimeCounters.h"
#include "helpers/StatusTexts.h"
#include "helpers/TestPlayHead.h"

#include <cstring>
#include <mutex>
#include <random>

using ProcessorCore = EngineFixture;

namespace
{
    /** Stereo audio of arbitrary bit patterns, NaNs and denormals included. */
    juce::AudioBuffer<float> noise (int numSamples, unsigned seed)
    {
        juce::AudioBuffer<float> buffer (2, numSamples);
        std::mt19937 random (seed);

        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        {
            for (int i = 0; i < numSamples; ++i)
            {
                const auto bits = (juce::uint32) random();
                std::memcpy (buffer.getWritePointer (ch) + i, &bits, sizeof (bits));
            }
        }

        return buffer;
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

//==============================================================================
TEST_F (ProcessorCore, StartsWithInitialValuesWithoutSettingsFile)
{
    auto p = makeProcessor (false);

    EXPECT_TRUE (p->deviceIp.isEmpty());
    EXPECT_EQ (p->statusText, StatusTexts::setup);
    EXPECT_EQ (p->studio.load(), 1);
    EXPECT_EQ (p->devicePort, 4300);
    EXPECT_EQ (p->brightness.load(), 100);
    EXPECT_EQ (p->lampMode.load(), 0);
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (ProcessorCore, ConstructionLeavesNoLinkAndStampsTheSearchStart)
{
    clock.set (7654321);
    auto p = makeProcessor (false);

    EXPECT_FALSE (p->connected.load());
    EXPECT_EQ (p->lastContactMs.load(), 0);
    EXPECT_EQ (p->lastBlockMs.load(), 0);
    EXPECT_EQ (p->lastRecordingMs.load(), 0);
    EXPECT_FALSE (p->hostPlaying.load());
    EXPECT_EQ (p->searchStartMs, 7654321);
    EXPECT_EQ (p->setupPort, 4212);
    EXPECT_TRUE (p->setupIp.isNotEmpty());
    EXPECT_TRUE (p->wifiSsid.isEmpty() && p->wifiPass.isEmpty());
    EXPECT_FALSE (p->brightnessDirty.load() || p->lampModeDirty.load() || p->studioDirty.load());
    EXPECT_FALSE (p->brightnessUserSet.load() || p->lampModeUserSet.load() || p->studioUserSet.load());
    EXPECT_EQ (p->currentLampState, 0);
}

TEST_F (ProcessorCore, BindsAReplyPortOfItsOwnAndTheSharedAnnouncementPort)
{
    auto first = makeProcessor();
    auto second = makeProcessor();

    EXPECT_GT (first->replySocket.getBoundPort(), 0);
    EXPECT_NE (first->replySocket.getBoundPort(), 4211);
    EXPECT_NE (first->replySocket.getBoundPort(), second->replySocket.getBoundPort());

    // Address reuse: every instance listens for announcements.
    EXPECT_EQ (first->announceSocket.getBoundPort(), 4211);
    EXPECT_EQ (second->announceSocket.getBoundPort(), 4211);
}

TEST_F (ProcessorCore, TakesTheLampFromTheSettingsFileAndSendsNothingBeforeTheFirstTick)
{
    juce::StringPairArray values;
    values.set ("ip", SimulatedLamp::address);
    values.set ("studio", "3");
    values.set ("bright", "40");
    values.set ("lampMode", "1");
    writeSettingsFile (values);

    auto p = makeProcessor();

    EXPECT_EQ (p->deviceIp, SimulatedLamp::address);
    EXPECT_EQ (p->studio.load(), 3);
    EXPECT_EQ (p->devicePort, 4302);
    EXPECT_EQ (p->brightness.load(), 40);
    EXPECT_EQ (p->lampMode.load(), 1);
    EXPECT_EQ (p->statusText, StatusTexts::searching);
    EXPECT_EQ (p->statusText.length(), 23);
    EXPECT_FALSE (p->connected.load());
    EXPECT_TRUE (lamp.take().empty());

    // The lamp does hear the processor once the timer runs.
    p->timerCallback();
    EXPECT_TRUE (lamp.textsOn (4212).contains ("PING"));
}

TEST_F (ProcessorCore, AllStudiosInTheSettingsFileReadsBackAsStudioOne)
{
    juce::StringPairArray values;
    values.set ("ip", SimulatedLamp::address);
    values.set ("studio", "0");
    writeSettingsFile (values);

    auto p = makeProcessor();

    EXPECT_EQ (p->studio.load(), 1);
    EXPECT_EQ (p->devicePort, 4300);
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (ProcessorCore, AnAddressInTheSettingsFileThatNamesNoLampIsNotTaken)
{
    // "localhost" names this machine, where the simulated lamp listens: looked up, it
    // would reach the lamp.
    for (auto* ip : { "localhost", "127.255.255.255", "224.0.0.1", "0.0.0.0" })
    {
        SCOPED_TRACE (ip);
        resetSettings();
        LampSearch::lastPingMs = 0;
        writeSettingsFile (keyValues ({ { "ip", ip }, { "studio", "3" } }));

        auto p = makeProcessor();
        EXPECT_TRUE (p->deviceIp.isEmpty());
        EXPECT_EQ (p->statusText, StatusTexts::setup);
        EXPECT_EQ (p->studio.load(), 3) << "the rest of the file still counts";

        *p->manualOnParam = true;
        p->timerCallback();
        EXPECT_EQ (lamp.textsOn (4212), juce::StringArray ("PING")) << "the search goes to the setup address only";
        EXPECT_EQ (lamp.all().size(), 1u);

        p->saveSettings();
        EXPECT_EQ (settingsOnDisk()["ip"], "") << "not written back";
        lamp.clear();
    }
}

//==============================================================================
TEST_F (ProcessorCore, ProcessBlockSamplesTheTransportAndLeavesTheAudioAlone)
{
    struct Case
    {
        const char* name;
        bool hasPlayHead, givesPosition, playing, recording;
    };

    const Case cases[] = { { "no play head",                false, false, false, false },
                           { "play head without position",  true,  false, false, false },
                           { "stopped",                     true,  true,  false, false },
                           { "playing",                     true,  true,  true,  false },
                           { "recording without playing",   true,  true,  false, true },
                           { "playing and recording",       true,  true,  true,  true } };

    auto p = makeProcessor (false);
    p->prepareToPlay (48000.0, 256);
    unsigned seed = 1;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        TestPlayHead head;
        head.givesPosition = c.givesPosition;
        head.playing = c.playing;
        head.recording = c.recording;

        p->setPlayHead (c.hasPlayHead ? &head : nullptr);
        p->hostPlaying.store (! c.playing);
        p->lastRecordingMs.store (5);
        clock.advance (1000);

        auto audio = noise (256, seed++);
        const auto original = audio;
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);
        const auto originalMidi = midi;

        RealtimeCounters::Counts counts;
        {
            RealtimeCounters::Scope scope;
            p->processBlock (audio, midi);
            counts = scope.counts();
        }

        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.deallocations, 0);
        EXPECT_EQ (counts.locks, 0);

        EXPECT_EQ (p->lastBlockMs.load(), clock.now());
        EXPECT_EQ (p->hostPlaying.load(), c.playing);
        EXPECT_EQ (p->lastRecordingMs.load(), c.recording ? clock.now() : 5);

        EXPECT_TRUE (sameBits (audio, original));
        EXPECT_TRUE (midi.data == originalMidi.data);
    }

    p->setPlayHead (nullptr);
    EXPECT_TRUE (lamp.take().empty());
}

TEST_F (ProcessorCore, RealtimeCountersSeeAllocationsAndLocks)
{
    // Without this, a count of zero above could mean that nothing is counted. The heap is
    // reached through pointers the optimiser cannot see through: an allocation that is
    // freed at once is one it may otherwise remove.
    using Allocate = void* (*) (std::size_t);
    using Release = void (*) (void*) noexcept;
    Allocate volatile allocate = static_cast<Allocate> (&::operator new);
    Release volatile release = static_cast<Release> (&::operator delete);

    juce::CriticalSection criticalSection;
    std::mutex mutex;
    RealtimeCounters::Counts counts;

    {
        RealtimeCounters::Scope scope;
        release (allocate (sizeof (int)));
        { const juce::ScopedLock sl (criticalSection); }
        { const std::lock_guard<std::mutex> lg (mutex); }
        counts = scope.counts();
    }

    EXPECT_EQ (counts.allocations, 1);
    EXPECT_EQ (counts.deallocations, 1);
    EXPECT_EQ (counts.locks, 2);

    RealtimeCounters::Counts afterwards;
    {
        RealtimeCounters::Scope scope;
        afterwards = scope.counts();
    }

    EXPECT_EQ (afterwards.allocations, 0);
    EXPECT_EQ (afterwards.locks, 0);
}

//==============================================================================
TEST_F (ProcessorCore, DestructionTellsAKnownLampToGoDark)
{
    struct Case
    {
        const char* name;
        const char* ip;
        int studio, devicePort, lampState;
        std::vector<int> ports;
    };

    const Case cases[] = { { "no address",                   "",                     1, 4300, 2, {} },
                           { "studio 3, lamp recording",     SimulatedLamp::address, 3, 4302, 2, { 4302 } },
                           { "studio 1, lamp already dark",  SimulatedLamp::address, 1, 4300, 0, { 4300 } },
                           { "all studios",                  SimulatedLamp::address, 0, 4300, 1, { 4300, 4301, 4302, 4303, 4304 } } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        auto p = makeProcessor();
        p->deviceIp = c.ip;
        p->studio.store (c.studio);
        p->devicePort = c.devicePort;
        p->currentLampState = c.lampState;
        lamp.clear();

        p.reset();

        const auto received = lamp.take();
        std::vector<int> ports;

        for (auto& d : received)
        {
            EXPECT_EQ (d.text, "REC:0") << d;
            ports.push_back (d.port);
        }

        EXPECT_EQ (ports, c.ports);
    }
}

//==============================================================================
TEST_F (ProcessorCore, OffersOneBooleanParameterNamedOn)
{
    auto p = makeProcessor (false);
    const auto& parameters = p->getParameters();

    ASSERT_EQ (parameters.size(), 1);
    auto* on = dynamic_cast<juce::AudioParameterBool*> (parameters[0]);
    ASSERT_NE (on, nullptr);
    EXPECT_EQ (on, p->manualOnParam);
    EXPECT_EQ (on->getParameterID(), "manualOn");
    EXPECT_EQ (on->getVersionHint(), 1);
    EXPECT_EQ (on->getName (100), "On");
    EXPECT_FALSE (on->get());
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (on)->getDefaultValue(), 0.0f);
    EXPECT_TRUE (on->isAutomatable());
    EXPECT_EQ (p->getBypassParameter(), nullptr);
}

TEST_F (ProcessorCore, HasStereoInputAndOutputAndAcceptsAnyLayout)
{
    auto p = makeProcessor (false);

    ASSERT_EQ (p->getBusCount (true), 1);
    ASSERT_EQ (p->getBusCount (false), 1);
    EXPECT_EQ (p->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p->getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (p->getBus (false, 0)->isEnabledByDefault());

    const juce::AudioChannelSet sets[] = { juce::AudioChannelSet::mono(),
                                           juce::AudioChannelSet::stereo(),
                                           juce::AudioChannelSet::create5point1(),
                                           juce::AudioChannelSet::disabled() };

    for (auto& in : sets)
    {
        for (auto& out : sets)
        {
            SCOPED_TRACE ((in.getDescription() + " -> " + out.getDescription()).toStdString());
            juce::AudioProcessor::BusesLayout layout;
            layout.inputBuses.add (in);
            layout.outputBuses.add (out);
            EXPECT_TRUE (p->checkBusesLayoutSupported (layout));
        }
    }

    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (p->setBusesLayout (mono));
    EXPECT_EQ (p->getTotalNumInputChannels(), 1);
}

TEST_F (ProcessorCore, AnswersTheHostsPlainQuestions)
{
    auto p = makeProcessor (false);

    EXPECT_EQ (p->getName(), "Vantu Recording Light");
    EXPECT_EQ (p->getTailLengthSeconds(), 0.0);
    EXPECT_FALSE (p->acceptsMidi());
    EXPECT_FALSE (p->producesMidi());
    EXPECT_FALSE (p->isMidiEffect());
    EXPECT_FALSE (p->supportsDoublePrecisionProcessing());
    EXPECT_TRUE (p->hasEditor());
    EXPECT_EQ (p->getNumPrograms(), 1);

    for (int index : { -1, 0, 1, 99 })
    {
        SCOPED_TRACE (index);
        p->setCurrentProgram (index);
        p->changeProgramName (index, "Renamed");
        EXPECT_EQ (p->getCurrentProgram(), 0);
        EXPECT_EQ (p->getProgramName (index), "Default");
    }

    p->prepareToPlay (44100.0, 64);
    p->releaseResources();
    EXPECT_TRUE (lamp.take().empty());
}
