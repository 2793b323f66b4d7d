#include <framework/processor/BinaryResources.h>
#include <resources/ResourceEntry.h>

// The product's half of the resource lookups: the framework asks here for every id it does not hold.
namespace cmn
{
namespace
{
const orvix::resources::ResourceEntry* findProductEntry (int resourceId) noexcept
{
    using namespace orvix::resources;
    return findResource (productResources, numProductResources, resourceId);
}
} // namespace

int getProductResourceSize (int resourceId)
{
    const auto* entry = findProductEntry (resourceId);
    return entry != nullptr ? entry->size : -1;
}

int getProductResourceStoredSize (int resourceId)
{
    const auto* entry = findProductEntry (resourceId);
    return entry != nullptr ? entry->storedSize : -1;
}

const char* getProductResourceData (int resourceId)
{
    const auto* entry = findProductEntry (resourceId);
    return entry != nullptr ? entry->data : nullptr;
}
} // namespace cmn
