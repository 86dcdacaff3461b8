/*
 * Builds three skill windows and routes their events. The skill tome lists one profession's
 * unlocked skills and spends a tome item on the chosen one. The placing dialog lets the player
 * pick one of eight bar slots for a skill. The capture dialog offers skills taken from defeated
 * agents. Each window keeps its state in a UiClassWindow object reached through UiCtlInstance. Its
 * public proc catches the broadcasts the window registered for and passes the remaining codes on.
 * Every outgoing request goes through s_services, so tests can record the requests in place of
 * sending them.
 */
#include "GmSkDialogs.h"
#include "AcctCliApi.h"
#include "Array.h"
#include "ChCli.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "ConstChapter.h"
#include "ConstChar.h"
#include "ConstSkill.h"
#include "CtlButton.h"
#include "CtlDef.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTip.h"
#include "GmCtlSkCard.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkList.h"
#include "GmSkHelpers.h"
#include "GmTipSkill.h"
#include "ItCli.h"
#include "Log.h"
#include "MsCli.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlButton.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <algorithm>
#include <iterator>

// The skill tome, the skill placing dialog and the skill capture dialog.

namespace {

// Sets both list flag bits, 0x1 and 0x2. UpdateLearn disables on 0x2 and UpdateCapture disables on
// 0x1, so an owned skill can be neither learned nor captured.
constexpr uint32_t kOwnedFlags = 3;
constexpr uint32_t kMaxProfession = 10;
constexpr uint32_t kEliteFlag = 0x4;
// Slot value that place() treats as a decline.
constexpr uint32_t kNoSlot = 0xFFFFFFFFu;

enum : uint32_t {
};

void RealUseTome(uint32_t item, uint32_t skill) { ItCliRequest73(item, skill); }
uint32_t RealPlace(uint32_t slot) { return ChCliSend42(slot); }
constexpr GmSkDialogServices kReal = {RealUseTome, RealPlace, ChCliSkillCaptureSend61, ChCliSkillCaptureSend60};
// Points at kReal unless GmSkDialogsSetServices swaps it; every dialog reads it at the moment it
// sends a request.
const GmSkDialogServices* s_services = &kReal;

// Returns 0 both for a missing child and for one already being destroyed, so callers need only a
// null test before sending to it.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// A chapter of 32 or more gives no bit, so any chapter-mask test fails for it; chapter 3 gives
// 0x8.
uint32_t ChapterBit(uint32_t skill) {
    const uint32_t chapter = GmSkChapter(ConstSkillGet(skill));
    return chapter < 32 ? 1u << chapter : 0;
}

// A null list yields a zeroed record, so callers see skill 0 as "nothing selected".
SkillRecord SelectionOf(HFrame list) {
    SkillRecord r = {};
    if (list)
        FrSend(list, kGmSkListGetSelection, {}, &r);
    return r;
}

// Adds one row; a flags value of kOwnedFlags marks the skill as already owned.
void AddSkill(HFrame list, uint32_t skill, uint32_t flags) {
    const SkillRecord r = {skill, flags};
    FrSend(list, kGmSkListAdd, &r);
}

// The professions' names for the captions; one beyond the table shows as
// none (professions come from the server).
const uint16_t* ProfessionName(uint32_t profession) {
    // Out-of-range professions fall back to row 0 instead of indexing past the table.
    if (profession >= ConstCharProfessionTable().Count())
        profession = 0;
    return TextEncodeString(ConstCharProfessionNameId(profession));
}

// Buttons along the bottom, right to left, of a fixed width; the area's
// bottom moves up by the taller.
void DockButtons(HFrame window, FrRect* area, std::initializer_list<int32_t> ids, float width) {
    // Each button docks into this copy of the area, and the area itself is only shortened once at
    // the end, by the tallest button. For example, buttons 24 and 28 high cut 28 off the area.
    FrRect strip = *area;
    float tallest = 0;
    for (int32_t id : ids)
        if (HFrame button = Live(window, id)) {
            // Width is fixed to the caller's value; the height comes back in outHeight.
            FrDockSize size = {kFrDockWidthFixed, width, 0, 0, 0, 0, 0};
            FrDock(button, 0x89, &strip, &size);
            tallest = std::max(tallest, size.outHeight);
        }
    FrRectInset(1, area, tallest);
}

// ---- Skill tome ------------------------------------------------------------

class CSkillTomeFrame : public UiClassWindow {
public:
    // The tome item id, passed back with the chosen skill in useTome and matched against
    // item-removed broadcasts.
    uint32_t item = 0;
    uint32_t profession = 0;
    // Kept as 0 or 1 so that Fill can compare it directly with the skill's elite bit.
    uint32_t elite = 0;

