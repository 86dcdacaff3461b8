/*
 * The skill unlock vendor page: a list of skill rows for one profession, a row of profession
 * buttons, balance and price displays, a features summary, and Unlock and Exit buttons. Checking a
 * profession button clears the list and sends a dialog choice, and the rows arrive later in a
 * kVnEvtSkillList broadcast that Refill turns into unlocked and locked rows. Selecting a row sends
 * the page the pair {skill id, row state}, which ShowPrice turns into a price and Evaluate into
 * the Unlock button's enabled state. Unlock sends the skill as a dialog choice and sets the
 * pending bit. Evaluate runs again after every such change.
 */
#include "VnLocal.h"
#include <algorithm>
#include <initializer_list>
#include <iterator>
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ConstChar.h"
#include "ConstSkill.h"
#include "CtlButton.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkProgress.h"
#include "GmSkHelpers.h"
#include "Log.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlTip.h"

// The skill unlock page (vendor kind 16): the skills the vendor offers for
// one profession at a time, the price of the selected one in points or
// the account credit that pays it, and the Unlock request, sent as a
// dialog choice. The list comes from the server whenever the profession
// changes.

namespace {

constexpr uint32_t kTextUnlock = 1078, kTextExit = 967, kTextHelp = 1079, kTextCaption = 58902;
constexpr uint32_t kSoundUnlocked = 144759;
// One flag picks both price and points kind: with kFlagExpensive a skill costs 3000 of kind 3,
// without it 1000 of kind 2. kFlagVariant picks which way Unlock and MarkUnlocked follow the
// linked skill.
constexpr uint32_t kFlagExpensive = 0x4, kFlagVariant = 0x400000;
// Compared with GmSkLinkedSkill's result to tell whether a skill has a linked skill at all.
constexpr uint32_t kNoLinkedSkill = kConstSkillCount;
// Row states: only bit 0 is ever tested, by Colour, ShowPrice and Evaluate. 5 has bit 0 set and 0
// has it clear.
constexpr uint32_t kStateUnlocked = 5, kStateLocked = 0;
// The high bit of every dialog choice this page sends. SwitchProfession puts the profession in
// bits 16 to 23 (profession 3 gives 0x10030000), and Unlock puts the skill in the low 16 bits
// (skill 0x1234 gives 0x10001234).
constexpr uint32_t kChoiceSkill = 0x10000000;
// OnSizeChanged hides the summary rather than let the list get shorter than this.
constexpr float kMinListHeight = 250;

// Profession values of the buttons, from id 17 down to id 8.
const uint32_t kButtonProfessions[] = {9, 10, 8, 7, 6, 5, 4, 3, 2, 1};
// Keeps one table entry per profession button id, so indexing by kVnUnlockSkillChildProfLast - id
// stays in range.
static_assert(std::size(kButtonProfessions) == kVnUnlockSkillChildProfLast - kVnUnlockSkillChildProfFirst + 1);

// Rejects only ids at or past the table's end. Callers that must also reject 0 test it separately.
bool KnownSkill(uint32_t skill) { return skill < ConstSkillTable().Count(); }

// ---- The skill list ---------------------------------------------------------

constexpr uint32_t kColourLocked = 0xFFF0F0F0u, kColourUnlocked = 0xFFA0A0A0u, kColourSelected = 0xFFFFEAB8u;
enum : int32_t { kRowChildName = 0, kRowChildSelection = 1 };
enum : int32_t { kListChildCaption = 0, kListChildView = 1 };
// A row message that writes the row's state into the uint32_t that lparam points to.
constexpr uint32_t kRowGetState = 76;  // lparam uint32_t*

// One list row. It is created with create[0] pointing at a {skill id, state} pair, shows the
// skill's name, and has a selection child for hover and selected highlighting.
class CSkillRow : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* entry = reinterpret_cast<const uint32_t*>(create[0]);
        ASSERT(entry && KnownSkill(entry[0]));
        // The state is copied, so kRowGetState and Colour never go back to the creation pair.
        state = entry[1];
        HFrame name = FrCreate(frame, 0x20000, kRowChildName, CtlTextProc,
                               uintptr_t(TextEncodeString(ConstSkillGet(entry[0])->nameId)), nullptr);
        FrMouseSetFlags(name, 0, 0xFFFFFFFFu);
        HFrame selection = FrCreate(frame, 0, kRowChildSelection, GmCtlSelectionProc, 0, nullptr);
        FrSetPriority(selection, -1);
        Colour(false);
    }
    // Clicks go to the parent list, which is how a row becomes selected.
    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    void OnMouseEnterLeave(uintptr_t entered) override {
        FrSendMessage(FrGetChild(frame, kRowChildSelection), kGmSelectionSetFlagA, entered, 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(FrGetChild(frame, kRowChildSelection), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        // The name is inset 6 units on each side, while the selection child covers the whole row.
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 6);
        FrDock(FrGetChild(frame, kRowChildName), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        *m->size = {m->availableWidth, FrGetFontHeight(frame) * 1.6f};
    }
    void Colour(bool selected) {
        // Selection wins over state. Otherwise an unlocked row (bit 0 set) is drawn darker than a
        // locked one.
        const uint32_t colour = selected ? kColourSelected : state & 1 ? kColourUnlocked : kColourLocked;
        FrSendMessage(FrGetChild(frame, kRowChildName), kCtlTextSetColour, uintptr_t(&colour), 0);
        FrSendMessage(FrGetChild(frame, kRowChildSelection), kGmSelectionSetFlagB, selected ? 1 : 0, 0);
    }

    uint32_t state = 0;
};

// Answers the list's select and deselect messages and the state query itself. Other codes at or
// above kFrFirstControlCode go to FrDefProc, and those below go to the row object.
uintptr_t SkillRowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kCtlFrameListItemDeselected:
    case kCtlFrameListItemSelected:
        UiCtlInstanceGetObject<CSkillRow>(m)->Colour(m->code == kCtlFrameListItemSelected);
        return 0;
    case kRowGetState:
        *reinterpret_cast<uint32_t*>(l) = UiCtlInstanceGetObject<CSkillRow>(m)->state;
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CSkillRow>(m, w, l);
    }
}

