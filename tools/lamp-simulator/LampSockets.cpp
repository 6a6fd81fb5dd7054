/*
 * Keeps one socket for each lamp port at one loopback address and rebinds them together when the
 * lamp changes networks. serve polls every socket without waiting, hands each datagram to the
 * lamp, rebinds if the lamp's address changed, calls the caller's hook, then answers through the
 * socket at the same index, so a reply leaves from where the lamp is after the message.
 */
#include "LampSockets.h"

namespace
{
    bool write (juce::DatagramSocket& socket, const juce::String& host, int port, const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        // sizeInBytes counts the closing zero byte, which is kept out of the datagram.
        return socket.write (host, port, utf8.getAddress(), (int) utf8.sizeInBytes() - 1) > 0;
    }
}

bool LampSockets::isLoopbackHost (const juce::String& text)
{
    const auto parts = juce::StringArray::fromTokens (text, ".", "");

    if (parts.size() != 4 || parts[0] != "127" || text == broadcastAddress)
        return false;

    for (auto& part : parts)
    {
        // Refusing parts such as "01" keeps one spelling per host, so serve can compare addresses
        // as text.
        const auto leadingZero = part.length() > 1 && part.startsWithChar ('0');

        if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || leadingZero || part.getIntValue() > 255)
            return false;
    }

    return true;
}

bool LampSockets::bindAt (const juce::String& newAddress)
{
    if (! isLoopbackHost (newAddress))
        return false;

    // The new sockets are swapped in only once every port is bound; an early return destroys them,
    // and the old ones keep serving.
    juce::OwnedArray<juce::DatagramSocket> bound;

    for (auto port : LampSimulator::ports())
    {
        // Broadcasting on: announcements leave from the setup port's socket.
        auto* socket = bound.add (new juce::DatagramSocket (true));

        if (! socket->bindToPort (port, newAddress))
            return false;
    }

    sockets.swapWith (bound);
    address = newAddress;
    return true;
}

bool LampSockets::announce (const LampSimulator& lamp)
{
    if (sockets.isEmpty())
        return false;

    return write (*sockets.getFirst(), broadcastAddress, LampSimulator::announcePort, lamp.announcement());
}

juce::String LampSockets::quoted (const juce::String& text)
{
    return "\"" + text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
}

bool LampSockets::serve (LampSimulator& lamp, bool verbose, const Log& log, const std::function<void()>& handled)
{
    const auto ports = LampSimulator::ports();
    bool heardAny = false;

    for (int i = 0; i < sockets.size(); ++i)
    {
        // A timeout of 0 polls, so every datagram already queued is drained and the loop never
        // waits.
        while (sockets[i]->waitUntilReady (true, 0) == 1)
        {
            char buffer[2048];
            juce::String senderIp;
            int senderPort = 0;
            const auto size = sockets[i]->read (buffer, (int) sizeof (buffer), false, senderIp, senderPort);

            if (size < 0)
                break;

            heardAny = true;
            const auto text = juce::String::fromUTF8 (buffer, size);

            if (verbose)
                log ("heard " + juce::String (ports[i]) + " " + quoted (text) + " from " + senderIp + ":" + juce::String (senderPort));

            juce::StringArray changes;
            const auto answer = lamp.receive (ports[i], text, changes);

            for (auto& change : changes)
                log ("lamp: " + change);

            // After a failed bindAt, address keeps its old value, so the next datagram tries the
            // move again.
            if (lamp.currentAddress() != address)
            {
                if (bindAt (lamp.currentAddress()))
                    log ("lamp: now listening on " + address);
                else
                    log ("lamp: cannot listen on " + lamp.currentAddress() + ", still on " + address);
            }

            if (handled)
                handled();

            if (answer.isNotEmpty())
            {
                // sockets[i] is read after any rebind, so it is then the new socket on the same
                // port and the answer leaves from the lamp's new address.
                write (*sockets[i], senderIp, senderPort, answer);

                if (verbose)
                    log ("answered " + quoted (answer) + " to " + senderIp + ":" + juce::String (senderPort) + " from " + address);
            }
        }
    }

    return heardAny;
}
