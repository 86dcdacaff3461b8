/*
 * Holds up to six score boxes in a list frame that listens for the mission client's score and
 * score-removed broadcasts. On a score event, the list drops an out-of-range index, blanks invalid
 * strings, packs the rest into a ScoreBoxData, and then creates child `index` or sends it an
 * update. Each box then creates, reuses or destroys its optional children (tooltip handler, timer
 * text, value with a pulse on change, tinted icon, label) to match the record. All boxes share one
 * icon sheet, which is built on the box procedure's first-use code and closed on its last-frame
 * code. The list positions boxes from placement flags it derives from where it sits on screen.
 */
#include "FrCodes.h"
#include "Score.h"
#include "Array.h"
#include "Compass.h"
#include "ConstColor.h"
#include "ConstTime.h"
#include "CtlImage.h"
#include "CtlText.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTimer.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "Log.h"
#include "MsCli.h"
#include "Str.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"
#include <algorithm>

// The score boxes of a match and the list that holds and places them. The
// mission client's events carry the server's box records; the list checks
// them before a box sees them.

namespace {

enum : uint32_t {
    kBoxStyle = 0x100,
    kLabelStyle = 0x4300,
    kValueStyle = 0x20300,
    kTimerStyle = 0x80300,
    kIconStyle = 0x300,
    kPulseStyle = 0x100,
    kSmallFont = 8,
    kLargeFont = 10,
    kEffects = 8,
    kTimerId = 0,
    kSheetFile = 332780,
    kSheetCells = 18,
    kIconOp = 7,
    kIconStageFlags = 0x12,
    kIconMaterialFlags = 0x3E0,
};
// Each box is fitted into a 150 x 100 slot, and kGap separates neighbouring slots and rows.
constexpr float kIconSide = 52, kSlotWidth = 150, kSlotHeight = 100, kGap = 8;
// A running timer is checked twice a second, but its text is rewritten only when the whole-second
// value changes.
constexpr float kTickSeconds = 0.5f;

// Shared by every box from the procedure's code 5 to its code 6.
HFrameImageList s_sheet = nullptr;

// Null and empty both count as no text, so either one removes the matching child.
bool Empty(const wchar_t* text) { return !text || !text[0]; }

// An existing child is returned as it is, so the style applies only when the child is first made.
HFrame Text(HFrame parent, int32_t id, uint32_t style) {
    if (HFrame child = FrGetChild(parent, id))
        return child;
    return FrCreate(parent, style, id, CtlTextProc, 0, nullptr);
}

void Drop(HFrame parent, int32_t id) {
    if (HFrame child = FrGetChild(parent, id))
        FrDestroy(child);
}

class CScoreBoxFrame : public UiClassWindow {
public:
    uint32_t tip = 0;  // the tooltip handler's index, 0 = none
    // The box index from the list; Refresh passes it to MsCliGetScoreTime.
    uint32_t box = 0;
    // The whole seconds last written to the timer text; Refresh compares against this to skip
    // redundant writes.
    uint32_t shownSeconds = 0;

