// A recording lamp on this machine: lets the plug-in and the standalone program find,
// link and drive a lamp without the hardware. See usage() for the command line.

#include "LampSimulator.h"
#include "LampSockets.h"
#include "LampStateFile.h"
#include "SessionSetupAddress.h"

#include <iostream>

namespace
{
    const char* usage()
    {
        return "usage: korvalin-lamp-simulator [--address 127.0.0.1] [--setup-address 127.0.0.2] [--studio 1]\n"
               "                               [--cfg ok|err] [--state-file PATH] [--announce-every 5]\n"
               "                               [--verbose] [--monotonic] [--exit-after S]\n"
               "       korvalin-lamp-simulator [--setup-address 127.0.0.2] --seed-program-settings FILE\n"
               "\n"
               "  --address A        the lamp's address on the studio network, where it listens and\n"
               "                     which it announces (default 127.0.0.1); loopback (127/8) only\n"
               "  --setup-address A  its address on its own setup network, where it listens in setup\n"
               "                     mode, after a factory reset (default 127.0.0.2); loopback only\n"
               "  --studio N         1 to 5, or 0 for all studios (default 1)\n"
               "  --cfg ok|err       answer \"CFG:OK\" or \"CFG:ERR\" to WiFi details (default ok)\n"
               "  --state-file PATH  keep brightness, mode, studio, WiFi details and setup mode in\n"
               "                     this file across restarts (default: start afresh each time)\n"
               "  --announce-every S seconds between announcements, broadcast to port 4211 on\n"
               "                     127.255.255.255, 0.01 to 34 (default 5); the plug-in drops a\n"
               "                     lamp silent for 35 s; none in setup mode\n"
               "  --verbose          also print every datagram heard and answered\n"
               "  --monotonic        stamp lines with the system's monotonic clock in seconds, not the time of day\n"
               "  --exit-after S     stop after S seconds (for scripts and tests; default: run until stopped)\n"
               "  --seed-program-settings FILE\n"
               "                     only give the standalone program whose settings file is FILE\n"
               "                     ($HOME/.config/Korvalin.settings) the setup address, in the\n"
               "                     plug-in state it keeps there, so that it finds this lamp in setup\n"
               "                     mode; then exit\n";
    }

    bool monotonicStamps = false;

