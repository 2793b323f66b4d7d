#include "BinaryResources.h"

#include "PngDecoding.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <resources/ResourceEntry.h>

namespace cmn
{
namespace
{
const orvix::resources::ResourceEntry* findFrameworkEntry (int resourceId) noexcept
{
    using namespace orvix::resources;
    return findResource (frameworkResources, numFrameworkResources, resourceId);
}

int getResourceSize (int resourceId)
{
    if (const auto* entry = findFrameworkEntry (resourceId))
        return entry->size;
    return getProductResourceSize (resourceId);
}

// TrueType, OpenType and collection signatures: FreeType would otherwise hand back a typeface
// object for any bytes, and the caller could not tell that it draws nothing.
bool looksLikeFont (const juce::MemoryBlock& block) noexcept
{
    if (block.getSize() < 12)
        return false;
    const auto* b = static_cast<const juce::uint8*> (block.getData());
    const auto tag = juce::ByteOrder::bigEndianInt (b);
    return tag == 0x00010000u || tag == 0x74727565u /* true */ || tag == 0x4f54544fu /* OTTO */ || tag == 0x74746366u /* ttcf */;
}
} // namespace

int getBinaryResourceStoredSize (int resourceId)
{
    if (const auto* entry = findFrameworkEntry (resourceId))
        return entry->storedSize;
    return getProductResourceStoredSize (resourceId);
}

const char* getBinaryResourceData (int resourceId)
{
    if (const auto* entry = findFrameworkEntry (resourceId))
        return entry->data;
    return getProductResourceData (resourceId);
}

namespace
{
bool decodeStoredResource (int resourceId, juce::MemoryBlock& out)
{
    const auto size = getResourceSize (resourceId);
    const auto storedSize = getBinaryResourceStoredSize (resourceId);
    const auto* stored = getBinaryResourceData (resourceId);
    if (size < 0 || storedSize < 0 || stored == nullptr)
        return false;
    return decodeResource (stored, storedSize, size, out);
}

/** The resources of decodeResourceAhead by id: null when the id is unassigned or its bytes are damaged.
    A future of std::async waits for its thread when it goes, so none outlives this library. Plain bytes:
    JUCE's objects would count as leaked when its leak checks run before these statics go. */
struct DecodedAhead
{
    using Bytes = std::shared_ptr<const std::vector<char>>;
    std::mutex lock;
    std::map<int, std::shared_future<Bytes>> resources;
};

DecodedAhead& getDecodedAhead()
{
    static DecodedAhead ahead;
    return ahead;
}
} // namespace

void decodeResourceAhead (int resourceId)
{
    auto& ahead = getDecodedAhead();
    const std::lock_guard<std::mutex> lock (ahead.lock);
    if (ahead.resources.count (resourceId) != 0)
        return;
    ahead.resources.emplace (resourceId, std::async (std::launch::async, [resourceId] {
                                             juce::MemoryBlock block;
                                             if (! decodeStoredResource (resourceId, block))
                                                 return DecodedAhead::Bytes();
                                             const auto* begin = static_cast<const char*> (block.getData());
                                             return std::make_shared<const std::vector<char>> (begin, begin + block.getSize());
                                         }).share());
}

bool getBinaryResource (int resourceId, juce::MemoryBlock& out)
{
    std::shared_future<DecodedAhead::Bytes> decoded;
    {
        auto& ahead = getDecodedAhead();
        const std::lock_guard<std::mutex> lock (ahead.lock);
        if (const auto found = ahead.resources.find (resourceId); found != ahead.resources.end())
            decoded = found->second;
    }
    if (! decoded.valid())
        return decodeStoredResource (resourceId, out);

    const auto& bytes = decoded.get();
    if (bytes == nullptr)
        return false; // as decoding it here would have answered (a damaged block's bytes are not handed out)
    out.replaceAll (bytes->data(), bytes->size());
    return true;
}

bool decodeResource (const char* stored, int storedSize, int size, juce::MemoryBlock& out)
{
    if (stored == nullptr || size < 0 || storedSize < 0)
        return false;

    if (storedSize == size)
    {
        out.replaceAll (stored, (size_t) size);
        return true;
    }

    // The block always ends up exactly the resource's size: a larger block left at its old size
    // would hand stale bytes beyond the resource to the caller as if they were data.
    out.setSize ((size_t) size);
    juce::MemoryInputStream source (stored, (size_t) storedSize, false);
    juce::GZIPDecompressorInputStream inflater (&source, false, juce::GZIPDecompressorInputStream::zlibFormat, (juce::int64) size);

    int total = 0;
    while (total < size)
    {
        const auto got = inflater.read (static_cast<char*> (out.getData()) + total, size - total);
        if (got <= 0)
            break;
        total += got;
    }
    return total == size;
}

namespace
{
/** PNG data by the faster reader (the same pixels), anything else by JUCE's readers. */
juce::Image decodeImage (const void* data, size_t size)
{
    if (hasPngSignature (data, size))
        return decodePngImage (data, size);
    return juce::ImageFileFormat::loadFrom (data, size);
}
} // namespace

juce::Image loadResourceImage (int resourceId)
{
    juce::MemoryBlock block;
    if (! getBinaryResource (resourceId, block) || block.getSize() == 0)
        return {};
    return decodeImage (block.getData(), block.getSize());
}

namespace
{
/** The pictures of getSharedResourceImage and the typefaces of getSharedResourceTypeface (a missing one as
    null), made at the first request for each id; deleted when JUCE shuts down, before its own statics go. */
class SharedResources : private juce::DeletedAtShutdown
{
public:
    ~SharedResources() override { clearSingletonInstance(); }

