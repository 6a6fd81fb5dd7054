#include "helpers/EngineFixture.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <unistd.h>

// The ports the system picks for sockets bound to port 0. JUCE makes every datagram
// socket reusable, and Linux hands a port held by one reusable socket to the next one that
// asks: the processor's replies would then reach whichever socket the system chose. Which
// port comes next is chance, so these tests leave the system a single port to hand out
// (the range belongs to the test's own network namespace), and whoever holds it must keep
// it to itself.

namespace
{
    constexpr const char* portRangeFile = "/proc/sys/net/ipv4/ip_local_port_range";
    constexpr int onlyPort = 47123;

    /** Writes the whole text in one go, as a file in /proc/sys wants it. Returns an empty
        string, or why it failed. */
    juce::String writeWhole (const char* path, const juce::String& text)
    {
        const auto fd = ::open (path, O_WRONLY | O_CLOEXEC);

        if (fd < 0)
            return std::strerror (errno);

        const auto size = (ssize_t) text.getNumBytesAsUTF8();
        const auto written = ::write (fd, text.toRawUTF8(), (size_t) size);
        const auto error = errno;
        ::close (fd);

        return written == size ? juce::String() : juce::String (written < 0 ? std::strerror (error) : "short write");
    }

    /** The first interface that is up other than loopback, if any. */
    juce::String interfaceBeyondLoopback()
    {
        ifaddrs* interfaces = nullptr;

        if (getifaddrs (&interfaces) != 0)
            return "(the interfaces cannot be listed)";

        juce::String found;

        for (auto* i = interfaces; i != nullptr && found.isEmpty(); i = i->ifa_next)
            if ((i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0)
                found = i->ifa_name;

        freeifaddrs (interfaces);
        return found;
    }
}

/** Leaves the system one port, onlyPort, to give sockets bound to port 0, and puts the
    range back afterwards (one process may run many tests). */
class ReplyPort  : public FreshSettingsFixture
{
protected:
    void SetUp() override
    {
        // The range is shared by everything on the same network: change it only in the
        // private one that tools/in-private-network.sh (and so ctest) gives each test.
        const auto other = interfaceBeyondLoopback();

        if (other.isNotEmpty())
        {
            GTEST_SKIP() << "Network interface " << other << " is up: this test changes the port range of its network, "
                            "run it through tools/in-private-network.sh";
        }

        rangeBefore = juce::File (portRangeFile).loadFileAsString().trim();
        const auto error = writeWhole (portRangeFile, juce::String (onlyPort) + " " + juce::String (onlyPort));

        if (error.isNotEmpty())
        {
            GTEST_SKIP() << "Cannot narrow " << portRangeFile << " (" << error << "): the test needs a network "
                            "namespace that this user owns, as tools/in-private-network.sh makes one";
        }

        narrowed = true;
    }

    void TearDown() override
    {
        if (narrowed)
        {
            EXPECT_EQ (writeWhole (portRangeFile, rangeBefore), "") << "restoring the port range " << rangeBefore;
        }
    }

    /** With heldPort, the only port, taken by holder, a socket as JUCE makes it (reusable)
        is given no port, whether bound to every address or to loopback's. */
    static void expectOnlyHolderHasThePort (const char* holder, int heldPort)
    {
        SCOPED_TRACE (holder);
        ASSERT_EQ (heldPort, onlyPort);

        for (auto* address : { "", "127.0.0.1" })
        {
            juce::DatagramSocket reusable { false };
            EXPECT_FALSE (reusable.bindToPort (0, address))
                << "a reusable socket on '" << address << "' was given port " << reusable.getBoundPort();
        }
    }

    juce::String rangeBefore;
    bool narrowed = false;
};

TEST_F (ReplyPort, NoOtherSocketIsGivenThePortOfTheReplySocketOrOfTheLampsSender)
{
    {
        VantuAudioProcessor processor;
        expectOnlyHolderHasThePort ("the processor's reply socket", processor.replySocket.getBoundPort());
    }

    {
        SimulatedLamp lamp;
        expectOnlyHolderHasThePort ("the simulated lamp's sender", lamp.senderPort());
    }
}

TEST_F (ReplyPort, AProcessorMadeAfterTheLampIsNotGivenTheLampsPort)
{
    // The order of every engine test: the fixture's lamp exists before the processor.
    SimulatedLamp lamp;
    ASSERT_EQ (lamp.senderPort(), onlyPort);

    VantuAudioProcessor processor;
    EXPECT_NE (processor.replySocket.getBoundPort(), lamp.senderPort())
        << "the lamp's replies would reach only one of the two";
}
