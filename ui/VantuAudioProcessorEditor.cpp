#include "VantuAudioProcessorEditor.h"

#include "engine/LampProtocol.h"

#include "LockedCopy.h"
#include "Palette.h"
#include "SpacedText.h"
#include "StudioMapping.h"

VantuAudioProcessorEditor::VantuAudioProcessorEditor (VantuAudioProcessor& p)
    : AudioProcessorEditor (p),
      audioProcessor (p)
{
    setSize (360, 268);
    setResizable (false, false);
    setLookAndFeel (&lnf);

    // Each control gets its value silently before its action is installed, so building
    // the window never runs an action and never changes the processor.
    onButton.setClickingTogglesState (true);
    onButton.onClick = [this] { manualSwitchClicked(); };
    onButton.setLookAndFeel (&lnf);
    addAndMakeVisible (onButton);

    // The framework's default slider would give a quarter of the track to a value box;
    // the value shows only as the percentage above the track.
    brightnessSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    brightnessSlider.setRange (5.0, 100.0, 1.0);
    brightnessSlider.setValue (audioProcessor.brightness.load(), juce::dontSendNotification);
    brightnessSlider.onValueChange = [this] { brightnessChanged(); };
    brightnessSlider.setLookAndFeel (&lnf);
    addAndMakeVisible (brightnessSlider);

    modeBox.addItem ("CLASSIC", 1);
    modeBox.addItem ("PULSE", 2);
    appliedLampMode = audioProcessor.lampMode.load();
    modeBox.setSelectedId (appliedLampMode + 1, juce::dontSendNotification);
    modeBox.onChange = [this] { lampModeChanged(); };
    modeBox.setLookAndFeel (&lnf);
    addAndMakeVisible (modeBox);

    settingsButton.setLookAndFeel (&lnf);
    settingsButton.onClick = [this] { setSettingsPage (true); };
    addAndMakeVisible (settingsButton);

    backButton.setLookAndFeel (&lnf);
    backButton.onClick = [this] { setSettingsPage (false); };
    addChildComponent (backButton);

    styleTextEditor (ssidEditor, false);
    styleTextEditor (passwordEditor, true);

    // The stored password is never shown: the field starts empty in every new window.
    ssidEditor.setText (lockedCopy (audioProcessor, audioProcessor.wifiSsid), false);

    studioBox.setLookAndFeel (&lnf);

    for (int n = 1; n <= 5; ++n)
        studioBox.addItem ("STUDIO " + juce::String (n), n);

    studioBox.addItem ("ALL STUDIOS", allStudiosItemId);
    appliedStudio = audioProcessor.studio.load();
    studioBox.setSelectedId (idFromStudio (appliedStudio), juce::dontSendNotification);
    studioBox.onChange = [this] { studioChanged(); };
    addChildComponent (studioBox);

    sendButton.setLookAndFeel (&lnf);
    sendButton.onClick = [this] { sendWifiDetails(); };
    addChildComponent (sendButton);

    resetButton.setLookAndFeel (&lnf);
    resetButton.setClickingTogglesState (false);
    resetButton.onClick = [this] { resetClicked(); };
    addChildComponent (resetButton);

    setSettingsPage (false);
    startTimer (100);
}

VantuAudioProcessorEditor::~VantuAudioProcessorEditor()
{
    // lnf is destroyed before the editor's own component base: nothing may still use it then.
    for (auto* c : std::initializer_list<juce::Component*> { &modeBox, &brightnessSlider, &onButton, &settingsButton,
                                                             &backButton, &ssidEditor, &passwordEditor, &sendButton,
                                                             &resetButton, &studioBox })
        c->setLookAndFeel (nullptr);

    setLookAndFeel (nullptr);
}

//==============================================================================
void VantuAudioProcessorEditor::styleTextEditor (juce::TextEditor& editor, bool isPassword)
{
    editor.setLookAndFeel (&lnf);

    // Set while the field is still empty, so that text put in later takes this font.
    editor.setFont (uiFont (12.0f));

    editor.setColour (juce::TextEditor::textColourId, Palette::light);
    editor.setColour (juce::TextEditor::backgroundColourId, Palette::field);
    editor.setColour (juce::TextEditor::outlineColourId, juce::Colour());
    editor.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour());
    editor.setColour (juce::TextEditor::highlightColourId, Palette::accent);
    editor.setColour (juce::TextEditor::highlightedTextColourId, Palette::black);
    editor.setColour (juce::CaretComponent::caretColourId, Palette::accent);

    editor.setJustification (juce::Justification::centredLeft);
    editor.setIndents (10, 0);
    editor.setBorder (juce::BorderSize<int> (0));

    // Pasted text beyond this is cut off here, in sight, rather than refused unseen when
    // the settings are saved.
    editor.setInputRestrictions (LampProtocol::maxWifiTextLength);

    if (isPassword)
        editor.setPasswordCharacter ((juce::juce_wchar) 0x2022);

    addChildComponent (editor);
}

void VantuAudioProcessorEditor::resized()
{
    // Fixed positions: the window is never resized.
    settingsButton.setBounds (258, 18, 84, 21);
    backButton.setBounds (258, 18, 84, 21);
    ssidEditor.setBounds (18, 64, 324, 28);
    passwordEditor.setBounds (18, 112, 324, 28);
    sendButton.setBounds (18, 146, 324, 26);
    studioBox.setBounds (18, 200, 150, 26);
    resetButton.setBounds (18, 240, 324, 24);
    onButton.setBounds (18, 140, 78, 26);
    brightnessSlider.setBounds (18, 192, 324, 22);
    modeBox.setBounds (226, 222, 116, 24);
}

void VantuAudioProcessorEditor::setSettingsPage (bool show)
{
    showingSettings = show;
    disarmReset();

    for (auto* c : std::initializer_list<juce::Component*> { &onButton, &brightnessSlider, &modeBox, &settingsButton })
        c->setVisible (! show);

    for (auto* c : std::initializer_list<juce::Component*> { &backButton, &ssidEditor, &passwordEditor, &sendButton,
                                                             &resetButton, &studioBox })
        c->setVisible (show);

    repaint();
}
