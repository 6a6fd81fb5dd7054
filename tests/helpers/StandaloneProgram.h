#pragma once

#include <juce_core/juce_core.h>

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

    /** Starts the program and waits until its window is on the screen. */
    bool start();

    /** Asks the window to close, as the window manager does for the close button. */
    bool closeWindow();

    /** Waits until the program (and its virtual screen) have gone. */
    bool waitForExit (int timeoutMs);

    /** The program's own output, for failure messages. */
    juce::String log() const;

private:
    static unsigned long findWindow (void* display);
    void killProgram();

    juce::File workFolder;
    juce::File displayFile, pidFile, authFile, goFile, logFile;
    juce::ChildProcess runner;
    juce::String displayName;

    JUCE_DECLARE_NON_COPYABLE (StandaloneProgram)
};
