/*
 * Builds the appearance group: a window that places four pickers, each a grid of up to 16 option
 * views that draw the character's head with one field varied. The group turns a picker active when
 * the frame under the mouse belongs to it. An active picker on the appearance page fades its heads
 * in, gives them their appearance words either all at once or one per timer tick, and writes
 * clicks and arrow keys into the creation context. Context broadcasts reach each picker through
 * Event, which either moves the selection marks, restarts the staggered build or flags a full
 * rebuild for the next show. Each option moves its size and offset by springs on every time step
 * and runs its own fade timer, and CrAppearancePickOptionPos places both heads and highlight.
 */
#include "CrCodes.h"
#include "CrAppearance.h"
#include "FrCodes.h"
#include "UiCtlSmall.h"
#include "CrContext.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrKey.h"
#include "FrModel.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "FrTime.h"
#include "GmDoll.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include <cmath>
#include <cwchar>

namespace {

// The pitch of one grid cell, used both for a picker's measured height and for the option
// positions.
constexpr float kCell = 73;
constexpr float kPickWidth = 308;
// Timer of the staggered build: BuildNext sends one option its word each kBuildSeconds, so 16
// options take half a second.
constexpr uint32_t kBuildTimer = 1;
constexpr float kBuildSeconds = 0.03125f;
constexpr float kFadeSeconds = 0.5f;
constexpr uint32_t kSoundPick = 175330;
constexpr uint32_t kFrCodeTimeStep = 61;
constexpr uint32_t kFrCodeHover = 65;
constexpr uint32_t kKeyKind = 4;

constexpr uint32_t kBackgroundFile = 164437;  // 128 x 128 nine-grid
constexpr uint32_t kLabelBackdropFile = 164439;  // 256 x 64
constexpr uint32_t kOptionFrameFile = 164435;  // 64 x 64

// One picker: its child id in the group, layout name, the field it edits, the framing sent to its
// heads and the text id of its label.
struct PickRow {
    int32_t child;
    const wchar_t* layout;
    uint32_t field;
    uint32_t framing;
    uint32_t label;
};
constexpr PickRow kPicks[] = {
    {kCrPickSkin, L"SkinColor", kCrFieldSkin, 3, 0x1A1},
    {kCrPickHairStyle, L"HairStyle", kCrFieldHairStyle, 5, 0x19F},
    {kCrPickHairColour, L"HairColor", kCrFieldHairColour, 5, 0x1A0},
    {kCrPickFace, L"FaceType", kCrFieldFace, 4, 0x1A3},
};

// Linear search of kPicks; a field without a row gets 0, which OnCreate then encodes as the label
// text.
uint32_t LabelOf(uint32_t field) {
    for (const PickRow& r : kPicks)
        if (r.field == field)
            return r.label;
    return 0;
}

// The picker's backdrop: a nine-grid of the panel picture.
uintptr_t BackgroundProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Draws only for layer bit 1 and always passes the message on to FrDefProc.
    if (m->code == kFrCodePaint.code && w) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1) {
            wchar_t name[4];
            FileIdToName(kBackgroundFile, name);
            const float corners[4] = {13, 10, 11, 13};
            FrAddNineGrid(m->frame, {0, 0, paint->width, paint->height}, corners, name, {128, 128}, 0, 0, 0,
                          nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

}  // namespace

uintptr_t CrLabelBackdropProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code && w) {
        const FrPaintInfo* paint = FrWParam(kFrCodePaint, w);
        if (paint->layers & 1) {
            wchar_t name[4];
            FileIdToName(kLabelBackdropFile, name);
            FrAddTexture(m->frame, {-5, -8, paint->width + 8, paint->height}, name, {256, 64}, {0, 0}, {256, 64}, 0,
                         0, 0, nullptr);
        }
    }
    return FrDefProc(m, w, l);
}

