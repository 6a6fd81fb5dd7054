#pragma once

#include "engine/VantuAudioProcessor.h"

/** A copy of one of the processor's strings. A host may replace them from a thread of its
    own, so the processor's lock is held, only for the copy of a reference-counted string. */
inline juce::String lockedCopy (VantuAudioProcessor& p, const juce::String& member)
{
    const juce::ScopedLock lock (p.ipLock);
    return member;
}
