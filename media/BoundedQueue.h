// A first-in first-out queue of at most `capacity` items shared by two
// threads: push waits while it is full, pop waits while it is empty. Once
// closed, push refuses new items and pop hands out what is left, then
// reports the end. The worker queues (ReadAhead, WriteBehind) are built on
// it, so that a picture pipeline holds a fixed number of frames however
// long the footage is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <utility>

namespace orin::media {

template <typename Item>
class BoundedQueue {
public:
    explicit BoundedQueue(std::size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}
    BoundedQueue(const BoundedQueue&) = delete;
    BoundedQueue& operator=(const BoundedQueue&) = delete;

    // Waits for room, then appends the item. False, with the item not
    // taken, when the queue is or becomes closed.
    bool push(Item&& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        notFull_.wait(lock, [&] { return closed_ || items_.size() < capacity_; });
        if (closed_) return false;
        items_.push_back(std::move(item));
        notEmpty_.notify_one();
        return true;
    }

    // Waits for an item and moves the oldest into `item`. False once the
    // queue is closed and empty.
    bool pop(Item& item) {
        std::unique_lock<std::mutex> lock(mutex_);
        notEmpty_.wait(lock, [&] { return closed_ || !items_.empty(); });
        if (items_.empty()) return false;
        item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return true;
    }

    // What tryPop found: an item (Ready), none yet (Empty), none ever again (End).
    enum class Poll { Ready, Empty, End };

    // Moves the oldest item into `item` if one is queued, without waiting:
    // Empty while the queue is open and empty, End once it is closed and
    // empty.
    Poll tryPop(Item& item) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (items_.empty()) return closed_ ? Poll::End : Poll::Empty;
        item = std::move(items_.front());
        items_.pop_front();
        notFull_.notify_one();
        return Poll::Ready;
    }

    // No more pushes; what is queued can still be popped.
    void close() {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        notFull_.notify_all();
        notEmpty_.notify_all();
    }

    // Closes and drops what is queued.
    void closeAndClear() {
        std::deque<Item> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
            dropped.swap(items_);
            notFull_.notify_all();
            notEmpty_.notify_all();
        }
    }

private:
    const std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable notFull_;
    std::condition_variable notEmpty_;
    std::deque<Item> items_;
    bool closed_ = false;
};

}  // namespace orin::media
