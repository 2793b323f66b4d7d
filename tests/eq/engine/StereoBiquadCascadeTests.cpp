/*
 * Compares the stereo biquad cascade with a plain recursion written out here, using noise as
 * input. Each design is turned into running coefficients, which the recursion takes directly. They
 * are compared with a whole BandFilter stage set to the same design, then with cascades of every
 * length up to maxSections, with the fused kernel allowed and not. These comparisons leave room
 * for rounding, while the one between the cascade's two input formats demands equal results.
 * Section states are handed to append by pointer and stay the caller's, so each run brings fresh
 * ones.
 */
#include <eq/engine/BandFilter.h>
#include <eq/engine/StereoBiquadCascade.h>

#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace bdx;
using orvix::test::makeNoise;

namespace
{
// The table below fills these fields by position: { Peak, 20.0, 12.0, 10.0, 2, 48000.0 } is a 20
// Hz peak of +12 dB with a Q of 10, order 2, at 48 kHz. Types without a gain have 0 there.
struct Design
{
    FilterType type;
    double frequencyHz, gainDb, q;
    std::size_t order;
    double sampleRate;
};

// Takes the same route from design to coefficients for every test, so a mismatch points to the
// processing and not to the design step.
std::vector<StereoBiquadCascade::Coefficients> runningCoefficients (const Design& d)
{
    std::vector<StereoBiquadCascade::Coefficients> result;
    for (const auto& section : designFilter ((int) d.type, d.frequencyHz, d.sampleRate, d.gainDb, d.q, d.order))
        result.push_back (BandFilter::toRunningCoefficients (section));
    return result;
}

/** The plain recursion, one sample at a time through every section, one channel at a time; decayed
    states flushed at the end of each block as the stage does. */
std::vector<float> reference (const std::vector<StereoBiquadCascade::Coefficients>& sections, const std::vector<float>& input, int blockSize)
{
    // Two states per section, starting at zero. They are doubles, as is the signal between
    // sections; only the final output is rounded to float.
    std::vector<double> s1 (sections.size()), s2 (sections.size());
    std::vector<float> output (input.size());

    for (std::size_t i = 0; i < input.size(); ++i)
    {
        auto x = (double) input[i];
        for (std::size_t k = 0; k < sections.size(); ++k)
        {
            const auto& c = sections[k];
            const auto y = c.b0 * x + s1[k];
            // s1 needs the s2 of the previous sample, so it has to be updated first. From zero
            // states an input of 1 gives y = b0, s1 = b1 - a1 * b0 and s2 = b2 - a2 * b0; the next
            // output then starts from that s1.
            s1[k] = c.b1 * x - c.a1 * y + s2[k];
            s2[k] = c.b2 * x - c.a2 * y;
            x = y;
        }
        output[i] = (float) x;

        // With blocks of 48 this runs after samples 47, 95 and so on. The negated comparison also
        // resets a NaN state, which a plain "less than" would leave in place.
        if ((i + 1) % (std::size_t) blockSize == 0)
            for (auto* states : { &s1, &s2 })
                for (auto& v : *states)
                    if (! (std::abs (v) > 1.0e-8))
                        v = 0.0;
    }
    return output;
}

// The tolerance has a fixed part for samples near zero and a relative one for loud output: 2.5e-6
// at a level of 0.5. A failed ASSERT leaves only this helper, so the caller still goes on to the
// other channel and the remaining cases.
void expectClose (const std::vector<float>& expected, const float* actual, const char* what)
{
    SCOPED_TRACE (what);
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR (actual[i], expected[i], 2.0e-6 + 1.0e-6 * std::abs (expected[i])) << "sample " << i;
}

// Low narrow bands (poles close to the unit circle), steep slopes that fill several groups of
// sections, gains and cuts, the shelves and the notch.
const Design designs[] = {
    { FilterType::Peak, 1000.0, 6.0, 1.0, 2, 48000.0 },
    { FilterType::Peak, 20.0, 12.0, 10.0, 2, 48000.0 },
    { FilterType::Peak, 25.0, -18.0, 8.0, 4, 192000.0 },
    { FilterType::HighPass, 80.0, 0.0, 0.707, 4, 48000.0 },
    { FilterType::LowPass, 12000.0, 0.0, 0.707, 4, 48000.0 },
    { FilterType::LowPass, 3000.0, 0.0, 0.9, 14, 44100.0 },
    { FilterType::HighPass, 30.0, 0.0, 0.707, 32, 96000.0 },
    { FilterType::LowShelf, 120.0, 9.0, 0.707, 2, 48000.0 },
    { FilterType::HighShelf, 8000.0, -6.0, 0.707, 2, 48000.0 },
    { FilterType::TiltShelf, 1000.0, 4.0, 0.707, 2, 48000.0 },
    { FilterType::Notch, 50.0, 0.0, 4.0, 2, 48000.0 },
    { FilterType::BandPass, 2000.0, 0.0, 2.0, 4, 48000.0 },
};
} // namespace

