#pragma once
#include <cstdint>

// Compiled-in visual-effect tables: which content file (a file id of the
// content archive) draws each numbered effect, marker, aura, glow and
// streak. An id outside a table is an assertion.

namespace ConstEffect {
struct CEffect {
    uint32_t id;         // the row number
    uint32_t fileId;     // the effect's model file
    uint32_t altFileId;  // its alternate model, 0 for none
    uint32_t params;
};
static_assert(sizeof(CEffect) == 16);
}  // namespace ConstEffect
namespace ConstNpcBang {
struct CBang {
    uint32_t id;
    uint32_t fileIds[3];  // the marker's model for each of the three class kinds
};
static_assert(sizeof(CBang) == 16);
}  // namespace ConstNpcBang
namespace ConstAura {
struct CAura {
    uint32_t id;
    uint32_t fileId;
    uint32_t params;
};
static_assert(sizeof(CAura) == 12);
}  // namespace ConstAura
namespace ConstGlow {
struct CGlow {
    uint32_t id;
    uint8_t color[4];  // red, green, blue, and a byte kept with them
};
static_assert(sizeof(CGlow) == 8);
}  // namespace ConstGlow
namespace ConstStreak {
struct CStreak {
    uint32_t segments;
    float fadeSeconds;
    uint32_t textureFileId;  // 0: none
    uint8_t hue, saturation, value, alpha;
};
static_assert(sizeof(CStreak) == 16);
}  // namespace ConstStreak

enum : uint32_t {
    kConstEffectCount = 2077,
    kConstNpcBangCount = 8,
    kConstAuraCount = 44,  // 44 itself means "no aura" to the costume tables
    kConstGlowCount = 11,
    kConstStreakCount = 12,
};

const ConstEffect::CEffect* ConstEffectGet(uint32_t id);
const ConstNpcBang::CBang* ConstNpcBangGet(uint32_t id);
const ConstAura::CAura* ConstAuraGet(uint32_t id);
const ConstGlow::CGlow* ConstGlowGet(uint32_t id);
const ConstStreak::CStreak* ConstStreakGet(uint32_t id);
