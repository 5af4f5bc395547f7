#include "tools/footage/BackgroundSink.h"

#include <utility>

#include "tools/common/ToolError.h"

namespace orin::footage {

BackgroundSink::BackgroundSink(std::unique_ptr<FrameSink> sink, std::size_t depth)
    : sink_(std::move(sink)),
      queue_(
          [this](OutputFrame& frame) {
              sink_->write(frame.index, frame.picture, frame.ticks);
              ++written_;
          },
          depth) {}

BackgroundSink::~BackgroundSink() = default;

void BackgroundSink::write(OutputFrame frame) { queue_.push(std::move(frame)); }

void BackgroundSink::finish() {
    const auto checkOpen = [&] {
        if (closed_) throw tools::ToolError("the output was closed before it was complete");
    };
    queue_.finish();
    checkOpen();
    sink_->finish();
    // A close() while the sink completed the file (moving an MP4's index to
    // its front can take a while): the file is not given its name.
    checkOpen();
    sink_->commit();
}

void BackgroundSink::close() {
    closed_ = true;
    queue_.close();
}

void BackgroundSink::abandon() noexcept {
    if (!sink_->keepsFramesOnFailure()) {
        close();
        return;
    }
    try {
        queue_.finish();
    } catch (...) {
        // The first failure is the one reported.
    }
}

}  // namespace orin::footage
