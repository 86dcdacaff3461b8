/*
 * Builds a skill list group as a window with an optional heading child and a frame-list child of
 * entry windows, each entry being one instance of a skill under the id GmCtlSkListEntryId(skill,
 * k). The group proc adds and removes entries, keeps a running count for the heading, and pushes
 * the owner and view mode down to every live entry. Notifications from entries arrive wrapped by
 * the frame list and are re-sent upward from the group, and a rename re-sorts that entry through
 * CompareByName. A large or small view mode installs GridMeasure and GridArrange on the list,
 * while the row mode clears them. An entry rebuilds all its children whenever its view mode
 * changes, and a left press asks its parent for leave before GmCtlSkListBeginDrag attaches the
 * skill picture to the cursor.
 */
#include "FrCodes.h"
#include "GmCtlSkList.h"
#include "GmCtlSkListLocal.h"
#include "Array.h"
#include "ConstSkill.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCursor.h"
#include "FrLayout.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkProgress.h"
#include "GmSkBar.h"
#include "GmSkHelpers.h"
#include "GmTipSkill.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiGroup.h"
#include <algorithm>
#include <cmath>
#include <cwchar>

// A group of a skill list: a heading over a frame list of entries, one
// entry per instance of a skill. An entry shows its skill as a large icon,
// a small icon or a row with the name and statistics, carries the skill's
// tooltip and starts a drag of the skill.

namespace {

constexpr uint32_t kInstanceStep = 8192;
// Upper bound checked in Add for both the skill number and the instance index passed to
// GmCtlSkListEntryId.
constexpr uint32_t kMaxId = 0xffff;
constexpr uint32_t kTextHeading = 59833;  // title and number of entries
constexpr uint32_t kTextRowTag = 31485;   // name and tag
constexpr uint32_t kTextTagA = 903;
constexpr uint32_t kTextTagB = 904;
// Starting view mode of groups and entries; SetViewMode rebuilds children only when the requested
// mode differs from the stored one.
constexpr uint32_t kNoMode = 3;
// Name colours chosen in SetViewMode; the special flag is tested first, so it wins over the elite
// flag.
constexpr uint32_t kEliteColour = 0xFFE6B932u;
constexpr uint32_t kSpecialColour = 0xFFB932E6u;
constexpr uint32_t kSpecialFlag = 0x2000000;
constexpr uint32_t kEliteFlag = 0x4;

// Returns 0 both for a missing child and for one being torn down, so callers skip frames in the
// middle of destruction.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// Checked after sending notifications, since a handler may destroy the frame before the call
// returns.
bool Exists(HFrame frame) { return FrIsValid(frame) && !FrIsDestroying(frame); }

// Zero-initialised, so a frame that does not answer the message yields a record with skill 0.
SkillRecord RecordOf(HFrame entry) {
    SkillRecord r = {};
    FrSend(entry, kGmSkEntryGetRecord, {}, &r);
    return r;
}

// Entries ascend by their display names.
int CompareByName(HFrame a, HFrame b) {
    Array<wchar_t> first, second;
    FrSend(a, kGmSkEntryGetName, {}, &first);
    FrSend(b, kGmSkEntryGetName, {}, &second);
    // An empty name array is compared as an empty string; the result is 1 only when a sorts after
    // b, so equal names and names in order both give 0.
    const int order = wcscmp(first.Count() ? first.Data() : L"", second.Count() ? second.Data() : L"");
    return order > 0 ? 1 : 0;
}

// The first item's measured size is taken as the cell of every item; an empty list gives {0, 0}.
Vec2 CellOf(const Array<HFrame>* items) {
    Vec2 cell = {0, 0};
    if (items->Count())
        FrMeasure(&cell, (*items)[0], {0, 0});
    return cell;
}

// Example: available width 200 and cell 44 give 4 columns and a margin of 12; 9 items then need (9
// + 3) / 4 = 3 rows, so the size is {176, 132}.
void GridMeasure(Array<HFrame>* items, const FrMeasureRecord* r) {
    if (!items->Count()) {
        *r->size = {0, 0};
        return;
    }
    const Vec2 cell = CellOf(items);
    const GmSkListGrid grid = GmCtlSkListGridOf(r->availableWidth, cell.x);
    const uint32_t rows = (items->Count() + grid.columns - 1) / grid.columns;
    *r->size = {float(grid.columns) * cell.x, float(rows) * cell.y};
}

// Each row docks its items across a copy of the remaining rect, then the remaining rect is inset
// by one cell height before the next row starts.
void GridArrange(Array<HFrame>* items, const FrLaidOutRecord* r) {
    if (!items->Count())
        return;
    const Vec2 cell = CellOf(items);
    const GmSkListGrid grid = GmCtlSkListGridOf(r->clientWidth, cell.x);
    // The grid margin is taken off both sides so the columns sit centred in the client width.
    FrRect rest = {grid.margin, 0, r->clientWidth - grid.margin, r->clientHeight};
    for (uint32_t i = 0; i < items->Count(); i += grid.columns) {
        FrRect row = rest;
        for (uint32_t k = i; k < std::min(items->Count(), i + grid.columns); ++k) {
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, cell.x, cell.y, 0, 0, 0, 0};
            FrDock((*items)[k], 0x94, &row, &size);
        }
        FrRectInset(0x10, &rest, cell.y);
    }
}

