// Blending the software components' picture over a frame read back from the GPU: JUCE's blend of each pixel
// (the plain baseline) beside cmn::blendRowOver, over rows as the components' picture has them.
#include <framework/editor/PixelBlend.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
/** Rows of a picture of thin anti-aliased lines and text over clear pixels, with a translucent panel. */
struct Rows
{
    static constexpr int width = 1024, height = 64;

    Rows()
    {
        juce::Random random (5);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const auto line = (x % 37) < 2 || (y % 16) == 0;
                const auto panel = y >= 40 && x >= 600;
                const auto alpha = line ? random.nextInt (256) : (panel ? 0x60 : 0);
                const auto c = (juce::uint8) (alpha / 2);
                src.push_back ({ (juce::uint8) alpha, c, c, c });
                dest.push_back ({ 255, (juce::uint8) random.nextInt (256), 40, 60 });
            }
    }

    std::vector<juce::PixelARGB> src, dest;
};

void PixelBlendPlain (benchmark::State& state)
{
    Rows rows;
    for (auto _ : state)
    {
        for (int y = 0; y < Rows::height; ++y)
            for (int x = 0; x < Rows::width; ++x)
                rows.dest[(size_t) (y * Rows::width + x)].blend (rows.src[(size_t) (y * Rows::width + x)]);
        benchmark::DoNotOptimize (rows.dest.data());
    }
    state.SetItemsProcessed (state.iterations() * Rows::width * Rows::height);
}

void PixelBlendRows (benchmark::State& state)
{
    Rows rows;
    for (auto _ : state)
    {
        for (int y = 0; y < Rows::height; ++y)
            cmn::blendRowOver (rows.dest.data() + y * Rows::width, rows.src.data() + y * Rows::width, Rows::width);
        benchmark::DoNotOptimize (rows.dest.data());
    }
    state.SetItemsProcessed (state.iterations() * Rows::width * Rows::height);
}
} // namespace

BENCHMARK (PixelBlendPlain);
BENCHMARK (PixelBlendRows);
