#include <compressor/OrvixProcessor.h>

#include <support/AllocationCounter.h>
#include <support/TestSignals.h>

#include <gtest/gtest.h>

#include <thread>

// Automation as a host that renders faster than real time delivers it: parameter changes between blocks,
// and a message loop that does not run while it renders.
namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr int numBlocks = 24;

void setPlain (OrvixProcessor& processor, const char* id, float plainValue)
{
    auto* parameter = processor.params.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

/** Signal and side chain of a loud stereo noise, one buffer per block. */
juce::AudioBuffer<float> makeBlock (int index)
{
    const auto noise = orvix::test::makeNoise (blockSize, 0.7f, 100 + index);
    juce::AudioBuffer<float> block (4, blockSize);
    for (int channel = 0; channel < 4; ++channel)
        block.copyFrom (channel, 0, noise.data(), blockSize);
    return block;
}

/** A threshold step every few blocks and a mix move, as a host writes them before each block. */
void automate (OrvixProcessor& processor, int blockIndex)
{
    setPlain (processor, "threshold", -40.0f + 5.0f * (float) (blockIndex % 6));
    if (blockIndex % 4 == 0)
        setPlain (processor, "dry_wet", blockIndex % 8 == 0 ? 60.0f : 100.0f);
}

enum class MessageLoop
{
    neverRuns,      // the host renders on the message thread without returning to its loop
    runsEveryBlock, // every change is dispatched before the block that follows it
};

/** Channel 0 of the whole render through a prepared processor, with the automation above. */
std::vector<float> renderWith (OrvixProcessor& processor, MessageLoop loop, bool automated)
{
    std::vector<float> output;
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        if (automated)
            automate (processor, i);
        if (loop == MessageLoop::runsEveryBlock)
            processor.handleAsyncUpdate();
        auto block = makeBlock (i);
        processor.processBlock (block, midi);
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
    }
    return output;
}

std::vector<float> render (MessageLoop loop, bool automated = true)
{
    OrvixProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    return renderWith (processor, loop, automated);
}
} // namespace

TEST (OrvixAutomation, ChangesTakeEffectInTheirBlockWhetherOrNotTheMessageLoopRuns)
{
    const auto dispatchedFirst = render (MessageLoop::runsEveryBlock);
    const auto neverDispatched = render (MessageLoop::neverRuns);
    ASSERT_EQ (neverDispatched.size(), dispatchedFirst.size());
    for (size_t i = 0; i < neverDispatched.size(); ++i)
        ASSERT_EQ (neverDispatched[i], dispatchedFirst[i]) << "sample " << i;

    // The automation is heard at all: the render differs from one without it from the first block on.
    const auto still = render (MessageLoop::neverRuns, false);
    EXPECT_NE (still, neverDispatched);
}

TEST (OrvixAutomation, RendersAreIdenticalAlsoWithTheMessageThreadBlocked)
{
    const auto first = render (MessageLoop::neverRuns);
    const auto second = render (MessageLoop::neverRuns);
    EXPECT_EQ (first, second);

    // Rendered on a thread of its own while the message thread waits for it, as in a host's offline export
    // (the host builds and deletes the processor on its message thread).
    OrvixProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    std::vector<float> offThread;
    std::thread renderer ([&] { offThread = renderWith (processor, MessageLoop::neverRuns, true); });
    renderer.join();
    EXPECT_EQ (offThread, first);
}

TEST (OrvixAutomation, AChangeBetweenTwoBlocksIsHeardInTheSecond)
{
    struct Case
    {
        const char* id;
        float value;
    };
    // An engine setting (heard at once) and a smoothed one (its 50 ms ramp starts in the second block).
    for (const auto& c : { Case { "threshold", -50.0f }, Case { "dry_wet", 0.0f } })
    {
        SCOPED_TRACE (c.id);
        auto run = [&c] (bool change) {
            OrvixProcessor processor;
            processor.prepareToPlay (rate, blockSize);
            juce::MidiBuffer midi;
            std::vector<float> output;
            for (int i = 0; i < 8; ++i)
            {
                if (change && i == 6)
                    setPlain (processor, c.id, c.value);
                auto block = makeBlock (i);
                processor.processBlock (block, midi);
                output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
            }
            return output;
        };
        const auto unchanged = run (false);
        const auto changed = run (true);
        const auto from = (size_t) (6 * blockSize);
        EXPECT_TRUE (std::equal (changed.begin(), changed.begin() + (long) from, unchanged.begin())) << "nothing before the change";
        EXPECT_NE (changed[from + 1], unchanged[from + 1]) << "the second block starts with the new value";
    }
}

TEST (OrvixAutomation, ProcessingWithAutomationOnEveryBlockAllocatesNothing)
{
    OrvixProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    juce::MidiBuffer midi;
    auto block = makeBlock (0);
    for (int i = 0; i < 8; ++i) // warm-up
        processor.processBlock (block, midi);

    struct Move
    {
        const char* id;
        float low, high;
    };
    const Move moves[] = { { "threshold", -40.0f, -10.0f }, { "ratio", 2.0f, 8.0f }, { "attack", 1.0f, 30.0f }, { "release", 50.0f, 400.0f }, { "knee", 0.0f, 36.0f }, { "knee_depth", 10.0f, 90.0f }, { "knee_slope", 10.0f, 90.0f }, { "knee_range", 10.0f, 50.0f }, { "make_up", -6.0f, 6.0f }, { "auto_makeup", 0.0f, 1.0f }, { "dry_wet", 40.0f, 100.0f }, { "sc_level", -6.0f, 6.0f }, { "sc_processing", 0.0f, 3.0f }, { "sc_ch_link", 0.0f, 100.0f }, { "easy_power", 0.0f, 1.0f }, { "easy_sens", 10.0f, 80.0f }, { "easy_vocal", 0.0f, 1.0f }, { "ext-side-chain", 0.0f, 1.0f }, { "in_level", 0.5f, 0.9f }, { "out_level", 0.5f, 0.9f }, { "bypass", 0.0f, 1.0f } };

    orvix::test::ScopedAllocationCounter counter;
    for (int i = 0; i < 16; ++i)
    {
        for (const auto& move : moves)
            setPlain (processor, move.id, i % 2 == 0 ? move.low : move.high);
        processor.processBlock (block, midi);
    }
    EXPECT_EQ (counter.count(), 0u);
}

TEST (OrvixAutomation, AHostResetSoundsLikeAFreshInstance)
{
    auto renderFrom = [] (OrvixProcessor& processor) {
        processor.prepareToPlay (rate, blockSize);
        juce::MidiBuffer midi;
        std::vector<float> output;
        for (int i = 0; i < 8; ++i)
        {
            auto block = makeBlock (i);
            processor.processBlock (block, midi);
            output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + blockSize);
        }
        return output;
    };

    OrvixProcessor fresh;
    const auto expected = renderFrom (fresh);

    // Every parameter moved away, then the host's reset: every parameter to the default it advertises.
    OrvixProcessor reset;
    for (auto* parameter : reset.getParameters())
        parameter->setValueNotifyingHost (1.0f - parameter->getDefaultValue());
    reset.handleAsyncUpdate();
    for (auto* parameter : reset.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    EXPECT_EQ (renderFrom (reset), expected);
}
