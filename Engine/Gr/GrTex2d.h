#pragma once

// The per-frame work of the 2-D textures: the budget restarts first in the
// frame, the file loads and queued operations run later, and every flush of
// a device first sends the changed rectangles (packet 34).
void GrTexResetWorkBudget();
void GrTexFrameWork();
void GrTexFlushDirty();
