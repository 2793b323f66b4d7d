#include <framework/editor/PixelBlend.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::PixelARGB premultiplied (juce::Random& random, int alpha)
{
    // Components no larger than the alpha, as in a premultiplied picture; now and then larger, as a
    // picture made by hand may have them, where the blend's clamp matters.
    const auto component = [&] { return (juce::uint8) random.nextInt (random.nextInt (8) == 0 ? 256 : alpha + 1); };
    return { (juce::uint8) alpha, component(), component(), component() };
}
} // namespace

// Every row length around the four pixels taken at a time, every alpha, clear runs and partly clear groups:
// the same pixels as JUCE's blend of each.
TEST (PixelBlend, RowsComeOutAsJUCEBlendsEachPixel)
{
    juce::Random random (11);
    for (int length = 0; length <= 19; ++length)
        for (int round = 0; round < 40; ++round)
        {
            std::vector<juce::PixelARGB> src ((size_t) length), dest ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                const auto kind = random.nextInt (4);
                const auto alpha = kind == 0 ? 0 : (kind == 1 ? 255 : random.nextInt (256));
                src[(size_t) i] = kind == 0 && random.nextBool() ? juce::PixelARGB (0, 0, 0, 0) : premultiplied (random, alpha);
                dest[(size_t) i] = premultiplied (random, random.nextInt (256));
            }
            auto expected = dest;
            for (int i = 0; i < length; ++i)
                expected[(size_t) i].blend (src[(size_t) i]);

            cmn::blendRowOver (dest.data(), src.data(), length);
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (dest[(size_t) i].getNativeARGB(), expected[(size_t) i].getNativeARGB())
                    << "pixel " << i << " of " << length << ", source " << juce::String::toHexString ((int) src[(size_t) i].getNativeARGB());
        }
}