class CSkillListGroup : public UiClassWindow {
public:
    // Sent to each entry when it is added and whenever kGmSkGroupSetOwner changes it.
    AgentId owner = 0;
    Array<uint16_t> heading{128};  // the encoded title, or empty
    // Entries added minus entries removed; shown in the heading and answered by kGmSkGroupIsEmpty.
    uint32_t entries = 0;
    // Kept as 0 or 1; it starts at 0 to match the list being created hidden.
    uint32_t open = 0;
    // Taken from the creation parameter and only returned through kGmSkGroupGetOrder.
    int32_t order = -1;
    uint32_t viewMode = kNoMode;

    void OnCreate(const uintptr_t* create) override {
        // The creation parameter is a pointer to GmSkListGroupParam in create[0].
        const auto* param = reinterpret_cast<const GmSkListGroupParam*>(create[0]);
        ASSERT(param);
        order = param->order;
        // A header child exists only for a non-empty heading, which is why every heading path
        // looks it up with Live first.
        if (param->heading && param->heading[0]) {
            const uint16_t* h = param->heading;
            while (*h)
                heading.Add(*h++);
            heading.Add(0);
            HFrame header = FrCreate(frame, 768, kGmSkGroupChildHeading, UiCtlGroupHeaderProc, 0, nullptr);
            FrSend(header, kUiGroupHeaderSetOpen, 0);
        }
        // The list is hidden here and shown only through SetOpen, in line with open starting at 0.
        HFrame list = FrCreate(frame, 0x8300, kGmSkGroupChildEntries, CtlFrameListSelectProc, 0, nullptr);
        FrSend(list, kCtlFrameListSetCompare, CompareByName);
        FrShow(list, 0);
        // Does nothing when no header was created above.
        RenewHeading();
    }
    // Entry notifications reach the group wrapped in kCtlFrameListNotifyItem and are unwrapped
    // before being handled.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmSkGroupChildEntries) {
            if (n->code == kCtlFrameListNotifyItem.code) {
                const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
                // The drag notices are re-sent with the entry's own lparam pointer, so the group's
                // parent fills the same storage that GmCtlSkListBeginDrag reads back.
                if (note->code == kGmSkEntryNotifyDragSize.code)
                    FrNotify(frame, kGmSkGroupNotifyDragSize, {}, FrLParam(kGmSkEntryNotifyDragSize, note));
                else if (note->code == kGmSkEntryNotifyMayDrag.code)
                    FrNotify(frame, kGmSkGroupNotifyMayDrag, {}, FrLParam(kGmSkEntryNotifyMayDrag, note));
                else if (note->code == kGmSkEntryNotifyRenamed.code)
                    if (HFrame list = Entries())
                        FrSend(list, kCtlFrameListSortItem, note->childId);
            } else if (n->code == kCtlFrameListNotifyCleared.code) {
                // Passes on the list's cleared notice to the group's parent.
                FrNotify(frame, kGmSkGroupNotifyCleared);
            } else if (n->code == kCtlFrameListNotifySelected.code) {
                // Selecting an entry in the list leads to Report, which announces the selected
                // record.
                Report();
            }
            return;
        }
        // The open state and a decode answer with a zero wparam are turned into group notices; the
        // second asks the parent to re-sort.
        if (n->childId == kGmSkGroupChildHeading) {
            if (n->code == kUiGroupHeaderNotifyOpen.code)
                FrNotify(frame, kGmSkGroupNotifyHeading, FrWParam(kUiGroupHeaderNotifyOpen, n));
            else if (n->code == kUiGroupHeaderNotifyDecoded.code && FrWParam(kUiGroupHeaderNotifyDecoded, n) == 0)
                FrNotify(frame, kGmSkGroupNotifyResort);
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Layout is skipped while either client dimension is zero or negative.
        if (!(r->clientWidth > 0 && r->clientHeight > 0))
            return;
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        HFrame header = Live(frame, kGmSkGroupChildHeading);
        if (header)
            FrDock(header, 0x130, &rest, nullptr);
        HFrame list = Entries();
        if (list && FrIsShown(list)) {
            // The gap of 10 under the header is taken only when a header exists; a hidden list
            // gets no space at all.
            if (header)
                FrRectInset(4, &rest, 10);
            FrDock(list, 0x60, &rest, nullptr);
        }
    }
    // Follows the same order and insets as OnSizeChanged, so the measured size matches the
    // arranged layout.
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rest = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        HFrame header = Live(frame, kGmSkGroupChildHeading);
        if (header)
            FrDockMeasure(header, 0x130, &rest, &total, nullptr);
        HFrame list = Entries();
        if (list && FrIsShown(list)) {
            if (header)
                FrRectInsetAccumulate(4, &rest, 10, &total);
            // Measured against the top: a full-height dock would answer
            // the unlimited height it is offered.
            FrDockMeasure(list, 0x130, &rest, &total, nullptr);
        }
        *m->size = total;
    }

    HFrame Entries() const { return Live(frame, kGmSkGroupChildEntries); }

    // Counts instances by probing ids k = 0, 1, 2 and so on until one is missing, so it relies on
    // the ids staying contiguous.
    uint32_t Instances(uint32_t skill) const {
        HFrame list = Entries();
        uint32_t k = 0;
        while (list && FrGetChild(list, GmCtlSkListEntryId(skill, k)))
            ++k;
        return k;
    }
    void RenewHeading() {
        HFrame header = Live(frame, kGmSkGroupChildHeading);
        if (!header)
            return;
        // Fills the heading text with the stored title and the current entry count.
        const uint16_t* text = TextEncodeStringArgs(kTextHeading, 10, heading.Data(), 1, entries, 0);
        FrSend(header, kUiGroupHeaderSetName, text);
    }
    // Example: with three copies of a skill at k = 0, 1 and 2, Instances returns 3 and the new
    // entry takes k = 3.
    void Add(const SkillRecord* record) {
        ASSERT(record && record->skill && record->skill <= kMaxId);
        const uint32_t k = Instances(record->skill);
        ASSERT(k <= kMaxId);
        // The no-card style is copied onto the entry, where it stops kGmSkEntrySelected from
        // changing the entry's look.
        const uint32_t style = FrTestStyle(frame, kGmSkListNoCard) ? kGmSkListNoCard : 0;
        // The record's address becomes the entry's creation parameter, which
        // CSkillListEntry::OnCreate reads.
        HFrame entry = CtlFrameListAddItem(Entries(), GmCtlSkListEntryId(record->skill, k),
                                           {style, GmCtlSkListEntryProc, uintptr_t(record)});
        FrSend(entry, kGmSkEntrySetOwner, owner);
        // Sending the view mode after creation is what builds the entry's children, since a new
        // entry starts at kNoMode.
        FrSend(entry, kGmSkEntrySetViewMode, viewMode);
        ++entries;
        RenewHeading();
    }
    // Removes the highest instance, k - 1, so the remaining ids stay contiguous from 0 for
    // Instances.
    void Remove(uint32_t skill) {
        const uint32_t k = Instances(skill);
        ASSERT(k > 0 && entries > 0);
        FrSend(Entries(), kCtlFrameListRemove, GmCtlSkListEntryId(skill, k - 1));
        --entries;
        RenewHeading();
    }
    SkillRecord Selected() const {
        HFrame list = Entries();
        int32_t id = 0;
        // Gives an empty record when there is no list or nothing is selected.
        if (!list || !CtlFrameListGetSelection(list, &id))
            return {};
        return RecordOf(FrGetChild(list, id));
    }
    // An entry was picked: the list selects this group, then hears the record.
    void Report() {
        // The PickMe handler may destroy this group, so the frame is checked before the selection
        // is read.
        FrNotify(frame, kGmSkGroupNotifyPickMe);
        if (!Exists(frame))
            return;
        const SkillRecord record = Selected();
        FrNotify(frame, kGmSkGroupNotifyPicked, &record);
    }
    // Visits the list's children in order and skips any being destroyed.
    template <class F>
    void ForEachEntry(F&& f) {
        HFrame list = Entries();
        if (!list)
            return;
        for (HFrame e = FrGetChildByOrder(list, kFrFirstChild, 0); e; e = FrGetChildByOrder(list, kFrNextChild, e))
            if (!FrIsDestroying(e))
                f(e);
    }
    void SetOpen(uint32_t value) {
        // Any nonzero value counts as open; an unchanged state returns without relayout.
        value = value ? 1 : 0;
        if (value == open)
            return;
        open = value;
        if (HFrame header = Live(frame, kGmSkGroupChildHeading))
            FrSend(header, kUiGroupHeaderSetOpen, open);
        if (HFrame list = Entries())
            FrShow(list, int(open));
        // Both a new layout and a new size are requested, because showing or hiding the list
        // changes the measured height.
        FrRequestLayout(frame);
        FrInvalidateSize(frame);
    }
};

