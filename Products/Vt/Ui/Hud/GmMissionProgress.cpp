/*
 * Shows the map client's objective progress bars and the controlled character's experience bar.
 * GmMissionProgressProc is a container: it adds an entry child, keyed by the bar's index, for each
 * bar-added event, fades entries out on bar-removed, and lays them along one edge with
 * GmMissionProgressPlace, according to its shape and the half of its parent it sits in. Each entry
 * (GmMissionProgressEntryProc) holds a meter child run by GmMissionProgressBarProc and a label.
 * Both reread their bar through the services table when a bar-changed event names their index, and
 * on kGmProgressSmoothedMap the meter eases toward new values with GmMissionProgressSpringStep.
 * GmLevelProgressProc shows progress within the current level, plus a button governed by a
 * preference flag. Each frame keeps its state in a small struct in its user data slot, created by
 * Make, read by Object and released by Free.
 */
#include "GmMissionProgress.h"
#include "FrCodes.h"
#include "UiCtlButton.h"
#include "UiProgress.h"
#include "UiTip.h"
#include "CharData.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliHero.h"
#include "CtlButton.h"
#include "CtlProgress.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "FrTip.h"
#include "Log.h"
#include "Mem.h"
#include "MsCli.h"
#include "PrApi.h"
#include "TextApi.h"
#include <cmath>
#include <new>

