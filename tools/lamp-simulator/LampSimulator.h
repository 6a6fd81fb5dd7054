#pragma once

#include <juce_core/juce_core.h>

/** A recording lamp as the plug-in sees it on the network: what it does with each
    datagram it gets, what it answers, how it announces itself, and a line of text for
    each change that someone watching the lamp would see.

    Like the real lamp it has two places on the network. Joined to the studio WiFi it
    lives at its studio address and announces itself there. In setup mode (after a
    factory reset) it lives on its own setup network at the setup address, does not
    announce, and waits for the WiFi details ("CFG:1"); once it has joined, it is back
    at its studio address.

    It owns no sockets: the program around it (or a test) moves the bytes, so the same
    behaviour can be driven from a real UDP loop or directly.
*/
class LampSimulator
{
public:
    struct Options
    {
        juce::String address { "127.0.0.1" };      // on the studio network; reported in announcements
        int studio = 1;                              // 1 to 5, or 0 for all studios
        bool joinSucceeds = true;                    // how "CFG:1" is answered
        juce::String setupAddress { "127.0.0.2" };  // its own address in setup mode
    };

    /** What the lamp keeps across a power cycle. */
    struct Settings
    {
        int brightness = 100;
        int mode = 0;
        int studio = 1;
        juce::String wifiName, wifiPassword;
        bool setupMode = false;

        bool operator== (const Settings&) const;
        bool operator!= (const Settings& other) const   { return ! operator== (other); }
    };

    enum class Light { dark, playing, recording };

    static constexpr int setupPort = 4212;
    static constexpr int announcePort = 4211;

    explicit LampSimulator (Options);

    /** The settings of a lamp that has never been changed: joined to the studio network
        at the options' address, for the options' studio. */
    Settings initialSettings() const;

    /** Acts on one datagram that arrived on one of the lamp's ports. Returns the answer
        to send back to its sender (empty for none) and appends to changes one line for
        each change of the lamp's state. The answer is meant to leave from the lamp's
        address as it is after the message: a lamp that has just joined the studio
        network confirms from there, which tells the plug-in its new address. */
    juce::String receive (int port, const juce::String& text, juce::StringArray& changes);

    /** Where the lamp is now: its studio address, or its setup address in setup mode. */
    juce::String currentAddress() const;

    /** Only a lamp on the studio network announces itself. */
    bool announces() const      { return ! settings.setupMode; }

    /** The text the lamp sends to port 4211 every few seconds. */
    juce::String announcement() const;

    /** The setup port and the five studio ports: every port the lamp binds. */
    static juce::Array<int> ports();

    /** True for the studio port(s) of the lamp's current studio; a message for another
        studio's port is not for this lamp. */
    bool acceptsTransportOn (int port) const;

    static juce::String describe (Light);

    const Options options;
    Light light = Light::dark;
    Settings settings;

private:
    juce::String configure (const juce::String& text, juce::StringArray& changes);
    void factoryReset (juce::StringArray& changes);
};
