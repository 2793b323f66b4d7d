/*
 * Turns a block of real samples into magnitudes through an engine that passes each call on to the
 * shared transform. setSize has to run first, since it sizes both the engine and the scratch
 * arrays that forward and getMagnitudes overwrite on each call.
 */
#include "FftImpl.h"

#include <algorithm>
#include <cmath>

namespace cmn
{
void FftwFFT::init (int n)
{
    shared.init ((std::uint64_t) std::max (0, n));
}

void FftwFFT::forward (const float* input, float* re, float* im)
{
    shared.forward (input, re, im);
}

void FftwFFT::inverse (const float* re, const float* im, float* output, bool normalise)
{
    shared.inverse (re, im, output, normalise);
}

FftImpl::FftImpl()
    : engine (std::make_unique<FftwFFT>())
{
}

FftImpl::~FftImpl() = default;

void FftImpl::setSize (int n)
{
    size = std::max (0, n);
    engine->init (size);
    numBins = size / 2 + 1;
    // Size 4096 gives 2049 bins in arrays of 4096; size 0 still counts one bin, so the larger
    // value keeps one element.
    realPart.resize ((size_t) std::max (size, numBins), 0.0f);
    imagPart.resize ((size_t) std::max (size, numBins), 0.0f);
}

void FftImpl::forward (const float* input)
{
    if (size > 0)
        engine->forward (input, realPart.data(), imagPart.data());
}

void FftImpl::getMagnitudes (const float* input, float* output)
{
    if (size == 0)
        return;

    engine->forward (input, realPart.data(), imagPart.data());

    for (int k = 0; k < numBins; ++k)
        output[k] = std::sqrt (realPart[(size_t) k] * realPart[(size_t) k] + imagPart[(size_t) k] * imagPart[(size_t) k]);
}
} // namespace cmn
