// Per-instance performance log: frame rate, GPU and CPU time per frame.
#pragma once

namespace orin {

class PerfLog {
public:
    // Right after the host viewport is read, before anything is drawn.
    void frameBegin() {}
    // Last of all in the frame: output size and render scale of the frame.
    void frameEnd(int /*width*/, int /*height*/, float /*renderScale*/) {}
    // GL release: drops the instance's GL queries.
    void releaseGL() {}
};

}  // namespace orin