    juce::Image getImage (int resourceId)
    {
        if (auto found = decoding.find (resourceId); found != decoding.end())
        {
            images.emplace (resourceId, found->second.get());
            decoding.erase (found);
        }
        return findOrMake (images, resourceId, loadResourceImage);
    }

    void decodeImageAhead (int resourceId)
    {
        if (images.count (resourceId) == 0 && decoding.count (resourceId) == 0)
            decoding.emplace (resourceId, std::async (std::launch::async, loadResourceImage, resourceId));
    }
    juce::Typeface::Ptr getTypeface (int resourceId) { return findOrMake (typefaces, resourceId, loadResourceTypeface); }

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SharedResources)

private:
    template <typename Value, typename Make>
    static Value findOrMake (std::map<int, Value>& made, int resourceId, Make make)
    {
        auto found = made.find (resourceId);
        if (found == made.end())
            found = made.emplace (resourceId, make (resourceId)).first;
        return found->second;
    }

    std::map<int, juce::Image> images;
    std::map<int, juce::Typeface::Ptr> typefaces;
    // Pictures being decoded on threads of their own; a future of std::async waits for its thread when it goes,
    // so none outlives the singleton (and this library, when JUCE shuts down before a plug-in is unloaded).
    std::map<int, std::future<juce::Image>> decoding;
};

JUCE_IMPLEMENT_SINGLETON (SharedResources)
} // namespace

juce::Image getSharedResourceImage (int resourceId)
{
    // A plug-in wrapper may build the editor on the host's thread while it holds the message manager's lock.
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    return SharedResources::getInstance()->getImage (resourceId);
}

void decodeSharedResourceImageAhead (int resourceId)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    SharedResources::getInstance()->decodeImageAhead (resourceId);
}

namespace
{
/** The pictures of getSharedImageFromMemory, by the address of their bytes; deleted when JUCE shuts down. */
class SharedMemoryImages : private juce::DeletedAtShutdown
{
public:
    ~SharedMemoryImages() override { clearSingletonInstance(); }

    juce::Image get (const void* data, size_t size)
    {
        const std::scoped_lock lock (mutex);
        auto found = images.find ({ data, size });
        if (found == images.end())
            found = images.emplace (std::make_pair (data, size), decodeImage (data, size)).first;
        return found->second;
    }

    // Views may make their textures, and so ask for their pictures, on the OpenGL thread.
    JUCE_DECLARE_SINGLETON (SharedMemoryImages, false)

private:
    std::mutex mutex;
    std::map<std::pair<const void*, size_t>, juce::Image> images;
};

JUCE_IMPLEMENT_SINGLETON (SharedMemoryImages)
} // namespace

juce::Image getSharedImageFromMemory (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    return SharedMemoryImages::getInstance()->get (data, size);
}

juce::Typeface::Ptr loadResourceTypeface (int resourceId)
{
    juce::MemoryBlock block;
    if (! getBinaryResource (resourceId, block) || ! looksLikeFont (block))
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (block.getData(), block.getSize());
}

juce::Typeface::Ptr getSharedResourceTypeface (int resourceId)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    return SharedResources::getInstance()->getTypeface (resourceId);
}
} // namespace cmn
