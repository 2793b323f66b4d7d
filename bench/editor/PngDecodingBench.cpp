// Decoding the editor's knob strips and control-panel picture, as the first editor of a process does: JUCE's PNG
// reader (the plain baseline) beside cmn::decodePngImage. Both on one thread, all pictures one after the other.
#include <editor/OrvixCtrlPanel.h>
#include <framework/editor/PluginControlPanel.h>
#include <framework/processor/BinaryResources.h>
#include <framework/processor/PngDecoding.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{
/** The PNG bytes of every picture the first editor decodes. */
std::vector<juce::MemoryBlock> editorPictures()
{
    std::vector<juce::MemoryBlock> pictures;
    auto ids = OrvixCtrlPanel::getStripResourceIds();
    ids.push_back (cmn::PluginControlPanel::backgroundResourceId);
    std::sort (ids.begin(), ids.end());
    ids.erase (std::unique (ids.begin(), ids.end()), ids.end()); // each is decoded once per process
    for (const auto id : ids)
        if (juce::MemoryBlock block; cmn::getBinaryResource (id, block) && cmn::hasPngSignature (block.getData(), block.getSize()))
            pictures.push_back (std::move (block));
    return pictures;
}

template <typename Decode>
void decodeAll (benchmark::State& state, Decode decode)
{
    const auto pictures = editorPictures();
    double pixels = 0.0;
    for (auto _ : state)
    {
        pixels = 0.0;
        for (const auto& picture : pictures)
        {
            const auto image = decode (picture);
            pixels += (double) image.getWidth() * image.getHeight();
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }
    state.counters["pictures"] = (double) pictures.size();
    state.counters["megapixels"] = pixels * 1.0e-6;
}

void PngDecodingJuce (benchmark::State& state)
{
    decodeAll (state, [] (const juce::MemoryBlock& png) { return juce::ImageFileFormat::loadFrom (png.getData(), png.getSize()); });
}

void PngDecodingDirect (benchmark::State& state)
{
    decodeAll (state, [] (const juce::MemoryBlock& png) { return cmn::decodePngImage (png.getData(), png.getSize()); });
}
} // namespace

BENCHMARK (PngDecodingJuce)->Unit (benchmark::kMillisecond);
BENCHMARK (PngDecodingDirect)->Unit (benchmark::kMillisecond);
