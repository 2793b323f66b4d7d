#include "FontScanAhead.h"

#include "NanoVGFontFaces.h"
#include "framework/processor/BinaryResources.h"

#include <juce_graphics/juce_graphics.h>

#include <future>
#include <mutex>

namespace cmn
{
namespace
{
struct FontScan
{
    std::mutex lock;
    bool closed = false;               // a typeface may be in use: no scan may start
    std::shared_future<void> scanning; // kept once started: one scan per process
};

FontScan& getFontScan()
{
    static FontScan scan;
    return scan;
}
} // namespace

bool startFontScanAhead()
{
    auto& scan = getFontScan();
    const std::lock_guard<std::mutex> lock (scan.lock);
    if (scan.closed || scan.scanning.valid())
        return false;
    // Listing the families makes JUCE's font list, which scans the system's font folders as it is made.
    scan.scanning = std::async (std::launch::async, [] { juce::Font::findAllTypefaceNames(); }).share();
    return true;
}

bool hasFontScanAheadStarted()
{
    auto& scan = getFontScan();
    const std::lock_guard<std::mutex> lock (scan.lock);
    return scan.scanning.valid();
}

namespace
{
void waitForScan (bool closeScans)
{
    auto& scan = getFontScan();
    std::shared_future<void> scanning;
    {
        const std::lock_guard<std::mutex> lock (scan.lock);
        scan.closed = scan.closed || closeScans;
        scanning = scan.scanning;
    }
    if (scanning.valid())
        scanning.get();
}
} // namespace

void waitForFontScanAhead()
{
    waitForScan (true);
}

void finishFontScanAhead()
{
    waitForScan (false);
}

void decodeEditorFontsAhead()
{
    decodeResourceAhead (juce::NanoVGFontFaces::regularResourceId);
    decodeResourceAhead (juce::NanoVGFontFaces::boldResourceId);
}
} // namespace cmn
