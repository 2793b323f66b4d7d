#include "FftImpl.h"

#include <algorithm>
#include <cmath>

namespace cmn
{
void FftwFFT::init (int n)
{
    n = std::max (0, n);

    if (n == requestedSize && (int) transform.getSize() == n)
        return;

    requestedSize = n;
    transform.init ((std::size_t) n);
}

void FftwFFT::forward (const float* input, float* re, float* im)
{
    if (transform.isReady())
    {
        transform.forward (input, re, im);
    }
    else if (requestedSize > 0)
    {
        std::fill (re, re + requestedSize / 2 + 1, 0.0f);
        std::fill (im, im + requestedSize / 2 + 1, 0.0f);
    }
}

void FftwFFT::inverse (const float* re, const float* im, float* output, bool normalise)
{
    if (transform.isReady())
        transform.inverse (re, im, output, normalise);
    else
        std::fill (output, output + requestedSize, 0.0f);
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
