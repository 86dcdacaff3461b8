/*
 * Shows a scrolling row of doll previews for choosing one appearance field, each preview being a
 * base appearance word with that field set to its own index. The picker builds previews 0 to
 * highest in a frame list inside a scroll view, child 0. On a rebuild it gives every preview its
 * word and pose, then fades them in together on timer 0 through GmFade. A left press on a preview
 * is passed up as the chosen index. Selection is kept as an index and re-marked whenever the list
 * is rebuilt. A preview proc template fixes the doll framing preset, and the doll handler can be
 * swapped through GmAppearanceSetDollProc.
 */
#include "FrCodes.h"
#include "GmHairStyle.h"
#include "GmHairStyleLocal.h"
#include "CtlFrameList.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrModel.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTimer.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"

namespace {

constexpr GmDollColour kNormal = {{96, 0, 16, 255}, 0}, kSelected = {{80, 208, 240, 255}, 0};
constexpr float kPreviewSide = 84;
constexpr uint32_t kPlainFrame = 144524, kSelectedFrame = 257163;
constexpr uint32_t kDockRow = 0x94;  // left and top of what remains, cutting the width

// Added to each preview at creation; a null argument to GmAppearanceSetDollProc restores
// GmDollProc.
FrProc s_dollProc = GmDollProc;

// Only the first count entries of styles are meaningful.
struct Row {
    uint32_t profession, sex;
    uint32_t styles[9];
    uint32_t count, substitute;
};
// Styles whose hair hides its colour show another style in the colour
// picker.
constexpr Row kSubstitutes[] = {
    {4, 0, {19}, 1, 15},
    {3, 0, {0, 4, 5, 6, 7, 8, 17, 18, 19}, 9, 3},
    {3, 1, {4}, 1, 3},
    {1, 0, {0, 1, 21}, 3, 3},
    {1, 1, {20}, 1, 10},
    {2, 0, {17, 20}, 2, 4},
    {2, 1, {22}, 1, 2},
    {10, 0, {1}, 1, 0},
    {10, 1, {6}, 1, 3},
    {8, 0, {2}, 1, 3},
    {9, 0, {3}, 1, 2},
};

}  // namespace

// Each FrDock call takes its item out of the remaining rect, so items are placed in list order.
void GmAppearanceArrangeRow(Array<HFrame>* items, const FrLaidOutRecord* r) {
    FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
    for (uint32_t i = 0; i < items->Count(); ++i)
        FrDock((*items)[i], kDockRow, &rest, nullptr);
}

// Measures with the same docking the arrange uses, adding each item's size into total.
void GmAppearanceMeasureRow(Array<HFrame>* items, const FrMeasureRecord* r) {
    FrRect rest = {0, 0, r->availableWidth, r->availableHeight};
    Vec2 total = {0, 0};
    for (uint32_t i = 0; i < items->Count(); ++i)
        FrDockMeasure((*items)[i], kDockRow, &rest, &total, nullptr);
    *r->size = total;
}

namespace {

class CAppearancePicker : public UiClassWindow {
public:
    // The all-ones value means nothing is selected.
    uint32_t selected = 0xFFFFFFFFu;
    uint32_t base = 0;
    uint32_t kind = 0;
    // -1 means no previews; SetHighest builds indices 0 to highest.
    int32_t highest = -1;
    GmFade fade;
    HFrame list = 0;

