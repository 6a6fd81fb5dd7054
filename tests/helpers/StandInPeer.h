#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A window that exists nowhere but always has the focus. Keyboard focus, "mouse over"
    and mouse input need a component on the desktop, and a real window needs a display,
    which the tests do not have; with this peer grabKeyboardFocus and mouse events fed to
    handleMouseEvent behave as they would on screen. It implements the peer interface of
    JUCE 7. */
class StandInPeer  : public juce::ComponentPeer
{
public:
    StandInPeer (juce::Component& c, int styleWanted)  : juce::ComponentPeer (c, styleWanted) {}

    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;

    void* getNativeHandle() const override                                      { return nullptr; }
    void setVisible (bool) override                                             {}
    void setTitle (const juce::String&) override                                {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override       { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override                             { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override            { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override            { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override                                           {}
    bool isMinimised() const override                                           { return false; }
    void setFullScreen (bool) override                                          {}
    bool isFullScreen() const override                                          { return false; }
    void setIcon (const juce::Image&) override                                  {}
    bool contains (juce::Point<int> p, bool) const override                     { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override                   { return OptionalBorderSize { {} }; }
    juce::BorderSize<int> getFrameSize() const override                         { return {}; }
    bool setAlwaysOnTop (bool) override                                         { return false; }
    void toFront (bool) override                                                {}
    void toBehind (juce::ComponentPeer*) override                               {}
    bool isFocused() const override                                             { return true; }
    void grabFocus() override                                                   {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override  {}
    void repaint (const juce::Rectangle<int>&) override                         {}
    void performAnyPendingRepaintsNow() override                                {}
    void setAlpha (float) override                                              {}
    juce::StringArray getAvailableRenderingEngines() override                   { return { "Software" }; }

private:
    juce::Rectangle<int> bounds;
};