class CSkillListEntry : public UiClassWindow {
public:
    // Skill and flags come from the creation record and are returned together by
    // kGmSkEntryGetRecord.
    uint32_t skill = 0;
    uint32_t flags = 0;
    AgentId owner = 0;
    // Holds the decoded name with its terminator; it starts as a lone 0, so kGmSkEntryGetName
    // gives an empty string before decoding finishes.
    Array<wchar_t> name{128};
    uint32_t viewMode = kNoMode;

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const SkillRecord*>(create[0]);
        ASSERT(record && record->skill);
        skill = record->skill;
        flags = record->flags;
        name.Add(0);
        // The name arrives later in OnTextDecoded; the language broadcast registered below
        // triggers decoding again.
        FrDecodeText(frame, TextEncodeString(ConstSkillGet(skill)->nameId), 0);
        RenewTip();
        FrRegisterBroadcast(frame, kFrCodeLanguage);
    }
    void OnUiScaleChanged(uintptr_t record) override {
        const FrLanguageRecord* language = FrWParam(kFrEvtLanguage, record);
        // Decodes the name again with the language record's flag, or 0 when there is no record.
        FrDecodeText(frame, TextEncodeString(ConstSkillGet(skill)->nameId), language ? language->flag : 0);
    }
    void OnTextDecoded(const FrDecodedText* decoded) override {
        name.Clear();
        // Copies the text together with its terminator.
        name.AddRange(decoded->text, uint32_t(wcslen(decoded->text)) + 1);
        RenewRowName();
        // Only a slot-0 decode announces a rename, which makes the group re-sort this entry.
        if (decoded->slot == 0)
            FrNotify(frame, kGmSkEntryNotifyRenamed);
    }
    void OnPlacementChanged(const FrMovedRecord*) override { RenewPlacement(); }
    void OnMeasure(const FrMeasureRecord* m) override {
        // Grid modes use fixed cells of 84 or 44; rows span the available width at 26 high; any
        // other mode measures {0, 0}.
        switch (viewMode) {
        case kGmSkListViewLarge: *m->size = {84, 84}; break;
        case kGmSkListViewSmall: *m->size = {44, 44}; break;
        case kGmSkListViewRows: *m->size = {m->availableWidth, 26}; break;
        default: *m->size = {0, 0}; break;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        HFrame image = Live(frame, kGmSkEntryChildImage);
        // Outside row mode the entry holds only the image, filling the inset rect.
        if (viewMode != kGmSkListViewRows) {
            FrRectInset(0x1d, &rest, 2);
            if (image)
                FrDock(image, 0x60, &rest, nullptr);
            return;
        }
        FrRectInset(1, &rest, 1);
        if (HFrame highlight = Live(frame, kGmSkEntryChildHighlight))
            FrDock(highlight, 0x60, &rest, nullptr);
        FrRectInset(4, &rest, 1);
        // The image is a square whose side is the remaining height less 2, never below 0.
        const float side = std::max(rest.y1 - rest.y0 - 2, 0.0f);
        if (image) {
            FrDockSize size = {kFrDockWidthFixed | kFrDockHeightFixed, side, side, 0, 0, 0, 0};
            FrDock(image, 0x86, &rest, &size);
        }
        FrRectInset(8, &rest, 2);
        if (HFrame tag = Live(frame, kGmSkEntryChildTag)) {
            // The tag takes space only from the right side; the bottom edge is put back after
            // docking it.
            const float top = rest.y1;
            FrRectInset(0x10, &rest, 8);
            FrDock(tag, 0x98, &rest, nullptr);
            rest.y1 = top;
        } else {
            // A missing recharge, activation or cost still reserves 35 so columns line up across
            // rows; a missing extra reserves nothing.
            for (int32_t id : {kGmSkEntryChildRecharge, kGmSkEntryChildActivation, kGmSkEntryChildCost,
                               kGmSkEntryChildExtra}) {
                if (HFrame stat = Live(frame, id)) {
                    FrDockSize size = {kFrDockWidthAtLeast, 35, 0, 0, 0, 0, 0};
                    FrDock(stat, 0x8a, &rest, &size);
                } else if (id != kGmSkEntryChildExtra) {
                    FrRectInset(8, &rest, 35);
                }
            }
        }
        FrRectInset(4, &rest, 3);
        FrRectInset(8, &rest, 5);
        FrRectInset(0x10, &rest, 8);
        // The name gets whatever space is left after the image and the statistics or the tag.
        if (HFrame text = Live(frame, kGmSkEntryChildName))
            FrDock(text, 0x94, &rest, nullptr);
    }
    void OnMouseEnterLeave(uint32_t entered) override {
        // Hover lights the row highlight in row mode and the image in the grid modes.
        if (viewMode == kGmSkListViewRows) {
            if (HFrame h = Live(frame, kGmSkEntryChildHighlight))
                FrSend(h, kGmSelectionSetFlagA, entered);
        } else if (HFrame image = Live(frame, kGmSkEntryChildImage)) {
            FrSend(image, kGmSkImageHover, entered);
        }
    }
    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only button 0 starts a pick and drag.
        if (!mouse || mouse->button != 0)
            return;
        // The handle is copied first, because the PickMe handler may destroy this object and its
        // members with it.
        const HFrame self = frame;
        FrNotify(self, kGmSkEntryNotifyPickMe);
        if (!Exists(self))
            return;
        GmCtlSkListBeginDrag(self, skill, flags, owner, kGmSkEntryNotifyMayDrag, kGmSkEntryNotifyDragSize);
    }

    // Row mode shows selection through the highlight's second flag; the grid modes use the image's
    // drop-target state.
    void SetSelected(uint32_t on) {
        if (viewMode == kGmSkListViewRows) {
            if (HFrame h = Live(frame, kGmSkEntryChildHighlight))
                FrSend(h, kGmSelectionSetFlagB, on);
        } else if (HFrame image = Live(frame, kGmSkEntryChildImage)) {
            FrSend(image, kGmSkImageDropTarget, on);
        }
    }
    void RenewTip() {
        // With an owner the tip shows the skill at the owner's rank; with owner 0 it shows it over
        // the ranks.
        const GmTipSkillRecord tip = {skill, 0, owner ? kGmTipSkillAtOwnRank : kGmTipSkillOverRanks, owner, 0};
        FrSetTip(frame, 0, GmTipSkillProc, &tip, sizeof tip);
    }
    void RenewPlacement() {
        bool right = false;
        // Only row mode chooses a side: the entry's centre, as FrScreenToFrame gives it, is
        // compared with half the screen width.
        if (viewMode == kGmSkListViewRows) {
            Vec2 size = {}, screen = {}, centre = {};
            FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
            FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
            FrGetScreenSize(&screen);
            right = centre.x > screen.x / 2;
        }
        const GmSkListTipPlace place = GmCtlSkListTipPlacement(viewMode, right);
        FrSetTipPlacement(frame, place.anchor, place.align, {0, 0});
    }
    uint32_t TagText() const {
        // Tag A takes precedence over tag B; neither gives 0.
        if (flags & kSkillRecordTagA)
            return kTextTagA;
        return flags & kSkillRecordTagB ? kTextTagB : 0;
    }
    void RenewRowName() {
        HFrame text = Live(frame, kGmSkEntryChildName);
        if (!text)
            return;
        const uint32_t tag = TagText();
        // The tag joins the row name only for entries that are not dimmed; dimmed entries get a
        // separate tag child in SetViewMode.
        if (tag && !(flags & kSkillRecordDimmed))
            CtlTextSetText(text, TextEncodeStringArgs(kTextRowTag, 7, name.Data(), 11, TextEncodeString(tag), 0));
        else
            CtlTextSetPlainText(text, name.Data());
    }
    HFrame Make(int32_t id, uint32_t style, FrProc proc, uintptr_t param) {
        HFrame child = FrCreate(frame, style, id, proc, param, nullptr);
        // Every child made here has its mouse flags set to 0 over a full mask.
        FrMouseSetFlags(child, 0, 0xFFFFFFFFu);
        return child;
    }
    void SetViewMode(uint32_t mode) {
        ASSERT(mode < kGmSkListViewModeCount);
        if (mode == viewMode)
            return;
        viewMode = mode;
        // Every child is destroyed and rebuilt, so any state a child held is lost on each change
        // of mode.
        FrDestroyChildren(frame);
        GmCtlSkListConfigureImage(Make(kGmSkEntryChildImage, 0, GmCtlSkImageProc, 0), skill, flags);
        if (mode == kGmSkListViewRows) {
            HFrame highlight = Make(kGmSkEntryChildHighlight, 0, GmCtlSelectionProc, 0);
            // Gives the highlight a priority of -1.
            FrSetPriority(highlight, -1);
            HFrame text = Make(kGmSkEntryChildName, 0x80100, CtlTextProc, 0);
            FrSetFont(text, 0);
            const ConstSkill::CSkill* s = ConstSkillGet(skill);
            if (s->flags & kSpecialFlag)
                FrSend(text, kCtlTextSetColour, &kSpecialColour);
            else if (s->flags & kEliteFlag)
                FrSend(text, kCtlTextSetColour, &kEliteColour);
            RenewRowName();
            const uint32_t tag = TagText();
            // This is the reverse of RenewRowName's condition, so a tag appears either in the name
            // or as its own child, never in both.
            if ((flags & kSkillRecordDimmed) && tag) {
                HFrame t = Make(kGmSkEntryChildTag, 0x88100, CtlTextProc, uintptr_t(TextEncodeString(tag)));
                FrSetFont(t, 2);
            } else {
                GmCtlSkListMakeStats(frame, skill, kGmSkEntryChildCost, 256, true, nullptr);
            }
        }
        // Placement depends on the mode, so it is renewed after the children are rebuilt.
        RenewPlacement();
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
};

}  // namespace

