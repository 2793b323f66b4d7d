#include "ImageStrip.h"

#include <framework/processor/BinaryResources.h>
#include <framework/processor/PngDecoding.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>

namespace cmn
{
namespace
{
/** One cached strip: plain data with its use count, so that dropping a record never calls back into the cache. */
struct CachedStrip
{
    std::shared_ptr<juce::Image> image;
    int frameWidth = -1;
    int frameHeight = -1;
    int useCount = 0;
    const void* source = nullptr; // the bytes it was decoded from
    size_t sourceSize = 0;
};

/** Allocated once and never destroyed, so that a handle released during static destruction still finds it. */
std::map<int, CachedStrip>& getCache()
{
    static auto* cache = new std::map<int, CachedStrip>();
    return *cache;
}

CachedStrip decodeStrip (const void* pngData, size_t size);

/** Strips decoded by worker threads while the editor that asked for them goes on with its other work
    (choosing its OpenGL configuration, loading its fonts, making its panels): a handle whose picture is asked
    for before its strip is done waits for that strip alone. */
struct AheadBatch
{
    AheadBatch (std::vector<int> resourceIds, size_t numWorkers)
        : ids (std::move (resourceIds)), results (ids.size()), done (ids.size(), false), taken (ids.size(), false)
    {
        for (size_t i = 0; i < numWorkers; ++i)
            workers.emplace_back ([this] { work(); });
    }

    ~AheadBatch()
    {
        for (auto& worker : workers)
            worker.join();
    }

    /** The index of an id still to be handed out, or -1. */
    int find (int resourceId) const
    {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == resourceId && ! taken[i])
                return (int) i;
        return -1;
    }

    /** Waits for the strip at this index and hands it out (an empty record when it did not decode). While
        strips nobody has started remain, the caller decodes them instead of waiting, as a worker would: on
        a machine with few cores its strip is then ready as soon as it would have been without workers. */
    CachedStrip take (int index)
    {
        const auto isDone = [&] {
            const std::scoped_lock lock (mutex);
            return done[(size_t) index];
        };
        while (! isDone() && decodeNext())
        {
        }
        std::unique_lock lock (mutex);
        finished.wait (lock, [&] { return done[(size_t) index]; });
        taken[(size_t) index] = true;
        return std::move (results[(size_t) index]);
    }

    bool allTaken() const { return std::all_of (taken.begin(), taken.end(), [] (bool t) { return t; }); }

private:
    // Decoding touches nothing shared (JUCE's software images and its PNG reader keep no state between calls).
    void work()
    {
        while (decodeNext())
        {
        }
    }

    /** Decodes the next strip nobody has started, if there is one. */
    bool decodeNext()
    {
        const auto i = next++;
        if (i >= ids.size())
            return false;
        auto strip = decodeStrip (getBinaryResourceData (ids[i]), (size_t) getBinaryResourceStoredSize (ids[i]));
        {
            const std::scoped_lock lock (mutex);
            results[i] = std::move (strip);
            done[i] = true;
        }
        finished.notify_all();
        return true;
    }

    const std::vector<int> ids;
    std::vector<CachedStrip> results; // guarded by mutex
    std::vector<bool> done;           // guarded by mutex
    std::vector<bool> taken;          // message thread only
    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<size_t> next { 0 };
    std::vector<std::thread> workers;
};

/** The strips being decoded ahead, batch by batch; allocated once and never destroyed, as the cache. [message thread] */
std::vector<std::unique_ptr<AheadBatch>>& getBatches()
{
    static auto* batches = new std::vector<std::unique_ptr<AheadBatch>>();
    return *batches;
}

/** Decoded strips outlive their handles, so that an editor opened again decodes nothing; this drops
    the ones nobody holds when JUCE shuts down, before JUCE's own statics go. */
class UnusedStripsDropper : private juce::DeletedAtShutdown
{
public:
    static void makeSureOneExists()
    {
        if (! exists)
            new UnusedStripsDropper();
    }

