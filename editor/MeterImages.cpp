#include "MeterImages.h"

#include <resources/ResourceEntry.h>

namespace mtr
{
const void* getMeterImageData (MeterImage image, size_t& size)
{
    using namespace orvix::resources;
    size = 0;
    const auto* entry = findResource (meterImages, numMeterImages, (int) image);
    // Stored raw: a row whose sizes differ would be compressed, which these never are.
    if (entry == nullptr || entry->size != entry->storedSize)
        return nullptr;
    size = (size_t) entry->size;
    return entry->data;
}
} // namespace mtr
