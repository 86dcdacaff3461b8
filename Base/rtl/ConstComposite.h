#pragma once
#include <cstdint>

// Composite-model tables: which component each item class draws into, the
// sheets that components are composed on, and where each component lies.

namespace ConstComposite {
struct CRect {
    uint32_t left, top, right, bottom;  // full-size sheet pixels
};
}  // namespace ConstComposite

enum : uint32_t {
    kConstCompositeClasses = 20,
    kConstCompositeSheets = 6,
    kConstCompositeKinds = 11,  // professions
    kConstCompositeVariants = 2,
    kConstCompositeColumns = 8,  // components
};
// The component of an item class, 0-7, or 8 for none.
uint32_t ConstCompositeValue(uint32_t itemClass);
// The sheet's image format.
uint32_t ConstCompositeValue2(uint32_t sheet);
// {width, height}: 512 x 256, 512 x 512, 256 x 128, then 0 x 0.
const uint32_t* ConstCompositePage(uint32_t sheet);
const ConstComposite::CRect* ConstCompositeRects(uint32_t kind, uint32_t variant, uint32_t sheet, uint32_t column,
                                                 uint32_t* count);