namespace {

// Adapts MsCliGetProgressBar to the services signature: a is the bar's first display word, b its
// second, and the return value is the client's result.
uint32_t Bar(uint32_t index, const wchar_t** label, const wchar_t** tip, int32_t* look, float* rate, float* value,
             uint32_t* a, uint32_t* b) {
    MsCliProgressInfo info = {};
    const uint32_t ok = MsCliGetProgressBar(index, &info);
    *label = info.textA;
    *tip = info.textB;
    *look = info.style;
    *rate = info.rate;
    *value = info.value;
    *a = info.display1;
    *b = info.display2;
    return ok;
}
// Without a controlled character there is no experience to show.
uint32_t Experience() { return ChCliGetControlledAgentId() ? uint32_t(ChCliGetCharStat(0)) : 0; }
// Stat 9 is read as the level, and it is 0 without a controlled character; LevelRefresh shows no
// caption for level 0.
uint32_t Level() { return ChCliGetControlledAgentId() ? uint32_t(ChCliGetCharStat(9)) : 0; }
// Text 821, with the level as argument 1.
const uint16_t* LevelText(uint32_t level) { return TextEncodeStringArgs(821, 1, level, 0); }
const uint16_t* Caption() { return TextEncodeString(822); }

// The initialization is positional, so the order must follow the fields of GmProgressServices.
const GmProgressServices kReal = {MsCliGetMapId, Bar, Experience, Level, PrGetFlag, PrSetFlag, LevelText, Caption};
// A mutable copy: GmProgressGetServices hands out its address so fields can be replaced, and
// GmProgressRealServices returns kReal to restore them.
GmProgressServices s_services = kReal;

// The spring's smoothing time; GmMissionProgressSpringStep derives omega = 2 / 0.5 = 4 per second
// from it.
constexpr float kSpringTime = 0.5f;
// The backing of an objective's meter. The content names no file of its
// own for it; until it does, the meters take this frame art.
constexpr uint32_t kEntryBackground = 205437;

// The assert checks that Make already ran for this frame.
template <class T>
T* Object(const FrMessage* m) {
    ASSERT(m->userData && *m->userData);
    return reinterpret_cast<T*>(*m->userData);
}
// Builds a copy of value in MEM_ALLOC memory and stores its address in the frame's user data.
// Every create handler calls Make first, so later messages find the state.
template <class T>
T* Make(const FrMessage* m, const T& value) {
    auto* o = new (MEM_ALLOC(sizeof(T), 0)) T(value);
    *m->userData = reinterpret_cast<uintptr_t>(o);
    return o;
}
// MemFree releases the memory without running a destructor; zeroing the slot makes any later
// Object call fail its assert.
template <class T>
void Free(const FrMessage* m) {
    MemFree(Object<T>(m));
    *m->userData = 0;
}

struct Record {
    const wchar_t* label = nullptr;
    const wchar_t* tip = nullptr;
    int32_t look = 0;
    float rate = 0, value = 0;
    uint32_t a = 0, b = 0;
};
// True when the services report that the bar exists.
bool Read(uint32_t index, Record* r) {
    return s_services.bar(index, &r->label, &r->tip, &r->look, &r->rate, &r->value, &r->a, &r->b) != 0;
}

uint32_t Units(float fraction) { return uint32_t(std::lround(std::fmax(fraction, 0.0f) * kGmProgressMaximum)); }

// ---- the bar ----

struct CMissionProgressBar {
    // The bar index this meter reads; it is also the entry's child id in the container.
    uint32_t index;
    // 0 for a horizontal meter and 1 for a vertical one, as set by kGmProgressSetOrientation.
    uint32_t orientation;
    GmProgressSpring spring;
};

// A failed read leaves the meter as it was. On the smoothed map the meter shows the spring's
// current value, and this call only moves the spring's target; time steps move the spring toward
// it. Elsewhere the raw value is shown, with the rate scaled to meter units.
void BarRefresh(const FrMessage* m, CMissionProgressBar* p) {
    Record r;
    if (!Read(p->index, &r))
        return;  // the map client dropped it; its entry goes with its end event
    HFrame bar = FrGetChild(m->frame, 0);
    if (s_services.mapId() == kGmProgressSmoothedMap) {
        p->spring.target = r.value;
        FrSend(bar, kCtlProgressSetValue, Units(p->spring.smoothed));
    } else {
        FrSend(bar, kCtlProgressSetValue, Units(r.value));
        const float rate = r.rate * float(kGmProgressMaximum);
        FrSend(bar, kCtlProgressSetRate, &rate);
    }
    // A look outside the meter's kinds falls back to kind 0; the unsigned cast makes negative
    // looks fall back as well.
    FrSend(bar, kUiProgressMeterKind, uint32_t(r.look) < kUiProgressMeterKindCount ? uint32_t(r.look) : 0);
    FrSend(bar, kUiProgressMeterCap, r.a);
    FrSend(bar, kUiProgressMeterHighlight0, r.b);
}

// ---- the entry ----

struct CMissionProgressEntry {
    uint32_t index;
    uint32_t orientation;
    uint32_t lowerHalf;
    uint32_t leftHalf;
};

// The default handler runs first and these insets then overwrite its values, so they win over
// whatever FrDefProc set.
uintptr_t LabelInsets(const FrMessage* m, uintptr_t w, uintptr_t l) {
    uintptr_t result = FrDefProc(m, w, l);
    if (m->code == kFrCodeInsets.code && l) {
        float* insets = FrLParam(kFrCodeInsets, l);
        insets[0] = 5, insets[1] = 2, insets[2] = 5, insets[3] = 5;
    }
    return result;
}

// The tip placement depends only on which horizontal half the entry sits in.
void EntryTipPlacement(const FrMessage* m, const CMissionProgressEntry* e) {
    if (e->leftHalf)
        FrSetTipPlacement(m->frame, 12, 10, {0, 0});
    else
        FrSetTipPlacement(m->frame, 10, 12, {0, 0});
}

// A missing bar or label is logged and leaves the previous text and tip. The tip text goes in as
// argument 7 of text 1; a bar without tip text keeps any tip set before.
void EntryLabel(const FrMessage* m, const CMissionProgressEntry* e) {
    Record r;
    if (!Read(e->index, &r) || !r.label) {
        LogPrintfA(2, "GmMissionProgressEntryProc(): objective %u has no label", e->index);
        return;
    }
    // The map client keeps the label as the server's encoded text.
    CtlTextSetText(FrGetChild(m->frame, 1), reinterpret_cast<const uint16_t*>(r.label));
    if (r.tip)
        FrSetTip(m->frame, 0, UiTipTextProc, TextEncodeStringArgs(1, 7, r.tip, 0), 0);
}

// Halves of the root a frame's centre lies in.
void Halves(HFrame frame, Vec2 size, uint32_t* lower, uint32_t* left) {
    // Compares the frame's centre, mapped through FrScreenToFrame, with half the screen size. On a
    // 1080-high screen, a centre at y 200 is below 540 and so counts as lower.
    Vec2 centre = {}, screen = {};
    FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
    FrGetScreenSize(&screen);
    *lower = screen.y / 2 > centre.y ? 1 : 0;
    *left = screen.x / 2 > centre.x ? 1 : 0;
}

// ---- the level bar ----

struct CLevelProgress {
    // 1 while the frame is narrower than it is tall.
    uint32_t vertical;
    uint32_t lowerHalf;
    uint32_t rightHalf;
};

// Fills the meter with the experience gained inside the current level. With bounds 2000 and 3400
// and 2700 experience, the maximum is 1400 and the value 700, so the meter is half full. When next
// is not above start, or is 0xFFFFFFFF, the meter shows full at 1 of 1. With withText false the
// caption is left as it was.
void LevelRefresh(HFrame frame, bool withText) {
    HFrame bar = FrGetChild(frame, kGmLevelBar);
    const uint32_t e = s_services.experience();
    uint32_t start = 0, next = 0;
    CharDataExperienceBounds(e, &start, &next);
    if (next <= start || next == 0xFFFFFFFFu) {
        FrSend(bar, kCtlProgressSetMaximum, 1);
        FrSend(bar, kCtlProgressSetValue, 1);
    } else {
        FrSend(bar, kCtlProgressSetMaximum, next - start);
        FrSend(bar, kCtlProgressSetValue, e - start);
    }
    // Level 0 is no character's: nothing to name.
    const uint32_t level = withText ? s_services.level() : 0;
    if (level)
        if (const uint16_t* text = s_services.levelText(level))
            FrSend(bar, kCtlProgressSetCaption, text);
}

// Creates or destroys the button to match on, and requests layout either way; the caption comes
// from the services.
void LevelButton(HFrame frame, bool on) {
    HFrame button = FrGetChild(frame, kGmLevelButton);
    if (on && !button)
        FrCreate(frame, 0x20120, kGmLevelButton, UiCtlButtonProc, uintptr_t(s_services.buttonCaption()), nullptr);
    else if (!on && button)
        FrDestroy(button);
    FrRequestLayout(frame);
}

}  // namespace