    ~UnusedStripsDropper() override
    {
        getBatches().clear(); // waits for strips still decoding: their threads run this library's code
        auto& cache = getCache();
        for (auto it = cache.begin(); it != cache.end();)
            it = it->second.useCount <= 0 ? cache.erase (it) : std::next (it);
        exists = false;
    }

private:
    UnusedStripsDropper() { exists = true; }
    static inline bool exists = false;
};

/** The decimal number at the very end of the text, negated by a '-' right before it; 0 without digits or when
    it has more digits than any frame size can. */
int parseTrailingInteger (const char* text, size_t length)
{
    constexpr size_t maxDigits = 6;
    size_t first = length;
    while (first > 0 && text[first - 1] >= '0' && text[first - 1] <= '9')
        --first;
    const auto digits = length - first;
    if (digits == 0 || digits > maxDigits)
        return 0;
    int value = 0;
    for (auto i = first; i < length; ++i)
        value = value * 10 + (text[i] - '0');
    return first > 0 && text[first - 1] == '-' ? -value : value;
}

bool contains (const char* text, size_t length, const char* word)
{
    const auto wordLength = std::strlen (word);
    for (size_t i = 0; i + wordLength <= length; ++i)
        if (std::memcmp (text + i, word, wordLength) == 0)
            return true;
    return false;
}

juce::uint32 readBigEndian (const char* p)
{
    return juce::ByteOrder::bigEndianInt (p);
}

/** Whether the data carries the exact eight-byte signature and every chunk up to IEND is complete and matches
    its CRC: strips are PNG files, and a damaged one is no strip, whatever libpng would make of it. */
bool isWellFormedPng (const char* data, size_t size)
{
    if (! hasPngSignature (data, size))
        return false;
    size_t pos = 8;
    while (size - pos >= 12)
    {
        const auto length = (size_t) readBigEndian (data + pos);
        if (length > size - pos - 12)
            return false;
        const auto* typeAndData = reinterpret_cast<const Bytef*> (data + pos + 4);
        if (crc32 (0, typeAndData, (uInt) (length + 4)) != readBigEndian (data + pos + 8 + length))
            return false;
        if (std::memcmp (data + pos + 4, "IEND", 4) == 0)
            return true;
        pos += length + 12;
    }
    return false;
}

/** The frame size of a strip of this image size: the one its data gives, or, where that does not fit the
    image (it cannot be right), the whole image that way. */
void fitFrameSize (const void* pngData, size_t size, int imageWidth, int imageHeight, int& frameWidth, int& frameHeight)
{
    readImageStripFrameSize (static_cast<const char*> (pngData), (int) size, frameWidth, frameHeight);
    frameWidth = frameWidth <= 0 || frameWidth > imageWidth ? imageWidth : frameWidth;
    frameHeight = frameHeight <= 0 || frameHeight > imageHeight ? imageHeight : frameHeight;
}

/** The picture's size as the PNG's first chunk (IHDR) gives it, without decoding: false when the data does not
    start as a PNG does. */
bool readPngSize (const void* pngData, size_t size, int& width, int& height)
{
    constexpr size_t headerEnd = 8 + 8 + 8; // signature, the chunk's length and type, width and height
    const auto* data = static_cast<const char*> (pngData);
    if (pngData == nullptr || size < headerEnd || ! hasPngSignature (data, size) || std::memcmp (data + 12, "IHDR", 4) != 0)
        return false;
    const auto w = readBigEndian (data + 16), h = readBigEndian (data + 20);
    constexpr juce::uint32 largest = 1u << 16; // as large as any strip can be
    if (w == 0 || h == 0 || w > largest || h > largest)
        return false;
    width = (int) w;
    height = (int) h;
    return true;
}

/** Decodes strip data into a record held by nobody yet: an empty record when the data is not a well-formed
    PNG or does not decode. Touches nothing shared. */
CachedStrip decodeStrip (const void* pngData, size_t size)
{
    CachedStrip strip;
    if (pngData == nullptr || size == 0 || size > (size_t) std::numeric_limits<int>::max()
        || ! isWellFormedPng (static_cast<const char*> (pngData), size))
        return strip;
    auto decoded = std::make_shared<juce::Image> (decodePngImage (pngData, size));
    if (! decoded->isValid())
        return strip;
    fitFrameSize (pngData, size, decoded->getWidth(), decoded->getHeight(), strip.frameWidth, strip.frameHeight);
    strip.image = std::move (decoded);
    strip.source = pngData;
    strip.sourceSize = size;
    return strip;
}
} // namespace

