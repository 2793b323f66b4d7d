/*
 * Decodes PNG bytes held in memory into a juce::Image, writing the rows straight into the image's
 * own pixels. The signature is checked first, then one pass through libpng reads the header and
 * fixes the output layout, and a second reads the rows, which are premultiplied when there is
 * alpha. Both passes share one libpng read struct and one cursor over the input, so their order is
 * fixed. A libpng error jumps back into the pass that is running, which returns false, and the
 * caller gets a null image.
 */
#include "PngDecoding.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace cmn
{
namespace
{
// Cursor over the caller's bytes, which are not copied; position never passes size.
struct MemoryReader
{
    const png_byte* data = nullptr;
    size_t size = 0;
    size_t position = 0;
};

void readFromMemory (png_structp png, png_bytep out, size_t count)
{
    auto& reader = *static_cast<MemoryReader*> (png_get_io_ptr (png));
    // Compared with what is left, so the sum of position and count cannot wrap: with size 100 and
    // position 90, a request for 20 exceeds the remaining 10 and ends in the error jump.
    if (count > reader.size - reader.position)
        png_error (png, "PNG data ends early");
    std::memcpy (out, reader.data + reader.position, count);
    reader.position += count;
}

// libpng requires that its error handler does not return; the setjmp of the pass then running
// receives the 1.
[[noreturn]] void stopDecoding (png_structp png, png_const_charp)
{
    png_longjmp (png, 1);
}

void ignoreWarning (png_structp, png_const_charp) {}

/** What the rows will hold once libpng's transforms are set. */
struct Layout
{
    png_uint_32 width = 0, height = 0;
    bool hasAlpha = false;
    bool interlaced = false;
    size_t rowBytes = 0;
};

// The two functions that call setjmp hold nothing with a destructor, so that a jump out of libpng skips none.

/** Reads the header and sets the transforms that give JUCE's pixel layout: 8 bits per channel, gray and
    palettes expanded, blue first; alpha where JUCE keeps it (an alpha channel or a transparent colour). */
bool readLayout (png_structp png, png_infop info, Layout& layout)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    png_read_info (png, info);
    int bitDepth = 0, colourType = 0, interlace = 0;
    png_get_IHDR (png, info, &layout.width, &layout.height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (bitDepth == 16)
        png_set_strip_16 (png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || bitDepth < 8)
        png_set_expand (png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb (png);

    png_bytep transparentAlphas = nullptr;
    int numTransparent = 0;
    png_color_16p transparentColour = nullptr;
    png_get_tRNS (png, info, &transparentAlphas, &numTransparent, &transparentColour);
    if (png_get_valid (png, info, PNG_INFO_tRNS) != 0)
        png_set_expand (png);
    // numTransparent stays 0 unless the file has a transparency chunk, so an opaque palette image
    // becomes RGB.
    layout.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || numTransparent != 0;
    if (layout.hasAlpha)
        png_set_add_alpha (png, 0xff, PNG_FILLER_AFTER);
    else
        png_set_strip_alpha (png);
    png_set_bgr (png);

    layout.interlaced = interlace != PNG_INTERLACE_NONE;
    if (layout.interlaced)
        png_set_interlace_handling (png);
    // Must follow the transform calls: only then does the row size describe the converted pixels.
    png_read_update_info (png, info);
    layout.rowBytes = png_get_rowbytes (png, info);
    return true;
}

/** JUCE's premultiplication of one row of blue, green, red and alpha bytes. */
void premultiplyRow (png_bytep row, png_uint_32 width) noexcept
{
    for (png_uint_32 x = 0; x < width; ++x, row += 4)
    {
        const unsigned alpha = row[3];
        // Opaque pixels are skipped because the shift would darken them: 255 at alpha 255 gives
        // 65152 >> 8 = 254. At alpha 128, 200 gives 25727 >> 8 = 100.
        for (int c = 0; c < 3; ++c)
            row[c] = alpha == 0xff ? row[c] : (png_byte) ((row[c] * alpha + 0x7f) >> 8);
    }
}

bool readRows (png_structp png, png_infop info, png_bytepp rows, const Layout& layout)
{
    if (setjmp (png_jmpbuf (png)) != 0)
        return false;

    if (layout.interlaced)
    {
        // Later passes fill in pixels among those already read, so premultiplying waits until all
        // passes are done.
        png_read_image (png, rows);
        if (layout.hasAlpha)
            for (png_uint_32 y = 0; y < layout.height; ++y)
                premultiplyRow (rows[y], layout.width);
    }
    else
    {
        // Row by row, each premultiplied while it is still in the cache.
        for (png_uint_32 y = 0; y < layout.height; ++y)
        {
            png_read_row (png, rows[y], nullptr);
            if (layout.hasAlpha)
                premultiplyRow (rows[y], layout.width);
        }
    }
    // Reads on to the end of the file, so an error after the last row still fails the decoding.
    png_read_end (png, info);
    return true;
}

struct ReadStruct
{
    ReadStruct()
    {
        png = png_create_read_struct (PNG_LIBPNG_VER_STRING, nullptr, stopDecoding, ignoreWarning);
        if (png != nullptr)
            info = png_create_info_struct (png);
    }

    ~ReadStruct()
    {
        if (png != nullptr)
            png_destroy_read_struct (&png, info != nullptr ? &info : nullptr, nullptr);
    }

    png_structp png = nullptr;
    png_infop info = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ReadStruct)
};
} // namespace

bool hasPngSignature (const void* data, size_t size) noexcept
{
    return data != nullptr && size >= 8 && std::memcmp (data, "\x89PNG\r\n\x1a\n", 8) == 0;
}

juce::Image decodePngImage (const void* data, size_t size)
{
    if (! hasPngSignature (data, size))
        return {};

    ReadStruct read;
    if (read.png == nullptr || read.info == nullptr)
        return {};
    // Starts at 0 since the signature was only looked at, and libpng reads it again.
    MemoryReader reader { static_cast<const png_byte*> (data), size, 0 };
    png_set_read_fn (read.png, &reader, readFromMemory);

    Layout layout;
    if (! readLayout (read.png, read.info, layout) || layout.width == 0 || layout.height == 0
        || layout.width > (png_uint_32) std::numeric_limits<int>::max() || layout.height > (png_uint_32) std::numeric_limits<int>::max())
        return {};
    const auto pixelBytes = layout.hasAlpha ? 4u : 3u;
    // Guards the writes into the image: 100 pixels with alpha must take exactly 400 bytes.
    if (layout.rowBytes != (size_t) layout.width * pixelBytes)
        return {};

    // Every pixel is written below, so the picture starts uncleared.
    juce::Image image (layout.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, (int) layout.width, (int) layout.height, false);
    image.getProperties()->set ("originalImageHadAlpha", image.hasAlphaChannel());
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        // libpng writes packed pixels, so an image type with another spacing is refused.
        if (pixels.pixelStride != (int) pixelBytes)
            return {};
        // One pointer per line, as lines may be padded; held here, outside the setjmp functions,
        // so it is freed on failure too.
        std::vector<png_bytep> rows (layout.height);
        for (png_uint_32 y = 0; y < layout.height; ++y)
            rows[y] = pixels.getLinePointer ((int) y);
        if (! readRows (read.png, read.info, rows.data(), layout))
            return {};
    }
    return image;
}
} // namespace cmn
