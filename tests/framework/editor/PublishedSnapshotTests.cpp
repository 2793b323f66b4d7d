#include <framework/editor/PublishedSnapshot.h>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <functional>
#include <thread>

namespace
{
/** Seven numbers and a tag that one publication keeps in step, as a size, its insets and a range belong
    together; the last word is half padding. */
struct Frame
{
    float values[7] = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f };
    std::uint16_t tag = 9;
};

bool isWhole (const Frame& f)
{
    for (const auto v : f.values)
        if (v != f.values[0])
            return false;
    return f.tag == (std::uint16_t) ((int) f.values[0] % 1000);
}

Frame frameNumber (int n)
{
    Frame f;
    for (auto& v : f.values)
        v = (float) n;
    f.tag = (std::uint16_t) (n % 1000);
    return f;
}
} // namespace

TEST (PublishedSnapshot, ReadsTheFirstValueAndThenTheLastPublished)
{
    const cmn::PublishedSnapshot<Frame> initial;
    EXPECT_EQ (initial.read().values[6], 7.0f);
    EXPECT_EQ (initial.read().tag, 9);

    cmn::PublishedSnapshot<Frame> snapshot (frameNumber (3));
    EXPECT_EQ (snapshot.read().values[0], 3.0f);
    snapshot.publish (frameNumber (4));
    snapshot.publish (frameNumber (5));
    const auto last = snapshot.read();
    EXPECT_TRUE (isWhole (last));
    EXPECT_EQ (last.values[0], 5.0f);
}

TEST (PublishedSnapshot, ReadersOnOtherThreadsSeeOnlyWholePublicationsInOrder)
{
    // The writer goes on until both readers have read often while it wrote (a watchdog ends it after ten
    // million, which floats still count exactly).
    constexpr int minPublications = 100000, minReadsEach = 20000, maxPublications = 10000000;
    cmn::PublishedSnapshot<Frame> snapshot (frameNumber (0));
    std::atomic<bool> writing { true };
    std::atomic<int> torn { 0 }, backwards { 0 };
    std::array<std::atomic<int>, 2> reads {};

    auto reader = [&] (std::atomic<int>& count) {
        int previous = 0;
        while (writing.load())
        {
            const auto f = snapshot.read();
            count.fetch_add (1);
            if (! isWhole (f))
                torn.fetch_add (1);
            if ((int) f.values[0] < previous)
                backwards.fetch_add (1);
            previous = (int) f.values[0];
        }
    };
    std::thread first (reader, std::ref (reads[0])), second (reader, std::ref (reads[1]));

    int n = 0;
    while (++n <= minPublications || ((reads[0].load() < minReadsEach || reads[1].load() < minReadsEach) && n < maxPublications))
        snapshot.publish (frameNumber (n));
    writing = false;
    first.join();
    second.join();

    EXPECT_GE (reads[0].load(), minReadsEach);
    EXPECT_GE (reads[1].load(), minReadsEach);
    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0) << "after " << n << " publications";
}
