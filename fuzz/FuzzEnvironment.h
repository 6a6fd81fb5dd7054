#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** What every fuzz target sets up once, from LLVMFuzzerInitialize: a check that the
    process sees no network but loopback (a processor PINGs its setup address), a
    temporary HOME so the user's real settings file is never touched, and a JUCE GUI
    environment.

    JUCE is built as it ships, without its assertions: its XML parser asserts on many
    malformed inputs that it then handles. The findings are what the sanitizers report,
    what a target checks itself, crashes and hangs.

    The targets run everything on the thread that calls LLVMFuzzerTestOneInput, which
    becomes JUCE's message thread. Timers never fire: the message loop is not run.
*/
namespace FuzzEnvironment
{
    /** Sets everything up, then calls create. At exit, release runs first, then JUCE shuts
        down. Make what lives for the whole run in create: the statics it brings to life
        (JUCE's list of objects deleted at shutdown, say) then outlive the exit handler
        that releases it. */
    void setUp (std::function<void()> create, std::function<void()> release);

    /** The temporary HOME of this process. */
    juce::File home();

    /** Reports a broken rule with the input's own words and aborts, so libFuzzer keeps
        the input as a finding. */
    [[noreturn]] void fail (const juce::String& what);
}
