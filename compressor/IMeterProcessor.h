#pragma once

#include "MeterSnapshot.h"

namespace mtr
{
/** What a meter view knows of a meter source: its channel count, its snapshot and its direction. */
class IMeterProcessor
{
public:
    /** False for level sources; true for gain reduction, which rests at 0 dB and grows more negative. */
    const bool reversed;

    virtual void prepare (int numChannels, double sampleRate) = 0;
    virtual int getNumChannels() const = 0;

    /** One ballistics step of one channel; a level source takes linear peaks and a level in dB,
        the gain-reduction source only the first value, as a reduction in dB. */
    virtual void updateChannel (int channel, float elapsedSeconds, float peak, float secondPeak, float levelDb, int clipCount) = 0;

    /** Stereo time step after a block's channel updates. */
    virtual void advance (float elapsedSeconds, float correlation, float balance) = 0;

    virtual void getSnapshot (MeterSnapshot& out) const = 0;
    virtual float getLevel (int channel) const = 0;

protected:
    explicit IMeterProcessor (bool isReversed) noexcept
        : reversed (isReversed) {}

    // Owners hold and delete the concrete types, never this interface.
    ~IMeterProcessor() = default;
};
} // namespace mtr
