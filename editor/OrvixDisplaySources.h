#pragma once

#include "DisplayReaders.h"

#include <juce_audio_processors/juce_audio_processors.h>

class OrvixProcessor;

namespace cmn
{
class PluginProcessor;
}

/*  The one place where the editor's views reach the compressor processor: its engines, meters, side-chain
    equaliser and engine lock. Every view takes from here, in its constructor, only the readers it draws
    from; the editor owns the display source (DisplaySourceHost).

    A level from processBlock to the pixel, the plot's gain reduction:
    1. OrvixProcessor [audio thread]: processBlock hands each piece to processPiece, which runs the engine.
    2. CompressorEngine [audio thread]: stores the block's reduction in an atomic. This is the hand-over:
       nothing after it waits for the audio thread, and the audio thread waits for nobody.
    3. OrvixDisplaySources [OpenGL thread]: readGainReductionDb loads that atomic, 0 while bypassed or
       unprepared.
    4. OrvixPanel::PlotPanel [OpenGL thread]: its gain-reduction history (a cmn::LevelMeterTimeline) samples
       the reader at most every 4 ms while frames are drawn and turns the samples into the curve, which the
       plot's display draws through the plot's drawing hook.
    The plot's input and output levels go the same way: the framework's analysers measure them on the audio
    thread and the processor publishes each in an atomic (getAnalyserLevel), which the display's own
    histories sample.
    The side-chain meters keep their sources' own route: a lock-free FIFO to the "meter_calc" thread, whose
    values each MeterEditor takes on the message thread under the source's lock and its bars hand to the
    OpenGL thread under each bar's spin lock. */
class OrvixDisplaySources final : public GainReductionReader,
                                  public TransferCurveReader
{
public:
    /** The processor is the compressor's; it outlives every editor, and so every display source. */
    explicit OrvixDisplaySources (cmn::PluginProcessor& processor);
    ~OrvixDisplaySources() override;

    /** The product's parameters, for the views' controls and parameter watches. */
    juce::AudioProcessorValueTreeState& getParameters() const noexcept;

    /** The plot views the processor keeps for the next editor (PlotFlags); -1 when never set. [any thread] */
    int getShownPlots() const noexcept;
    void keepShownPlots (int mask) noexcept;

    /** [any thread, without a lock] */
    float readGainReductionDb() const noexcept override;
    /** Under the engine lock, which the audio thread takes every block. [message thread] */
    void readTransferCurve (const std::vector<float>& inputDb, std::vector<float>& outputDb) override;
    bool isCurveCatchingUp (std::uint32_t& takeCount) const noexcept override;

    SideChainReaders getSideChainReaders() const noexcept;

private:
    OrvixProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvixDisplaySources)
};
