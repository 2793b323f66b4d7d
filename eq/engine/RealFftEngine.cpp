/*
 * Wraps a pair of FFTW plans, one per direction, that are tied to two buffers owned by the engine.
 * init() allocates the buffers and then plans on them; forward() and inverse() copy the caller's
 * data in, execute and copy the result out. Both transforms share the buffers, so one engine must
 * not run two transforms at once, nor init() during one. A size of 0 marks the engine as unusable
 * and turns both transforms into no-ops.
 */
#include "RealFftEngine.h"

#include <fftw3.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace bdx
{
namespace
{
// FFTW's planner keeps global state: plans are made and destroyed under one lock, transforms need none.
std::mutex& plannerMutex()
{
    // A function-local static is constructed on first use, and that construction is thread-safe.
    static std::mutex mutex;
    return mutex;
}
} // namespace

RealFftEngine::~RealFftEngine()
{
    release();
}

// Also cleans up after an init() that failed halfway, hence the null checks. Clearing the pointers
// and the size makes a repeated call harmless.
void RealFftEngine::release() noexcept
{
    {
        const std::lock_guard<std::mutex> lock (plannerMutex());

        if (forwardPlan != nullptr)
            fftwf_destroy_plan (forwardPlan);

        if (backwardPlan != nullptr)
            fftwf_destroy_plan (backwardPlan);
    }

    fftwf_free (timeData);
    fftwf_free (spectrumData);
    forwardPlan = nullptr;
    backwardPlan = nullptr;
    timeData = nullptr;
    spectrumData = nullptr;
    size = 0;
}

bool RealFftEngine::init (std::size_t n)
{
    if (n == size && n > 0)
        return true;

    release();

    // FFTW takes the length as an int, so the limit must hold before the casts below.
    if (n == 0 || n > (std::size_t) INT_MAX / 2)
        return false;

    // A real signal's upper bins mirror the lower ones, so n = 8 needs 5 bins, stored as 10
    // floats.
    const auto numBins = n / 2 + 1;
    timeData = static_cast<float*> (fftwf_malloc (sizeof (float) * n));
    spectrumData = static_cast<float*> (fftwf_malloc (sizeof (fftwf_complex) * numBins));

    if (timeData == nullptr || spectrumData == nullptr)
    {
        release();
        return false;
    }

    std::memset (timeData, 0, sizeof (float) * n);
    std::memset (spectrumData, 0, sizeof (fftwf_complex) * numBins);

    {
        const std::lock_guard<std::mutex> lock (plannerMutex());
        auto* complexData = reinterpret_cast<fftwf_complex*> (spectrumData);
        // FFTW_ESTIMATE plans without running trial transforms, so making a plan is quick and leaves the data alone.
        forwardPlan = fftwf_plan_dft_r2c_1d ((int) n, timeData, complexData, FFTW_ESTIMATE);
        backwardPlan = fftwf_plan_dft_c2r_1d ((int) n, complexData, timeData, FFTW_ESTIMATE);
    }

    if (forwardPlan == nullptr || backwardPlan == nullptr)
    {
        release();
        return false;
    }

    // Set last, so the engine counts as ready only once both buffers and both plans exist.
    size = n;
    return true;
}

void RealFftEngine::forward (const float* input, float* re, float* im) noexcept
{
    if (size == 0)
        return;

    // The plan is bound to the buffer it was made with, so the input has to be copied there.
    std::memcpy (timeData, input, sizeof (float) * size);
    fftwf_execute (forwardPlan);

    const auto numBins = size / 2 + 1;

    for (std::size_t k = 0; k < numBins; ++k)
    {
        re[k] = spectrumData[2 * k];
        im[k] = spectrumData[2 * k + 1];
    }

    im[0] = 0.0f;

    // Only an even length has a Nyquist bin. With size 7 the top bin is 3, an ordinary complex bin
    // whose imaginary part must be kept.
    if (size % 2 == 0)
        im[size / 2] = 0.0f;
}

void RealFftEngine::inverse (const float* re, const float* im, float* output, bool normalise) noexcept
{
    if (size == 0)
        return;

    const auto numBins = size / 2 + 1;

    for (std::size_t k = 0; k < numBins; ++k)
    {
        spectrumData[2 * k] = re[k];
        spectrumData[2 * k + 1] = im[k];
    }

    spectrumData[1] = 0.0f;

    if (size % 2 == 0)
        spectrumData[2 * (size / 2) + 1] = 0.0f;

    // the backward plan overwrites its complex input, which is our own copy
    fftwf_execute (backwardPlan);

    // Forward then backward scales by size, which this factor undoes.
    if (normalise)
        juce::FloatVectorOperations::multiply (output, timeData, 1.0f / (float) size, (int) size);
    else
        std::memcpy (output, timeData, sizeof (float) * size);
}
} // namespace bdx
