#pragma once
#include <cstdint>
#include "Handle.h"

// The debug views behind the device's debug modes.
class CIGrDebugView : public CRefObject {
public:
    uint32_t clearHook = 0;  // every clear also clears the colour to 0x00000080
};

// The view of a mode with one reference, or null for modes without one.
CIGrDebugView* GrDebugViewCreate(uint32_t mode);
