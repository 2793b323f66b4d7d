/*
 * Binary search over a resource table, which therefore must be sorted by ascending id.
 */
#include "ResourceEntry.h"

#include <algorithm>

namespace orvix::resources
{
const ResourceEntry* findResource (const ResourceEntry* table, int numEntries, int resourceId) noexcept
{
    if (table == nullptr || numEntries <= 0)
        return nullptr;

    const auto* end = table + numEntries;
    const auto* found = std::lower_bound (table, end, resourceId, [] (const ResourceEntry& e, int id) { return e.id < id; });
    // With ids 10, 20 and 30, a search for 25 lands on 30 and returns null.
    return found != end && found->id == resourceId ? found : nullptr;
}
} // namespace orvix::resources