GmProgressServices* GmProgressGetServices() { return &s_services; }
const GmProgressServices& GmProgressRealServices() { return kReal; }

// Advances a critically damped spring by d seconds; k approximates e^-x for x = omega·d, using the
// first four terms of the series for e^x. Starting from smoothed 0, target 1 and no velocity, d =
// 0.016 gives x = 0.064 and k ≈ 0.938, leaving smoothed ≈ 0.002 and velocity ≈ 0.24.
void GmMissionProgressSpringStep(GmProgressSpring* s, float d) {
    const float omega = 2 / kSpringTime;
    const float x = omega * d;
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float change = s->smoothed - s->target;
    const float t = d * (omega * change + s->velocity);
    s->smoothed = s->target + k * (change + t);
    s->velocity = k * (s->velocity - omega * t);
}

// Places count entries along one edge; out must hold count positions. When w ≤ h, the entries run
// side by side in x, 2 apart, rightward from the left edge or leftward from the right edge, on the
// bottom or top edge. Otherwise they stack in y, 3 apart, upward from the bottom or downward from
// the top, against the left or right edge. For example, w 400, h 200, upper right, heights 30 then
// 40: s starts at 200, so the first y is 170 and s becomes 167, then the second y is 127.
void GmMissionProgressPlace(uint32_t count, const Vec2* sizes, float w, float h, bool lower, bool left, Vec2* out) {
    ASSERT(sizes || !count);
    float s = (w <= h) ? (left ? 0 : w) : (lower ? 0 : h);
    for (uint32_t i = 0; i < count; ++i) {
        const Vec2 z = sizes[i];
        if (w <= h) {
            out[i].y = lower ? 0 : h - z.y;
            if (left) {
                out[i].x = s;
                s += z.x + 2;
            } else {
                out[i].x = s - z.x;
                s -= z.x + 2;
            }
        } else {
            out[i].x = left ? 0 : w - z.x;
            if (lower) {
                out[i].y = s;
                s += z.y + 3;
            } else {
                out[i].y = s - z.y;
                s -= z.y + 3;
            }
        }
    }
}