TEST (StereoBiquadCascade, StageMatchesThePlainRecursionForEveryDesign)
{
    // Different seeds for the two sides, so that swapped or mixed channels show up as a mismatch.
    const auto left = makeNoise (4800, 0.5f, 1);
    const auto right = makeNoise (4800, 0.5f, 2);
    constexpr int blockSize = 48;

    for (const auto& d : designs)
    {
        SCOPED_TRACE (testing::Message() << "type " << (int) d.type << ", " << d.frequencyHz << " Hz, order " << d.order << ", " << d.sampleRate << " Hz");
        const auto sections = runningCoefficients (d);
        ASSERT_FALSE (sections.empty());

        BandFilter stage;
        stage.prepare ({ d.sampleRate, blockSize, 2 });
        stage.setType ((int) d.type);
        stage.setGainDb (d.gainDb);
        stage.setQ (d.q);
        stage.setOrder (d.order);
        stage.setFrequency ((float) d.frequencyHz);
        // If the stage held a different number of sections than the reference, comparing samples
        // would say little about the recursion.
        ASSERT_EQ (stage.getSectionCount(), sections.size());

        juce::AudioBuffer<float> buffer (2, (int) left.size());
        buffer.copyFrom (0, 0, left.data(), (int) left.size());
        buffer.copyFrom (1, 0, right.data(), (int) right.size());
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // Refers to a part of buffer without copying it, so the stage's output lands in
            // buffer. The block length must be the one given to reference, since both flush their
            // states at block ends.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, blockSize);
            stage.process (block);
        }

        expectClose (reference (sections, left, blockSize), buffer.getReadPointer (0), "left");
        expectClose (reference (sections, right, blockSize), buffer.getReadPointer (1), "right");
    }
}

TEST (StereoBiquadCascade, ChainedStagesMatchTheirSectionsInSequenceWithBothKernels)
{
    // Every section count from 1 to the most three stages can have exercises each way of splitting
    // the chain into groups.
    std::vector<StereoBiquadCascade::Coefficients> pool;
    for (const auto& d : designs)
        for (const auto& c : runningCoefficients (d))
            pool.push_back (c);

    // Blocks shorter than a pass's start-up (1 frame at rates below 2 kHz) as well as long ones.
    for (const int numFrames : { 1, 4, 48, 256 })
        for (const bool allowFused : { false, true })
            for (int count = 1; count <= StereoBiquadCascade::maxSections; ++count)
            {
                SCOPED_TRACE (testing::Message() << count << " sections, " << numFrames << " frames, fused " << allowFused);
                const auto left = makeNoise (numFrames, 0.5f, 3);
                const auto right = makeNoise (numFrames, 0.5f, 4);
                std::vector<StereoBiquadCascade::Coefficients> sections;
                // Starts again at the front of the pool when the chain is longer than the pool.
                for (int k = 0; k < count; ++k)
                    sections.push_back (pool[(std::size_t) k % pool.size()]);
                // Declared before the cascade that is given pointers to them, and new for every
                // case, so no case starts with what another left behind.
                std::vector<StereoBiquadCascade::State> states ((std::size_t) count);

                StereoBiquadCascade cascade;
                ASSERT_TRUE (cascade.append (sections.data(), states.data(), count));

                // Two doubles per frame, one for each channel.
                std::vector<double> frames (2 * (std::size_t) numFrames);
                StereoBiquadCascade::interleave (left.data(), right.data(), frames.data(), numFrames);
                cascade.process (frames.data(), numFrames, allowFused);
                cascade.flushDecayedStates();

                std::vector<float> outLeft (left.size()), outRight (right.size());
                StereoBiquadCascade::deinterleave (frames.data(), outLeft.data(), outRight.data(), numFrames);
                // The whole input is one block here, so the reference flushes only after its last
                // sample and the flush cannot affect the compared output.
                expectClose (reference (sections, left, numFrames), outLeft.data(), "left");
                expectClose (reference (sections, right, numFrames), outRight.data(), "right");
            }
}

