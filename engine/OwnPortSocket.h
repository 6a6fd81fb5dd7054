#pragma once

#include <juce_core/juce_core.h>

/** Binds a datagram socket to a port that the system picks and that stays its own.

    juce::DatagramSocket makes every socket it creates reusable. On Linux the system then
    counts a port held by one reusable socket as free for another reusable socket bound to
    port 0, so both can end up on the same port, and a datagram sent to it reaches only
    one of them: a lamp's reply could land in another instance, or in another plug-in in
    the same host. A socket bound here allows no sharing, so its port is never handed out
    again while it is open.

    Only for sockets bound to port 0: the announcement port 4211 is shared by every
    instance on purpose and keeps JUCE's reuse.
*/
namespace OwnPortSocket
{
    /** Turns address reuse off on a socket that is not bound yet, then binds it to a port
        the system picks, on localAddress (empty: every local address). Returns false, and
        leaves the socket unbound, when reuse cannot be turned off or no port is free. */
    bool bind (juce::DatagramSocket& socket, const juce::String& localAddress = {});
}
