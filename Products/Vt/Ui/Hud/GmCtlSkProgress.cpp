/*
 * Implements the selection, skill progress and skill statistic controls as frame procedures. Each
 * keeps a zero-filled state object in the frame's userData slot: Make creates it on create, Object
 * reads it, and Free releases it on destroy. The progress control builds an image child and a bar
 * child and places them with GmCtlSkProgressLayout on every layout. On completion or interruption
 * it recreates short-lived glow children, whose own procedure fades them in and later out.
 * Highlight drawing, activation time, seconds formatting and the skill tooltip go through the
 * s_services table, which starts as a copy of kReal.
 */
#include "FrCodes.h"
#include "GmCtlSkProgressLocal.h"
#include "GmCtlSkImage.h"
#include "GmSkHelpers.h"
#include "GmTipSkill.h"
#include "UiArt.h"
#include "UiProgress.h"
#include "UiTip.h"
#include "ConstSkill.h"
#include "CtlImage.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrText.h"
#include "FrTimer.h"
#include "FrTip.h"
#include "Log.h"
#include "Mem.h"
#include "TextApi.h"
#include <cmath>
#include <limits>
#include <new>

namespace {

// ---- services ----

void DrawHighlight(HFrame frame, const FrRect& rect, uint32_t status, uint32_t flag) {
    UiArtDrawHighlight(frame, rect, 0, flag, status);
}
// Out-of-range skill ids give 0 seconds instead of reaching GmSkGetTimeSeconds, so a bad id in a
// statistic record still formats a value.
float Activation(uint32_t skill) {
    return skill < ConstSkillTable().Count() ? GmSkGetTimeSeconds(skill) : 0.0f;
}

// The production table. GmCtlSkProgressRealServices hands it out so that a caller can restore
// s_services after replacing entries through GmCtlSkProgressGetServices.
const GmCtlSkProgressServices kReal = {DrawHighlight, Activation, GmSkFormatSeconds, GmTipSkillProc};
GmCtlSkProgressServices s_services = kReal;

// Reads the state pointer that Make stored in the userData slot. The assert fires if a message
// arrives before create or after Free has cleared the slot.
template <class T>
T* Object(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<T*>(*m->userData);
}
// Allocates zeroed memory, constructs T in it with placement new, and stores the pointer in the
// frame's userData slot. Every field therefore starts at 0: Selection flags are clear, and
// Progress starts with skill 0 and lowerHalf 0.
template <class T>
T* Make(const FrMessage* m) {
    auto* o = new (MEM_ALLOC(sizeof(T), kMemZero)) T;
    *m->userData = reinterpret_cast<uintptr_t>(o);
    return o;
}
// Mirrors Make: it runs the destructor explicitly before MemFree, because the object came from
// MEM_ALLOC and not from operator new. It then zeroes the slot so that a later Object call
// asserts.
template <class T>
void Free(const FrMessage* m) {
    T* o = Object<T>(m);
    o->~T();
    MemFree(o);
    *m->userData = 0;
}

// ---- selection ----

struct Selection {
    // Bit 0x1 is set by kGmSelectionSetFlagA and bit 0x2 by kGmSelectionSetFlagB.
    uint32_t flags;
};

// Any nonzero on sets the bit, and zero clears it. The content is cleared only when the flags
// really change, so a repeated set costs no repaint.
void SetFlag(const FrMessage* m, uint32_t bit, uintptr_t on) {
    Selection* s = Object<Selection>(m);
    const uint32_t flags = on ? s->flags | bit : s->flags & ~bit;
    if (flags == s->flags)
        return;
    s->flags = flags;
    FrClearContent(m->frame);
}

// ---- skill progress ----

struct Progress {
    // The current skill id. It stays 0 until the first accepted kGmSkProgressSetSkill.
    uint32_t skill;
    // 1 when ProgressMoved found the control's centre y below half the screen height.
    // ProgressLayout reads it to choose the bar's side and the tip placement.
    uint32_t lowerHalf;
};

// Colour looks sent to the bar through kUiProgressColourSet.
enum : uint32_t {
    kBarLookInterrupted = 0,
    kBarLookCompleted = 2,
    kBarLookRunning = 3,
};

// Parameters of one glow. The texture file id and nine-grid size and edges are used by Paint. The
// glow fades from 0 to alpha over fadeIn seconds, then from its current alpha to 0 over fadeOut
// seconds. A non-finite fadeOut would leave the glow showing.
struct GlowRecord {
    uint32_t texture;
    uint32_t size[2];
    float edges[4];
    float fadeIn;
    float alpha;
    float fadeOut;
};
const GlowRecord kGlowComplete = {0x26117, {16, 16}, {8, 4, 8, 4}, 0.2f, 0.8f, 1.1f};
const GlowRecord kGlowA = {0x26119, {16, 16}, {8, 4, 8, 4}, 0.2f, 1.0f, 0.7f};
const GlowRecord kGlowB = {0x2611B, {16, 16}, {8, 4, 8, 4}, 1.3f, 0.7f, 2.5f};

// Procedure of a glow child. Its creation parameter is a pointer to a GlowRecord, which is copied
// into the frame's own state, so the record only has to outlive FrCreate.
uintptr_t GmCtlSkProgressGlowProc(const FrMessage* m, uintptr_t w, uintptr_t) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        auto* record = reinterpret_cast<const GlowRecord*>(*FrWParam(kFrCodeCreate, w));
        ASSERT(record);
        *Make<GlowRecord>(m) = *record;
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        FrFade(m->frame, 0, record->alpha, record->fadeIn, kFrFadeFromStart);
        // Timer 0 is due when the fade-in ends. Only then does the Timer case start the fade-out,
        // which destroys the frame when it is done.
        if (std::isfinite(record->fadeOut))
            FrTimerSet(m->frame, 0, record->fadeIn);
        return 0;
    }
    case kFrCodeDestroy.code: Free<GlowRecord>(m); return 0;
    case kFrCodeTimer.code:
        // The fade-out starts from the current alpha, so it joins smoothly with the fade-in. With
        // kGlowA that is 0 to 1.0 over 0.2 s, then 1.0 to 0 over 0.7 s.
        if (FrWParam(kFrCodeTimer, w)->id == 0)
            FrFade(m->frame, FrGetAlpha(m->frame), 0, Object<GlowRecord>(m)->fadeOut, kFrFadeDestroy);
        return 0;
    case kFrCodePaint.code: {
        auto* p = FrWParam(kFrCodePaint, w);
        // The glow draws only in the paint pass whose layer mask has bit 0x20.
        if (!(p->layers & 0x20))
            return 0;
        const GlowRecord* g = Object<GlowRecord>(m);
        wchar_t name[4] = {};
        FileIdToName(g->texture, name);
        FrAddNineGrid(m->frame, p->own, g->edges, name, {g->size[0], g->size[1]}, 4, 0, 5, nullptr);
        return 0;
    }
    default: return FrDefProc(m, w, 0);
    }
}

