#pragma once

#include "LampSimulator.h"

/** The small file in which the simulated lamp keeps its settings across restarts, as a
    real lamp keeps them across power cycles: brightness, mode, studio, the WiFi name and
    password, and whether it is in setup mode. One XML element, one attribute a setting.
*/
namespace LampStateFile
{
    /** Takes each setting that the file holds with a valid value into settings; the
        others keep the value they had. Returns false, changing nothing, when the file is
        missing or is not such a file (empty, cut short, some other text, far too large,
        not a regular file). */
    bool load (const juce::File& file, LampSimulator::Settings& settings);

    /** Writes the settings to a temporary file beside file and renames it over file, so a
        crash or a full disk leaves the old file whole. Creates the folder if needed.
        Returns false when the file could not be written. */
    bool save (const juce::File& file, const LampSimulator::Settings& settings);
}
