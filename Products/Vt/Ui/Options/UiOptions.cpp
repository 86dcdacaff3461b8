/*
 * Builds the options window when it is created: a dialog look, a header text naming the build, and
 * a page control with one page per tab, then picks the opening tab and restores the stored
 * placement. After creation, a tab picked in the page control goes through ShowTab, layout docks
 * the header and then the pages, and the end of a move or size stores the placement again. The
 * last tab chosen lives in s_lastTab for the whole process. The services table is a mutable copy
 * of the real sound functions, made on first use.
 */
#include "UiOptions.h"
#include "FrCodes.h"
#include "UiOptionsGeneral.h"
#include "UiOptionsGraphics.h"
#include "UiOptionsKeys.h"
#include "UiCtlDialog.h"
#include "CtlFrameList.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "Path.h"
#include "PrApi.h"
#include "SndApi.h"
#include "TextApi.h"

// The options window: a header with the build and the page control. The
// window remembers the tab the player chose last for the whole process, and
// its place in one of two window preferences (before or in the game).

namespace {

constexpr uint32_t kDialogLook = 0x59;
constexpr uint32_t kTextHeader = 1346;
constexpr uint32_t kHeaderEffects = 16;
// The header goes along the window's top edge (y grows upward: the top is
// the rect's y1 side), the page control below it.
constexpr uint32_t kHeaderDock = kFrDockTop | kFrDockLeft | kFrDockCutHeight;
constexpr uint32_t kPageDock = 0x60;
constexpr uint32_t kPlacementPregame = 70;
constexpr uint32_t kPlacementGame = 69;
constexpr uint32_t kPlacementByEdges = 12;  // anchored left and bottom
constexpr uint32_t kContentStyle = 0x300;

// One entry per tab, indexed by tab number: the text id of its title, and whether its content sits
// inside a scroll view.
struct TabDef {
    uint32_t textId;
    bool scrolled;
};
constexpr TabDef kTabs[kUiOptionsTabCount] = {
    {38697, true}, {38700, true}, {38701, true}, {38699, false}, {38698, false},
};

// Changed only by ShowTab when asked to remember, and by UiOptionsSetLastTab within range.
int32_t s_lastTab = kUiOptionsTabGeneral;

uint32_t PlacementIndex(uint32_t style) {
    return (style & kUiOptionsPregame) ? kPlacementPregame : kPlacementGame;
}

// A scrolled tab's page is a view whose content is a frame list holding the
// tab's content as its one item.
void AddTab(HFrame pages, int32_t tab, uint32_t windowStyle) {
    const TabDef& def = kTabs[tab];
    // Before the game the keys and customisation tabs lose their content, so they become disabled
    // pages below.
    FrProc content = UiOptionsGetTabContent(tab);
    if ((windowStyle & kUiOptionsPregame) && (tab == kUiOptionsTabKeys || tab == kUiOptionsTabCustomise))
        content = nullptr;
    const uint16_t* text = TextEncodeString(def.textId);
    // A tab without content still gets a page, so page indices keep matching tab numbers; the page
    // is then disabled.
    if (!content) {
        CtlPageAddPage(pages, text, 0, tab, FrDefProc, 0);
        FrSend(pages, kCtlPageDisableTab, uint32_t(tab));
        return;
    }
    if (!def.scrolled) {
        CtlPageAddPage(pages, text, 0, tab, content, 0);
        return;
    }
    // The scroll view gets a frame list as its content, and the tab's content procedure is added
    // to that list as its one item.
    const CtlViewChild list = {0, CtlFrameListProc, 0};
    HFrame view = CtlPageAddPage(pages, text, 0, tab, UiCtlScrollViewProc, uintptr_t(&list));
    CtlFrameListAddItem(CtlViewGetContent(view), 0, {kContentStyle, content, 0});
}

void ShowTab(HFrame window, int32_t tab, bool remember) {
    HFrame pages = FrGetChild(window, kUiOptionsChildPages);
    FrSend(pages, kCtlPageSelect, uint32_t(tab));
    if (remember)
        s_lastTab = tab;
    // Broadcasts 1 only while the customisation tab is shown, 0 for any other tab.
    FrBroadcast(kUiEvtOptionsCustomising, tab == kUiOptionsTabCustomise ? 1u : 0u);
}

bool TabEnabled(HFrame pages, int32_t tab) {
    // Stays 0 if the page control does not fill it in, so such a tab counts as disabled.
    uint32_t enabled = 0;
    FrSend(pages, kCtlPageIsTabEnabled, uint32_t(tab), &enabled);
    return enabled;
}

void ApplyPlacement(HFrame window, uint32_t style) {
    PrWindowPlacement stored = {};
    PrGetWindowPlacement(PlacementIndex(style), &stored);
    // Only records whose flags are exactly by-edges, with or without the shown bit, are applied.
    if (stored.flags != kPlacementByEdges && stored.flags != (kPlacementByEdges | kPrPlacementShown))
        return;
    // Size is right minus left and top minus bottom, since y grows upward: left 10, bottom 20,
    // right 310, top 420 gives position (10, 20) and size (300, 400).
    FrSetRect(window, {stored.left, stored.bottom}, {stored.right - stored.left, stored.top - stored.bottom});
}

void StorePlacement(HFrame window, uint32_t style) {
    const uint32_t index = PlacementIndex(style);
    PrWindowPlacement stored = {};
    PrGetWindowPlacement(index, &stored);
    Vec2 position{}, size{};
    FrGetPlacementInfo(window, &position, &size, nullptr, nullptr);
    // Keeps the stored shown bit and rewrites the edges from the current place: right is x plus
    // width, top is y plus height.
    const PrWindowPlacement placement = {kPlacementByEdges | (stored.flags & kPrPlacementShown), position.x,
                                         position.y, position.x + size.x, position.y + size.y};
    PrSetWindowPlacement(index, &placement);
}

void Build(HFrame window, uint32_t style) {
    FrAddHandler(window, UiCtlDialogProc, kDialogLook);
    const uint16_t* header =
        TextEncodeStringArgs(kTextHeader, 1, GetBuildId(), 7, PathGetProductAbbrev(), 0);
    HFrame text = FrCreate(window, 0, kUiOptionsChildHeader, CtlTextProc, uintptr_t(header), nullptr);
    FrSend(text, kCtlTextSetEffects, kHeaderEffects);
    HFrame pages = FrCreate(window, 0, kUiOptionsChildPages, CtlPageProc, 0, nullptr);
    for (int32_t tab = 0; tab < kUiOptionsTabCount; ++tab)
        AddTab(pages, tab, style);
    // The customisation style always opens tab 4. Otherwise the last tab opens only if it is
    // enabled: a remembered keys tab is disabled before the game, so the page control keeps its
    // own selection.
    if (style & kUiOptionsCustomise)
        ShowTab(window, kUiOptionsTabCustomise, false);
    else if (TabEnabled(pages, s_lastTab))
        ShowTab(window, s_lastTab, false);
    // Applied after the children exist, so the first layout docks them into the restored size.
    ApplyPlacement(window, style);
}

void Arrange(HFrame window, const FrLaidOutRecord* laidOut) {
    // The header is docked first and cuts its height off the free rect, so the pages get only what
    // remains.
    FrRect rest = {0, 0, laidOut->clientWidth, laidOut->clientHeight};
    if (HFrame header = FrGetChild(window, kUiOptionsChildHeader))
        FrDock(header, kHeaderDock, &rest, nullptr);
    if (HFrame pages = FrGetChild(window, kUiOptionsChildPages))
        FrDock(pages, kPageDock, &rest, nullptr);
}

}  // namespace