// Any earlier glow with the same id is destroyed first, so a repeated completion or interruption
// restarts the glow instead of stacking copies. A layout is requested because ProgressLayout is
// what sizes the new glow to the picture.
void Glow(HFrame frame, int32_t id, int32_t priority, const GlowRecord& record) {
    if (HFrame old = FrGetChild(frame, id))
        FrDestroy(old);
    HFrame glow = FrCreate(frame, 0, id, GmCtlSkProgressGlowProc, uintptr_t(&record), nullptr);
    FrSetPriority(glow, priority);
    FrRequestLayout(frame);
}

HFrame Bar(HFrame frame) { return FrGetChild(frame, kGmSkProgressBar); }

void BarLook(HFrame frame, uint32_t look) { FrSend(Bar(frame), kUiProgressColourSet, look); }

// The image child exists only without kGmSkProgressBarOnly. Every later access to it is guarded by
// the same style test. The bar is always created, and it must exist before BarLook sends it the
// running look.
void ProgressCreate(const FrMessage* m) {
    Make<Progress>(m);
    FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
    if (!(m->style & kGmSkProgressBarOnly)) {
        HFrame image = FrCreate(m->frame, kFrStyleLayoutParent, kGmSkProgressImage, GmCtlSkImageProc, 0, nullptr);
        FrSetPriority(image, 1);
    }
    HFrame bar = FrCreate(m->frame, kFrStyleLayoutParent, kGmSkProgressBar, UiProgressColourProc, 0, nullptr);
    FrSetPriority(bar, 0);
    FrMouseSetFlags(bar, 0, 0xFFFFFFFFu);
    BarLook(m->frame, kBarLookRunning);
}

