/*
 * Sets up the processor and gives it its audio-thread side. The constructor binds the two sockets,
 * loads the lamp settings and starts the 100 ms timer that runs the lamp link, and the destructor
 * sends a last transport state of 0. processBlock leaves the audio untouched and only stores
 * timestamps and transport flags in atomics for the timer to read. The other overrides report one
 * fixed program, no MIDI and no tail.
 */
#include "VantuAudioProcessor.h"

#include "LampProtocol.h"
#include "MillisecondClock.h"
#include "OwnPortSocket.h"
#include "ui/VantuAudioProcessorEditor.h"

VantuAudioProcessor::VantuAudioProcessor()
    : AudioProcessor (BusesProperties().withInput  ("Input",  juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // addParameter makes the processor the parameter's owner, so manualOnParam is only a pointer
    // that is never deleted here.
    manualOnParam = new juce::AudioParameterBool (juce::ParameterID { "manualOn", 1 }, "On", false);
    addParameter (manualOnParam);

    OwnPortSocket::bind (replySocket);
    announceSocket.bindToPort (LampProtocol::announcePort);

    loadSettings();
    // This runs after loadSettings so that the port follows the saved studio rather than the
    // default of 1.
    devicePort = LampProtocol::studioPort (studio.load());
    searchStartMs = MillisecondClock::now();

    // With no stored address the status keeps its setup prompt.
    if (deviceIp.isNotEmpty())
        statusText = LampProtocol::Texts::searching;

    startTimer (100);
}

VantuAudioProcessor::~VantuAudioProcessor()
{
    // The timer stops first, so no tick can run against a processor that is being destroyed.
    stopTimer();

    // Tell the lamp to go dark before the sockets close.
    currentLampState = 0;
    sendToLamp (LampProtocol::transportMessage (0));
}

//==============================================================================
const juce::String VantuAudioProcessor::getName() const          { return "Vantu Recording Light"; }

void VantuAudioProcessor::prepareToPlay (double, int)             {}
void VantuAudioProcessor::releaseResources()                      {}

void VantuAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    lastBlockMs.store (MillisecondClock::now());

    bool playing = false, recording = false;

    if (auto* head = getPlayHead())
    {
        // A host that gives no position leaves both flags false.
        if (auto position = head->getPosition())
        {
            playing = position->getIsPlaying();
            recording = position->getIsRecording();
        }
    }

    hostPlaying.store (playing);

    // The time changes only while recording, so it keeps the time of the last recording block.
    if (recording)
        lastRecordingMs.store (MillisecondClock::now());
}

double VantuAudioProcessor::getTailLengthSeconds() const          { return 0.0; }
bool VantuAudioProcessor::acceptsMidi() const                     { return false; }
bool VantuAudioProcessor::producesMidi() const                    { return false; }

juce::AudioProcessorEditor* VantuAudioProcessor::createEditor()   { return new VantuAudioProcessorEditor (*this); }
bool VantuAudioProcessor::hasEditor() const                       { return true; }

int VantuAudioProcessor::getNumPrograms()                         { return 1; }
int VantuAudioProcessor::getCurrentProgram()                      { return 0; }
void VantuAudioProcessor::setCurrentProgram (int)                 {}
const juce::String VantuAudioProcessor::getProgramName (int)      { return "Default"; }    // hosts list programs by name
void VantuAudioProcessor::changeProgramName (int, const juce::String&) {}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VantuAudioProcessor();
}
