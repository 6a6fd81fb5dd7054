#include "LampProtocol.h"

#include <limits>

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

    bool isIPv4Address (const juce::String& text)
    {
        juce::StringArray parts;
        parts.addTokens (text, ".", {});

        if (parts.size() != 4)
            return false;

        for (auto& part : parts)
        {
            // A leading zero would be read as octal by the system's address parser.
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789")
                 || (part.length() > 1 && part[0] == '0') || part.getIntValue() > 255)
                return false;
        }

        // Neither names one lamp: the link never sends to "any" or to everyone.
        return text != "0.0.0.0" && text != "255.255.255.255";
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
