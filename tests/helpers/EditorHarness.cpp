/*
 * Hosts the editor in a desktop window for tests, with its ten child controls bound to named
 * references by position. EditorWindow gets its Peer when the constructor adds it to the desktop,
 * and from then on that peer records repaint areas and takes the made-up mouse events. Those
 * events carry times one second apart. The destructor lets go of a held button before it detaches
 * the editor.
 */
#include "EditorHarness.h"
#include "StandInPeer.h"

#include <gtest/gtest.h>

namespace
{
    template <typename ComponentType>
    ComponentType& child (juce::Component& parent, int index)
    {
        // On a wrong kind the test fails but goes on, so every reference member can still be
        // bound.
        auto* c = dynamic_cast<ComponentType*> (parent.getChildComponent (index));

        if (c == nullptr)
        {
            ADD_FAILURE() << "child " << index << " of the editor is not of the expected kind";
            return *new ComponentType();   // the test has failed already; keeps it from crashing
        }

        return *c;
    }
}

// Controls are matched by child order 0 to 9, so reordering the editor's children breaks this
// mapping; the count check below catches extra or missing ones.
EditorControls::EditorControls (VantuAudioProcessorEditor& e)
    : onButton (child<juce::TextButton> (e, 0)),
      brightnessSlider (child<juce::Slider> (e, 1)),
      modeBox (child<juce::ComboBox> (e, 2)),
      settingsButton (child<juce::TextButton> (e, 3)),
      backButton (child<juce::TextButton> (e, 4)),
      ssidEditor (child<juce::TextEditor> (e, 5)),
      passwordEditor (child<juce::TextEditor> (e, 6)),
      studioBox (child<juce::ComboBox> (e, 7)),
      sendButton (child<juce::TextButton> (e, 8)),
      resetButton (child<juce::TextButton> (e, 9))
{
    EXPECT_EQ (e.getNumChildComponents(), 10);
}

std::vector<juce::Component*> EditorControls::all() const
{
    return { &onButton, &brightnessSlider, &modeBox, &settingsButton, &backButton,
             &ssidEditor, &passwordEditor, &studioBox, &sendButton, &resetButton };
}

//==============================================================================
class EditorWindow::Peer  : public StandInPeer
{
public:
    using StandInPeer::StandInPeer;

    void repaint (const juce::Rectangle<int>& area) override    { repaints.push_back (area); }

    std::vector<juce::Rectangle<int>> repaints;
};

EditorWindow::EditorWindow (VantuAudioProcessorEditor& e)
    : editor (e)
{
    setBounds (e.getLocalBounds());
    addAndMakeVisible (editor);
    setVisible (true);
    addToDesktop (0);
}

EditorWindow::~EditorWindow()
{
    if (buttonHeld)
        releaseMouse ({});

    removeChildComponent (&editor);
    removeFromDesktop();
}

juce::ComponentPeer* EditorWindow::createNewPeer (int styleFlags, void*)
{
    // The pointer is kept for repaints and mouse events, and addToDesktop in the constructor makes
    // this run before any mouse helper.
    peer = new Peer (*this, styleFlags);
    return peer;
}

int EditorWindow::takeWholeEditorRepaints()
{
    const auto whole = editor.getBounds();
    // Counts only repaints of exactly the editor's bounds and clears the list, so each call sees
    // just those since the previous call.
    const auto n = std::count (peer->repaints.begin(), peer->repaints.end(), whole);
    peer->repaints.clear();
    return (int) n;
}

void EditorWindow::sendMouse (juce::Point<int> position, juce::ModifierKeys mods)
{
    mouseTime += 1000;  // far apart, so that no two clicks count as a double click
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            mouseTime);
}

void EditorWindow::pressMouse (juce::Point<int> position)
{
    // A buttonless move first puts the mouse over the target before the button goes down.
    sendMouse (position, {});
    buttonHeld = true;
    sendMouse (position, juce::ModifierKeys::leftButtonModifier);
}

void EditorWindow::dragMouse (juce::Point<int> position)
{
    sendMouse (position, juce::ModifierKeys::leftButtonModifier);
}

void EditorWindow::releaseMouse (juce::Point<int> position)
{
    buttonHeld = false;
    sendMouse (position, {});
}

void EditorWindow::click (juce::Component& control)
{
    const auto centre = editor.getLocalPoint (&control, control.getLocalBounds().getCentre());
    pressMouse (centre);
    releaseMouse (centre);
}