namespace {

// A critically damped approach of a value to its target.
struct Spring {
    float value, target, velocity;
    // e is 1/exp(x) by the cubic series of exp. With smoothing 0.075 and dt 1/60, omega ≈ 26.7, x
    // ≈ 0.444 and e ≈ 1/1.557 ≈ 0.64, so with no velocity about 64% of the gap remains after one
    // step.
    void Step(float dt, float smoothing) {
        const float omega = 2.0f / smoothing;
        const float x = omega * dt;
        const float e = 1.0f / (1.0f + x + x * x / 2.0f + x * x * x / 6.0f);
        const float change = value - target;
        const float temp = (velocity + omega * change) * dt;
        value = target + (change + temp) * e;
        velocity = (velocity - omega * temp) * e;
    }
};

// ---- Option view ----

constexpr float kSmallSize = 68, kGrownSize = 78.2f, kGrownOffset = 5.1f, kSpringSeconds = 0.075f;
constexpr uint32_t kFadeTimer = 1;
constexpr float kFadeTick = 1.0f / 60.0f;

// One head of a picker: the doll view below it draws the character's head
// in the word it is given; the option frames it, grows it under the mouse
// or when selected, and fades it with its picker.
class COption : public UiClassWindow {
public:
    // The springs move only on the time-step broadcast registered here.
    void OnCreate(const uintptr_t*) override { FrRegisterBroadcast(frame, kFrCodeTimeStep); }
    void OnPaint(const FrPaintInfo* paint) override {
        if (!(paint->layers & 1))
            return;
        wchar_t name[4];
        FileIdToName(kOptionFrameFile, name);
        FrAddTexture(frame, {-2.5f, -2.5f, paint->width + 2.5f, paint->height + 2.5f}, name, {64, 64}, {0, 0},
                     {64, 64}, 0, 0, 0, nullptr);
    }
    void OnTimeStep(const FrTimeStepRecord* step) override {
        // With no record the global time step is asked; only its raw part moves the springs.
        float smoothed = 0, raw = 0;
        if (step)
            raw = step->raw;
        else
            FrGetTimeStep(&smoothed, &raw);
        size.Step(raw, kSpringSeconds);
        offset.Step(raw, kSpringSeconds);
        Place();
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        // A selected head stays grown, so hover only grows or shrinks unselected ones.
        if (!selected)
            Grow(entered != 0, 0);
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kFadeTimer)
            FadeStep(timer->elapsed);
    }
    // Grown heads go to priority 2 above the others at 1 (the highlight is at 4), unless the
    // argument is -1; a hover passes 0 and so gets 2.
    void Grow(bool grow, int32_t selectedArgument) {
        size.target = grow ? kGrownSize : kSmallSize;
        offset.target = grow ? kGrownOffset : 0;
        FrSetPriority(frame, grow && selectedArgument != -1 ? 2 : 1);
    }
    void SetSelected(uintptr_t on) {
        const bool now = on != 0;
        // Grow runs only on a change, so deselecting a head under the mouse still shrinks it.
        if (now != selected)
            Grow(now, int32_t(on));
        selected = now;
    }
    // At its cell of the grid, moved down and left by the offset so that
    // a grown head stays centred on its cell.
    void Place() {
        // Height stays 0 until the picker sends kCrOptionPlace, and nothing is placed before then.
        if (height <= 0)
            return;
        float x = 0, y = 0;
        // The child id minus kCrPickFirstOption gives the option index 0-15.
        CrAppearancePickOptionPos(uint32_t(FrGetChildId(frame) - kCrPickFirstOption), height, &x, &y);
        FrSetRect(frame, {x - offset.value, y - offset.value}, {size.value, size.value});
    }
    // The fade goes on from the alpha the option has now, so that a fade
    // that turns back midway does not jump.
    void StartFade(const float* fade) {
        from = fade[0], to = fade[1], duration = fade[2];
        const float current = FrGetAlpha(frame);
        // Fading 0 to 1 over 0.5 s from alpha 0.4 gives elapsed 0.2, so 0.3 s remain; 1 to 0 from
        // 0.4 gives elapsed 0.3. With equal ends or no duration, elapsed is the whole duration and
        // the next step lands on to.
        elapsed = to != from && duration > 0 ? duration * (current - from) / (to - from) : duration;
        if (elapsed < 0)
            elapsed = 0;
        // Killing first leaves one timer when a fade is restarted midway.
        FrTimerKill(frame, kFadeTimer);
        FrTimerSet(frame, kFadeTimer, kFadeTick);
    }
    // The timer is armed again after each step until elapsed reaches the duration; both the doll
    // view and the frame get the same alpha.
    void FadeStep(float step) {
        elapsed += step;
        if (elapsed > duration)
            elapsed = duration;
        float alpha = duration > 0 ? from + (to - from) * elapsed / duration : to;
        FrSend(frame, kGmDollSetOpacity, &alpha);
        FrSetAlpha(frame, alpha);
        if (elapsed < duration)
            FrTimerSet(frame, kFadeTimer, kFadeTick);
    }
    // The word last set by kCrOptionSetWord, returned by kCrOptionGetWord.
    uint32_t word = 0;
    bool selected = false;
    // The picker's client height from kCrOptionPlace, which Place needs to find the row.
    float height = 0;
    Spring size = {kSmallSize, kSmallSize, 0};
    Spring offset = {0, 0, 0};
    // The running fade: start and end alpha, its length and the time already gone.
    float from = 0, to = 0, duration = 0, elapsed = 0;
};

