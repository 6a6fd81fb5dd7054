#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/VantuAudioProcessor.h"
#include "ui/MarwendelLNF.h"

/** The plug-in's window: a fixed 360 by 268 editor with a main page (the manual switch,
    brightness and lamp mode) and a settings page (WiFi details, studio, factory reset).

    It follows the processor by polling on a 100 ms timer and changes it only through the
    manual switch's parameter, the processor's setters and commands and the WiFi details
    written by "SEND TO DEVICE".
*/
class VantuAudioProcessorEditor  : public juce::AudioProcessorEditor,
                                   private juce::Timer
{
public:
    explicit VantuAudioProcessorEditor (VantuAudioProcessor& processor);
    ~VantuAudioProcessorEditor() override;

    //==============================================================================
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The 100 ms poll of the processor (message thread). Public, like the processor's,
        so that a tick can be driven without a running message loop. */
    void timerCallback() override;

    /** Shows the settings page (true) or the main page (false); always disarms the
        factory reset. */
    void setSettingsPage (bool show);

    /** The large word on the main page: "REC", "PLAY", "READY", "OFFLINE" or "SEARCHING". */
    juce::String getStatusText();

    /** The line under the status word: the lamp's address, "DEVICE OFFLINE", "NO DEVICE"
        or nothing. */
    juce::String getDeviceStatusText();

private:
    void styleTextEditor (juce::TextEditor& editor, bool isPassword);

    // The controls' actions.
    void manualSwitchClicked();
    void brightnessChanged();
    void lampModeChanged();
    void studioChanged();
    void sendWifiDetails();
    void resetClicked();
    void disarmReset();

    void pollSettingsPage();
    void pollMainPage();

    //==============================================================================
    VantuAudioProcessor& audioProcessor;
    MarwendelLNF lnf;

    juce::TextButton onButton { "ON" };
    juce::Slider brightnessSlider;
    juce::ComboBox modeBox;
    juce::TextButton settingsButton { "SETTINGS" };

    bool showingSettings = false;
    juce::TextButton backButton { "BACK" };
    juce::TextEditor ssidEditor;
    juce::TextEditor passwordEditor;
    juce::ComboBox studioBox;
    juce::TextButton sendButton { "SEND TO DEVICE" };
    juce::TextButton resetButton { "FACTORY RESET" };
    bool resetArmed = false;

    juce::String lastStatusText;
    juce::String lastDeviceText;
    int lastBrightness = -1;

    // The processor's lamp mode and studio as last put into their boxes (by the
    // constructor, a poll or the user's own choice). A poll moves a box only when the
    // processor's value has changed since: a menu choice shows in its box before its
    // onChange reaches the processor, and a poll in between must not put the old value back.
    int appliedLampMode = 0;
    int appliedStudio = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VantuAudioProcessorEditor)
};
