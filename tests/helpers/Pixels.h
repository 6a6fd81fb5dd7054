#pragma once

// Small tools for checking what was painted into a juce::Image: rendering targets, the
// bounds of everything that differs from the background, and colour checks that allow for
// anti-aliasing.

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <functional>
#include <ostream>

namespace Pixels
{
    /** An ARGB image of the given size, filled with background (transparent by default). */
    inline juce::Image blank (int width, int height, juce::Colour background = juce::Colours::transparentBlack)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (background);
        return image;
    }

    /** An image of the given size painted by paint, over background. */
    inline juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& paint,
                               juce::Colour background = juce::Colours::transparentBlack)
    {
        auto image = blank (width, height, background);
        juce::Graphics g (image);
        paint (g);
        return image;
    }

    inline bool differs (const juce::Image& image, int x, int y, juce::Colour background)
    {
        return image.getPixelAt (x, y).getARGB() != background.getARGB();
    }

    /** The smallest rectangle holding every pixel that differs from background; empty if none does. */
    inline juce::Rectangle<int> inkBounds (const juce::Image& image,
                                           juce::Colour background = juce::Colours::transparentBlack)
    {
        auto left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (differs (image, x, y, background))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        if (right < 0)
            return {};

        return { left, top, right - left + 1, bottom - top + 1 };
    }

    /** Whether the two images hold exactly the same pixels. */
    inline bool same (const juce::Image& a, const juce::Image& b)
    {
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                    return false;

        return true;
    }

    /** Whether every channel of actual is within tolerance of expected. */
    inline bool near (juce::Colour actual, juce::Colour expected, int tolerance = 2)
    {
        return std::abs ((int) actual.getAlpha() - (int) expected.getAlpha()) <= tolerance
            && std::abs ((int) actual.getRed() - (int) expected.getRed()) <= tolerance
            && std::abs ((int) actual.getGreen() - (int) expected.getGreen()) <= tolerance
            && std::abs ((int) actual.getBlue() - (int) expected.getBlue()) <= tolerance;
    }

    /** How far an opaque pixel has been painted from background towards ink: 0 untouched,
        1 fully covered. Measured along the colour line between the two, so it reads the
        anti-aliased coverage of an edge. */
    inline float coverage (juce::Colour pixel, juce::Colour background, juce::Colour ink)
    {
        const float d[] = { (float) ink.getRed() - (float) background.getRed(),
                            (float) ink.getGreen() - (float) background.getGreen(),
                            (float) ink.getBlue() - (float) background.getBlue() };
        const float p[] = { (float) pixel.getRed() - (float) background.getRed(),
                            (float) pixel.getGreen() - (float) background.getGreen(),
                            (float) pixel.getBlue() - (float) background.getBlue() };

        const auto length = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        return length > 0.0f ? (p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length : 0.0f;
    }

    /** The colour, made opaque, of the most opaque pixel of an image painted over
        transparency: for text, the colour it was drawn in (anti-aliasing only lowers the
        alpha). Transparent when nothing was painted. */
    inline juce::Colour inkColour (const juce::Image& image)
    {
        juce::Colour strongest = juce::Colours::transparentBlack;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > strongest.getAlpha())
                    strongest = image.getPixelAt (x, y);

        return strongest.getAlpha() > 0 ? strongest.withAlpha ((juce::uint8) 255) : strongest;
    }
}

namespace juce
{
    // Lets GoogleTest print rectangles and colours in failure messages.
    inline void PrintTo (const Rectangle<int>& r, std::ostream* os)    { *os << r.toString(); }
    inline void PrintTo (const Colour& c, std::ostream* os)            { *os << c.toDisplayString (true); }
}
