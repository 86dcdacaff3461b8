#pragma once
#include "MapFrame.h"

// The frame's operations are process state that the client's modules fill
// at start-up. A fixture that puts stand-ins in holds one of these: the
// table it found is put back when the fixture ends, so that the next test
// sees the client's own wiring.
struct MapFrameOpsKeeper {
    MapFrameOps saved = *MapFrameGetOps();
    MapFrameOpsKeeper() = default;
    MapFrameOpsKeeper(const MapFrameOpsKeeper&) = delete;
    MapFrameOpsKeeper& operator=(const MapFrameOpsKeeper&) = delete;
    ~MapFrameOpsKeeper() { *MapFrameGetOps() = saved; }
};
