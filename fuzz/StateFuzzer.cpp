// The plug-in state a host restores from a project: any bytes at all may arrive there.
// Restoring must neither crash nor hang, and whatever it leaves behind must save and
// restore again unchanged.

#include "FuzzEnvironment.h"

#include "engine/VantuAudioProcessor.h"

namespace
{
    std::unique_ptr<VantuAudioProcessor> processor;

    juce::MemoryBlock saved()
    {
        juce::MemoryBlock block;
        processor->getStateInformation (block);
        return block;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::setUp ([] { processor = std::make_unique<VantuAudioProcessor>(); },
                            [] { processor.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, (int) size);
    const auto first = saved();

    processor->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saved();

    if (first != second)
        FuzzEnvironment::fail ("a saved state restores differently:\n" + first.toString() + "\nthen\n" + second.toString());

    return 0;
}