    void OnCreate(const uintptr_t* create) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        auto* record = reinterpret_cast<const ScoreBoxRecord*>(create[0]);
        ASSERT(record && record->data);
        box = record->box;
        // Passes false, so a newly created box never pulses; only Update can start a pulse.
        Apply(*record->data, false);
    }
    void Update(const ScoreBoxRecord* record) {
        ASSERT(record && record->data);
        box = record->box;
        Apply(*record->data, true);
    }
    void OnTimer(const FrTimerMsg* timer) override {
        if (timer->id == kTimerId)
            Refresh(false);
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override;
    void OnMeasure(const FrMeasureRecord* measure) override;

private:
    void Apply(const ScoreBoxData& data, bool pulse);
    void ApplyValue(const ScoreBoxData& data, bool pulse);
    void ApplyIcon(const ScoreBoxData& data);
    void Refresh(bool force);
    // When both a value and timer text exist, layout and measuring use only the value.
    HFrame TextChild() const {
        HFrame value = FrGetChild(frame, kScoreBoxValue);
        return value ? value : FrGetChild(frame, kScoreBoxTimerText);
    }
};

// A field left out of a later record removes the child that an earlier record created.
void CScoreBoxFrame::Apply(const ScoreBoxData& data, bool pulse) {
    const bool wantTip = data.flags & kScoreBoxTip;
    // The handler is added or removed only when the flag flips. Layout is requested because the
    // text is measured differently when there is a tip.
    if (wantTip != (tip != 0)) {
        if (wantTip) {
            tip = FrAddHandler(frame, UiCtlTipProc, 0);
        } else {
            FrRemoveHandler(frame, tip);
            tip = 0;
        }
        FrRequestLayout(frame);
    }
    // The timer is always killed first, so a record without kScoreBoxTimer stops the ticking;
    // Refresh re-arms it when the flag is set.
    FrTimerKill(frame, kTimerId);
    if (data.flags & kScoreBoxTimer) {
        // The seconds are reset and Refresh is forced, so the timer text is written even when the
        // score time reads 0 seconds.
        shownSeconds = 0;
        HFrame timer = FrGetChild(frame, kScoreBoxTimerText);
        if (!timer) {
            timer = Text(frame, kScoreBoxTimerText, kTimerStyle);
            FrSetFont(timer, kSmallFont);
            FrSend(timer, kCtlTextSetEffects, kEffects);
        }
        Refresh(true);
    } else {
        Drop(frame, kScoreBoxTimerText);
    }
    ApplyValue(data, pulse);
    ApplyIcon(data);
    if (!Empty(data.label)) {
        HFrame label = FrGetChild(frame, kScoreBoxLabel);
        if (!label) {
            label = Text(frame, kScoreBoxLabel, kLabelStyle);
            FrSetFont(label, kSmallFont);
            FrSend(label, kCtlTextSetEffects, kEffects);
        }
        CtlTextSetText(label, reinterpret_cast<const uint16_t*>(data.label));
        FrSend(label, kCtlTextSetColour, &data.labelColour);
    } else {
        Drop(frame, kScoreBoxLabel);
    }
    FrInvalidateSize(frame);
    FrRequestLayout(frame);
}

void CScoreBoxFrame::ApplyValue(const ScoreBoxData& data, bool pulse) {
    if (Empty(data.value)) {
        Drop(frame, kScoreBoxValue);
        return;
    }
    // A value child made by this call counts as changed.
    bool changed = true;
    HFrame value = FrGetChild(frame, kScoreBoxValue);
    if (value) {
        Array<wchar_t> shown;
        FrSend(value, kCtlTextGetSource, {}, &shown);
        // Shown text that is empty or different counts as changed.
        changed = !shown.count || StrCompareW(shown.data, data.value) != 0;
    } else {
        value = Text(frame, kScoreBoxValue, kValueStyle);
        FrSend(value, kCtlTextSetEffects, kEffects);
    }
    CtlTextSetText(value, reinterpret_cast<const uint16_t*>(data.value));
    FrSend(value, kCtlTextSetColour, &data.valueColour);
    // Without kScoreBoxValueLarge the font is set back to 0, so clearing the flag undoes an
    // earlier large font.
    FrSetFont(value, data.flags & kScoreBoxValueLarge ? kLargeFont : 0);
    if (!pulse || !changed)
        return;
    // Any existing pulse is destroyed first, so a box has at most one. The new pulse's diameter is
    // twice the value's font height, e.g. 24 for a font 12 high.
    Drop(frame, kScoreBoxPulse);
    const float diameter = 2 * FrGetFontHeight(value);
    HFrame effect = FrCreate(frame, kPulseStyle, kScoreBoxPulse, CompassQuestEffectProc, uintptr_t(&diameter), nullptr);
    FrSetPriority(effect, 1);
}

void CScoreBoxFrame::ApplyIcon(const ScoreBoxData& data) {
    // The icon index maps straight to a sheet cell; a -1 from ScoreBoxIconCell removes the icon
    // child.
    const int32_t cell = ScoreBoxIconCell(data.icon);
    if (cell < 0) {
        Drop(frame, kScoreBoxIcon);
        return;
    }
    HFrame icon = FrGetChild(frame, kScoreBoxIcon);
    if (!icon)
        icon = FrCreate(frame, kIconStyle, kScoreBoxIcon, CtlImgProc, 0, nullptr);
    Vec2 uvSize{}, uvOrigin{};
    HHandle texture = FrImageListGetCell(s_sheet, uint32_t(cell), &uvSize, &uvOrigin);
    if (!texture) {
        // The sheet is content: without it the box keeps an empty icon.
        LogPrintfA(2, "ScoreBoxProc(): icon sheet %u has no cell %d", uint32_t(kSheetFile), cell);
        return;
    }
    const ConstColor::CTint* tint = ConstColorTeamTint(data.team);
    // The team tint's five components are applied to the texture before it is built into the
    // material.
    GrTextureAdjustColor(texture, tint->t[0], tint->t[1], tint->t[2], tint->t[3], tint->t[4]);
    const uint32_t op = kIconOp, stageFlags = kIconStageFlags;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, kIconMaterialFlags, 0);
    // Each handle opened in this method is closed here: the texture once the material exists, and
    // the material once the image has been sent.
    HandleClose(texture);
    ASSERT(material);
    const CtlImgImage image = {material, uvSize, uvOrigin, {kIconSide, kIconSide}};
    FrSend(icon, kCtlImgSetImage, &image);
    HandleClose(material);
}

