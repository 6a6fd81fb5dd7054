/*
 * Tests the built VST3 bundle, both through HostedPlugin and by loading its binary directly.
 * Vst3Factory opens the library, calls the platform entry function, and obtains IPluginFactory and
 * IPluginFactory2. On destruction it releases them in reverse order and calls the exit function.
 * The EngineFixture provides the lamp recorder and writeSettingsFile. Together they check the
 * description, the factory class info and class IDs, the parameters, bit-exact pass-through with
 * and without bypass, and what unloading sends to a configured lamp.
 */
#include "helpers/EngineFixture.h"
#include "helpers/HostedPlugin.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>
#include <random>

using PluginHosting = EngineFixture;

namespace
{
    /** The VST3 factory of the built bundle, asked directly, as any host does first. */
    class Vst3Factory
    {
    public:
        Vst3Factory()
        {
           #if JUCE_WINDOWS
            // The binary's path inside the bundle depends on the platform.
            const auto library = juce::File (KORVALIN_VST3_BUNDLE).getChildFile ("Contents/x86_64-win/Korvalin.vst3");
           #else
            const auto library = juce::File (KORVALIN_VST3_BUNDLE).getChildFile ("Contents/x86_64-linux/Korvalin.so");
           #endif

            // On failure a non-fatal error is recorded and factory stays null, so the test's
            // ASSERT_NE stops it.
            if (! module.open (library.getFullPathName()))
            {
                ADD_FAILURE() << "cannot load " << library.getFullPathName();
                return;
            }

            using GetFactory = Steinberg::IPluginFactory* (*)();

           #if JUCE_WINDOWS
            // entered records whether the entry function succeeded. The destructor calls the exit
            // function only in that case.
            if (auto entry = (bool (*)()) module.getFunction ("InitDll"))
                entered = entry();
           #else
            if (auto entry = (bool (*) (void*)) module.getFunction ("ModuleEntry"))
                entered = entry (module.getNativeHandle());
           #endif

            // GetPluginFactory is looked up even if no entry function was found.
            if (auto getFactory = (GetFactory) module.getFunction ("GetPluginFactory"))
                factory = getFactory();

            // On success queryInterface adds a reference to factory2, which the destructor
            // releases separately.
            if (factory != nullptr)
                factory->queryInterface (Steinberg::IPluginFactory2::iid, (void**) &factory2);
        }

        ~Vst3Factory()
        {
            // Both interfaces are released before the module's exit function runs, while the
            // library is still loaded.
            if (factory2 != nullptr)
                factory2->release();

            if (factory != nullptr)
                factory->release();

           #if JUCE_WINDOWS
            const char* exitName = "ExitDll";
           #else
            const char* exitName = "ModuleExit";
           #endif

            if (entered)
                if (auto exit = (bool (*)()) module.getFunction (exitName))
                    exit();
        }

        // Member destructors run after the destructor body, so the library is closed only after
        // the exit function.
        juce::DynamicLibrary module;
        bool entered = false;
        Steinberg::IPluginFactory* factory = nullptr;
        Steinberg::IPluginFactory2* factory2 = nullptr;
    };

    juce::String hex (const Steinberg::TUID id)
    {
        // The 16 bytes become hex with no separators, so a mismatch shows the full byte sequence.
        return juce::String::toHexString (id, 16, 0);
    }

    juce::AudioBuffer<float> noise (int channels, int numSamples)
    {
        juce::AudioBuffer<float> buffer (channels, numSamples);
        // Fixed seed 7, so every call returns the same samples, uniformly spread over [-1, 1).
        std::mt19937 random (7);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);

        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                buffer.setSample (ch, i, sample (random));

        return buffer;
    }

    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // memcmp compares exact bit patterns, so even a sign-of-zero change counts. b must have at
        // least a's channels and samples.
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

//==============================================================================
TEST_F (PluginHosting, FactoryDescribesTheEffect)
{
    const auto description = HostedPlugin::describe();

    EXPECT_EQ (description.name, "Korvalin");
    EXPECT_EQ (description.manufacturerName, "Marwendel Audio");
    EXPECT_EQ (description.category, "Fx|Tools");
    EXPECT_EQ (description.version, "1.0.0");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);
}

