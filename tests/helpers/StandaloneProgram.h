#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Runs the built standalone program on a virtual screen (xvfb-run) with the test's HOME,
    and closes its window as a click on the close button would, so that the program goes
    through its clean exit (the only time JUCE's window writes its settings).

    Call only from tests that run in a private network namespace: the program talks to
    the lamp.
*/
class StandaloneProgram
{
public:
    StandaloneProgram();
    ~StandaloneProgram();

    /** Why the program cannot be run here (no xvfb-run, no X library), or empty. */
    static juce::String whyUnavailable();

    /** Starts the program and waits until its window is shown on the screen. */
    bool start();

    /** Closes the window as a user would with its close button: asks it to close, and asks
        again every half second while the program still runs. True once the program has
        gone, false if it still runs after timeoutMs. */
    bool closeWindow (int timeoutMs = 60000);

    /** Waits until the program (and its virtual screen) have gone. */
    bool waitForExit (int timeoutMs);

    /** The program's own output, for failure messages. */
    juce::String log() const;

private:
    /** The program's windows that are shown now (mapped and viewable). */
    static std::vector<unsigned long> findShownWindows (void* display);
    bool programRuns() const;
    void killProgram();

    juce::File workFolder;
    juce::File displayFile, pidFile, authFile, goFile, logFile;
    juce::ChildProcess runner;
    juce::String displayName;

    JUCE_DECLARE_NON_COPYABLE (StandaloneProgram)
};