// ---- Picker ----

class CPick : public UiClassWindow {
public:
    // The argument is a local of the group's OnCreate and lives only during FrCreate, so its
    // fields are copied here.
    void OnCreate(const uintptr_t* create) override {
        const auto* arg = reinterpret_cast<const CrAppearancePickArg*>(create[0]);
        ASSERT(arg && arg->context && arg->field < 8);
        context = arg->context;
        field = arg->field;
        framing = arg->framing;
        page = context->page;
        // The backdrop sits below everything at 0.1 alpha; Show fades it between 0.1 and 1.
        HFrame background = FrCreate(frame, 0, kCrPickBackground, BackgroundProc, 0, L"Background");
        FrSetPriority(background, 0);
        FrSetAlpha(background, 0.1f);
        HFrame label =
            FrCreate(frame, 0, kCrPickLabel, CtlTextProc, uintptr_t(TextEncodeString(LabelOf(field))), L"Label");
        FrSetFont(label, 8);
        const uint32_t colour = 0xFFFFEAB8;
        FrSend(label, kCtlTextSetColour, &colour);
        FrSend(label, kCtlTextSetEffects, 16);
        FrAddHandler(label, CrLabelBackdropProc, 0);
        // The highlight is invisible at priority 4, above grown heads, until the picker is shown.
        HFrame selection = FrCreate(frame, 0, kCrPickSelection, UiCtlAnimSelectionProc, 0, L"Selection");
        FrSetAlpha(selection, 0);
        FrSetPriority(selection, 4);
        // All 16 options are made hidden whatever Count is, because the count changes with sex and
        // profession; MarkSelected and Show hide the unused ones.
        for (uint32_t i = 0; i < kCrPickMaxOptions; ++i) {
            wchar_t name[8];
            // "Face16" plus its terminator fits the 8 characters.
            std::swprintf(name, 8, L"Face%u", i + 1);
            HFrame option = FrCreate(frame, 0x18200, kCrPickFirstOption + int32_t(i), CrAppearanceOptionProc, 0, name);
            FrSetPriority(option, 1);
            FrShow(option, 0);
            // The head framed as the field wants it, standing still, with
            // every part shown but the body's lower ones.
            const GmDollPose pose = {framing, 1};
            FrSend(option, kGmDollSetPose, &pose);
            // The mask has every bit set but the lowest four.
            FrSend(option, kGmDollSetPartMask, uint32_t(-16));
            const GmDollFraming fixed = {0, 0, framing};
            FrSend(option, kGmDollSetFraming, &fixed);
        }
        for (uint32_t code : {kCrEvtSex.code, kCrEvtField.code, kCrEvtChapter.code, kCrEvtProfession.code, kCrEvtPage.code})
            FrRegisterBroadcast(frame, code);
        FrSetLayoutName(frame, L"CharCreate-AppearancePick");
        // Option 0 counts as selected until the first MarkSelected.
        FrSend(Option(0), kCrOptionSetSelected, 1);
        for (uint32_t action = kCrPickKeyDown; action <= kCrPickKeyUp; ++action)
            FrKeyRegister(frame, action, kKeyKind);
        // The first Show then builds every word at once.
        rebuildAll = true;
    }
    void OnKeyAction(const FrKeyMsg* key) override {
        const uint32_t n = Count();
        // Only the active picker takes keys, and only when it has options.
        if (!active || !n || key->code < kCrPickKeyDown || key->code > kCrPickKeyUp)
            return;
        // The selection marks move only when the field event comes back through Event.
        CrContextSetField(context, field, CrAppearancePickKeyTarget(key->code, Selected(), n));
    }
    // Option and highlight positions depend on the client height, so a resize places them all
    // again.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        for (uint32_t i = 0; i < kCrPickMaxOptions; ++i)
            PlaceOption(i, laidOut->clientHeight);
        PlaceHighlight(laidOut->clientHeight);
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // Rows round up: 5 options give 2 rows, so 73 × 2 + 27 = 173 high at the fixed width 308.
        const uint32_t rows = (Count() + 3) / 4;
        *measure->size = {kPickWidth, kCell * float(rows) + 27};
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kBuildTimer)
            BuildNext();
    }
    // A press on a head reaches the picker as its doll view's notification.
    void OnChildNotify(FrNotifyRecord* notify) override {
        const int32_t option = notify->childId - kCrPickFirstOption;
        // Presses on hidden options beyond Count and other notifications are ignored.
        if (notify->code != kGmDollNotifyPressed.code || option < 0 || uint32_t(option) >= Count())
            return;
        CrContextSetField(context, field, uint32_t(option));
        // Only a click plays the sound; arrow keys set the field silently.
        CrGetServices()->playSound(kSoundPick);
    }

    void Event(uint32_t code, uintptr_t wparam) {
        switch (code) {
        case kCrEvtField.code:
            // Every head shows the whole current look, so a change to another field restarts the
            // build. Profession and body scale are skipped because WordOf fixes the body scale and
            // profession events arrive separately.
            if (wparam == field)
                MarkSelected();
            else if (wparam != kCrFieldProfession && wparam != kCrFieldBodyScale)
                Restart();
            break;
        case kCrEvtSex.code:
        // These change the option set and so the count and rows; the rebuild waits for Show unless
        // the picker is visible now.
        case kCrEvtProfession.code:
        case kCrEvtChapter.code:
            rebuildAll = true;
            FrRequestLayout(frame);
            if (active && page == kCrPageAppearance)
                Rebuild();
            break;
        case kCrEvtPage.code:
            // Leaving the page only records it; returning shows the picker as its active flag
            // says.
            page = context->page;
            if (page == kCrPageAppearance) {
                Show(active);
                MarkSelected();
                FrRequestLayout(frame);
            }
            break;
        default:
            break;
        }
    }
    // Off the appearance page the flag is only kept for the page event to apply.
    void SetActive(bool on) {
        active = on;
        if (page == kCrPageAppearance)
            Show(on);
    }

    HFrame Option(uint32_t i) const { return FrGetChild(frame, kCrPickFirstOption + int32_t(i)); }
    // At most kCrPickMaxOptions, since only that many views exist.
    uint32_t Count() const {
        const uint32_t n = CrAppearanceOptionCount(context->set, context->sex, context->profession, field);
        return n < kCrPickMaxOptions ? n : kCrPickMaxOptions;
    }
    uint32_t Selected() const {
        return CrAppearanceValueToIndex(field, CrContextGetField(context, field), context->set, context->sex,
                                        context->profession);
    }
    // The word a head shows: the current look with this picker's field at
    // the option's value and the body at its largest.
    uint32_t WordOf(uint32_t i) const {
        uint32_t word = CrContextGetAppearance(context);
        word = CrAppearanceSetField(
            word, field, CrAppearanceIndexToValue(field, i, context->set, context->sex, context->profession));
        return CrAppearanceSetField(word, kCrFieldBodyScale, 0xF);
    }
    // Builds every word now, cancels a running staggered build and clears both pending flags.
    void Rebuild() {
        rebuildAll = false;
        rebuildSome = false;
        FrTimerKill(frame, kBuildTimer);
        const uint32_t n = Count();
        for (uint32_t i = 0; i < n; ++i)
            FrSend(Option(i), kCrOptionSetWord, WordOf(i));
        built = n;
        MarkSelected();
    }
    // While hidden it only flags rebuildSome for Show; otherwise the staggered build starts again
    // from option 0.
    void Restart() {
        rebuildSome = true;
        if (active && page == kCrPageAppearance) {
            rebuildSome = false;
            built = 0;
            FrTimerKill(frame, kBuildTimer);
            FrTimerSet(frame, kBuildTimer, kBuildSeconds);
        }
    }
    // One option per tick; the last one marks the selection.
    void BuildNext() {
        const uint32_t n = Count();
        if (built >= n)
            return;
        FrSend(Option(built), kCrOptionSetWord, WordOf(built));
        ++built;
        if (built < n)
            FrTimerSet(frame, kBuildTimer, kBuildSeconds);
        else
            MarkSelected();
    }
    // Every view gets its mark, so the previous selection loses it, and views beyond the count are
    // hidden.
    void MarkSelected() {
        const uint32_t n = Count(), selected = Selected();
        for (uint32_t i = 0; i < kCrPickMaxOptions; ++i) {
            FrSend(Option(i), kCrOptionSetSelected, i == selected ? 1 : 0);
            if (i >= n)
                FrShow(Option(i), 0);
        }
        // Layout is requested so the measured height follows a changed count.
        FrRequestLayout(frame);
    }
    void Show(bool on) {
        const uint32_t n = Count();
        for (uint32_t i = 0; i < kCrPickMaxOptions; ++i) {
            // While the page is taken down (the window closing under the
            // pointer), the pointer may leave the picker after its heads
            // are gone.
            const HFrame option = Option(i);
            // Skips views already gone while the picker is being taken down.
            if (!option)
                continue;
            if (i >= n) {
                FrShow(option, 0);
                continue;
            }
            // Fades run 0 to 1 or 1 to 0, but StartFade continues from the current alpha.
            const float fade[3] = {on ? 0.0f : 1.0f, on ? 1.0f : 0.0f, kFadeSeconds};
            FrSend(option, kCrOptionFade, fade);
            if (on) {
                FrShow(option, 1);
                // Each head starts its idle animation at a time of its own.
                float hold = float(CrGetServices()->random() & 0xFFFF) / 65536.0f * 2.0f;
                FrSend(option, kGmDollHoldTime, &hold);
            }
        }
        HFrame background = FrGetChild(frame, kCrPickBackground), highlight = FrGetChild(frame, kCrPickSelection);
        // The backdrop and highlight can be gone while the page is taken down.
        if (!background || !highlight)
            return;
        if (on) {
            // Rebuilds flagged while hidden are done here.
            if (rebuildAll)
                Rebuild();
            else if (rebuildSome)
                Restart();
            FrFade(background, 0.1f, 1.0f, kFadeSeconds, 0);
            FrFade(highlight, 0, 1.0f, kFadeSeconds, 0);
            FrSetFocus(frame);
        } else {
            FrFade(background, 1.0f, 0.1f, kFadeSeconds, 0);
            FrFade(highlight, 1.0f, 0, kFadeSeconds, 0);
        }
    }
    void PlaceOption(uint32_t i, float height) { FrSend(Option(i), kCrOptionPlace, &height); }
    void PlaceHighlight(float height) {
        float x = 0, y = 0;
        CrAppearancePickOptionPos(Selected(), height, &x, &y);
        // The highlight is an 85.1 square around the head's cell: option 0 at x 8 puts it at x
        // -0.1.
        FrSetRect(FrGetChild(frame, kCrPickSelection), {x - 8.1f, y - 7.1f}, {85.1f, 85.1f});
    }

    CCrContext* context = nullptr;
    uint32_t field = 0;
    uint32_t framing = 0;
    bool active = false;
    bool rebuildAll = false;
    uint32_t page = kCrPageCount;
    bool rebuildSome = false;
    uint32_t built = 0;
};