    HFrame List() const { return Live(frame, kGmSkTomeChildList); }

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const GmSkTomeRecord*>(create[0]);
        // Professions run 0 to kMaxProfession, and a tome with item 0 is rejected.
        ASSERT(record && record->item && record->profession <= kMaxProfession);
        item = record->item;
        profession = record->profession;
        // Normalises any nonzero elite value to 1.
        elite = record->elite ? 1 : 0;
        // Learn starts disabled; UpdateLearn enables it only once an unowned skill is selected.
        FrCreate(frame, 0x20100 | kFrStyleDisabled, kGmSkTomeChildLearn, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(58763)), nullptr);
        FrCreate(frame, 0x20100, kGmSkTomeChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(24)), nullptr);
        HFrame list = FrCreate(frame, 0, kGmSkTomeChildList, GmCtlSkListProc, 0, nullptr);
        FrSend(list, kGmSkListSetOptions, uint32_t(-3));
        FrSend(list, kGmSkListSetOwner, ChCliGetControlledAgentId());
        FrSend(list, kGmSkListSetKind, 2);
        // An elite tome gets one caption for every profession; otherwise the caption names the
        // profession.
        const uint16_t* caption =
            elite ? TextEncodeString(58898) : TextEncodeStringArgs(58899, 10, ProfessionName(profession), 0);
        FrSend(list, kGmSkListSetCaption, caption);
        FrCreate(frame, 0x100, kGmSkTomeChildText, CtlTextMlProc, uintptr_t(TextEncodeString(58764)), nullptr);
        // Runs after the list is created, because Fill finds the list through List(), which
        // returns 0 for a missing child. Registration follows, so every broadcast handled in
        // GmSkTomeProc reaches a filled list.
        Fill();
        for (uint32_t code : {kChCliEventProfessions.code, kSkillEventCopiesAdded.code, kSkillEventCopyGone.code, kAcctCliEventSkillUnlocked.code, kSkillEventInventory.code,
                              kAcctCliEventSkillsReplaced.code, kItCliEventItemRemoved.code})
            FrRegisterBroadcast(frame, code);
    }
    // Learn sends the request and closes the window, Cancel only destroys it, and a selection
    // change re-evaluates the Learn button.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmSkTomeChildLearn && n->code == kCtlBtnNotifyClicked.code)
            Learn();
        else if (n->childId == kGmSkTomeChildCancel && n->code == kCtlBtnNotifyClicked.code)
            FrDestroy(frame);
        else if (n->childId == kGmSkTomeChildList && n->code == kGmSkListNotifySelected.code)
            UpdateLearn();
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Half the font height is used as spacing between the text and the list.
        const float f = FrGetFontHeight(frame);
        FrRect area = {0, 0, r->clientWidth, r->clientHeight};
        // Docks the buttons first, so they take the bottom strip before the text and list share
        // what remains.
        DockButtons(frame, &area, {kGmSkTomeChildCancel, kGmSkTomeChildLearn}, 100);
        if (HFrame text = Live(frame, kGmSkTomeChildText))
            FrDock(text, 0x130, &area, nullptr);
        FrRectInset(0x10, &area, f / 2);
        FrRectInset(1, &area, f / 2);
        if (HFrame list = List())
            FrDock(list, 0x60, &area, nullptr);
    }

    // Rebuilds the list from scratch on each relevant broadcast. A row is kept only if the skill
    // is unlocked, matches the tome's profession and elite kind, and belongs to a chapter in the
    // chapter mask. The previous selection is restored by skill id.
    void Fill() {
        HFrame list = List();
        // The selection is read before Clear wipes it.
        const SkillRecord kept = SelectionOf(list);
        FrSend(list, kGmSkListClear);
        const ArrayBits* unlocked = AcctCliGetSkillBits();
        ASSERT(unlocked);
        const uint32_t chapters = MsCliGetChapterMask();
        const uint32_t rows = ConstSkillTable().Count();
        // Starts at 1, so row 0 is never listed.
        for (uint32_t skill = 1; skill < rows; ++skill) {
            if (!ArrayBitsTest(*unlocked, skill))
                continue;
            const ConstSkill::CSkill* s = ConstSkillGet(skill);
            // Compares the elite bit as 0 or 1 against elite; a non-elite tome skips every elite
            // skill and the reverse.
            if (s->profession != profession || ((s->flags & kEliteFlag) ? 1u : 0u) != elite ||
                !(chapters & ChapterBit(skill)))
                continue;
            AddSkill(list, skill, ChCliIsSkillListed(skill) ? kOwnedFlags : 0);
        }
        // Skill 0 means nothing was selected, so nothing is reselected.
        if (kept.skill)
            FrSend(list, kGmSkListSelect, kept.skill);
        UpdateLearn();
    }
    void UpdateLearn() {
        const SkillRecord s = SelectionOf(List());
        if (HFrame learn = Live(frame, kGmSkTomeChildLearn))
            FrEnable(learn, s.skill && !(s.flags & 0x2) ? 1 : 0);
    }
    void Learn() {
        const SkillRecord s = SelectionOf(List());
        // Learn is enabled only with a selection, so the click cannot arrive with skill 0.
        ASSERT(s.skill);
        s_services->useTome(item, s.skill);
        FrDestroy(frame);
    }
};

