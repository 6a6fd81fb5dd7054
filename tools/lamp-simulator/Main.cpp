// A recording lamp on this machine: lets the plug-in and the standalone program find,
// link and drive a lamp without the hardware. See usage() for the command line.

#include "LampSimulator.h"

#include <iostream>

namespace
{
    const char* usage()
    {
        return "usage: korvalin-lamp-simulator [--address 127.0.0.1] [--studio 1] [--cfg ok|err]\n"
               "                               [--announce-every 5] [--verbose] [--monotonic] [--exit-after S]\n"
               "\n"
               "  --address A        address to listen on and to report as the lamp's (default 127.0.0.1)\n"
               "  --studio N         1 to 5, or 0 for all studios (default 1)\n"
               "  --cfg ok|err       answer \"CFG:OK\" or \"CFG:ERR\" to WiFi details (default ok)\n"
               "  --announce-every S seconds between announcements to port 4211 on the address,\n"
               "                     0.01 to 34 (default 5); the plug-in drops a lamp silent for 35 s\n"
               "  --verbose          also print every datagram heard and answered\n"
               "  --monotonic        stamp lines with the system's monotonic clock in seconds, not the time of day\n"
               "  --exit-after S     stop after S seconds (for scripts and tests; default: run until stopped)\n";
    }

    bool monotonicStamps = false;

    void print (const juce::String& line)
    {
        juce::String stamp;

        if (monotonicStamps)
        {
            stamp = juce::String (juce::Time::getMillisecondCounterHiRes() / 1000.0, 3);
        }
        else
        {
            const auto now = juce::Time::getCurrentTime();
            stamp = now.formatted ("%H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3);
        }

        std::cout << stamp << " " << line << std::endl;
    }

    juce::String quoted (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\r", "\\r") + "\"";
    }

    bool parseInt (const juce::String& text, int low, int high, int& result)
    {
        if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6)
            return false;

        result = text.getIntValue();
        return result >= low && result <= high;
    }

    bool parseSeconds (const juce::String& text, double low, double high, double& result)
    {
        if (! text.containsOnly ("0123456789.") || text.isEmpty() || text.length() > 8)
            return false;

        result = text.getDoubleValue();
        return result >= low && result <= high;
    }
}

int main (int argc, char* argv[])
{
    const juce::ArgumentList args (argc, argv);
    LampSimulator::Options options;
    double announceSeconds = 5.0;
    double exitAfterSeconds = 0.0;
    bool verbose = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i].text;
        const auto value = i + 1 < args.size() ? args[i + 1].text : juce::String();
        bool ok = true;

        if (arg == "--address")              { options.address = value; ok = value.isNotEmpty(); ++i; }
        else if (arg == "--studio")          { ok = parseInt (value, 0, 5, options.studio); ++i; }
        else if (arg == "--cfg")             { ok = value == "ok" || value == "err"; options.joinSucceeds = value == "ok"; ++i; }
        else if (arg == "--announce-every")  { ok = parseSeconds (value, 0.01, 34.0, announceSeconds); ++i; }
        else if (arg == "--exit-after")      { ok = parseSeconds (value, 0.01, 86400.0, exitAfterSeconds); ++i; }
        else if (arg == "--verbose")         { verbose = true; }
        else if (arg == "--monotonic")       { monotonicStamps = true; }
        else if (arg == "--help" || arg == "-h") { std::cout << usage(); return 0; }
        else                                 { ok = false; }

        if (! ok)
        {
            std::cerr << "bad argument: " << arg << "\n" << usage();
            return 2;
        }
    }

    LampSimulator lamp (options);
    juce::OwnedArray<juce::DatagramSocket> sockets;
    const auto ports = LampSimulator::ports();

    for (auto port : ports)
    {
        auto* socket = sockets.add (new juce::DatagramSocket (false));

        if (! socket->bindToPort (port, options.address))
        {
            std::cerr << "cannot listen on " << options.address << ":" << port << "\n";
            return 1;
        }
    }

    print ("lamp: listening on " + options.address + ", setup port 4212, studio " + juce::String (lamp.studio)
           + (lamp.studio == 0 ? juce::String (" (ports 4300-4304)") : " (port " + juce::String (4299 + lamp.studio) + ")")
           + ", announcing \"" + lamp.announcement() + "\" every " + juce::String (announceSeconds) + " s"
           + ", WiFi details answered with "
           + (options.joinSucceeds ? "CFG:OK" : "CFG:ERR"));
    print ("lamp: " + LampSimulator::describe (lamp.light));

    auto& announcer = *sockets.getFirst();
    const auto announceIntervalMs = (juce::uint32) juce::roundToInt (announceSeconds * 1000.0);
    auto nextAnnouncementMs = juce::Time::getMillisecondCounter();
    const auto stopAtMs = juce::Time::getMillisecondCounterHiRes() + exitAfterSeconds * 1000.0;

    while (exitAfterSeconds <= 0.0 || juce::Time::getMillisecondCounterHiRes() < stopAtMs)
    {
        if ((juce::int32) (juce::Time::getMillisecondCounter() - nextAnnouncementMs) >= 0)
        {
            const auto text = lamp.announcement();
            const auto utf8 = text.toUTF8();
            announcer.write (options.address, LampSimulator::announcePort, utf8.getAddress(), (int) utf8.sizeInBytes() - 1);
            nextAnnouncementMs += announceIntervalMs;
        }

        bool heardAny = false;

        for (int i = 0; i < sockets.size(); ++i)
        {
            auto& socket = *sockets[i];

            while (socket.waitUntilReady (true, 0) == 1)
            {
                char buffer[2048];
                juce::String senderIp;
                int senderPort = 0;
                const auto size = socket.read (buffer, (int) sizeof (buffer), false, senderIp, senderPort);

                if (size < 0)
                    break;

                heardAny = true;
                const auto text = juce::String::fromUTF8 (buffer, size);

                if (verbose)
                    print ("heard " + juce::String (ports[i]) + " " + quoted (text) + " from " + senderIp + ":" + juce::String (senderPort));

                juce::StringArray changes;
                const auto answer = lamp.receive (ports[i], text, changes);

                for (auto& change : changes)
                    print ("lamp: " + change);

                if (answer.isNotEmpty())
                {
                    const auto utf8 = answer.toUTF8();
                    socket.write (senderIp, senderPort, utf8.getAddress(), (int) utf8.sizeInBytes() - 1);

                    if (verbose)
                        print ("answered " + quoted (answer) + " to " + senderIp + ":" + juce::String (senderPort));
                }
            }
        }

        if (! heardAny)
            juce::Thread::sleep (1);
    }

    print ("lamp: stopped");
    return 0;
}
