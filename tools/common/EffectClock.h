// Which clock drives the effect's "time" in our own tools. Inside a VJ host
// the module runs on its own elapsed-time clock, as it must for hosts that
// send no transport time. Our tools send the time of the video they make
// (frame i of a render at i/F, the live window's clock), so they switch the
// module to the host's time: then a render follows its frame rate, whatever
// the machine's speed, and two runs of one render give the same bytes.
//
// The module reads its switch, the environment variable FX_DEMO_CLOCK, once
// per process, when an instance first advances its clock: call this before
// the module processes its first frame (before loading it is simplest).
#pragma once

namespace orin::tools {

enum class EffectClock {
    Host,  // the time the tool sends (the default of every tool)
    Wall,  // the module's own elapsed-time clock, as a host without transport shows it
};

void useEffectClock(EffectClock clock);

}  // namespace orin::tools
