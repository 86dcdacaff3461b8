#pragma once
#include <cstdint>
#include "Handle.h"

// The debug views behind the device's debug modes 2 to 5: each draws with
// a few material variants of its own in place of the models' materials,
// and modes 2 and 3 also clear the colour buffer on every clear. Mode 1
// shows the back end's performance overlay and has no view.

struct GrDebugVariant {
    CRefObject* material;  // the variant's own material, held
    uint32_t shaderId;
    uint32_t shaderFlags;
    uint32_t textureSetId;
    uint32_t materialFlags;
};

class CIGrDebugView : public CRefObject {
public:
    ~CIGrDebugView() override;
    // Fills the outputs from the variant that the flags pick.
    virtual void Select(uint32_t* shaderId, uint32_t* shaderFlags, uint32_t* textureSetId, uint32_t* drawFlags);

    uint32_t mode = 0;
    uint32_t clearHook = 0;  // every clear also clears the colour to 0x00000080
    uint32_t variantCount = 0;  // 2, or 6 in mode 5
    GrDebugVariant variants[6] = {};
};

// Every call, mode 0 included, tells the default device's back end whether
// to show the overlay (packet 14 in queue 1: 1 for mode 1, else 0). Modes 2
// to 5 give their view with one reference; the others null.
CIGrDebugView* GrDebugViewCreate(uint32_t mode);
// The variant of a draw: bit 7 of the draw flags picks within a pair; mode
// 5 picks the pair by the draw flags 0xE0000 (pair 2), else by bit 26 of
// the shader flags.
uint32_t GrDebugViewVariant(const CIGrDebugView* view, uint32_t shaderFlags, uint32_t drawFlags);
