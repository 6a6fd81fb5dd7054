#include "LampProtocol.h"

#include <limits>

namespace
{
    constexpr juce::uint32 interfaceListLifetimeMs = 2000;

    juce::uint32 toNumber (const juce::IPAddress& ip) noexcept
    {
        return ((juce::uint32) ip.address[0] << 24) | ((juce::uint32) ip.address[1] << 16)
             | ((juce::uint32) ip.address[2] << 8) | (juce::uint32) ip.address[3];
    }

    /** What an interface reports as its broadcast address is one only when every host bit
        is set, taking the host bits as those below the highest bit in which it differs from
        the interface's own address: loopback reports its own address, and a point-to-point
        link its peer, and neither of those reaches a whole network. */
    bool isSubnetBroadcast (juce::uint32 reported, juce::uint32 interfaceAddress) noexcept
    {
        auto hostBits = reported ^ interfaceAddress;

        if (hostBits == 0)
            return false;

        for (int shift = 1; shift < 32; shift <<= 1)
            hostBits |= hostBits >> shift;

        return (reported & hostBits) == hostBits;
    }

    /** True when address is the broadcast address of a local IPv4 interface. The list is
        read again once it is a few seconds old, so a datagram flood costs no system calls. */
    bool isLocalBroadcastAddress (juce::uint32 address)
    {
        static juce::CriticalSection lock;
        static juce::Array<juce::uint32> broadcasts;
        static juce::uint32 readAtMs = 0;
        static bool read = false;

        // The list's age is real time, not the link's clock (which tests stop and move):
        // it follows the system's interfaces. The unsigned difference carries across a wrap.
        const auto now = juce::Time::getMillisecondCounter();
        const juce::ScopedLock sl (lock);

        if (! read || now - readAtMs > interfaceListLifetimeMs)
        {
            broadcasts.clearQuick();

            for (auto& interfaceAddress : juce::IPAddress::getAllAddresses (false))
            {
                const auto reported = juce::IPAddress::getInterfaceBroadcastAddress (interfaceAddress);

                if (! reported.isNull() && ! reported.isIPv6
                     && isSubnetBroadcast (toNumber (reported), toNumber (interfaceAddress)))
                    broadcasts.addIfNotAlreadyThere (toNumber (reported));
            }

            readAtMs = now;
            read = true;
        }

        return broadcasts.contains (address);
    }
}

namespace LampProtocol
{
    bool sendUdp (juce::DatagramSocket& socket, const juce::String& host, int port, const juce::String& message)
    {
        if (host.trim().isEmpty() || port <= 0 || port > 65535)
            return false;

        const auto bytes = message.toUTF8();
        return socket.write (host, port, bytes.getAddress(), (int) bytes.sizeInBytes() - 1) > 0;
    }

    juce::String decodeBytes (const char* bytes, int numBytes)
    {
        juce::String text;
        text.preallocateBytes ((size_t) numBytes * 2);

        for (int i = 0; i < numBytes && bytes[i] != 0; ++i)
            text += juce::String::charToString ((juce::juce_wchar) (juce::uint8) bytes[i]);

        return text;
    }

    bool readDatagram (juce::DatagramSocket& socket, int maxBytes, juce::String& text, juce::String& senderIp)
    {
        if (socket.getBoundPort() < 0)
            return false;

        juce::HeapBlock<char> buffer ((size_t) maxBytes + 1, true);
        int senderPort = 0;
        const auto numRead = socket.read (buffer, maxBytes + 1, false, senderIp, senderPort);

        if (numRead <= 0 || numRead > maxBytes)
            return false;

        text = decodeBytes (buffer, numRead);
        return true;
    }

    int readNumber (const juce::String& text)
    {
        auto p = text.getCharPointer();

        while (p.isWhitespace())
            ++p;

        bool negative = false;

        if (*p == '-' || *p == '+')
        {
            negative = (*p == '-');
            ++p;
        }

        juce::int64 value = 0;

        for (; p.isDigit(); ++p)
        {
            value = value * 10 + (*p - '0');

            if (value > (juce::int64) std::numeric_limits<int>::max() + 1)
                break;
        }

        value = negative ? -value : value;
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), value);
    }

    juce::String addressFrom (const juce::String& restAfterKeyword)
    {
        return restAfterKeyword.upToFirstOccurrenceOf (" ", false, false).trim();
    }

    bool isLampAddress (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, ".", {});

        if (parts.size() != 4)
            return false;

        juce::uint32 address = 0;

        for (auto& part : parts)
        {
            // A leading zero would be read as octal by the system's address parser.
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789")
                 || (part.length() > 1 && part[0] == '0') || part.getIntValue() > 255)
                return false;

            address = (address << 8) | (juce::uint32) part.getIntValue();
        }

        const auto firstOctet = address >> 24;

        if (firstOctet == 0 || firstOctet >= 224)
            return false;

        // Loopback's broadcast address: the interface itself does not report it.
        if (address == 0x7fffffff)
            return false;

        return ! isLocalBroadcastAddress (address);
    }

    Reply parseReply (const juce::String& received)
    {
        struct Prefix { const char* text; ReplyKind kind; };
        static constexpr Prefix prefixes[] = { { "CFG:OK",    ReplyKind::cfgOk },
                                               { "VANTU_IP:", ReplyKind::vantuIp },
                                               { "BRIGHT:OK", ReplyKind::brightOk },
                                               { "STUDIO:OK", ReplyKind::studioOk },
                                               { "MODE:OK",   ReplyKind::modeOk },
                                               { "CFG:ERR",   ReplyKind::cfgErr } };
        const auto text = received.trim();
        Reply reply;

        for (auto& prefix : prefixes)
        {
            if (! text.startsWith (prefix.text))
                continue;

            reply.kind = prefix.kind;
            reply.rest = text.fromFirstOccurrenceOf (prefix.text, false, false).trim();

            if (reply.kind == ReplyKind::vantuIp)
                reply.address = addressFrom (reply.rest);
            else if (reply.kind == ReplyKind::brightOk || reply.kind == ReplyKind::studioOk || reply.kind == ReplyKind::modeOk)
                reply.number = readNumber (reply.rest);

            break;
        }

        return reply;
    }

    Announcement parseAnnouncement (const juce::String& text)
    {
        Announcement announcement;

        if (! text.startsWith ("VANTU_IP:"))
            return announcement;

        const auto rest = text.fromFirstOccurrenceOf ("VANTU_IP:", false, false).trim();
        announcement.valid = true;
        announcement.address = addressFrom (rest);

        if (rest.contains ("STUDIO:"))
            announcement.studio = readNumber (rest.fromFirstOccurrenceOf ("STUDIO:", false, false).trim());

        return announcement;
    }

    juce::String transportMessage (int state)
    {
        return state == 2 ? "REC:1" : (state == 1 ? "PLAY:1" : "REC:0");
    }

    juce::String wifiConfigMessage (const juce::String& ssid, const juce::String& password)
    {
        return "CFG:1\nSSID:" + ssid + "\nPASS:" + password;
    }
}
