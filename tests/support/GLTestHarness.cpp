/*
 * Gives tests an OpenGL context on a small desktop window and turns what they draw into images
 * they can compare. Drawing is wrapped as a job for the OpenGL thread, rendered into an offscreen
 * target and copied back, while the calling thread pumps JUCE's message loop until the job is done
 * or time runs out. The target and the NanoVG context are made on first use inside such jobs, kept
 * for later ones and freed when the context closes. The remaining helpers save pictures and
 * compare them, pixel by pixel, with each other or with reference files.
 */
#include "GLTestHarness.h"

#include <gtest/gtest.h>

#include <iostream>
#include <mutex>

using namespace juce::gl;

namespace orvix::test
{
/** A framebuffer with a colour texture and a combined 24-bit depth, 8-bit stencil buffer. */
class GLTestHarness::Target
{
public:
    Target (juce::OpenGLContext& context, int w, int h)
        : width (w), height (h)
    {
        // On failure complete stays false and depthStencil stays 0, so isUsable reports it and the
        // destructor has nothing to delete.
        if (! frameBuffer.initialise (context, w, h))
            return;
        frameBuffer.makeCurrentRenderingTarget();
        glGenRenderbuffers (1, &depthStencil);
        glBindRenderbuffer (GL_RENDERBUFFER, depthStencil);
        glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        // The one renderbuffer serves as both depth and stencil. It has to be attached while the
        // framebuffer is bound, and before the completeness check below.
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil);
        complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        frameBuffer.releaseAsRenderingTarget();
    }

    ~Target()
    {
        if (depthStencil != 0)
            glDeleteRenderbuffers (1, &depthStencil);
    }

    bool isUsable() const noexcept { return complete; }

    // renderFrame compares these with the requested size to decide whether the target can be used
    // again.
    const int width, height;
    juce::OpenGLFrameBuffer frameBuffer;

private:
    GLuint depthStencil = 0;
    bool complete = false;
};

namespace
{
/** Shared between a waiting test and its GL job, so that a job that timed out never runs late. */
struct JobState
{
    // Held for the whole run of the job, so whoever gets it knows the job has either not begun or
    // has ended.
    std::mutex mutex;
    bool cancelled = false;
    // Atomic because the waiting test polls it without taking the mutex.
    std::atomic<bool> done { false };
};
} // namespace

GLTestHarness::GLTestHarness (int windowWidth, int windowHeight, int timeoutMs)
    : window (std::make_unique<juce::Component>()),
      fontFaces (new juce::NanoVGFontFaces())
{
    window->setBounds (0, 0, windowWidth, windowHeight);
    window->addToDesktop (0);
    window->setVisible (true);

    juce::OpenGLPixelFormat format (8, 8, 16, 8);
    format.multisamplingLevel = 0;
    context.setPixelFormat (format);
    context.setOpenGLVersionRequired (juce::OpenGLContext::openGL3_2);
    context.setRenderer (this);
    context.setContinuousRepainting (false);
    context.setComponentPaintingEnabled (false);
    // The format, version and renderer are set before this call because attaching is what starts
    // the creation of the native context.
    context.attachTo (*window);

    // Continuous repainting is off, so each poll asks for another repaint until
    // newOpenGLContextCreated has set the flag. A time-out is not reported here.
    waitUntil ([this] {
        if (! contextCreated.load())
            context.triggerRepaint();
        return contextCreated.load();
    },
               timeoutMs);
}

GLTestHarness::~GLTestHarness()
{
    context.detach(); // closes on the OpenGL thread: openGLContextClosing frees our GL objects
    // The component goes only after the context has been detached from it.
    window = nullptr;
}

void GLTestHarness::newOpenGLContextCreated()
{
    contextCreated = true;
    // As the render manager does: a context JUCE leaves current on the shared OpenGL thread after creating it
    // crashes Mesa there once it is closed. Jobs make it current again.
    juce::OpenGLContext::deactivateCurrentContext();
}

void GLTestHarness::openGLContextClosing()
{
    // Both own OpenGL objects, which can only be deleted while their context still exists.
    target = nullptr;
    graphicsContext = nullptr;
}

juce::NanoVGGraphicsContext& GLTestHarness::getGraphicsContext()
{
    // Created late because its constructor needs an active OpenGL context; render therefore calls
    // this from inside its job.
    if (graphicsContext == nullptr)
        graphicsContext = std::make_unique<juce::NanoVGGraphicsContext> (context, fontFaces);
    return *graphicsContext;
}

