#include "LampSimulator.h"

#include "engine/LampProtocol.h"

using namespace LampProtocol;

LampSimulator::LampSimulator (Options o)
    : options (std::move (o)),
      studio (options.studio)
{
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
    if (studio == allStudios)
        return port >= studioPort (firstStudio) && port <= studioPort (lastStudio);

    return port == studioPort (studio);
}

juce::String LampSimulator::announcement() const
{
    return "VANTU_IP:" + options.address + " STUDIO:" + juce::String (studio);
}

juce::String LampSimulator::describe (Light l)
{
    switch (l)
    {
        case Light::recording:  return "RECORDING";
        case Light::playing:    return "PLAYING";
        case Light::dark:       break;
    }

    return "DARK";
}

juce::String LampSimulator::receive (int port, const juce::String& text, juce::StringArray& changes)
{
    const auto numberAfter = [&text] (const char* prefix) { return readNumber (text.fromFirstOccurrenceOf (prefix, false, false)); };

    const auto setLight = [this, &changes] (Light l)
    {
        if (light != l)
            changes.add (describe (l));

        light = l;
    };

    // Brightness and mode come on the studio port, and as copies on the setup port.
    if (port == setupPort || acceptsTransportOn (port))
    {
        if (text.startsWith ("BRIGHT:"))
        {
            const auto value = juce::jlimit (5, 100, numberAfter ("BRIGHT:"));

            if (value != brightness)
                changes.add ("brightness " + juce::String (value));

            brightness = value;
            return {};
        }

        if (text.startsWith ("MODE:"))
        {
            const auto value = numberAfter ("MODE:") == 1 ? 1 : 0;

            if (value != mode)
                changes.add (value == 1 ? "mode PULSE" : "mode CLASSIC");

            mode = value;
            return {};
        }
    }

    if (port != setupPort)
    {
        if (acceptsTransportOn (port))
        {
            if (text == "REC:1")        setLight (Light::recording);
            else if (text == "PLAY:1")  setLight (Light::playing);
            else if (text == "REC:0")   setLight (Light::dark);
        }

        return {};
    }

    if (text == "PING")      return "VANTU_IP:" + options.address;
    if (text == "BRIGHT?")   return "BRIGHT:OK " + juce::String (brightness);
    if (text == "MODE?")     return "MODE:OK " + juce::String (mode);
    if (text == "STUDIO?")   return "STUDIO:OK " + juce::String (studio);

    if (text.startsWith ("STUDIO:"))
    {
        const auto value = numberAfter ("STUDIO:");

        if (value >= allStudios && value <= lastStudio && value != studio)
        {
            studio = value;
            changes.add (studio == allStudios ? juce::String ("studio ALL (ports 4300-4304)")
                                              : "studio " + juce::String (studio) + " (port " + juce::String (studioPort (studio)) + ")");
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
    const auto lines = juce::StringArray::fromLines (text);
    juce::String name;

    for (auto& line : lines)
        if (line.startsWith ("SSID:"))
            name = line.substring (5);

    if (! options.joinSucceeds)
    {
        changes.add ("could not join WiFi \"" + name + "\"");
        return "CFG:ERR";
    }

    wifiName = name;
    changes.add ("joined WiFi \"" + name + "\"");
    return "CFG:OK";
}

void LampSimulator::factoryReset (juce::StringArray& changes)
{
    light = Light::dark;
    brightness = 100;
    mode = 0;
    studio = options.studio;
    wifiName.clear();
    changes.add ("factory reset: DARK, brightness 100, mode CLASSIC, studio " + juce::String (studio) + ", no WiFi");
}
