#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The scroll bar: a position inside an integer range and a page. The bar
// never moves itself. Arrows, page areas, keys, thumb drags and animated
// scrolls become notifications to the parent, which answers by setting
// the position (code 78). Only the dragged thumb follows the mouse on its own.

// Style bits of the bar's frame.
enum : uint32_t {
    kCtlScrollHorizontal = 0x2000,  // read once, at creation
    kCtlScrollReversed = 0x4000,    // positions grow the other way
    kCtlScrollArrowsOnly = 0x8000,  // no track, no thumb; keeps its own length when measured
};

// The bar's codes.
struct CtlScrollSkin;
struct CtlScrollRange;
struct CtlScrollSpan;
// Asked of the bar's own chain, preset {0, 0}.
inline constexpr FrCode<CtlScrollSkin*> kCtlScrollSkinSize{70};
inline constexpr FrCode<FrNone, uint32_t*> kCtlScrollGetPressed{71};  // the pressed part
inline constexpr FrCode<FrNone, uint32_t*> kCtlScrollGetPage{72};
inline constexpr FrCode<FrNone, int32_t*> kCtlScrollGetPos{73};
inline constexpr FrCode<FrCodePair*> kCtlScrollGetRange{74};  // {min, max} as s32
inline constexpr FrCode<int32_t> kCtlScrollAnimate{75};  // the delta
inline constexpr FrCode<const CtlScrollSpan*> kCtlScrollEnsure{76};
inline constexpr FrCode<uint32_t> kCtlScrollSetPage{77};
inline constexpr FrCode<int32_t> kCtlScrollSetPos{78};
inline constexpr FrCode<const CtlScrollRange*> kCtlScrollSetRange{79};

// Notifications to the parent.
inline constexpr FrNotice<> kCtlScrollLineForward{6};
inline constexpr FrNotice<> kCtlScrollLineBack{7};
inline constexpr FrNotice<> kCtlScrollPageForward{8};
inline constexpr FrNotice<> kCtlScrollPageBack{9};
inline constexpr FrNotice<int32_t> kCtlScrollGoTo{10};  // the new position

// Parts of the bar (hit test, pressed part).
enum : uint32_t {
    kCtlScrollPartNone = 0,
    kCtlScrollPartForward = 1,
    kCtlScrollPartBack = 2,
    kCtlScrollPartPageForward = 3,
    kCtlScrollPartPageBack = 4,
    kCtlScrollPartThumb = 5,
};

// A handler above the bar answers code 70 with the bar's thickness (width)
// and one arrow's length (height); 0 keeps the default.
struct CtlScrollSkin {
    float width;
    float height;
};
struct CtlScrollRange {
    int32_t min;
    int32_t max;  // at least min
};
struct CtlScrollSpan {
    int32_t first;
    int32_t last;  // at least first
};

uintptr_t CtlScrollProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// 1 when the page is smaller than the range: the bar has something to scroll.
int CtlScrollIsNeeded(HFrame bar);

// Position p limited to what page and range allow: min when the page
// covers the range, else min .. max - page + 1.
int32_t CtlScrollClamp(int32_t p, int32_t page, int32_t min, int32_t max);
