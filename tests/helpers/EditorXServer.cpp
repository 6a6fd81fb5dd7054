/*
 * Runs a private Xvfb server for one test and talks to it through Xlib, which is loaded with
 * dlopen instead of being linked. The constructor tries display numbers until startServer gets a
 * server that reports that same number on a pipe, and then connect opens libX11 and a connection
 * to the display. topLevelWindows and grab read through that connection, and launch starts
 * programs with DISPLAY pointing at the server. On any failure display() is left empty and problem
 * holds the reason.
 */
#include "EditorXServer.h"
#include "XErrorGuard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
    // Casts a dlsym result to the function type the caller spells out, since each Xlib call here
    // goes through the run-time library handle.
    template <typename Function>
    Function symbol (void* library, const char* name)
    {
        return reinterpret_cast<Function> (dlsym (library, name));
    }

    // Checks every 20 ms until the child has been reaped or the time is up. For 5000 ms that is
    // 251 checks, about five seconds, and WNOHANG keeps each check from blocking.
    bool waitForExit (pid_t pid, int milliseconds)
    {
        for (int waited = 0; waited <= milliseconds; waited += 20)
        {
            if (waitpid (pid, nullptr, WNOHANG) == pid)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }

        return false;
    }
}

// On the first attempt the display number runs from 300 to 699, and each later attempt adds 401,
// so the ranges of different attempts never overlap. For example, pid 12345 tries :645, then
// :1046, then :1447.
EditorXServer::EditorXServer (int width, int height)
{
    // Never display :0: JUCE falls back to it when DISPLAY is unset, so every other test
    // process running meanwhile would connect to this server and die when it goes away.
    // High numbers, spread by process id, keep parallel tests apart; a taken one fails at
    // once and the next is tried.
    for (int attempt = 0; attempt < 20 && displayName.empty(); ++attempt)
        displayName = startServer (300 + (int) (getpid() % 400) + attempt * 401, width, height);

    if (displayName.empty())
    {
        problem = "Xvfb did not start (is the xvfb package installed?)";
        return;
    }

    // A server that started but cannot be reached also leaves display() empty. The server still
    // runs until the destructor stops it.
    if (! connect())
        displayName.clear();
}

std::string EditorXServer::startServer (int number, int width, int height)
{
    int fds[2];

    if (pipe (fds) != 0)
        return {};

    // Everything the child needs is prepared before fork: this process has other threads.
    const auto display = ":" + std::to_string (number);
    const auto fd = std::to_string (fds[1]);
    const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    const auto pid = fork();

    // The child keeps fds[1] open across exec so that Xvfb can write its display number into it.
    if (pid == 0)
    {
        close (fds[0]);
        const int devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, 1);
        dup2 (devNull, 2);
        execlp ("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                "-nolisten", "tcp", (char*) nullptr);
        // _exit skips the parent's atexit handlers and static destructors in the child. The status
        // 127 marks an Xvfb that could not be executed.
        _exit (127);
    }

    // With the parent's write end closed, read sees end of file as soon as Xvfb exits. A failed
    // fork sees it at once, because no writer remains.
    close (fds[1]);

    // Xvfb writes its display number once it accepts connections, and closes the pipe
    // without a word when it cannot have that display.
    std::string written;
    pollfd p { fds[0], POLLIN, 0 };

    // Reads one byte at a time and stops at a newline, at end of file, on a read error, or after
    // 30 seconds with no data.
    while (poll (&p, 1, 30000) > 0)
    {
        char c;

        if (read (fds[0], &c, 1) != 1 || c == '\n')
            break;

        written += c;
    }

    close (fds[0]);

    // Comparing with the requested number also rejects an empty or partial answer, such as "64"
    // when :645 was asked for.
    if (written != std::to_string (number))
    {
        // fork returns -1 on failure, and then there is no child to stop.
        if (pid > 0)
            stop (pid);

        return {};
    }

    serverPid = pid;
    return display;
}

EditorXServer::~EditorXServer()
{
    // The connection is closed before dlclose, because XCloseDisplay lives in the library being
    // unloaded.
    if (connection != nullptr)
        symbol<int (*) (Display*)> (xlib, "XCloseDisplay") (static_cast<Display*> (connection));

    if (xlib != nullptr)
        dlclose (xlib);

    if (serverPid > 0)
        stop (serverPid);
}

