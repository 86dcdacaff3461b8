/*
 * Runs the skill unlock page: a summary, balance and price display, a skill list, help text, ten
 * profession buttons, and Unlock and Exit buttons. Checking a profession button empties the list
 * and sends a dialog choice naming that profession; the server's unlock-list broadcast then
 * refills the list with unlocked and locked skills. Selecting a locked, known skill shows its
 * point kind and price. Evaluate enables Unlock only when such a skill is selected, the price
 * display reports it affordable and no request is pending. Unlock sends the skill as a dialog
 * choice and sets the pending bit. Service value and close events go through VnPendingOnEvent, and
 * account broadcasts retag unlocked rows.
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
#include "CtlText.h"
#include "CtlTextMl.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlSkList.h"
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
// kFlagExpensive chooses price 3000 and kind 3 over 1000 and 2. kFlagVariant marks a variant
// skill.
constexpr uint32_t kFlagExpensive = 0x4, kFlagVariant = 0x400000;
// A linked skill equal to kConstSkillCount means the skill has no link.
constexpr uint32_t kNoLinkedSkill = kConstSkillCount;
// An unlocked skill's entry is dimmed and tagged; bit 0 (dimmed) is what
// tells the page the skill needs no unlock.
constexpr uint32_t kStateUnlocked = kSkillRecordDimmed | kSkillRecordTagB, kStateLocked = 0;
// ShowPrice and Evaluate test this bit to tell whether a skill needs unlocking.
constexpr uint32_t kUnlockedBit = kSkillRecordDimmed;
constexpr uint32_t kListKind = 4;
// Bits 16-23 carry a profession when asking for a list, and the low 16 bits carry a skill id when
// unlocking. Example: profession 3 gives 0x10030000, and skill 0x1A2 gives 0x100001A2.
constexpr uint32_t kChoiceSkill = 0x10000000;
// The summary is dropped whenever keeping it would leave the list shorter than this.
constexpr float kMinListHeight = 250;

// Profession values of the buttons, from id 17 down to id 8.
const uint32_t kButtonProfessions[] = {9, 10, 8, 7, 6, 5, 4, 3, 2, 1};
// The table needs exactly one entry per button id from the first profession id to the last.
static_assert(std::size(kButtonProfessions) == kVnUnlockSkillChildProfLast - kVnUnlockSkillChildProfFirst + 1);

// Ids at or beyond the table count are unknown; callers reject id 0 on their own.
bool KnownSkill(uint32_t skill) { return skill < ConstSkillTable().Count(); }

class CVnUnlockSkillPage : public UiClassWindow {
public:
    void OnCreate(const uintptr_t* create) override {
        // Create data points at the open record, and its kind must be the skill unlock kind.
        const auto* record = reinterpret_cast<const VnOpenRecord*>(create[0]);
        ASSERT(record && record->kind == kVnUnlockSkill);
        HFrame summary = FrCreate(frame, 0x1100, kVnUnlockSkillChildSummary, VnAccountFeaturesSummaryProc, 0,
                                  L"Summary");
        FrAddHandler(summary, UiFrameBorderProc, kUiPanelThin);
        FrCreate(frame, 0x20100, kVnUnlockSkillChildUnlock, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextUnlock)),
                 L"BtnUnlock");
        FrCreate(frame, 0x20100, kVnUnlockSkillChildExit, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextExit)),
                 L"BtnExit");
        HFrame list = FrCreate(frame, 0x100, kVnUnlockSkillChildList, GmCtlSkListProc, 0, L"ListSkills");
        FrSend(list, kGmSkListSetOwner, ChCliGetControlledAgentId());
        FrSend(list, kGmSkListSetKind, kListKind);
        FrCreate(frame, 0x2100, kVnUnlockSkillChildBalance, VnRewardPointsProc, 0, L"Balance");
        FrCreate(frame, 0x1100 | kFrStyleHidden, kVnUnlockSkillChildPrice, VnRewardPointsProc, 0, L"Price");
        HFrame help = FrCreate(frame, 0x100, kVnUnlockSkillChildHelp, CtlTextMlProc, 0, L"TxtHelp");
        CtlTextMlSetText(help, TextEncodeString(kTextHelp));
        // Buttons are created from the last id down to the first, and only the last gets the
        // 0xC0100 style. A button with id n gets kButtonProfessions[last - n], so the last id gets
        // 9 and the first id gets 1.
        for (int32_t id = kVnUnlockSkillChildProfLast; id >= kVnUnlockSkillChildProfFirst; --id) {
            const uint32_t style = id == kVnUnlockSkillChildProfLast ? 0xC0100 : 0x40100;
            HFrame button = FrCreate(frame, style, id, VnProfessionButtonProc, 0, nullptr);
            FrSend(button, kVnProfessionSet, kButtonProfessions[kVnUnlockSkillChildProfLast - id]);
        }
        const uint32_t profession = VnGetServices()->playerProfession();
        // Only the button whose profession matches the player's is checked; if none matches, no
        // button is checked.
        for (int32_t id = kVnUnlockSkillChildProfFirst; id <= kVnUnlockSkillChildProfLast; ++id)
            if (kButtonProfessions[kVnUnlockSkillChildProfLast - id] == profession)
                FrSend(Child(id), kCtlBtnSetChecked, 1);
        // With nothing selected yet, Evaluate disables Unlock.
        Evaluate();
        SetCaption(profession);
        for (uint32_t code : std::initializer_list<uint32_t>{kAcctCliEventCounter.code, kChCliEventStat.code, kChCliEventUnlockList.code, kAcctCliEventSkillUnlocked.code})
            FrRegisterBroadcast(frame, code);
        VnPendingRegister(frame);
    }

    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId >= kVnUnlockSkillChildProfFirst && n->childId <= kVnUnlockSkillChildProfLast) {
            if (n->code == kCtlBtnNotifyChecked.code) {
                // profession keeps kVnProfessionNone unless the button writes its own value.
                uint32_t profession = kVnProfessionNone;
                FrSend(Child(n->childId), kVnProfessionGet, {}, &profession);
                SwitchProfession(profession);
            }
            return;
        }
        switch (n->childId) {
        case kVnUnlockSkillChildUnlock:
            if (n->code == kCtlBtnNotifyClicked.code)
                Unlock();
            break;
        case kVnUnlockSkillChildExit:
            if (n->code == kCtlBtnNotifyClicked.code)
                FrNotify(frame, kVnPageNotifyClose);
            break;
        case kVnUnlockSkillChildList:
            if (n->code == kGmSkListNotifySelected.code)
                if (const SkillRecord* picked = FrWParam(kGmSkListNotifySelected, n))
                    ShowPrice(*picked);
            break;
        default:
            break;
        }
    }

    void SetCaption(uint32_t profession) {
        // A profession outside the table leaves the caption as it was.
        if (profession >= kConstCharProfessionCount)
            return;
        const uint16_t* caption =
            TextEncodeStringArgs(kTextCaption, 10, TextEncodeString(ConstCharProfessionNameId(profession)), 0);
        FrSend(Child(kVnUnlockSkillChildList), kGmSkListSetCaption, caption);
    }

    void SwitchProfession(uint32_t profession) {
        // The list and price are cleared before the request goes out, so the old profession's
        // skills are not shown while the new list is awaited.
        FrSend(Child(kVnUnlockSkillChildList), kGmSkListClear);
        ShowPrice({});
        // Shift binds tighter than |, so the masked profession lands in bits 16-23 under
        // kChoiceSkill.
        VnSendDialogChoice(kChoiceSkill | (profession & 0xFF) << 16);
        SetCaption(profession);
    }

    void ShowPrice(const SkillRecord& selection) {
        HFrame summary = Child(kVnUnlockSkillChildSummary), price = Child(kVnUnlockSkillChildPrice);
        const uint32_t skill = selection.skill;
        // An empty, unlocked or unknown selection clears both kinds and hides the price. Any other
        // selection sets its kind from kFlagExpensive and a price of 1000 or 3000.
        if (!skill || selection.flags & kUnlockedBit || !KnownSkill(skill)) {
            FrSend(summary, kVnFeaturesSummarySetKind, kVnPointsKindNone);
            FrSend(price, kVnRewardPointsSetKind, kVnPointsKindNone);
            FrShow(price, 0);
        } else {
            const uint32_t kind = VnUnlockSkillKind(skill);
            FrSend(summary, kVnFeaturesSummarySetKind, kind);
            FrSend(price, kVnRewardPointsSetKind, kind);
            FrSend(price, kVnRewardPointsSetPrice, VnUnlockSkillPrice(skill));
            FrShow(price, 1);
        }
        // Affordability comes from the price display, so Evaluate must run after the price is set.
        Evaluate();
    }

    void Evaluate() {
        const SkillRecord selection = Selected();
        uint32_t affordable = 0;
        FrSend(Child(kVnUnlockSkillChildPrice), kVnRewardPointsGetAffordable, {}, &affordable);
        // Example: a locked skill priced 3000 that the price display reports unaffordable leaves
        // Unlock disabled, even with no request pending.
        const bool enable = !Pending() && selection.skill && !(selection.flags & kUnlockedBit) && affordable;
        FrEnable(Child(kVnUnlockSkillChildUnlock), enable ? 1 : 0);
    }

    void Unlock() {
        // Evaluate enables Unlock only when these conditions hold, so reaching here without them
        // breaks that order.
        ASSERT(!Pending());
        const SkillRecord selection = Selected();
        ASSERT(selection.skill && KnownSkill(selection.skill));
        // A variant is bought as the skill it is a variant of.
        uint32_t skill = selection.skill;
        const ConstSkill::CSkill* record = ConstSkillGet(skill);
        // The linked id replaces the selected one only for a variant that has a link. Example: a
        // variant linked to skill 120 sends 0x10000078.
        if (record->flags & kFlagVariant && GmSkLinkedSkill(record) != kNoLinkedSkill)
            skill = GmSkLinkedSkill(record);
        VnSendDialogChoice(kChoiceSkill | (skill & 0xFFFF));
        // The pending bit is set after the choice is sent; the Evaluate that follows disables
        // Unlock until VnPendingOnEvent reports a result.
        pending.flags |= kVnPendingBit;
        Evaluate();
    }

    // Ids come from the server: a skill the tables do not know gets no row.
    void Refill(const ChCliUnlockListEvent* list) {
        // Lists meant for other vendor kinds are skipped.
        if (!list || list->value != kVnUnlockSkill)
            return;
        // A nonzero count with a null array rejects the whole list and leaves the current rows in
        // place.
        if ((list->entryCount && !list->entries) || (list->costCount && !list->costs)) {
            LogPrintfA(2, "VnUnlockSkillProc(): skill list without its ids; ignored");
            return;
        }
        HFrame skills = Child(kVnUnlockSkillChildList);
        // The list is cleared first. entries are added as unlocked, then costs as locked; id 0 and
        // unknown ids are logged and skipped.
        FrSend(skills, kGmSkListClear);
        auto add = [&](uint32_t count, const uint32_t* ids, uint32_t state) {
            for (uint32_t i = 0; i < count; ++i) {
                if (!ids[i] || !KnownSkill(ids[i])) {
                    LogPrintfA(2, "VnUnlockSkillProc(): skill %u is unknown; left out", ids[i]);
                    continue;
                }
                const SkillRecord entry = {ids[i], state};
                FrSend(skills, kGmSkListAdd, &entry);
            }
        };
        add(list->entryCount, list->entries, kStateUnlocked);
        add(list->costCount, list->costs, kStateLocked);
    }

    // The account names the skill it unlocked; a base skill's unlock is
    // shown on the variant the vendor lists.
    void MarkUnlocked(const AcctCliSkillUnlock* event) {
        if (!event)
            return;
        uint32_t skill = event->skill;
        if (!KnownSkill(skill)) {
            LogPrintfA(2, "VnUnlockSkillProc(): unlocked skill %u is unknown", skill);
            return;
        }
        const ConstSkill::CSkill* record = ConstSkillGet(skill);
        // This runs opposite to Unlock: a base skill that has a link is retagged on its linked
        // variant.
        if (!(record->flags & kFlagVariant) && GmSkLinkedSkill(record) != kNoLinkedSkill)
            skill = GmSkLinkedSkill(record);
        HFrame skills = Child(kVnUnlockSkillChildList);
        uint32_t has = 0;
        // Only a skill already in the list is retagged, by removing it and adding it back as
        // unlocked.
        FrSend(skills, kGmSkListCount, skill, &has);
        if (!has)
            return;
        FrSend(skills, kGmSkListRemove, skill);
        const SkillRecord entry = {skill, kStateUnlocked};
        FrSend(skills, kGmSkListAdd, &entry);
    }

    void OnSizeChanged(const FrLaidOutRecord* r) override {
        if (r->clientWidth <= 0 || r->clientHeight <= 0)
            return;
        // Layout from the top: help text, half a font height of space, balance on the right, 4
        // units, the profession tab row, then 12 units. From the bottom: the button row, the price
        // on the right, then 5 units.
        const float h = FrGetFontHeight(frame);
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrDock(Child(kVnUnlockSkillChildHelp), kFrDockTop | kFrDockLeft | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, h / 2);
        FrDock(Child(kVnUnlockSkillChildBalance), kFrDockTop | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockTop, &rect, 4);
        FrRectInset(kFrDockTop, &rect, VnDockTabRow(frame, kVnUnlockSkillChildProfFirst, kVnUnlockSkillChildProfLast, rect));
        FrRectInset(kFrDockTop, &rect, 12);
        FrRectInset(kFrDockBottom, &rect, VnDockButtonRow(frame, {kVnUnlockSkillChildExit, kVnUnlockSkillChildUnlock}, rect));
        FrDock(Child(kVnUnlockSkillChildPrice), kFrDockBottom | kFrDockRight | kFrDockCutHeight, &rect, nullptr);
        FrRectInset(kFrDockBottom, &rect, 5);
        HFrame summary = Child(kVnUnlockSkillChildSummary);
        // The summary is shown only when it has content and the list can still keep
        // kMinListHeight.
        uint32_t empty = 1;
        FrSend(summary, kVnFeaturesSummaryIsEmpty, {}, &empty);
        FrShow(summary, empty ? 0 : 1);
        const FrRect before = rect;
        if (!empty) {
            FrDock(summary, kFrDockBottom | kFrDockFullWidth | kFrDockCutHeight, &rect, nullptr);
            FrRectInset(kFrDockBottom, &rect, 2);
            // Example: if 240 units remain after docking the summary, the rect is restored and the
            // summary hidden, so the list gets the larger space.
            if (rect.y1 - rect.y0 < kMinListHeight) {
                rect = before;
                FrShow(summary, 0);
            }
        }
        FrDock(Child(kVnUnlockSkillChildList), kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // Preferred size is always 600 by 420, whatever is available.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {600, 420}; }

    // When nothing is selected the record stays zeroed, so skill is 0.
    SkillRecord Selected() const {
        SkillRecord selection = {};
        FrSend(Child(kVnUnlockSkillChildList), kGmSkListGetSelection, {}, &selection);
        return selection;
    }
    HFrame Child(int32_t id) const {
        HFrame child = FrGetChild(frame, id);
        ASSERT(child);
        return child;
    }
    // The pending bit is set by Unlock.
    bool Pending() const { return (pending.flags & kVnPendingBit) != 0; }

    // The pending record holds the vendor kind, the error child and the sound played on success.
    VnPending pending = {kVnUnlockSkill, kVnUnlockSkillChildError, kSoundUnlocked};
};

}  // namespace

// Example: a skill with flag 0x4 costs 3000 points; any other known skill costs 1000.
uint32_t VnUnlockSkillPrice(uint32_t skill) { return ConstSkillGet(skill)->flags & kFlagExpensive ? 3000 : 1000; }
uint32_t VnUnlockSkillKind(uint32_t skill) { return ConstSkillGet(skill)->flags & kFlagExpensive ? 3 : 2; }

// Codes below kFrFirstControlCode go to the page instance; the broadcasts are handled here.
uintptr_t VnUnlockSkillProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code < kFrFirstControlCode)
        return UiCtlInstance<CVnUnlockSkillPage>(m, w, l);
    auto* page = UiCtlInstanceGetObject<CVnUnlockSkillPage>(m);
    switch (m->code) {
    case kAcctCliEventCounter.code:
        // A counter change triggers a new layout, which recomputes whether the summary shows.
        FrRequestLayout(m->frame);
        break;
    case kChCliEventStat.code:
        // Only a change to the unlock points stat can change affordability, so only that stat
        // reruns Evaluate.
        if (w == kVnStatUnlockPoints)
            page->Evaluate();
        break;
    case kChCliEventServiceValue.code:
    case kChCliEventServiceClose.code:
        // Evaluate reruns only when VnPendingOnEvent reports a result other than kVnResultNone.
        if (VnPendingOnEvent(m->frame, &page->pending, m->code, w) != kVnResultNone)
            page->Evaluate();
        break;
    case kChCliEventUnlockList.code:
        page->Refill(FrWParam(kChCliEventUnlockList, w));
        break;
    case kAcctCliEventSkillUnlocked.code:
        page->MarkUnlocked(FrWParam(kAcctCliEventSkillUnlocked, w));
        break;
    default:
        break;
    }
    // Every control code, handled or not, is also passed to FrDefProc.
    return FrDefProc(m, w, l);
}
