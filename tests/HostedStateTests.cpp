#include "helpers/EngineFixture.h"
#include "helpers/HostedPlugin.h"

namespace
{
    juce::MemoryBlock hostStateOf (juce::AudioPluginInstance& plugin)
    {
        juce::MemoryBlock blob;
        plugin.getStateInformation (blob);
        return blob;
    }

    std::string bytesOf (const juce::MemoryBlock& blob)
    {
        return { static_cast<const char*> (blob.getData()), blob.getSize() };
    }

    /** The host keeps the plug-in's component state base64-encoded in "IComponent"; the
        plug-in client puts the processor's own blob first and its private data after it. */
    struct WrappedState
    {
        juce::MemoryBlock processorBlob, clientTrailer;
        std::unique_ptr<juce::XmlElement> hostXml;

        explicit WrappedState (const juce::MemoryBlock& hostBlob)
            : hostXml (juce::AudioProcessor::getXmlFromBinary (hostBlob.getData(), (int) hostBlob.getSize()))
        {
            if (hostXml == nullptr || hostXml->getChildByName ("IComponent") == nullptr)
            {
                ADD_FAILURE() << "the host's state holds no component state";
                return;
            }

            juce::MemoryBlock component;
            component.fromBase64Encoding (hostXml->getChildByName ("IComponent")->getAllSubText());

            if (component.getSize() < 9 || juce::ByteOrder::littleEndianInt (component.begin()) != juce::ByteOrder::littleEndianInt ("VC2!"))
            {
                ADD_FAILURE() << "the component state does not begin with the processor's blob";
                return;
            }

            const auto processorSize = (size_t) juce::ByteOrder::littleEndianInt (component.begin() + 4) + 9;
            processorBlob = juce::MemoryBlock (component.getData(), juce::jmin (processorSize, component.getSize()));

            if (processorSize < component.getSize())
                clientTrailer = juce::MemoryBlock (component.begin() + processorSize, component.getSize() - processorSize);
        }

        /** The host's state with another processor blob in place of this one. */
        juce::MemoryBlock withProcessorBlob (const juce::MemoryBlock& blob) const
        {
            juce::MemoryBlock component (blob);
            component.append (clientTrailer.getData(), clientTrailer.getSize());

            juce::XmlElement xml (*hostXml);
            auto* componentXml = xml.getChildByName ("IComponent");
            componentXml->deleteAllTextElements();
            componentXml->addTextElement (component.toBase64Encoding());

            juce::MemoryBlock hostBlob;
            juce::AudioProcessor::copyXmlToBinary (xml, hostBlob);
            return hostBlob;
        }
    };
}

using HostedState = EngineFixture;

TEST_F (HostedState, HostRoundTripRestoresTheLampSettings)
{
    auto first = HostedPlugin::load();
    ASSERT_NE (first, nullptr);

    // Through the host the instance gives the processor's own blob.
    const WrappedState initial (hostStateOf (*first));
    juce::MemoryBlock expectedInitial;
    makeProcessor (false)->getStateInformation (expectedInitial);
    EXPECT_EQ (bytesOf (initial.processorBlob), bytesOf (expectedInitial));

    // Settings that all differ from a new instance's, with no lamp address, so nothing
    // comes from the shared settings file and every value must come from the state.
    juce::MemoryBlock chosen;
    {
        auto source = makeProcessor();
        source->wifiSsid = juce::String (juce::CharPointer_UTF8 ("A&B \"Caf\xc3\xa9\""));
        source->wifiPass = "pw";
        source->setupPort = 4313;
        source->setBrightness (40);
        source->setLampMode (1);
        source->setStudio (3);
        source->getStateInformation (chosen);
    }

    const auto chosenHostState = initial.withProcessorBlob (chosen);
    first->setStateInformation (chosenHostState.getData(), (int) chosenHostState.getSize());
    const auto firstState = hostStateOf (*first);
    EXPECT_EQ (bytesOf (WrappedState (firstState).processorBlob), bytesOf (chosen));

    // A new instance restored from the first one's state gives the same state back.
    auto second = HostedPlugin::load();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (bytesOf (WrappedState (hostStateOf (*second)).processorBlob), bytesOf (expectedInitial));

    second->setStateInformation (firstState.getData(), (int) firstState.getSize());
    const auto secondState = hostStateOf (*second);
    EXPECT_EQ (bytesOf (WrappedState (secondState).processorBlob), bytesOf (chosen));
    EXPECT_EQ (bytesOf (secondState), bytesOf (firstState));
}