bool EditorXServer::connect()
{
    // RTLD_LOCAL keeps libX11's symbols out of the global lookup. Every Xlib function is reached
    // only through dlsym on this handle.
    xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (xlib == nullptr)
    {
        problem = "libX11.so.6 not found";
        return false;
    }

    connection = symbol<Display* (*) (const char*)> (xlib, "XOpenDisplay") (displayName.c_str());

    if (connection == nullptr)
        problem = "cannot connect to " + displayName;

    return connection != nullptr;
}

std::vector<EditorXServer::Window> EditorXServer::topLevelWindows()
{
    std::vector<Window> result;
    auto* d = static_cast<Display*> (connection);

    if (d == nullptr)
        return result;

    // The program may replace or close a window between the listing and the look at it.
    const XErrorGuard guard (xlib, d);
    auto root = symbol<::Window (*) (Display*)> (xlib, "XDefaultRootWindow") (d);
    ::Window rootReturn, parent, * children = nullptr;
    unsigned int numChildren = 0;

    // A zero status returns the empty list without touching children.
    if (symbol<int (*) (Display*, ::Window, ::Window*, ::Window*, ::Window**, unsigned int*)> (xlib, "XQueryTree")
            (d, root, &rootReturn, &parent, &children, &numChildren) == 0)
        return result;

    auto getAttributes = symbol<int (*) (Display*, ::Window, XWindowAttributes*)> (xlib, "XGetWindowAttributes");

    for (unsigned int i = 0; i < numChildren; ++i)
    {
        XWindowAttributes a {};

        // Windows that are not viewable, or whose attributes can no longer be read, are left out.
        if (getAttributes (d, children[i], &a) != 0 && a.map_state == IsViewable)
            result.push_back ({ a.x, a.y, a.width, a.height });
    }

    if (children != nullptr)
        symbol<int (*) (void*)> (xlib, "XFree") (children);

    return result;
}

EditorXServer::Screen EditorXServer::grab()
{
    Screen screen;
    auto* d = static_cast<Display*> (connection);

    if (d == nullptr)
        return screen;

    auto root = symbol<::Window (*) (Display*)> (xlib, "XDefaultRootWindow") (d);
    XWindowAttributes a {};
    symbol<int (*) (Display*, ::Window, XWindowAttributes*)> (xlib, "XGetWindowAttributes") (d, root, &a);

    // XGetPixel and XDestroyImage below are Xutil macros that call through function pointers held
    // in the XImage, so unlike the calls here they need no dlsym.
    auto* image = symbol<XImage* (*) (Display*, Drawable, int, int, unsigned int, unsigned int, unsigned long, int)>
                      (xlib, "XGetImage") (d, root, 0, 0, (unsigned int) a.width, (unsigned int) a.height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return screen;

    screen.width = a.width;
    screen.height = a.height;
    screen.pixels.reserve ((size_t) (a.width * a.height));

    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            screen.pixels.push_back ((std::uint32_t) (XGetPixel (image, x, y) & 0xffffff));

    XDestroyImage (image);
    return screen;
}

pid_t EditorXServer::launch (const std::string& program)
{
    // DISPLAY comes first, and any inherited DISPLAY entry is dropped, so the program sees only
    // this server.
    std::vector<std::string> variables { "DISPLAY=" + displayName };

    for (char** v = environ; *v != nullptr; ++v)
        if (std::string (*v).rfind ("DISPLAY=", 0) != 0)
            variables.emplace_back (*v);

    std::vector<char*> environment;

    for (auto& v : variables)
        environment.push_back (v.data());

    environment.push_back (nullptr);

    const auto pid = fork();

    if (pid == 0)
    {
        const int devNull = open ("/dev/null", O_WRONLY);
        dup2 (devNull, 1);
        dup2 (devNull, 2);
        // The only argument is the program's path. The last argument gives the child exactly the
        // environment built above.
        execle (program.c_str(), program.c_str(), (char*) nullptr, environment.data());
        _exit (127);
    }

    // This is -1 if fork failed.
    return pid;
}

void EditorXServer::stop (pid_t pid)
{
    kill (pid, SIGTERM);

    // A process that outlasts SIGTERM by about five seconds is killed, and the blocking waitpid
    // then reaps it.
    if (! waitForExit (pid, 5000))
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}
