#pragma once

// Linux only: for the helpers that look at another program's windows on an X server.

#include <X11/Xlib.h>

#include <dlfcn.h>

/** Xlib's default error handler ends the whole process. The windows of another program
    can go away at any moment (one replaced while the program starts, or closed as it
    exits), so calls on them are made while one of these lives, and their errors are
    ignored: the caller sees the failed call's own result. Give it the handle of the
    libX11 that the calls go through. */
class XErrorGuard
{
public:
    XErrorGuard (void* xlib, Display* d)
        : display (d),
          setHandler (reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler"))),
          sync (reinterpret_cast<Sync> (dlsym (xlib, "XSync")))
    {
        if (setHandler != nullptr)
            previous = setHandler (&ignoreError);
    }

    ~XErrorGuard()
    {
        // The errors of the requests made meanwhile arrive before the handler is put back.
        if (sync != nullptr && display != nullptr)
            sync (display, False);

        if (setHandler != nullptr)
            setHandler (previous);
    }

    XErrorGuard (const XErrorGuard&) = delete;
    XErrorGuard& operator= (const XErrorGuard&) = delete;

private:
    using Handler = int (*) (Display*, XErrorEvent*);
    using SetHandler = Handler (*) (Handler);
    using Sync = int (*) (Display*, Bool);

    static int ignoreError (Display*, XErrorEvent*)     { return 0; }

    Display* display;
    SetHandler setHandler;
    Sync sync;
    Handler previous = nullptr;
};
