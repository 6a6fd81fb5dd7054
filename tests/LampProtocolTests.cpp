/*
 * Checks the lamp protocol helpers end to end: building message texts, sending them over UDP,
 * reading and decoding reply datagrams, parsing replies, announcements and numbers, and deciding
 * which addresses may be sent to. The sending tests run on EngineFixture, whose simulated lamp
 * records each datagram with its port, so expectations compare the joined "port text" list built
 * by describe. The reading tests use a Receiver pair of loopback sockets, which sends a datagram
 * and waits until it is readable before readDatagram is called. Most tests are tables of cases
 * looped under SCOPED_TRACE, so a failure names the case that broke.
 */
#include "helpers/EngineFixture.h"

#include "engine/LampProtocol.h"
#include "engine/OwnPortSocket.h"

#include <limits>

using namespace LampProtocol;

namespace
{
    /** "port text" of each datagram, joined with "|". */
    juce::String describe (const std::vector<SimulatedLamp::Datagram>& datagrams)
    {
        juce::StringArray texts;

        // Each datagram becomes its port and text separated by one space. An empty list joins to
        // an empty string, which is what a refused send is expected to leave.
        for (auto& d : datagrams)
            texts.add (juce::String (d.port) + " " + d.text);

        return texts.joinIntoString ("|");
    }

    /** A receiving socket on loopback, and a socket that sends it raw datagrams. */
    class Receiver
    {
    public:
        Receiver()
        {
            // Binds the receiving socket to loopback so that getBoundPort gives the port that send
            // writes to.
            EXPECT_TRUE (OwnPortSocket::bind (socket, "127.0.0.1"));
        }

        /** Sends the bytes and waits until they can be read. */
        void send (const void* data, int size)
        {
            // The write must report every byte as written, and the wait of up to 2000 ms must find
            // the socket readable. A following readDatagram, which returns at once when nothing
            // waits, then sees the datagram already queued.
            ASSERT_EQ (sender.write ("127.0.0.1", socket.getBoundPort(), data, size), size);
            ASSERT_EQ (socket.waitUntilReady (true, 2000), 1);
        }

        // Overload for prepared blocks; the size_t size is narrowed to int for the raw overload.
        void send (const juce::MemoryBlock& bytes)     { send (bytes.getData(), (int) bytes.getSize()); }

        juce::DatagramSocket socket { false };
        juce::DatagramSocket sender { false };
    };

    // Builds a block from byte values, casting each to char so that values above 127, such as
    // 0xe9, are stored as that single raw byte.
    juce::MemoryBlock bytesOf (std::initializer_list<int> values)
    {
        juce::MemoryBlock block;

        for (auto v : values)
        {
            const auto byte = (char) v;
            block.append (&byte, 1);
        }

        return block;
    }

    // A block of count copies of one byte, used for the length-limit cases.
    juce::MemoryBlock repeated (char c, int count)
    {
        juce::MemoryBlock block ((size_t) count);
        block.fillWith ((juce::uint8) c);
        return block;
    }

    // Reads the literal as UTF-8 so that multi-byte sequences become single characters in the
    // juce::String.
    juce::String utf8Text (const char* bytes)     { return juce::String (juce::CharPointer_UTF8 (bytes)); }
}

//==============================================================================
using LampProtocolSending = EngineFixture;

TEST_F (LampProtocolSending, SendUdpRefusesBlankHostsAndImpossiblePorts)
{
    struct Case { const char* host; int port; bool sent; };

    // Only the first case is valid; the rest cover empty and whitespace-only hosts and ports
    // outside 1 to 65535. 65536 is one past the 16-bit range and would become port 0 if truncated,
    // so refusing it shows that the port is range-checked rather than narrowed.
    const Case cases[] = { { "127.0.0.1",  4300,  true },
                           { "",           4300,  false },
                           { " ",          4300,  false },
                           { "\t\n ",      4300,  false },
                           { "127.0.0.1",  0,     false },
                           { "127.0.0.1",  -4300, false },
                           { "127.0.0.1",  65536, false },
                           { "127.0.0.1",  std::numeric_limits<int>::max(), false } };

    juce::DatagramSocket socket (true);

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("'") + c.host + "' port " + juce::String (c.port));

        // The return value of sendUdp must match whether the lamp got the datagram, and a refused
        // send must deliver nothing at all.
        EXPECT_EQ (sendUdp (socket, c.host, c.port, "REC:1"), c.sent);
        EXPECT_EQ (describe (lamp.take()), c.sent ? "4300 REC:1" : "");
    }
}