// ---- Placing dialog --------------------------------------------------------

constexpr int32_t kPlaceDesign[2] = {360, 340};
// Anchor sets for the form table: left-and-top, the same stretched to the right edge, and the two
// bottom corners.
constexpr uint32_t kTop = kFrFormLeft | kFrFormTop, kTopWide = kFrFormLeft | kFrFormRight | kFrFormTop;
constexpr uint32_t kBottomLeft = kFrFormLeft | kFrFormBottom, kBottomRight = kFrFormRight | kFrFormBottom;
// Lays out bar slot n as a 38x38 icon at x = 16 + 41n and y = 256. Slot 7 sits at x = 303 and ends
// at 341, inside the border that spans 8 to 352.
#define SLOT(n) {uint32_t(kGmSkPlaceChildFirstSlot + n), 16 + 41 * n, 256, 38, 38, kTop, 38, 38}
const FrFormTableRecord kPlaceForm[] = {
    {kGmSkPlaceChildTitle, 10, 6, 340, 22, kTopWide, 40, 18},
    {kGmSkPlaceChildLearned, 10, 30, 340, 18, kTopWide, 40, 18},
    {kGmSkPlaceChildCard, 10, 50, 340, 150, kTopWide, 200, 120},
    {kGmSkPlaceChildNoRoom, 10, 202, 340, 18, kTopWide, 40, 18},
    {kGmSkPlaceChildLater, 10, 220, 340, 18, kTopWide, 40, 18},
    {kGmSkPlaceChildBorder, 8, 250, 344, 50, kTop, 344, 50},
    SLOT(0), SLOT(1), SLOT(2), SLOT(3), SLOT(4), SLOT(5), SLOT(6), SLOT(7),
    {kGmSkPlaceChildEquip, 10, 306, 140, 28, kBottomLeft, 80, 24},
    {kGmSkPlaceChildCancel, 210, 306, 140, 28, kBottomRight, 80, 24},
};
#undef SLOT