// A null image is ignored; the skill is set after the usable and dimmed states.
void GmCtlSkListConfigureImage(HFrame image, uint32_t skill, uint32_t flags) {
    if (!image)
        return;
    FrSend(image, kGmSkImageUnusable, GmSkIsUsableHere(skill) ? 0 : 1);
    FrSend(image, kGmSkImageDimmed, flags & kSkillRecordDimmed);
    FrSend(image, kGmSkImageSetSkill, skill);
}

void GmCtlSkListMakeStats(HFrame parent, uint32_t skill, int32_t firstId, uint32_t style, bool quiet,
                          const wchar_t* const* names) {
    // Kinds below 0 mark statistics the skill lacks and are skipped, but ids stay tied to
    // position: cost at firstId, activation +1, recharge +2, extra +3.
    const GmSkListStats stats = GmCtlSkListStatsOf(skill);
    const int32_t kinds[4] = {stats.cost, stats.activation, stats.recharge, stats.extra};
    for (int32_t i = 0; i < 4; ++i) {
        if (kinds[i] < 0)
            continue;
        const GmSkStatRecord record = {skill, uint32_t(kinds[i])};
        HFrame stat = FrCreate(parent, style, firstId + i, GmCtlSkStatProc, uintptr_t(&record),
                               names ? names[i] : nullptr);
        // A quiet statistic has its mouse flags set to 0 over a full mask, as Make does.
        if (quiet)
            FrMouseSetFlags(stat, 0, 0xFFFFFFFFu);
    }
}

