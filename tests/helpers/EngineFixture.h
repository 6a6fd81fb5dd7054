#pragma once

#include <gtest/gtest.h>

#include "engine/SettingsStore.h"
#include "engine/VantuAudioProcessor.h"
#include "helpers/SimulatedLamp.h"
#include "helpers/TestClock.h"

#include <initializer_list>
#include <utility>

/** Settings keys with their values as text, as the settings file holds them. */
inline juce::StringPairArray keyValues (std::initializer_list<std::pair<const char*, const char*>> list)
{
    juce::StringPairArray values;

    for (auto& [key, value] : list)
        values.set (key, value);

    return values;
}

/** No settings file, a fresh settings store and the search schedule forgotten, before
    and after each test. */
class FreshSettingsFixture  : public ::testing::Test
{
protected:
    FreshSettingsFixture()
    {
        resetSettings();
        LampSearch::lastPingMs = 0;
    }

    ~FreshSettingsFixture() override
    {
        resetSettings();
        LampSearch::lastPingMs = 0;
    }

    /** The store and everything beside its file that a test may leave: kept copies of
        refused files, copies a write left behind, whatever a test put at the path. */
    static void resetSettings()
    {
        SettingsStore::deleteInstance();
        const auto file = SettingsStore::getOptions().getDefaultFile();

        for (auto& f : file.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false,
                                                                 file.getFileName() + "*"))
        {
            if (f.isDirectory() && ! f.isSymbolicLink())
                f.deleteRecursively();
            else
                f.deleteFile();
        }
    }
};

/** A clean start for each engine test: fresh settings, time under the test's control and
    a lamp on 127.0.0.1. */
class EngineFixture  : public FreshSettingsFixture
{
protected:

    /** Writes a settings file as another program would have left it, and makes the store
        read it afresh. */
    static void writeSettingsFile (const juce::StringPairArray& values)
    {
        SettingsStore::deleteInstance();
        juce::PropertiesFile file (SettingsStore::getOptions());

        for (auto& key : values.getAllKeys())
            file.setValue (key, values[key]);

        file.save();
    }

    /** The settings file as it is on disk now. */
    static juce::StringPairArray settingsOnDisk()
    {
        return juce::PropertiesFile (SettingsStore::getOptions().getDefaultFile(), SettingsStore::getOptions()).getAllProperties();
    }

    /** Expects the settings file on disk to hold each of these values; it may hold other
        keys as well. */
    static void expectSettingsOnDisk (const juce::StringPairArray& expected)
    {
        const auto disk = settingsOnDisk();

        for (auto& key : expected.getAllKeys())
            EXPECT_EQ (disk[key], expected[key]) << "key " << key;
    }

    /** A processor whose setup address is the simulated lamp. */
    std::unique_ptr<VantuAudioProcessor> makeProcessor (bool setupOnLoopback = true)
    {
        auto p = std::make_unique<VantuAudioProcessor>();

        if (setupOnLoopback)
            p->setupIp = SimulatedLamp::address;

        return p;
    }

    TestClock clock;
    SimulatedLamp lamp;
};
