#include "StandaloneProgram.h"
#include "XErrorGuard.h"

#include <X11/Xlib.h>

#include <dlfcn.h>
#include <csignal>
#include <cstdlib>

namespace
{
    /** The few Xlib calls needed, taken from the system's library at run time (the test
        binary does not link X11). */
    struct Xlib
    {
        Xlib()
        {
            handle = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

            if (handle == nullptr)
                return;

            openDisplay   = (decltype (openDisplay))   dlsym (handle, "XOpenDisplay");
            closeDisplay  = (decltype (closeDisplay))  dlsym (handle, "XCloseDisplay");
            defaultRoot   = (decltype (defaultRoot))   dlsym (handle, "XDefaultRootWindow");
            queryTree     = (decltype (queryTree))     dlsym (handle, "XQueryTree");
            getWindowProperty = (decltype (getWindowProperty)) dlsym (handle, "XGetWindowProperty");
            xFree         = (decltype (xFree))         dlsym (handle, "XFree");
            internAtom    = (decltype (internAtom))    dlsym (handle, "XInternAtom");
            sendEvent     = (decltype (sendEvent))     dlsym (handle, "XSendEvent");
            getWindowAttributes = (decltype (getWindowAttributes)) dlsym (handle, "XGetWindowAttributes");
        }

        bool isComplete() const
        {
            return handle != nullptr && openDisplay != nullptr && closeDisplay != nullptr && defaultRoot != nullptr
                && queryTree != nullptr && getWindowProperty != nullptr && xFree != nullptr && internAtom != nullptr
                && sendEvent != nullptr && getWindowAttributes != nullptr
                && dlsym (handle, "XSetErrorHandler") != nullptr;
        }

        static Xlib& get()          { static Xlib xlib; return xlib; }

        void* handle = nullptr;
        Display* (*openDisplay) (const char*) = nullptr;
        int (*closeDisplay) (Display*) = nullptr;
        Window (*defaultRoot) (Display*) = nullptr;
        Status (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned int*) = nullptr;
        int (*getWindowProperty) (Display*, Window, Atom, long, long, Bool, Atom,
                                  Atom*, int*, unsigned long*, unsigned long*, unsigned char**) = nullptr;
        int (*xFree) (void*) = nullptr;
        Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
        Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
        Status (*getWindowAttributes) (Display*, Window, XWindowAttributes*) = nullptr;
    };

    bool waitFor (int timeoutMs, const std::function<bool()>& condition)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            if (condition())
                return true;

            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (20);
        }
    }

    const char* const windowTitle = "Korvalin";

    /** One short connection per use: a connection left open when the server goes away
        would make Xlib end the whole test process at its next call. */
    struct Connection
    {
        explicit Connection (const juce::String& name)
            : display (Xlib::get().openDisplay (name.toRawUTF8())) {}

        ~Connection()
        {
            if (display != nullptr)
                Xlib::get().closeDisplay (static_cast<Display*> (display));
        }

        void* display;
    };
}

StandaloneProgram::StandaloneProgram()
    : workFolder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("korvalin-standalone", {}, false))
{
    const auto folder = workFolder;
    folder.createDirectory();
    displayFile = folder.getChildFile ("display");
    pidFile = folder.getChildFile ("pid");
    authFile = folder.getChildFile ("xauth");
    goFile = folder.getChildFile ("go");
    logFile = folder.getChildFile ("program.log");
}

StandaloneProgram::~StandaloneProgram()
{
    if (runner.isRunning())
    {
        killProgram();

        // xvfb-run takes its server down once the program has gone.
        if (! waitFor (10000, [this] { return ! runner.isRunning(); }))
            runner.kill();
    }

    workFolder.deleteRecursively();
}

juce::String StandaloneProgram::whyUnavailable()
{
    if (! juce::File ("/usr/bin/xvfb-run").existsAsFile())
        return "xvfb-run is not installed";

    if (! Xlib::get().isComplete())
        return "libX11.so.6 cannot be loaded";

    if (! juce::File (KORVALIN_STANDALONE_PROGRAM).existsAsFile())
        return juce::String ("the program is not built: ") + KORVALIN_STANDALONE_PROGRAM;

    return {};
}

