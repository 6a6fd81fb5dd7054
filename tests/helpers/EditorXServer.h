#pragma once

// Kept free of JUCE: Xlib's macros (None, Bool, Status...) clash with JUCE names, so the
// X side lives in its own translation unit behind this plain interface.

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

/** A private X server (Xvfb) for one test, on a display number the server picks itself,
    and a look at what it shows. Xlib is loaded at run time, as JUCE itself does. */
class EditorXServer
{
public:
    EditorXServer (int width, int height);
    ~EditorXServer();

    /** Empty when the server could not be started (the reason is in error()). */
    const std::string& display() const          { return displayName; }
    const std::string& error() const            { return problem; }

    struct Window { int x = 0, y = 0, width = 0, height = 0; };

    /** The mapped top-level windows. */
    std::vector<Window> topLevelWindows();

    /** The whole screen, row by row, each pixel 0xRRGGBB. */
    struct Screen
    {
        int width = 0, height = 0;
        std::vector<std::uint32_t> pixels;
        std::uint32_t at (int x, int y) const   { return pixels[(size_t) (y * width + x)]; }
    };

    Screen grab();

    /** Starts a program on this display with its output discarded; returns its process id. */
    pid_t launch (const std::string& program);

    /** Ends a process this object launched (SIGTERM, then SIGKILL if it lingers) and reaps it. */
    static void stop (pid_t pid);

private:
    std::string startServer (int number, int width, int height);
    bool connect();

    pid_t serverPid = -1;
    std::string displayName, problem;
    void* xlib = nullptr;
    void* connection = nullptr;
};
