/*
 * Runs the audio of a three-band equaliser in short fixed blocks and keeps its filters and
 * analysers in step with two parameter trees. Host buffers are cut into pieces, pushed through an
 * input ring, filtered one inner block at a time and popped from an output ring, which costs one
 * inner block of delay. Two listener objects translate parameter changes into filter settings and
 * analyser switches while audio may be running, so the shared switches are atomics and a filter
 * stage is entered only if its lock is free. prepare must have finished before process does
 * anything.
 */
#include "BandixProcessor.h"

#include "EqParameters.h"

#include "SideChainBandIds.h"

namespace bdx
{
template <typename SampleType>
BandixProcessor<SampleType>::BandixProcessor (juce::AudioProcessorValueTreeState& params,
                                              juce::AudioProcessorValueTreeState& otherState,
                                              std::function<void (int)> callback)
    : latencyCallback (std::move (callback)),
      paramsTree (params),
      otherStateTree (otherState)
{
    // Before C++20 a default-constructed atomic holds no defined value, so each routing gets its 0
    // here.
    for (auto& routing : bandRouting)
        routing.store (0);

    filtersAttach = std::make_unique<FiltersAttach> (*this);
    // Listening starts before the first values are read, so a change that arrives in between is
    // not lost.
    filtersAttach->setListening (true);
    filtersAttach->initialiseBands();

    choreAttach = std::make_unique<ChoreAttach> (*this);
    choreAttach->setListening (true);
}

template <typename SampleType>
BandixProcessor<SampleType>::~BandixProcessor()
{
    // No parameter callback may reach a half-destroyed processor.
    filtersAttach.reset();
    choreAttach.reset();
    // An update still waiting on the message queue must not call handleAsyncUpdate on a destroyed
    // object.
    cancelPendingUpdate();
}

template <typename SampleType>
void BandixProcessor<SampleType>::prepare (const juce::dsp::ProcessSpec& spec)
{
    // process returns early while this is false. It goes back to true only after every buffer,
    // stage and analyser has its new size, so a prepare that throws halfway leaves processing off.
    isPrepared = false;
    // At least 1, because process advances by this amount and a step of 0 would never end its
    // loop.
    maximumBlockSize = juce::jmax (1, (int) spec.maximumBlockSize);
    blockFifo.prepare (spec.sampleRate, maximumBlockSize);

    const auto blockSize = blockFifo.getBlockSize();
    workBuffer.setSize (4, maximumBlockSize, false, true, false);
    // Two values per sample, left and right side by side; runBands relies on this size and never
    // allocates.
    stereoFrames.assign (2 * (size_t) blockSize, 0.0);

    // The stages and analysers see only inner blocks of two channels, so they are prepared for
    // that size and not for the host's.
    const juce::dsp::ProcessSpec bandSpec { spec.sampleRate, (juce::uint32) blockSize, 2 };
    for (auto& band : bands)
    {
        band.staticStage.prepare (bandSpec);
        band.activeStage.prepare (bandSpec);
    }

    spectrumAnalyser.prepare (bandSpec);
    conflictAnalyser.prepare (bandSpec);

    isPrepared = true;
    // The FIFO's delay may have changed with the sample rate, so it is reported again, later and
    // on the message thread, through handleAsyncUpdate.
    triggerAsyncUpdate();
}

template <typename SampleType>
void BandixProcessor<SampleType>::process (juce::AudioBuffer<SampleType>& buffer, const juce::AudioBuffer<SampleType>&) noexcept
{
    if (buffer.getNumChannels() < 1 || ! isPrepared)
        return;

    // A host block longer than announced goes through in pieces the buffers were sized for.
    const auto numSamples = buffer.getNumSamples();
    // With a maximum of 512, a buffer of 1200 samples runs as pieces of 512, 512 and 176. An empty
    // buffer skips the loop.
    for (int start = 0; start < numSamples; start += maximumBlockSize)
        processPiece (buffer, start, juce::jmin (maximumBlockSize, numSamples - start));
}

template <typename SampleType>
void BandixProcessor<SampleType>::processPiece (juce::AudioBuffer<SampleType>& buffer, int start, int numSamples) noexcept
{
    // The FIFO runs the main pair and the side pair; both start as the caller's first two channels
    // (the first one twice for a mono buffer). They go into the ring straight from the caller's buffer.
    const auto numChannels = buffer.getNumChannels();
    auto* left = buffer.getWritePointer (0, start);
    auto* right = buffer.getWritePointer (numChannels > 1 ? 1 : 0, start);
    const float* const input[] = { left, right, left, right };
    // The whole piece is copied into the ring before any output is written, which is what makes it
    // possible to write the result over the caller's own samples below.
    blockFifo.inputRing.push (juce::dsp::AudioBlock<const float> (input, 4, (size_t) numSamples));

    const auto blockSize = blockFifo.getBlockSize();
    // Runs as many inner blocks as are complete. With blocks of 48 samples and an empty ring, a
    // piece of 100 gives two blocks and leaves 4 samples waiting for the next call.
    while (blockFifo.inputRing.getNumReady() >= blockSize)
    {
        blockFifo.inputRing.pop (blockFifo.blockBuffer);
        processInnerBlock();
        blockFifo.outputRing.push (blockFifo.blockBuffer);
    }

    // Channels the caller has are written in place; the rest land in the work buffer.
    float* output[4];
    // The work buffer is used from its first sample whatever start is, since it is sized for one
    // piece only.
    for (int ch = 0; ch < 4; ++ch)
        output[ch] = ch < numChannels ? buffer.getWritePointer (ch, start) : workBuffer.getWritePointer (ch);
    // As many samples come out as went in, even if the loop above ran no block: the one-block
    // delay held in the output ring covers the difference.
    blockFifo.outputRing.pop (juce::dsp::AudioBlock<float> (output, 4, (size_t) numSamples));
}

template <typename SampleType>
void BandixProcessor<SampleType>::processInnerBlock() noexcept
{
    auto& block = blockFifo.blockBuffer;
    const auto blockSize = block.getNumSamples();

    // These blocks are views of the FIFO's memory, not copies. After runBands, mainBlock therefore
    // shows the filtered samples, while sideBlock still shows the input.
    const auto fullBlock = juce::dsp::AudioBlock<const float> (juce::dsp::AudioBlock<float> (block));
    const auto mainBlock = fullBlock.getSubsetChannelBlock (0, 2);
    const auto sideBlock = fullBlock.getSubsetChannelBlock (2, 2);
    // The switch is read once, so that the analyser gets both the signal before the bands and the
    // one after them, or neither, even if the switch changes in the middle of a block.
    const auto isSpectrumFed = spectrumAnalyser.enabled.load (std::memory_order_relaxed);
    if (isSpectrumFed)
        spectrumAnalyser.pushBeforeBands (mainBlock, sideBlock);
    conflictAnalyser.pushSide (sideBlock);

    runBands (block.getWritePointer (0), block.getWritePointer (1), blockSize);

    if (isSpectrumFed)
        spectrumAnalyser.pushAfterBands (mainBlock);
    conflictAnalyser.pushMain (mainBlock);
}

template <typename SampleType>
void BandixProcessor<SampleType>::runBands (float* left, float* right, int numSamples) noexcept
{
    // The used, powered bands in turn, as one cascade over the pair in 64-bit precision. A stage
    // whose lock a redesign holds is left out of this block.
    bandCascade.clear();
    std::array<BandFilter*, numBands> running {};
    int numRunning = 0;

    // beginStereoRun stands last in the condition, so it is not called for a band that is unused
    // or off. Each stage for which it succeeds is noted in running, because exactly those need a
    // matching endStereoRun.
    for (auto& band : bands)
        if (band.used.load (std::memory_order_relaxed) && ! band.off.load (std::memory_order_relaxed)
            && band.activeStage.beginStereoRun (bandCascade))
            running[(size_t) numRunning++] = &band.activeStage;

    // No stage was entered, so there is none to leave, and the samples stay exactly as they are
    // without a trip through 64-bit frames.
    if (numRunning == 0)
        return;

    auto* frames = stereoFrames.data();
    jassert (stereoFrames.size() >= 2 * (size_t) numSamples);
    StereoBiquadCascade::interleave (left, right, frames, numSamples);
    bandCascade.process (frames, numSamples);
    // This belongs before endStereoRun, while the stages taking part are still held for this run.
    bandCascade.flushDecayedStates();

    for (int i = 0; i < numRunning; ++i)
        running[(size_t) i]->endStereoRun();

    StereoBiquadCascade::deinterleave (frames, left, right, numSamples);
}

template <typename SampleType>
void BandixProcessor<SampleType>::reset()
{
    // Only the active stages filter audio; the static ones have no signal history to clear here.
    for (auto& band : bands)
        band.activeStage.reset();

    spectrumAnalyser.reset();
    conflictAnalyser.reset();

    // Reset the spectra once more and flag them, so that the views redraw them cleared.
    for (auto* channel : { &spectrumAnalyser.in, &spectrumAnalyser.out, &spectrumAnalyser.side })
    {
        channel->reset();
        channel->hasNewData.exchange (true);
    }

    // Without this, up to one inner block of old audio would still come out after a reset.
    blockFifo.restart();
}

template <typename SampleType>
void BandixProcessor<SampleType>::updateSumResponse (int routing)
{
    // Bands are added on top of a flat 0 dB line, which is also the result when no band matches
    // the routing.
    std::fill (sumResponse.begin(), sumResponse.end(), 0.0f);

    for (size_t b = 0; b < bands.size(); ++b)
    {
        auto& band = bands[b];
        if (bandRouting[b].load() != routing || ! band.used.load() || band.off.load())
            continue;

        auto& stage = band.activeStage;
        stage.updateMagnitudeResponse();
        // The lock is held just for reading this band's response. Adding decibels equals
        // multiplying the gains of filters in series: +6 dB and -2 dB at one frequency make +4 dB.
        const SharedExclusiveLock::ScopedExclusive lock (stage.getResponseLock());
        const auto& response = stage.getResponseDb();
        for (size_t k = 0; k < sumResponse.size(); ++k)
            sumResponse[k] += response[k];
    }
}

template <typename SampleType>
void BandixProcessor<SampleType>::handleAsyncUpdate()
{
    // Calling an empty std::function would throw, and makeSideChainEq does pass an empty one.
    if (latencyCallback)
        latencyCallback (blockFifo.getLatency());
}

//==============================================================================
namespace
{
// The position in this list is the second index of bandIds and also picks the entry of startValues
// in initialiseBands. A change in order or length has to be made there and in numBandSuffixes too.
const juce::String bandSuffixes[] = { bandParamIds::used, bandParamIds::powered, bandParamIds::type, bandParamIds::slope,
                                      bandParamIds::freq, bandParamIds::gain, bandParamIds::q };
} // namespace

template <typename SampleType>
BandixProcessor<SampleType>::FiltersAttach::FiltersAttach (BandixProcessor& owner)
    : processor (owner),
      bands (owner.bands.data())
{
    for (unsigned b = 0; b < (unsigned) numBands; ++b)
        for (size_t i = 0; i < numBandSuffixes; ++i)
            bandIds[b][i] = makeBandParamId (bandSuffixes[i], b);
}

template <typename SampleType>
BandixProcessor<SampleType>::FiltersAttach::~FiltersAttach()
{
    // Without this the tree would keep a pointer to a destroyed listener.
    setListening (false);
}

namespace
{

// The ids ChoreAttach listens to. A new branch in its parameterChanged is reached only if its id
// is listed here as well.
const char* const analyserIds[] = { globalParamIds::fftInOn, globalParamIds::fftOutOn, globalParamIds::fftSideOn,
                                    globalParamIds::fftSpeed, globalParamIds::fftTilt, globalParamIds::conflictOn,
                                    globalParamIds::conflictStrength, globalParamIds::conflictScale };

/** Index into a choice table, truncated and kept inside the table. */
template <typename Table>
size_t tableIndex (const Table& table, float value) noexcept
{
    // Written so that NaN takes this path together with zero and negative values, none of which
    // may reach the cast to an unsigned type. Otherwise 2.9 gives 2, and 9 in a table of seven
    // gives 6.
    if (! (value > 0.0f))
        return 0;
    return juce::jmin ((size_t) value, table.size() - 1);
}

// Tells whether a gain change calls for new coefficients. For the other types the gain is still
// stored in the stage, and a later change of type recalculates with it.
bool gainShapesResponse (int type) noexcept
{
    switch ((FilterType) type)
    {
        case FilterType::Peak:
        case FilterType::LowShelf:
        case FilterType::HighShelf:
        case FilterType::TiltShelf:
        case FilterType::BandShelf:
            return true;
        case FilterType::LowPass:
        case FilterType::HighPass:
        case FilterType::Notch:
        case FilterType::BandPass:
        default: // and a type out of range
            return false;
    }
}
} // namespace

template <typename SampleType>
void BandixProcessor<SampleType>::FiltersAttach::setListening (bool shouldListen)
{
    if (shouldListen == isListening)
        return;
    isListening = shouldListen;

    for (const auto& ids : bandIds)
        for (const auto& id : ids)
        {
            // Ids without a parameter are passed over both when adding and when removing, so the
            // two stay matched.
            if (processor.paramsTree.getParameter (id) == nullptr)
                continue;
            if (shouldListen)
                processor.paramsTree.addParameterListener (id, this);
            else
                processor.paramsTree.removeParameterListener (id, this);
        }
}

template <typename SampleType>
void BandixProcessor<SampleType>::FiltersAttach::initialiseBands()
{
    // A band parameter tells only of changes, and a product's own band defaults (a Low Pass at 5 kHz, say)
    // are not changes: the stages start from the values the parameters hold now. The fixed values serve
    // ids without a parameter.
    const float startValues[] = { 0.0f, 1.0f, 0.0f, 1.0f, 1000.0f, 0.0f, 0.707f };
    for (const auto& ids : bandIds)
        for (size_t i = 0; i < numBandSuffixes; ++i)
        {
            // The raw value is in the parameter's own units, such as Hz or a choice index, the
            // same form in which the listener callback delivers it. Start-up can therefore share
            // parameterChanged with later changes.
            const auto* current = processor.paramsTree.getRawParameterValue (ids[i]);
            parameterChanged (ids[i], current != nullptr ? current->load() : startValues[i]);
        }
}

template <typename SampleType>
std::pair<size_t, size_t> BandixProcessor<SampleType>::FiltersAttach::findBandParameter (const juce::String& parameterID) const noexcept
{
    for (size_t b = 0; b < bandIds.size(); ++b)
        for (size_t i = 0; i < numBandSuffixes; ++i)
            if (bandIds[b][i] == parameterID)
                return { b, i };
    // numBands is one past the last valid band, which parameterChanged takes as "not a band
    // parameter".
    return { (size_t) numBands, 0 };
}

template <typename SampleType>
void BandixProcessor<SampleType>::FiltersAttach::parameterChanged (const juce::String& parameterID, float v)
{
    const auto [bandIndex, suffixIndex] = findBandParameter (parameterID);
    if (bandIndex >= (size_t) numBands)
        return;

    const auto& suffix = bandSuffixes[suffixIndex];

    auto& band = bands[bandIndex];
    // Both stages get every setting, so the set point shown in the views matches the filter that
    // runs on the audio.
    BandFilter* const stages[] = { &band.staticStage, &band.activeStage };

    if (suffix == bandParamIds::used)
    {
        band.used.exchange (v != 0.0f);
    }
    else if (suffix == bandParamIds::powered)
    {
        // The parameter says "on" while the flag says "off", hence the reversed test.
        band.off.exchange (v == 0.0f);
    }
    else if (suffix == bandParamIds::type)
    {
        const auto type = (int) v;
        for (auto* stage : stages)
        {
            // Clears the signal history left by the old type before the new one takes over.
            stage->reset();
            stage->setType (type);
            stage->updateCoefficients();
        }
    }
    else if (suffix == bandParamIds::slope)
    {
        // v is the index of a slope choice, not a value in dB/oct; the table turns it into a
        // filter order.
        const auto order = slopeOrders[tableIndex (slopeOrders, v)];
        for (auto* stage : stages)
        {
            stage->setOrder ((std::size_t) order);
            stage->updateCoefficients();
        }
    }
    else if (suffix == bandParamIds::freq)
    {
        for (auto* stage : stages)
            stage->setFrequency (v);
    }
    else if (suffix == bandParamIds::gain)
    {
        for (auto* stage : stages)
        {
            stage->setGainDb (v);
            if (gainShapesResponse (stage->getType()))
                stage->updateCoefficients();
        }
    }
    else if (suffix == bandParamIds::q)
    {
        for (auto* stage : stages)
        {
            stage->setQ (v);
            stage->updateCoefficients();
        }
    }
}

//==============================================================================
template <typename SampleType>
BandixProcessor<SampleType>::ChoreAttach::ChoreAttach (BandixProcessor& owner)
    : processor (owner)
{
}

template <typename SampleType>
BandixProcessor<SampleType>::ChoreAttach::~ChoreAttach()
{
    setListening (false);
}

template <typename SampleType>
void BandixProcessor<SampleType>::ChoreAttach::setListening (bool shouldListen)
{
    if (shouldListen == isListening)
        return;
    isListening = shouldListen;

    for (const auto* id : analyserIds)
    {
        if (processor.otherStateTree.getParameter (id) == nullptr)
            continue;
        if (shouldListen)
            processor.otherStateTree.addParameterListener (id, this);
        else
            processor.otherStateTree.removeParameterListener (id, this);
    }
}

template <typename SampleType>
void BandixProcessor<SampleType>::ChoreAttach::parameterChanged (const juce::String& id, float v)
{
    namespace ids = globalParamIds;
    auto& spectrum = processor.spectrumAnalyser;
    auto& conflict = processor.conflictAnalyser;

    if (id == ids::fftInOn)
        setChannelMode (spectrum.in, inMode, &PrePostFFTAnalyzer<SampleType>::setInMode, v);
    else if (id == ids::fftOutOn)
        setChannelMode (spectrum.out, outMode, &PrePostFFTAnalyzer<SampleType>::setOutMode, v);
    else if (id == ids::fftSideOn)
        setChannelMode (spectrum.side, sideMode, &PrePostFFTAnalyzer<SampleType>::setSideMode, v);
    else if (id == ids::fftSpeed)
    {
        const auto c = fftSpeedCoefficients[tableIndex (fftSpeedCoefficients, v)];
        // Stored even if all channels are frozen, since setChannelMode reads it when a channel
        // goes back to On.
        speedCoefficient.exchange (c);
        const std::pair<AnalyzerChannel*, std::atomic<int>*> channels[] = { { &spectrum.in, &inMode }, { &spectrum.out, &outMode }, { &spectrum.side, &sideMode } };
        for (auto [channel, mode] : channels)
            if (mode->load() != frozenMode)
                channel->speed.exchange (c);
    }
    else if (id == ids::fftTilt)
    {
        const auto t = fftTiltValues[tableIndex (fftTiltValues, v)];
        for (auto* channel : { &spectrum.in, &spectrum.out, &spectrum.side })
            channel->tilt.exchange (t);
    }
    else if (id == ids::conflictOn)
    {
        conflict.on.exchange (v != 0.0f);
        conflict.updateRunState();
    }
    else if (id == ids::conflictStrength)
    {
        conflict.strength.exchange (0.75f * v);
    }
    else if (id == ids::conflictScale)
    {
        conflict.scale.exchange (v);
    }
}

// Moves one analyser channel between off (0), on (1) and frozen (2). Going from 0 to 2 switches
// the channel on and then sets its speed to 1; going between 1 and 2 changes only the speed, so
// the spectrum collected so far is not disturbed by another switch.
template <typename SampleType>
void BandixProcessor<SampleType>::ChoreAttach::setChannelMode (AnalyzerChannel& channel,
                                                               std::atomic<int>& storedMode,
                                                               void (PrePostFFTAnalyzer<SampleType>::*switchChannel) (int),
                                                               float v)
{
    auto& spectrum = processor.spectrumAnalyser;
    // Negative values and NaN count as off, which also keeps them away from the unsigned cast.
    const auto m = v > 0.0f ? (unsigned) v : 0u;
    if (m == 0)
    {
        (spectrum.*switchChannel) (0);
    }
    else if (m == 1 || m == (unsigned) frozenMode)
    {
        if (storedMode.load() == 0)
            (spectrum.*switchChannel) (1);
        // A frozen spectrum holds its peaks; going back to On takes up the chosen smoothing again.
        channel.speed.exchange (m == 1 ? speedCoefficient.load() : 1.0f);
    }
    // Stored last, because the test above needs the previous mode to tell whether the channel was
    // off.
    storedMode.exchange ((int) m);
}

// The member templates are defined in this source file, so other sources can link only against the
// float version instantiated here.
template class BandixProcessor<float>;
} // namespace bdx
