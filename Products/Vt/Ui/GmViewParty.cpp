/*
 * Opens and closes the party windows. HasParty gates every opening: on observer maps at least one
 * party must be observed, elsewhere the player must have an own party. In observer mode an extra
 * window opens only while fewer windows are open than parties are observed. Pr flag 36 stores
 * whether the observer windows are shown, and the windows are hidden or shown again from it when a
 * party changes.
 */
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrRect.h"
#include "GmViewLocal.h"
#include "PrApi.h"
#include "PtUtil.h"
#include "PtWindow.h"
#include "PyCli.h"
#include "UiCtlTip.h"

// The game view's party windows: the party window (child 89), opened again
// whenever the own party changes, and on observer maps one more window per
// observed party the player opens from its menu (child 134).

namespace {

constexpr int32_t kSelectMissionChild = int32_t(kGmViewChildRegistryFirst + 42);
constexpr uint32_t kEvtOwnParty = 0x10000112;
constexpr uint32_t kObserverShownFlag = 36;
constexpr int32_t kRedirectChild = 90;

bool HasParty() {
    if (GmViewGetServices()->observerMap()) {
        // The id list is only counted, then freed.
        Array<uint32_t> ids;
        PtGetServices()->listObserved(&ids);
        const bool any = ids.Count() != 0;
        ids.Free();
        return any;
    }
    return PyCliGetOwnPartyId() != 0;
}

// Counts by walking all children, since every extra window shares one id.
uint32_t ExtraWindows(HFrame view) {
    uint32_t n = 0;
    for (HFrame child = FrGetChildByOrder(view, kFrFirstChild, 0); child;
         child = FrGetChildByOrder(view, kFrNextChild, child))
        n += FrGetChildId(child) == int32_t(kGmViewChildPartyExtra) ? 1 : 0;
    return n;
}

void OpenExtra(HFrame view, const FrNotifyRecord* n) {
    Array<uint32_t> ids;
    PtGetServices()->listObserved(&ids);
    const uint32_t parties = ids.Count();
    ids.Free();
    HFrame main = FrGetChild(view, int32_t(kGmViewChildParty));
    // The main window counts only while shown, e.g. 3 observed parties, main shown and 1 extra
    // gives open 2, so one more may open.
    const uint32_t open = ExtraWindows(view) + (main && FrIsShown(main) ? 1 : 0);
    // A null wparam also opens nothing, since it is read as the asking rectangle below.
    if (open >= parties || !n->wparam)
        return;
    HFrame extra = FrCreate(view, 32, int32_t(kGmViewChildPartyExtra), PtFrameProc, 0, nullptr);
    FrSendMessage(extra, kPtFrameObserve, n->wparam, 0);
    // Under the window that asked, centred on the menu button.
    const auto* r = reinterpret_cast<const uint32_t*>(n->wparam);
    Vec2 size = {0, 0}, from = {0, 0}, anchor = {0, 0};
    FrMeasure(&size, extra, {0, 0});
    FrGetPlacementInfo(n->frame, &from, nullptr, nullptr, nullptr);
    FrScreenToFrame(&anchor, 0, {float(r[0] + r[2]) / 2, float(r[1])}, view);
    // Centred on the anchor's x, with its y set to the asking frame's y less the new window's
    // height.
    FrSetRect(extra, {anchor.x - size.x / 2, from.y - size.y}, size);
}

}  // namespace

void GmViewTogglePartyWindow(HFrame view, bool open) {
    HFrame window = FrGetChild(view, int32_t(kGmViewChildParty));
    // Closing only destroys; it needs no party.
    if (!open) {
        if (window)
            FrDestroy(window);
        return;
    }
    if (!HasParty())
        return;
    // An existing window is brought forward instead of made twice.
    if (window) {
        FrActivateWindow(window);
        return;
    }
    window = FrCreate(view, 32, int32_t(kGmViewChildParty), PtFrameProc, 0, L"Party");
    // Made hidden when the view's rules hide the party child.
    if (!GmViewIsChildShown(kGmViewChildParty))
        FrShow(window, 0);
    // The window is marked busy while the select-mission child exists.
    if (FrGetChild(view, kSelectMissionChild))
        FrSendMessage(window, kPtFrameBusy, 1, 0);
    FrSetLayoutName(view, L"GmView-Party");
    GmViewPlaceWindow(window, 1, 0, kGmPrefParty);
}

