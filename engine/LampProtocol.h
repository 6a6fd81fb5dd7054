#pragma once

#include <juce_core/juce_core.h>

/** The plain-text UDP datagrams exchanged with the lamp: ports, limits, decoding and
    the grammar of what the lamp sends back. No framing: one message per datagram. */
namespace LampProtocol
{
    constexpr int announcePort = 4211;
    constexpr int defaultSetupPort = 4212;
    constexpr int studioPortBase = 4299;     // studio n listens on 4299 + n
    constexpr int firstStudio = 1;
    constexpr int lastStudio = 5;
    constexpr int allStudios = 0;

    constexpr int maxReplyBytes = 127;
    constexpr int maxAnnouncementBytes = 63;

    /** The longest WiFi name or password, in characters, that an instance takes from the
        editor, a project or the settings file: many times what WiFi allows (32 bytes of
        name, 63 characters of password), and small enough that the plug-in state and the
        settings file holding both can always be written and read back. */
    constexpr int maxWifiTextLength = 256;

    inline int studioPort (int studio) noexcept     { return studioPortBase + studio; }

    /** Sends the UTF-8 bytes of message to host:port. Refuses (and returns false) a blank
        host or a port outside 1..65535; otherwise true once the OS took the datagram. */
    bool sendUdp (juce::DatagramSocket& socket, const juce::String& host, int port, const juce::String& message);

    /** One byte per character (ISO 8859-1), up to numBytes or the first zero byte. */
    juce::String decodeBytes (const char* bytes, int numBytes);

    /** Reads one waiting datagram without blocking. Returns false when nothing usable was
        waiting: no datagram, an empty one, or one longer than maxBytes (dropped whole). */
    bool readDatagram (juce::DatagramSocket& socket, int maxBytes, juce::String& text, juce::String& senderIp);

    /** Reads an int the way atoi does: optional sign, digits up to the first other character,
        0 without digits, saturating at the int range. */
    int readNumber (const juce::String& text);

    //==============================================================================
    enum class ReplyKind { none, cfgOk, vantuIp, brightOk, studioOk, modeOk, cfgErr };

    struct Reply
    {
        ReplyKind kind = ReplyKind::none;
        juce::String rest;      // trimmed text after the prefix
        juce::String address;   // vantuIp only
        int number = 0;         // brightOk, studioOk, modeOk only
    };

    /** Parses a reply received on the reply socket (the text is trimmed first). */
    Reply parseReply (const juce::String& text);

    struct Announcement
    {
        bool valid = false;     // began with "VANTU_IP:" at its first byte
        juce::String address;
        int studio = 1;         // no "STUDIO:" field stands for studio 1
    };

    /** Parses a datagram received on the announcement port (not trimmed). */
    Announcement parseAnnouncement (const juce::String& text);

    /** The address in a "VANTU_IP:" text: cut before the first blank, trimmed. */
    juce::String addressFrom (const juce::String& restAfterKeyword);

    /** True only for the numeric address of one host that the link may talk to: dotted-decimal
        IPv4 text ("192.168.1.20") without leading zeros. Refused: host names (each send would
        look them up on the message thread), a first octet of 0, 224 and above (multicast,
        reserved, 255.255.255.255), 127.255.255.255 and the broadcast address of any local
        network interface, which would reach every host on that network.

        Every address that enters from outside goes through this one check: the lamp's
        replies and announcements, a restored plug-in state and the settings file. Any thread;
        cheap enough for every datagram, since the interface list is read at most every few
        seconds. */
    bool isLampAddress (const juce::String& text);

    //==============================================================================
    juce::String transportMessage (int state);
    juce::String wifiConfigMessage (const juce::String& ssid, const juce::String& password);

    //==============================================================================
    namespace Texts
    {
        const juce::String setupHint { "Setup: connect this Mac to the 'Korvalin Setup' WiFi" };
        const juce::String searching { juce::CharPointer_UTF8 ("Searching for Korvalin\xe2\x80\xa6") };
        const juce::String notFound { "Korvalin not found\n1. Device powered on & on WiFi?\n2. Mac on the same WiFi as Korvalin?" };
    }
}