    void OnCreate(const uintptr_t*) override {
        CtlViewChild inner = {0, CtlFrameListProc, 0};
        // The view is child 0; OnSizeChanged, the Rebuild scrolling and GmAppearancePickerGetItem
        // all find it by that id.
        HFrame view = FrCreate(frame, 0xa000, 0, UiCtlScrollViewProc, uintptr_t(&inner), L"Icons");
        list = CtlViewGetContent(view);
        ASSERT(list);
        FrSend(list, kCtlFrameListSetArrange, GmAppearanceArrangeRow);
        FrSend(list, kCtlFrameListSetMeasure, GmAppearanceMeasureRow);
        FrSetLayoutName(frame, L"GmView-StylistOptions");
    }
    HFrame Item(uint32_t index) const { return CtlFrameListGetItem(list, int32_t(index)); }
    // The index is stored even when its item does not exist yet, so SetHighest can mark it once
    // the list is rebuilt.
    void Select(uint32_t index) {
        if (selected != 0xFFFFFFFFu)
            if (HFrame old = Item(selected))
                FrSend(old, kGmPreviewSetSelected);
        selected = index;
        if (HFrame now = Item(index))
            FrSend(now, kGmPreviewSetSelected, 1);
    }
    void SetHighest(int32_t value) {
        // An unchanged value returns early, because a rebuild clears the list and would drop the
        // previews' words and opacity.
        if (value == highest)
            return;
        highest = value;
        FrSend(list, kCtlFrameListClear);
        for (int32_t i = 0; i <= highest; ++i)
            CtlFrameListAddItem(list, i, {0x1040, GmAppearancePreviewProc, uintptr_t(i)});
        if (HFrame now = selected != 0xFFFFFFFFu ? Item(selected) : 0)
            FrSend(now, kGmPreviewSetSelected, 1);
    }
    // Every preview is reset to opacity 0 before the fade starts, so all of them appear together.
    void Rebuild() {
        for (int32_t i = 0; i <= highest; ++i) {
            uint32_t word = GmAppearancePreviewWord(base, kind, uint32_t(i));
            HFrame item = Item(uint32_t(i));
            FrSend(item, kGmDollSetWord, word);
            GmDollPose pose = {3, 1};
            FrSend(item, kGmDollSetPose, &pose);
            float clear = 0;
            FrSend(item, kGmDollSetOpacity, &clear);
        }
        fade.Start(frame);
    }
    void OnTimer(const FrTimerMsg* timer) override {
        // Timer 0 is the fade's; Step re-arms it until the fade is done.
        if (timer->id != 0)
            return;
        float opacity = fade.Step(frame, timer->elapsed);
        for (int32_t i = 0; i <= highest; ++i)
            FrSend(Item(uint32_t(i)), kGmDollSetOpacity, &opacity);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // Only item notices from the list (child 0) that carry a record are handled.
        if (n->childId != 0 || n->code != kCtlFrameListNotifyItem.code || !n->wparam)
            return;
        const CtlFrameListNote* note = FrWParam(kCtlFrameListNotifyItem, n);
        if (note->code != kGmPickerNotifyChosen.code)
            return;
        // An index past highest means a preview outside the built range reported a choice.
        if (note->childId > highest)
            AssertFail("a preview past the picker's highest index", "GmAppearancePicker", __LINE__);
        FrNotify(frame, kGmPickerNotifyChosen, note->childId);
    }
    // The scroll view is kept filling the whole client area.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrSetRect(FrGetChild(frame, 0), {0, 0}, {r->clientWidth, r->clientHeight});
    }
};

// The stylist's previews frame the head (preset 14), the roster's the
// whole character.
template <uint32_t Preset>
class CAppearancePreviewItem : public UiClassWindow {
public:
    uint32_t selected = 0;
    uint32_t index = 0;

    void OnCreate(const uintptr_t* create) override {
        index = uint32_t(create[0]);
        // The handler is read at creation, so swapping it affects only previews made afterwards.
        FrAddHandler(frame, s_dollProc, 0);
        FrSend(frame, kGmDollSetColour, &kNormal);
        GmDollFraming framing = {0, 0, Preset};
        FrSend(frame, kGmDollSetFraming, &framing);
    }
    void SetSelected(uintptr_t on) {
        uint32_t next = on ? 1 : 0;
        // An unchanged state skips the recolour and the redraw.
        if (next == selected)
            return;
        selected = next;
        FrSend(frame, kGmDollSetColour, selected ? &kSelected : &kNormal);
        // Clears the drawn content so the frame is painted again with the new layer and image.
        FrClearContent(frame);
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        if (mouse->button == 0)
            FrNotify(frame, kGmPickerNotifyChosen, index);
    }
    // The selection frame: a plain one over the preview, or a brighter one
    // grown past its edges beneath the next item's.
    void OnPaint(const FrPaintInfo* paint) override {
        // The selected frame draws on layer 8 and the plain one on layer 9; a pass that does not
        // include that layer returns early.
        const uint32_t layer = selected ? 8 : 9;
        if (!(paint->layers & (1u << layer)))
            return;
        FrRect rect = paint->own;
        if (selected)
            rect = {rect.x0 - 4, rect.y0 - 4, rect.x1 + 4, rect.y1 + 4};
        wchar_t name[4] = {};
        FileIdToName(selected ? kSelectedFrame : kPlainFrame, name);
        FrAddNineGridDefault(frame, rect, name, {32, 32}, 7, 26, layer, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {kPreviewSide, kPreviewSide}; }
};

}  // namespace

// A linear fade from 0 to 1 over one second. The timer is killed before it is set, so a new Start
// restarts a running fade.
void GmFade::Start(HFrame frame) {
    duration = 1, elapsed = 0, start = 0, end = 1;
    FrTimerKill(frame, 0);
    FrTimerSet(frame, 0, kGmFadeTick);
}

float GmFade::Step(HFrame frame, float seconds) {
    elapsed += seconds;
    if (elapsed > duration)
        elapsed = duration;
    // A zero duration returns the end value directly instead of dividing by zero.
    float opacity = duration > 0 ? start + (end - start) * elapsed / duration : end;
    if (elapsed < duration)
        FrTimerSet(frame, 0, kGmFadeTick);
    return opacity;
}

// Returns the substitute from the first row matching profession, sex and style. Profession 3, sex
// 1, style 4 gives 3; any combination not in the table returns the style unchanged.
uint32_t GmAppearanceColourPreviewStyle(uint32_t profession, uint32_t sex, uint32_t style) {
    for (const Row& row : kSubstitutes) {
        if (row.profession != profession || row.sex != sex)
            continue;
        for (uint32_t i = 0; i < row.count; ++i)
            if (row.styles[i] == style)
                return row.substitute;
    }
    return style;
}