// Measures the bar for its natural height b, then applies the layout's bar rectangle. In the full
// style it also places the picture and every glow child that currently exists on the same square.
void ProgressLayout(const FrMessage* m, const FrLaidOutRecord* r) {
    const Progress* p = Object<Progress>(m);
    const bool barOnly = m->style & kGmSkProgressBarOnly;
    Vec2 measured = {};
    FrMeasure(&measured, Bar(m->frame), {r->clientWidth, r->clientHeight});
    const GmSkProgressLayout l =
        GmCtlSkProgressLayout(r->clientWidth, r->clientHeight, measured.y, p->lowerHalf, barOnly);
    FrSetRect(Bar(m->frame), {l.barX, l.barY}, {l.barWidth, l.barHeight});
    if (barOnly)
        return;
    HFrame image = FrGetChild(m->frame, kGmSkProgressImage);
    FrSetRect(image, {l.imageX, l.imageY}, {l.imageSide, l.imageSide});
    for (int32_t id : {kGmSkProgressGlowComplete, kGmSkProgressGlowInterruptedA, kGmSkProgressGlowInterruptedB})
        if (HFrame glow = FrGetChild(m->frame, id))
            FrSetRect(glow, {l.imageX, l.imageY}, {l.imageSide, l.imageSide});
    // The tooltip offset runs from the picture's corner to the bar's corner. When the bar is on
    // the lowerHalf side, the offset also skips the bar's height, so the tip clears the bar.
    Vec2 offset = {l.barX - l.imageX, l.barY - l.imageY};
    uint32_t kind = 10;
    if (p->lowerHalf) {
        kind = 3;
        offset.y += l.barHeight;
    }
    FrSetTipPlacement(image, 3, kind, offset);
}

// Tracks which half of the screen the control's centre is in, comparing the centre's y with half
// the screen height. A relayout is requested only when that half changes, because only then does
// the bar switch sides.
void ProgressMoved(const FrMessage* m, const FrMovedRecord* r) {
    Progress* p = Object<Progress>(m);
    Vec2 centre = {};
    FrScreenToFrame(&centre, m->frame, {r->width / 2, r->height / 2}, 0);
    Vec2 screen = {};
    FrGetScreenSize(&screen);
    const uint32_t lower = centre.y < screen.y / 2 ? 1 : 0;
    if (lower != p->lowerHalf) {
        p->lowerHalf = lower;
        FrRequestLayout(m->frame);
    }
}

// Setting the same skill again is a no-op. An id beyond the skill table is logged and ignored,
// leaving the previous skill and its picture, tip and caption in place.
void ProgressSetSkill(const FrMessage* m, uint32_t skill) {
    Progress* p = Object<Progress>(m);
    if (skill == p->skill)
        return;
    if (skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "GmCtlSkProgressProc(): skill %u has no row", skill);
        return;
    }
    if (!(m->style & kGmSkProgressBarOnly)) {
        HFrame image = FrGetChild(m->frame, kGmSkProgressImage);
        FrSend(image, kGmSkImageSetSkill, skill);
        if (s_services.tipSkill) {
            // Five 32-bit fields, which is the 20 bytes passed to FrSetTip.
            const uint32_t record[5] = {skill, 0, 1, 0, 0};
            FrSetTip(image, 0, s_services.tipSkill, record, 20);
        }
    }
    // Skill 0 sets no caption, because the table lookup is skipped for it.
    if (skill)
        FrSend(Bar(m->frame), kCtlProgressSetCaption, TextEncodeString(ConstSkillGet(skill)->nameId));
    p->skill = skill;
}

// Shared by Completed and CompletedFull. The glow gets priority 4, above the interrupted glows at
// 3 and 2.
void Completed(const FrMessage* m) {
    if (!(m->style & kGmSkProgressBarOnly))
        Glow(m->frame, kGmSkProgressGlowComplete, 4, kGlowComplete);
    BarLook(m->frame, kBarLookCompleted);
    FrSend(Bar(m->frame), kUiProgressColourFlash1);
}

