#pragma once

#include <juce_core/juce_core.h>

/** Points the standalone program of a simulated session at a lamp setup network on
    loopback.

    A lamp in setup mode is found at its setup address, which each instance keeps in its
    plug-in state; the program's default lies on a network that a session confined to
    loopback cannot reach. JUCE's standalone window keeps the plug-in state in its
    settings file under "filterState" (JUCE's base64 of the binary XML state) and restores
    it when the program starts, so the address is put there before the program runs.

    The settings file and the state in it are read and written as the program does
    (SettingsFileText, StoredTextCheck): whatever they hold, nothing here hangs on them.
*/
namespace SessionSetupAddress
{
    /** The plug-in state as the program's settings file holds it, with its setup address
        set to address and everything else it holds kept. Text that holds no state, or a
        state the program would refuse to restore, gives a state with only the setup
        address, so the program keeps its other defaults. */
    juce::String withSetupAddress (const juce::String& storedState, const juce::String& address);

    /** Writes that state into the program's settings file (created if missing), leaving
        the file's other keys alone, under the lock the program's store takes. Returns
        false, leaving the file as it is, when the file is there but is not one the program
        reads, when it could not be written, or when the lock is held for seconds. Entries
        the program would not take are left out, as its own next save does, after a copy
        of the file as it was is kept beside it. */
    bool apply (const juce::File& programSettingsFile, const juce::String& address);

    /** The setup address in a stored state, or empty when it holds none. */
    juce::String setupAddressIn (const juce::String& storedState);
}
