/*
 * Compresses one block at a time: process() filters the side chain, derives two linked detector
 * inputs from it, lets runDetector() turn them into gains in dB and applies those to the main
 * signal. Filter histories and detector states carry over between calls, so blocks have to arrive
 * in order, and both buffers need two channels of equal length.
 */
#include "ReferenceEngine.h"

#include <algorithm>
#include <cmath>

namespace orvix::test
{
float ReferenceEngine::Biquad::process (int ch, float in)
{
    const double x = in;
    const double y = c.b0 * x + c.b1 * x1[ch] + c.b2 * x2[ch] - c.a1 * y1[ch] - c.a2 * y2[ch];
    // The older sample moves first, or x1 would be lost. The history stays in double; only the
    // returned value is rounded to float.
    x2[ch] = x1[ch];
    x1[ch] = x;
    y2[ch] = y1[ch];
    y1[ch] = y;
    return (float) y;
}

double ReferenceEngine::runDetector (Detector& d, std::vector<double>& values)
{
    const double n = (double) values.size();
    if (adaptive)
    {
        const double a = std::exp (-1.0 / (0.2 * sampleRate));
        // Seeding both trackers with the first sample starts the crest factor at 1 instead of
        // letting it climb from zero. The block must not be empty.
        if (d.peakSquared == 0.0)
            d.peakSquared = values[0] * values[0];
        if (d.meanSquare == 0.0)
            d.meanSquare = values[0] * values[0];
        double attackSum = 0.0, releaseSum = 0.0;
        for (double v : values)
        {
            const double q = v * v;
            d.meanSquare = a * d.meanSquare + (1.0 - a) * q;
            d.peakSquared = std::max (a * d.peakSquared + (1.0 - a) * q, q);
            const double k = d.peakSquared / d.meanSquare;
            // 0/0 gives NaN, which fails every comparison, hence the negated test.
            if (! (k > 0.0))
                continue; // both trackers 0: no crest factor, the sample counts as 0
            // For a crest factor k of 2, attack is 0.08 s and release 1 - 0.08 = 0.92 s.
            const double attack = 2.0 * 0.08 / k;
            attackSum += attack;
            releaseSum += 2.0 * 1.0 / k - attack;
        }
        d.attackTime = attackSum / n;
        d.releaseTime = releaseSum / n;
    }
    // A time of 0, as after an all-silent adaptive block, gives a coefficient of 0, so the gain
    // follows at once. Without adaptive, the caller has to set both times beforehand.
    const double attack = std::exp (-1.0 / (d.attackTime * sampleRate));
    const double release = std::exp (-1.0 / (d.releaseTime * sampleRate));
    double sum = 0.0;
    for (auto& v : values)
    {
        const double level = std::max (20.0 * std::log10 (std::max (std::abs (v), 1.0e-6)), -100.0);
        const double g = curve.computeGainDb ((float) level);
        // A falling gain uses the attack, a rising one the release.
        const double c = d.gainState > g ? attack : release;
        d.gainState = (1.0 - c) * g + c * d.gainState;
        v = d.gainState;
        sum += v;
    }
    if (! autoMakeUp)
        return 0.0;
    // The first block sets the make-up outright, later ones move it by 3 %: average gains of -6 dB
    // and then -10 dB give 6 dB and then 6.12 dB.
    d.makeUp = d.hasMakeUp ? 0.97 * d.makeUp + 0.03 * (-sum / n) : -sum / n;
    d.hasMakeUp = true;
    return d.makeUp;
}

void ReferenceEngine::process (juce::AudioBuffer<float>& main, juce::AudioBuffer<float>& sc)
{
    const int n = main.getNumSamples();
    for (auto* f : { &highPass, &lowPass })
        if (f->has_value())
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    sc.setSample (ch, i, (*f)->process (ch, sc.getSample (ch, i)));

    std::vector<double> in0 ((size_t) n), in1 ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        double a = sc.getSample (0, i), b = sc.getSample (1, i);
        double k = link;
        if (mode != 0)
        {
            const double mid = (a + b) * 0.5, side = (a - b) * 0.5;
            a = mid;
            b = side;
            // The link works in reverse for mid/side: at link 1, k is 0 and the two inputs are
            // independent, while in mode 0 both detectors hear the louder channel.
            k = 1.0 - link;
        }
        in0[(size_t) i] = std::max (std::abs (a), k * std::abs (b));
        in1[(size_t) i] = std::max (k * std::abs (a), std::abs (b));
    }

    if (mode == 0)
    {
        const double m0 = runDetector (detectors[0], in0);
        const double m1 = runDetector (detectors[1], in1);
        for (int i = 0; i < n; ++i)
        {
            main.setSample (0, i, (float) (main.getSample (0, i) * toGain (in0[(size_t) i] + m0 + makeUpDb)));
            main.setSample (1, i, (float) (main.getSample (1, i) * toGain (in1[(size_t) i] + m1 + makeUpDb)));
        }
        return;
    }

    // Modes 1 and 3 listen to mid, 2 and 4 to side; modes 1 and 4 change mid, 2 and 3 side. Mode 3
    // thus turns side down when mid is loud.
    auto& key = mode == 1 || mode == 3 ? in0 : in1;
    const double m = runDetector (detectors[0], key);
    const bool onMid = mode == 1 || mode == 4;
    for (int i = 0; i < n; ++i)
    {
        double mid = (main.getSample (0, i) + main.getSample (1, i)) * 0.5;
        double side = (main.getSample (0, i) - main.getSample (1, i)) * 0.5;
        (onMid ? mid : side) *= toGain (key[(size_t) i] + m + makeUpDb);
        main.setSample (0, i, (float) (mid + side));
        main.setSample (1, i, (float) (mid - side));
    }
}
} // namespace orvix::test