class CSkillPlaceDialog : public UiClassWindow {
public:
    // The index of the pressed bar slot, or -1 before any press. Equip is enabled only after a
    // press sets it.
    int32_t chosen = -1;
    uint32_t skill = 0;

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const GmSkPlaceRecord*>(create[0]);
        ASSERT(record);
        skill = record->skill;
        // The owned flag picks between two text sets and two layout forms, and only an owned skill
        // gets the Later line.
        const bool owned = record->owned != 0;
        FrAddHandler(frame, CtlDefDialogProc, 0);
        auto text = [this](int32_t id, const wchar_t* name, uint32_t textId) {
            return FrCreate(frame, 0, id, CtlTextProc, uintptr_t(TextEncodeString(textId)), name);
        };
        FrSetFont(text(kGmSkPlaceChildTitle, L"TxtTitle", 870), 8);
        text(kGmSkPlaceChildLearned, L"TxtLearned", owned ? 871 : 56176);
        HFrame card = FrCreate(frame, 0, kGmSkPlaceChildCard, GmCtlSkCardProc, 0, L"SkillInfo");
        FrAddHandler(card, UiPanelSkinProc, 0);
        FrSend(card, kGmSkCardSetOwner, ChCliGetControlledAgentId());
        FrSend(card, kGmSkCardSetSkill, skill);
        text(kGmSkPlaceChildNoRoom, L"TxtNoRoom", owned ? 872 : 56177);
        if (owned)
            text(kGmSkPlaceChildLater, L"TxtLater", 873);
        FrCreate(frame, 0x24000 | kFrStyleDisabled, kGmSkPlaceChildEquip, UiCtlButtonProc,
                 uintptr_t(TextEncodeString(owned ? 874 : 56175)), L"BtnEquip");
        FrCreate(frame, 0x20000, kGmSkPlaceChildCancel, UiCtlButtonProc, uintptr_t(TextEncodeString(owned ? 875 : 24)),
                 L"BtnCancel");
        HFrame border = FrCreate(frame, 0, kGmSkPlaceChildBorder, UiPanelSkinProc, 0, L"IconBorder");
        // Clears every mouse flag on the border, so it only frames the slots.
        FrMouseSetFlags(border, 0, 0xFFFFFFFFu);
        // The preview has no row in the form table; the slot-press handler places it by hand below
        // the chosen slot and shows it there.
        HFrame preview = FrCreate(frame, kFrStyleHidden, kGmSkPlaceChildPreview, GmCtlSkImageProc, 0, nullptr);
        FrSend(preview, kGmSkImageSetSkill, skill);
        FrSetPriority(preview, 2);
        for (uint32_t slot = 0; slot < 8; ++slot) {
            wchar_t name[16];
            swprintf(name, 16, L"SkillIcon%u", slot + 1);
            FrCreate(frame, 0, kGmSkPlaceChildFirstSlot + int32_t(slot), GmSkillPlaceSlotProc, 0, name);
        }
        // Fills the slot icons before the layout table is applied and before bar-change broadcasts
        // are registered.
        RefreshSlots();
        const wchar_t* form = owned ? L"GmSkillPlace" : L"GmSkillPlace-NotOwned";
        FrSetLayoutTable(frame, form, kPlaceDesign, uint32_t(std::size(kPlaceForm)), kPlaceForm);
        FrRegisterBroadcast(frame, kSkillEventBarChanged.code);
    }
    // Cancel goes through FrClose instead of FrDestroy, so the decline is sent from here with
    // kNoSlot.
    void OnMayClose(uint32_t*) override { s_services->place(kNoSlot); }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmSkPlaceChildEquip && n->code == kCtlBtnNotifyClicked.code) {
            // Equip is created disabled and enabled only together with setting chosen, so chosen
            // is at least 0 here.
            ASSERT(chosen >= 0);
            s_services->place(uint32_t(chosen));
            FrDestroy(frame);
            return;
        }
        if (n->childId == kGmSkPlaceChildCancel && n->code == kCtlBtnNotifyClicked.code) {
            FrClose(frame);
            return;
        }
        // Only presses on children 9 through 16, the eight slots, reach the code below.
        if (n->code != kFrNotifyPressed.code || n->childId < kGmSkPlaceChildFirstSlot ||
            n->childId >= kGmSkPlaceChildFirstSlot + 8)
            return;
        const int32_t slot = n->childId - kGmSkPlaceChildFirstSlot;
        // Pressing the slot already chosen changes nothing.
        if (slot == chosen)
            return;
        HFrame icon = n->frame;
        FrSend(icon, kGmSkImageCover, 1);
        HFrame preview = Live(frame, kGmSkPlaceChildPreview);
        ASSERT(preview);
        Vec2 at = {}, size = {};
        FrGetPlacementInfo(icon, &at, &size, nullptr, nullptr);
        // Places the preview two units below the pressed icon, at the icon's own size.
        FrSetRect(preview, {at.x, at.y + size.y + 2.0f}, size);
        FrShow(preview, 1);
        // Uncovers the previously chosen slot, if any, so only one slot is covered at a time.
        if (chosen >= 0)
            if (HFrame old = Live(frame, kGmSkPlaceChildFirstSlot + chosen))
                FrSend(old, kGmSkImageCover, 0);
        if (HFrame equip = Live(frame, kGmSkPlaceChildEquip))
            FrEnable(equip, 1);
        chosen = slot;
    }
    void RefreshSlots() {
        // With no controlled agent, every slot shows skill 0.
        const AgentId me = ChCliGetControlledAgentId();
        for (uint32_t slot = 0; slot < 8; ++slot) {
            uint32_t barSkill = 0, copy = 0;
            if (me)
                ChCliGetSkillBarSlot(me, slot, &barSkill, &copy);
            if (HFrame icon = Live(frame, kGmSkPlaceChildFirstSlot + int32_t(slot)))
                FrSend(icon, kGmSkImageSetSkill, barSkill < ConstSkillTable().Count() ? barSkill : 0);
        }
    }
};

