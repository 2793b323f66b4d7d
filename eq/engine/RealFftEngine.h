#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>

struct fftwf_plan_s;

namespace bdx
{
/** Real FFT of length n over FFTW (single precision): plans are made once per size, transforms allocate nothing.

    The spectrum is exchanged as bins 0 .. n/2 in separate real and imaginary arrays of n/2 + 1 values. Both
    directions are unnormalised: forward gives X[k] = sum x[j] e^(-2 pi i jk/n), and forward followed by backward
    gives n times the input unless the backward transform is asked to normalise. Both analyser front ends (the
    equaliser's and the framework's) run on this engine. */
class RealFftEngine
{
public:
    RealFftEngine() = default;
    ~RealFftEngine();

    /** Makes plans and buffers for transforms of length n; the same n again costs nothing. Returns false, leaving
        the engine without a size, when n is 0, too large or the plans cannot be made. */
    bool init (std::size_t n);

    std::size_t getSize() const noexcept { return size; }
    bool isReady() const noexcept { return size > 0; }

    /** Writes bins 0 .. n/2 of the spectrum of n real samples; the input is not modified. Without a size the
        outputs are left as they are. */
    void forward (const float* input, float* re, float* im) noexcept;

    /** Turns bins 0 .. n/2 back into n real samples, divided by n when normalise is set. For even n the imaginary
        parts of DC and Nyquist are not carried (they are 0 for the spectrum of a real signal). */
    void inverse (const float* re, const float* im, float* output, bool normalise) noexcept;

private:
    void release() noexcept;

    std::size_t size = 0;
    float* timeData = nullptr;
    float* spectrumData = nullptr; // interleaved complex, n/2 + 1 bins
    fftwf_plan_s* forwardPlan = nullptr;
    fftwf_plan_s* backwardPlan = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RealFftEngine)
};
} // namespace bdx
