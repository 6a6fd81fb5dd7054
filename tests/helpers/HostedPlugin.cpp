/*
 * Loads the built VST3 bundle through JUCE's VST3 hosting. describe asks the format for the
 * plug-in's description, load builds an instance from that description, and findParameter looks
 * through the instance's parameters. Failures are reported as gtest failures, and an empty or null
 * result is returned.
 */
#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace HostedPlugin
{
    /** What a host is given to scan: JUCE 7's VST3 hosting on Windows finds nothing in the
        bundle folder, only in the module inside it. */
    static juce::String pluginPath()
    {
       #if JUCE_WINDOWS
        return juce::File (KORVALIN_VST3_BUNDLE).getChildFile ("Contents/x86_64-win/Korvalin.vst3").getFullPathName();
       #else
        return KORVALIN_VST3_BUNDLE;
       #endif
    }

    juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, pluginPath());

        // Zero results, or more than one, both fail and return an empty description.
        if (found.size() != 1)
        {
            ADD_FAILURE() << "expected one plug-in in " << KORVALIN_VST3_BUNDLE << ", found " << found.size();
            return {};
        }

        return *found.getFirst();
    }

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::VST3PluginFormat format;
        juce::String error;
        // The instance is prepared at 48000 Hz with blocks of 512 samples.
        auto instance = format.createInstanceFromDescription (describe(), 48000.0, 512, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not load " << KORVALIN_VST3_BUNDLE << ": " << error;

        return instance;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        // Names are compared at up to 100 characters, and the first parameter that matches is
        // returned.
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }
}
