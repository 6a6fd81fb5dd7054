// What arrives from the network: anyone on it can send any bytes to the announcement
// port and to the reply socket. The first byte of an input says where the datagram goes
// and how much time passes before the tick that reads it; the rest is the datagram.
// Each input goes through the wire format on its own and then, over loopback, through
// one long-lived processor's timer, so the link's state carries from input to input.

#include "FuzzEnvironment.h"

#include "engine/LampProtocol.h"
#include "engine/MillisecondClock.h"
#include "engine/OwnPortSocket.h"
#include "engine/VantuAudioProcessor.h"

#include <atomic>

using namespace LampProtocol;

namespace
{
    std::unique_ptr<VantuAudioProcessor> processor;
    std::unique_ptr<juce::DatagramSocket> network;
    std::atomic<juce::uint32> rawClock { 1000000 };

    constexpr const char* loopback = "127.0.0.1";

    // The rule, said plainly: one host, by a numeric address. No first octet of 0, no
    // multicast or reserved range, and not loopback's broadcast address (the only local
    // network in the fuzzers' private namespace).
    bool namesOneHost (const juce::String& address)
    {
        juce::StringArray octets;
        octets.addTokens (address, ".", {});

        if (octets.size() != 4)
            return false;

        for (auto& octet : octets)
            if (octet.isEmpty() || octet.length() > 3 || ! octet.containsOnly ("0123456789")
                 || (octet.length() > 1 && octet[0] == '0') || octet.getIntValue() > 255)
                return false;

        const auto first = octets[0].getIntValue();
        return first != 0 && first < 224 && address != "127.255.255.255";
    }

    void checkWireFormat (const char* bytes, int numBytes)
    {
        const auto text = decodeBytes (bytes, numBytes);

        int untilZero = 0;
        while (untilZero < numBytes && bytes[untilZero] != 0)
            ++untilZero;

        if (text.length() != untilZero)
            FuzzEnvironment::fail ("decoding gave " + juce::String (text.length()) + " characters for "
                                    + juce::String (untilZero) + " bytes");

        for (int i = 0; i < untilZero; ++i)
            if (text[i] != (juce::juce_wchar) (juce::uint8) bytes[i])
                FuzzEnvironment::fail ("byte " + juce::String (i) + " decoded as another character");

        if (isLampAddress (text) && ! namesOneHost (text))
            FuzzEnvironment::fail ("the address check let [" + text + "] through");

        const auto reply = parseReply (text);
        juce::ignoreUnused (reply);

        const auto announcement = parseAnnouncement (text);
        juce::ignoreUnused (announcement, addressFrom (text), readNumber (text));
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::setUp ([]
                            {
                                MillisecondClock::setRawCounter ([]() noexcept { return rawClock.load(); });
                                processor = std::make_unique<VantuAudioProcessor>();
                                processor->setupIp = loopback;    // every send stays on this machine
                                network = std::make_unique<juce::DatagramSocket> (false);

                                // A port of its own: a reusable socket could be given
                                // the port of another one.
                                if (! OwnPortSocket::bind (*network, loopback))
                                    FuzzEnvironment::fail ("no port on loopback for the sender");
                            },
                            []
                            {
                                processor.reset();
                                network.reset();
                                MillisecondClock::setRawCounter (nullptr);
                            });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto* datagram = reinterpret_cast<const char*> (data + 1);
    const auto datagramSize = (int) size - 1;
    checkWireFormat (datagram, datagramSize);

    // Up to a minute between ticks reaches the search and not-found timings too.
    rawClock += 100 + 500 * (juce::uint32) (data[0] >> 1);

    const bool announcement = (data[0] & 1) != 0;
    const int port = announcement ? announcePort : processor->replySocket.getBoundPort();

    // Loopback hands the datagram over within the send, so the tick below reads it.
    network->write (loopback, port, datagram, datagramSize);
    processor->timerCallback();

    // The link only ever talks to one lamp, by a numeric address.
    if (processor->deviceIp.isNotEmpty() && ! namesOneHost (processor->deviceIp))
        FuzzEnvironment::fail ("the lamp's address became [" + processor->deviceIp + "]");

    return 0;
}