TEST_F (PluginHosting, FactoryClassesCarryTheIdentity)
{
    Vst3Factory vst3;
    ASSERT_NE (vst3.factory, nullptr);
    ASSERT_NE (vst3.factory2, nullptr);

    // Zero-initialised, so unset strings read as empty.
    Steinberg::PFactoryInfo info {};
    ASSERT_EQ (vst3.factory->getFactoryInfo (&info), Steinberg::kResultOk);
    EXPECT_STREQ (info.vendor, "Marwendel Audio");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    EXPECT_EQ (info.flags, Steinberg::PFactoryInfo::kUnicode);

    // Exactly two classes: the processing component first, then the controller.
    ASSERT_EQ (vst3.factory->countClasses(), 2);

    // Class IDs: the framework's fixed words, then "Mrwd" and "Vntu".
    const Steinberg::FUID component (0xABCDEF01, 0x9182FAEB, 0x4D727764, 0x566E7475);
    const Steinberg::FUID controller (0xABCDEF01, 0x1234ABCD, 0x4D727764, 0x566E7475);

    // id is a reference to component or controller, which both outlive the loop.
    struct Expected { const char* category; const Steinberg::FUID& id; };
    const Expected classes[] = { { "Audio Module Class", component },
                                 { "Component Controller Class", controller } };

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (classes[i].category);

        Steinberg::PClassInfo2 c {};
        ASSERT_EQ (vst3.factory2->getClassInfo2 (i, &c), Steinberg::kResultOk);

        EXPECT_STREQ (c.category, classes[i].category);
        // IDs are compared as hex strings so that a mismatch prints readable bytes.
        EXPECT_EQ (hex (c.cid), hex (classes[i].id.toTUID()));
        EXPECT_EQ (c.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_STREQ (c.name, "Korvalin");
        EXPECT_EQ (c.classFlags, 0u);
        EXPECT_STREQ (c.subCategories, "Fx|Tools");
        EXPECT_STREQ (c.vendor, "Marwendel Audio");
        EXPECT_STREQ (c.version, "1.0.0");
        // Only the prefix is checked, so any VST3 SDK version passes.
        EXPECT_TRUE (juce::String (c.sdkVersion).startsWith ("VST 3.")) << c.sdkVersion;
    }

   #if JUCE_WINDOWS
    // The SDK lays class IDs out as COM GUIDs there: the first three fields little-endian.
    const std::array<char, 16> expectedBytes { '\x01', '\xEF', '\xCD', '\xAB', '\x82', '\x91', '\xEB', '\xFA',
                                               'M', 'r', 'w', 'd', 'V', 'n', 't', 'u' };
   #else
    const std::array<char, 16> expectedBytes { '\xAB', '\xCD', '\xEF', '\x01', '\x91', '\x82', '\xFA', '\xEB',
                                               'M', 'r', 'w', 'd', 'V', 'n', 't', 'u' };
   #endif
    // Ties FUID's constructor to the raw byte order it produces on this platform.
    EXPECT_EQ (hex (component.toTUID()), juce::String::toHexString (expectedBytes.data(), 16, 0));
}

TEST_F (PluginHosting, ExposesOnAndTheHostsBypass)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    auto* on = HostedPlugin::findParameter (*plugin, "On");
    ASSERT_NE (on, nullptr);
    // Off by default. Two steps means a plain off/on switch, and setting 1 is read back as 1.
    EXPECT_EQ (on->getDefaultValue(), 0.0f);
    EXPECT_EQ (on->getValue(), 0.0f);
    EXPECT_EQ (on->getNumSteps(), 2);
    EXPECT_TRUE (on->isAutomatable());

    on->setValueNotifyingHost (1.0f);
    EXPECT_EQ (on->getValue(), 1.0f);

    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    // The host's bypass is a separate parameter from On.
    EXPECT_NE (bypass, on);

    // "On" and the client's bypass are all there is.
    EXPECT_EQ (plugin->getParameters().size(), 2);
}

TEST_F (PluginHosting, PassesTheAudioThroughUnchanged)
{
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);

    // 48 kHz with 512-sample blocks, the same size as each block processed below.
    plugin->prepareToPlay (48000.0, 512);

    for (bool bypassed : { false, true })
    {
        SCOPED_TRACE (bypassed ? "bypassed" : "active");
        plugin->getBypassParameter()->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);

        for (int block = 0; block < 4; ++block)
        {
            // The fixed seed makes every block identical, and the copy keeps the input to compare
            // against.
            auto audio = noise (2, 512);
            const auto original = audio;
            juce::MidiBuffer midi;

            plugin->processBlock (audio, midi);

            // Output must match the input bit for bit, and no MIDI may be produced.
            EXPECT_TRUE (sameBits (audio, original));
            EXPECT_TRUE (midi.isEmpty());
        }
    }

    // Resources are released before the bus layout is changed.
    plugin->releaseResources();

    // Any layout the host asks for is taken.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    EXPECT_TRUE (plugin->setBusesLayout (mono));
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 1);
}

TEST_F (PluginHosting, UnloadingTellsAKnownLampToGoDark)
{
    // The plug-in has its own settings store and reads the file from this test's HOME.
    juce::StringPairArray values;
    values.set ("ip", SimulatedLamp::address);
    // The settings file points at the simulated lamp's address.
    writeSettingsFile (values);

    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);
    // Clears whatever was sent while loading, so only messages from unloading are counted.
    lamp.clear();

    // Destroying the plugin unloads it.
    plugin.reset();

    // The only message must be the text REC:0 on port 4300.
    EXPECT_EQ (lamp.textsOn (4300), juce::StringArray ("REC:0"));
    EXPECT_EQ (lamp.all().size(), 1u);
}

TEST_F (PluginHosting, UnloadingWithoutALampSendsNothing)
{
    // No settings file is written here, so unloading must not contact the lamp.
    auto plugin = HostedPlugin::load();
    ASSERT_NE (plugin, nullptr);
    lamp.clear();

    plugin.reset();

    EXPECT_TRUE (lamp.all().empty());
}
