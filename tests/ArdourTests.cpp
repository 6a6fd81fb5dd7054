#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <thread>

// End to end in a real DAW: Ardour (headless, through its Lua session tool) runs the
// built Korvalin.vst3 on a track, the lamp simulator program plays the lamp on
// 127.0.0.1, and the lamp has to hear the transport as Ardour rolls, records and stops.

namespace
{
    const juce::File ardourLua ("/usr/bin/ardour7-lua");
    const juce::File ardourScanner ("/usr/lib/ardour7/ardour-vst3-scanner");

    /** A folder that goes away with the test. */
    struct TemporaryFolder
    {
        TemporaryFolder()    { folder.createDirectory(); }
        ~TemporaryFolder()   { folder.deleteRecursively(); }

        const juce::File folder { juce::File::createTempFile ("korvalin-ardour") };
    };

    /** Runs a program to its end, killing it after timeoutMs. Returns its output. */
    juce::String runToEnd (const juce::StringArray& command, int timeoutMs, int& exitCode)
    {
        juce::ChildProcess process;

        if (! process.start (command))
        {
            exitCode = -1;
            return "could not start " + command[0];
        }

        std::atomic<bool> finished { false };
        std::thread watchdog ([&]
        {
            for (int waited = 0; waited < timeoutMs && ! finished; waited += 100)
                juce::Thread::sleep (100);

            if (! finished)
                process.kill();
        });

        const auto output = process.readAllProcessOutput();
        finished = true;
        watchdog.join();
        exitCode = (int) process.getExitCode();
        return output;
    }

    /** A line of the simulator's verbose output for a datagram it heard. */
    struct Heard
    {
        double ms;
        int port;
        juce::String text;
    };

    std::vector<Heard> datagramsHeard (const juce::String& lampOutput)
    {
        std::vector<Heard> heard;

        for (auto& line : juce::StringArray::fromLines (lampOutput))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "\"");

            if (words.size() >= 4 && words[1] == "heard")
                heard.push_back ({ words[0].getDoubleValue() * 1000.0, words[2].getIntValue(), words[3].unquoted() });
        }

        return heard;
    }

    /** The times at which the Lua script asked Ardour for each step, in ms. */
    std::map<juce::String, double> requestTimes (const juce::String& ardourOutput)
    {
        std::map<juce::String, double> times;

        for (auto& line : juce::StringArray::fromLines (ardourOutput))
        {
            const auto words = juce::StringArray::fromTokens (line, " ", "");

            if (words.size() == 3 && words[0] == "korvalin")
                times[words[1]] = words[2].getLargeIntValue() / 1000.0;    // microseconds
        }

        return times;
    }

    const char* const script = R"lua(
io.stdout:setvbuf ("no")
local function mark (step) print ("korvalin " .. step .. " " .. ARDOUR.LuaAPI.monotonic_time ()) end

mark ("start")
assert (create_session (SESSION_FOLDER, "lamp", 48000), "no session")
local tracks = Session:new_audio_track (2, 2, nil, 1, "Lamp", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Korvalin", ARDOUR.PluginType.VST3, "")
assert (not plugin:isnil (), "Korvalin.vst3 not found")
assert (tracks:front ():add_processor_by_index (plugin, 0, nil, true) == 0, "plug-in not added")
sleep (2)

mark ("play")
Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
sleep (2)
mark ("record")
Session:maybe_enable_record (false)
sleep (2)
mark ("stop")
Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
sleep (2)

mark ("close")
close_session ()
mark ("done")
)lua";
}

