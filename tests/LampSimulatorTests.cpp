#include "LampSimulator.h"

#include <gtest/gtest.h>

// The lamp that the end-to-end tests and people trying the plug-in talk to: it has to
// answer and change exactly as the plug-in expects of a lamp.

TEST (LampSimulator, AnswersQueriesAndFollowsCommands)
{
    LampSimulator lamp ({ "127.0.0.1", 2, true });
    EXPECT_EQ (lamp.announcement(), "VANTU_IP:127.0.0.1 STUDIO:2");

    struct Step { int port; const char* text; const char* answer; const char* changes; };

    const Step steps[] = {
        { 4212, "PING",                             "VANTU_IP:127.0.0.1", "" },
        { 4212, "BRIGHT?",                          "BRIGHT:OK 100",      "" },
        { 4212, "MODE?",                            "MODE:OK 0",          "" },
        { 4212, "STUDIO?",                          "STUDIO:OK 2",        "" },
        { 4301, "REC:1",                            "",                   "RECORDING" },
        { 4301, "REC:1",                            "",                   "" },
        { 4300, "REC:0",                            "",                   "" },
        { 4212, "REC:0",                            "",                   "" },
        { 4301, "PLAY:1",                           "",                   "PLAYING" },
        { 4301, "BRIGHT:40",                        "",                   "brightness 40" },
        { 4212, "BRIGHT:40",                        "",                   "" },
        { 4212, "BRIGHT?",                          "BRIGHT:OK 40",       "" },
        { 4301, "MODE:1",                           "",                   "mode PULSE" },
        { 4212, "MODE?",                            "MODE:OK 1",          "" },
        { 4212, "STUDIO:4",                         "",                   "studio 4 (port 4303)" },
        { 4212, "STUDIO:9",                         "",                   "" },
        { 4301, "REC:0",                            "",                   "" },
        { 4303, "REC:0",                            "",                   "DARK" },
        { 4212, "CFG:1\nSSID:Studio\nPASS:secret",  "CFG:OK",             "joined WiFi \"Studio\"" },
        { 4212, "RESET",                            "",                   "factory reset: DARK, brightness 100, mode CLASSIC, studio 2, no WiFi" },
        { 4212, "STUDIO?",                          "STUDIO:OK 2",        "" },
    };

    for (auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.port) + " " + juce::String (step.text).replace ("\n", "\\n"));
        juce::StringArray changes;
        EXPECT_EQ (lamp.receive (step.port, step.text, changes), step.answer);
        EXPECT_EQ (changes.joinIntoString (" | "), step.changes);
    }
}

TEST (LampSimulator, CanRefuseToJoinTheNetwork)
{
    LampSimulator lamp ({ "127.0.0.1", 1, false });
    juce::StringArray changes;

    EXPECT_EQ (lamp.receive (4212, "CFG:1\nSSID:Studio\nPASS:", changes), "CFG:ERR");
    EXPECT_EQ (changes.joinIntoString (" | "), "could not join WiFi \"Studio\"");
    EXPECT_TRUE (lamp.wifiName.isEmpty());
}

TEST (LampSimulator, AllStudiosListensOnEveryStudioPort)
{
    LampSimulator lamp ({ "127.0.0.1", 0, true });
    EXPECT_EQ (lamp.announcement(), "VANTU_IP:127.0.0.1 STUDIO:0");

    for (int port = 4300; port <= 4304; ++port)
        EXPECT_TRUE (lamp.acceptsTransportOn (port)) << port;

    EXPECT_FALSE (lamp.acceptsTransportOn (4305));
    EXPECT_FALSE (lamp.acceptsTransportOn (4299));
}
