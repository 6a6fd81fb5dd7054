// What the editor's controls do when the user operates them.

#include "VantuAudioProcessorEditor.h"

#include "StudioMapping.h"

void VantuAudioProcessorEditor::manualSwitchClicked()
{
    auto* param = audioProcessor.manualOnParam;

    if (param == nullptr)
        return;

    // A gesture of its own around each change, so the host records it as automation.
    param->beginChangeGesture();
    param->setValueNotifyingHost (onButton.getToggleState() ? 1.0f : 0.0f);
    param->endChangeGesture();
}

void VantuAudioProcessorEditor::brightnessChanged()
{
    audioProcessor.setBrightness ((int) brightnessSlider.getValue());
}

void VantuAudioProcessorEditor::lampModeChanged()
{
    audioProcessor.setLampMode (modeBox.getSelectedId() == 2 ? 1 : 0);

    // The box shows what the processor now holds: the next poll has nothing to put back.
    appliedLampMode = audioProcessor.lampMode.load();
}

void VantuAudioProcessorEditor::studioChanged()
{
    audioProcessor.setStudio (studioFromId (studioBox.getSelectedId()));
    appliedStudio = audioProcessor.studio.load();
}

void VantuAudioProcessorEditor::sendWifiDetails()
{
    // Blanks around a network name are typing slips; in a password they may be meant.
    const auto ssid = ssidEditor.getText().trim();
    const auto password = passwordEditor.getText();

    {
        // A host's thread may save or restore the state meanwhile.
        const juce::ScopedLock lock (audioProcessor.ipLock);
        audioProcessor.wifiSsid = ssid;
        audioProcessor.wifiPass = password;
    }

    audioProcessor.sendWifiConfig();

    disarmReset();
    repaint();
}

void VantuAudioProcessorEditor::resetClicked()
{
    if (! resetArmed)
    {
        resetArmed = true;
        resetButton.setButtonText ("CONFIRM RESET");
        repaint();
        return;
    }

    audioProcessor.factoryReset();

    disarmReset();
    passwordEditor.clear();
    repaint();
}

void VantuAudioProcessorEditor::disarmReset()
{
    resetArmed = false;
    resetButton.setButtonText ("FACTORY RESET");
}