void GmCtlSkListBeginDrag(HFrame source, uint32_t skill, uint32_t flags, AgentId owner,
                          FrNotice<FrNone, uint32_t*> askCode, FrNotice<FrNone, float*> sizeCode) {
    // Starting at 0 means a parent that does not answer allows no drag.
    uint32_t allow = 0;
    FrNotify(source, askCode, {}, &allow);
    if (!allow || !Exists(source))
        return;
    // The picture is 56 by 56 unless the parent writes another size.
    float size[2] = {56, 56};
    FrNotify(source, sizeCode, {}, size);
    if (!Exists(source))
        return;
    const Vec2 extent = {size[0], size[1]};
    // The picture is held at its centre, for example at {28, 28} for the default size.
    HFrame cursor = FrCursorAttachFrame(0, GmCtlSkImageProc, 0, extent, {extent.x / 2, extent.y / 2});
    GmCtlSkListConfigureImage(cursor, skill, flags);
    const GmSkDragData data = {skill, owner, kGmSkDragFromOutside};
    FrDragBegin(source, 0, 0, kGmSkDrag, data);
}

// Each field holds a kind number, or -1 when the skill has no such statistic.
GmSkListStats GmCtlSkListStatsOf(uint32_t skill) {
    const ConstSkill::CSkill* s = ConstSkillGet(skill);
    GmSkListStats out = {-1, -1, -1, -1};
    // An energy cost is looked up only for a nonzero index and takes precedence over adrenaline.
    const uint32_t tableCost = s->energyIndex ? *ConstSkillEnergyCost(s->energyIndex) : 0;
    ASSERT(!(tableCost && s->adrenaline));
    if (tableCost)
        out.cost = 3;
    else if (s->adrenaline)
        out.cost = 1;
    if (s->time != 0)
        out.activation = 5;
    // A recharge of 0 or the int32 maximum gives no recharge statistic.
    if (s->recharge != 0 && s->recharge != 0x7fffffff)
        out.recharge = 6;
    // The extra statistic is chosen in the order shown; the shown number counts only when bit 0 of
    // the skill flags is set.
    if (s->thirdPair[0] == 0x20000) {
        ASSERT(!s->furtherCost);
        out.extra = 7;
    } else if (s->furtherCost) {
        out.extra = 4;
    } else if (s->shownNumber && (s->flags & 0x1)) {
        out.extra = 9;
    }
    return out;
}

