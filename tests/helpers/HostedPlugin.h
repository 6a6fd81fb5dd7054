#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** Loads the built Korvalin.vst3 through JUCE's VST3 hosting, as a host would. */
namespace HostedPlugin
{
    /** The description the VST3 factory gives of the plug-in. */
    juce::PluginDescription describe();

    /** A new instance of the built plug-in (nullptr with a test failure if it cannot load). */
    std::unique_ptr<juce::AudioPluginInstance> load();

    /** Finds a host-visible parameter by name ("On", "Bypass", ...). */
    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name);
}
