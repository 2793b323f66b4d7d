// The X11 declarations JUCE keeps to itself: its display connection and its table of window objects.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "EditorFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace
{
/** Hosts make Xlib thread-safe before anything else touches the display: JUCE's OpenGL threads share the
    message thread's display connection and rely on its locks, which do nothing without this first call. */
const bool xlibThreadsInitialised = XInitThreads() != 0;
} // namespace

namespace juce
{
// JUCE's table of its window objects by window (juce_linux_XWindowSystem.cpp), declared only in a header of
// its own that the module does not include.
extern XContext windowHandleXContext;
} // namespace juce

namespace orvix::test
{
//==============================================================================
EditorWindow::EditorWindow (juce::AudioProcessor& p, juce::Point<int> position)
    : processor (p)
{
    juce::ignoreUnused (xlibThreadsInitialised);

    editor.reset (processor.createEditorIfNeeded());
    if (editor == nullptr)
        return;

    window.setBounds (juce::Rectangle<int> (position.x, position.y, editor->getWidth(), editor->getHeight()));
    window.addAndMakeVisible (*editor);
    window.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    window.setVisible (true);
    pumpUntil ([this] { return window.isShowing(); }, 2000);
}

EditorWindow::~EditorWindow()
{
    close();
    window.removeFromDesktop();
}

bool EditorWindow::close (int timeoutMs)
{
    if (editor == nullptr)
        return true;
    // A close that hangs ends the test process with a message instead of waiting for the test runner's limit.
    std::mutex mutex;
    std::condition_variable done;
    bool closed = false;
    std::thread watchdog ([&] {
        std::unique_lock<std::mutex> lock (mutex);
        if (! done.wait_for (lock, std::chrono::milliseconds (juce::jmax (timeoutMs, 1000) * 4), [&] { return closed; }))
        {
            std::fprintf (stderr, "Closing the editor hangs\n");
            std::abort();
        }
    });

    const auto start = juce::Time::getMillisecondCounterHiRes();
    processor.editorBeingDeleted (editor.get());
    editor.reset();
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;

    {
        const std::lock_guard<std::mutex> lock (mutex);
        closed = true;
    }
    done.notify_one();
    watchdog.join();
    return elapsed < timeoutMs;
}

juce::Image EditorWindow::readBack()
{
    return readBackWindow (window);
}

std::vector<unsigned long> getChildWindows (juce::Component& topLevel)
{
    std::vector<unsigned long> found;
    auto* peer = topLevel.getPeer();
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    if (peer == nullptr || display == nullptr)
        return found;
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display, (::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), &root, &parent, &children, &count) != 0)
    {
        found.assign (children, children + count);
        if (children != nullptr)
            x->xFree (children);
    }
    return found;
}

bool isTiedToAWindowObject (unsigned long window)
{
    auto* display = juce::XWindowSystem::getInstance()->getDisplay();
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    XPointer object = nullptr;
    return display != nullptr && juce::X11Symbols::getInstance()->xFindContext (display, window, juce::windowHandleXContext, &object) == 0;
}

juce::Image readBackWindow (juce::Component& topLevel)
{
    auto* peer = topLevel.getPeer();
    if (peer == nullptr)
        return {};

    // Tests of other processes may put windows on the same display; the display keeps no hidden pixels.
    topLevel.toFront (false);

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    const auto handle = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    XWindowAttributes attributes {};
    juce::Image result;
    if (XGetWindowAttributes (display, handle, &attributes) != 0)
    {
        if (auto* image = XGetImage (display, handle, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height, AllPlanes, ZPixmap))
        {
            result = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                    result.setPixelAt (x, y, juce::Colour ((juce::uint32) XGetPixel (image, x, y) | 0xff000000u));
            XDestroyImage (image);
        }
    }
    XCloseDisplay (display);
    return result;
}

//==============================================================================
AudioFeeder::AudioFeeder (juce::AudioProcessor& p, double rate, int size, float levelDb)
    : juce::Thread ("test audio"),
      processor (p),
      sampleRate (rate),
      blockSize (size),
      amplitude (juce::Decibels::decibelsToGain (levelDb))
{
    processor.prepareToPlay (sampleRate, blockSize);
    startThread();
}

AudioFeeder::~AudioFeeder()
{
    stopThread (5000);
}

bool AudioFeeder::waitForBlocks (int count, int timeoutMs)
{
    const int target = blocks.load() + count;
    return pumpUntil ([this, target] { return blocks.load() >= target; }, timeoutMs);
}

void AudioFeeder::run()
{
    juce::AudioBuffer<float> buffer (juce::jmax (processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    double phase = 0.0;
    const double step = juce::MathConstants<double>::twoPi * 1000.0 / sampleRate;
    const int pauseMs = juce::jmax (1, (int) (1000.0 * blockSize / sampleRate));

    while (! threadShouldExit())
    {
        for (int i = 0; i < blockSize; ++i)
        {
            const auto sample = amplitude * (float) std::sin (phase);
            phase = std::fmod (phase + step, juce::MathConstants<double>::twoPi);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, sample);
        }
        {
            const juce::ScopedLock lock (processor.getCallbackLock());
            processor.processBlock (buffer, midi);
        }
        ++blocks;
        wait (pauseMs); // the pace of a device, so that drawing and audio overlap as they do in a host
    }
}
} // namespace orvix::test
