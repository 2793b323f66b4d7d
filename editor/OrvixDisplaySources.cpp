#include "OrvixDisplaySources.h"

#include <compressor/OrvixProcessor.h>

OrvixDisplaySources::OrvixDisplaySources (OrvixProcessor& p)
    : processor (p)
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

SideChainReaders OrvixDisplaySources::getSideChainReaders() const noexcept
{
    return { processor.sideChainEq.get(), processor.preEqMeter.get(), processor.postEqMeter.get(), processor.grMeter.get() };
}
