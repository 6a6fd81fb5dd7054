#pragma once

#include <juce_graphics/juce_graphics.h>

/** The interface's seven colours, shared by the editor and its look-and-feel. */
namespace Palette
{
    const juce::Colour accent { 0xffe94560 };
    const juce::Colour black  { 0xff000000 };
    const juce::Colour field  { 0xff0b0b0b };
    const juce::Colour rule   { 0xff232323 };
    const juce::Colour dim    { 0xff4a4a4a };
    const juce::Colour mid    { 0xff8c8c8c };
    const juce::Colour light  { 0xffd6d6d6 };
}
