#pragma once

#include <eq/engine/FftImpl.h>

#include <memory>
#include <vector>

namespace cmn
{
/** Magnitude spectrum of a block of real samples for the framework's analyser; owns the complex scratch. */
class FftImpl
{
public:
    /** Real FFT engine behind the front end: forward gives X[k] = sum x[j] e^(-2 pi i jk/n) for k = 0 .. n/2. */
    class FFTCalc
    {
    public:
        virtual ~FFTCalc() = default;
        virtual void init (int n) = 0;
        virtual void forward (const float* input, float* re, float* im) = 0;
        /** Without normalise the result is n times the signal that forward analysed; with it, the signal itself. */
        virtual void inverse (const float* re, const float* im, float* output, bool normalise) = 0;
    };

    FftImpl();
    virtual ~FftImpl();

    /** Sizes the engine and the scratch for transforms of length n; the same n again keeps everything. */
    void setSize (int n);

    /** Writes |X[k]| for k = 0 .. n/2 of n samples; writes nothing before a size is set. */
    void getMagnitudes (const float* input, float* output);

    /** Runs the engine's forward transform into the front end's own arrays (read them with getReal/getImag). */
    void forward (const float* input);

    int getSize() const noexcept { return size; }
    int getNumBins() const noexcept { return numBins; }
    const float* getReal() const noexcept { return realPart.data(); }
    const float* getImag() const noexcept { return imagPart.data(); }
    FFTCalc& getEngine() noexcept { return *engine; }

private:
    std::unique_ptr<FFTCalc> engine;
    int size = 0;
    int numBins = 0;
    std::vector<float> realPart, imagPart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FftImpl)
};

/** The framework front end's engine: the same FFTW real transform that serves the equaliser's analysers. */
class FftwFFT final : public FftImpl::FFTCalc
{
public:
    void init (int n) override;
    void forward (const float* input, float* re, float* im) override;
    void inverse (const float* re, const float* im, float* output, bool normalise) override;

private:
    bdx::FftwFFT shared; // the equaliser's adapter: same engine, same handling of unplannable sizes
};
} // namespace cmn
