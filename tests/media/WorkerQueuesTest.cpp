// The worker queues that move decoding and encoding off the GL thread:
// items keep their order, a worker's error reaches the caller after the
// items made before it, the number of items in flight stays bounded, and
// stopping early neither hangs nor runs the rest of the work.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "media/ReadAhead.h"
#include "media/WriteBehind.h"

namespace orin::media {
namespace {

using ::testing::ElementsAre;

// A door the worker waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock<std::mutex> lock(mutex_);
        open_.wait(lock, [&] { return isOpen_; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(mutex_);
        isOpen_ = true;
        open_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable open_;
    bool isOpen_ = false;
};

// Waits (briefly) until `done` holds; the worker threads need a moment.
template <typename Condition>
bool eventually(Condition done) {
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

std::vector<int> drain(ReadAhead<int>& reader) {
    std::vector<int> items;
    int item = 0;
    while (reader.next(item)) items.push_back(item);
    return items;
}

TEST(ReadAheadTest, HandsOutEveryItemInOrderThenTheEnd) {
    int counter = 0;
    ReadAhead<int> reader([&](int& item) { return (item = counter++) < 5; }, 2);
    EXPECT_THAT(drain(reader), ElementsAre(0, 1, 2, 3, 4));
    int item = -1;
    EXPECT_FALSE(reader.next(item)) << "the end stays the end";
}

TEST(ReadAheadTest, AnErrorArrivesAfterTheItemsMadeBeforeIt) {
    int counter = 0;
    ReadAhead<int> reader(
        [&](int& item) {
            if (counter == 3) throw std::runtime_error("damaged packet");
            item = counter++;
            return true;
        },
        8);
    std::vector<int> items;
    int item = 0;
    try {
        while (reader.next(item)) items.push_back(item);
        FAIL() << "the worker's error was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "damaged packet");
    }
    EXPECT_THAT(items, ElementsAre(0, 1, 2));
    EXPECT_THROW(reader.next(item), std::runtime_error) << "a later call must not report a clean end";
}

TEST(ReadAheadTest, ProducesAtMostDepthItemsAheadOfTheReader) {
    std::atomic<int> produced{0};
    ReadAhead<int> reader([&](int& item) { return (item = produced++), true; }, 3);
    // Three wait in the queue and the worker holds a fourth it cannot push.
    ASSERT_TRUE(eventually([&] { return produced.load() == 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(produced.load(), 4);
    int item = 0;
    ASSERT_TRUE(reader.next(item));
    EXPECT_EQ(item, 0);
    EXPECT_TRUE(eventually([&] { return produced.load() == 5; }));
}

TEST(ReadAheadTest, StoppingAnEndlessProducerReturnsAndEndsTheItems) {
    std::atomic<int> produced{0};
    ReadAhead<int> reader([&](int& item) { return (item = produced++), true; }, 2);
    ASSERT_TRUE(eventually([&] { return produced.load() >= 3; }));
    reader.stop();
    reader.stop();
    int item = 0;
    EXPECT_FALSE(reader.next(item));
    const int afterStop = produced.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(produced.load(), afterStop) << "the worker still runs after stop";
}

// Polls until tryNext gives something other than Empty (briefly: the
// worker needs a moment); what it gave, Empty if it never did.
ReadAhead<int>::Poll pollUntilSettled(ReadAhead<int>& reader, int& item) {
    for (int i = 0; i < 2000; ++i) {
        const auto poll = reader.tryNext(item);
        if (poll != ReadAhead<int>::Poll::Empty) return poll;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return ReadAhead<int>::Poll::Empty;
}

TEST(ReadAheadTest, TryNextNeverWaitsAndTellsNotYetFromTheEndAndTheError) {
    using Poll = ReadAhead<int>::Poll;
    Gate first, second;
    int counter = 0;
    ReadAhead<int> reader(
        [&](int& item) {
            if (counter == 0) first.wait();
            if (counter == 2) second.wait();
            if (counter == 3) throw std::runtime_error("camera unplugged");
            item = counter++;
            return true;
        },
        4);
    // A failed assertion returns early: the gates open before the reader
    // joins its worker, so the failure cannot hang the test.
    struct OpenOnExit {
        Gate& first;
        Gate& second;
        ~OpenOnExit() {
            first.open();
            second.open();
        }
    } openOnExit{first, second};
    int item = -1;
    EXPECT_EQ(reader.tryNext(item), Poll::Empty) << "nothing is made yet: the caller goes on without waiting";
    first.open();
    ASSERT_EQ(pollUntilSettled(reader, item), Poll::Ready);
    EXPECT_EQ(item, 0);
    ASSERT_EQ(pollUntilSettled(reader, item), Poll::Ready);
    EXPECT_EQ(item, 1);
    EXPECT_EQ(reader.tryNext(item), Poll::Empty) << "the worker waits for the third item";
    second.open();
    ASSERT_EQ(pollUntilSettled(reader, item), Poll::Ready);
    EXPECT_EQ(item, 2);
    try {
        pollUntilSettled(reader, item);
        ADD_FAILURE() << "the worker's error must not read as a clean end";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "camera unplugged");
    }

    int ended = 0;
    ReadAhead<int> finite([&](int& next) { return (next = ended++) < 1; }, 2);
    ASSERT_EQ(pollUntilSettled(finite, item), Poll::Ready);
    EXPECT_EQ(pollUntilSettled(finite, item), Poll::End);
}

TEST(WriteBehindTest, ConsumesEveryItemInOrderByFinish) {
    std::vector<int> written;
    WriteBehind<int> writer([&](int& item) { written.push_back(item); }, 2);
    for (int i = 0; i < 6; ++i) writer.push(i);
    writer.finish();
    EXPECT_THAT(written, ElementsAre(0, 1, 2, 3, 4, 5));
    EXPECT_NO_THROW(writer.finish());
    EXPECT_THROW(writer.push(6), std::logic_error);
}

TEST(WriteBehindTest, AFailedWriteStopsTheWorkerAndReachesTheCaller) {
    std::vector<int> written;
    WriteBehind<int> writer(
        [&](int& item) {
            if (item == 2) throw std::runtime_error("disk full");
            written.push_back(item);
        },
        4);
    // The failure is reported by a later push, or at the latest by finish.
    bool reported = false;
    try {
        for (int i = 0; i < 100; ++i) writer.push(i);
        writer.finish();
    } catch (const std::runtime_error& error) {
        reported = true;
        EXPECT_STREQ(error.what(), "disk full");
    }
    EXPECT_TRUE(reported);
    EXPECT_THROW(writer.finish(), std::runtime_error);
    EXPECT_THAT(written, ElementsAre(0, 1)) << "items after the failure must not be written";
}

TEST(WriteBehindTest, PushWaitsWhileDepthItemsWait) {
    Gate gate;
    std::atomic<int> consumed{0};
    WriteBehind<int> writer(
        [&](int&) {
            gate.wait();
            ++consumed;
        },
        2);
    writer.push(0);  // taken by the worker, which waits at the gate
    std::atomic<int> pushed{1};
    std::thread producer([&] {
        for (int i = 1; i < 4; ++i) {
            writer.push(i);
            ++pushed;
        }
    });
    // Items 1 and 2 wait in the queue; item 3 cannot be queued yet.
    ASSERT_TRUE(eventually([&] { return pushed.load() == 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(pushed.load(), 3);
    gate.open();
    producer.join();
    writer.finish();
    EXPECT_EQ(consumed.load(), 4);
}

TEST(WriteBehindTest, DestroyingDropsWhatWaitsWithoutWritingIt) {
    Gate gate;
    std::atomic<int> consumed{0};
    std::thread opener;
    {
        WriteBehind<int> writer(
            [&](int&) {
                gate.wait();
                ++consumed;
            },
            8);
        for (int i = 0; i < 5; ++i) writer.push(i);
        opener = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            gate.open();
        });
    }  // the destructor waits for the item being written and drops the rest
    opener.join();
    EXPECT_LE(consumed.load(), 1);
}

// An item whose hand-over fails: moving it into the queue (on a reading
// worker) or out of it (on a writing worker) throws, as a copy that runs
// out of memory does.
struct Fragile {
    int value = 0;
    bool failsIntoQueue = false;
    bool failsOutOfQueue = false;
    Fragile() = default;
    Fragile(int value, bool into, bool outOf) : value(value), failsIntoQueue(into), failsOutOfQueue(outOf) {}
    Fragile(Fragile&& other) {
        if (other.failsIntoQueue) throw std::runtime_error("no memory for item " + std::to_string(other.value));
        value = other.value;
        failsOutOfQueue = other.failsOutOfQueue;
    }
    Fragile& operator=(Fragile&& other) {
        if (other.failsOutOfQueue) throw std::runtime_error("no memory for item " + std::to_string(other.value));
        value = other.value;
        failsIntoQueue = other.failsIntoQueue;
        failsOutOfQueue = other.failsOutOfQueue;
        return *this;
    }
};

// A failure in the worker's own queue handling, not only in its work, is
// the worker's error: it reaches the caller instead of ending the process.
TEST(WorkerQueues, AFailedHandOverOnTheWorkerReachesTheCaller) {
    ReadAhead<Fragile> reader(
        [n = 0](Fragile& item) mutable {
            item = Fragile(n, n == 2, false);
            return ++n < 5;
        },
        4);
    Fragile item;
    ASSERT_TRUE(reader.next(item));
    ASSERT_TRUE(reader.next(item));
    EXPECT_EQ(item.value, 1);
    EXPECT_THROW(reader.next(item), std::runtime_error);

    std::vector<int> written;
    WriteBehind<Fragile> writer([&](Fragile& taken) { written.push_back(taken.value); }, 4);
    writer.push(Fragile(0, false, false));
    writer.push(Fragile(1, false, true));
    EXPECT_THROW(writer.finish(), std::runtime_error);
    EXPECT_THAT(written, ElementsAre(0));
}

}  // namespace
}  // namespace orin::media
