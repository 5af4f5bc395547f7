// Produces items on a worker thread ahead of the thread that uses them:
// a video decoder keeps the next few frames ready while the GL thread
// renders, so rendering never waits on decoding unless decoding is the
// slower of the two. At most `depth` items wait, so memory stays bounded
// whatever the length of the input.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "media/BoundedQueue.h"

namespace orin::media {

template <typename Item>
class ReadAhead {
public:
    // Calls produce(item) on a worker thread, keeping up to `depth` items
    // ready. produce returns false at the end of the input; an exception it
    // throws is rethrown by next() once the items produced before it have
    // been handed out.
    ReadAhead(std::function<bool(Item&)> produce, std::size_t depth)
        : produce_(std::move(produce)), queue_(depth), worker_([this] { run(); }) {}

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Stops the worker (it finishes the item it is producing) and joins.
    ~ReadAhead() { stop(); }

    // Waits for the next item. False at the end of the input (and after
    // stop()); rethrows the worker's error, on this and every later call.
    bool next(Item& item) {
        if (queue_.pop(item)) return true;
        rethrowError();
        return false;
    }

    using Poll = typename BoundedQueue<Item>::Poll;

    // The next item if one is ready, without waiting: Ready (moved into
    // `item`), Empty while the worker is still producing it, End at the end
    // of the input; rethrows the worker's error like next(). For a thread
    // that must not wait, such as one drawing frames at its own pace.
    Poll tryNext(Item& item) {
        const Poll poll = queue_.tryPop(item);
        if (poll == Poll::End) rethrowError();
        return poll;
    }

    // Stops the worker from any thread without waiting for it: items not
    // yet handed out are dropped, a next() waiting returns false at once,
    // and the worker ends once the item it is producing is done.
    void close() { queue_.closeAndClear(); }

    // Closes and joins the worker now. Safe to call more than once, from
    // the thread that owns the ReadAhead.
    void stop() {
        close();
        if (worker_.joinable()) worker_.join();
    }

private:
    // Everything the worker does is inside the try, the hand-over to the
    // queue too: an exception escaping a thread's function ends the process.
    void run() {
        try {
            for (;;) {
                Item item{};
                if (!produce_(item)) break;
                if (!queue_.push(std::move(item))) return;  // stopped
            }
        } catch (...) {
            const std::lock_guard<std::mutex> lock(errorMutex_);
            error_ = std::current_exception();
        }
        queue_.close();
    }

    void rethrowError() {
        std::exception_ptr error;
        {
            const std::lock_guard<std::mutex> lock(errorMutex_);
            error = error_;
        }
        if (error) std::rethrow_exception(error);
    }

    std::function<bool(Item&)> produce_;
    std::mutex errorMutex_;
    std::exception_ptr error_;
    BoundedQueue<Item> queue_;
    std::thread worker_;  // last: starts once everything it uses exists
};

}  // namespace orin::media