void readImageStripFrameSize (const char* data, int size, int& frameWidth, int& frameHeight)
{
    frameWidth = -1;
    frameHeight = -1;
    constexpr int signatureSize = 8, headerSize = 8, crcSize = 4;
    if (data == nullptr || size < signatureSize)
        return;
    if ((juce::uint8) data[0] != 0x89 || data[1] != 'P' || data[2] != 'N' || data[3] != 'G')
        return;

    const auto end = (size_t) size;
    size_t pos = signatureSize;
    while (end - pos >= (size_t) headerSize)
    {
        const auto length = (size_t) readBigEndian (data + pos);
        const char* type = data + pos + 4;
        if (std::memcmp (type, "IDAT", 4) == 0)
            return;
        // A chunk that claims more than what is left ends the search (all in size_t, so nothing wraps).
        if (length > end - pos - headerSize || end - pos - headerSize - length < (size_t) crcSize)
            return;

        if (std::memcmp (type, "tEXt", 4) == 0)
        {
            const char* text = data + pos + headerSize;
            const auto* nul = static_cast<const char*> (std::memchr (text, 0, length));
            const auto textLength = nul != nullptr ? (size_t) (nul - text) : length;
            const auto value = parseTrailingInteger (text, textLength);
            if (contains (text, textLength, "frame_w"))
                frameWidth = value > 0 ? value : -1;
            else if (contains (text, textLength, "frame_h"))
                frameHeight = value > 0 ? value : -1;
        }

        if (frameWidth > 0 && frameHeight > 0)
            return;
        pos += headerSize + length + crcSize;
    }
}

ImageStrip::ImageStrip (int id)
    : ImageStrip (id, getBinaryResourceData (id), (size_t) juce::jmax (0, getBinaryResourceStoredSize (id)))
{
}

ImageStrip::ImageStrip (int id, const void* pngData, size_t size)
    : resourceId (id)
{
    // Its own embedded strip, still with the workers: the frames now, the picture when first asked for.
    if (pngData != nullptr && pngData == getBinaryResourceData (id) && ! hasDecodedImage (id) && isBeingDecoded (id)
        && readPngSize (pngData, size, imageWidth, imageHeight))
    {
        awaitsImage = true;
        fitFrameSize (pngData, size, imageWidth, imageHeight, frameWidth, frameHeight);
        retain();
        return;
    }

    takeDecodedAhead (id);
    auto& cache = getCache();
    const auto found = cache.find (id);
    // A strip nobody holds is kept only for the embedded resource it came from, whose bytes never
    // change: other bytes under the same id are decoded afresh.
    const auto isSameEmbeddedData = [&] (const CachedStrip& record) {
        return record.source == pngData && record.sourceSize == size && pngData == getBinaryResourceData (id);
    };
    if (found != cache.end() && found->second.image != nullptr
        && (found->second.useCount > 0 || isSameEmbeddedData (found->second)))
    {
        takePicture (found->second.image, found->second.frameWidth, found->second.frameHeight);
    }
    else
    {
        if (found != cache.end() && found->second.useCount <= 0)
            cache.erase (found); // decoded from other bytes and held by nobody
        decode (pngData, size);
    }
    retain();
}

void ImageStrip::decode (const void* pngData, size_t size)
{
    auto decoded = decodeStrip (pngData, size);
    if (decoded.image == nullptr)
        return;
    takePicture (decoded.image, decoded.frameWidth, decoded.frameHeight);
    UnusedStripsDropper::makeSureOneExists();
    auto& record = getCache()[resourceId];
    decoded.useCount = record.useCount;
    record = decoded;
}

void ImageStrip::decodeAhead (const std::vector<int>& resourceIds)
{
    // Only embedded strips neither decoded nor being decoded, each once, the largest first.
    std::vector<int> ids;
    for (const auto id : resourceIds)
        if (! hasDecodedImage (id) && ! isBeingDecoded (id) && std::find (ids.begin(), ids.end(), id) == ids.end()
            && getBinaryResourceData (id) != nullptr && getBinaryResourceStoredSize (id) > 0)
            ids.push_back (id);
    if (ids.empty())
        return;
    std::sort (ids.begin(), ids.end(), [] (int a, int b) { return getBinaryResourceStoredSize (a) > getBinaryResourceStoredSize (b); });

    // One core stays with the calling thread, which goes on making the editor.
    const auto numWorkers = std::min<size_t> (ids.size(), (size_t) juce::jmax (1, juce::SystemStats::getNumCpus() - 1));
    UnusedStripsDropper::makeSureOneExists(); // which waits for the workers when JUCE shuts down
    getBatches().push_back (std::make_unique<AheadBatch> (std::move (ids), numWorkers));
}

