#include "diagnostics/PassTimer.h"

namespace orin {

// Timing is not switched on in this build yet: the brackets stay in their
// places in the frame and cost nothing.
void passTimerBegin(int) {}
void passTimerEndFrame() {}

}  // namespace orin