// ---- skill statistic ----

const uint8_t kStatIcons[kGmSkStatKindCount] = {8, 4, 5, 1, 7, 2, 3, 0, 6, 10};
// Per-kind text ids for the tooltip, indexed like kStatIcons. Both arrays must keep exactly
// kGmSkStatKindCount entries, which the static_assert checks.
const uint32_t kStatTips[kGmSkStatKindCount] = {0x3, 0x389, 0x38A, 0x38B, 0x11DE4, 0x38E, 0x38C, 0x38D, 0x3, 0x3};
static_assert(std::size(kStatIcons) == kGmSkStatKindCount && std::size(kStatTips) == kGmSkStatKindCount);

// One image list shared by every statistic control. It is created on kFrCodeFirstUse and closed on
// kFrCodeLastFrame.
HFrameImageList s_statIcons;

// The tooltip's text, made when the tip shows: the kind's text around the
// value's.
class StatTip : public UiTipSource {
public:
    GmSkStatRecord stat;
    const uint16_t* GetText() override {
        return TextEncodeStringArgs(GmCtlSkStatTipText(stat.kind), 10, GmCtlSkStatValueText(stat.skill, stat.kind), 0);
    }
    uint32_t OnMessage(uint32_t, uintptr_t, uintptr_t) override { return 0; }
    void GetBroadcastCodes(Array<uint32_t>*) override {}
};
// Layout of the tip record. The UiTipSourceRecord must stay first, because MakeStatTip receives a
// pointer to the base and casts it back to the whole record.
struct StatTipRecord {
    UiTipSourceRecord base;
    GmSkStatRecord stat;
};
UiTipSource* MakeStatTip(const UiTipSourceRecord* record) {
    auto* tip = new StatTip;
    tip->stat = reinterpret_cast<const StatTipRecord*>(record)->stat;
    return tip;
}

// Child 0 is the icon and child 1 is the value text. Both ids are used by Layout and Measure. When
// the shared image list does not exist, the icon child is created with no parameter.
void StatCreate(const FrMessage* m, const GmSkStatRecord* record) {
    ASSERT(record && record->kind < kGmSkStatKindCount);
    *Make<GmSkStatRecord>(m) = *record;
    FrCodePair icon = {uintptr_t(s_statIcons), GmCtlSkStatIcon(record->kind)};
    FrCreate(m->frame, 0x300, 0, CtlImageListProc, s_statIcons ? uintptr_t(&icon) : 0, nullptr);
    HFrame text = FrCreate(m->frame, 0x88300, 1, CtlTextProc,
                           uintptr_t(GmCtlSkStatValueText(record->skill, record->kind)), nullptr);
    FrSetFont(text, 1);
    const StatTipRecord tip = {{MakeStatTip}, *record};
    FrSetTip(m->frame, 0, UiTipSourceProc, &tip, sizeof tip);
}

}  // namespace

GmCtlSkProgressServices* GmCtlSkProgressGetServices() { return &s_services; }
const GmCtlSkProgressServices& GmCtlSkProgressRealServices() { return kReal; }

// Paint uses layer bit 0x1 only. Every message, handled or not, also goes on to FrDefProc.
uintptr_t GmCtlSelectionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        Make<Selection>(m);
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        break;
    case kFrCodePaint.code: {
        auto* p = FrWParam(kFrCodePaint, w);
        if (p->layers & 1) {
            const uint32_t flags = Object<Selection>(m)->flags;
            // Bit 0x2 becomes the status argument and bit 0x1 the flag argument, each as 0 or 1.
            s_services.drawHighlight(m->frame, p->own, flags & 0x2 ? 1 : 0, flags & 0x1 ? 1 : 0);
        }
        break;
    }
    case kFrCodeDestroy.code: Free<Selection>(m); break;
    case kGmSelectionSetFlagA.code: SetFlag(m, 0x1, FrWParam(kGmSelectionSetFlagA, w)); break;
    case kGmSelectionSetFlagB.code: SetFlag(m, 0x2, FrWParam(kGmSelectionSetFlagB, w)); break;
    default: break;
    }
    return FrDefProc(m, w, l);
}