void CScoreBoxFrame::Refresh(bool force) {
    // Milliseconds become whole seconds by truncation, e.g. 65400 gives 65.
    const uint32_t seconds = MsCliGetScoreTime(box) / 1000;
    if (force || seconds != shownSeconds) {
        shownSeconds = seconds;
        if (HFrame timer = FrGetChild(frame, kScoreBoxTimerText))
            CtlTextSetText(timer, ConstTimeFormatClock(seconds));
    }
    // The timer is re-armed on every call, so once started it keeps ticking until Apply kills it.
    FrTimerSet(frame, kTimerId, kTickSeconds);
}

// Places the pulse effect exactly over the text child's placement; does nothing when there is no
// pulse.
void LayOver(HFrame pulse, HFrame text) {
    if (!pulse)
        return;
    Vec2 position{}, size{};
    FrGetPlacementInfo(text, &position, &size, nullptr, nullptr);
    FrSetRect(pulse, position, size);
}

// The label goes across the top with 4 units below it, followed by a row of text and icon, or just
// the icon centred when there is no text.
void CScoreBoxFrame::OnSizeChanged(const FrLaidOutRecord* laid) {
    FrRect r = {0, 0, laid->clientWidth, laid->clientHeight};
    if (HFrame label = FrGetChild(frame, kScoreBoxLabel)) {
        FrDock(label, kFrDockFullWidth | kFrDockTop | kFrDockCutHeight, &r, nullptr);
        FrRectInset(kFrDockTop, &r, 4);
    }
    HFrame text = TextChild();
    HFrame icon = FrGetChild(frame, kScoreBoxIcon);
    HFrame pulse = FrGetChild(frame, kScoreBoxPulse);
    FrDockSize iconSize = {kFrDockWidthFixed | kFrDockHeightFixed, kIconSide, kIconSide, 0, 0, 0, 0};
    if (!text) {
        if (icon)
            FrDock(icon, kFrDockCentre | kFrDockTop | kFrDockCutHeight, &r, &iconSize);
        return;
    }
    const float width = r.x1 - r.x0, height = r.y1 - r.y0;
    Vec2 measured{};
    if (icon) {
        Vec2 available = {0, 0};
        if (tip) {
            ASSERT(width >= 0 && height >= 0);
            // Only with a tip is the text measured against the width left beside the icon;
            // otherwise it is measured against a zero size.
            available = {std::max(0.0f, width - kIconSide), height};
        }
        FrMeasure(&measured, text, available);
        // With a tip, text and icon are centred as a pair: width 150 and text width 40 give 55 -
        // 26 = 29, so the text spans 29-69 and the icon 69-121. Without a tip, only the text is
        // centred (55-95), and the icon follows at 95.
        FrRectInset(kFrDockLeft, &r, (width - measured.x) / 2 - (tip ? kIconSide / 2 : 0));
        FrDockSize textSize = {kFrDockWidthFixed | kFrDockHeightFixed, measured.x, measured.y, 0, 0, 0, 0};
        FrDock(text, kFrDockCutWidth | kFrDockTop | kFrDockLeft, &r, &textSize);
        LayOver(pulse, text);
        FrDock(icon, kFrDockCutWidth | kFrDockTop | kFrDockLeft, &r, &iconSize);
        FrRectInset(kFrDockTop, &r, std::max(measured.y, kIconSide));
        return;
    }
    // With no icon, the text is measured against the whole remaining rectangle when there is a
    // tip, else against zero, and it is docked centred at the top.
    FrMeasure(&measured, text, tip ? Vec2{width, height} : Vec2{0, 0});
    FrDockSize textSize = {kFrDockWidthFixed | kFrDockHeightFixed, measured.x, measured.y, 0, 0, 0, 0};
    FrDock(text, kFrDockCentre | kFrDockTop | kFrDockCutHeight, &r, &textSize);
    LayOver(pulse, text);
}

