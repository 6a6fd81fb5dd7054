/*
 * Plays the lamp's side of its text protocol. receive takes a port and a message, updates the
 * stored Settings and the light, adds a readable line to changes for each real change, and returns
 * the reply, empty when there is none. The setup port answers queries and takes studio, WiFi and
 * reset commands, studio ports take transport states, and both take brightness and mode. Settings
 * start from initialSettings, and factoryReset returns to them with setup mode on.
 */
#include "LampSimulator.h"

#include "engine/LampProtocol.h"

using namespace LampProtocol;

LampSimulator::LampSimulator (Options o)
    : options (std::move (o)),
      settings (initialSettings())
{
}

// The light is not part of Settings, so it plays no part here.
bool LampSimulator::Settings::operator== (const Settings& other) const
{
    return brightness == other.brightness && mode == other.mode && studio == other.studio
        && wifiName == other.wifiName && wifiPassword == other.wifiPassword && setupMode == other.setupMode;
}

LampSimulator::Settings LampSimulator::initialSettings() const
{
    // Only the studio comes from the options; every other field keeps Settings' own defaults.
    Settings initial;
    initial.studio = options.studio;
    return initial;
}

juce::String LampSimulator::currentAddress() const
{
    // So a PING in setup mode reports setupAddress, not the studio address.
    return settings.setupMode ? options.setupAddress : options.address;
}

juce::Array<int> LampSimulator::ports()
{
    juce::Array<int> result { setupPort };

    for (int s = firstStudio; s <= lastStudio; ++s)
        result.add (studioPort (s));

    return result;
}

bool LampSimulator::acceptsTransportOn (int port) const
{
    if (settings.studio == allStudios)
        return port >= studioPort (firstStudio) && port <= studioPort (lastStudio);

    return port == studioPort (settings.studio);
}

// Uses options.address even in setup mode, unlike the PING reply.
juce::String LampSimulator::announcement() const
{
    return "VANTU_IP:" + options.address + " STUDIO:" + juce::String (settings.studio);
}

juce::String LampSimulator::describe (Light l)
{
    switch (l)
    {
        case Light::recording:  return "RECORDING";
        case Light::playing:    return "PLAYING";
        // Dark breaks out to the shared return, so any other value also reads DARK.
        case Light::dark:       break;
    }

    return "DARK";
}

juce::String LampSimulator::receive (int port, const juce::String& text, juce::StringArray& changes)
{
    // Read as the lamp's firmware reads numbers (atoi), not with the plug-in's own parser.
    const auto numberAfter = [&text] (const char* prefix) { return text.fromFirstOccurrenceOf (prefix, false, false).getIntValue(); };

    const auto setLight = [this, &changes] (Light l)
    {
        // A repeated state, such as REC:1 twice, adds only one line.
        if (light != l)
            changes.add (describe (l));

        light = l;
    };

    // Brightness and mode come on the studio port, and as copies on the setup port.
    if (port == setupPort || acceptsTransportOn (port))
    {
        if (text.startsWith ("BRIGHT:"))
        {
            // Clamped, e.g. "BRIGHT:250" gives 100 and "BRIGHT:abc" reads as 0 and gives 5.
            const auto value = juce::jlimit (5, 100, numberAfter ("BRIGHT:"));

            if (value != settings.brightness)
                changes.add ("brightness " + juce::String (value));

            settings.brightness = value;
            return {};
        }

        if (text.startsWith ("MODE:"))
        {
            // Anything but 1 means classic, e.g. "MODE:7" stores 0.
            const auto value = numberAfter ("MODE:") == 1 ? 1 : 0;

            if (value != settings.mode)
                changes.add (value == 1 ? "mode PULSE" : "mode CLASSIC");

            settings.mode = value;
            return {};
        }
    }

    // Studio ports never reply; a port the current studio does not accept ignores transport texts.
    if (port != setupPort)
    {
        if (acceptsTransportOn (port))
        {
            // Only exact texts count: "PLAY:0" changes nothing.
            if (text == "REC:1")        setLight (Light::recording);
            else if (text == "PLAY:1")  setLight (Light::playing);
            else if (text == "REC:0")   setLight (Light::dark);
        }

        return {};
    }

    if (text == "PING")      return "VANTU_IP:" + currentAddress();
    if (text == "BRIGHT?")   return "BRIGHT:OK " + juce::String (settings.brightness);
    if (text == "MODE?")     return "MODE:OK " + juce::String (settings.mode);
    if (text == "STUDIO?")   return "STUDIO:OK " + juce::String (settings.studio);

    if (text.startsWith ("STUDIO:"))
    {
        const auto value = numberAfter ("STUDIO:");

        // Values outside allStudios..lastStudio, or equal to the current studio, are dropped
        // without a reply.
        if (value >= allStudios && value <= lastStudio && value != settings.studio)
        {
            settings.studio = value;
            changes.add (value == allStudios ? juce::String ("studio ALL (ports 4300-4304)")
                                             : "studio " + juce::String (value) + " (port " + juce::String (studioPort (value)) + ")");
        }

        return {};
    }

    if (text.startsWith ("CFG:1\n"))
        return configure (text, changes);

    if (text == "RESET")
        factoryReset (changes);

    return {};
}

juce::String LampSimulator::configure (const juce::String& text, juce::StringArray& changes)
{
    // "CFG:1", "SSID:" name, "PASS:" password, one per line. The password is everything
    // after its keyword, so it may hold any character the user typed.
    const auto afterKeyword = text.fromFirstOccurrenceOf ("\nSSID:", false, false);
    // E.g. "CFG:1\nSSID:Home\nPASS:a\nb" gives name "Home" and password "a\nb"; without "\nPASS:"
    // the whole rest becomes the name and the password is empty.
    const auto name = afterKeyword.upToFirstOccurrenceOf ("\nPASS:", false, false);
    const auto password = afterKeyword.fromFirstOccurrenceOf ("\nPASS:", false, false);

    // A network without a name cannot be joined.
    if (! options.joinSucceeds || name.isEmpty())
    {
        changes.add ("could not join WiFi \"" + name + "\"");
        return "CFG:ERR";
    }

    // Read before setupMode is cleared, so the change line can say the lamp moved networks.
    const auto wasInSetupMode = settings.setupMode;
    settings.wifiName = name;
    settings.wifiPassword = password;
    settings.setupMode = false;

    changes.add ("joined WiFi \"" + name + "\""
                 + (wasInSetupMode ? ", now on the studio network at " + options.address : juce::String()));
    return "CFG:OK";
}

void LampSimulator::factoryReset (juce::StringArray& changes)
{
    // The light goes dark without its own change line; the summary below reports it.
    light = Light::dark;
    settings = initialSettings();
    settings.setupMode = true;

    changes.add ("factory reset: DARK, brightness 100, mode CLASSIC, studio " + juce::String (settings.studio)
                 + ", no WiFi; setup mode on " + options.setupAddress);
}