void GmViewPartyWindowButton(HFrame view) {
    const GmViewServices* s = GmViewGetServices();
    if (s->observerMap()) {
        // Flips visibility: shown becomes 1 when the main window is hidden now.
        const uint32_t shown = GmViewIsChildShown(kGmViewChildParty) ? 0 : 1;
        GmViewSetChildHidden(view, kGmViewChildParty, shown, kGmHideOwnRules);
        PrSetFlag(kObserverShownFlag, shown);
        for (HFrame child = FrGetChildByOrder(view, kFrFirstChild, 0); child;
             child = FrGetChildByOrder(view, kFrNextChild, child))
            if (FrGetChildId(child) == int32_t(kGmViewChildPartyExtra))
                FrShow(child, int(shown));
        // When showing with no window of either kind, the main window is opened.
        if (shown && !FrGetChild(view, int32_t(kGmViewChildParty)) && !ExtraWindows(view))
            GmViewTogglePartyWindow(view, true);
        return;
    }
    GmViewTogglePartyWindow(view, true);
}

// The redirect popup: made anew on every offer.
void OpenRedirect(HFrame view) {
    if (HFrame old = FrGetChild(view, kRedirectChild))
        FrDestroy(old);
    HFrame dialog = FrCreate(view, 0, kRedirectChild, PtRedirectProc, 0, L"DlgRedirect");
    FrAddHandler(dialog, UiCtlTipProc, 0);
    FrSetPriority(dialog, 2);
    FrSetLayoutName(view, L"GmView-Popup");
}

bool GmViewOnPartyWindowEvent(HFrame view, uint32_t code) {
    if (code == kPtEvtRedirect) {
        OpenRedirect(view);
        return true;
    }
    const bool observer = GmViewGetServices()->observerMap() != 0;
    if ((code == kEvtOwnParty && !observer) || (code == kPtEvtObserverParty && observer)) {
        // Closes and reopens so the window is built for the new party.
        GmViewTogglePartyWindow(view, false);
        GmViewTogglePartyWindow(view, true);
        if (observer)
            GmViewSetChildHidden(view, kGmViewChildParty, PrGetFlag(kObserverShownFlag), kGmHideOwnRules);
    }
    // The hero commanders hear the own party's change too.
    return false;
}

bool GmViewOnPartyWindowNotify(HFrame view, int32_t id, const FrNotifyRecord* n) {
    // Only the main and extra party windows are handled here.
    if (id != int32_t(kGmViewChildParty) && id != int32_t(kGmViewChildPartyExtra))
        return false;
    if (n->code == kPtFrameNotifyMayClose && GmViewGetServices()->observerMap()) {
        if (id == int32_t(kGmViewChildPartyExtra))
            return true;  // the window closes itself
        // On observer maps the main window is hidden rather than closed, and 1 is written to the
        // caller's word when given.
        GmViewSetChildHidden(view, kGmViewChildParty, 0, kGmHideOwnRules);
        if (n->lparam)
            *reinterpret_cast<uint32_t*>(n->lparam) = 1;
        // The shown flag clears only when no extra windows remain.
        if (!ExtraWindows(view))
            PrSetFlag(kObserverShownFlag, 0);
        return true;
    }
    if (n->code == kPtFrameNotifyObserve) {
        OpenExtra(view, n);
        return true;
    }
    // A mission start to confirm from an extra window cannot be.
    ASSERT(!(n->code == kPtFrameNotifyConfirm && id == int32_t(kGmViewChildPartyExtra)));
    // All other notifications are left to the caller.
    return false;
}