// Adds the label, its 4-unit gap and the row, and takes the wider of label and row as the width.
// For example, a label 20 high and a row holding the 52-unit icon give 24 + 52 = 76.
void CScoreBoxFrame::OnMeasure(const FrMeasureRecord* measure) {
    FrRect r = {0, 0, measure->availableWidth, measure->availableHeight};
    Vec2 total = {0, 0};
    if (HFrame label = FrGetChild(frame, kScoreBoxLabel)) {
        FrDockMeasure(label, kFrDockFullWidth | kFrDockTop | kFrDockCutHeight, &r, &total, nullptr);
        FrRectInsetAccumulate(kFrDockTop, &r, 4, &total);
    }
    HFrame text = TextChild();
    const bool icon = FrGetChild(frame, kScoreBoxIcon) != 0;
    Vec2 row = {0, 0};
    if (text && icon) {
        const float width = r.x1 - r.x0;
        Vec2 measured{};
        // When any width is available, the text gets at least 1 unit beside the icon; otherwise it
        // gets 0.
        FrMeasure(&measured, text, {measure->availableWidth > 0 ? std::max(1.0f, width - kIconSide) : 0, 0});
        row = {measured.x + kIconSide, std::max(measured.y, kIconSide)};
    } else if (text) {
        FrMeasure(&row, text, {0, 0});
    } else if (icon) {
        row = {kIconSide, kIconSide};
    }
    measure->size->x = std::max(total.x, row.x);
    measure->size->y = total.y + row.y;
}

class CScoreBoxListFrame : public UiClassWindow {
public:
    // Derived in OnPlacementChanged; ScoreBoxSlot reads it during layout, and the list answers it
    // to kCodeFlags.
    uint32_t flags = 0;

