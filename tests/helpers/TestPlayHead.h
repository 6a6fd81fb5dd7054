#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A host's play head whose transport the test sets. With givesPosition false it reports
    no position at all, as some hosts do. */
class TestPlayHead  : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! givesPosition)
            return {};

        PositionInfo info;
        info.setIsPlaying (playing);
        info.setIsRecording (recording);
        info.setTimeInSamples (timeInSamples);
        return info;
    }

    bool givesPosition = true, playing = false, recording = false;
    juce::int64 timeInSamples = 0;
};
