#pragma once

#include "FastDecibels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** One second-order low-pass or high-pass section with its own state per channel. */
class SideChainFilter
{
public:
    /** Channels beyond this many pass unfiltered; the side chain has two. */
    static constexpr int maxChannels = 8;

    explicit SideChainFilter (double sampleRateHz);

    void setSampleRate (double sampleRateHz) noexcept { sampleRate = sampleRateHz; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Designs the section for the current sample rate; the state is kept. */
    void setCoefficients (double frequencyHz, double q, bool lowPass) noexcept;

    /** Zeroes every channel's state; the coefficients stay. */
    void reset() noexcept;

    /** Adds zeroed state for channels up to numChannels; clearAll also zeroes the existing ones. */
    void setNumChannels (int numChannels, bool clearAll) noexcept;
    int getNumChannels() const noexcept { return numStateChannels; }

    /** Filters every channel of the buffer in place. [audio thread] */
    void process (juce::AudioBuffer<float>& buffer) noexcept;
    void process (float* const* channels, int numChannels, int numSamples) noexcept;

    /** The same as first.process, then second.process, in one pass: the two sections' recursions
        are independent of each other, so the processor overlaps them. [audio thread] */
    static void processCascade (SideChainFilter& first, SideChainFilter& second, float* const* channels,
                                int numChannels, int numSamples) noexcept;

    struct Coefficients
    {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    const Coefficients& getCoefficients() const noexcept { return coefficients; }

private:
    struct State
    {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };

public:
#if defined(__GNUC__)
    /** Two filters one after the other over both channels of a stereo signal, the channels side
        by side in one register pair, one sample frame at a time: for loops that do more per
        frame (the engine's side-chain pass). Taken from the filters at construction (each must
        hold two channels of state), given back by store(). [audio thread] */
    class StereoCascade
    {
    public:
        StereoCascade (SideChainFilter& firstFilter, SideChainFilter& secondFilter) noexcept
            : first (firstFilter), second (secondFilter),
              firstSection (first.coefficients, first.state[0], first.state[1]),
              secondSection (second.coefficients, second.state[0], second.state[1])
        {
            jassert (first.numStateChannels >= 2 && second.numStateChannels >= 2);
        }

        ORVIX_LOOP_HELPER void process (float& left, float& right) noexcept
        {
            // Between the filters the signal is a float, as it is between two process calls.
            const Pair h = firstSection.step (Pair { (double) left, (double) right });
            const Pair y = secondSection.step (Pair { (double) (float) h[0], (double) (float) h[1] });
            left = (float) y[0];
            right = (float) y[1];
        }

        void store() noexcept
        {
            firstSection.store (first.state[0], first.state[1]);
            secondSection.store (second.state[0], second.state[1]);
        }

    private:
        typedef double Pair __attribute__ ((vector_size (16)));

        struct Section
        {
            Pair b0, b1, b2, a1, a2;
            Pair x1, x2, y1, y2;

            Section (const Coefficients& c, const State& left, const State& right) noexcept
                : b0 (Pair { c.b0, c.b0 }), b1 (Pair { c.b1, c.b1 }), b2 (Pair { c.b2, c.b2 }), a1 (Pair { c.a1, c.a1 }), a2 (Pair { c.a2, c.a2 }),
                  x1 (Pair { left.x1, right.x1 }), x2 (Pair { left.x2, right.x2 }), y1 (Pair { left.y1, right.y1 }), y2 (Pair { left.y2, right.y2 })
            {
            }

            ORVIX_LOOP_HELPER Pair step (Pair x) noexcept
            {
                // The newest output enters last, which keeps the recursion to one multiply-add.
                const Pair y = ((b0 * x + b1 * x1 + b2 * x2) - a2 * y2) - a1 * y1;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                return y;
            }

            void store (State& left, State& right) const noexcept
            {
                left = { x1[0], x2[0], y1[0], y2[0] };
                right = { x1[1], x2[1], y1[1], y2[1] };
                settle (left);
                settle (right);
            }
        };

        SideChainFilter& first;
        SideChainFilter& second;
        Section firstSection, secondSection;
    };

    bool canRunStereo() const noexcept
    {
        return numStateChannels >= 2;
    }
#endif

private:
    template <int N>
    void run (float* const* channels, State* const* states, int numSamples) const noexcept;
    static void settle (State& s) noexcept;
    static void runStereoCascade (SideChainFilter& first, SideChainFilter& second, float* left, float* right,
                                  int numSamples) noexcept;

    double sampleRate;
    Coefficients coefficients;
    std::array<State, maxChannels> state {};
    int numStateChannels = 2;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SideChainFilter)
};
