// The editor follows the processor by polling: every tick copies what the showing page
// needs into its controls, silently, and repaints only when something drawn changed.

#include "VantuAudioProcessorEditor.h"

#include "LockedCopy.h"
#include "StudioMapping.h"

juce::String VantuAudioProcessorEditor::getStatusText()
{
    if (audioProcessor.uiRecording.load() || audioProcessor.manualOn.load())
        return "REC";

    if (audioProcessor.uiPlaying.load())
        return "PLAY";

    if (audioProcessor.connected.load())
        return "READY";

    return lockedCopy (audioProcessor, audioProcessor.displayIp).isNotEmpty() ? "OFFLINE" : "SEARCHING";
}

juce::String VantuAudioProcessorEditor::getDeviceStatusText()
{
    const auto ip = lockedCopy (audioProcessor, audioProcessor.displayIp);

    if (audioProcessor.connected.load())
        return ip;

    const bool lampShouldBeLit = audioProcessor.uiRecording.load()
                              || audioProcessor.uiPlaying.load()
                              || audioProcessor.manualOn.load();

    if (lampShouldBeLit)
        return ip.isNotEmpty() ? "DEVICE OFFLINE" : "NO DEVICE";

    return {};
}

//==============================================================================
void VantuAudioProcessorEditor::timerCallback()
{
    if (showingSettings)
        pollSettingsPage();
    else
        pollMainPage();
}

void VantuAudioProcessorEditor::pollSettingsPage()
{
    const auto s = audioProcessor.studio.load();

    if (s != appliedStudio)
    {
        appliedStudio = s;
        studioBox.setSelectedId (idFromStudio (s), juce::dontSendNotification);
    }

    // On this page the cache holds the processor's status text, drawn as the status line.
    const auto status = lockedCopy (audioProcessor, audioProcessor.statusText);

    if (status != lastDeviceText)
    {
        lastDeviceText = status;
        repaint();
    }
}

void VantuAudioProcessorEditor::pollMainPage()
{
    const bool on = audioProcessor.manualOnParam != nullptr ? audioProcessor.manualOnParam->get()
                                                            : audioProcessor.manualOn.load();

    if (onButton.getToggleState() != on)
        onButton.setToggleState (on, juce::dontSendNotification);

    const auto b = audioProcessor.brightness.load();

    // Never fight the user's drag; the slider catches up once the button is released.
    if (! brightnessSlider.isMouseButtonDown (false) && (int) brightnessSlider.getValue() != b)
        brightnessSlider.setValue (b, juce::dontSendNotification);

    // Only a change of the processor's value moves the box. The box may differ from the
    // processor for a moment while a menu choice waits in the message queue for its
    // onChange; putting the processor's value back then would lose the choice.
    const auto mode = audioProcessor.lampMode.load();

    if (mode != appliedLampMode)
    {
        appliedLampMode = mode;
        modeBox.setSelectedId (mode + 1, juce::dontSendNotification);
    }

    const auto s = getStatusText();
    const auto d = getDeviceStatusText();

    if (s != lastStatusText || d != lastDeviceText || b != lastBrightness)
    {
        lastStatusText = s;
        lastDeviceText = d;
        lastBrightness = b;
        repaint();
    }
}
