#pragma once
#include <cstdint>
#include "FrApi.h"
#include "FrPayload.h"

// The page control: one of several pages (child frames) shows at a time,
// picked by a row of tab buttons above them. Page p is child p and its tab
// (a CtlBtnProc button) child ~p, so a negative child id marks a tab.
// Create it with FrCreate(parent, style, id, CtlPageProc, 0, name) and add
// pages with CtlPageAddPage.

// Style bits of the control.
enum : uint32_t {
    kCtlPageSingleLook = 0x2000,     // one page shows without a tab and fills the control
    kCtlPageCurrentHeight = 0x8000,  // measured height = the current page's
    kCtlPageCurrentWidth = 0x10000,  // measured width = the current page's
    kCtlPageWrapTabs = 0x20000,      // tabs start further rows instead of narrowing
};

// Codes of the control.
struct CtlPageNew;
struct CtlPageMetrics;
inline constexpr FrCode<const CtlPageNew*, HFrame*> kCtlPageAdd{70};  // the new page frame, or null
inline constexpr FrCode<int32_t> kCtlPageDisableTab{71};            // the page id
inline constexpr FrCode<int32_t> kCtlPageEnableTab{72};             // the page id
inline constexpr FrCode<FrNone, int32_t*> kCtlPageGetCurrent{73};
inline constexpr FrCode<int32_t, HFrame*> kCtlPageGetFrame{74};      // the page id
inline constexpr FrCode<int32_t, int32_t*> kCtlPageGetTabPage{75};   // the tab's child id
inline constexpr FrCode<int32_t, uint32_t*> kCtlPageIsTabEnabled{76};  // the page id
inline constexpr FrCode<int32_t> kCtlPageSelect{77};  // the page id; the parent is not told
// wparam 1 under the single-page look.
inline constexpr FrCode<uint32_t, CtlPageMetrics*> kCtlPageMetrics{78};

struct CtlPageNew {
    const uint16_t* tabText;  // the tab button's caption (encoded) or 0
    uint32_t style;
    int32_t id;
    FrProc proc;
    uintptr_t param;
};

// What a window above the control may answer to code 78; the control's own
// answer is the defaults {0, 0, 0, 1, 0, 20, 0}.
struct CtlPageMetrics {
    FrProc pageProc;  // added on top of every page (0 = none)
    FrProc tabProc;   // added on top of every tab
    float leftInset;  // of the tab row
    float tabGap;     // after each tab
    float pageGap;    // between the lowest tab row and the pages
    float rowHeight;
    float minTabWidth;
};
#if !defined(_WIN64)
static_assert(sizeof(CtlPageMetrics) == 28);
#endif

struct CtlPageNote {
    int32_t pageId;
    uint32_t code;
    uintptr_t wparam;
};

// Notifications to the parent.
inline constexpr FrNotice<int32_t> kCtlPageNotifySelected{6};  // the page id: the user clicked its tab
inline constexpr FrNotice<const CtlPageNote*> kCtlPageNotifyPage{7};  // a page notified

uintptr_t CtlPageProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The new page frame.
HFrame CtlPageAddPage(HFrame control, const uint16_t* tabText, uint32_t style, int32_t id, FrProc proc,
                      uintptr_t param);