    void OnCreate(const uintptr_t*) override {
        FrMouseSetFlags(frame, 0, 0xFFFFFFFFu);
        // Both score broadcasts go to the list, not to the boxes, so the list can check each event
        // first.
        FrRegisterBroadcast(frame, kMsCliEventScore.code);
        FrRegisterBroadcast(frame, kMsCliEventScoreRemoved.code);
    }
    void OnPlacementChanged(const FrMovedRecord* moved) override {
        Vec2 centre{};
        FrScreenToFrame(&centre, frame, {moved->width / 2, moved->height / 2}, 0);
        Vec2 screen{};
        FrGetPlacementInfo(0, nullptr, &screen, nullptr, nullptr);
        uint32_t now = 0;
        if (centre.x > screen.x / 2)
            now |= kScoreListRightHalf;
        if (centre.y < screen.y / 2)
            now |= kScoreListLowerHalf;
        if (moved->height > moved->width)
            now |= kScoreListTall;
        // A new layout is requested only when the derived flags change.
        if (now != flags) {
            flags = now;
            FrRequestLayout(frame);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        for (uint32_t id = 0; id < kScoreBoxCount; ++id) {
            HFrame box = FrGetChild(frame, int32_t(id));
            if (!box)
                continue;
            // Each existing box is measured against one slot, with its height capped at the slot's
            // height. It is then offset by the unused height, e.g. a box 76 high is placed at
            // slot.y + 24.
            const Vec2 slot = ScoreBoxSlot(id, flags, laid->clientWidth, laid->clientHeight);
            Vec2 size{};
            FrMeasure(&size, box, {kSlotWidth, kSlotHeight});
            const float height = std::min(size.y, kSlotHeight);
            FrSetRect(box, {slot.x, slot.y + kSlotHeight - height}, {kSlotWidth, height});
        }
    }
    void OnMeasure(const FrMeasureRecord* measure) override {
        // An area taller than it is wide gets two columns of three rows (308 x 316); any other
        // area gets three columns of two rows (466 x 208).
        if (measure->availableHeight > measure->availableWidth)
            *measure->size = {2 * kSlotWidth + kGap, 3 * kSlotHeight + 2 * kGap};
        else
            *measure->size = {3 * kSlotWidth + 2 * kGap, 2 * kSlotHeight + kGap};
    }
    void Set(const MsCliScoreEvent* event);
    void Remove(uint32_t box);
};

// Server text for a box: an invalid string is shown as none.
const wchar_t* Checked(const wchar_t* text, uint32_t box, const char* what) {
    if (Empty(text))
        return nullptr;
    // An invalid string is logged with the box number and field name, and the box is still built
    // without that text.
    if (!TextIsValid(reinterpret_cast<const uint16_t*>(text))) {
        LogPrintfA(2, "ScoreBoxListProc(): box %u has an invalid %s; shown without it", box, what);
        return nullptr;
    }
    return text;
}

void CScoreBoxListFrame::Set(const MsCliScoreEvent* event) {
    if (!event)
        return;
    // Indices of 6 and above are logged and dropped, so no child is made outside the six slots.
    if (event->index >= kScoreBoxCount) {
        LogPrintfA(2, "ScoreBoxListProc(): box %u is not 0 to %u; ignored", event->index, kScoreBoxCount - 1);
        return;
    }
    // The fields are filled by position: textA is checked as the label, textB as the value, and
    // extra[0] to extra[2] fill the last three fields.
    const ScoreBoxData data = {event->flags,
                               event->duration,
                               Checked(event->textA, event->index, "label"),
                               event->value,
                               Checked(event->textB, event->index, "value"),
                               event->extra[0],
                               event->extra[1],
                               event->extra[2]};
    const ScoreBoxRecord record = {event->index, &data};
    // An existing box is updated in place, which is the only path that can pulse; a missing box is
    // created from the same record.
    if (HFrame box = FrGetChild(frame, int32_t(event->index)))
        FrSend(box, kScoreBoxUpdate, &record);
    else
        FrCreate(frame, kBoxStyle, int32_t(event->index), ScoreBoxProc, uintptr_t(&record), nullptr);
    FrRequestLayout(frame);
}

void CScoreBoxListFrame::Remove(uint32_t box) {
    if (box >= kScoreBoxCount) {
        LogPrintfA(2, "ScoreBoxListProc(): box %u is not 0 to %u; ignored", box, kScoreBoxCount - 1);
        return;
    }
    Drop(frame, int32_t(box));
}

// The box objects' queries: a box answers its object.
constexpr FrCode<FrNone, CScoreBoxFrame**> kCodeObject{0x7E01};
// Private query codes: a box answers with its object and the list with its flags. The getters
// below use them to read instance fields.
constexpr FrCode<FrNone, uint32_t*> kCodeFlags{0x7E02};

CScoreBoxFrame* BoxOf(HFrame box) {
    if (!box || !FrIsValid(box))
        return nullptr;
    return FrAsk(box, kCodeObject);
}

}  // namespace

// Only indices 0 to 10, 14, 16 and 17 have cells; any other, e.g. 12, gives -1.
int32_t ScoreBoxIconCell(uint32_t icon) {
    if (icon <= 10 || icon == 14 || icon == 16 || icon == 17)
        return int32_t(icon);
    return -1;
}