// ---- Capture dialog --------------------------------------------------------

class CSkillCaptureDialog : public UiClassWindow {
public:
    HFrame List() const { return Live(frame, kGmSkCaptureChildList); }

    void OnCreate(const uintptr_t* create) override {
        const auto* record = reinterpret_cast<const GmSkCaptureRecord*>(create[0]);
        ASSERT(record);
        // Both buttons are created enabled here; UpdateCapture later enables or disables Capture
        // according to the selection.
        FrCreate(frame, 0x220000, kGmSkCaptureChildCapture, UiCtlButtonProc, uintptr_t(TextEncodeString(863)), nullptr);
        FrCreate(frame, 0x220000, kGmSkCaptureChildDecline, UiCtlButtonProc, uintptr_t(TextEncodeString(864)), nullptr);
        HFrame agents = FrCreate(frame, 0, kGmSkCaptureChildAgents, CtlFrameListProc, 0, nullptr);
        // The offer is the server's: counts without their ids offer nothing.
        const uint32_t agentCount = record->agents ? record->agentCount : 0;
        const uint32_t skillCount = record->skills ? record->skillCount : 0;
        // Logs only when a count was dropped because its id array was null.
        if (agentCount != record->agentCount || skillCount != record->skillCount)
            LogPrintfA(2, "GmSkCaptureProc(): %u agents and %u skills without their ids", record->agentCount,
                       record->skillCount);
        for (uint32_t i = 0; i < agentCount; ++i) {
            const wchar_t* name = ChCliGetAgentName(record->agents[i]);
            // A missing or invalid name is replaced by text 1, so each agent still gets a row.
            const uint16_t* text = name && TextIsValid(reinterpret_cast<const uint16_t*>(name))
                                       ? reinterpret_cast<const uint16_t*>(name)
                                       : TextEncodeString(1);
            // The item id is the agent's index in the offer.
            CtlFrameListAddItem(agents, int32_t(i), {0x80000, CtlTextMlProc, uintptr_t(text)});
        }
        HFrame list = FrCreate(frame, 0, kGmSkCaptureChildList, GmCtlSkListProc, 0, nullptr);
        FrSend(list, kGmSkListSetOptions, 0);
        const AgentId me = ChCliGetControlledAgentId();
        FrSend(list, kGmSkListSetOwner, me);
        FrSend(list, kGmSkListSetKind, 0);
        // A nonzero secondary profession selects the two-profession caption; otherwise only the
        // primary profession is named.
        const uint32_t primary = ChCliGetPrimaryProfession(me), secondary = ChCliGetSecondaryProfession(me);
        const uint16_t* caption =
            secondary ? TextEncodeStringArgs(868, 10, ProfessionName(primary), 11, ProfessionName(secondary), 0)
                      : TextEncodeStringArgs(869, 10, ProfessionName(primary), 0);
        FrSend(list, kGmSkListSetCaption, caption);
        HFrame title = FrCreate(frame, 0, kGmSkCaptureChildTitle, CtlTextMlProc, uintptr_t(TextEncodeString(861)), nullptr);
        FrSetFont(title, 8);
        uint32_t offered = 0, fresh = 0;
        for (uint32_t i = 0; i < skillCount; ++i) {
            const uint32_t skill = record->skills[i];
            // Skill 0 and ids past the table are logged and left out, and they count as neither
            // offered nor fresh.
            if (!skill || skill >= ConstSkillTable().Count()) {
                LogPrintfA(2, "GmSkCaptureProc(): skill %u has no row; not offered", skill);
                continue;
            }
            ++offered;
            const bool owned = ChCliIsSkillListed(skill) != 0;
            fresh += owned ? 0 : 1;
            AddSkill(list, skill, owned ? kOwnedFlags : 0);
        }
        // Picks the state text from three cases: nothing offered, at least one skill not yet
        // owned, or every offered skill owned.
        const uint32_t state = !offered ? 867 : fresh ? 865 : 866;
        FrCreate(frame, 0, kGmSkCaptureChildState, CtlTextMlProc, uintptr_t(TextEncodeString(state)), nullptr);
        UpdateCapture();
        FrRegisterBroadcast(frame, kSkillEventCopiesAdded.code);
        FrRegisterBroadcast(frame, kChCliEventCaptureEnded.code);
    }
    // Closing by any route other than the two buttons still answers the offer with a decline.
    void OnMayClose(uint32_t*) override { s_services->decline(); }
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmSkCaptureChildCapture && n->code == kCtlBtnNotifyClicked.code) {
            const SkillRecord s = SelectionOf(List());
            // Capture is enabled only with a selection, so skill 0 is not expected here.
            ASSERT(s.skill);
            s_services->capture(s.skill);
            FrDestroy(frame);
        } else if (n->childId == kGmSkCaptureChildDecline && n->code == kCtlBtnNotifyClicked.code) {
            s_services->decline();
            FrDestroy(frame);
        } else if (n->childId == kGmSkCaptureChildList && n->code == kGmSkListNotifySelected.code) {
            UpdateCapture();
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        // Skips layout while the client area is empty in either direction.
        if (!(r->clientWidth > 0 && r->clientHeight > 0))
            return;
        const float f = FrGetFontHeight(frame);
        FrRect area = {0, 0, r->clientWidth, r->clientHeight};
        DockButtons(frame, &area, {kGmSkCaptureChildDecline, kGmSkCaptureChildCapture}, 120);
        if (HFrame state = Live(frame, kGmSkCaptureChildState))
            FrDock(state, 0x114, &area, nullptr);
        // Leaves a full font height between the state line and the title.
        FrRectInset(0x10, &area, f);
        if (HFrame title = Live(frame, kGmSkCaptureChildTitle))
            FrDock(title, 0x114, &area, nullptr);
        FrRect indented = area;
        // The agent list is indented 20 from the left of the area; its docked height is then taken
        // off the full area.
        FrRectInset(4, &indented, 20);
        FrDockSize agentsSize = {};
        if (HFrame agents = Live(frame, kGmSkCaptureChildAgents))
            FrDock(agents, 0x114, &indented, &agentsSize);
        // Treats a negative or unset height as 0, so the area is never grown by this step.
        FrRectInset(0x10, &area, std::max(agentsSize.outHeight, 0.0f));
        FrRectInset(0x10, &area, f);
        if (HFrame list = List())
            FrDock(list, 0x60, &area, nullptr);
    }

    // Enables Capture only for a selected skill that is not owned (flag 0x1) and whose chapter is
    // in the chapter mask. When only the chapter blocks the skill, a tip names the skill and its
    // chapter; otherwise any tip is cleared.
    void UpdateCapture() {
        const SkillRecord s = SelectionOf(List());
        HFrame button = Live(frame, kGmSkCaptureChildCapture);
        if (!button)
            return;
        const bool chapterOk = s.skill && (MsCliGetChapterMask() & ChapterBit(s.skill));
        FrEnable(button, s.skill && !(s.flags & 0x1) && chapterOk ? 1 : 0);
        if (s.skill && !chapterOk) {
            const uint32_t chapter = GmSkChapter(ConstSkillGet(s.skill));
            const uint16_t* chapterName =
                chapter < ConstChapterTable().Count() ? TextEncodeString(ConstChapterNameId(chapter)) : TextEncodeString(1);
            const uint16_t* tip = TextEncodeStringArgs(71304, 10, TextEncodeString(ConstSkillGet(s.skill)->nameId), 11,
                                                       chapterName, 0);
            uint32_t length = 0;
            // Counts 16-bit units up to the terminator; the size passed includes the terminator,
            // so a 5-unit tip passes 12 bytes.
            while (tip[length])
                ++length;
            FrSetTip(button, 0, UiTipTextProc, tip, (length + 1) * sizeof(uint16_t));
        } else {
            FrClearTip(button);
        }
    }
    void OnSkillGained(uint32_t skill) {
        HFrame list = List();
        uint32_t count = 0;
        // Only skills inside the table are looked up; count stays 0 otherwise.
        if (list && skill < ConstSkillTable().Count())
            FrSend(list, kGmSkListCount, skill, &count);
        // Swaps an offered row for an owned one, so a skill gained while the dialog is open can no
        // longer be captured. Skills not on offer are ignored.
        if (count) {
            FrSend(list, kGmSkListRemove, skill);
            AddSkill(list, skill, kOwnedFlags);
        }
        UpdateCapture();
    }
};

}  // namespace