TEST_F (LampProtocolSending, SendUdpWritesExactlyTheUtf8BytesOfTheMessage)
{
    juce::DatagramSocket socket (true);
    // Non-ASCII text in the network name and a space in the password check that the bytes sent are
    // exactly the UTF-8 encoding of the whole message.
    const auto message = wifiConfigMessage (utf8Text ("Caf\xc3\xa9 \xe2\x80\xa6"), "p w");

    ASSERT_TRUE (sendUdp (socket, SimulatedLamp::address, 4212, message));

    const auto received = lamp.take();
    ASSERT_EQ (received.size(), 1u);

    const auto utf8 = message.toUTF8();
    // sizeInBytes counts the terminating zero, so one is subtracted. The datagram must equal the
    // UTF-8 bytes with no trailing zero.
    EXPECT_EQ (received[0].bytes, juce::MemoryBlock (utf8.getAddress(), utf8.sizeInBytes() - 1));
}

TEST_F (LampProtocolSending, MessagesHaveTheirExactTexts)
{
    // States 0, 1 and 2 map to REC:0, PLAY:1 and REC:1.
    EXPECT_EQ (transportMessage (0), "REC:0");
    EXPECT_EQ (transportMessage (1), "PLAY:1");
    EXPECT_EQ (transportMessage (2), "REC:1");

    const auto config = wifiConfigMessage ("Studio", {});
    EXPECT_EQ (config, "CFG:1\nSSID:Studio\nPASS:");
    // Worked count: "CFG:1\n" is 6 bytes, "SSID:Studio\n" is 12 and "PASS:" is 5, giving 23, so an
    // empty password leaves the message ending at the colon.
    EXPECT_EQ ((int) config.getNumBytesAsUTF8(), 23);
    // Leading and trailing spaces in both fields are kept as given, not trimmed.
    EXPECT_EQ (wifiConfigMessage (" Net ", " secret "), "CFG:1\nSSID: Net \nPASS: secret ");
}

//==============================================================================
TEST_F (LampProtocolSending, SendToLampGoesToTheStudioPortOrToAllFive)
{
    struct Case
    {
        const char* name;
        juce::String ip;
        int studio, devicePort;
        const char* expected;
    };

    // With a nonzero studio the datagram goes to devicePort alone. With studio 0 it goes to each
    // of ports 4300 through 4304, even though devicePort is 4302. No address, a blank address or a
    // bad port sends nothing in either mode. The last port, 4300 + 65536 = 69836, would wrap back
    // to 4300 in 16 bits, so its empty result shows that the range is checked.
    const Case cases[] = { { "studio 3",               SimulatedLamp::address, 3, 4302, "4302 PLAY:1" },
                           { "studio 1",               SimulatedLamp::address, 1, 4300, "4300 PLAY:1" },
                           { "all studios",            SimulatedLamp::address, 0, 4302,
                             "4300 PLAY:1|4301 PLAY:1|4302 PLAY:1|4303 PLAY:1|4304 PLAY:1" },
                           { "no address",             {},                     3, 4302, "" },
                           { "no address, all",        {},                     0, 4300, "" },
                           { "blank address",          " ",                    1, 4300, "" },
                           { "blank address, all",     " \t",                  0, 4300, "" },
                           { "port 0",                 SimulatedLamp::address, 1, 0,    "" },
                           { "negative port",          SimulatedLamp::address, 1, -1,   "" },
                           { "port beyond 65535",      SimulatedLamp::address, 1, 4300 + 65536, "" } };

    auto p = makeProcessor();

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        p->deviceIp = c.ip;
        p->studio.store (c.studio);
        p->devicePort = c.devicePort;
        // Clears what earlier cases left, so each expectation sees only this case's datagrams.
        lamp.clear();

        p->sendToLamp ("PLAY:1");

        EXPECT_EQ (describe (lamp.take()), c.expected);
    }

    // Leaves the processor without an address, the state that the cases above show sends nothing.
    p->deviceIp.clear();
}

