#include "SideChainFilter.h"

#include "FastDecibels.h"

#include <cmath>

SideChainFilter::SideChainFilter (double sampleRateHz)
    : sampleRate (sampleRateHz)
{
}

void SideChainFilter::setCoefficients (double frequencyHz, double q, bool lowPass) noexcept
{
    const double w = juce::MathConstants<double>::twoPi * frequencyHz / sampleRate;
    const double alpha = std::sin (w) / (2.0 * q);
    const double beta = 0.5 * (1.0 - alpha) / (1.0 + alpha);
    const double gamma = (0.5 + beta) * std::cos (w);

    Coefficients c;
    if (lowPass)
    {
        c.b1 = 0.5 + beta - gamma;
        c.b0 = c.b2 = c.b1 / 2.0;
    }
    else
    {
        c.b1 = -(0.5 + beta + gamma);
        c.b0 = c.b2 = (0.5 + beta + gamma) / 2.0;
    }
    c.a1 = -2.0 * gamma;
    c.a2 = 2.0 * beta;
    coefficients = c;
}

void SideChainFilter::reset() noexcept
{
    state.fill ({});
}

void SideChainFilter::setNumChannels (int numChannels, bool clearAll) noexcept
{
    numChannels = juce::jlimit (0, maxChannels, numChannels);
    if (clearAll)
        reset();
    for (int ch = numStateChannels; ch < numChannels; ++ch)
        state[(size_t) ch] = {};
    numStateChannels = juce::jmax (numStateChannels, numChannels);
}

