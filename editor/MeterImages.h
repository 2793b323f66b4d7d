#pragma once

#include <cstddef>

namespace mtr
{
/** The meter bars' pictures, carried in the program's data apart from the numbered resource table. */
enum class MeterImage
{
    levelBar = 1,   // 14 x 540, amber at the top to green at the bottom
    reducedBar = 2, // 14 x 100, red, for gain-reduction bars
};

/** The stored PNG bytes (valid for the life of the process), or null; size gets their count. */
const void* getMeterImageData (MeterImage image, size_t& size);
} // namespace mtr
