#include "EditorImages.h"

#include "BinaryResources.h"

#include <resources/ResourceEntry.h>

namespace cmn
{
const void* getEditorImageData (EditorImage image, size_t& size)
{
    using namespace orvix::resources;
    size = 0;
    const auto* entry = findResource (editorImages, numEditorImages, (int) image);
    // Stored raw: a table row whose sizes differ would be compressed, which these never are.
    if (entry == nullptr || entry->size != entry->storedSize)
        return nullptr;
    size = (size_t) entry->size;
    return entry->data;
}

juce::Image loadEditorImage (EditorImage image)
{
    size_t size = 0;
    const auto* data = getEditorImageData (image, size);
    return getSharedImageFromMemory (data, size);
}
} // namespace cmn
