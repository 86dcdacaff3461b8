/*
 * Runs a placement handle, a frame laid over a sibling game window during customisation, that lets
 * the player move or size that window by its grab points or body, or nudge it with the arrow keys.
 * On creation it keeps the window's placement, lies on the window through Synchronise and
 * registers for broadcasts. Framework moves of the handle reach OnMoved, which resizes the window.
 * Each move or size end saves the placement and re-synchronises, and time steps poll until the
 * handle lies on the window again. The handle destroys itself when customisation ends.
 */
#include "UiHandle.h"
#include "FrCodes.h"
#include "UiApi.h"
#include "UiOptionsCodes.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "Handle.h"
#include "Mem.h"
#include "PrApi.h"
#include "PrConst.h"
#include <algorithm>
#include <cmath>
#include <cstring>

// Corners come straight from the rect and edge midpoints from averages: rect {0, 0, 100, 50} with
// kUiGrabMidY1 gives {50, 50}.
Vec2 UiCtlPlaceGrabPoint(const FrRect& r, uint32_t grab) {
    const float mx = (r.x0 + r.x1) / 2, my = (r.y0 + r.y1) / 2;
    switch (grab) {
    case kUiGrabX0Y1: return {r.x0, r.y1};
    case kUiGrabX1Y1: return {r.x1, r.y1};
    case kUiGrabX1Y0: return {r.x1, r.y0};
    case kUiGrabX0Y0: return {r.x0, r.y0};
    case kUiGrabMidY1: return {mx, r.y1};
    case kUiGrabX1Mid: return {r.x1, my};
    case kUiGrabMidY0: return {mx, r.y0};
    case kUiGrabX0Mid: return {r.x0, my};
    default: break;
    }
    ASSERT(!"a grab point is 4 to 11");
    return {};
}

// Grab squares are tested first and in order, so a point near an edge takes the grab even though
// it also lies in the body. Each square is half-open, kUiGrabSize wide and centred on its point,
// so half of it lies outside the rect.
uint32_t UiCtlPlaceHitTest(const FrRect& rect, Vec2 p) {
    const float half = kUiGrabSize / 2;
    for (uint32_t grab = kUiGrabX0Y1; grab <= kUiGrabX0Mid; ++grab) {
        Vec2 c = UiCtlPlaceGrabPoint(rect, grab);
        if (p.x >= c.x - half && p.x < c.x + half && p.y >= c.y - half && p.y < c.y + half)
            return grab;
    }
    if (p.x >= rect.x0 && p.x < rect.x1 && p.y >= rect.y0 && p.y < rect.y1)
        return kUiGrabBody;
    return kUiGrabNone;
}

// Example: proposed {10, 20, 100, 50}, measured {80, 0} and grab kUiGrabX0Y0 give w 80 and h 50; x
// is 10 + 100 - 80 = 30, so the right edge stays at 110.
void UiCtlPlaceResize(uint32_t grab, const float proposed[4], Vec2 measured, Vec2* position, Vec2* size) {
    ASSERT(grab == kUiGrabNone || (grab >= kUiGrabX0Y1 && grab <= kUiGrabBody));
    // A window that cannot take the proposed size keeps the edges opposite
    // the grab where the proposal puts them.
    const float w = measured.x != 0 ? measured.x : proposed[2];
    const float h = measured.y != 0 ? measured.y : proposed[3];
    const bool movesX0 = grab == kUiGrabX0Y1 || grab == kUiGrabX0Y0 || grab == kUiGrabX0Mid;
    // Only grabs on the Y1 edge keep the proposed y origin; every other grab, body and none
    // included, keeps the proposal's far y edge.
    const bool keepsY0 = grab == kUiGrabX0Y1 || grab == kUiGrabX1Y1 || grab == kUiGrabMidY1;
    position->x = movesX0 ? proposed[0] + proposed[2] - w : proposed[0];
    position->y = keepsY0 ? proposed[1] : proposed[1] + proposed[3] - h;
    *size = {w, h};
}

// Focus takes precedence over the shown bit; a hidden, unfocused window gets the third colour.
uint32_t UiCtlPlaceOutlineColour(bool focused, bool shown) {
    return focused ? 0xFFFFFF00u : shown ? 0xFFFFFFFFu : 0xFFC8C8C8u;
}

