#pragma once

#include "eq/engine/EqTestTrees.h"

#include <eq/engine/SideChainBandIds.h>
#include <eq/engine/BandixController.h>
#include <eq/views/ViewStyle.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

namespace orvix::test
{
/** Runs the message loop until done() holds or timeoutMs pass; returns done(). */
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 2000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

/** Runs the message loop for a while: for checks that something does not happen. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** The equaliser's trees and controller with a style, as the side-chain panel has them. */
struct ChartFixture
{
    void setBand (int band, const char* suffix, float value)
    {
        EqTestTrees::set (trees.params, makeBandParamId (suffix, (unsigned) band), value);
    }

    /** A used, powered peak band. */
    void setPeak (int band, float freqHz, float gainDb, float q = 2.0f)
    {
        setBand (band, "type", 0.0f);
        setBand (band, "freq", freqHz);
        setBand (band, "gain", gainDb);
        setBand (band, "q", q);
        setBand (band, "powered", 1.0f);
        setBand (band, "used", 1.0f);
    }

    void setGlobal (const char* id, float value) { EqTestTrees::set (trees.otherState, id, value); }

    EqTestTrees trees;
    std::unique_ptr<bdx::BandixController<float>> controller = makeSideChainEq (trees.params, trees.otherState);
    bdx::ViewStyle style { 14.0f };
};

/** Counts pixels of exactly this colour in a rectangle of the image. */
inline int countPixels (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y) == colour)
                ++count;
    return count;
}

/** Smallest y in column x whose pixel is not fully transparent, or -1. */
inline int topmostPaintedRow (const juce::Image& image, int x)
{
    for (int y = 0; y < image.getHeight(); ++y)
        if (image.getPixelAt (x, y).getAlpha() > 0)
            return y;
    return -1;
}
/** What a window would show of a component that repaints only the areas it and its children ask for:
    a picture in which each asked area is painted afresh at the next paintAskedAreas. JUCE tells a
    component's cached image of every repaint, so the model puts one in that only listens. The
    component must outlive the model. */
class ScreenModel
{
public:
    explicit ScreenModel (juce::Component& c) : component (c), screen (snapshot())
    {
        component.setCachedComponentImage (new Listener (*this));
        clearAskedAreas(); // attaching asks for a repaint of everything
    }
    ~ScreenModel() { component.setCachedComponentImage (nullptr); }

    /** Paints what was asked since the last call; call it as often as a window would paint. */
    void paintAskedAreas()
    {
        if (pending.isEmpty())
            return;
        const auto fresh = snapshot();
        pending.clipTo (screen.getBounds());
        // Raw pixels: getPixelAt and setPixelAt would round a translucent pixel through unpremultiplying.
        const juce::Image::BitmapData from (fresh, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (screen, juce::Image::BitmapData::writeOnly);
        for (const auto& r : pending)
            for (int y = r.getY(); y < r.getBottom(); ++y)
                std::memcpy (to.getPixelPointer (r.getX(), y), from.getPixelPointer (r.getX(), y), (size_t) (r.getWidth() * from.pixelStride));
        pending.clear();
    }

    /** Pixels the model shows differently from a picture painted whole: a change drawn outside every
        area asked for. */
    int countStalePixels()
    {
        paintAskedAreas();
        const auto fresh = snapshot();
        const juce::Image::BitmapData a (fresh, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData b (screen, juce::Image::BitmapData::readOnly);
        int count = 0;
        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
                count += std::memcmp (a.getPixelPointer (x, y), b.getPixelPointer (x, y), (size_t) a.pixelStride) != 0 ? 1 : 0;
        return count;
    }

    /** How many pixels of the component the areas asked for since clearAskedAreas cover. */
    int getAskedPixels() const
    {
        auto clipped = asked;
        clipped.clipTo (component.getLocalBounds());
        int pixels = 0;
        for (const auto& r : clipped)
            pixels += r.getWidth() * r.getHeight();
        return pixels;
    }

    void clearAskedAreas()
    {
        paintAskedAreas();
        asked.clear();
    }

private:
    struct Listener : juce::CachedComponentImage
    {
        explicit Listener (ScreenModel& m) : model (m) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return invalidate (model.component.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            model.pending.add (area);
            model.asked.add (area);
            return false;
        }
        void releaseResources() override {}
        ScreenModel& model;
    };

    juce::Image snapshot() { return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f); }

    juce::Component& component;
    juce::Image screen;
    juce::RectangleList<int> pending, asked;
};

/** Aborts the test program when the guarded step has not finished within the time-out: a dead-lock
    would otherwise hang the run. */
class Watchdog
{
public:
    explicit Watchdog (int timeoutMs)
        : thread ([this, timeoutMs] {
              std::unique_lock<std::mutex> lock (mutex);
              if (! finished.wait_for (lock, std::chrono::milliseconds (timeoutMs), [this] { return isDone; }))
              {
                  ADD_FAILURE() << "timed out";
                  std::abort();
              }
          })
    {
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            isDone = true;
        }
        finished.notify_all();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable finished;
    bool isDone = false;
    std::thread thread;
};
} // namespace orvix::test
