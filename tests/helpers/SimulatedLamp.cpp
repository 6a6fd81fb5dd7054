/*
 * Plays a lamp for tests over UDP on loopback. The constructor binds one receive socket per lamp
 * port and, for a specific address, a sender bound to that address. receive drains all the sockets
 * into received, and take, all, clear and textsOn each call it first. taken marks how far take has
 * already handed out.
 */
#include "SimulatedLamp.h"

#include "engine/OwnPortSocket.h"

#include <ostream>

SimulatedLamp::SimulatedLamp (const juce::String& listenAddress)
    : ownAddress (listenAddress)
{
    // The port numbers are pushed into ports in the same order as sockets, so ports[i] names the
    // port of sockets[i].
    for (int port : { 4212, 4300, 4301, 4302, 4303, 4304 })
    {
        auto* socket = sockets.add (new juce::DatagramSocket (false));
        const auto bound = socket->bindToPort (port, listenAddress);
        // Binding is checked only by jassert, which debug builds enforce. ignoreUnused keeps
        // release builds free of an unused-variable warning.
        jassert (bound);
        juce::ignoreUnused (bound);
        ports.add (port);
    }

    // Replies come from the lamp's own address, as "CFG:OK" is taken from its sender, and
    // from a port of its own: sharing one with the processor's reply socket would swallow
    // the replies.
    if (listenAddress != "0.0.0.0")
    {
        const auto bound = OwnPortSocket::bind (sender, listenAddress);
        jassert (bound);
        juce::ignoreUnused (bound);
    }
}

void SimulatedLamp::receive (int waitMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) waitMs;

    for (;;)
    {
        bool any = false;

        for (int i = 0; i < sockets.size(); ++i)
        {
            // A zero timeout drains each socket of everything already queued without waiting.
            while (sockets[i]->waitUntilReady (true, 0) == 1)
            {
                char buffer[2048];
                juce::String senderIp;
                Datagram d;
                const auto n = sockets[i]->read (buffer, (int) sizeof (buffer), false, senderIp, d.senderPort);

                // A failed read ends this socket's pass, and the next socket is tried.
                if (n < 0)
                    break;

                d.port = ports[i];
                d.bytes.append (buffer, (size_t) n);
                d.text = juce::String::fromUTF8 (buffer, n);
                received.push_back (d);
                any = true;
            }
        }

        // The loop returns only after a pass that read nothing once the deadline has passed. A
        // datagram that arrives just before the deadline therefore keeps collecting going.
        if (! any && juce::Time::getMillisecondCounter() >= deadline)
            return;

        if (! any)
            juce::Thread::sleep (1);
    }
}

std::vector<SimulatedLamp::Datagram> SimulatedLamp::take()
{
    receive (20);
    // For example, with 5 datagrams received and taken at 3, this returns the last 2 and moves
    // taken to 5.
    std::vector<Datagram> fresh (received.begin() + (std::ptrdiff_t) taken, received.end());
    taken = received.size();
    return fresh;
}

const std::vector<SimulatedLamp::Datagram>& SimulatedLamp::all()
{
    receive (20);
    // Marking everything as taken means a later take returns only datagrams that arrive after this
    // call.
    taken = received.size();
    return received;
}

void SimulatedLamp::clear()
{
    // Datagrams still in flight are collected first, so they are cleared too and do not show up
    // after clear.
    receive (20);
    received.clear();
    taken = 0;
}

juce::StringArray SimulatedLamp::textsOn (int port)
{
    juce::StringArray texts;

    for (auto& d : all())
        if (d.port == port)
            texts.add (d.text);

    return texts;
}

void SimulatedLamp::sendTo (int port, const void* data, int size)
{
    sender.write (address, port, data, size);
}

void SimulatedLamp::sendTo (int port, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating null, which is left off the datagram.
    sendTo (port, utf8.getAddress(), (int) utf8.sizeInBytes() - 1);
}

void SimulatedLamp::announce (int studio)
{
    sendTo (4211, "VANTU_IP:" + ownAddress + " STUDIO:" + juce::String (studio));
}

std::ostream& operator<< (std::ostream& os, const SimulatedLamp::Datagram& d)
{
    // Newlines are written as \n, so each datagram prints on a single line.
    return os << d.port << ":\"" << d.text.replace ("\n", "\\n") << "\"";
}
