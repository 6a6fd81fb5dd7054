#pragma once

#include <juce_core/juce_core.h>

/** The processor's status lines as the user reads them, written out here rather than taken
    from the engine, so that a changed word fails the tests. */
namespace StatusTexts
{
    inline const juce::String setup { "Setup: connect this Mac to the 'Korvalin Setup' WiFi" };
    inline const juce::String searching { juce::CharPointer_UTF8 ("Searching for Korvalin\xe2\x80\xa6") };
    inline const juce::String notFound { "Korvalin not found\n1. Device powered on & on WiFi?\n2. Mac on the same WiFi as Korvalin?" };
    inline const juce::String wifiSent { "WiFi details sent, waiting for ESP confirmation" };
    inline const juce::String resetSent { "Network reset - ESP is restarting in setup mode" };
    inline const juce::String ssidMissing { "SSID missing" };
}
