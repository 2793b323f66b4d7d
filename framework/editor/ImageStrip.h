#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace cmn
{
/** Shared handle to one decoded image strip from the embedded resources. Handles of one id share one decoded
    image through a process-wide cache that holds the entry exactly while a handle of that id lives. */
class ImageStrip
{
public:
    /** Decodes the resource's stored bytes (strips are stored uncompressed), or takes the cached image. A strip
        being decoded ahead is not waited for here: its frames are read from the PNG's header at once, and its
        picture is waited for when first asked for (getImage), which an editor does when it first paints. */
    explicit ImageStrip (int resourceId);
    ImageStrip (int resourceId, const void* pngData, size_t size);
    ImageStrip (const ImageStrip& other);
    ImageStrip& operator= (const ImageStrip& other);
    ~ImageStrip();

    int getResourceId() const noexcept { return resourceId; }
    /** The decoded image, or an empty image when decoding failed. [message thread] */
    const juce::Image& getImage() const;
    /** Whether the strip has its picture, or is being decoded ahead from data whose header is a strip's (the
        picture then comes when first asked for). Waits for nothing. */
    bool hasOrAwaitsImage() const noexcept { return image != nullptr || awaitsImage; }
    int getFrameWidth() const noexcept { return frameWidth; }
    int getFrameHeight() const noexcept { return frameHeight; }
    /** At least 1 with an image (frame sizes are always within the image), 0 without. */
    int getNumFrames() const;
    /** True when the frames are stacked (the frame is as wide as the image). */
    bool isVertical() const;

    /** [message thread] Starts decoding the embedded strips of these ids that are neither decoded nor being
        decoded, on worker threads (one core fewer than the machine has), and returns: an editor calls it
        before it makes anything else, so that its strips decode while it goes on. A handle of such an id
        made later waits for that strip only, when its picture is first asked for, and keeps it as one of its own
        decoding would. */
    static void decodeAhead (const std::vector<int>& resourceIds);

    /** [message thread] The live handles of an id (0 when the cache has no entry), for tests and diagnostics. */
    static int getCachedUseCount (int resourceId);
    /** [message thread] Whether the cache holds a decoded image for the id (waiting for one being decoded ahead). */
    static bool isImageCached (int resourceId);
    /** [message thread] Whether a strip of the id was started ahead and waits there for its first handle. */
    static bool isBeingDecoded (int resourceId);

private:
    static bool hasDecodedImage (int resourceId);
    /** Waits for the id's strip if it is being decoded ahead and puts it into the cache. */
    static void takeDecodedAhead (int resourceId);

    void decode (const void* pngData, size_t size);
    /** Takes the picture decoded ahead, waiting for it if need be. */
    void takeAwaitedImage() const;
    /** Holds a decoded picture (never null) and its frame sizes. */
    void takePicture (std::shared_ptr<juce::Image> picture, int pictureFrameWidth, int pictureFrameHeight) const;
    void retain();
    void release();

    int resourceId;
    // Filled when the handle is made, or, for a strip being decoded ahead, when its picture is first asked for.
    mutable std::shared_ptr<juce::Image> image;
    mutable bool awaitsImage = false;
    mutable int imageWidth = 0;
    mutable int imageHeight = 0;
    mutable int frameWidth = -1;
    mutable int frameHeight = -1;

    JUCE_LEAK_DETECTOR (ImageStrip)
};

/** Reads the frame size from a strip PNG's "frame_w=N" and "frame_h=N" text chunks before the first IDAT.
    Either result is -1 when absent, not positive or not a short decimal number. Never reads past size. */
void readImageStripFrameSize (const char* data, int size, int& frameWidth, int& frameHeight);
} // namespace cmn