// ---- Group ----

class CGroup : public UiClassWindow {
public:
    // The group's creation parameter is the context itself; each kPicks row becomes one picker.
    void OnCreate(const uintptr_t* create) override {
        context = reinterpret_cast<CCrContext*>(create[0]);
        ASSERT(context);
        for (const PickRow& row : kPicks) {
            const CrAppearancePickArg arg = {context, row.field, row.framing};
            // arg is valid only during this FrCreate; CPick copies it.
            FrCreate(frame, 256, row.child, CrAppearancePickProc, uintptr_t(&arg), row.layout);
        }
        FrSetLayoutName(frame, L"CharCreate-AppearanceGroup");
        FrRegisterBroadcast(frame, kCrEvtSex.code);
        FrRegisterBroadcast(frame, kCrEvtProfession.code);
        FrRegisterBroadcast(frame, kFrCodeHover);
        // Hair style is the active picker until the mouse reaches another.
        FrSend(FrGetChild(frame, kCrPickHairStyle), kCrPickSetActive, 1);
    }
    // The left column holds hair style over hair colour, the right face
    // over skin colour, 20 units in from the sides, 36 below the top and
    // 40 apart.
    void OnSizeChanged(const FrLaidOutRecord* laidOut) override {
        const float w = laidOut->clientWidth, h = laidOut->clientHeight;
        for (int32_t column = 0; column < 2; ++column) {
            HFrame top = FrGetChild(frame, column ? kCrPickFace : kCrPickHairStyle);
            HFrame below = FrGetChild(frame, column ? kCrPickSkin : kCrPickHairColour);
            Vec2 a = {}, b = {};
            FrMeasure(&a, top, {w, h});
            FrMeasure(&b, below, {w, h});
            // With width 700 and a picker 308 wide, the right column starts at 700 - 20 - 308 =
            // 372.
            const float x = column ? w - 20 - a.x : 20;
            // With height 600 and a two-row picker 173 high, topY is 391; a one-row picker 100
            // high below it then starts at 391 - 40 - 100 = 251.
            const float topY = h - 36 - a.y;
            FrSetRect(top, {x, topY}, a);
            FrSetRect(below, {column ? w - 20 - b.x : 20, topY - 40 - b.y}, b);
        }
    }
    void Hover(HFrame under) {
        for (const PickRow& row : kPicks) {
            HFrame pick = FrGetChild(frame, row.child);
            if (!pick)
                continue;
            // The frame under the mouse is one of the picker's own (its
            // backdrop, label or a head) far more often than the picker.
            const bool on = under && (under == pick || FrIsDescendant(pick, under));
            // Only the picker holding the frame under the mouse gets 1; no frame under the mouse
            // makes every picker inactive.
            FrSend(pick, kCrPickSetActive, on ? 1 : 0);
        }
    }
    CCrContext* context = nullptr;
};

}  // namespace