bool ImageStrip::isBeingDecoded (int id)
{
    const auto& batches = getBatches();
    return std::any_of (batches.begin(), batches.end(), [id] (const auto& batch) { return batch->find (id) >= 0; });
}

void ImageStrip::takeDecodedAhead (int id)
{
    auto& batches = getBatches();
    for (auto it = batches.begin(); it != batches.end(); ++it)
    {
        const auto index = (*it)->find (id);
        if (index < 0)
            continue;
        auto decoded = (*it)->take (index);
        if ((*it)->allTaken())
            batches.erase (it); // its workers are done
        if (decoded.image != nullptr && ! hasDecodedImage (id))
        {
            auto& record = getCache()[id];
            decoded.useCount = record.useCount;
            record = std::move (decoded);
        }
        return;
    }
}

ImageStrip::ImageStrip (const ImageStrip& other)
    : resourceId (other.resourceId), image (other.image), awaitsImage (other.awaitsImage), imageWidth (other.imageWidth),
      imageHeight (other.imageHeight), frameWidth (other.frameWidth), frameHeight (other.frameHeight)
{
    retain();
}

ImageStrip& ImageStrip::operator= (const ImageStrip& other)
{
    if (this != &other)
    {
        ImageStrip copy (other); // retains first, so assigning a handle of the same id never empties the entry
        release();
        resourceId = copy.resourceId;
        image = copy.image;
        awaitsImage = copy.awaitsImage;
        imageWidth = copy.imageWidth;
        imageHeight = copy.imageHeight;
        frameWidth = copy.frameWidth;
        frameHeight = copy.frameHeight;
        retain();
    }
    return *this;
}

ImageStrip::~ImageStrip()
{
    release();
}

const juce::Image& ImageStrip::getImage() const
{
    if (awaitsImage)
        takeAwaitedImage();
    static const juce::Image none;
    return image != nullptr ? *image : none;
}

void ImageStrip::takeAwaitedImage() const
{
    awaitsImage = false;
    takeDecodedAhead (resourceId);
    const auto& cache = getCache();
    const auto found = cache.find (resourceId);
    if (found != cache.end() && found->second.image != nullptr)
    {
        // The same picture and frames as the header gave: decoded from the same bytes.
        takePicture (found->second.image, found->second.frameWidth, found->second.frameHeight);
    }
    else
    {
        // It did not decode: a strip without a picture, as a handle that decoded it itself would be.
        imageWidth = imageHeight = 0;
        frameWidth = frameHeight = -1;
    }
}

void ImageStrip::takePicture (std::shared_ptr<juce::Image> picture, int pictureFrameWidth, int pictureFrameHeight) const
{
    image = std::move (picture);
    imageWidth = image->getWidth();
    imageHeight = image->getHeight();
    frameWidth = pictureFrameWidth;
    frameHeight = pictureFrameHeight;
}

bool ImageStrip::isVertical() const
{
    return imageWidth > 0 && imageWidth == frameWidth;
}

int ImageStrip::getNumFrames() const
{
    if (imageWidth <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return 0;
    return isVertical() ? imageHeight / frameHeight : imageWidth / frameWidth;
}

void ImageStrip::retain()
{
    ++getCache()[resourceId].useCount;
}

void ImageStrip::release()
{
    auto& cache = getCache();
    auto found = cache.find (resourceId);
    if (found == cache.end())
        return;
    if (found->second.image == nullptr && found->second.useCount < 2)
        cache.erase (found); // nothing decoded to keep
    else
        found->second.useCount = juce::jmax (0, found->second.useCount - 1); // the decoded strip stays for the next handle
}

int ImageStrip::getCachedUseCount (int id)
{
    const auto& cache = getCache();
    const auto found = cache.find (id);
    return found != cache.end() ? found->second.useCount : 0;
}

bool ImageStrip::isImageCached (int id)
{
    takeDecodedAhead (id);
    return hasDecodedImage (id);
}

bool ImageStrip::hasDecodedImage (int id)
{
    const auto& cache = getCache();
    const auto found = cache.find (id);
    return found != cache.end() && found->second.image != nullptr;
}
} // namespace cmn