bool GLTestHarness::runOnGLThread (std::function<void (juce::OpenGLContext&)> job, int timeoutMs)
{
    if (! isReady())
        return false;

    // Shared ownership keeps the state alive for a queued job that is reached after this call has
    // timed out and returned.
    auto state = std::make_shared<JobState>();
    // The final false makes the call return without waiting, which leaves this thread free to pump
    // messages in waitUntil.
    context.executeOnGLThread ([state, job = std::move (job)] (juce::OpenGLContext& c) {
        // Checking the flag and running the job under one lock leaves no gap in which the caller
        // could cancel a job that is about to start.
        const std::scoped_lock lock (state->mutex);
        if (state->cancelled)
            return;
        job (c);
        state->done = true;
    },
                               false);

    if (waitUntil ([&state] { return state->done.load(); }, timeoutMs))
        return true;

    const std::scoped_lock lock (state->mutex); // waits for a job that is running right now
    state->cancelled = true;
    // True when the job finished between the time-out and the lock. Otherwise it has been
    // cancelled and will not run, so what it captured by reference may go out of scope.
    return state->done.load();
}

juce::Image GLTestHarness::render (int width, int height, std::function<void (juce::NanoVGGraphicsContext&)> draw,
                                   juce::Colour clearColour)
{
    // Adds the NanoVG frame around the drawing; renderGL passes its function on bare, so that one
    // issues its own OpenGL calls.
    return renderFrame (width, height, clearColour, [this, width, height, draw = std::move (draw)] (juce::OpenGLContext&) {
        auto& g = getGraphicsContext();
        g.beginFrame (width, height);
        draw (g);
        g.endFrame();
    });
}

juce::Image GLTestHarness::renderGL (int width, int height, std::function<void (juce::OpenGLContext&)> draw,
                                     juce::Colour clearColour)
{
    return renderFrame (width, height, clearColour, std::move (draw));
}

juce::Image GLTestHarness::renderFrame (int width, int height, juce::Colour clearColour,
                                        std::function<void (juce::OpenGLContext&)> draw)
{
    // Read below only once the job has reported itself done, so the image needs no lock of its
    // own.
    auto result = std::make_shared<juce::Image>();
    const auto ran = runOnGLThread ([this, result, width, height, clearColour, draw = std::move (draw)] (juce::OpenGLContext& c) {
        if (target == nullptr || target->width != width || target->height != height)
        {
            // Frees the old target before the new one is allocated, so the two never take up
            // memory together.
            target = nullptr;
            target = std::make_unique<Target> (c, width, height);
        }
        // The job still counts as done, but the image stays invalid, which is how callers learn
        // that there was no target.
        if (! target->isUsable())
            return;

        target->frameBuffer.makeCurrentRenderingTarget();
        glViewport (0, 0, width, height);
        glClearColor (clearColour.getFloatRed(), clearColour.getFloatGreen(), clearColour.getFloatBlue(), clearColour.getFloatAlpha());
        // The target is reused between calls, so colour, depth and stencil left by the previous
        // picture have to go.
        glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        draw (c);
        glFinish();
        *result = readPixels (width, height);
        target->frameBuffer.releaseAsRenderingTarget();
    },
                                    defaultTimeoutMs);
    return ran ? *result : juce::Image();
}

juce::Image GLTestHarness::readPixels (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::HeapBlock<juce::uint8> rows ((size_t) width * (size_t) height * 4);
    // A row of 4-byte pixels is already a multiple of four, so OpenGL adds no padding and the
    // buffer size above is exact.
    glPixelStorei (GL_PACK_ALIGNMENT, 4);
    // BGRA bytes are JUCE's ARGB pixels in memory; both hold premultiplied colour.
    glReadPixels (0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.get());

    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    // In a picture 3 rows high, y = 0 takes row 2 of the buffer and y = 2 takes row 0. Copying
    // line by line also allows for a line stride wider than the pixels.
    for (int y = 0; y < height; ++y) // GL's first row is the bottom one
        memcpy (pixels.getLinePointer (y), rows.get() + (size_t) (height - 1 - y) * (size_t) width * 4, (size_t) width * 4);
    return image;
}

juce::Image GLTestHarness::captureFrame (juce::Render3DManager& manager, int timeoutMs)
{
    struct Capture
    {
        std::mutex mutex;
        juce::Image image;
        std::atomic<bool> done { false };
    };
    // The callback holds its own reference, so a frame that arrives after the time-out still has
    // somewhere to go.
    auto capture = std::make_shared<Capture>();
    manager.captureNextFrame ([capture] (juce::Image frame) {
        const std::scoped_lock lock (capture->mutex);
        capture->image = std::move (frame);
        capture->done = true;
    });
    if (! waitUntil ([&capture] { return capture->done.load(); }, timeoutMs))
        return {};
    // The flag is set while the callback holds the lock, so this waits until the callback has let
    // go of the image.
    const std::scoped_lock lock (capture->mutex);
    return capture->image;
}

bool GLTestHarness::waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // time-out of 0.
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= end)
            return false;
        // Dispatches messages in slices of about 2 ms. Call this from the message thread, as
        // sleeping instead would hold up the events being waited for.
        mm->runDispatchLoopUntil (2);
    }
    return true;
}

