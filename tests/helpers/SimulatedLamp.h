#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** A lamp on 127.0.0.1 for tests: it listens on the setup port and the five studio
    ports, records every datagram it receives (port, bytes, sender), and can send
    replies to the processor's reply socket and announcements to port 4211.

    Given another loopback address (127.0.0.2), it is a second lamp address beside the
    first; given "0.0.0.0", it is every other host on the network, which hears only what
    is not addressed to a lamp of its own: a broadcast. */
class SimulatedLamp
{
public:
    struct Datagram
    {
        int port = 0;               // the lamp port it arrived on
        juce::String text;          // its bytes as UTF-8 text
        juce::MemoryBlock bytes;
        int senderPort = 0;

        bool operator== (const Datagram& other) const { return port == other.port && bytes == other.bytes; }
    };

    static constexpr const char* address = "127.0.0.1";

    explicit SimulatedLamp (const juce::String& listenAddress = address);

    /** Collects everything that arrived so far (waits briefly for datagrams in flight)
        and returns what arrived since the last call. */
    std::vector<Datagram> take();

    /** Every datagram received since construction or clear(). */
    const std::vector<Datagram>& all();
    void clear();

    /** The texts that arrived on one port, in order (since the last clear). */
    juce::StringArray textsOn (int port);

    /** Sends raw bytes (or a text) to a local port, as the lamp would. */
    void sendTo (int port, const void* data, int size);
    void sendTo (int port, const juce::String& text);

    /** Announces itself on port 4211: "VANTU_IP:127.0.0.1 STUDIO:n". */
    void announce (int studio);

    /** The port the lamp sends from; -1 for "0.0.0.0", whose sender is not bound. */
    int senderPort() const                   { return sender.getBoundPort(); }

    const juce::String ownAddress;

private:
    void receive (int waitMs);

    juce::OwnedArray<juce::DatagramSocket> sockets;
    juce::Array<int> ports;
    juce::DatagramSocket sender;
    std::vector<Datagram> received;
    size_t taken = 0;
};

/** Formats datagrams for failure messages. */
std::ostream& operator<< (std::ostream&, const SimulatedLamp::Datagram&);
