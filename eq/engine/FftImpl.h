#pragma once

#include "RealFftEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bdx
{
/** Magnitude spectrum of a block of real samples for the equaliser's analysers; owns the complex scratch. */
class FftImpl
{
public:
    /** Real FFT engine behind the front end. Transforms are unnormalised in both directions. */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;
        /** Prepares the engine for transforms of length n. */
        virtual void init (std::uint64_t n) = 0;
        /** Writes bins 0 .. n/2 (n/2 + 1 values each) of the spectrum of n real samples. */
        virtual void forward (const float* input, float* re, float* im) = 0;
        /** Turns bins 0 .. n/2 back into n real samples, divided by n when normalise is set. */
        virtual void inverse (const float* re, const float* im, float* output, bool normalise) = 0;
    };

    FftImpl();
    virtual ~FftImpl();

    /** Sizes the engine and the scratch for transforms of length n; the same n again keeps everything. */
    void setSize (std::uint64_t n);

    /** Writes |X[k]| for k = 0 .. n/2 (unscaled, linear) of n samples; writes nothing before a size is set. */
    void getMagnitudes (const float* input, float* magnitudes);

    std::uint64_t getSize() const noexcept { return size; }
    std::uint64_t getNumBins() const noexcept { return numBins; }
    FFTCalc& getEngine() noexcept { return *engine; }

private:
    std::unique_ptr<FFTCalc> engine;
    std::uint64_t size = 0;
    std::uint64_t numBins = 0;
    std::vector<float> realPart, imagPart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftImpl)
};

/** The front end's engine: the shared FFTW real transform. Asked for a length it cannot plan, its transforms
    give zeros. */
class FftwFFT final : public FftImpl::FFTCalc
{
public:
    void init (std::uint64_t n) override;
    void forward (const float* input, float* re, float* im) override;
    void inverse (const float* re, const float* im, float* output, bool normalise) override;

private:
    std::uint64_t requestedSize = 0;
    RealFftEngine transform;
};

/** A front end of size 0 on a fresh engine. */
std::unique_ptr<FftImpl> createFftImpl();
} // namespace bdx
