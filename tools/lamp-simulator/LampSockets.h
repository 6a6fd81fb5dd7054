#pragma once

#include "LampSimulator.h"

#include <functional>

/** The simulated lamp on the network: its setup port and five studio ports bound where
    the lamp is, moved when the lamp moves between its setup network and the studio
    network, and its announcements sent by broadcast, as a lamp on a WiFi network
    broadcasts them, so that every socket bound to port 4211 hears each one.

    The lamp lives on loopback only: its addresses are in 127/8, and it broadcasts only to
    127.255.255.255.
*/
class LampSockets
{
public:
    static constexpr const char* broadcastAddress = "127.255.255.255";

    /** True for a dotted-decimal address of one host in 127/8. */
    static bool isLoopbackHost (const juce::String& address);

    /** Binds every port of the lamp at address, in place of the sockets bound before.
        When a port cannot be bound, the sockets bound before stay and false is returned. */
    bool bindAt (const juce::String& address);

    /** Where the sockets are bound; empty before the first bindAt. */
    const juce::String& boundAddress() const noexcept    { return address; }

    /** Sends the lamp's announcement from its address to port 4211 of every socket on
        loopback. Returns true once the system took it. */
    bool announce (const LampSimulator& lamp);

    using Log = std::function<void (const juce::String&)>;

    /** Hands every datagram waiting on the lamp's ports to lamp and sends its answers back
        to their senders, moving the sockets first when the message moved the lamp.
        Logs a line for each change of the lamp (and, when verbose, each datagram heard
        and answered). Calls handled after each datagram, before its answer goes out, so
        that the lamp can keep its settings before it confirms anything. Never waits.
        Returns true if anything arrived. */
    bool serve (LampSimulator& lamp, bool verbose, const Log& log, const std::function<void()>& handled = {});

    /** A text as the log shows it: in double quotes, line ends escaped. */
    static juce::String quoted (const juce::String& text);

private:
    juce::OwnedArray<juce::DatagramSocket> sockets;     // in the order of LampSimulator::ports()
    juce::String address;
};