TEST_F (LampProtocolSending, SendTransportStateRemembersTheStateEvenWhenNothingCanBeSent)
{
    auto p = makeProcessor();

    for (int state : { 2, 1, 0 })
    {
        SCOPED_TRACE (state);
        // 7 is not any state the loop passes, so reading back the passed state proves that this
        // call stored it.
        p->currentLampState = 7;
        p->sendTransportState (state);
        EXPECT_EQ (p->currentLampState, state);
    }

    // Nothing reached the lamp in the first loop, yet each state was still stored.
    EXPECT_TRUE (lamp.take().empty());

    p->deviceIp = SimulatedLamp::address;
    p->studio.store (2);
    // With studio 2, the datagrams go to devicePort 4301 only.
    p->devicePort = 4301;

    for (int state : { 2, 1, 0 })
        p->sendTransportState (state);

    // The texts arrive in call order, each being transportMessage of its state.
    EXPECT_EQ (describe (lamp.take()), "4301 REC:1|4301 PLAY:1|4301 REC:0");
    EXPECT_EQ (p->currentLampState, 0);
}

//==============================================================================
TEST (LampProtocolDecoding, BytesBecomeOneCharacterEach)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        juce::String expected;
    };

    // Each byte maps to the character with the same code. So 0xe9 stays one character, and the two
    // UTF-8 bytes c3 a9 become two characters rather than being decoded. A zero byte ends the text
    // even when more bytes follow, and a zero first byte gives empty text.
    const Case cases[] = { { "ASCII",                bytesOf ({ 'R', 'E', 'C', ':', '1' }),   "REC:1" },
                           { "Latin-1 byte",         bytesOf ({ 'A', 0xe9, 'B' }),             juce::String ("A") + juce::String::charToString (0xe9) + "B" },
                           { "UTF-8 not decoded",    bytesOf ({ 0xc3, 0xa9 }),                 juce::String::charToString (0xc3) + juce::String::charToString (0xa9) },
                           { "top bytes",            bytesOf ({ 0x80, 0xff }),                 juce::String::charToString (0x80) + juce::String::charToString (0xff) },
                           { "zero byte ends text",  bytesOf ({ 'O', 'K', 0, 'X', 'Y' }),      "OK" },
                           { "zero byte first",      bytesOf ({ 0, 'X' }),                     {} },
                           { "line feed kept",       bytesOf ({ 'A', '\n', 'B' }),             "A\nB" } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The block's size is passed as the count, so decoding never depends on a terminator after
        // the data.
        const auto text = decodeBytes (static_cast<const char*> (c.bytes.getData()), (int) c.bytes.getSize());
        EXPECT_EQ (text, c.expected);
        EXPECT_EQ (text.length(), c.expected.length());
    }

    // Only the given count is read, even without a zero byte after it.
    EXPECT_EQ (decodeBytes ("VANTU_IP:1.2.3.4", 8), "VANTU_IP");
}

TEST (LampProtocolDecoding, ReadDatagramTakesWholeDatagramsUpToTheSocketsLimit)
{
    struct Case
    {
        const char* name;
        int limit;
        juce::MemoryBlock bytes;
        bool read;
        juce::String expected;
    };

    // Boundary pairs: under maxReplyBytes, 127 bytes are read and 128 are not; under
    // maxAnnouncementBytes, 63 are read and 64 are not. An over-long datagram makes readDatagram
    // return false instead of giving a cut-off text. The zero-byte and high-byte cases show that a
    // read datagram is decoded as decodeBytes does.
    const Case cases[] = { { "reply of 127 bytes",           maxReplyBytes,        repeated ('r', 127),  true,  juce::String::repeatedString ("r", 127) },
                           { "reply of 128 bytes",           maxReplyBytes,        repeated ('r', 128),  false, {} },
                           { "reply of 1000 bytes",          maxReplyBytes,        repeated ('r', 1000), false, {} },
                           { "announcement of 63 bytes",     maxAnnouncementBytes, repeated ('a', 63),   true,  juce::String::repeatedString ("a", 63) },
                           { "announcement of 64 bytes",     maxAnnouncementBytes, repeated ('a', 64),   false, {} },
                           { "zero byte inside",             maxReplyBytes,        bytesOf ({ 'C', 'F', 'G', ':', 'O', 'K', 0, 'j', 'u', 'n', 'k' }), true, "CFG:OK" },
                           { "byte 0xE9",                    maxReplyBytes,        bytesOf ({ 0xe9 }),   true,  juce::String::charToString (0xe9) },
                           { "UTF-8 of U+00E9",              maxReplyBytes,        bytesOf ({ 0xc3, 0xa9 }), true, juce::String::charToString (0xc3) + juce::String::charToString (0xa9) } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        Receiver receiver;
        receiver.send (c.bytes);
        // Queues a second datagram behind the first before any read, so the follow-up read tells
        // whether the first was taken whole or left partly unread.
        receiver.send ("next", 4);

        // Only successful reads have their text and sender compared; the sender must be the
        // loopback address that the Receiver writes from.
        juce::String text ("untouched"), sender;
        // readDatagram fills text and sender, and returns whether a usable datagram was read.
        EXPECT_EQ (readDatagram (receiver.socket, c.limit, text, sender), c.read);

        if (c.read)
        {
            EXPECT_EQ (text, c.expected);
            EXPECT_EQ (sender, "127.0.0.1");
        }

        // A dropped datagram is gone whole: the next read gets the next datagram.
        EXPECT_TRUE (readDatagram (receiver.socket, c.limit, text, sender));
        EXPECT_EQ (text, "next");
    }
}