// The picture is a square of side i = min(w, h) at the left edge, aligned to y = h - i. A control
// at least 1.2 times as wide as high gets the bar to the picture's right, vertically centred and
// clamped to h. Example: w 200, h 40, b 12 gives i 40 and a bar at (40, 14) of size 160 by 12.
// Otherwise the bar is i wide and at y = h, or at h - i - b on the picture's other edge when
// lowerHalf is 0. The h > 0 test keeps a zero height out of the division.
GmSkProgressLayout GmCtlSkProgressLayout(float w, float h, float b, uint32_t lowerHalf, uint32_t barOnly) {
    const float i = std::fmin(w, h);
    GmSkProgressLayout l = {};
    if (!barOnly)
        l = {0, h - i, i, 0, 0, 0, 0};
    if (h > 0 && w / h >= 1.2f) {
        const float shown = std::fmin(b, h);
        l.barX = i;
        l.barY = h / 2 - shown / 2;
        l.barWidth = w - i;
        l.barHeight = shown;
    } else {
        l.barX = 0;
        l.barY = lowerHalf ? h : h - i - b;
        l.barWidth = i;
        l.barHeight = b;
    }
    return l;
}

uintptr_t GmCtlSkProgressProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: ProgressCreate(m); return 0;
    case kFrCodeDestroy.code: Free<Progress>(m); return 0;
    // A press from any child is passed up with its original payload. Only the bar's stopped
    // notification becomes kGmSkProgressNotifyFull.
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        if (n->code == kFrNotifyPressed.code)
            FrNotify(m->frame, kGmSkProgressNotifyPressed, FrWParam(kFrNotifyPressed, n));
        else if (n->code == kCtlProgressNotifyStopped.code && n->childId == kGmSkProgressBar)
            FrNotify(m->frame, kGmSkProgressNotifyFull);
        return 0;
    }
    // ProgressMoved only records the screen half, so default handling still runs.
    case kFrCodeMoved.code: ProgressMoved(m, FrWParam(kFrCodeMoved, w)); return FrDefProc(m, w, l);
    case kFrCodeLaidOut.code: ProgressLayout(m, FrWParam(kFrCodeLaidOut, w)); return 0;
    case kGmSkProgressCompleted.code: Completed(m); return 0;
    case kGmSkProgressCompletedFull.code:
        Completed(m);
        // Setting both the maximum and the value to 1 shows a full bar, whatever the activation's
        // maximum was.
        FrSend(Bar(m->frame), kCtlProgressSetMaximum, 1);
        FrSend(Bar(m->frame), kCtlProgressSetValue, 1);
        return 0;
    case kGmSkProgressInterrupted.code: {
        // A rate of 0 freezes the bar at the value it had reached.
        const float still = 0;
        FrSend(Bar(m->frame), kCtlProgressSetRate, &still);
        if (!(m->style & kGmSkProgressBarOnly)) {
            Glow(m->frame, kGmSkProgressGlowInterruptedA, 3, kGlowA);
            Glow(m->frame, kGmSkProgressGlowInterruptedB, 2, kGlowB);
        }
        BarLook(m->frame, kBarLookInterrupted);
        FrSend(Bar(m->frame), kUiProgressColourFlash0);
        return 0;
    }
    case kGmSkProgressGetSkill.code: {
        uint32_t* out = FrLParam(kGmSkProgressGetSkill, l);
        ASSERT(out);
        *out = Object<Progress>(m)->skill;
        return 0;
    }
    case kGmSkProgressSetSkill.code: ProgressSetSkill(m, FrWParam(kGmSkProgressSetSkill, w)); return 0;
    case kGmSkProgressStart.code: {
        const float* activation = FrWParam(kGmSkProgressStart, w);
        ASSERT(activation);
        const float seconds = *activation;
        const float rate = 1000;
        // The maximum is counted in thousandths of a second and rounded up, with the value reset
        // to 0 and the rate set to 1000. Example: 1.5 s gives a maximum of 1500, filled at rate
        // 1000.
        FrSend(Bar(m->frame), kCtlProgressSetMaximum, uint32_t(std::ceil(seconds * 1000)));
        FrSend(Bar(m->frame), kCtlProgressSetValue, 0);
        FrSend(Bar(m->frame), kCtlProgressSetRate, &rate);
        BarLook(m->frame, kBarLookRunning);
        return 0;
    }
    default: return FrDefProc(m, w, l);
    }
}

