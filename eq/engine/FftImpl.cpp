/*
 * Turns a block of real samples into linear bin magnitudes: setSize prepares the engine and the
 * scratch arrays, then getMagnitudes transforms the block and takes the length of each complex
 * bin.
 */
#include "FftImpl.h"

#include <algorithm>
#include <cmath>

namespace bdx
{
void FftwFFT::init (std::uint64_t n)
{
    // Both sizes are compared, so a length the transform did not take on is tried again at the
    // next call.
    if (n == requestedSize && transform.getSize() == n)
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

void FftImpl::setSize (std::uint64_t n)
{
    size = n;
    engine->init (n);
    // 1024 samples give 513 bins. A size of 0 still gives 1, which is why getMagnitudes tests size
    // and not numBins.
    numBins = n / 2 + 1;
    realPart.resize ((std::size_t) n, 0.0f);
    imagPart.resize ((std::size_t) n, 0.0f);
}

void FftImpl::getMagnitudes (const float* input, float* magnitudes)
{
    if (size == 0)
        return;

    engine->forward (input, realPart.data(), imagPart.data());

    for (std::size_t k = 0; k < numBins; ++k)
        magnitudes[k] = std::sqrt (realPart[k] * realPart[k] + imagPart[k] * imagPart[k]);
}

std::unique_ptr<FftImpl> createFftImpl()
{
    return std::make_unique<FftImpl>();
}
} // namespace bdx