TEST (LampProtocolDecoding, ReadDatagramGivesNothingWithoutAUsableDatagram)
{
    Receiver receiver;
    juce::String text, sender;

    // Nothing waiting: returns at once.
    EXPECT_FALSE (readDatagram (receiver.socket, maxReplyBytes, text, sender));

    // An empty datagram gives nothing, and is consumed.
    receiver.send ("", 0);
    EXPECT_FALSE (readDatagram (receiver.socket, maxReplyBytes, text, sender));
    EXPECT_FALSE (readDatagram (receiver.socket, maxReplyBytes, text, sender));

    // A socket that was never bound is never read.
    juce::DatagramSocket unbound (true);
    EXPECT_FALSE (readDatagram (unbound, maxReplyBytes, text, sender));
}

//==============================================================================
TEST (LampProtocolParsing, RepliesAreRecognisedByTheFirstMatchingPrefix)
{
    struct Case
    {
        juce::String text;
        ReplyKind kind;
        juce::String rest;
        juce::String address;
        int number;
    };

    // Replies are matched case-sensitively after outer whitespace is trimmed, and only a prefix at
    // the very start counts. So "CFG:OKVANTU_IP:..." is cfgOk, while "VANTU_IP:CFG:OK" is vantuIp.
    // rest is what follows the prefix, trimmed. For vantuIp, address is rest up to the first
    // space; a tab is no separator, so the tab case keeps the whole rest. number is readNumber of
    // rest, so "99999999999" clamps to the int maximum.
    const Case cases[] = {
        { "CFG:OK",                                 ReplyKind::cfgOk,    {},                  {}, 0 },
        { "  \nCFG:OK \n",                          ReplyKind::cfgOk,    {},                  {}, 0 },
        { "CFG:OK joined Studio",                   ReplyKind::cfgOk,    "joined Studio",     {}, 0 },
        { "CFG:OKAY",                               ReplyKind::cfgOk,    "AY",                {}, 0 },
        { "CFG:OKVANTU_IP:1.2.3.4",                 ReplyKind::cfgOk,    "VANTU_IP:1.2.3.4",  {}, 0 },
        { "CFG:OK BRIGHT:OK 50",                    ReplyKind::cfgOk,    "BRIGHT:OK 50",      {}, 0 },
        { "VANTU_IP:192.168.1.20",                  ReplyKind::vantuIp,  "192.168.1.20",      "192.168.1.20", 0 },
        { "VANTU_IP: 192.168.1.20 STUDIO:3",        ReplyKind::vantuIp,  "192.168.1.20 STUDIO:3", "192.168.1.20", 0 },
        { "VANTU_IP:192.168.1.20\tSTUDIO:3",        ReplyKind::vantuIp,  "192.168.1.20\tSTUDIO:3", "192.168.1.20\tSTUDIO:3", 0 },
        { "VANTU_IP:",                              ReplyKind::vantuIp,  {},                  {}, 0 },
        { "VANTU_IP:CFG:OK",                        ReplyKind::vantuIp,  "CFG:OK",            "CFG:OK", 0 },
        { "BRIGHT:OK 80",                           ReplyKind::brightOk, "80",                {}, 80 },
        { "BRIGHT:OK80%",                           ReplyKind::brightOk, "80%",               {}, 80 },
        { "BRIGHT:OK",                              ReplyKind::brightOk, {},                  {}, 0 },
        { "BRIGHT:OK high",                         ReplyKind::brightOk, "high",              {}, 0 },
        { "STUDIO:OK -2",                           ReplyKind::studioOk, "-2",                {}, -2 },
        { "STUDIO:OK +4",                           ReplyKind::studioOk, "+4",                {}, 4 },
        { "MODE:OK 1",                              ReplyKind::modeOk,   "1",                 {}, 1 },
        { "MODE:OK 99999999999",                    ReplyKind::modeOk,   "99999999999",       {}, std::numeric_limits<int>::max() },
        { "CFG:ERR",                                ReplyKind::cfgErr,   {},                  {}, 0 },
        { "CFG:ERR wrong password",                 ReplyKind::cfgErr,   "wrong password",    {}, 0 },
        { "cfg:ok",                                 ReplyKind::none,     {},                  {}, 0 },
        { "xCFG:OK",                                ReplyKind::none,     {},                  {}, 0 },
        { "CFG:",                                   ReplyKind::none,     {},                  {}, 0 },
        { "STUDIO:3",                               ReplyKind::none,     {},                  {}, 0 },
        { {},                                       ReplyKind::none,     {},                  {}, 0 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (("'" + c.text.replace ("\n", "\\n").replace ("\t", "\\t") + "'").toStdString());

        const auto reply = parseReply (c.text);
        EXPECT_EQ (reply.kind, c.kind);

        // Texts that match nothing carry no rest, address or number worth checking.
        if (c.kind == ReplyKind::none)
            continue;

        EXPECT_EQ (reply.rest, c.rest);

        // address is compared only for vantuIp, and number only for the three kinds that carry
        // one.
        if (c.kind == ReplyKind::vantuIp)
        {
            EXPECT_EQ (reply.address, c.address);
        }

        if (c.kind == ReplyKind::brightOk || c.kind == ReplyKind::studioOk || c.kind == ReplyKind::modeOk)
        {
            EXPECT_EQ (reply.number, c.number);
        }
    }
}

TEST (LampProtocolParsing, AnnouncementsMustStartWithTheKeywordAndCarryTheStudio)
{
    struct Case
    {
        juce::String text;
        bool valid;
        juce::String address;
        int studio;
    };

    // Unlike a reply, an announcement must begin exactly with VANTU_IP:, with no leading
    // whitespace. The address is the first space-separated word after it. studio is 1 when no
    // STUDIO: field appears; otherwise it is readNumber of what follows, so an empty or
    // non-numeric value gives 0 and "12abc" gives 12. The tab case takes the whole rest as the
    // address yet still finds STUDIO:3.
    const Case cases[] = { { "VANTU_IP:192.168.1.20 STUDIO:3",       true,  "192.168.1.20", 3 },
                           { "VANTU_IP:192.168.1.20",                true,  "192.168.1.20", 1 },
                           { "VANTU_IP:192.168.1.20 STUDIO:",        true,  "192.168.1.20", 0 },
                           { "VANTU_IP:192.168.1.20 STUDIO:x",       true,  "192.168.1.20", 0 },
                           { "VANTU_IP:192.168.1.20 STUDIO: 4 ",     true,  "192.168.1.20", 4 },
                           { "VANTU_IP:192.168.1.20 STUDIO:0",       true,  "192.168.1.20", 0 },
                           { "VANTU_IP:192.168.1.20 STUDIO:12abc",   true,  "192.168.1.20", 12 },
                           { "VANTU_IP:192.168.1.20\tSTUDIO:3",      true,  "192.168.1.20\tSTUDIO:3", 3 },
                           { "VANTU_IP:  10.0.0.7   STUDIO:5\n",     true,  "10.0.0.7", 5 },
                           { "VANTU_IP:",                            true,  {}, 1 },
                           { " VANTU_IP:192.168.1.20 STUDIO:3",      false, {}, 1 },
                           { "\nVANTU_IP:192.168.1.20",              false, {}, 1 },
                           { "vantu_ip:192.168.1.20",                false, {}, 1 },
                           { "CFG:OK",                               false, {}, 1 },
                           { {},                                     false, {}, 1 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (("'" + c.text.replace ("\n", "\\n").replace ("\t", "\\t") + "'").toStdString());

        const auto announcement = parseAnnouncement (c.text);
        EXPECT_EQ (announcement.valid, c.valid);

        if (c.valid)
        {
            EXPECT_EQ (announcement.address, c.address);
            EXPECT_EQ (announcement.studio, c.studio);
        }
    }
}

TEST (LampProtocolParsing, NumbersAreReadAsAtoiReadsThem)
{
    constexpr auto maxInt = std::numeric_limits<int>::max();
    constexpr auto minInt = std::numeric_limits<int>::min();

    struct Case { const char* text; int expected; };

    // Leading spaces are skipped, one sign is taken, then digits are read until the first
    // non-digit. So "4 2" gives 4 and "80%" gives 80, and no digits gives 0. Values past the int
    // range clamp to its ends: 2147483648 gives the maximum and -2147483649 the minimum.
    const Case cases[] = { { "80",             80 },
                           { "80%",            80 },
                           { "007",            7 },
                           { "-2",             -2 },
                           { "+15",            15 },
                           { "  42",           42 },
                           { "4 2",            4 },
                           { "",               0 },
                           { "abc",            0 },
                           { "-",              0 },
                           { "+-3",            0 },
                           { "- 3",            0 },
                           { "2147483647",     maxInt },
                           { "2147483648",     maxInt },
                           { "99999999999999999999999", maxInt },
                           { "-2147483648",    minInt },
                           { "-2147483649",    minInt },
                           { "-99999999999999999999999", minInt } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (readNumber (c.text), c.expected);
    }
}

TEST (LampAddresses, OnlyTheNumericAddressOfOneHostIsALampAddress)
{
    struct Case { const char* text; bool accepted; };

    // Accepted texts are exactly four dot-separated decimal parts of 0 to 255, with no signs,
    // spaces, hex or leading zeros, naming a single host. Addresses starting with 0, those from
    // 224 upward and broadcast addresses are refused. Loopback addresses pass, except
    // 127.255.255.255.
    const Case cases[] = {
        { "127.0.0.1",        true },
        { "127.0.0.2",        true },
        { "10.1.20.200",      true },
        { "192.168.4.1",      true },
        { "1.0.0.0",          true },
        { "223.255.255.254",  true },
        { "127.255.255.254",  true },
        // Not dotted-decimal IPv4: a host name would be looked up on every send.
        { "",                 false },
        { "lamp.local",       false },
        { "localhost",        false },
        { "127.1",            false },
        { "1.2.3",            false },
        { "1.2.3.4.5",        false },
        { "1.2.3.256",        false },
        { "1..3.4",           false },
        { "1.2.3.4 ",         false },
        { " 1.2.3.4",         false },
        { "-1.2.3.4",         false },
        { "1.2.3.+4",         false },
        { "1234.1.1.1",       false },
        { "0x7f.0.0.1",       false },
        { "STUDIO:1",         false },
        { "127.0.0.1\tSTUDIO:1", false },
        { "192.168.001.010",  false },    // leading zeros read as octal by the system
        { "127.0.0.01",       false },
        // Not one host.
        { "0.0.0.0",          false },
        { "0.1.2.3",          false },
        { "224.0.0.1",        false },    // multicast
        { "239.255.255.250",  false },
        { "240.0.0.1",        false },    // reserved
        { "254.1.2.3",        false },
        { "255.255.255.255",  false },
        { "127.255.255.255",  false },    // loopback's broadcast
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.text).replace ("\t", "\\t").toStdString());
        EXPECT_EQ (isLampAddress (c.text), c.accepted);
    }
}