uintptr_t GmMissionProgressBarProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The create parameter is the bar index. The meter's maximum is set before the first refresh
    // so Units values fit its range. Time steps are subscribed only on the smoothed map, the only
    // place the spring is used.
    case kFrCodeCreate.code: {
        CMissionProgressBar* p = Make(m, CMissionProgressBar{uint32_t(*FrWParam(kFrCodeCreate, w)), 0, {0, 0, 0}});
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        HFrame bar = FrCreate(m->frame, kFrStyleFillParent, 0, UiProgressMeterProc, 0, nullptr);
        FrSend(bar, kCtlProgressSetMaximum, kGmProgressMaximum);
        BarRefresh(m, p);
        FrRegisterBroadcast(m->frame, kMsCliEventBarChanged.code);
        if (s_services.mapId() == kGmProgressSmoothedMap)
            FrRegisterBroadcast(m->frame, kFrCodeTimeStep);
        return 0;
    }
    case kFrCodeDestroy.code: Free<CMissionProgressBar>(m); return 0;
    // A vertical meter is 16 wide and a horizontal one 16 high; the long side takes the available
    // size, but at least 150.
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = Object<CMissionProgressBar>(m)->orientation ? Vec2{16, std::fmax(r->availableHeight, 150)}
                                                       : Vec2{std::fmax(r->availableWidth, 150), 16};
        return 0;
    }
    // Advances the spring by the frame's smoothed time step, then redraws; the redraw also rereads
    // the target.
    case kFrCodeTimeStep: {
        CMissionProgressBar* p = Object<CMissionProgressBar>(m);
        GmMissionProgressSpringStep(&p->spring, FrWParam(kFrEvtTimeStep, w)->smoothed);
        BarRefresh(m, p);
        return 0;
    }
    // Only a real change requests layout of the parent entry, whose measure uses this meter's
    // width.
    case kGmProgressSetOrientation.code: {
        const uint32_t orientation = FrWParam(kGmProgressSetOrientation, w);
        ASSERT(orientation <= 1);
        CMissionProgressBar* p = Object<CMissionProgressBar>(m);
        if (p->orientation != orientation) {
            p->orientation = orientation;
            FrRequestLayout(FrGetParent(m->frame));
        }
        return 0;
    }
    // The event's wparam is the changed bar's index; meters of other bars ignore it.
    case kMsCliEventBarChanged.code:
        if (w == Object<CMissionProgressBar>(m)->index)
            BarRefresh(m, Object<CMissionProgressBar>(m));
        return 0;
    default: return FrDefProc(m, w, l);
    }
}