juce::File GLTestHarness::saveImage (const juce::Image& image, const juce::String& name)
{
    const juce::File base (juce::SystemStats::getEnvironmentVariable ("ORVIX_TEST_TMP", "/tmp"));
    auto folder = base.getChildFile ("gl-images");
    folder.createDirectory();
    auto file = folder.getChildFile (juce::File::createLegalFileName (name) + ".png");
    // FileOutputStream appends to an existing file, which would leave the old picture in front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (out.openedOk() && image.isValid())
        juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

void GLTestHarness::saveIfFailed (const juce::Image& image, const juce::String& name)
{
    if (! ::testing::Test::HasFailure())
        return;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Puts suite and test name in front: suite "Knob", test "Draws" and name "on" give
    // "Knob.Draws-on".
    const auto prefix = info != nullptr ? juce::String (info->test_suite_name()) + "." + info->name() + "-" : juce::String();
    const auto file = saveImage (image, prefix + name);
    std::cerr << "  image saved to " << file.getFullPathName() << std::endl;
}

bool GLTestHarness::isNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // The channel values are promoted to int, so a difference can go negative before abs. The
    // limit is inclusive: with a tolerance of 8, 120 against 128 is near and 129 is not.
    return std::abs (actual.getRed() - expected.getRed()) <= tolerance
           && std::abs (actual.getGreen() - expected.getGreen()) <= tolerance
           && std::abs (actual.getBlue() - expected.getBlue()) <= tolerance
           && std::abs (actual.getAlpha() - expected.getAlpha()) <= tolerance;
}

int GLTestHarness::countDifferences (const juce::Image& a, const juce::Image& b, int tolerance)
{
    // Both images must have the same size and pixel layout, because the loops use the first one's
    // measures for both. These checks act only in debug builds.
    jassert (a.getBounds() == b.getBounds());
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    jassert (pa.pixelStride == pb.pixelStride);
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        const auto* ra = pa.getLinePointer (y);
        const auto* rb = pb.getLinePointer (y);
        for (int x = 0; x < a.getWidth() * pa.pixelStride; x += pa.pixelStride)
            for (int c = 0; c < juce::jmin (4, pa.pixelStride); ++c)
                if (std::abs ((int) ra[x + c] - (int) rb[x + c]) > tolerance)
                {
                    ++count;
                    // Leaves the channel loop, so a pixel that differs in several channels is
                    // counted once.
                    break;
                }
    }
    return count;
}

::testing::AssertionResult GLTestHarness::matchesReference (const juce::Image& image, const juce::String& relativePath)
{
    if (! image.isValid())
        return ::testing::AssertionFailure() << "no picture to compare with " << relativePath;

    const auto file = juce::File (ORVIX_TESTS_SOURCE_DIR).getChildFile (relativePath);
    const auto reference = juce::ImageFileFormat::loadFrom (file);
    // A missing or unreadable reference is replaced by the current picture, yet the test fails, so
    // a new reference can't pass unseen. The next run compares against it.
    if (! reference.isValid())
    {
        file.getParentDirectory().createDirectory();
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
        return ::testing::AssertionFailure() << "no reference yet: wrote " << file.getFullPathName() << "; look at it, then check it in";
    }

    if (reference.getBounds() != image.getBounds())
        return ::testing::AssertionFailure() << "size " << image.getWidth() << "x" << image.getHeight() << " against the reference's "
                                             << reference.getWidth() << "x" << reference.getHeight();

    constexpr int tolerance = 8;
    int differing = 0;
    juce::Point<int> first { -1, -1 };
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! isNear (image.getPixelAt (x, y), reference.getPixelAt (x, y), tolerance))
            {
                // The old value is 0 only at the first mismatch in row order, whose position goes
                // into the failure message.
                if (differing++ == 0)
                    first = { x, y };
            }

    const auto total = image.getWidth() * image.getHeight();
    // Passes while at most 1% of the pixels differ: of 20000, 200 pass and 201 fail. A picture
    // under 100 pixels has to match everywhere within the tolerance.
    if (differing * 100 <= total)
        return ::testing::AssertionSuccess() << differing << " of " << total << " pixels differ";

    // Keeps the failing picture under the reference's name, so "knob.png" leaves "knob-actual.png"
    // in the image folder.
    saveImage (image, file.getFileNameWithoutExtension() + "-actual");
    return ::testing::AssertionFailure() << differing << " of " << total << " pixels differ by more than " << tolerance
                                         << "/255 from " << relativePath << " (first at " << first.toString() << ": "
                                         << image.getPixelAt (first.x, first.y).toDisplayString (true) << " against "
                                         << reference.getPixelAt (first.x, first.y).toDisplayString (true) << ")";
}
} // namespace orvix::test
