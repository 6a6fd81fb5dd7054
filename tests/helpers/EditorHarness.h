#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/VantuAudioProcessorEditor.h"

#include <vector>

/** The editor's ten children, found by their place in the child order (which the editor
    fixes: a later child lies on top), so tests drive the very components a user sees. */
struct EditorControls
{
    explicit EditorControls (VantuAudioProcessorEditor& editor);

    juce::TextButton& onButton;
    juce::Slider& brightnessSlider;
    juce::ComboBox& modeBox;
    juce::TextButton& settingsButton;
    juce::TextButton& backButton;
    juce::TextEditor& ssidEditor;
    juce::TextEditor& passwordEditor;
    juce::ComboBox& studioBox;
    juce::TextButton& sendButton;
    juce::TextButton& resetButton;

    std::vector<juce::Component*> all() const;
};

/** A stand-in window for the editor. There is no display in the tests, so instead of a
    native window it gets a peer of its own that only records what the framework asks of
    it: every repaint request, and mouse input fed to it as a window system would. This
    lets a test count the editor's repaints and hold the mouse button down on a control,
    which Component::isMouseButtonDown only reports for a component under a real mouse
    source. */
class EditorWindow  : public juce::Component
{
public:
    explicit EditorWindow (VantuAudioProcessorEditor& editor);
    ~EditorWindow() override;

    /** Repaint requests that covered the whole editor since the last call. Child controls
        repaint only their own, smaller areas, so these are the editor's own repaints. */
    int takeWholeEditorRepaints();

    /** Mouse input at a point of the editor, as the window system would deliver it. */
    void pressMouse (juce::Point<int> position);
    void dragMouse (juce::Point<int> position);
    void releaseMouse (juce::Point<int> position);

    /** Press and release in the middle of a control. */
    void click (juce::Component& control);

    class Peer;

protected:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindow) override;

private:
    void sendMouse (juce::Point<int> position, juce::ModifierKeys mods);

    VantuAudioProcessorEditor& editor;
    Peer* peer = nullptr;
    juce::int64 mouseTime = 1000;
    bool buttonHeld = false;
};
