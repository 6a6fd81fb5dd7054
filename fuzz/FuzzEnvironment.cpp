#include "FuzzEnvironment.h"

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <ifaddrs.h>
#include <net/if.h>

#include <cstdio>
#include <cstdlib>

namespace
{
    struct Environment
    {
        juce::File home;
        std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
        std::function<void()> release;
    };

    Environment* environment = nullptr;

    // A processor sends to its setup address, which is not on loopback: refuse to start
    // where any other interface is up. tools/in-private-network.sh gives such a network.
    void requirePrivateNetwork()
    {
        ifaddrs* interfaces = nullptr;

        if (getifaddrs (&interfaces) != 0)
            FuzzEnvironment::fail ("cannot list the network interfaces");

        for (auto* i = interfaces; i != nullptr; i = i->ifa_next)
        {
            if ((i->ifa_flags & IFF_UP) != 0 && (i->ifa_flags & IFF_LOOPBACK) == 0)
            {
                std::fprintf (stderr, "Network interface %s is up: run the fuzz targets through "
                                      "tools/in-private-network.sh\n", i->ifa_name);
                std::_Exit (2);
            }
        }

        freeifaddrs (interfaces);
    }

    void shutDown()
    {
        if (environment->release != nullptr)
            environment->release();

        environment->juce.reset();
        environment->home.deleteRecursively();
        delete environment;
        environment = nullptr;
    }
}

namespace FuzzEnvironment
{
    void setUp (std::function<void()> create, std::function<void()> release)
    {
        requirePrivateNetwork();

        environment = new Environment();
        environment->release = std::move (release);
        // In memory where the system offers it: each save of the settings file ends in an
        // fsync, which on a busy disk takes longer than the rest of the input together.
        // TMPDIR wins: tools/run-fuzzers.sh gives each run one and removes it afterwards,
        // with whatever a process that crashed left behind.
        const auto* tmp = std::getenv ("TMPDIR");
        const auto parent = tmp != nullptr && juce::File::isAbsolutePath (tmp) ? juce::File (tmp) : juce::File ("/dev/shm");
        environment->home = parent.isDirectory() ? parent.getNonexistentChildFile ("korvalin-fuzz-home", {}, false)
                                                 : juce::File::createTempFile ("korvalin-fuzz-home");
        environment->home.createDirectory();
        setenv ("HOME", environment->home.getFullPathName().toRawUTF8(), 1);

        environment->juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        if (create != nullptr)
            create();

        std::atexit (shutDown);
    }

    juce::File home()
    {
        return environment->home;
    }

    void fail (const juce::String& what)
    {
        std::fprintf (stderr, "\n*** Korvalin fuzz finding: %s\n", what.toRawUTF8());
        std::fflush (stderr);
        std::abort();
    }
}