GmSkListTipPlace GmCtlSkListTipPlacement(uint32_t viewMode, bool rightHalf) {
    // Grid modes use one fixed placement; rows pick between two by the screen half the entry lies
    // in.
    if (viewMode != kGmSkListViewRows)
        return {12, 3};
    return rightHalf ? GmSkListTipPlace{3, 12} : GmSkListTipPlace{5, 10};
}

GmSkListGrid GmCtlSkListGridOf(float width, float cell) {
    // Example: width 30 and cell 44 floor to 0 columns, raised to 1, and the negative margin is
    // clamped to 0; a zero width or cell also gives 1 column.
    uint32_t columns = 1;
    if (cell > 0 && width > 0)
        columns = std::max(1u, uint32_t(std::floor(width / cell)));
    return {columns, std::max(0.0f, (width - float(columns) * cell) / 2)};
}

uintptr_t GmCtlSkListGroupProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Codes below kFrFirstControlCode go to the instance dispatch that runs the CSkillListGroup
    // overrides.
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CSkillListGroup>(m, w, l);
    CSkillListGroup* g = UiCtlInstanceGetObject<CSkillListGroup>(m);
    HFrame list = g->Entries();
    switch (m->code) {
    case kGmSkGroupDeselected.code:
        if (list)
            FrSend(list, kCtlFrameListClearSelection);
        return 0;
    // An existing selection is kept; otherwise the first item is selected.
    case kGmSkGroupSelected.code: {
        int32_t id = 0;
        if (!list || CtlFrameListGetSelection(list, &id))
            return 0;
        HFrame first = 0;
        int32_t firstId = 0;
        CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &first, &firstId);
        if (first)
            FrSend(list, kCtlFrameListSelect, firstId);  // the entry list reports it
        return 0;
    }
    case kGmSkGroupAdd.code:
        g->Add(FrWParam(kGmSkGroupAdd, w));
        return 0;
    case kGmSkGroupRemove.code:
        g->Remove(FrWParam(kGmSkGroupRemove, w));
        return 0;
    case kGmSkGroupIsEmpty.code:
        *FrLParam(kGmSkGroupIsEmpty, l) = g->entries ? 0 : 1;
        return 0;
    case kGmSkGroupGetHeading.code: {
        Array<wchar_t>* out = FrLParam(kGmSkGroupGetHeading, l);
        out->Clear();
        if (HFrame header = Live(m->frame, kGmSkGroupChildHeading))
            FrSend(header, kUiGroupHeaderGetName, {}, out);
        // Always leaves at least a terminator in the output array.
        if (!out->Count())
            out->Add(0);
        return 0;
    }
    case kGmSkGroupGetSelected.code:
        *FrLParam(kGmSkGroupGetSelected, l) = g->Selected();
        return 0;
    case kGmSkGroupCount.code:
        *FrLParam(kGmSkGroupCount, l) = g->Instances(FrWParam(kGmSkGroupCount, w));
        return 0;
    case kGmSkGroupCollect.code: {
        Array<SkillRecord>* out = FrLParam(kGmSkGroupCollect, l);
        // Records are appended without clearing the array first, so a caller can gather from
        // several groups into one array.
        g->ForEachEntry([out](HFrame e) { out->Add(RecordOf(e)); });
        return 0;
    }
    case kGmSkGroupGetOrder.code:
        *FrLParam(kGmSkGroupGetOrder, l) = g->order;
        return 0;
    case kGmSkGroupSelect.code: {
        // Selects the first instance (k = 0) of the given skill and does nothing when that entry
        // is missing.
        const int32_t id = GmCtlSkListEntryId(FrWParam(kGmSkGroupSelect, w), 0);
        if (!list || !FrGetChild(list, id))
            return 0;
        FrSend(list, kCtlFrameListSelect, id);
        // Selecting may run handlers that destroy the group, so PickMe is sent only while it still
        // exists.
        if (Exists(m->frame))
            FrNotify(m->frame, kGmSkGroupNotifyPickMe);
        return 0;
    }
    case kGmSkGroupSetOwner.code: {
        const AgentId owner = FrWParam(kGmSkGroupSetOwner, w);
        if (g->owner != owner) {
            g->owner = owner;
            g->ForEachEntry([owner](HFrame e) { FrSend(e, kGmSkEntrySetOwner, owner); });
        }
        return 0;
    }
    case kGmSkGroupSetViewMode.code: {
        const uint32_t mode = FrWParam(kGmSkGroupSetViewMode, w);
        if (g->viewMode != mode) {
            g->viewMode = mode;
            g->ForEachEntry([mode](HFrame e) { FrSend(e, kGmSkEntrySetViewMode, mode); });
            // Only the two grid modes install the grid callbacks; any other mode clears them so
            // the list uses its own layout.
            const bool grid = mode == kGmSkListViewLarge || mode == kGmSkListViewSmall;
            if (list) {
                FrSend(list, kCtlFrameListSetArrange, grid ? GridArrange : nullptr);
                FrSend(list, kCtlFrameListSetMeasure, grid ? GridMeasure : nullptr);
            }
        }
        return 0;
    }
    case kGmSkGroupSetOpen.code:
        g->SetOpen(FrWParam(kGmSkGroupSetOpen, w));
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