// A caption above a scroll view whose content is a selectable frame list. Rows are keyed by skill
// id, so a selected row's id is its skill.
class CSkillList : public UiClassWindow {
public:
    void OnCreate(const uintptr_t*) override {
        FrCreate(frame, 0, kListChildCaption, CtlTextProc, 0, nullptr);
        const CtlViewChild content = {0, CtlFrameListSelectProc, 0};
        HFrame view = FrCreate(frame, 0x20000, kListChildView, UiCtlScrollViewProc, 0, nullptr);
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiCtlPanelProc, 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(FrGetChild(frame, kListChildCaption), kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
        // A 4-unit gap between the caption and the list.
        FrRectInset(kFrDockTop, &rect, 4);
        FrDock(FrGetChild(frame, kListChildView), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kListChildView)
            return;
        // Both a new selection and a cleared one notify the parent. After a clear, Selected leaves
        // {0, 0}, and the page reads that as nothing selected.
        if (n->code == kCtlFrameListNotifySelected || n->code == kCtlFrameListNotifyCleared) {
            uint32_t selected[2] = {};
            Selected(selected);
            FrNotifyParent(frame, kVnSkillListNotifySelected, uintptr_t(selected), 0);
        }
    }

    HFrame List() const {
        HFrame list = CtlViewGetContent(FrGetChild(frame, kListChildView));
        ASSERT(list);
        return list;
    }
    // Writes the selected row's id and its state, or leaves both at 0 when no row is selected.
    void Selected(uint32_t out[2]) const {
        int32_t id = 0;
        out[0] = out[1] = 0;
        if (!CtlFrameListGetSelection(List(), &id))
            return;
        out[0] = uint32_t(id);
        FrSendMessage(CtlFrameListGetItem(List(), id), kRowGetState, 0, uintptr_t(&out[1]));
    }

    uint32_t agent = 0;
    uint32_t mode = 0;
};

}  // namespace

