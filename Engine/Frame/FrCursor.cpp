#include "FrLocal.h"

// Cursors' share of a frame's life: a frame's own cursor image comes with
// the cursor module.

void FrCursorOnFrameCreate(FrFrame* frame) { frame->cursor.image = nullptr; }

void FrCursorOnFrameDestroy(FrFrame*) {}

// The cursor frame is made under the root with child id -2.
int FrCursorIsCursorFrame(HFrame frame) {
    return frame && FrGetRoot() && FrGetChild(0, -2) == frame ? 1 : 0;
}

// The drawn cursor comes with the cursor module.
void FrCursorUpdate() {}

void FrCursorDraw(float) {}

void FrCursorRebuild() {}

void FrCursorOnLock(uint32_t) {}

void FrCursorSetShown(int) {}

// The owner's image, the drawn cursor's place and the frame that follows
// the mouse come with the cursor module.
void FrCursorSetOwner(FrFrame*) {}

void FrCursorOnMouseMove(float, float) {}

void FrCursorOnDragEnd() {}