// With 10 options: down from 2 gives 6, down from 7 wraps to 3; up from 1 gives -3 + 12 = 9; up
// from 3 gives 11, which is past the end, so 7. Left from 0 gives 9 and right from 9 gives 0;
// other actions keep current.
uint32_t CrAppearancePickKeyTarget(uint32_t action, uint32_t current, uint32_t count) {
    if (!count)
        return current;
    const int32_t c = int32_t(current), n = int32_t(count);
    int32_t next = c;
    switch (action) {
    case kCrPickKeyDown:
        next = c + 4 >= n ? c % 4 : c + 4;
        break;
    case kCrPickKeyLeft:
        next = c - 1 < 0 ? n - 1 : c - 1;
        break;
    case kCrPickKeyRight:
        next = c + 1 >= n ? 0 : c + 1;
        break;
    case kCrPickKeyUp:
        next = c - 4;
        if (next < 0) {
            next += (n + 3) / 4 * 4;
            if (next >= n)
                next -= 4;
        }
        break;
    default:
        break;
    }
    return uint32_t(next);
}

void CrAppearancePickOptionPos(uint32_t option, float height, float* x, float* y) {
    ASSERT(x && y);
    *x = kCell * float(option % 4) + 8;
    *y = height - kCell * float(option / 4 + 1) - 23;
}