uintptr_t VnSkillListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CSkillList>(m, w, l);
    auto* self = UiCtlInstanceGetObject<CSkillList>(m);
    switch (m->code) {
    case kVnSkillListClear:
        FrSendMessage(self->List(), 70, 0, 0);
        return 0;
    case kVnSkillListAdd: {
        const auto* entry = reinterpret_cast<const uint32_t*>(w);
        // Skill 0 is never a row, because 0 means no selection in Selected.
        ASSERT(entry && entry[0]);
        // An id already in the list is ignored, so the first state added for a skill stands. To
        // change a row's state it must be removed first, as MarkUnlocked does.
        if (!CtlFrameListGetItem(self->List(), int32_t(entry[0])))
            CtlFrameListAddItem(self->List(), int32_t(entry[0]), {0x300, SkillRowProc, w});
        return 0;
    }
    case kVnSkillListRemove:
        // Removing an absent id does nothing.
        if (CtlFrameListGetItem(self->List(), int32_t(w)))
            FrSendMessage(self->List(), 72, w, 0);
        return 0;
    case kVnSkillListSelected:
        ASSERT(l);
        self->Selected(reinterpret_cast<uint32_t*>(l));
        return 0;
    case kVnSkillListHas:
        ASSERT(l);
        *reinterpret_cast<uint32_t*>(l) = w && CtlFrameListGetItem(self->List(), int32_t(w)) ? 1 : 0;
        return 0;
    case kVnSkillListSetAgent:
        self->agent = uint32_t(w);
        return 0;
    case kVnSkillListSetMode:
        self->mode = uint32_t(w);
        return 0;
    case kVnSkillListSetCaption:
        CtlTextSetText(FrGetChild(m->frame, kListChildCaption), reinterpret_cast<const uint16_t*>(w));
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}

// ---- The page -------------------------------------------------------------