#if JUCE_LINUX
TEST (LampAddresses, TheBroadcastAddressOfALocalNetworkIsRefused)
{
    // Loopback is given a network of its own, with a broadcast address: only where the
    // test runs in a private network, which takes the change with it when it ends.
    const auto interfaces = juce::IPAddress::getAllAddresses (false);

    if (interfaces.size() != 1 || interfaces[0] != juce::IPAddress::local())
        GTEST_SKIP() << "not in a private network with only loopback up";

    const auto ip = [] (const juce::String& arguments)
    {
        juce::ChildProcess process;
        // The command counts as done only if it starts, ends within 10 seconds and exits with
        // status 0.
        return process.start ("ip " + arguments) && process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
    };

    ASSERT_TRUE (ip ("addr add 10.9.8.7/24 brd 10.9.8.255 dev lo"));

    // Another test in this process may have read the interface list just before: it is
    // read again once it is a few seconds old.
    const auto deadline = juce::Time::getMillisecondCounter() + 20000;

    // Polls every 50 ms for up to 20 seconds, leaving as soon as the broadcast address is refused.
    // The check after it then fails only if the deadline passed.
    while (isLampAddress ("10.9.8.255") && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (50);

    EXPECT_FALSE (isLampAddress ("10.9.8.255"));
    EXPECT_TRUE (isLampAddress ("10.9.8.7"));
    EXPECT_TRUE (isLampAddress ("10.9.8.254"));
    EXPECT_TRUE (isLampAddress ("127.0.0.1")) << "loopback reports its own address, which is no broadcast";

    // Removes the address added above; its result is not checked.
    ip ("addr del 10.9.8.7/24 dev lo");
}
#endif
