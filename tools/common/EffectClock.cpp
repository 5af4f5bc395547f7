#include "tools/common/EffectClock.h"

#include <cstdlib>

namespace orin::tools {

void useEffectClock(EffectClock clock) {
    // Present with any value means host time; a variable the user exported
    // is taken away for a wall-clock run, which asked for the other clock.
    if (clock == EffectClock::Host)
        ::setenv("FX_DEMO_CLOCK", "1", 1);
    else
        ::unsetenv("FX_DEMO_CLOCK");
}

}  // namespace orin::tools