namespace {

class CVnUnlockSkillPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnUnlockSkill);
        HFrame summary = FrCreate(frame, 0x1100, kVnUnlockSkillChildSummary, VnAccountFeaturesSummaryProc, 0,
                                  L"Summary");
        FrAddHandler(summary, UiCtlPanelProc, kUiPanelThin);
        FrCreate(frame, 0x20100, kVnUnlockSkillChildUnlock, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextUnlock)),
                 L"BtnUnlock");
        FrCreate(frame, 0x20100, kVnUnlockSkillChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        HFrame list = FrCreate(frame, 0x100, kVnUnlockSkillChildList, VnSkillListProc, 0, L"ListSkills");
        FrSendMessage(list, kVnSkillListSetAgent, ChCliGetControlledAgentId(), 0);
        FrSendMessage(list, kVnSkillListSetMode, 4, 0);
        FrCreate(frame, 0x2100, kVnUnlockSkillChildBalance, VnRewardPointsProc, 0, L"Balance");
        // Hidden until ShowPrice has a locked, known skill to price.
        FrCreate(frame, 0x1100 | kFrStyleHidden, kVnUnlockSkillChildPrice, VnRewardPointsProc, 0, L"Price");
        HFrame help = FrCreate(frame, 0x100, kVnUnlockSkillChildHelp, CtlTextMlProc, 0, L"TxtHelp");
        CtlTextMlSetText(help, TextEncodeString(kTextHelp));
        // Buttons map from the table in reverse: id 17 reads index 0 (profession 9) and id 8 reads
        // index 9 (profession 1).
        for (int32_t id = kVnUnlockSkillChildProfLast; id >= kVnUnlockSkillChildProfFirst; --id) {
            const uint32_t style = id == kVnUnlockSkillChildProfLast ? 0xC0100 : 0x40100;
            HFrame button = FrCreate(frame, style, id, VnProfessionButtonProc, 0, nullptr);
            FrSendMessage(button, kVnProfessionSet, kButtonProfessions[kVnUnlockSkillChildProfLast - id], 0);
        }
        const uint32_t profession = VnGetServices()->playerProfession();
        // Only the button whose profession equals the player's is checked; if none matches, none
        // is.
        for (int32_t id = kVnUnlockSkillChildProfFirst; id <= kVnUnlockSkillChildProfLast; ++id)
            if (kButtonProfessions[kVnUnlockSkillChildProfLast - id] == profession)
                FrSendMessage(Child(id), kCtlBtnSetChecked, 1, 0);
        // No row exists yet, so this leaves Unlock disabled.
        Evaluate();
        SetCaption(profession);
        // These broadcasts reach VnUnlockSkillProc, which dispatches them to the methods below.
        for (uint32_t code : std::initializer_list<uint32_t>{kVnEvtAccountCounter, kVnEvtCharStat, kVnEvtSkillList, kVnEvtSkillUnlocked})
            FrRegisterBroadcast(frame, code);
        VnPendingRegister(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId >= kVnUnlockSkillChildProfFirst && n->childId <= kVnUnlockSkillChildProfLast) {
            // Only check notifications act, and the profession is read back from the button rather
            // than from the table.
            if (n->code == kCtlBtnNotifyChecked) {
                uint32_t profession = kVnProfessionNone;
                FrSendMessage(Child(n->childId), kVnProfessionGet, 0, uintptr_t(&profession));
                SwitchProfession(profession);
            }
            return;
        }
        switch (n->childId) {
        case kVnUnlockSkillChildUnlock:
            if (n->code == kCtlBtnNotifyClicked)
                Unlock();
            break;
        case kVnUnlockSkillChildExit:
            if (n->code == kCtlBtnNotifyClicked)
                FrNotifyParent(frame, kVnPageNotifyClose, 0, 0);
            break;
        case kVnUnlockSkillChildList:
            // A cleared selection still carries a non-null {0, 0} array, so ShowPrice hides the
            // price.
            if (n->code == kVnSkillListNotifySelected && n->wparam)
                ShowPrice(reinterpret_cast<const uint32_t*>(n->wparam));
            break;
        default:
            break;
        }
    }

    void SetCaption(uint32_t profession) {
        // A profession outside the character table leaves the caption as it was.
        if (profession >= kConstCharProfessionCount)
            return;
        const uint16_t* caption =
            TextEncodeStringArgs(kTextCaption, 10, TextEncodeString(ConstCharProfessionNameId(profession)), 0);
        FrSendMessage(Child(kVnUnlockSkillChildList), kVnSkillListSetCaption, uintptr_t(caption), 0);
    }

    // The old rows and price go first, so nothing stale can be unlocked while the new list is on
    // its way. The rows themselves come later through Refill.
    void SwitchProfession(uint32_t profession) {
        FrSendMessage(Child(kVnUnlockSkillChildList), kVnSkillListClear, 0, 0);
        const uint32_t none[2] = {};
        ShowPrice(none);
        VnSendDialogChoice(kChoiceSkill | (profession & 0xFF) << 16);
        SetCaption(profession);
    }

    void ShowPrice(const uint32_t selection[2]) {
        HFrame summary = Child(kVnUnlockSkillChildSummary), price = Child(kVnUnlockSkillChildPrice);
        const uint32_t skill = selection[0];
        // With no selection, an unlocked row or an unknown id, the price is hidden and the summary
        // shows no kind.
        if (!skill || selection[1] & 1 || !KnownSkill(skill)) {
            FrSendMessage(summary, kVnFeaturesSummarySetKind, kVnPointsKindNone, 0);
            FrSendMessage(price, kVnRewardPointsSetKind, kVnPointsKindNone, 0);
            FrShow(price, 0);
        } else {
            const uint32_t kind = VnUnlockSkillKind(skill);
            FrSendMessage(summary, kVnFeaturesSummarySetKind, kind, 0);
            FrSendMessage(price, kVnRewardPointsSetKind, kind, 0);
            FrSendMessage(price, kVnRewardPointsSetPrice, VnUnlockSkillPrice(skill), 0);
            FrShow(price, 1);
        }
        // Price and summary changed, so the affordability read in Evaluate must be redone.
        Evaluate();
    }

    void Evaluate() {
        uint32_t selection[2] = {}, affordable = 0;
        FrSendMessage(Child(kVnUnlockSkillChildList), kVnSkillListSelected, 0, uintptr_t(selection));
        FrSendMessage(Child(kVnUnlockSkillChildPrice), kVnRewardPointsGetAffordable, 0, uintptr_t(&affordable));
        // Unlock is enabled only while nothing is pending, a row is selected, that row is locked
        // and the price display reports it affordable.
        const bool enable = !Pending() && selection[0] && !(selection[1] & 1) && affordable;
        FrEnable(Child(kVnUnlockSkillChildUnlock), enable ? 1 : 0);
    }

    void Unlock() {
        // Reached only through the button, which Evaluate enables only under these same
        // conditions.
        ASSERT(!Pending());
        uint32_t selection[2] = {};
        FrSendMessage(Child(kVnUnlockSkillChildList), kVnSkillListSelected, 0, uintptr_t(selection));
        ASSERT(selection[0] && KnownSkill(selection[0]));
        // A variant is bought as the skill it is a variant of.
        uint32_t skill = selection[0];
        const ConstSkill::CSkill* record = ConstSkillGet(skill);
        // A selected variant with a linked skill is sent as that linked skill. MarkUnlocked maps
        // the reply back onto the listed variant.
        if (record->flags & kFlagVariant && GmSkLinkedSkill(record) != kNoLinkedSkill)
            skill = GmSkLinkedSkill(record);
        // Only the low 16 bits of the skill reach the choice.
        VnSendDialogChoice(kChoiceSkill | (skill & 0xFFFF));
        // Pending() now reads true, so the Evaluate below disables Unlock until the pending helper
        // reports a result.
        pending.flags |= kVnPendingBit;
        Evaluate();
    }

    // Ids come from the server: a skill the tables do not know gets no row.
    void Refill(const ChCliUnlockListEvent* list) {
        // Lists for other vendor kinds are ignored.
        if (!list || list->value != kVnUnlockSkill)
            return;
        // A count with no array rejects the whole list, and the old rows are kept. Zero counts
        // with null arrays are accepted.
        if ((list->entryCount && !list->entries) || (list->costCount && !list->costs)) {
            LogPrintfA(2, "VnUnlockSkillProc(): skill list without its ids; ignored");
            return;
        }
        HFrame skills = Child(kVnUnlockSkillChildList);
        // Entries are added as unlocked and costs as locked, in that order. Because an add of an
        // existing id is ignored, a skill in both arrays stays unlocked.
        FrSendMessage(skills, kVnSkillListClear, 0, 0);
        auto add = [&](uint32_t count, const uint32_t* ids, uint32_t state) {
            for (uint32_t i = 0; i < count; ++i) {
                // Id 0 and ids past the skill table are logged and left out, and the rest of the
                // list is still added.
                if (!ids[i] || !KnownSkill(ids[i])) {
                    LogPrintfA(2, "VnUnlockSkillProc(): skill %u is unknown; left out", ids[i]);
                    continue;
                }
                const uint32_t entry[2] = {ids[i], state};
                FrSendMessage(skills, kVnSkillListAdd, uintptr_t(entry), 0);
            }
        };
        add(list->entryCount, list->entries, kStateUnlocked);
        add(list->costCount, list->costs, kStateLocked);
    }

    // The account names the skill it unlocked; a base skill's unlock is
    // shown on the variant the vendor lists.
    void MarkUnlocked(const uint32_t* event) {
        if (!event)
            return;
        uint32_t skill = event[0];
        if (!KnownSkill(skill)) {
            LogPrintfA(2, "VnUnlockSkillProc(): unlocked skill %u is unknown", skill);
            return;
        }
        const ConstSkill::CSkill* record = ConstSkillGet(skill);
        // The reverse of Unlock's mapping: a non-variant with a linked skill is shown on that
        // linked skill.
        if (!(record->flags & kFlagVariant) && GmSkLinkedSkill(record) != kNoLinkedSkill)
            skill = GmSkLinkedSkill(record);
        HFrame skills = Child(kVnUnlockSkillChildList);
        uint32_t has = 0;
        FrSendMessage(skills, kVnSkillListHas, skill, uintptr_t(&has));
        // Skills that are not listed on this page are ignored.
        if (!has)
            return;
        // The row is removed and added again because an add of an existing id would keep the old
        // state.
        FrSendMessage(skills, kVnSkillListRemove, skill, 0);
        const uint32_t entry[2] = {skill, kStateUnlocked};
        FrSendMessage(skills, kVnSkillListAdd, uintptr_t(entry), 0);
    }

    // Lays out from the top: help, balance at the right, then the profession buttons. From the
    // bottom come Exit and Unlock, then the price and then the summary, and the list fills
    // whatever is left.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // A zero or negative size lays out nothing.
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        const float h = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kVnUnlockSkillChildHelp), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, h / 2);
        FrDock(Child(kVnUnlockSkillChildBalance), kFrDockTop | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 4);
        FrRect row = rect;
        float tallest = 0;
        for (int32_t id = kVnUnlockSkillChildProfFirst; id <= kVnUnlockSkillChildProfLast; ++id) {
            FrDockSize size{};
            // The buttons are docked left to right along a copy of the rect, and the row takes the
            // height of the tallest.
            FrDock(Child(id), kFrDockTop | kFrDockLeft | kFrDockCutWidth, &row, &size);
            FrRectInset(kFrDockLeft, &row, 4);
            tallest = std::max(tallest, size.outHeight);
        }
        FrRectInset(kFrDockTop, &rect, tallest);
        FrRectInset(kFrDockTop, &rect, 12);
        FrRect buttons = rect;
        float high = 0;
        // Exit is docked first, so it sits rightmost with Unlock to its left. Each is at most 100
        // units wide.
        for (int32_t id : {kVnUnlockSkillChildExit, kVnUnlockSkillChildUnlock}) {
            FrDockSize size = {kFrDockWidthAtMost, 100, 0, 0, 0, 0, 0};
            FrDock(Child(id), kFrDockBottom | kFrDockRight | kFrDockCutWidth, &buttons, &size);
            high = std::max(high, size.outHeight);
        }
        FrRectInset(kFrDockBottom, &rect, high);
        FrDock(Child(kVnUnlockSkillChildPrice), kFrDockBottom | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockBottom, &rect, 5);
        HFrame summary = Child(kVnUnlockSkillChildSummary);
        // Starts at 1, so the summary stays hidden if it does not answer.
        uint32_t empty = 1;
        FrSendMessage(summary, kVnFeaturesSummaryIsEmpty, 0, uintptr_t(&empty));
        FrShow(summary, empty ? 0 : 1);
        const FrRect before = rect;
        if (!empty) {
            FrDock(summary, kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
            FrRectInset(kFrDockBottom, &rect, 2);
            // If the summary leaves the list under kMinListHeight, it is dropped. For a 300-unit
            // space and an 80-unit summary, 300 - 80 - 2 = 218 < 250, so the rect is restored and
            // the summary hidden.
            if (rect.y1 - rect.y0 < kMinListHeight) {
                rect = before;
                FrShow(summary, 0);
            }
        }
        FrDock(Child(kVnUnlockSkillChildList), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // The page always asks for 600 by 420.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {600, 420}; }

    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        ASSERT(child);
        return child;
    }
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // Initialised with the page kind, the error child id and the unlock sound. Its flags carry
    // kVnPendingBit.
    VnPending pending = {kVnUnlockSkill, kVnUnlockSkillChildError, kSoundUnlocked};
};

}  // namespace