GmSkStatValue GmCtlSkStatValue(uint32_t skill, uint32_t kind) {
    ASSERT(kind < kGmSkStatKindCount);
    // An unknown skill is logged and shows text 0x3 with no argument, the same result as the
    // unhandled kinds.
    if (skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "GmCtlSkStatValue(): skill %u has no row", skill);
        return {0x3, 0, 0};
    }
    const ConstSkill::CSkill* s = ConstSkillGet(skill);
    switch (kind) {
    // Example: adrenaline 260 gives (1040 + 99) / 100 = 11, which is 10.4 rounded up.
    case 1: return {0x4, 1, (uint32_t(s->adrenaline) * 4 + 99) / 100};  // × 0.04, rounded up
    case 2: return {0x35A, 1, 5};
    case 3: {
        // Energy indices of 19 or more are not looked up and show 0.
        const uint32_t* cost = s->energyIndex < 19 ? ConstSkillEnergyCost(s->energyIndex) : nullptr;
        return {0x4, 1, cost ? *cost : 0};
    }
    case 4: return {0x35A, 1, s->furtherCost};
    case 5: return {0, 0, 0};
    case 6: return {0x4, 1, s->recharge};
    case 7: return {0x5, 1, 1};
    case 9: return {0x4, 1, s->shownNumber};
    default: return {0x3, 0, 0};
    }
}

uint32_t GmCtlSkStatIcon(uint32_t kind) {
    ASSERT(kind < kGmSkStatKindCount);
    return kStatIcons[kind];
}

uint32_t GmCtlSkStatTipText(uint32_t kind) {
    ASSERT(kind < kGmSkStatKindCount);
    return kStatTips[kind];
}

// Kind 5 is the one kind whose value comes from the services, because GmCtlSkStatValue returns
// only zeros for it. Other kinds give one numeric argument when argCode is nonzero, and plain text
// otherwise.
const uint16_t* GmCtlSkStatValueText(uint32_t skill, uint32_t kind) {
    if (kind == 5)
        return s_services.formatSeconds(s_services.skillActivation(skill));
    const GmSkStatValue v = GmCtlSkStatValue(skill, kind);
    return v.argCode ? TextEncodeStringArgs(v.textId, v.argCode, v.value, 0) : TextEncodeString(v.textId);
}

uintptr_t GmCtlSkStatProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        // First use runs once per class, so the shared list must not exist yet.
        ASSERT(!s_statIcons);
        wchar_t name[4] = {};
        FileIdToName(0x23AB, name);
        s_statIcons = FrImageListCreateFromTexture(19, 7, 18, {16, 16}, {128, 32}, name, 11);
        return 0;
    }
    case kFrCodeLastFrame.code:
        HandleCloseIfSet(s_statIcons);
        s_statIcons = nullptr;
        return 0;
    case kFrCodeCreate.code:
        StatCreate(m, reinterpret_cast<const GmSkStatRecord*>(*FrWParam(kFrCodeCreate, w)));
        return 0;
    case kFrCodeDestroy.code: Free<GmSkStatRecord>(m); return 0;
    // The icon is docked first, 4 units are taken off the top edge of the remaining rectangle, and
    // the text is docked into what is left.
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(FrGetChild(m->frame, 0), 138, &rest, nullptr);
        FrRectInset(kFrDockTop, &rest, 4.0f);
        FrDock(FrGetChild(m->frame, 1), 138, &rest, nullptr);
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        Vec2 icon = {}, text = {};
        FrMeasure(&icon, FrGetChild(m->frame, 0), {r->availableWidth, r->availableHeight});
        FrMeasure(&text, FrGetChild(m->frame, 1), {r->availableWidth, r->availableHeight});
        *r->size = {icon.x + text.x, std::fmax(icon.y, text.y)};
        return 0;
    }
    default: return FrDefProc(m, w, l);
    }
}