// Null restores the real senders, so tests can undo their recorders.
void GmSkDialogsSetServices(const GmSkDialogServices* services) { s_services = services ? services : &kReal; }

uintptr_t GmSkTomeProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Closes the tome when the controlled agent's professions change so that neither matches the
    // tome's profession. Events about other agents are ignored.
    case kChCliEventProfessions.code: {
        const ChCliProfessionsEvent* record = FrWParam(kChCliEventProfessions, w);
        const CSkillTomeFrame* tome = UiCtlInstanceGetObject<CSkillTomeFrame>(m);
        const AgentId me = ChCliGetControlledAgentId();
        if (record && me && record->agent == me && tome->profession != record->primary &&
            tome->profession != record->secondary)
            FrDestroy(m->frame);
        return 0;
    }
    case kSkillEventCopiesAdded.code:
    case kSkillEventCopyGone.code:
    case kAcctCliEventSkillUnlocked.code:
    case kSkillEventInventory.code:
    case kAcctCliEventSkillsReplaced.code:
        // Each of these broadcasts can change ownership, unlocks or chapters, so the list is
        // rebuilt.
        UiCtlInstanceGetObject<CSkillTomeFrame>(m)->Fill();
        return 0;
    case kItCliEventItemRemoved.code: {
        const ItCliPlaceEvent* record = FrWParam(kItCliEventItemRemoved, w);
        // Closes only when the removed item is this tome's own item.
        if (record && record->item == UiCtlInstanceGetObject<CSkillTomeFrame>(m)->item)
            FrDestroy(m->frame);
        return 0;
    }
    default:
        // Codes at or above kFrFirstControlCode go to the default proc; lower codes are dispatched
        // to the window object.
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CSkillTomeFrame>(m, w, l);
    }
}