uintptr_t GmMissionProgressEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Child 0 is the meter for the same bar index and child 1 is the label. The tip placement
    // starts as if in the right half until the first move reports the real halves. The entry
    // registers for bar changes for its label; the meter registers separately for its values.
    case kFrCodeCreate.code: {
        const uintptr_t index = *FrWParam(kFrCodeCreate, w);
        CMissionProgressEntry* e = Make(m, CMissionProgressEntry{uint32_t(index), 0, 0, 0});
        FrCreate(m->frame, 0x300, 0, GmMissionProgressBarProc, index, nullptr);
        HFrame label = FrCreate(m->frame, 0x80300, 1, CtlTextProc, 0, nullptr);
        FrAddHandler(label, LabelInsets, 0);
        EntryTipPlacement(m, e);
        EntryLabel(m, e);
        FrRegisterBroadcast(m->frame, kMsCliEventBarChanged.code);
        return 0;
    }
    case kFrCodeDestroy.code: Free<CMissionProgressEntry>(m); return 0;
    // Draws the nine-grid backing only in layer bit 0; the file id is first turned into its name
    // in a 4-character buffer.
    case kFrCodePaint.code: {
        auto* p = FrWParam(kFrCodePaint, w);
        if (p->layers & 1) {
            wchar_t name[4] = {};
            FileIdToName(kEntryBackground, name);
            FrAddNineGridDefault(m->frame, p->own, name, {32, 32}, 7, 0, 0, nullptr);
        }
        return 0;
    }
    // Only a change of half updates the tip placement and requests layout; the move still reaches
    // FrDefProc.
    case kFrCodeMoved.code: {
        CMissionProgressEntry* e = Object<CMissionProgressEntry>(m);
        auto* r = FrWParam(kFrCodeMoved, w);
        uint32_t lower = 0, left = 0;
        Halves(m->frame, {r->width, r->height}, &lower, &left);
        if (lower != e->lowerHalf || left != e->leftHalf) {
            e->lowerHalf = lower;
            e->leftHalf = left;
            EntryTipPlacement(m, e);
            FrRequestLayout(m->frame);
        }
        return FrDefProc(m, w, l);
    }
    // A horizontal entry docks the label first and gives the meter what remains; a vertical one
    // docks only the meter, since its label is hidden.
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        if (!Object<CMissionProgressEntry>(m)->orientation)
            FrDock(FrGetChild(m->frame, 1), 276, &rest, nullptr);
        FrDock(FrGetChild(m->frame, 0), 96, &rest, nullptr);
        return 0;
    }
    // A vertical entry takes the meter's width and all the available height; a horizontal one
    // takes all the available width and the label's height stacked on the meter's.
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        Vec2 bar = {}, label = {};
        FrMeasure(&bar, FrGetChild(m->frame, 0), {r->availableWidth, r->availableHeight});
        if (Object<CMissionProgressEntry>(m)->orientation) {
            *r->size = {bar.x, r->availableHeight};
        } else {
            FrMeasure(&label, FrGetChild(m->frame, 1), {r->availableWidth, r->availableHeight});
            *r->size = {r->availableWidth, label.y + bar.y};
        }
        return 0;
    }
    // The orientation is forwarded to the meter every time, and the meter ignores repeats itself.
    // Only a change here hides or shows the label and requests layout.
    case kGmProgressSetOrientation.code: {
        const uint32_t orientation = FrWParam(kGmProgressSetOrientation, w);
        ASSERT(orientation <= 1);
        CMissionProgressEntry* e = Object<CMissionProgressEntry>(m);
        FrSend(FrGetChild(m->frame, 0), kGmProgressSetOrientation, orientation);
        if (e->orientation != orientation) {
            e->orientation = orientation;
            FrShow(FrGetChild(m->frame, 1), orientation ? 0 : 1);
            FrRequestLayout(m->frame);
        }
        return 0;
    }
    // Only the label and tip are refreshed here; the meter reacts to the same event on its own.
    case kMsCliEventBarChanged.code:
        if (w == Object<CMissionProgressEntry>(m)->index)
            EntryLabel(m, Object<CMissionProgressEntry>(m));
        return 0;
    default: return FrDefProc(m, w, l);
    }
}

namespace {
// The container's state: the halves of its parent it sits in, worked out from its own rect.
struct Halves2 {
    uint32_t lowerHalf;
    uint32_t leftHalf;
};
}  // namespace