namespace {

// The handle's own record, in its chain entry's user data.
struct UiCtlPlace {
    uint32_t polling;  // registered for the time step until the window has a size
    // Child id of the window among the handle's siblings, resolved again on each use.
    int32_t target;
    // The last pressed grab, which decides the edges OnMoved keeps.
    uint32_t grab;
    HFrame frame;
    uint32_t window;
    // The placement at creation, restored by a secondary press on the body.
    PrWindowPlacement saved;
    FrRect dragStart;  // the handle's rect at the last press, in its parent
    uint32_t dragging; // a grab is held down
    FrPlacement seen;  // the window's placement at the last synchronisation
    uint32_t saving;   // the change being broadcast is the handle's own
};

constexpr uint32_t kStyleKeepsCentre = 0x800;  // the window never anchors to its centre
constexpr uint32_t kDashed = 0x0F0F0F0F;
constexpr uint32_t kSolid = 0xFFFFFFFF;
constexpr float kDragShown = 64;  // squared units the drag must cover before its outline shows
constexpr uint32_t kCaptionFormat = 64;
constexpr uint32_t kCaptionColour = 0xFFFFFFFF;
constexpr uint32_t kCaptionLayer = 3;
// Paint layer mask for the caption, 1 << 3 = 8.
constexpr uint32_t kCaptionBit = 1u << kCaptionLayer;
enum : uint32_t {
    kKeyDown = 28,
    kKeyLeft = 29,
    kKeyRight = 30,
    kKeyUp = 31,
};

// Null once the sibling is gone, so every caller checks it.
HFrame Target(const UiCtlPlace* place) { return FrGetChild(FrGetParent(place->frame), place->target); }

FrRect RectOf(HFrame frame) {
    Vec2 position{}, size{};
    FrGetPlacementInfo(frame, &position, &size, nullptr, nullptr);
    return {position.x, position.y, position.x + size.x, position.y + size.y};
}

// Where the window stands decides the edges it keeps when the screen
// changes size.
void SetAnchored(HFrame frame, HFrame window, Vec2 position, Vec2 size, Vec2 parentSize) {
    // The anchor flags always test the window's style, so the handle and the window anchor alike
    // even when frame is the handle.
    const float p[2] = {position.x, position.y}, s[2] = {size.x, size.y}, ps[2] = {parentSize.x, parentSize.y};
    FrSetRectAnchored(frame, position, size, UiGetAnchorFlags(p, s, ps, FrTestStyle(window, kStyleKeepsCentre)));
}

void SetPolling(UiCtlPlace* place, bool on) {
    // A repeated request is ignored, so the broadcast is never registered or unregistered twice.
    if (on == (place->polling != 0))
        return;
    place->polling = on;
    if (on)
        FrRegisterBroadcast(place->frame, kFrCodeTimeStep);
    else
        FrUnregisterBroadcast(place->frame, kFrCodeTimeStep);
}

// Half a unit of tolerance keeps rounding from holding the handle in polling forever.
bool Near(float a, float b) { return std::fabs(a - b) < 0.5f; }
bool Same(const FrRect& a, const FrRect& b) {
    return Near(a.x0, b.x0) && Near(a.y0, b.y0) && Near(a.x1, b.x1) && Near(a.y1, b.y1);
}

// The time step comes before the draw's layout, so the rect of a window
// whose placement changed since the last step may be stale: the handle
// waits a step for the layout then. It stops polling once it lies on the
// window.
void Synchronise(UiCtlPlace* place, bool waitForLayout) {
    HFrame target = Target(place);
    // Without the window there is nothing to lie on, so the handle polls until it appears.
    if (!target) {
        SetPolling(place, true);
        return;
    }
    FrPlacement placement;
    FrGetPlacement(target, &placement);
    // Comparing the raw placement against the last one seen detects a change; seen is updated at
    // once, so the next step finds it unchanged and proceeds.
    const bool changed = std::memcmp(&placement, &place->seen, sizeof placement) != 0;
    place->seen = placement;
    Vec2 position{}, size{}, parentSize{};
    FrGetPlacementInfo(target, &position, &size, &parentSize, nullptr);
    // No width and no height means the window is not laid out yet.
    if ((waitForLayout && changed) || (size.x <= 0 && size.y <= 0)) {
        SetPolling(place, true);
        return;
    }
    const FrRect window = {position.x, position.y, position.x + size.x, position.y + size.y};
    // The test is made before the move, so polling lasts one more step and ends only when a step
    // finds the handle already on the window.
    const bool lying = Same(RectOf(place->frame), window);
    SetAnchored(place->frame, target, position, size, parentSize);
    SetPolling(place, !lying);
}

void Save(UiCtlPlace* place) {
    HFrame target = Target(place);
    if (!target)
        return;
    FrPlacement placement;
    FrGetPlacement(target, &placement);
    PrWindowPlacement stored;
    PrPlacementFromFrame(place->window, &placement, &stored);
    // The window-changed handler reads this flag; it only covers a broadcast delivered during this
    // call.
    place->saving = 1;
    PrSetWindowPlacement(place->window, &stored);
    place->saving = 0;
}

void MoveBy(UiCtlPlace* place, Vec2 d) {
    HFrame target = Target(place);
    if (!target)
        return;
    // Window and handle move by the same delta, both anchored by the window's style, before the
    // new place is saved.
    for (HFrame frame : {target, place->frame}) {
        Vec2 position{}, size{}, parentSize{};
        FrGetPlacementInfo(frame, &position, &size, &parentSize, nullptr);
        SetAnchored(frame, target, {position.x + d.x, position.y + d.y}, size, parentSize);
    }
    Save(place);
}

void OnKey(UiCtlPlace* place, uint32_t key) {
    // One step is one UI-scale unit, and Up adds to y: with scale 2, kKeyUp moves by {0, 2}.
    const float s = FrGetUiScale();
    switch (key) {
    case kKeyDown: MoveBy(place, {0, -s}); break;
    case kKeyLeft: MoveBy(place, {-s, 0}); break;
    case kKeyRight: MoveBy(place, {s, 0}); break;
    case kKeyUp: MoveBy(place, {0, s}); break;
    default: break;
    }
}

void OnPress(UiCtlPlace* place, const FrNcStateMsg* state) {
    const bool dragging = state->pressed >= kUiGrabX0Y1 && state->pressed <= kUiGrabBody;
    // A change in whether a grab is held clears layer 1 so the outline is redrawn.
    if (dragging != (place->dragging != 0)) {
        place->dragging = dragging;
        FrClearContentLayers(place->frame, 1);
    }
    if (!state->press)
        return;  // the hover moved, or the button went up
    const uint32_t grab = state->press;
    // A press on any grab focuses the handle, which makes the grab squares appear.
    if (grab >= kUiGrabX0Y1 && grab <= kUiGrabBody)
        FrSetFocus(place->frame);
    if ((state->buttons & kFrMouseRight) && grab == kUiGrabBody) {
        // Back to where customisation found the window; shown or hidden stays
        // as the player has it now.
        const uint32_t shown = PrIsWindowShown(place->window);
        PrSetWindowPlacement(place->window, &place->saved);
        PrSetWindowShown(place->window, shown);
    }
    place->grab = grab;
    // The rect at the press is the origin Paint measures the drag distance from.
    place->dragStart = RectOf(place->frame);
    FrClearContentLayers(place->frame, 1);
}

// The framework moved or sized the handle: the window follows as far as it
// can take the proposed size. Synchronising puts the handle on the window,
// which then has nowhere to go.
void OnMoved(UiCtlPlace* place, const FrMovedRecord* moved) {
    HFrame target = Target(place);
    // While polling, the handle is not yet on the window, so framework moves are not passed on to
    // it.
    if (place->polling || !target)
        return;
    const FrRect now = RectOf(target);
    const float proposed[4] = {moved->x0, moved->y0, moved->width, moved->height};
    // A window already at the proposal needs nothing.
    if (now.x0 == proposed[0] && now.y0 == proposed[1] && now.x1 - now.x0 == proposed[2] &&
        now.y1 - now.y0 == proposed[3])
        return;
    Vec2 measured{};
    // A zero measured component lets UiCtlPlaceResize take the proposed size for that axis.
    FrMeasure(&measured, target, {moved->width, moved->height});
    Vec2 position{}, size{};
    UiCtlPlaceResize(place->grab, proposed, measured, &position, &size);
    SetAnchored(target, target, position, size, {moved->parentWidth, moved->parentHeight});
    FrClearContentLayers(place->frame, 1);
}

void AddSquare(HFrame frame, Vec2 centre, HGrMaterial material) {
    const float half = kUiGrabSize / 2;
    FrAddModel(frame, {centre.x - half, centre.y - half, centre.x + half, centre.y + half}, material, {1, 1},
               {0, 0}, 0, nullptr);
}

void Paint(const UiCtlPlace* place, const FrPaintInfo* paint) {
    HFrame frame = place->frame;
    HFrame target = Target(place);
    if (!target)
        return;
    const FrRect own = RectOf(frame);
    const FrRect window = RectOf(target);
    // The outline is the window's rect in the handle's coordinates: handle at {100, 100} and
    // window {110, 105, 210, 205} give {10, 5, 110, 105}.
    const FrRect outline = {window.x0 - own.x0, window.y0 - own.y0, window.x1 - own.x0, window.y1 - own.y0};
    if (paint->layers & 1) {
        const bool focused = FrIsFocus(frame);
        const uint32_t colour = UiCtlPlaceOutlineColour(focused, PrIsWindowShown(place->window));
        FrAddOutline(frame, outline, colour, kSolid, 0, nullptr);
        const float dx0 = own.x0 - place->dragStart.x0, dy0 = own.y0 - place->dragStart.y0;
        const float dx1 = own.x1 - place->dragStart.x1, dy1 = own.y1 - place->dragStart.y1;
        // The larger squared displacement of the two corners decides: dx0 = dy0 = 6 gives 72 > 64
        // and shows the dashed outline, while 5 and 5 give 50 and do not.
        if (place->dragging && std::max(dx0 * dx0 + dy0 * dy0, dx1 * dx1 + dy1 * dy1) > kDragShown)
            FrAddOutline(frame, {0, 0, paint->width, paint->height}, colour, kDashed, 0, nullptr);
        if (focused) {
            // The material is built for each paint and closed once the eight squares hold it.
            HGrMaterial material = GrBuildSolidMaterialDefault(colour);
            for (uint32_t grab = kUiGrabX0Y1; grab <= kUiGrabX0Mid; ++grab)
                AddSquare(frame, UiCtlPlaceGrabPoint(outline, grab), material);
            HandleClose(material);
        }
    }
    if (paint->layers & kCaptionBit) {
        // The caption is drawn one unit right of and below the outline's origin.
        const FrRect at = {outline.x0 + 1, outline.y0 + 1, outline.x1 + 1, outline.y1 + 1};
        FrAddText(frame, FrGetCaption(target), -1, &at, kCaptionFormat, 0, 0, kCaptionColour, nullptr, nullptr,
                  kCaptionLayer);
    }
}

constexpr uint32_t kBroadcasts[] = {kUiEvtCustomiseEnded.code, kUiEvtOptionsCustomising.code, kPrEvtWindowChanged.code};

}  // namespace

