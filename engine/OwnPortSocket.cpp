// winsock2.h must come before anything that includes windows.h.
#if defined (_WIN32)
 #include <winsock2.h>
#else
 #include <sys/socket.h>
#endif

#include "OwnPortSocket.h"

namespace
{
    bool disallowReuse (juce::DatagramSocket& socket)
    {
        const auto handle = socket.getRawSocketHandle();

        if (handle < 0)
            return false;

       #if JUCE_WINDOWS
        const BOOL off = FALSE, on = TRUE;
        const auto socketHandle = (SOCKET) handle;

        if (setsockopt (socketHandle, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&off), sizeof (off)) != 0)
            return false;

        // Windows also lets a socket with SO_REUSEADDR take over a port that another one
        // holds, unless the holder claims it exclusively (only allowed with SO_REUSEADDR
        // off). Without that claim the socket is still not reusable, so the bind goes ahead.
        setsockopt (socketHandle, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&on), sizeof (on));
        return true;
       #else
        const int off = 0;
        return setsockopt (handle, SOL_SOCKET, SO_REUSEADDR, &off, sizeof (off)) == 0;
       #endif
    }
}

bool OwnPortSocket::bind (juce::DatagramSocket& socket, const juce::String& localAddress)
{
    return disallowReuse (socket) && socket.bindToPort (0, localAddress);
}