uintptr_t GmMissionProgressProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code:
        Make(m, Halves2{0, 0});
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        FrRegisterBroadcast(m->frame, kMsCliEventBarAdded.code);
        FrRegisterBroadcast(m->frame, kMsCliEventBarRemoved.code);
        return 0;
    case kFrCodeDestroy.code: Free<Halves2>(m); return 0;
    // Unlike Halves, this test uses the rect against the parent's size: the container is lower
    // when its centre lies below half the parent's height. Only a change requests layout.
    case kFrCodeMoved.code: {
        auto* r = FrWParam(kFrCodeMoved, w);
        Halves2* h = Object<Halves2>(m);
        const uint32_t lower = r->parentHeight / 2 > r->y0 + r->height / 2 ? 1 : 0;
        const uint32_t left = r->parentWidth / 2 > r->x0 + r->width / 2 ? 1 : 0;
        if (lower != h->lowerHalf || left != h->leftHalf) {
            h->lowerHalf = lower;
            h->leftHalf = left;
            FrRequestLayout(m->frame);
        }
        return FrDefProc(m, w, l);
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        const Halves2* h = Object<Halves2>(m);
        // A container at least as tall as it is wide lays out its entries as vertical meters side
        // by side; a wider one stacks horizontal entries. The orientation is sent before
        // measuring, so each entry measures in its new shape.
        const uint32_t orientation = r->clientWidth <= r->clientHeight ? 1 : 0;
        Array<HFrame> entries;
        Array<Vec2> sizes;
        for (HFrame c = FrGetChildByOrder(m->frame, kFrFirstChild, 0); c; c = FrGetChildByOrder(m->frame, kFrNextChild, c)) {
            FrSend(c, kGmProgressSetOrientation, orientation);
            Vec2 size = {};
            FrMeasure(&size, c, {r->clientWidth, r->clientHeight});
            entries.Add(c);
            sizes.Add(size);
        }
        // at is filled with zeros first, so GmMissionProgressPlace has count slots to write. With
        // no children, both pointers are null and the count is 0.
        Array<Vec2> at;
        for (uint32_t i = 0; i < entries.Count(); ++i)
            at.Add({0, 0});
        GmMissionProgressPlace(entries.Count(), sizes.Count() ? &sizes[0] : nullptr, r->clientWidth, r->clientHeight,
                               h->lowerHalf, h->leftHalf, at.Count() ? &at[0] : nullptr);
        for (uint32_t i = 0; i < entries.Count(); ++i)
            FrSetRect(entries[i], at[i], sizes[i]);
        entries.Free();
        sizes.Free();
        at.Free();
        return 0;
    }
    // The container takes all the space it is offered.
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        *r->size = {r->availableWidth, r->availableHeight};
        return 0;
    }
    // The event's wparam is the bar index, used both as the child id and as the entry's create
    // parameter. An entry still present under that id is reused, so no second child gets the same
    // id. New entries start transparent, and the entry fades in over 0.2 seconds.
    case kMsCliEventBarAdded.code: {
        HFrame entry = FrGetChild(m->frame, FrWParam(kMsCliEventBarAdded, w));
        if (!entry) {
            entry = FrCreate(m->frame, kFrStyleLayoutParent, FrWParam(kMsCliEventBarAdded, w), GmMissionProgressEntryProc, w, nullptr);
            FrSetAlpha(entry, 0);
        }
        FrFade(entry, 0, 1.0f, 0.2f, 0);
        FrRequestLayout(m->frame);
        return 0;
    }
    // Entries fade out over 0.4 seconds with kFrFadeDestroy set.
    case kMsCliEventBarRemoved.code:
        if (HFrame entry = FrGetChild(m->frame, FrWParam(kMsCliEventBarRemoved, w)))
            FrFade(entry, 1.0f, 0, 0.4f, kFrFadeDestroy);
        return 0;
    default: return FrDefProc(m, w, l);
    }
}

