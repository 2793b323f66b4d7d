#pragma once

#include "framework/editor/NanoVGGraphicsContext.h"
#include "framework/editor/Render3DManager.h"

#include <juce_opengl/juce_opengl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvix::test
{
/** Off-screen OpenGL drawing for tests, on the virtual display the tests run under (xvfb-run).

    Make one on the message thread (the test body): it opens a small window, attaches an OpenGL 3.2
    core context with 8-bit stencil to it and waits for the context to come up. Then:

        orvix::test::GLTestHarness gl;
        ASSERT_TRUE (gl.isReady());
        auto image = gl.render (40, 30, [] (juce::NanoVGGraphicsContext& g) {
            juce::fillRectGL (g.getNVGContext(), { 0, 0, 10, 10 }, juce::Colours::red);
        });
        ASSERT_TRUE (image.isValid());
        EXPECT_TRUE (GLTestHarness::isNear (image.getPixelAt (5, 5), juce::Colours::red));
        GLTestHarness::saveIfFailed (image, "red-square");   // PNG for a failing test

    render() draws on the OpenGL thread into a framebuffer of the given size (with depth and stencil),
    between beginFrame and endFrame of the harness's own NanoVGGraphicsContext (which persists, with
    its image and font caches, until the harness goes), and reads the pixels back top row first.
    The draw callbacks run on the OpenGL thread while the test waits, so they may capture locals by
    reference. Every wait pumps the message loop and gives up after its time-out: a test fails,
    never hangs. Jobs that time out are cancelled if they have not started.

    GPU views that draw through a juce::Render3DManager are tested in an editor window of their own
    (a component on the desktop that owns the manager): captureFrame reads that manager's next frame.

    Link the test executable with orvix_test_gl (tests/CMakeLists.txt). The test programs' common main
    installs a forgiving X error handler, so windows of a test's own need nothing more. */
class GLTestHarness : private juce::OpenGLRenderer
{
public:
    static constexpr int defaultTimeoutMs = 10000;

    explicit GLTestHarness (int windowWidth = 32, int windowHeight = 32, int timeoutMs = defaultTimeoutMs);
    ~GLTestHarness() override;

    /** True once the OpenGL context has come up. */
    bool isReady() const noexcept { return contextCreated.load(); }

    /** Runs a job on the OpenGL thread with the context current and waits for it; false on time-out. */
    bool runOnGLThread (std::function<void (juce::OpenGLContext&)> job, int timeoutMs = defaultTimeoutMs);

    /** One NanoVG frame of width × height physical pixels over the clear colour; an invalid image
        on time-out or when the context is not up. */
    juce::Image render (int width, int height, std::function<void (juce::NanoVGGraphicsContext&)> draw,
                        juce::Colour clearColour = juce::Colours::black);

    /** The same frame without NanoVG: raw GL drawing into the bound framebuffer. */
    juce::Image renderGL (int width, int height, std::function<void (juce::OpenGLContext&)> draw,
                          juce::Colour clearColour = juce::Colours::black);

    juce::OpenGLContext& getContext() noexcept { return context; }
    juce::Component& getWindow() noexcept { return *window; }
    /** The fonts the harness's NanoVG context draws with (built on the message thread). */
    juce::NanoVGFontFaces::Ptr getFontFaces() const { return fontFaces; }
    /** The harness's NanoVG context, made on first use. [OpenGL thread] */
    juce::NanoVGGraphicsContext& getGraphicsContext();

    //==============================================================================
    /** Pumps the message loop until the condition holds; false when the time-out passes first. */
    static bool waitUntil (const std::function<bool()>& condition, int timeoutMs = defaultTimeoutMs);

    /** The GPU layer of a render manager's next frame (clear colour and views, without the software
        components), pumping the message loop until it arrives; an invalid image on time-out. */
    static juce::Image captureFrame (juce::Render3DManager& manager, int timeoutMs = defaultTimeoutMs);

    /** Reads width × height pixels of the bound framebuffer into an ARGB image, top row first. [OpenGL thread] */
    static juce::Image readPixels (int width, int height);

    /** Writes the image as <name>.png into the tests' temporary folder ($ORVIX_TEST_TMP/gl-images). */
    static juce::File saveImage (const juce::Image& image, const juce::String& name);
    /** Saves the image when the running test has failed so far. */
    static void saveIfFailed (const juce::Image& image, const juce::String& name);

    /** Whether each of the four channels differs by at most the tolerance. */
    static bool isNear (juce::Colour actual, juce::Colour expected, int tolerance = 2);

    /** Pixels of two pictures of one size that differ by more than the tolerance in any channel. */
    static int countDifferences (const juce::Image& a, const juce::Image& b, int tolerance = 8);

    /** Compares a picture with the reference PNG at tests/<relativePath>: it matches when both have the same
        size and at most 1 % of the pixels differ by more than 8/255 in any channel. A missing reference is
        written from the picture and the comparison fails, so that a new reference is looked at before it is
        checked in. A mismatch saves the picture beside the failing test's other images. */
    static ::testing::AssertionResult matchesReference (const juce::Image& image, const juce::String& relativePath);

private:
    class Target;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override {}
    void openGLContextClosing() override;

    juce::Image renderFrame (int width, int height, juce::Colour clearColour,
                             std::function<void (juce::OpenGLContext&)> draw);

    std::unique_ptr<juce::Component> window;
    juce::OpenGLContext context;
    juce::NanoVGFontFaces::Ptr fontFaces;
    std::atomic<bool> contextCreated { false };

    // OpenGL thread only
    std::unique_ptr<Target> target;
    std::unique_ptr<juce::NanoVGGraphicsContext> graphicsContext;
};
} // namespace orvix::test
