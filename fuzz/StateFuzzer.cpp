// The plug-in state a host restores from a project: any bytes at all may arrive there.
// Restoring must neither crash nor hang, and whatever it leaves behind must save as a
// state that restores again unchanged, also in another instance, and that fits in the
// standalone program's settings file.

#include "FuzzEnvironment.h"

#include "engine/SettingsFileText.h"
#include "engine/VantuAudioProcessor.h"

namespace
{
    std::unique_ptr<VantuAudioProcessor> processor, another;

    juce::MemoryBlock saved (VantuAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        return block;
    }
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzEnvironment::setUp ([] { processor = std::make_unique<VantuAudioProcessor>(); another = std::make_unique<VantuAudioProcessor>(); },
                            [] { processor.reset(); another.reset(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    processor->setStateInformation (data, (int) size);
    const auto first = saved (*processor);

    processor->setStateInformation (first.getData(), (int) first.getSize());
    const auto second = saved (*processor);

    if (first != second)
        FuzzEnvironment::fail ("a saved state restores differently:\n" + first.toString() + "\nthen\n" + second.toString());

    // Taken whole by another instance, which a refusal would leave as it was.
    another->setStateInformation (first.getData(), (int) first.getSize());
    const auto elsewhere = saved (*another);

    if (first != elsewhere)
        FuzzEnvironment::fail ("a saved state restores differently in another instance:\n" + first.toString() + "\nthen\n" + elsewhere.toString());

    if (! SettingsFileText::fits ("filterState", first.toBase64Encoding()))
        FuzzEnvironment::fail ("a saved state does not fit in the standalone program's settings file:\n" + first.toString());

    return 0;
}