uintptr_t UiCtlPlaceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= kFrStyleWindow;
        return 0;
    case kFrCodeFirstUse.code:
    // These return before userData is read, as the record may not exist yet.
    case kFrCodeLastFrame.code:
        return 0;
    default:
        break;
    }
    auto* place = reinterpret_cast<UiCtlPlace*>(*m->userData);
    switch (m->code) {
    case kFrCodeCreate.code: {
        const auto* record = FrCreateData<const UiCtlPlaceRecord*>(w);
        ASSERT(record && record->window < kPrWindowCount);
        // Zero-filled, so polling, dragging and saving start cleared.
        place = static_cast<UiCtlPlace*>(MEM_ALLOC(sizeof(UiCtlPlace), kMemZero));
        *m->userData = uintptr_t(place);
        place->frame = m->frame;
        place->target = record->target;
        place->window = record->window;
        PrGetWindowPlacement(place->window, &place->saved);
        // The secondary button restores the window's place.
        FrMouseSetFlags(m->frame, kFrMouseRight, 0);
        Synchronise(place, false);
        for (uint32_t code : kBroadcasts)
            FrRegisterBroadcast(m->frame, code);
        break;
    }
    case kFrCodeDestroy.code:
        MemFree(place);
        *m->userData = 0;
        break;
    case kFrCodePaint.code:
        if (place)
            Paint(place, FrWParam(kFrCodePaint, w));
        break;
    case kFrCodeHitFrame.code: {
        auto* hit = FrWParam(kFrCodeHitFrame, w);
        // Hit testing is in the handle's own coordinates; the result is written only for a nonzero
        // grab.
        if (uint32_t grab = UiCtlPlaceHitTest({0, 0, hit->width, hit->height}, {hit->x, hit->y}))
            *hit->result = int32_t(grab);
        break;
    }
    case kFrCodeKeyDown.code:
        OnKey(place, FrWParam(kFrCodeKeyDown, w)->code);
        break;
    case kFrCodeFocus.code:
        // A focus change clears all content so the grab squares appear or vanish.
        FrClearContent(m->frame);
        break;
    case kFrCodeNcState.code:
        OnPress(place, FrWParam(kFrCodeNcState, w));
        break;
    case kFrCodeMoved.code:
        OnMoved(place, FrWParam(kFrCodeMoved, w));
        break;
    case kFrCodeNcMoveEnd.code:
    case kFrCodeNcSizeEnd.code:
        // The placement is saved first, then synchronised with a wait for layout, since it has
        // just changed.
        Save(place);
        Synchronise(place, true);
        break;
    case kFrCodeTimeStep:
        // The time step is registered only while polling.
        ASSERT(place->polling);
        Synchronise(place, true);
        break;
    case kPrEvtWindowChanged.code:
        // Broadcasts about other windows are ignored.
        if (FrWParam(kPrEvtWindowChanged, w)->index != place->window)
            break;
        FrClearContentLayers(m->frame, 1);  // the outline's colour follows the shown bit
        // The handle's own saves follow where it put the window already.
        if (!place->polling && !place->saving)
            SetPolling(place, true);
        break;
    case kUiEvtCustomiseEnded.code:
        // Returns without the default procedure because the frame is being destroyed.
        FrDestroy(m->frame);
        return 0;
    case kUiEvtOptionsCustomising.code:
        // A nonzero wparam shows the handle; zero hides it.
        FrShow(m->frame, w ? 1 : 0);
        break;
    default:
        break;
    }
    // Handled codes other than the early returns also reach the default procedure.
    return FrDefProc(m, w, l);
}
