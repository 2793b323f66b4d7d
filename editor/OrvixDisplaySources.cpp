/*
 * Forwards the views' reads to the compressor processor and keeps no data of its own but the
 * reference to it. Parameters, plot mask, gain reduction, transfer curve and meters are fetched
 * anew at each call.
 */
#include "OrvixDisplaySources.h"

#include <compressor/OrvixProcessor.h>

namespace
{
// The processor must be an OrvixProcessor: the cast itself checks nothing, and the assertion runs
// in debug builds only.
OrvixProcessor& asCompressor (cmn::PluginProcessor& processor)
{
    jassert (dynamic_cast<OrvixProcessor*> (&processor) != nullptr);
    return static_cast<OrvixProcessor&> (processor);
}
} // namespace

OrvixDisplaySources::OrvixDisplaySources (cmn::PluginProcessor& p)
    : processor (asCompressor (p))
{
}

OrvixDisplaySources::~OrvixDisplaySources() = default;

juce::AudioProcessorValueTreeState& OrvixDisplaySources::getParameters() const noexcept
{
    return processor.params;
}

int OrvixDisplaySources::getShownPlots() const noexcept
{
    return processor.shownPlots.load();
}

void OrvixDisplaySources::keepShownPlots (int mask) noexcept
{
    processor.shownPlots = mask;
}

float OrvixDisplaySources::readGainReductionDb() const noexcept
{
    return (float) processor.getGainReduction();
}

void OrvixDisplaySources::readTransferCurve (const std::vector<float>& inputDb, std::vector<float>& outputDb)
{
    processor.getTransferCurve (inputDb, outputDb);
}

bool OrvixDisplaySources::isCurveCatchingUp (std::uint32_t& takeCount) const noexcept
{
    // Read the other way round, a take that ran between the two reads would leave nothing waiting
    // and an old count, and the caller would miss it.
    const bool waiting = processor.dspHasChangesWaiting(); // first: see PluginProcessor::dspHasChangesWaiting
    takeCount = processor.getDspTakeCount();
    // An odd count means a take is under way: 7 still counts as catching up, 8 with nothing
    // waiting does not.
    return waiting || (takeCount & 1u) != 0;
}

SideChainReaders OrvixDisplaySources::getSideChainReaders() const noexcept
{
    return { processor.sideChainEq.get(), processor.preEqMeter.get(), processor.postEqMeter.get(), processor.grMeter.get() };
}
