#pragma once

#include <juce_core/juce_core.h>

/** A recording lamp as the plug-in sees it on the network: what it does with each
    datagram it gets, what it answers, how it announces itself, and a line of text for
    each change that someone watching the lamp would see.

    It owns no sockets: the program around it (or a test) moves the bytes, so the same
    behaviour can be driven from a real UDP loop or directly.
*/
class LampSimulator
{
public:
    struct Options
    {
        juce::String address { "127.0.0.1" };   // reported in "VANTU_IP:" texts
        int studio = 1;                          // 1 to 5, or 0 for all studios
        bool joinSucceeds = true;                // how "CFG:1" is answered
    };

    enum class Light { dark, playing, recording };

    static constexpr int setupPort = 4212;
    static constexpr int announcePort = 4211;

    explicit LampSimulator (Options);

    /** Acts on one datagram that arrived on one of the lamp's ports. Returns the answer
        to send back to its sender (empty for none) and appends to changes one line for
        each change of the lamp's state. */
    juce::String receive (int port, const juce::String& text, juce::StringArray& changes);

    /** The text the lamp sends to port 4211 every few seconds. */
    juce::String announcement() const;

    /** The setup port and the five studio ports: every port the lamp binds. */
    static juce::Array<int> ports();

    /** True for the setup port and for the studio port(s) of the lamp's current studio;
        a message for another studio's port is not for this lamp. */
    bool acceptsTransportOn (int port) const;

    static juce::String describe (Light);

    const Options options;
    Light light = Light::dark;
    int brightness = 100;
    int mode = 0;
    int studio;
    juce::String wifiName;

private:
    juce::String configure (const juce::String& text, juce::StringArray& changes);
    void factoryReset (juce::StringArray& changes);
};
