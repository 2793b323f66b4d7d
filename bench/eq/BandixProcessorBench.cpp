/*
 * Measures the equaliser that makeSideChainEq builds, run directly rather than through a plug-in's
 * processBlock. EqTrees supplies the two parameter trees, and eqPath builds the controller on
 * them, sets the bands if asked, prepares the processor and then times process on a block of
 * noise. All set-up comes before the timed loop, so the reported nanoseconds per stereo frame
 * cover processing only.
 */
#include <eq/engine/BandixController.h>
#include <eq/engine/EqParameters.h>

#include <benchmark/benchmark.h>

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
/** A processor that does nothing but own the equaliser's two parameter trees, as the product does:
    "params" with the three bands' parameters and "otherState" with the engine-wide ones. */
class EqTrees : public juce::AudioProcessor
{
public:
    EqTrees()
        : params (*this, nullptr, "params", makeBandLayout()),
          otherState (*this, nullptr, "otherState", makeGlobalLayout())
    {
    }

    const juce::String getName() const override { return "EqTrees"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    // Stays empty because the timed loop calls the equaliser's own processor, not this one.
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    juce::AudioProcessorValueTreeState params;
    juce::AudioProcessorValueTreeState otherState;

private:
    // Static because the constructor's initialiser list calls it while the trees are still being
    // built.
    static juce::AudioProcessorValueTreeState::ParameterLayout makeBandLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        // Bands 0 to 2 are the same indices that eqPath passes to setBand.
        for (int band = 0; band < 3; ++band)
        {
            layout.add (bdx::makeBandUsedParameter (band));
            layout.add (bdx::makeBandPoweredParameter (band));
            layout.add (bdx::makeBandTypeParameter (band, true));
            layout.add (bdx::makeBandSlopeParameter (band, true));
            layout.add (bdx::makeBandFreqParameter (band));
            layout.add (bdx::makeBandGainParameter (band, true));
            layout.add (bdx::makeBandQParameter (band, true));
        }
        return layout;
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeGlobalLayout()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        auto globals = bdx::createGlobalParameters();
        // removeAndReturn hands over ownership of the first parameter, which the unique_ptr takes
        // at once; taking index 0 each time keeps the order.
        while (! globals.isEmpty())
            layout.add (std::unique_ptr<juce::RangedAudioParameter> (globals.removeAndReturn (0)));
        return layout;
    }
};

/** The whole side-chain equaliser path on a stereo block at 48 kHz, with no band or with three. */
void eqPath (benchmark::State& state, bool withBands)
{
    // Declared first so that JUCE's message manager exists before the parameter trees and is torn
    // down after them.
    const juce::ScopedJuceInitialiser_GUI juceInit;
    const auto blockSize = (int) state.range (0);

    // Must outlive the controller, which is built on its trees; declaration order sees to that.
    EqTrees trees;
    auto controller = makeSideChainEq (trees.params, trees.otherState);
    if (withBands)
    {
        bdx::BandSettings highPass;
        highPass.type = (int) bdx::FilterType::HighPass;
        highPass.freq = 80.0f;
        highPass.slope = 24.0f;
        controller->setBand (0, highPass, false);

        // The type and slope are not set here, so this band relies on the defaults of BandSettings
        // for both.
        bdx::BandSettings peak;
        peak.freq = 1000.0f;
        peak.gain = 6.0f;
        peak.q = 1.0f;
        controller->setBand (1, peak, false);

        bdx::BandSettings lowPass;
        lowPass.type = (int) bdx::FilterType::LowPass;
        lowPass.freq = 12000.0f;
        lowPass.slope = 24.0f;
        controller->setBand (2, lowPass, false);
    }

    // Refers to an object reached through the controller, which therefore has to stay alive for
    // the whole run.
    auto& processor = *controller->processor;
    // Prepared for the same block size and two channels as the buffer below.
    processor.prepare ({ 48000.0, (juce::uint32) blockSize, 2 });

    juce::AudioBuffer<float> buffer (2, blockSize);
    // The fixed seed gives each run the same noise, in the range -0.25 up to but not including
    // 0.25.
    juce::Random random (42);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);

    for (auto _ : state)
    {
        processor.process (buffer, buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const auto frames = (double) state.iterations() * blockSize;
    // The rate is billions of frames per second, and inverting it gives nanoseconds per frame. For
    // example, 1,000,000 blocks of 512 in 2 s are 0.512 billion frames, a rate of 0.256, hence
    // about 3.9 ns.
    state.counters["ns_per_frame"] = benchmark::Counter (frames * 1.0e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

// The argument is the block size; as the figure is per frame, a higher one at 64 than at 512 shows
// the fixed cost of each block.
BENCHMARK_CAPTURE (eqPath, noBand, false)->Arg (64)->Arg (512);
BENCHMARK_CAPTURE (eqPath, threeBands, true)->Arg (64)->Arg (512);
