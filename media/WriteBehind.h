// Consumes items on a worker thread behind the thread that makes them: an
// encoder or a PNG writer takes finished frames while the GL thread
// renders the next. At most `depth` items wait, so a slow disk or encoder
// holds the producer back instead of filling memory.
#pragma once

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>

#include "media/BoundedQueue.h"

namespace orin::media {

template <typename Item>
class WriteBehind {
public:
    // Calls consume(item) on a worker thread for each pushed item, in the
    // order pushed; at most `depth` items wait. After consume throws, the
    // worker takes no more items.
    WriteBehind(std::function<void(Item&)> consume, std::size_t depth)
        : consume_(std::move(consume)), queue_(depth), worker_([this] { run(); }) {}

    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Drops what still waits, joins, never throws: a run that ends early
    // (an error elsewhere, an interrupt) does not finish writing.
    ~WriteBehind() {
        queue_.closeAndClear();
        if (worker_.joinable()) worker_.join();
    }

    // Waits while `depth` items wait, then queues the item. Rethrows the
    // worker's error (the first consume failure); throws std::logic_error
    // after finish(). After close() the item is dropped.
    void push(Item item) {
        rethrowError();
        if (!queue_.push(std::move(item))) {
            rethrowError();
            if (closed_) return;
            throw std::logic_error("WriteBehind: push after finish");
        }
    }

    // Stops writing from any thread without waiting for the worker: what
    // waits is dropped, and so is whatever is pushed later; a push waiting
    // for room returns at once. The item being consumed is finished.
    void close() {
        closed_ = true;
        queue_.closeAndClear();
    }

    // Waits until every pushed item is consumed, then rethrows the worker's
    // error if it had one. Later calls only rethrow.
    void finish() {
        queue_.close();
        if (worker_.joinable()) worker_.join();
        rethrowError();
    }

private:
    // Everything the worker does is inside the try, taking items from the
    // queue too: an exception escaping a thread's function ends the process.
    void run() {
        try {
            Item item{};
            while (queue_.pop(item)) consume_(item);
        } catch (...) {
            {
                std::lock_guard<std::mutex> lock(errorMutex_);
                error_ = std::current_exception();
            }
            queue_.closeAndClear();
        }
    }

    void rethrowError() {
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> lock(errorMutex_);
            error = error_;
        }
        if (error) std::rethrow_exception(error);
    }

    std::function<void(Item&)> consume_;
    std::atomic<bool> closed_{false};
    std::mutex errorMutex_;
    std::exception_ptr error_;
    BoundedQueue<Item> queue_;
    std::thread worker_;  // last: starts once everything it uses exists
};

}  // namespace orin::media
