#include "HostedPlugin.h"

#include <gtest/gtest.h>

namespace HostedPlugin
{
    juce::PluginDescription describe()
    {
        juce::VST3PluginFormat format;
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, KORVALIN_VST3_BUNDLE);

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
        auto instance = format.createInstanceFromDescription (describe(), 48000.0, 512, error);

        if (instance == nullptr)
            ADD_FAILURE() << "could not load " << KORVALIN_VST3_BUNDLE << ": " << error;

        return instance;
    }

    juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                return parameter;

        return nullptr;
    }
}