bool StandaloneProgram::start()
{
    // The shell notes the screen and its own process id, waits for the go-ahead, then
    // becomes the program.
    const juce::String script = "echo \"$DISPLAY\" > '" + displayFile.getFullPathName() + "'; "
                                "echo $$ > '" + pidFile.getFullPathName() + "'; "
                                "while [ ! -e '" + goFile.getFullPathName() + "' ]; do sleep 0.05; done; "
                                "exec \"$0\" > '" + logFile.getFullPathName() + "' 2>&1";

    // -noreset: the server keeps its atoms when the test's connection closes.
    const juce::StringArray command { "/usr/bin/xvfb-run", "-a", "-f", authFile.getFullPathName(),
                                      "-s", "-screen 0 1024x768x24 -nolisten tcp -noreset",
                                      "/bin/sh", "-c", script, KORVALIN_STANDALONE_PROGRAM };

    if (! runner.start (command, 0))
        return false;

    if (! waitFor (30000, [this] { return displayFile.loadFileAsString().trim().isNotEmpty()
                                          && pidFile.loadFileAsString().trim().isNotEmpty(); }))
        return false;

    setenv ("XAUTHORITY", authFile.getFullPathName().toRawUTF8(), 1);
    displayName = displayFile.loadFileAsString().trim();

    {
        // JUCE only recognises the close request if the server knew its atom when JUCE
        // started (with no window manager, nobody else creates it).
        Connection connection (displayName);

        if (connection.display == nullptr)
            return false;

        Xlib::get().internAtom (static_cast<Display*> (connection.display), "WM_PROTOCOLS", False);
        Xlib::get().internAtom (static_cast<Display*> (connection.display), "WM_DELETE_WINDOW", False);
    }

    if (! goFile.create())
        return false;

    // Shown, not merely created: a request sent before that may never be read.
    return waitFor (30000, [this]
                    {
                        Connection connection (displayName);
                        return connection.display != nullptr && ! findShownWindows (connection.display).empty();
                    });
}

std::vector<unsigned long> StandaloneProgram::findShownWindows (void* connection)
{
    auto& x = Xlib::get();
    auto* d = static_cast<Display*> (connection);
    const XErrorGuard guard (x.handle, d);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    std::vector<unsigned long> found;

    if (x.queryTree (d, x.defaultRoot (d), &root, &parent, &children, &count) == 0)
        return found;

    // JUCE names its windows in UTF-8, which XFetchName does not return.
    const Atom nameAtoms[] = { x.internAtom (d, "_NET_WM_NAME", False), x.internAtom (d, "WM_NAME", False) };

    for (unsigned int i = 0; i < count; ++i)
    {
        // Shown windows only: JUCE replaces the first window it makes at start.
        XWindowAttributes attributes {};

        if (x.getWindowAttributes (d, children[i], &attributes) == 0 || attributes.map_state != IsViewable)
            continue;

        bool named = false;

        for (auto atom : nameAtoms)
        {
            Atom type = 0;
            int format = 0;
            unsigned long numItems = 0, bytesAfter = 0;
            unsigned char* data = nullptr;

            if (x.getWindowProperty (d, children[i], atom, 0, 64, False, AnyPropertyType,
                                     &type, &format, &numItems, &bytesAfter, &data) == Success
                 && data != nullptr)
            {
                named = named || (format == 8 && juce::String::fromUTF8 ((const char*) data, (int) numItems) == windowTitle);
                x.xFree (data);
            }
        }

        if (named)
            found.push_back (children[i]);
    }

    if (children != nullptr)
        x.xFree (children);

    return found;
}

bool StandaloneProgram::closeWindow (int timeoutMs)
{
    // A request that arrives while the program is still starting can be read by Xlib during
    // one of the program's own round trips and queued, and JUCE 7's run loop looks at that
    // queue only when the X socket wakes it again; with no window manager nothing else
    // does. A user whose click seems lost clicks again: so does this, on the window as it
    // is found each time, until the program has gone.
    return waitFor (timeoutMs, [this, lastRequestMs = juce::uint32()] () mutable
    {
        if (! programRuns())
            return true;

        const auto now = juce::Time::getMillisecondCounter();

        if (lastRequestMs != 0 && now - lastRequestMs < 500)
            return false;

        lastRequestMs = now;
        Connection connection (displayName);

        if (connection.display == nullptr)
            return false;

        auto& x = Xlib::get();
        auto* d = static_cast<Display*> (connection.display);

        for (const auto window : findShownWindows (d))
        {
            const XErrorGuard guard (x.handle, d);

            XEvent event {};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = x.internAtom (d, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long) x.internAtom (d, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;

            x.sendEvent (d, window, False, NoEventMask, &event);
        }

        return false;
    });
}

bool StandaloneProgram::programRuns() const
{
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();
    return runner.isRunning() && pid > 0 && ::kill ((pid_t) pid, 0) == 0;
}

bool StandaloneProgram::waitForExit (int timeoutMs)
{
    return waitFor (timeoutMs, [this] { return ! runner.isRunning(); });
}

juce::String StandaloneProgram::log() const
{
    return logFile.loadFileAsString();
}

void StandaloneProgram::killProgram()
{
    const auto pid = pidFile.loadFileAsString().trim().getIntValue();

    if (pid > 0)
        ::kill ((pid_t) pid, SIGKILL);
}