uint32_t GmAppearanceWithField(uint32_t word, uint32_t field, uint32_t value) {
    // The bits that an all-ones value sets serve as the field's mask: they are cleared, then the
    // new value is set.
    return (word & ~ChCliAppearanceSet(field, 0xFFFFFFFFu)) | ChCliAppearanceSet(field, value);
}

// Out-of-range indices leave the base word unchanged: 32 values for face and the colours, 64 for
// hair style. Other kinds always return the base.
uint32_t GmAppearancePreviewWord(uint32_t base, uint32_t kind, uint32_t index) {
    uint32_t word = base;
    switch (kind) {
    case kGmLookFace:
    case kGmLookHairColour:
    case kGmLookSkinColour:
        if (index < 32)
            word = GmAppearanceWithField(base, kind, index);
        break;
    case kGmLookHairStyle:
        if (index < 64)
            word = GmAppearanceWithField(base, kind, index);
        break;
    default:
        break;
    }
    // Hair-colour previews swap the hair style for its substitute, using the profession and sex
    // read from the same word.
    if (kind == kGmLookHairColour) {
        uint32_t style = ChCliAppearanceGet(kGmLookHairStyle, word);
        uint32_t shown = GmAppearanceColourPreviewStyle(ChCliAppearanceGet(kGmLookProfession, word),
                                                        ChCliAppearanceGet(kGmLookSex, word), style);
        word = GmAppearanceWithField(word, kGmLookHairStyle, shown);
    }
    return word;
}

void GmAppearanceSetDollProc(FrProc proc) { s_dollProc = proc ? proc : GmDollProc; }
FrProc GmAppearanceGetDollProc() { return s_dollProc; }

// Returns 0 when the view, its content or the item is missing.
HFrame GmAppearancePickerGetItem(HFrame picker, uint32_t index) {
    HFrame view = FrGetChild(picker, 0);
    HFrame list = view ? CtlViewGetContent(view) : 0;
    return list ? CtlFrameListGetItem(list, int32_t(index)) : 0;
}

uintptr_t GmAppearancePickerProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // A new base rebuilds and fades in every preview.
    case kGmPickerSetBase.code: {
        auto* p = UiCtlInstanceGetObject<CAppearancePicker>(m);
        p->base = FrWParam(kGmPickerSetBase, w);
        p->Rebuild();
        return 0;
    }
    case kGmPickerSelect.code:
        UiCtlInstanceGetObject<CAppearancePicker>(m)->Select(FrWParam(kGmPickerSelect, w));
        return 0;
    case kGmPickerSetHighest.code:
        UiCtlInstanceGetObject<CAppearancePicker>(m)->SetHighest(FrWParam(kGmPickerSetHighest, w));
        return 0;
    case kGmPickerSetKind.code:
        // A new kind takes effect only at the next Rebuild.
        UiCtlInstanceGetObject<CAppearancePicker>(m)->kind = FrWParam(kGmPickerSetKind, w);
        return 0;
    case kGmPickerRebuild.code: {
        auto* p = UiCtlInstanceGetObject<CAppearancePicker>(m);
        p->Rebuild();
        // After the rebuild, the selected preview is scrolled into view using its placement in the
        // list.
        if (HFrame item = p->selected != 0xFFFFFFFFu ? p->Item(p->selected) : 0) {
            Vec2 at = {0, 0}, size = {0, 0};
            FrGetPlacementInfo(item, &at, &size, nullptr, nullptr);
            FrRect rect = {at.x, at.y, at.x + size.x, at.y + size.y};
            CtlViewEnsureVisible(FrGetChild(m->frame, 0), &rect);
        }
        return 0;
    }
    case kGmPickerGetSelected.code:
        // l must point to where the selected index is written.
        ASSERT(l);
        *FrLParam(kGmPickerGetSelected, l) = UiCtlInstanceGetObject<CAppearancePicker>(m)->selected;
        return 0;
    // These codes are answered with 0 without reaching the instance dispatch.
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CAppearancePicker>(m, w, l);
    }
}

// One proc body serves both preview kinds, differing only in the framing preset.
template <uint32_t Preset>
uintptr_t PreviewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmPreviewSetSelected.code:
        UiCtlInstanceGetObject<CAppearancePreviewItem<Preset>>(m)->SetSelected(w);
        return 0;
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return 0;
    default:
        return UiCtlInstance<CAppearancePreviewItem<Preset>>(m, w, l);
    }
}

// The stylist previews use preset 14 (the head); the roster previews use preset 0.
uintptr_t GmAppearancePreviewProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return PreviewProc<14>(m, w, l); }
uintptr_t GmRosterPreviewProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return PreviewProc<0>(m, w, l); }