uintptr_t CrAppearanceOptionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Making GmDollProc the base sends the messages not handled here to the doll view.
    case kFrCodePreCreate.code:
        // The head itself is the doll view's below the option.
        *FrWParam(kFrCodePreCreate, w)->base = GmDollProc;
        return 0;
    case kCrOptionSetWord.code:
        // The word is stored, the old content cleared and the message passed on.
        UiCtlInstanceGetObject<COption>(m)->word = FrWParam(kCrOptionSetWord, w);
        FrClearContent(m->frame);
        return FrDefProc(m, w, l);  // the doll view shows the word
    case kCrOptionSetSelected.code:
        UiCtlInstanceGetObject<COption>(m)->SetSelected(w);
        return 0;
    case kCrOptionFade.code:
        // A fade without parameters is ignored.
        if (w)
            UiCtlInstanceGetObject<COption>(m)->StartFade(FrWParam(kCrOptionFade, w));
        return 0;
    case kCrOptionGetWord.code:
        if (uint32_t* word = FrLParam(kCrOptionGetWord, l))
            *word = UiCtlInstanceGetObject<COption>(m)->word;
        return 0;
    case kCrOptionPlace.code:
        if (const float* height = FrWParam(kCrOptionPlace, w)) {
            COption* option = UiCtlInstanceGetObject<COption>(m);
            option->height = *height;
            option->Place();
        }
        return 0;
    default:
        break;
    }
    // Control codes not handled above go to the doll view, and the rest go to the COption
    // instance.
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);  // the doll view's own codes
    return UiCtlInstance<COption>(m, w, l);
}

uintptr_t CrAppearancePickProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Control codes other than these are swallowed and not passed on.
    if (m->code == kCrPickSetActive.code) {
        UiCtlInstanceGetObject<CPick>(m)->SetActive(w != 0);
        return 0;
    }
    if (m->code == kCrEvtField.code || m->code == kCrEvtSex.code || m->code == kCrEvtChapter.code || m->code == kCrEvtProfession.code ||
        m->code == kCrEvtPage.code) {
        UiCtlInstanceGetObject<CPick>(m)->Event(m->code, w);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CPick>(m, w, l);
}

uintptr_t CrAppearanceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // The hover broadcast's wparam is the frame under the mouse, possibly null.
    if (m->code == kFrCodeHover) {
        UiCtlInstanceGetObject<CGroup>(m)->Hover(HFrame(w));
        return 0;
    }
    // Sex and profession change the pickers' counts and sizes, so the group lays out again.
    if (m->code == kCrEvtSex.code || m->code == kCrEvtProfession.code) {
        FrRequestLayout(m->frame);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return 0;
    return UiCtlInstance<CGroup>(m, w, l);
}
