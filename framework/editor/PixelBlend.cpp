#include "PixelBlend.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ORVIX_BLEND_SSE2 1
#endif

namespace cmn
{
void blendRowOver (juce::PixelARGB* dest, const juce::PixelARGB* src, int numPixels) noexcept
{
    int i = 0;
#if ORVIX_BLEND_SSE2
    static_assert (sizeof (juce::PixelARGB) == 4);
    const auto zero = _mm_setzero_si128();
    const auto full = _mm_set1_epi16 (0x100);

    // One pixel's components widened to 16 bits: dest x (256 - alpha) fits, and >> 8 is the blend's shift.
    const auto blendHalf = [&] (__m128i s, __m128i d) {
        auto alpha = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (s, _MM_SHUFFLE (3, 3, 3, 3)), _MM_SHUFFLE (3, 3, 3, 3));
        const auto scaled = _mm_srli_epi16 (_mm_mullo_epi16 (d, _mm_sub_epi16 (full, alpha)), 8);
        return _mm_add_epi16 (s, scaled);
    };

    for (; i + 4 <= numPixels; i += 4)
    {
        const auto s = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
        if (_mm_movemask_epi8 (_mm_cmpeq_epi32 (s, zero)) == 0xffff)
            continue; // clear: the blend leaves dest as it is

        auto* to = reinterpret_cast<__m128i*> (dest + i);
        const auto d = _mm_loadu_si128 (to);
        const auto low = blendHalf (_mm_unpacklo_epi8 (s, zero), _mm_unpacklo_epi8 (d, zero));
        const auto high = blendHalf (_mm_unpackhi_epi8 (s, zero), _mm_unpackhi_epi8 (d, zero));
        _mm_storeu_si128 (to, _mm_packus_epi16 (low, high)); // packing saturates at 255, as the blend clamps
    }
#endif
    for (; i < numPixels; ++i)
        dest[i].blend (src[i]);
}
} // namespace cmn
