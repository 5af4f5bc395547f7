// GPU timing brackets around the frame's pass groups, in frame order:
// "stab", "fields", "hist", "pre", "state", "main", "blit", "debris".
// Beginning a bracket ends the one running; the frame's last bracket ends at
// passTimerEndFrame. The timer is off unless switched on for the process.
#pragma once

namespace orin {

enum PassBracket : int {
    kBracketStab = 0,
    kBracketFields,
    kBracketHist,
    kBracketPre,
    kBracketState,
    kBracketMain,
    kBracketBlit,
    kBracketDebris,
    kBracketCount
};

void passTimerBegin(int bracket);
void passTimerEndFrame();

}  // namespace orin
