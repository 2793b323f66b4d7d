#pragma once

#include <compressor/IMeterProcessor.h>
#include <eq/engine/BandixController.h>

#include <cstdint>
#include <vector>

/** The gain reduction the compressor applies now, in dB: 0 when nothing is reduced. The plot samples it on
    the OpenGL thread every frame, so a reader takes no lock. [any thread] */
class GainReductionReader
{
public:
    virtual ~GainReductionReader() = default;
    virtual float readGainReductionDb() const noexcept = 0;
};

/** The full-mode compressor's static curve: the output level of each input level, both in dB; outputDb is
    left empty when there is no curve. [message thread] */
class TransferCurveReader
{
public:
    virtual ~TransferCurveReader() = default;
    virtual void readTransferCurve (const std::vector<float>& inputDb, std::vector<float>& outputDb) = 0;
    /** Whether the compressor has yet to take parameter changes it was given (a change made off the audio
        thread reaches it at its next block); takeCount changes whenever it takes some. [any thread] */
    virtual bool isCurveCatchingUp (std::uint32_t& takeCount) const noexcept = 0;
};

/** What the side-chain panel shows: the equaliser it edits and the sources of its three meters, each null
    when the product has none. */
struct SideChainReaders
{
    bdx::BandixController<float>* equaliser = nullptr;
    mtr::IMeterProcessor* preEqLevels = nullptr;
    mtr::IMeterProcessor* postEqLevels = nullptr;
    mtr::IMeterProcessor* gainReduction = nullptr;
};