TEST (ArdourEndToEnd, LampFollowsTheTransport)
{
    if (! ardourLua.existsAsFile() || ! ardourScanner.existsAsFile())
        GTEST_SKIP() << "Ardour 7 is not installed";

    TemporaryFolder temp;
    const auto home = temp.folder.getChildFile ("home");
    const auto bundle = juce::File (KORVALIN_VST3_BUNDLE);

    // Ardour and the plug-in keep everything in this HOME. The settings file gives the
    // plug-in the lamp's address up front.
    home.getChildFile (".config").createDirectory();
    home.getChildFile (".config/Korvalin.settings")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n"
                          "<PROPERTIES>\n  <VALUE name=\"ip\" val=\"127.0.0.1\"/>\n</PROPERTIES>\n");

    const juce::StringArray environment { "/usr/bin/env",
                                          "HOME=" + home.getFullPathName(),
                                          "XDG_CONFIG_HOME=" + home.getFullPathName() + "/.config",
                                          "XDG_CACHE_HOME=" + home.getFullPathName() + "/.cache",
                                          "XDG_DATA_HOME=" + home.getFullPathName() + "/.local/share",
                                          "VST3_PATH=" + bundle.getParentDirectory().getFullPathName(),
                                          "LD_LIBRARY_PATH=/usr/lib/ardour7" };

    // The lamp announces itself every 20 ms, so the plug-in has heard it before its first
    // tick and never searches: nothing goes to its default setup address, which is not
    // on this machine. It stops by itself should this test be killed.
    juce::ChildProcess lamp;
    ASSERT_TRUE (lamp.start (juce::StringArray { KORVALIN_LAMP_SIMULATOR, "--verbose", "--monotonic",
                                                 "--announce-every", "0.02", "--exit-after", "150" }));

    // Its output is read a byte at a time: a larger read waits for the buffer to fill.
    juce::String lampOutput;

    for (char c = 0; ! lampOutput.contains ("listening") && lamp.readProcessOutput (&c, 1) == 1;)
        lampOutput += juce::String::charToString ((juce::juce_wchar) (juce::uint8) c);

    ASSERT_TRUE (lampOutput.contains ("listening")) << lampOutput;

    // Ardour finds a new VST3 only once its scanner has indexed it, by this exact path.
    // The scanner makes an instance of the plug-in too, which also hears the lamp.
    int exitCode = 0;
    auto scan = environment;
    scan.addArray ({ ardourScanner.getFullPathName(), "-f", bundle.getFullPathName() });
    const auto scanOutput = runToEnd (scan, 60000, exitCode);
    ASSERT_EQ (exitCode, 0) << scanOutput;

    const auto scriptFile = temp.folder.getChildFile ("transport.lua");
    scriptFile.replaceWithText (juce::String (script).replace ("SESSION_FOLDER", "\"" + temp.folder.getChildFile ("session").getFullPathName() + "\""));

    auto ardour = environment;
    ardour.addArray ({ ardourLua.getFullPathName(), scriptFile.getFullPathName() });
    const auto ardourOutput = runToEnd (ardour, 90000, exitCode);

    lamp.kill();
    lampOutput += lamp.readAllProcessOutput();

    ASSERT_EQ (exitCode, 0) << ardourOutput;
    const auto requested = requestTimes (ardourOutput);

    for (auto* step : { "start", "play", "record", "stop", "close", "done" })
        ASSERT_EQ (requested.count (step), 1u) << "the script did not reach " << step << "\n" << ardourOutput;

    const auto heard = datagramsHeard (lampOutput);

    for (auto& h : heard)
        EXPECT_NE (h.text, "PING") << "the plug-in searched, so it also sent to its setup address";

    // Walk through what the lamp heard on its studio port from the session's instance: a
    // text that differs from the lamp's state is a change, the same text again is a
    // keep-alive, which comes every 50 ticks of 100 ms.
    struct Change { juce::String text; double ms; };
    std::vector<Change> changes;
    std::vector<double> repeats;
    juce::StringArray afterClose;
    juce::String state ("REC:0");

    for (auto& h : heard)
    {
        if (h.port == 4212 || h.ms < requested.at ("start"))
            continue;

        ASSERT_EQ (h.port, 4300) << h.text << ": transport for studio 1 goes to port 4300 only";

        if (h.ms > requested.at ("close"))
        {
            afterClose.add (h.text);
        }
        else if (h.text != state)
        {
            changes.push_back ({ h.text, h.ms });
            state = h.text;
        }
        else
        {
            repeats.push_back (h.ms);
        }
    }

    struct Expected { const char* text; const char* request; const char* nextRequest; };
    const Expected expected[] = { { "PLAY:1", "play", "record" },
                                  { "REC:1", "record", "stop" },
                                  { "REC:0", "stop", "close" } };

    ASSERT_EQ (changes.size(), std::size (expected)) << lampOutput;

    for (size_t i = 0; i < changes.size(); ++i)
    {
        const auto& e = expected[i];
        EXPECT_EQ (changes[i].text, e.text);
        EXPECT_GT (changes[i].ms, requested.at (e.request)) << e.text << " came before Ardour was asked to " << e.request;
        EXPECT_LT (changes[i].ms, requested.at (e.nextRequest)) << e.text << " came only after the next request";

        const auto latencyMs = changes[i].ms - requested.at (e.request);
        RecordProperty (std::string ("latencyMs_") + e.request, juce::roundToInt (latencyMs));
        std::cout << "Ardour asked to " << e.request << ": the lamp heard " << e.text
                  << " after " << juce::String (latencyMs, 1) << " ms" << std::endl;
    }

    for (size_t i = 1; i < repeats.size(); ++i)
        EXPECT_GT (repeats[i] - repeats[i - 1], 4000.0) << "a repeated state that is not a keep-alive";

    EXPECT_EQ (afterClose.joinIntoString (" "), "REC:0") << "the instance tells the lamp to go dark as it goes away";
}