uintptr_t GmCtlSkListEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The cursor picture is detached, then the break passes the message on to the instance
    // dispatch.
    case kFrCodeDragEnd.code:
        FrCursorDetachFrame();
        break;
    case kGmSkEntryDeselected.code:
        UiCtlInstanceGetObject<CSkillListEntry>(m)->SetSelected(0);
        return 0;
    case kGmSkEntrySelected.code:
        // Deselection always applies, but selection is ignored for entries that carry the no-card
        // style.
        if (!(m->style & kGmSkListNoCard))
            UiCtlInstanceGetObject<CSkillListEntry>(m)->SetSelected(1);
        return 0;
    case kGmSkEntryGetName.code: {
        const CSkillListEntry* e = UiCtlInstanceGetObject<CSkillListEntry>(m);
        Array<wchar_t>* out = FrLParam(kGmSkEntryGetName, l);
        out->Clear();
        // Copies the name with its terminator for CompareByName.
        out->AddRange(e->name.Data(), e->name.Count());
        return 0;
    }
    case kGmSkEntryGetRecord.code: {
        const CSkillListEntry* e = UiCtlInstanceGetObject<CSkillListEntry>(m);
        *FrLParam(kGmSkEntryGetRecord, l) = {e->skill, e->flags};
        return 0;
    }
    case kGmSkEntrySetOwner.code: {
        CSkillListEntry* e = UiCtlInstanceGetObject<CSkillListEntry>(m);
        const AgentId owner = FrWParam(kGmSkEntrySetOwner, w);
        if (e->owner != owner) {
            e->owner = owner;
            e->RenewTip();
        }
        return 0;
    }
    case kGmSkEntrySetViewMode.code:
        UiCtlInstanceGetObject<CSkillListEntry>(m)->SetViewMode(FrWParam(kGmSkEntrySetViewMode, w));
        return 0;
    default:
        // Control codes this proc does not handle go to FrDefProc; all other codes go to the
        // instance dispatch.
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        break;
    }
    return UiCtlInstance<CSkillListEntry>(m, w, l);
}