Vec2 ScoreBoxSlot(uint32_t box, uint32_t flags, float w, float h) {
    ASSERT(box < kScoreBoxCount);
    // Boxes sit along an edge row that runs horizontally in a wide list and vertically in a tall
    // one.
    const bool tall = flags & kScoreListTall;
    const float step = tall ? kSlotHeight : kSlotWidth;
    const float across = tall ? kSlotWidth : kSlotHeight;
    float first;
    if (tall)
        first = flags & kScoreListRightHalf ? w - kSlotWidth : 0;
    else
        first = flags & kScoreListLowerHalf ? 0 : h - kSlotHeight;
    // inwards is +1 when the edge row is at 0 and -1 otherwise; it points toward the list's other
    // side.
    const float inwards = first == 0 ? 1.0f : -1.0f;
    const float c = tall ? h / 2 : w / 2;
    float along = 0, row = first;
    switch (box) {
    case 1:
    case 0:
    case 2: {
        // Boxes 1, 0 and 2 go in that order as three slots with two gaps centred on c; a width of
        // 466 gives c = 233 and along values of 0, 158 and 316.
        const uint32_t order = box == 1 ? 0 : box == 0 ? 1 : 2;
        along = c - (1.5f * step + kGap) + float(order) * (step + kGap);
        break;
    }
    case 4:
    case 5:
        // Boxes 4 and 5 are spaced about c on the edge row, e.g. 79 and 237 for a width of 466.
        along = c - (step + 4) + float(box - 4) * (step + kGap);
        break;
    default:  // 3
        along = c - step / 2;
        // Box 3 is centred at c on the inner row, e.g. row 108 and along 158 for a wide lower-half
        // list.
        row = first + inwards * (across + kGap);
        break;
    }
    // A tall list swaps the axes, so row becomes x and along becomes y.
    return tall ? Vec2{row, along} : Vec2{along, row};
}

uint32_t ScoreBoxListGetFlags(HFrame list) {
    if (!list || !FrIsValid(list))
        return 0;
    return FrAsk(list, kCodeFlags);
}

uint32_t ScoreBoxGetShownSeconds(HFrame box) {
    CScoreBoxFrame* b = BoxOf(box);
    // Returns 0 both for an invalid frame and for a box that has shown 0 seconds.
    return b ? b->shownSeconds : 0;
}

uint32_t ScoreBoxHasTip(HFrame box) {
    CScoreBoxFrame* b = BoxOf(box);
    return b && b->tip ? 1 : 0;
}

uintptr_t ScoreBoxProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeFirstUse.code: {
        // Runs before the first box exists. The assert catches a second build without a last-frame
        // code in between.
        ASSERT(!s_sheet);
        wchar_t name[8] = {};
        FileIdToName(kSheetFile, name);
        s_sheet = FrImageListCreateFromTexture(2, 7, 0, {52, 52}, {512, 128}, name, kSheetCells);
        return 0;
    }
    case kFrCodeLastFrame.code:
        // The sheet is closed with the last box, so the next first use builds it again.
        if (s_sheet)
            HandleClose(s_sheet);
        s_sheet = nullptr;
        return 0;
    case kScoreBoxUpdate.code:
        UiCtlInstanceGetObject<CScoreBoxFrame>(m)->Update(FrWParam(kScoreBoxUpdate, w));
        return 0;
    case kCodeObject.code:
        // The object is written only when the caller supplies a slot.
        if (CScoreBoxFrame** answer = FrLParam(kCodeObject, l))
            *answer = UiCtlInstanceGetObject<CScoreBoxFrame>(m);
        return 0;
    default:
        return UiCtlInstance<CScoreBoxFrame>(m, w, l);
    }
}

// Routes the two score broadcasts and the flags query to the list object; creation and all other
// codes go to the shared instance handler.
uintptr_t ScoreBoxListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kMsCliEventScore.code:
        UiCtlInstanceGetObject<CScoreBoxListFrame>(m)->Set(FrWParam(kMsCliEventScore, w));
        return 0;
    case kMsCliEventScoreRemoved.code:
        UiCtlInstanceGetObject<CScoreBoxListFrame>(m)->Remove(FrWParam(kMsCliEventScoreRemoved, w));
        return 0;
    case kCodeFlags.code:
        if (uint32_t* answer = FrLParam(kCodeFlags, l))
            *answer = UiCtlInstanceGetObject<CScoreBoxListFrame>(m)->flags;
        return 0;
    default:
        return UiCtlInstance<CScoreBoxListFrame>(m, w, l);
    }
}
