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
