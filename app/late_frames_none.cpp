#include "app/late_frames.h"

// Windows' and the browser's toolkits present no frames from a thread of
// the driver's into a window the program has let go of.
void letLateFramesGo() {}