TEST (StereoBiquadCascade, FloatChannelsInPlaceMatchFramesWithinOnePass)
{
    // Up to six sections (one pass of either kernel) the float channels run through the same
    // arithmetic as frames of doubles; without a right channel the left one is unchanged.
    std::vector<StereoBiquadCascade::Coefficients> pool;
    for (const auto& d : designs)
        for (const auto& c : runningCoefficients (d))
            pool.push_back (c);

    constexpr int numFrames = 100;
    for (const bool allowFused : { false, true })
        for (int count = 1; count <= 6; ++count)
            for (const bool hasRight : { true, false })
            {
                SCOPED_TRACE (testing::Message() << count << " sections, fused " << allowFused << ", right " << hasRight);
                const std::vector<StereoBiquadCascade::Coefficients> sections (pool.begin(), pool.begin() + count);
                // Separate states for the two paths: sharing them would let the second run start
                // from where the first one ended.
                std::vector<StereoBiquadCascade::State> frameStates ((std::size_t) count), channelStates ((std::size_t) count);
                StereoBiquadCascade onFrames, onChannels;
                ASSERT_TRUE (onFrames.append (sections.data(), frameStates.data(), count));
                ASSERT_TRUE (onChannels.append (sections.data(), channelStates.data(), count));

                auto left = makeNoise (numFrames, 0.5f, 5);
                auto right = makeNoise (numFrames, 0.5f, 6);
                std::vector<double> frames (2 * (std::size_t) numFrames);
                StereoBiquadCascade::interleave (left.data(), hasRight ? right.data() : nullptr, frames.data(), numFrames);
                onFrames.process (frames.data(), numFrames, allowFused);
                std::vector<float> expectedLeft (left.size()), expectedRight (right.size());
                StereoBiquadCascade::deinterleave (frames.data(), expectedLeft.data(), expectedRight.data(), numFrames);

                // Kept because the right channel is not handed over when hasRight is false; it
                // must then come out untouched.
                const auto rightBefore = right;
                onChannels.process (left.data(), hasRight ? right.data() : nullptr, numFrames, allowFused);
                // Compared for equality, without a tolerance: both paths must round in the same
                // places.
                EXPECT_EQ (left, expectedLeft);
                EXPECT_EQ (right, hasRight ? expectedRight : rightBefore);
                for (int k = 0; k < count; ++k)
                {
                    // One value from each state variable and each channel. The second channel's
                    // state must agree even when there is no right channel.
                    EXPECT_EQ (channelStates[(std::size_t) k].s1[0], frameStates[(std::size_t) k].s1[0]);
                    EXPECT_EQ (channelStates[(std::size_t) k].s2[1], frameStates[(std::size_t) k].s2[1]);
                }
            }
}

TEST (StereoBiquadCascade, RefusesSectionsBeyondItsCapacity)
{
    // Default coefficients are enough, as nothing is processed here; one more than maxSections
    // covers every range that is offered.
    std::vector<StereoBiquadCascade::Coefficients> coefficients (StereoBiquadCascade::maxSections + 1);
    std::vector<StereoBiquadCascade::State> states (coefficients.size());

    StereoBiquadCascade cascade;
    EXPECT_TRUE (cascade.append (coefficients.data(), states.data(), StereoBiquadCascade::maxSections - 1));
    // Two sections do not fit in the single free place. The call must refuse both instead of
    // taking one, which the unchanged size shows; a single section then still fits and fills the
    // cascade.
    EXPECT_FALSE (cascade.append (coefficients.data(), states.data(), 2));
    EXPECT_EQ (cascade.size(), StereoBiquadCascade::maxSections - 1);
    EXPECT_TRUE (cascade.append (coefficients.data(), states.data(), 1));
    EXPECT_EQ (cascade.size(), StereoBiquadCascade::maxSections);
}