int32_t UiOptionsGetLastTab() { return s_lastTab; }
void UiOptionsSetLastTab(int32_t tab) {
    // Out-of-range tabs are ignored.
    if (tab >= 0 && tab < kUiOptionsTabCount)
        s_lastTab = tab;
}

FrProc UiOptionsGetTabContent(int32_t tab) {
    switch (tab) {
    case kUiOptionsTabGeneral: return UiOptionsGeneralProc;
    case kUiOptionsTabGraphics: return UiOptionsGraphicsProc;
    case kUiOptionsTabSound: return UiOptionsSoundProc;
    case kUiOptionsTabKeys: return UiOptionsKeysProc;
    case kUiOptionsTabCustomise: return UiOptionsCustomiseProc;
    default: return nullptr;
    }
}

uintptr_t UiOptionsProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        Build(m->frame, m->style);
        break;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->childId == kUiOptionsChildPages && n->code == kCtlPageNotifySelected.code) {
            const int32_t tab = FrWParam(kCtlPageNotifySelected, n);
            // A tab the player picks is remembered, except in a window opened for customisation.
            ShowTab(m->frame, tab, !(m->style & kUiOptionsCustomise));
            return 0;
        }
        break;
    }
    case kFrCodeLaidOut.code:
        Arrange(m->frame, FrWParam(kFrCodeLaidOut, w));
        return 0;
    case kFrCodeNcMoveEnd.code:
    case kFrCodeNcSizeEnd.code:
        // Falls through to FrDefProc after storing, so default handling of the move or size still
        // runs.
        StorePlacement(m->frame, m->style);
        break;
    case kUiOptionsSetCaption.code:
        FrSetCaption(m->frame, FrWParam(kUiOptionsSetCaption, w).words);
        return 0;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}

UiOptionsServices* UiOptionsGetServices() {
    // Copied from the real table once, on the first call; tests swap entries through the returned
    // pointer, and the change holds for the rest of the process.
    static UiOptionsServices s_services = UiOptionsRealServices();
    return &s_services;
}

const UiOptionsServices& UiOptionsRealServices() {
    static const UiOptionsServices s_real = {
        SndSetMasterVolume, SndSetCategoryVolume, SndGetCategoryVolume, SndSetGlobalFocus, SndGetGlobalFocus,
        SndSetQuality,      SndGetQuality,        SndSetHardware3d,     SndGetHardware3d,  SndHasManyHardwareVoices,
        SndSetEax,          SndGetEax,            SndDeviceHasEax,      SndSetOptimizeStereo, SndGetOptimizeStereo,
        SndSetDefaults,     SndGetSpeakerMode,    SndGetMusicLibraryState,
    };
    return s_real;
}