uintptr_t GmSkPlaceProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kSkillEventBarChanged.code) {
        const AgentId* agent = FrWParam(kSkillEventBarChanged, w);
        const AgentId me = ChCliGetControlledAgentId();
        // Refreshes only for the controlled agent's own bar; changes to other agents' bars are
        // ignored.
        if (agent && me && *agent == me)
            UiCtlInstanceGetObject<CSkillPlaceDialog>(m)->RefreshSlots();
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CSkillPlaceDialog>(m, w, l);
}

uintptr_t GmSkCaptureProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kSkillEventCopiesAdded.code:
        if (const SkillInventoryEvent* record = FrWParam(kSkillEventCopiesAdded, w))
            UiCtlInstanceGetObject<CSkillCaptureDialog>(m)->OnSkillGained(record->skill);
        return 0;
    // The capture offer is over, so the dialog is destroyed without sending a decline.
    case kChCliEventCaptureEnded.code:
        FrDestroy(m->frame);
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CSkillCaptureDialog>(m, w, l);
    }
}

uintptr_t GmSkillPlaceSlotProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->base = GmCtlSkImageProc;
        return 0;
    case kFrCodeCreate.code:
        FrSetTipPlacement(m->frame, 12, 3, {-4.0f, -4.0f});
        break;
    case kGmSkImageSetSkill.code:
        if (w) {
            // A nonzero skill gets a tooltip at the controlled agent's own rank. Zero clears the
            // tip, and the message then goes on to the image as well.
            const GmTipSkillRecord tip = {FrWParam(kGmSkImageSetSkill, w), 0, kGmTipSkillAtOwnRank, ChCliGetControlledAgentId(), 0};
            FrSetTip(m->frame, 0, GmTipSkillProc, &tip, sizeof tip);
        } else {
            FrClearTip(m->frame);
        }
        break;
    case kFrCodeMouseOver.code:
        FrSetPriority(m->frame, w ? 1 : 0);
        FrClearContent(m->frame);
        break;
    case kFrCodePaint.code:
        if (w && FrIsMouseOver(m->frame)) {
            // Grown by a tenth of the size on every side while the pointer is over it.
            FrPaintInfo grown = *FrWParam(kFrCodePaint, w);
            // A 38-unit icon grows by 3.8 on each side and is painted 45.6 wide.
            const float dx = grown.width * 0.1f, dy = grown.height * 0.1f;
            grown.own = {grown.own.x0 - dx, grown.own.y0 - dy, grown.own.x1 + dx, grown.own.y1 + dy};
            grown.width += 2 * dx;
            grown.height += 2 * dy;
            return FrDefProc(m, uintptr_t(&grown), l);
        }
        break;
    default:
        break;
    }
    return FrDefProc(m, w, l);
}
