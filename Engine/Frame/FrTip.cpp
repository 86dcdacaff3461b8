#include "FrLocal.h"

// Tooltips' share of a frame's life: the tip record (and hiding the shown
// tip of a frame that goes) comes with tooltips.

void FrTipOnFrameDestroy(FrFrame*) {}

// The tip frame is made under the root with child id -1.
int FrIsTipFrame(HFrame frame) { return frame && FrGetRoot() && FrGetChild(0, -1) == frame ? 1 : 0; }

// The tip shown for the frame under the mouse comes with tooltips.
void FrTipOnMouseOver(FrFrame*) {}