void SideChainFilter::process (juce::AudioBuffer<float>& buffer) noexcept
{
    process (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

void SideChainFilter::process (float* const* channels, int numChannels, int numSamples) noexcept
{
    jassert (numChannels <= maxChannels);
    numChannels = juce::jmin (numChannels, maxChannels);
    if (numChannels > numStateChannels)
        setNumChannels (numChannels, false); // fixed storage: nothing allocates

    // Two channels per loop: their recursions are independent and overlap in the processor.
    int ch = 0;
    for (; ch + 1 < numChannels; ch += 2)
    {
        State* states[2] = { &state[(size_t) ch], &state[(size_t) ch + 1] };
        run<2> (channels + ch, states, numSamples);
    }
    if (ch < numChannels)
    {
        State* states[1] = { &state[(size_t) ch] };
        run<1> (channels + ch, states, numSamples);
    }
}

template <int N>
void SideChainFilter::run (float* const* channels, State* const* states, int numSamples) const noexcept
{
    const auto [b0, b1, b2, a1, a2] = coefficients;
    State s[N];
    float* data[N];
    for (int c = 0; c < N; ++c)
    {
        s[c] = *states[c];
        data[c] = channels[c];
    }

    for (int i = 0; i < numSamples; ++i)
    {
        for (int c = 0; c < N; ++c)
        {
            const double x = (double) data[c][i];
            // The newest output enters last, which keeps the recursion short.
            const double y = ((b0 * x + b1 * s[c].x1 + b2 * s[c].x2) - a2 * s[c].y2) - a1 * s[c].y1;
            s[c].x2 = s[c].x1;
            s[c].x1 = x;
            s[c].y2 = s[c].y1;
            s[c].y1 = y;
            data[c][i] = (float) y;
        }
    }

    for (int c = 0; c < N; ++c)
    {
        settle (s[c]);
        *states[c] = s[c];
    }
}

void SideChainFilter::settle (State& s) noexcept
{
    // A sample that was not finite would stay in the recursion for good: start afresh.
    if (! std::isfinite (s.x1 + s.x2 + s.y1 + s.y2))
        s = {};
    // Ringing out into silence must not reach denormal values.
    for (double* v : { &s.x1, &s.x2, &s.y1, &s.y2 })
        if (std::abs (*v) < 1.0e-30)
            *v = 0.0;
}

void SideChainFilter::processCascade (SideChainFilter& first, SideChainFilter& second, float* const* channels,
                                      int numChannels, int numSamples) noexcept
{
#if defined(__GNUC__)
    if (numChannels == 2 && first.canRunStereo() && second.canRunStereo())
    {
        runStereoCascade (first, second, channels[0], channels[1], numSamples);
        return;
    }
#endif
    first.process (channels, numChannels, numSamples);
    second.process (channels, numChannels, numSamples);
}

#if defined(__GNUC__)
/** Two filters one after the other over both channels of a stereo signal, the channels side
    by side in one register pair, one sample frame at a time (processCascade's loop). Taken
    from the filters at construction (each must hold two channels of state), given back by
    store(). */
class SideChainFilter::StereoCascade
{
public:
    StereoCascade (SideChainFilter& firstFilter, SideChainFilter& secondFilter) noexcept
        : first (firstFilter), second (secondFilter),
          firstSection (first.coefficients, first.state[0], first.state[1]),
          secondSection (second.coefficients, second.state[0], second.state[1])
    {
        jassert (first.numStateChannels >= 2 && second.numStateChannels >= 2);
    }

    ORVIX_LOOP_HELPER void process (float& left, float& right) noexcept
    {
        // Between the filters the signal is a float, as it is between two process calls.
        const Pair h = firstSection.step (Pair { (double) left, (double) right });
        const Pair y = secondSection.step (Pair { (double) (float) h[0], (double) (float) h[1] });
        left = (float) y[0];
        right = (float) y[1];
    }

    /** Frames lag apart through the two filters at once: beginBoth, then processBoth for the
        frames from lag on, then endBoth. processFirst takes the frames before them, processSecond
        the last lag frames' second filter; the frame index picks the ring slot. */
    static constexpr int lag = 8;

    ORVIX_LOOP_HELPER void processFirst (int i, float left, float right) noexcept
    {
        const Pair h = firstSection.step (Pair { (double) left, (double) right });
        ring[i & (lag - 1)] = Pair { (double) (float) h[0], (double) (float) h[1] };
    }

    ORVIX_LOOP_HELPER void processSecond (int i, float& left, float& right) noexcept
    {
        const Pair y = secondSection.step (ring[i & (lag - 1)]);
        left = (float) y[0];
        right = (float) y[1];
    }

    void beginBoth() noexcept
    {
        join (both.b0, firstSection.b0, secondSection.b0);
        join (both.b1, firstSection.b1, secondSection.b1);
        join (both.b2, firstSection.b2, secondSection.b2);
        join (both.a1, firstSection.a1, secondSection.a1);
        join (both.a2, firstSection.a2, secondSection.a2);
        join (both.x1, firstSection.x1, secondSection.x1);
        join (both.x2, firstSection.x2, secondSection.x2);
        join (both.y1, firstSection.y1, secondSection.y1);
        join (both.y2, firstSection.y2, secondSection.y2);
    }

    /** Frame i through the first filter and frame i - lag (written to laggedLeft and
        laggedRight) through the second. */
    ORVIX_LOOP_HELPER void processBoth (int i, float left, float right, float& laggedLeft, float& laggedRight) noexcept
    {
        Pair& slot = ring[i & (lag - 1)];
        Quad x;
        join (x, Pair { (double) left, (double) right }, slot);
        const Quad y = ((both.b0 * x + both.b1 * both.x1 + both.b2 * both.x2) - both.a2 * both.y2) - both.a1 * both.y1;
        both.x2 = both.x1;
        both.x1 = x;
        both.y2 = both.y1;
        both.y1 = y;
        const FloatQuad out = __builtin_convertvector(y, FloatQuad);
        slot = Pair { (double) out[0], (double) out[1] };
        laggedLeft = out[2];
        laggedRight = out[3];
    }

    void endBoth() noexcept
    {
        split (both.x1, firstSection.x1, secondSection.x1);
        split (both.x2, firstSection.x2, secondSection.x2);
        split (both.y1, firstSection.y1, secondSection.y1);
        split (both.y2, firstSection.y2, secondSection.y2);
    }

    void store() noexcept
    {
        firstSection.store (first.state[0], first.state[1]);
        secondSection.store (second.state[0], second.state[1]);
    }

private:
    typedef double Pair __attribute__ ((vector_size (16)));
    typedef double Quad __attribute__ ((vector_size (32)));
    typedef float FloatQuad __attribute__ ((vector_size (16)));

    ORVIX_LOOP_HELPER static void join (Quad& q, Pair low, Pair high) noexcept { q = Quad { low[0], low[1], high[0], high[1] }; }
    ORVIX_LOOP_HELPER static void split (Quad q, Pair& low, Pair& high) noexcept
    {
        low = Pair { q[0], q[1] };
        high = Pair { q[2], q[3] };
    }

    struct Section
    {
        Pair b0, b1, b2, a1, a2;
        Pair x1, x2, y1, y2;

        Section (const Coefficients& c, const State& left, const State& right) noexcept
            : b0 (Pair { c.b0, c.b0 }), b1 (Pair { c.b1, c.b1 }), b2 (Pair { c.b2, c.b2 }), a1 (Pair { c.a1, c.a1 }), a2 (Pair { c.a2, c.a2 }),
              x1 (Pair { left.x1, right.x1 }), x2 (Pair { left.x2, right.x2 }), y1 (Pair { left.y1, right.y1 }), y2 (Pair { left.y2, right.y2 })
        {
        }

        ORVIX_LOOP_HELPER Pair step (Pair x) noexcept
        {
            // The newest output enters last, which keeps the recursion to one multiply-add.
            const Pair y = ((b0 * x + b1 * x1 + b2 * x2) - a2 * y2) - a1 * y1;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }

        void store (State& left, State& right) const noexcept
        {
            left = { x1[0], x2[0], y1[0], y2[0] };
            right = { x1[1], x2[1], y1[1], y2[1] };
            settle (left);
            settle (right);
        }
    };

    /** Both filters' coefficients and states, the first's in the low lanes. */
    struct BothSections
    {
        Quad b0, b1, b2, a1, a2;
        Quad x1, x2, y1, y2;
    };

    SideChainFilter& first;
    SideChainFilter& second;
    Section firstSection, secondSection;
    BothSections both {};
    Pair ring[lag] {};
};

ORVIX_BLOCK_LOOP void SideChainFilter::runStereoCascade (SideChainFilter& first, SideChainFilter& second, float* left,
                                                         float* right, int numSamples) noexcept
{
    StereoCascade cascade (first, second);
    if (numSamples < 2 * StereoCascade::lag)
    {
        for (int i = 0; i < numSamples; ++i)
            cascade.process (left[i], right[i]);
    }
    else
    {
        // The second filter runs lag frames behind the first, both in one register of four
        // lanes; the first filter's outputs wait in a ring until the second takes them.
        for (int i = 0; i < StereoCascade::lag; ++i)
            cascade.processFirst (i, left[i], right[i]);
        cascade.beginBoth();
        for (int i = StereoCascade::lag; i < numSamples; ++i)
            cascade.processBoth (i, left[i], right[i], left[i - StereoCascade::lag], right[i - StereoCascade::lag]);
        cascade.endBoth();
        for (int i = numSamples - StereoCascade::lag; i < numSamples; ++i)
            cascade.processSecond (i, left[i], right[i]);
    }
    cascade.store();
}
#endif