    void print (const juce::String& line)
    {
        juce::String stamp;

        if (monotonicStamps)
        {
            // Seconds with three decimals, e.g. 12.345, from a counter that does not follow
            // changes to the wall clock.
            stamp = juce::String (juce::Time::getMillisecondCounterHiRes() / 1000.0, 3);
        }
        else
        {
            const auto now = juce::Time::getCurrentTime();
            // Time of day to the millisecond, e.g. 14:03:07.045, with the milliseconds padded to
            // three digits.
            stamp = now.formatted ("%H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3);
        }

        // std::endl flushes each line, so a script reading the output sees it at once.
        std::cout << stamp << " " << line << std::endl;
    }

    bool parseInt (const juce::String& text, int low, int high, int& result)
    {
        // Digits only, so no sign, spaces or hex; at most six digits keeps getIntValue within int
        // range. "05" gives 5, while "-1" and "" fail.
        if (! text.containsOnly ("0123456789") || text.isEmpty() || text.length() > 6)
            return false;

        result = text.getIntValue();
        return result >= low && result <= high;
    }

    bool parseSeconds (const juce::String& text, double low, double high, double& result)
    {
        // Digits and dots only, up to eight characters: "0.5" gives 0.5, while "1e3" and "-2" fail
        // before conversion.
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
    juce::File stateFile, programSettingsFile;
    double announceSeconds = 5.0;
    double exitAfterSeconds = 0.0;
    bool verbose = false;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto arg = args[i].text;
        // Each option that takes a value skips it with ++i; past the end the value is empty, which
        // every check below refuses.
        const auto value = i + 1 < args.size() ? args[i + 1].text : juce::String();
        bool ok = true;

        // The address is stored before it is checked; a refused one ends the program below anyway.
        if (arg == "--address")              { options.address = value; ok = LampSockets::isLoopbackHost (value); ++i; }
        else if (arg == "--setup-address")   { options.setupAddress = value; ok = LampSockets::isLoopbackHost (value); ++i; }
        else if (arg == "--studio")          { ok = parseInt (value, 0, 5, options.studio); ++i; }
        else if (arg == "--cfg")             { ok = value == "ok" || value == "err"; options.joinSucceeds = value == "ok"; ++i; }
        else if (arg == "--state-file")      { ok = value.isNotEmpty(); stateFile = juce::File::getCurrentWorkingDirectory().getChildFile (value); ++i; }
        else if (arg == "--seed-program-settings") { ok = value.isNotEmpty(); programSettingsFile = juce::File::getCurrentWorkingDirectory().getChildFile (value); ++i; }
        else if (arg == "--announce-every")  { ok = parseSeconds (value, 0.01, 34.0, announceSeconds); ++i; }
        else if (arg == "--exit-after")      { ok = parseSeconds (value, 0.01, 86400.0, exitAfterSeconds); ++i; }
        else if (arg == "--verbose")         { verbose = true; }
        else if (arg == "--monotonic")       { monotonicStamps = true; }
        else if (arg == "--help" || arg == "-h") { std::cout << usage(); return 0; }
        else                                 { ok = false; }

        if (! ok)
        {
            std::cerr << "bad argument: " << arg << " " << value << "\n" << usage();
            // Exit code 2 is for a bad command line, 1 for a file or socket that fails, and 0
            // otherwise.
            return 2;
        }
    }

    // The two networks are told apart only by address, here and in LampSockets::serve, which
    // rebinds only when the lamp's address changes.
    if (options.address == options.setupAddress)
    {
        std::cerr << "the setup address must differ from the studio address\n" << usage();
        return 2;
    }

    // In seeding mode no lamp runs and no socket is bound; of the addresses, only the setup
    // address is used.
    if (programSettingsFile != juce::File())
    {
        if (! SessionSetupAddress::apply (programSettingsFile, options.setupAddress))
        {
            std::cerr << "cannot give the setup address to " << programSettingsFile.getFullPathName()
                      << ": not a settings file the program reads, it cannot be written, or a running program holds its lock\n";
            return 1;
        }

        std::cout << "setup address " << options.setupAddress << " in " << programSettingsFile.getFullPathName() << "\n";
        return 0;
    }

    LampSimulator lamp (options);
    const auto keepsSettings = stateFile != juce::File();

    if (keepsSettings)
    {
        // Loading can put the lamp in setup mode, so it has to come before the sockets are bound
        // at currentAddress. A failed load leaves lamp.settings as they were.
        if (LampStateFile::load (stateFile, lamp.settings))
            print ("lamp: settings from " + stateFile.getFullPathName());
        else
            print ("lamp: no settings in " + stateFile.getFullPathName() + " yet, starting from factory settings");
    }

    // keepSettings compares against this snapshot, so settings that were just loaded, or left at
    // their defaults, are not written back until a datagram changes them.
    auto savedSettings = lamp.settings;
    LampSockets sockets;

    if (! sockets.bindAt (lamp.currentAddress()))
    {
        std::cerr << "cannot listen on " << lamp.currentAddress() << "\n";
        return 1;
    }

    const auto studio = lamp.settings.studio;
    // Studio N listens on port 4299 + N, so studio 3 is on port 4302, and studio 0 on all five
    // ports. The studio comes from the settings, which the state file may have changed from
    // --studio.
    print ("lamp: listening on " + sockets.boundAddress() + ", setup port 4212, studio " + juce::String (studio)
           + (studio == 0 ? juce::String (" (ports 4300-4304)") : " (port " + juce::String (4299 + studio) + ")")
           + (lamp.settings.setupMode ? juce::String (", in setup mode: waiting for WiFi details, not announcing")
                                      : ", announcing \"" + lamp.announcement() + "\" to " + LampSockets::broadcastAddress
                                        + " every " + juce::String (announceSeconds) + " s")
           + ", WiFi details answered with "
           + (options.joinSucceeds ? "CFG:OK" : "CFG:ERR"));
    print ("lamp: brightness " + juce::String (lamp.settings.brightness)
           + ", mode " + (lamp.settings.mode == 1 ? "PULSE" : "CLASSIC")
           + (lamp.settings.wifiName.isNotEmpty() ? ", WiFi \"" + lamp.settings.wifiName + "\"" : juce::String (", no WiFi")));
    print ("lamp: " + LampSimulator::describe (lamp.light));

    // Kept before the lamp answers, so that whatever it confirmed survives a restart.
    bool saveFailed = false;

    const auto keepSettings = [&]
    {
        // Writing only on a change means messages that alter just the light cost no disk writes.
        if (! keepsSettings || lamp.settings == savedSettings)
            return;

        const auto saved = LampStateFile::save (stateFile, lamp.settings);

        if (saved)
            savedSettings = lamp.settings;
        else if (! saveFailed)
            print ("lamp: cannot write " + stateFile.getFullPathName());

        // The warning is printed once per run of failures: a failure prints and sets the flag,
        // later failures stay quiet, and a success clears the flag so that the next failure is
        // reported again.
        saveFailed = ! saved;
    };

    // 5 s gives 5000 ms and 0.01 s gives 10 ms; the range of 0.01 to 34 s fits easily in uint32.
    const auto announceIntervalMs = (juce::uint32) juce::roundToInt (announceSeconds * 1000.0);
    // It starts out due, so the first announcement goes out on the first pass of the loop.
    auto nextAnnouncementMs = juce::Time::getMillisecondCounter();
    const auto stopAtMs = juce::Time::getMillisecondCounterHiRes() + exitAfterSeconds * 1000.0;

    // With no --exit-after, exitAfterSeconds is 0 and the loop runs until the process is stopped.
    while (exitAfterSeconds <= 0.0 || juce::Time::getMillisecondCounterHiRes() < stopAtMs)
    {
        // The 32-bit millisecond counter wraps; reading the unsigned difference as signed keeps
        // the due test right across the wrap, as long as the gap stays under about 24 days.
        if ((juce::int32) (juce::Time::getMillisecondCounter() - nextAnnouncementMs) >= 0)
        {
            // In setup mode the schedule still advances, so announcements resume on the same beat
            // once the lamp has joined.
            if (lamp.announces())
                sockets.announce (lamp);

            // Advancing from the last due time, not from now, keeps a steady beat; after a stall
            // it catches up by one announcement per pass.
            nextAnnouncementMs += announceIntervalMs;
        }

        const auto heardAny = sockets.serve (lamp, verbose, print, keepSettings);

        // It sleeps only when idle, so a burst of datagrams is drained with no pause between them.
        if (! heardAny)
            juce::Thread::sleep (1);
    }

    // Reached only with --exit-after.
    print ("lamp: stopped");
    return 0;
}
