/*
 * Shows name plates above agents. Each plate owns two multi-line text children: id 0 for the name
 * and id 1 for an optional description. Setup creates the children, applies the record, and sets
 * priority and flags. It also registers for name updates, flag changes and, while fading is on,
 * time steps. Measure stacks the two lines' sizes, LayOut places them, and Paint adds the marker
 * and framed box; name-update broadcasts re-apply texts only for the matching agent.
 */
#include "AtLocal.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "Log.h"
#include <cmath>

// Name plates: a name line and an optional description line above an agent,
// fading with the camera's distance unless flag preference 60 says never.

namespace {

constexpr uint32_t kChildStyle = 768;
constexpr float kWidthCap = 400;
constexpr uint32_t kPrefNoFade = 60;
// Priorities from -2 upwards get the dark box.
constexpr int32_t kDarkFromPriority = -2;

// Marker and framed background, 32 x 32 each.
const wchar_t kMarkerTexture[] = {0xd01e, 0x0105, 0};
const wchar_t kFrameTexture[] = {0x319c, 0x0102, 0};

// False for null and for an empty string.
bool HasText(const uint16_t* text) { return text && text[0]; }

CAtName* NameOf(HFrame frame) { return static_cast<CAtName*>(AtGetLabel(frame)); }

// Names and descriptions, colours only with an alpha, the layout value
// with 0x10 added.
void ApplyTexts(HFrame plate, const AtNameRecord* r) {
    HFrame name = FrGetChild(plate, 0);
    HFrame description = FrGetChild(plate, 1);
    ASSERT(name && description);
    ASSERT(r->name);
    CtlTextMlSetText(name, r->name);
    // A zero alpha byte leaves the line's current colour in place.
    if (r->nameColour >> 24)
        FrSend(name, kCtlTextMlSetColour, &r->nameColour);
    FrSend(name, kCtlTextMlSetEffects, r->nameLayout + 0x10);
    FrSetFont(name, r->nameFont);
    bool shown = HasText(r->description);
    // Without a description the line is hidden, and its earlier text is left as it was.
    FrShow(description, shown);
    if (shown) {
        CtlTextMlSetText(description, r->description);
        if (r->descriptionColour >> 24)
            FrSend(description, kCtlTextMlSetColour, &r->descriptionColour);
        FrSetFont(description, r->descriptionFont);
    }
}

void SetFlag(CAtLabel* label, uint32_t flag, bool on) {
    if (on)
        label->flags |= flag;
    else
        label->flags &= ~flag;
}

// Full opacity within 1000 units of the eye, or when the agent has no view. Beyond that it falls
// linearly in squared distance to 0.55 at 3000 units and stays there. Example: at 2000 units c =
// 0.375, so alpha = 0.55 + 0.45 * 0.625 ≈ 0.83.
float FadeOpacity(AtAgentId agent) {
    const AtServices* s = AtGetServices();
    if (!s->hasView(agent))
        return 1.0f;
    float eye[3], p[3];
    s->eye(eye);
    s->position(agent, p);
    float dx = p[0] - eye[0], dy = p[1] - eye[1], dz = p[2] - eye[2];
    float c = (dx * dx + dy * dy + dz * dz - 1000000.0f) * 1.25e-7f;
    float f = c >= 1 ? 0 : 1 - fmaxf(c, 0);
    return 0.55f + 0.45f * f;
}

// With the preference set, time steps are dropped and alpha is pinned to 1. Otherwise the plate
// listens for time steps, and alpha is set now rather than on the next step.
void SetUpFade(CAtName* plate) {
    if (AtGetServices()->flagPref(kPrefNoFade)) {
        FrUnregisterBroadcast(plate->frame, kFrCodeTimeStep);
        FrSetAlpha(plate->frame, 1.0f);
        return;
    }
    FrRegisterBroadcast(plate->frame, kFrCodeTimeStep);
    FrSetAlpha(plate->frame, FadeOpacity(plate->agent));
}

void Setup(CAtName* plate, const AtNameRecord* r) {
    ASSERT(r);
    plate->agent = r->agent;
    HFrame frame = plate->frame;
    HFrame name = FrCreate(frame, kChildStyle, 0, CtlTextMlProc, 0, nullptr);
    HFrame description = FrCreate(frame, kChildStyle, 1, CtlTextMlProc, 0, nullptr);
    FrMouseSetFlags(name, 0, 0xFFFFFFFFu);
    FrMouseSetFlags(description, 0, 0xFFFFFFFFu);
    ApplyTexts(frame, r);
    FrSetPriority(frame, r->priority);
    SetFlag(plate, kAtDarkBox, r->priority >= kDarkFromPriority);
    SetFlag(plate, kAtBox, r->box);
    // The top bit of the agent's character flags turns the marker on.
    SetFlag(plate, kAtMarker, AtGetServices()->charFlags(r->agent) >> 31);
    AtLabelSetHidden(plate, true);
    SetFlag(plate, kAtClickable, r->clickable);
    SetUpFade(plate);
    FrRegisterBroadcast(frame, kAtEvtNameUpdate.code);
    FrRegisterBroadcast(frame, kPrEvtFlagChanged.code);
}

// Re-applies texts, priority and flags but leaves the marker as it is. It then clears layers 0x01
// and 0x02, plus the marker layer when the marker is on, so the next paint rebuilds them.
void Update(CAtName* plate, const AtNameRecord* r) {
    ASSERT(r);
    ApplyTexts(plate->frame, r);
    FrSetPriority(plate->frame, r->priority);
    SetFlag(plate, kAtDarkBox, r->priority >= kDarkFromPriority);
    SetFlag(plate, kAtBox, r->box);
    SetFlag(plate, kAtClickable, r->clickable);
    FrClearContentLayers(plate->frame, 0x03 | (plate->flags & kAtMarker ? 0x20 : 0));
}

void LogChildren(HFrame frame) {
    LogPrintfA(2, "AtName with no name or desc; child codes:");
    for (HFrame c = FrGetChildByOrder(frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(frame, kFrNextChild, c))
        LogPrintfA(2, "%u", uint32_t(FrGetChildId(c)));
}

// Puts the name at x = 1 against the far end of the client height. The description gets the rest
// from y = 1, less the 5-unit gap that Measure adds. Example: a client height of 40 and a 16-high
// name put the name at y = 23 and make the description 18 high.
void LayOut(HFrame frame, float width, float height) {
    HFrame name = FrGetChild(frame, 0);
    HFrame description = FrGetChild(frame, 1);
    if (!name)
        return;
    Vec2 n{};
    FrMeasure(&n, name, {fminf(width - 2, kWidthCap), height - 1});
    FrSetRect(name, {1, height - n.y - 1}, n);
    if (description && FrIsShown(description))
        FrSetRect(description, {1, 1}, {width - 2, height - n.y - 1 - 5});
}

void Paint(HFrame frame, const CAtName* plate, const FrPaintInfo* paint) {
    const FrRect& r = paint->own;
    if ((plate->flags & kAtMarker) && (paint->layers & 0x20)) {
        // A square marker with side equal to the plate height plus 10. It starts 2 inside the
        // right edge and 3 beyond the y0 edge.
        FrRect m = {r.x1 - 2, r.y0 - 3, r.x1 + (r.y1 - r.y0) + 8, r.y1 + 7};
        FrAddTexture(frame, m, kMarkerTexture, {32, 32}, {0, 0}, {32, 32}, 7, 0, 5, nullptr);
    }
    // The framed box is drawn only for boxed plates whose description is shown.
    if (!(plate->flags & kAtBox))
        return;
    HFrame description = FrGetChild(frame, 1);
    if (!description || !FrIsShown(description))
        return;
    // The framed box stands in for the plain one on the background layer:
    // the caret layer (7) shows only on the frame with the keyboard focus.
    if (paint->layers & 0x01) {
        // Reaches 7 beyond each side and 9 beyond each end, with the 32-unit texture cut into
        // thirds for the nine-grid.
        FrRect g = {r.x0 - 7, r.y0 - 9, r.x1 + 7, r.y1 + 9};
        const float third = 32.0f / 3;
        const float corners[4] = {third, third, third, third};
        FrAddNineGrid(frame, g, corners, kFrameTexture, {32, 32}, 7, 0, 0, nullptr);
    }
}

}  // namespace

// Width is capped at 400; a missing child is logged before the assert. The result is the wider
// line plus 2, by both heights plus a 5 gap when the description has height, plus 1. Example: a
// 100 by 16 name and a 180 by 30 description give 182 by 52.
void CAtName::Measure(Vec2* size, Vec2 available) {
    float width = available.x > 0 ? fminf(available.x, kWidthCap) : kWidthCap;
    HFrame name = FrGetChild(frame, 0);
    HFrame description = FrGetChild(frame, 1);
    if (!name || !description) {
        LogChildren(frame);
        ASSERT(name && description);
    }
    Vec2 n{}, d{};
    FrMeasure(&n, name, {width, available.y});
    if (FrIsShown(description))
        FrMeasure(&d, description, {width, available.y});
    size->x = fmaxf(n.x, d.x) + 2;
    size->y = n.y + d.y + (d.y != 0 ? 5 : 0) + 1;
}

uintptr_t AtNameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam) {
    HFrame frame = message->frame;
    CAtName* plate = frame ? NameOf(frame) : nullptr;
    switch (message->code) {
    case kFrCodeCreate.code: {
        auto* label = new CAtName(frame);
        AtAttach(frame, label);
        Setup(label, FrCreateData<const AtNameRecord*>(wparam));
        return 0;
    }
    case kFrCodeDestroy.code:
        if (plate) {
            // Marks the plate as ending so the child-destroyed check below accepts its lines going
            // away.
            plate->destroying = true;
            FrSetUserData(frame, 0);
            delete plate;
        }
        return 0;
    case kFrCodePaint.code:
        if (!plate)
            return 0;
        Paint(frame, plate, FrWParam(kFrCodePaint, wparam));
        // A boxed plate whose description is not shown falls back to the base proc's painting.
        if ((plate->flags & kAtBox) && !(FrGetChild(frame, 1) && FrIsShown(FrGetChild(frame, 1))))
            return AtBaseProc(message, wparam, lparam);
        return 0;
    case kFrCodeChildNotify.code: {
        auto* notify = FrWParam(kFrCodeChildNotify, wparam);
        // The plate owns its two lines: only its own end takes them.
        if (notify->code == kFrNotifyDestroyed.code)
            ASSERT(FrIsDestroying(frame) || !plate || plate->destroying);
        return 0;
    }
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, wparam);
        LayOut(frame, laid->clientWidth, laid->clientHeight);
        return FrDefProc(message, wparam, lparam);
    }
    case kFrCodeMeasure.code:
        if (plate) {
            auto* measure = FrWParam(kFrCodeMeasure, wparam);
            plate->Measure(measure->size, {measure->availableWidth, measure->availableHeight});
        }
        return 0;
    // Recomputes the distance fade on every time step.
    case kFrCodeTimeStep:
        if (plate)
            FrSetAlpha(frame, FadeOpacity(plate->agent));
        return 0;
    case kAtCodeCharState.code: {
        const AvCharStateEvent* state = FrWParam(kAtCodeCharState, wparam);
        ASSERT(plate && state->agent == plate->agent);
        // The top bit of the new state sets the marker, and only the marker layer is rebuilt.
        SetFlag(plate, kAtMarker, state->state >> 31);
        FrClearContentLayers(frame, 0x20);
        return 0;
    }
    case kAtCodeNameUpdate.code: {
        // Broadcasts reach every plate: each takes only its agent's record.
        const AtNameRecord* record = FrWParam(kAtCodeNameUpdate, wparam);
        if (plate && record && record->agent == plate->agent)
            Update(plate, record);
        return 0;
    }
    case kPrEvtFlagChanged.code:
        // Only a change to preference 60 redoes the fade setup.
        if (const PrChange* change = FrWParam(kPrEvtFlagChanged, wparam); plate && change && change->index == kPrefNoFade)
            SetUpFade(plate);
        return 0;
    default:
        return AtBaseProc(message, wparam, lparam);
    }
}