// No bounds check here: callers pass only ids that passed KnownSkill.
uint32_t VnUnlockSkillPrice(uint32_t skill) { return ConstSkillGet(skill)->flags & kFlagExpensive ? 3000 : 1000; }
uint32_t VnUnlockSkillKind(uint32_t skill) { return ConstSkillGet(skill)->flags & kFlagExpensive ? 3 : 2; }

// Every message, handled or not, still reaches FrDefProc at the end.
uintptr_t VnUnlockSkillProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CVnUnlockSkillPage>(m, w, l);
    auto* page = UiCtlInstanceGetObject<CVnUnlockSkillPage>(m);
    switch (m->code) {
    case kVnEvtAccountCounter:
        // The summary's emptiness, read in OnSizeChanged, decides whether it is shown, so a
        // counter change asks for a new layout.
        FrRequestLayout(m->frame);
        break;
    case kVnEvtCharStat:
        // Only the unlock-points stat can change affordability.
        if (w == kVnStatUnlockPoints)
            page->Evaluate();
        break;
    case kVnEvtFailed:
    case kVnEvtDone:
        // Evaluate runs again only when the pending helper reports a result for this event.
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->Evaluate();
        break;
    case kVnEvtSkillList:
        page->Refill(reinterpret_cast<const ChCliUnlockListEvent*>(w));
        break;
    case kVnEvtSkillUnlocked:
        page->MarkUnlocked(reinterpret_cast<const uint32_t*>(w));
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