// The meter fills the frame, and the button exists only while the preference flag
// kGmPrefLevelButton is set. Every code except laid-out and measure also reaches FrDefProc at the
// end.
uintptr_t GmLevelProgressProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeCreate.code: {
        Make(m, CLevelProgress{0, 0, 0});
        FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
        HFrame bar = FrCreate(m->frame, 0x10080, kGmLevelBar, UiProgressMeterProc, 0, nullptr);
        FrMouseSetFlags(bar, 17, 0);
        FrSend(bar, kUiProgressMeterKind, 4);
        if (s_services.prefFlag(kGmPrefLevelButton))
            LevelButton(m->frame, true);
        LevelRefresh(m->frame, true);
        for (uint32_t code : {uint32_t(kChCliEventAttribPoints.code), uint32_t(kChCliEventStat.code), uint32_t(kPrEvtFlagChanged.code)})
            FrRegisterBroadcast(m->frame, code);
        break;
    }
    case kFrCodeDestroy.code: Free<CLevelProgress>(m); break;
    case kFrCodeChildNotify.code: {
        auto* n = FrWParam(kFrCodeChildNotify, w);
        // A click notifies the parent and clears the flag. The button itself is removed only by
        // LevelButton, when the flag-change event for kGmPrefLevelButton arrives.
        if (n->childId == kGmLevelButton && n->code == kCtlBtnNotifyClicked.code) {
            FrNotify(m->frame, kGmLevelNotifyDismissed);
            s_services.setPrefFlag(kGmPrefLevelButton, 0);
        }
        break;
    }
    case kFrCodeMoved.code: {
        auto* r = FrWParam(kFrCodeMoved, w);
        CLevelProgress* p = Object<CLevelProgress>(m);
        // rightHalf is 0 when the centre is at or left of the parent's middle, so an exactly
        // centred bar counts as left. Only a change requests layout.
        const CLevelProgress now = {r->width < r->height ? 1u : 0u, r->parentHeight / 2 > r->y0 + r->height / 2 ? 1u : 0u,
                                   r->parentWidth / 2 >= r->x0 + r->width / 2 ? 0u : 1u};
        if (now.vertical != p->vertical || now.lowerHalf != p->lowerHalf || now.rightHalf != p->rightHalf) {
            *p = now;
            FrRequestLayout(m->frame);
        }
        break;
    }
    case kFrCodeLaidOut.code: {
        auto* r = FrWParam(kFrCodeLaidOut, w);
        const CLevelProgress* p = Object<CLevelProgress>(m);
        // The meter fills the client area, and the button sits just outside it: above the bar in
        // the lower half (y = height + 1) and below it otherwise (y = -size.y - 1). A horizontal
        // bar widens the button to the bar's width when the button fits; a wider button lines up
        // with the bar's right end in the right half and its left end otherwise. A vertical bar
        // centres the button.
        FrSetRect(FrGetChild(m->frame, kGmLevelBar), {0, 0}, {r->clientWidth, r->clientHeight});
        if (HFrame button = FrGetChild(m->frame, kGmLevelButton)) {
            Vec2 size = {};
            FrMeasure(&size, button, {r->clientWidth, r->clientHeight});
            if (!p->vertical && size.x <= r->clientWidth)
                size.x = r->clientWidth;
            const float x = p->vertical ? r->clientWidth / 2 - size.x / 2 : p->rightHalf ? r->clientWidth - size.x : 0;
            const float y = p->lowerHalf ? r->clientHeight + 1 : -size.y - 1;
            FrSetRect(button, {x, y}, size);
        }
        return 0;
    }
    case kFrCodeMeasure.code: {
        auto* r = FrWParam(kFrCodeMeasure, w);
        // The thickness is 8% of the long side, no more than the short available side and no less
        // than 4; W 400 and H 100 give a size of 400 by 32.
        const float W = r->availableWidth, H = r->availableHeight;
        *r->size = H > W ? Vec2{std::fmax(std::fmin(0.08f * H, W), 4.0f), H}
                         : Vec2{W, std::fmax(std::fmin(0.08f * W, H), 4.0f)};
        return 0;
    }
    // Stat 0 is experience and refreshes only the meter. Stat 9 is the level: it refreshes the
    // meter with its caption and sets the preference flag that LevelButton follows.
    case kChCliEventStat.code:
        if (w == 0) {
            LevelRefresh(m->frame, false);
        } else if (w == 9) {
            LevelRefresh(m->frame, true);
            s_services.setPrefFlag(kGmPrefLevelButton, 1);
        }
        break;
    case kPrEvtFlagChanged.code: {
        const PrChange* change = FrWParam(kPrEvtFlagChanged, w);
        if (change && change->index == kGmPrefLevelButton)
            LevelButton(m->frame, change->value != 0);
        break;
    }
    // A change in attribute points clears the flag again.
    case kChCliEventAttribPoints.code: s_services.setPrefFlag(kGmPrefLevelButton, 0); break;
    default: break;
    }
    return FrDefProc(m, w, l);
}
