/*
 * Shows a window where the user picks the player or a hero, then sees and edits that agent's skill
 * pool, attribute points and secondary profession. CDeckBuilderFrame creates the roster,
 * profession drop list, templates menu, label, divider, attribute header and pool panel. When the
 * roster selection changes, it pushes the agent to those children with kGmDeckSetAgent.
 * CDeckSkillPool fills its skill list from GmDeckBuilderPool and keeps each agent's selection in
 * the game context. It switches between the pool (list, bar, hints) and a scroll view of bar
 * descriptions (CDeckSkillBarList) as kPrefPoolView changes. Each panel registers for broadcasts;
 * its proc filters them by agent and refreshes.
 */
#include "GmDeckBuilder.h"
#include "AcctCliApi.h"
#include "Attrib.h"
#include "AttribList.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliCommand.h"
#include "ChCliHero.h"
#include "ChCliQuery.h"
#include "ChCliSkillBar.h"
#include "CommCli.h"
#include "ConstChar.h"
#include "ConstSealedDeck.h"
#include "ConstSkill.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrImgList.h"
#include "FrMouse.h"
#include "FrNonclient.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmContext.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkList.h"
#include "GmPosseRoster.h"
#include "GmSkBar.h"
#include "GmSkHelpers.h"
#include "Handle.h"
#include "Log.h"
#include "MsCli.h"
#include "PrApi.h"
#include "Templates.h"
#include "TextApi.h"
#include "UiArt.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include "UiGroup.h"
#include <algorithm>

// The deck builder: its window, the pool panel, the attribute header, the
// list of the bar's skills with their descriptions and the view toggle.

namespace {

// Value GmDeckBuilderSubstitute compares GmSkLinkedSkill's result against to mean the skill has no
// linked skill.
constexpr uint32_t kNoSkill = kConstSkillCount;
// A skill with this flag bit is kept as it is by GmDeckBuilderSubstitute, even when it has a
// linked skill.
constexpr uint32_t kFlagVariant = 0x400000;
// A skill with either bit set is left out of a hero's pool.
constexpr uint32_t kHeroExcluded = 0x80000 | 0x2000000;
// Elite skills of the secondary profession are left out of a sealed pool unless the deck is open.
constexpr uint32_t kEliteFlag = 0x4;
// PrGetFlag indices. Nonzero kPrefPoolView means the pool is shown and the bar description view is
// hidden. kPrefAttribHint is cleared when the window opens with its attribute header visible.
constexpr uint32_t kPrefAttribsOpen = 11, kPrefPoolView = 12, kPrefAttribHint = 49;
// Sealed settings read on a sealed map: the seed, the count, and five class flags at consecutive
// indices from kPrefSealedClass0.
constexpr uint32_t kPrefSealedSeed = 34, kPrefSealedCount = 35, kPrefSealedClass0 = 73;
constexpr uint32_t kLabelColour = 0xFFFFEAB8u;
// A sealed deck picked as unrestricted opens to every profession only while it holds at most this
// many skills.
constexpr uint32_t kUnrestrictedDeckMax = 1000;

// Returns 0 for a missing child or one being destroyed, so every caller treats a dying child as
// absent and never sends to it.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// The value the drop list keeps for its item at index.
uint32_t ValueAt(HFrame list, uint32_t index) {
    // The index goes in as first, and the drop list answers by writing the item's value into
    // second.
    FrCodePair pair = {index, 0};
    FrSend(list, kCtlDropListGetValue, &pair);
    return uint32_t(pair.second);
}

// On a map that passes this test, added skills go through GmDeckBuilderSubstitute before entering
// the pool.
bool VariantMap() { return (MsCliGetMapFlags() & 0x40000) || MsCliGetMapType() == 4; }
bool KindFive() { return MsCliIsMapKind5() != 0; }
// Dragging into the pool, dropping onto the window and changing the secondary profession are
// allowed only while this is false.
bool InInstance() { return MsCliGetMissionMap() == 1; }
// Agent 0 is never a hero; any other agent counts only while the character client holds a hero
// record for it.
bool IsHero(AgentId agent) { return agent && ChCliFindHeroByAgent(agent) != nullptr; }

// Falls back to string 3 when the agent is 0, has no name, or its name fails TextIsValid.
const uint16_t* AgentNameOf(AgentId agent) {
    const wchar_t* name = agent ? ChCliGetAgentName(agent) : nullptr;
    const auto* text = reinterpret_cast<const uint16_t*>(name);
    return text && TextIsValid(text) ? text : TextEncodeString(3);
}

// A profession past the table is named as row 0.
const uint16_t* ProfessionName(uint32_t profession) {
    if (profession >= ConstCharProfessionTable().Count())
        profession = 0;
    return TextEncodeString(ConstCharProfessionNameId(profession));
}

// The deck builder's slot of an agent in the in-game context: 0 the
// player, 1 to 7 the heroes in the character client's order; 8 none.
uint32_t SlotOf(AgentId agent) {
    if (!agent)
        return kGmDeckChoices;
    if (agent == ChCliGetControlledAgentId())
        return 0;
    // Hero slots start at 1 and follow ChCliNextHero's order. Once slot reaches kGmDeckChoices the
    // loop stops, so later heroes get no slot and nothing is saved for them.
    uint32_t index = 0, slot = 1;
    while (const ChCliHeroRecord* hero = ChCliNextHero(&index)) {
        if (slot >= kGmDeckChoices)
            break;
        if (hero->agent == agent)
            return slot;
        ++slot;
    }
    return kGmDeckChoices;
}

// ---- View toggle -----------------------------------------------------------

HFrameImageList s_toggleImages;

// Holds no state; the toggle's behaviour is all in GmDeckViewToggleProc.
class CDeckViewToggle : public UiClassWindow {};

// ---- Bar description rows --------------------------------------------------

class CDeckSkillBarList : public UiClassWindow {
public:
    // With agent 0, every row shows the empty-slot text and unranked images.
    AgentId agent = 0;

    // Children 0 to 7 are the slot images and 8 to 15 the text of the same slots, so a slot's text
    // id is its image id plus 8. Refresh and Rows both rely on that pairing.
    void OnCreate(const uintptr_t*) override {
        for (int32_t slot = 0; slot < 8; ++slot)
            FrCreate(frame, 0x300, slot, GmCtlSkImageProc, 0, nullptr);
        for (int32_t slot = 0; slot < 8; ++slot)
            FrCreate(frame, 0x300, 8 + slot, CtlTextMlProc, 0, nullptr);
        for (uint32_t code : {kChCliEventAttribRow.code, kSkillEventBarChanged.code, kChCliEventTitle.code, kPrEvtFlagChanged.code})
            FrRegisterBroadcast(frame, code);
        Refresh();
    }
    // A link with value 1 in any row's text sets kPrefPoolView. The pool panel answers the flag
    // change by switching back to the pool.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId >= 8 && n->childId < 16 && n->code == kCtlTextMlNotifyLink.code &&
            FrWParam(kCtlTextMlNotifyLink, n) == 1)
            PrSetFlag(kPrefPoolView, 1);
    }
    // For each slot, sends the agent and skill to the image. The text is the skill's coloured name
    // with its description at the agent's attribute rank. An empty slot gets a placeholder string
    // instead. Everything is wrapped in grey.
    void Refresh() {
        for (int32_t slot = 7; slot >= 0; --slot) {
            uint32_t skill = 0, copy = 0;
            if (agent)
                ChCliGetSkillBarSlot(agent, uint32_t(slot), &skill, &copy);
            // A skill id outside the table is treated as an empty slot.
            if (skill >= ConstSkillTable().Count())
                skill = 0;
            if (HFrame image = Live(frame, slot)) {
                FrSend(image, kGmSkImageSetAgent, agent);
                FrSend(image, kGmSkImageSetSkill, skill);
            }
            const uint16_t* body;
            if (skill) {
                const uint16_t* name = TextEncodeConcat(
                    TextEncodeConcat(TextEncodeStringArgs(8, 7, L"<c=@Label>", 0),
                                     TextEncodeString(ConstSkillGet(skill)->nameId)),
                    TextEncodeStringArgs(8, 7, L"</c>", 0));
                // Without an agent there is no rank to read, so the unranked description is used.
                const uint16_t* description =
                    agent ? GmSkDescribeAtRank(skill, GmSkGetAttributeRank(skill, agent)) : GmSkDescribe(skill);
                body = TextEncodeStringArgs(58889, 10, name, 11, description, 0);
            } else {
                // Kind-five maps use a different empty-slot text.
                body = TextEncodeString(KindFive() ? 78940 : 58888);
            }
            const uint16_t* text = TextEncodeConcat(TextEncodeConcat(TextEncodeStringArgs(8, 7, L"<c=#B0B0B0>", 0), body),
                                                    TextEncodeStringArgs(8, 7, L"</c>", 0));
            if (HFrame t = Live(frame, 8 + slot))
                CtlTextMlSetText(t, text);
        }
        // New text can change the rows' heights, so the size is invalidated and layout requested,
        // and Rows runs again.
        FrInvalidateSize(frame);
        FrRequestLayout(frame);
    }
    // Rows from the top, a font height apart: the icon, then the text
    // beside it; a row is as high as the taller. Measured (place false)
    // or placed in a client area of that height.
    float Rows(float width, float height, bool place) {
        const float f = FrGetFontHeight(frame);
        // The icon is square, three font heights plus 4. With f = 10 it is 34 wide, the text
        // starts at x = 36.5, and a width of 200 leaves 163.5 for the text.
        const float edge = f * 3 + 4;
        const float x = edge + f * 0.25f;
        const float textWidth = std::max(width - x, 1.0f);
        // top moves downward from height; a rect's origin is its lower corner, so each child is
        // placed at top minus its own height.
        float top = height;
        for (int32_t slot = 0; slot < 8; ++slot) {
            top -= f;
            float textHeight = 0;
            HFrame image = Live(frame, slot);
            if (place && image)
                FrSetRect(image, {0, top - edge}, {edge, edge});
            if (HFrame text = Live(frame, 8 + slot)) {
                Vec2 measured = {};
                FrMeasure(&measured, text, {textWidth, 0});
                textHeight = measured.y;
                if (place)
                    FrSetRect(text, {x, top - textHeight}, {textWidth, textHeight});
            }
            // A row takes the taller of icon and text; a missing image counts as 0.
            top -= std::max(image ? edge : 0.0f, textHeight);
        }
        // When measuring, height is 0 and top goes negative, so height minus top is the total
        // used. For example, eight rows with f = 10 and 34-high icons taller than their text use 8
        // × 44 = 352.
        return height - top;
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override { Rows(r->clientWidth, r->clientHeight, true); }
    // The width is taken as offered, and the height is the rows' sum.
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, Rows(m->availableWidth, 0, false)}; }
};

// ---- Attribute header ------------------------------------------------------

class CDeckAttribHeader : public UiClassWindow {
public:
    AgentId agent = 0;

    // Child 0 is the attribute list and child 1 its group header; both start from
    // kPrefAttribsOpen.
    void OnCreate(const uintptr_t*) override {
        HFrame list = FrCreate(frame, 0x1300, 0, AttribListProc, 0, nullptr);
        FrShow(list, PrGetFlag(kPrefAttribsOpen) ? 1 : 0);
        HFrame header = FrCreate(frame, 0x300, 1, UiCtlGroupHeaderProc, 0, nullptr);
        FrSend(header, kUiGroupHeaderSetOpen, PrGetFlag(kPrefAttribsOpen));
        RenewTitle();
        for (uint32_t code : {kChCliEventAttribPoints.code, kChCliEventAttribTotal.code, kPrEvtFlagChanged.code})
            FrRegisterBroadcast(frame, code);
    }
    // Opening or closing the header only writes the preference. The list is shown or hidden when
    // kPrEvtFlagChanged comes back to GmDeckAttribHeaderProc.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == 1 && n->code == kUiGroupHeaderNotifyOpen.code)
            PrSetFlag(kPrefAttribsOpen, FrWParam(kUiGroupHeaderNotifyOpen, n) ? 1 : 0);
    }
    // The title carries the agent's points and points total, each clamped below at 0. With no
    // agent it is string 3.
    void RenewTitle() {
        const uint16_t* title =
            agent ? TextEncodeStringArgs(57737, 1, uint32_t(std::max(ChCliAttribGetPoints(agent), 0)), 2,
                                         uint32_t(std::max(ChCliAttribGetPointsTotal(agent), 0)), 0)
                  : TextEncodeString(3);
        if (HFrame header = Live(frame, 1))
            FrSend(header, kUiGroupHeaderSetName, title);
    }
    // Runs for every value, so setting the same agent still renews the title and resends it to the
    // list.
    void SetAgent(AgentId value) {
        agent = value;
        RenewTitle();
        if (HFrame list = Live(frame, 0))
            FrSend(list, kAttribListSetAgent, agent);
    }
    // When placing, docks the header and then the list into rest. When measuring, FrDockMeasure
    // adds them into total instead. The list counts only while shown, so a closed header measures
    // as the header alone.
    void Dock(float w, float h, bool place, Vec2* total) {
        FrRect rest = {0, 0, w, h};
        HFrame header = Live(frame, 1), list = Live(frame, 0);
        if (place) {
            if (header)
                FrDock(header, 0x130, &rest, nullptr);
            if (list && FrIsShown(list))
                FrDock(list, 0x114, &rest, nullptr);
            return;
        }
        if (header)
            FrDockMeasure(header, 0x130, &rest, total, nullptr);
        if (list && FrIsShown(list))
            FrDockMeasure(list, 0x114, &rest, total, nullptr);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override { Dock(r->clientWidth, r->clientHeight, true, nullptr); }
    void OnMeasure(const FrMeasureRecord* m) override {
        Vec2 total = {0, 0};
        Dock(m->availableWidth, m->availableHeight, false, &total);
        *m->size = total;
    }
};

// ---- Pool panel ------------------------------------------------------------

class CDeckSkillPool : public UiClassWindow {
public:
    AgentId agent = 0;
    // seed 0 means no sealed deck. It is read from preferences on a sealed map at creation, then
    // replaced by kChCliEventPrefsChanged or kGmSkListEvtSealedPick.
    GmDeckSealed sealed = {};

    HFrame List() const { return Live(frame, kGmDeckPoolChildList); }

    void OnCreate(const uintptr_t*) override {
        HFrame toggle = FrCreate(frame, 0x100, kGmDeckPoolChildToggle, GmDeckViewToggleProc, 0, nullptr);
        FrSetPriority(toggle, 1);
        // The toggle is checked when the bar description view is chosen, which is the inverse of
        // the pool flag.
        FrSend(toggle, kCtlBtnSetChecked, PrGetFlag(kPrefPoolView) ? 0 : 1);
        const CtlViewChild content = {0, GmDeckSkillBarListProc, 0};
        // The scroll view creates a CDeckSkillBarList as its content; SetAgent reaches it through
        // CtlViewGetContent.
        FrCreate(frame, 0x20000, kGmDeckPoolChildView, UiCtlScrollViewProc, uintptr_t(&content), nullptr);
        FrCreate(frame, 0x11100, kGmDeckPoolChildBar, GmSkBarProc, 0, nullptr);
        HFrame list = FrCreate(frame, 0x1100, kGmDeckPoolChildList, GmCtlSkListProc, 0, nullptr);
        FrSend(list, kGmSkListSetKind, 1);
        const uint32_t map = MsCliGetMapId();
        // kMsCliNoMap is excluded before the sealed test.
        if (map != kMsCliNoMap && ConstSealedDeckIsSealedMap(map)) {
            sealed.seed = PrGetNumber(kPrefSealedSeed);
            sealed.count = PrGetNumber(kPrefSealedCount);
            for (uint32_t i = 0; i < 5; ++i)
                sealed.classes[i] = PrGetFlag(kPrefSealedClass0 + i);
        }
        if (sealed.seed)
            CommCliShowMessage(10, TextEncodeString(82871));
        // Fill runs first, so the empty hint already exists when UpdateVisibility decides whether
        // the list is shown.
        Fill();
        UpdateMissionHint();
        UpdateVisibility();
        const uint32_t events[] = {kChCliEventProfessions.code,   kSkillEventCopiesAdded.code,      kSkillEventBarChanged.code, kSkillEventInventory.code,
                                   kSkillEventCopyGone.code,     kChCliEventPrefsChanged.code, kAcctCliEventSkillUnlocked.code, kAcctCliEventSkillsReplaced.code,
                                   kPrEvtFlagChanged.code,      kGmSkListEvtSealedPick.code};
        for (uint32_t code : events)
            FrRegisterBroadcast(frame, code);
    }
    // The toggle click only flips the preference; the rest of the switch happens in OnEvent on
    // kPrEvtFlagChanged. The list's destruction saves its selection. A drag-size query is answered
    // with the bar's slot size. A drag is allowed only outside instances; inside one, allow is
    // left unchanged.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kGmDeckPoolChildToggle && n->code == kCtlBtnNotifyClicked.code) {
            PrSetFlag(kPrefPoolView, PrGetFlag(kPrefPoolView) ? 0 : 1);
            return;
        }
        if (n->childId != kGmDeckPoolChildList)
            return;
        if (n->code == kFrNotifyDestroyed.code) {
            SaveState();
        } else if (n->code == kGmSkListNotifyDragSize.code) {
            float* size = FrLParam(kGmSkListNotifyDragSize, n);
            ASSERT(size);
            if (HFrame bar = Live(frame, kGmDeckPoolChildBar))
                FrSend(bar, kGmSkBarGetSlotSize, {}, size);
        } else if (n->code == kGmSkListNotifyMayDrag.code) {
            uint32_t* allow = FrLParam(kGmSkListNotifyMayDrag, n);
            if (allow && !InInstance())
                *allow = 1;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        const float w = r->clientWidth, h = r->clientHeight;
        FrRect rest = {0, 0, w, h};
        HFrame toggle = Live(frame, kGmDeckPoolChildToggle);
        Vec2 toggleSize = {};
        if (toggle)
            FrMeasure(&toggleSize, toggle, {0, 0});
        HFrame bar = Live(frame, kGmDeckPoolChildBar);
        if (bar && FrIsShown(bar)) {
            // The bar is docked within a rect of half the client height, so it never takes more
            // than half.
            FrRect lower = {0, 0, w, h / 2};
            FrDockSize size = {};
            FrDock(bar, 0x103, &lower, &size);
            if (HFrame mission = Live(frame, kGmDeckPoolChildMission))
                FrSetRect(mission, {size.x, size.y}, {size.outWidth, size.outHeight});
            if (toggle)
                FrSetRect(toggle, {size.x + (size.outWidth - toggleSize.x) / 2, size.y + size.outHeight}, toggleSize);
            // The list and empty hint get what lies beyond the bar's docked rect.
            rest.y0 = size.y + size.outHeight;
        }
        HFrame list = List();
        if (list && FrIsShown(list)) {
            FrRectInset(1, &rest, 2);
            FrDock(list, 0x60, &rest, nullptr);
        }
        if (HFrame empty = Live(frame, kGmDeckPoolChildEmpty))
            FrSetRect(empty, {rest.x0, rest.y0}, {rest.x1 - rest.x0, std::max(rest.y1 - rest.y0, 0.0f)});
        HFrame view = Live(frame, kGmDeckPoolChildView);
        if (view && FrIsShown(view)) {
            // In the description view, rest restarts from the whole client area. The toggle is
            // docked first, and the view fills what is left after a further inset.
            rest = {0, 0, w, h};
            FrRectInset(0x10, &rest, -2);
            if (toggle)
                FrDock(toggle, 0x112, &rest, nullptr);
            FrRectInset(0x10, &rest, 4);
            FrDock(view, 0x60, &rest, nullptr);
        }
    }

    // Stores the list's selection (0 if there is no list or no selection) under the agent's slot.
    // FrGetChild is used instead of Live so a list already being destroyed is still read. Agents
    // without a slot store nothing.
    void SaveState() {
        const uint32_t slot = SlotOf(agent);
        if (slot < kGmDeckChoices)
            GmGetContext()->deckChoices[slot] = [this] {
                SkillRecord r = {};
                if (HFrame list = FrGetChild(frame, kGmDeckPoolChildList))
                    FrSend(list, kGmSkListGetSelection, {}, &r);
                return r.skill;
            }();
    }
    void RestoreState() {
        const uint32_t slot = SlotOf(agent);
        // A stored 0 is skipped, so an empty choice never clears the list's own selection.
        if (slot < kGmDeckChoices && GmGetContext()->deckChoices[slot])
            if (HFrame list = List())
                FrSend(list, kGmSkListSelect, GmGetContext()->deckChoices[slot]);
    }
    void Add(uint32_t skill) {
        const SkillRecord r = {skill, 0};
        if (HFrame list = List())
            FrSend(list, kGmSkListAdd, &r);
    }
    // Clears the list and re-adds the pool in GmDeckBuilderPool's order. Restoring comes after
    // adding, so the saved skill is already in the list to be selected.
    void Fill() {
        HFrame list = List();
        if (list)
            FrSend(list, kGmSkListClear);
        if (agent) {
            Array<uint32_t> skills(64);
            GmDeckBuilderPool(agent, sealed, &skills);
            for (uint32_t skill : skills)
                Add(skill);
        }
        UpdateEmptyHint();
        if (agent)
            RestoreState();
    }
    void UpdateEmptyHint() {
        // Starts at 1, so with no list the pool counts as empty and the hint is created.
        uint32_t empty = 1;
        if (HFrame list = List())
            FrSend(list, kGmSkListIsEmpty, {}, &empty);
        HFrame hint = Live(frame, kGmDeckPoolChildEmpty);
        if (empty && !hint) {
            hint = FrCreate(frame, 0x24100, kGmDeckPoolChildEmpty, CtlTextProc, uintptr_t(TextEncodeString(43670)),
                            nullptr);
            FrAddHandler(hint, UiCtlTipProc, 0);
            FrSetPriority(hint, 1);
        } else if (!empty && hint) {
            FrDestroy(hint);
        }
        UpdateVisibility();
    }
    // The mission hint exists exactly while the mission map is neither 0 nor kMsCliNoMissionMap;
    // it is told to watch the bar child.
    void UpdateMissionHint() {
        HFrame hint = Live(frame, kGmDeckPoolChildMission);
        if (MsCliGetMissionMap() != 0 && MsCliGetMissionMap() != kMsCliNoMissionMap && !hint) {
            hint = FrCreate(frame, 0x24100, kGmDeckPoolChildMission, UiCtlTextShyProc,
                            uintptr_t(TextEncodeString(KindFive() ? 78941 : 43669)), nullptr);
            FrAddHandler(hint, UiCtlTipProc, 0);
            FrSend(hint, kUiTextShyWatch, kGmDeckPoolChildBar);
            FrSetPriority(hint, 1);
        } else if ((MsCliGetMissionMap() == 0 || MsCliGetMissionMap() == kMsCliNoMissionMap) && hint) {
            FrDestroy(hint);
        }
    }
    void UpdateVisibility() {
        // In pool view, the bar, hints and list show, and the list stays hidden while the empty
        // hint exists. Otherwise only the description view shows. The toggle shows in both.
        const bool pool = PrGetFlag(kPrefPoolView) != 0;
        const bool empty = Live(frame, kGmDeckPoolChildEmpty) != 0;
        if (HFrame view = Live(frame, kGmDeckPoolChildView))
            FrShow(view, pool ? 0 : 1);
        for (int32_t id : {kGmDeckPoolChildBar, kGmDeckPoolChildEmpty, kGmDeckPoolChildMission})
            if (HFrame f = Live(frame, id))
                FrShow(f, pool ? 1 : 0);
        if (HFrame list = List())
            FrShow(list, pool && !empty ? 1 : 0);
        if (HFrame toggle = Live(frame, kGmDeckPoolChildToggle))
            FrShow(toggle, 1);
        FrRequestLayout(frame);
    }
    void SetAgent(AgentId value) {
        // Repeating the same agent returns early, so the list is not refilled and its selection is
        // kept.
        if (value == agent)
            return;
        // Saving before agent changes stores the outgoing agent's choice under its own slot.
        SaveState();
        agent = value;
        if (HFrame view = Live(frame, kGmDeckPoolChildView))
            if (HFrame content = CtlViewGetContent(view))
                FrSend(content, kGmDeckSetAgent, agent);
        if (HFrame bar = Live(frame, kGmDeckPoolChildBar))
            FrSend(bar, kGmSkBarSetAgent, agent);
        if (HFrame list = List()) {
            FrSend(list, kGmSkListSetOwner, agent);
            FrSend(list, kGmSkListSetCaption, TextEncodeStringArgs(44160, 10, AgentNameOf(agent), 0));
        }
        Fill();
    }
    // local holds only for the controlled agent and hero only for a held hero, so inventory events
    // touch only the player's pool and unlock events only a hero's. Preference and sealed-pick
    // events refill for any agent.
    void OnEvent(uint32_t code, uintptr_t w) {
        const bool local = agent && agent == ChCliGetControlledAgentId();
        const bool hero = IsHero(agent);
        switch (code) {
        case kSkillEventCopiesAdded.code: {
            const SkillInventoryEvent* e = FrWParam(kSkillEventCopiesAdded, w);
            if (local && e && e->skill < ConstSkillTable().Count()) {
                // A new copy is added alone, substituted on variant maps, without rebuilding the
                // list.
                Add(VariantMap() ? GmDeckBuilderSubstitute(e->skill) : e->skill);
                UpdateEmptyHint();
            }
            break;
        }
        case kSkillEventCopyGone.code: {
            const SkillInventoryEvent* e = FrWParam(kSkillEventCopyGone, w);
            if (local && e && List()) {
                uint32_t n = 0;
                FrSend(List(), kGmSkListCount, e->skill, &n);
                // Removal happens only when the list still counts the skill, so a copy the list
                // never held is ignored.
                if (n)
                    FrSend(List(), kGmSkListRemove, e->skill);
                UpdateEmptyHint();
            }
            break;
        }
        case kSkillEventInventory.code:
            if (local)
                Fill();
            break;
        case kAcctCliEventSkillUnlocked.code: {
            const AcctCliSkillUnlock* e = FrWParam(kAcctCliEventSkillUnlocked, w);
            if (hero && e && e->skill < ConstSkillTable().Count()) {
                Add(VariantMap() ? GmDeckBuilderSubstitute(e->skill) : e->skill);
                UpdateEmptyHint();
            }
            break;
        }
        case kAcctCliEventSkillsReplaced.code:
            if (hero)
                Fill();
            break;
        case kChCliEventProfessions.code: {
            const ChCliProfessionsEvent* e = FrWParam(kChCliEventProfessions, w);
            if (e && e->agent == agent && hero)
                Fill();
            break;
        }
        case kSkillEventBarChanged.code: {
            const AgentId* changed = FrWParam(kSkillEventBarChanged, w);
            // On kind-five maps the pool mirrors the agent's bar, so a bar change refills it.
            if (changed && *changed == agent && KindFive())
                Fill();
            break;
        }
        case kChCliEventPrefsChanged.code:
            // A preferences change starts a sealed deck from the event's seed, with count 20 and
            // all five classes on.
            sealed.seed = FrWParam(kChCliEventPrefsChanged, w);
            sealed.count = 20;
            std::fill(std::begin(sealed.classes), std::end(sealed.classes), 1u);
            Fill();
            break;
        case kGmSkListEvtSealedPick.code:
            if (const GmSkListSealedEvent* e = FrWParam(kGmSkListEvtSealedPick, w)) {
                sealed.seed = e->seed;
                sealed.count = e->count;
                std::copy(std::begin(e->classes), std::end(e->classes), sealed.classes);
                // picked sets unrestricted, which GmDeckBuilderPool honours only for decks of at
                // most kUnrestrictedDeckMax skills.
                sealed.unrestricted = e->picked;
                Fill();
            }
            break;
        case kPrEvtFlagChanged.code:
            if (const PrChange* change = FrWParam(kPrEvtFlagChanged, w); change && change->index == kPrefPoolView) {
                if (HFrame toggle = Live(frame, kGmDeckPoolChildToggle))
                    FrSend(toggle, kCtlBtnSetChecked, change->value ? 0u : 1u);
                UpdateVisibility();
            }
            break;
        default: break;
        }
    }
};

// ---- Main window -----------------------------------------------------------

class CDeckBuilderFrame : public UiClassWindow {
public:
    AgentId agent = 0;

    // create[0] points to an optional initial agent. On kind-five maps every child except the pool
    // is created hidden.
    void OnCreate(const uintptr_t* create) override {
        const auto* first = reinterpret_cast<const uint32_t*>(create[0]);
        const uint32_t hidden = KindFive() ? kFrStyleHidden : 0;
        HFrame attribs = FrCreate(frame, 0x100 | hidden, kGmDeckChildAttribs, GmDeckAttribHeaderProc, 0, nullptr);
        FrAddHandler(attribs, UiPanelSkinProc, 0);
        FrCreate(frame, 0x100 | hidden, kGmDeckChildProfession, UiCtlDropListProc, 0, nullptr);
        HFrame templates = FrCreate(frame, 0x100 | hidden, kGmDeckChildTemplates, TemplatesStorageMenuProc, 0, nullptr);
        FrSend(templates, kTemplatesMenuSetKind, 0);
        FrCreate(frame, 0x300 | hidden, kGmDeckChildDivider, UiSeparatorProc, 0, nullptr);
        HFrame label = FrCreate(frame, 0x100 | hidden, kGmDeckChildLabel, CtlTextProc,
                                uintptr_t(TextEncodeString(44161)), nullptr);
        FrSend(label, kCtlTextSetColour, &kLabelColour);
        FrSend(label, kCtlTextSetEffects, 16u);
        FrSetFont(label, 8);
        HFrame roster = FrCreate(frame, 0x100 | hidden, kGmDeckChildRoster, GmPosseRosterProc, 0, nullptr);
        FrCreate(frame, 0x100, kGmDeckChildPool, GmDeckSkillPoolProc, 0, nullptr);
        FrMouseSetFlags(frame, kFrMouseDropTarget, 0);
        // A nonzero initial agent is selected in the roster before the selection is read back.
        // Either way the window's agent comes from the roster.
        if (first && *first)
            FrSend(roster, kGmPosseSelect, *first);
        uint32_t selected = 0;
        FrSend(roster, kGmPosseGetSelected, {}, &selected);
        SetAgent(selected);
        if (FrIsShown(attribs))
            PrSetFlag(kPrefAttribHint, 0);
        for (uint32_t code : {kChCliEventProfessionBits.code, kChCliEventProfessions.code, kGmSkEvtDimQuery.code})
            FrRegisterBroadcast(frame, code);
    }
    // agent is cleared first, so a dim query answered afterward reports 0.
    void OnDestroy() override {
        agent = 0;
        FrBroadcast(kGmSkEvtDim);
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        // The notice carries the chosen index, which ValueAt turns into the profession value
        // stored with that item.
        if (n->childId == kGmDeckChildProfession && n->code == kCtlDropListNotifyChosen.code) {
            HFrame list = Live(frame, kGmDeckChildProfession);
            if (list && agent)
                ChCliSetSecondaryProfession(agent, ValueAt(list, FrWParam(kCtlDropListNotifyChosen, n)));
        } else if (n->childId == kGmDeckChildRoster && n->code == kGmPosseNotifySelected.code) {
            SetAgent(FrWParam(kGmPosseNotifySelected, n));
        }
    }
    // Repeating the agent does nothing. Otherwise the agent goes to the attribute header, pool and
    // templates menu, and the profession list is rebuilt. The caption adds the agent's name only
    // while the roster is shown, and dimming is broadcast with the new agent.
    void SetAgent(AgentId value) {
        if (value == agent)
            return;
        agent = value;
        for (int32_t id : {kGmDeckChildAttribs, kGmDeckChildPool})
            if (HFrame child = Live(frame, id))
                FrSend(child, kGmDeckSetAgent, agent);
        if (HFrame templates = Live(frame, kGmDeckChildTemplates))
            FrSend(templates, kTemplatesMenuSetAgent, agent);
        RebuildProfessions();
        const uint16_t* caption = TextEncodeString(KindFive() ? 78942 : 35886);
        HFrame roster = Live(frame, kGmDeckChildRoster);
        if (agent && roster && FrIsShown(roster))
            caption = TextEncodeStringArgs(51772, 10, caption, 11, AgentNameOf(agent), 0);
        FrSetCaption(frame, caption);
        FrBroadcast(kGmSkEvtDim, agent);
    }
    void RebuildProfessions() {
        HFrame list = Live(frame, kGmDeckChildProfession);
        if (!list)
            return;
        FrSend(list, kCtlDropListClear);
        if (!agent)
            return;
        const bool hero = IsHero(agent);
        uint32_t p = ChCliGetPrimaryProfession(agent), s = ChCliGetSecondaryProfession(agent);
        // Professions come from the server: one past the table is none.
        const uint32_t rows = ConstCharProfessionTable().Count();
        // A value past the table is logged and shown as 0, so ProfessionName and the loop below
        // stay within the table.
        if (p >= rows || s >= rows) {
            LogPrintfA(2, "GmDeckBuilderProc(): professions %u and %u have no rows; shown as none", p, s);
            p = p < rows ? p : 0;
            s = s < rows ? s : 0;
        }
        ASSERT(p != s || p == 0);
        // Heroes may take any of values 0 to 10; the player only the bits the character client
        // reports.
        const uint32_t mask = hero ? 0x7FFu : ChCliGetSecondaryProfessionBits(agent);
        uint32_t count = 0;
        for (uint32_t i = 0; i <= 10; ++i) {
            // Value 0 (primary only) appears only when the current secondary is 0, and the primary
            // is never offered as secondary. For example, with p = 2, s = 0 and mask bits 1 to 3,
            // the items are 0, 1 and 3.
            if (!(i == s || (i != 0 && i != p && (mask >> i & 1))))
                continue;
            const uint16_t* text = i == 0 ? (p ? ProfessionName(p) : TextEncodeString(3))
                                          : TextEncodeStringArgs(44162, 10, ProfessionName(p), 11, ProfessionName(i), 0);
            if (hero) {
                const ChCliHeroRecord* record = ChCliFindHeroByAgent(agent);
                const ChCliHeroPetRecord* pool = record ? ChCliFindHeroRecord(record->hero) : nullptr;
                text = TextEncodeConcat(text, TextEncodeString(pool && pool->words[7] ? 10 : 11));
            }
            CtlDropListAddItem(list, text, i);
            ++count;
        }
        // Searches the stored values for the current secondary and selects its index; if none
        // matches, nothing is selected.
        for (int32_t index = int32_t(count) - 1; index >= 0; --index)
            if (ValueAt(list, uint32_t(index)) == s) {
                FrSend(list, kCtlDropListSelect, index);
                break;
            }
        // With a single item there is nothing to change, so the list is disabled.
        FrEnable(list, !InInstance() && count > 1 ? 1 : 0);
    }
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rest = {0, 0, r->clientWidth, r->clientHeight};
        HFrame roster = Live(frame, kGmDeckChildRoster), divider = Live(frame, kGmDeckChildDivider);
        // Roster and divider are docked one after the other with a gap of 3 between them.
        if ((roster && FrIsShown(roster)) || (divider && FrIsShown(divider))) {
            if (roster)
                FrDock(roster, 0x130, &rest, nullptr);
            FrRectInset(0x10, &rest, 3);
            if (divider)
                FrDock(divider, 0x130, &rest, nullptr);
        }
        HFrame drop = Live(frame, kGmDeckChildProfession), label = Live(frame, kGmDeckChildLabel),
               menu = Live(frame, kGmDeckChildTemplates);
        auto shown = [](HFrame f) { return f && FrIsShown(f); };
        if (shown(drop) || shown(label) || shown(menu)) {
            Vec2 sd = {}, sl = {}, sm = {};
            if (drop)
                FrMeasure(&sd, drop, {0, 0});
            if (label)
                FrMeasure(&sl, label, {0, 0});
            if (menu)
                FrMeasure(&sm, menu, {0, 0});
            const float d = std::max({sd.y, sl.y, sm.y});
            // The row's middle is half the tallest child from rest.y1. With heights 20, 14 and 24,
            // d = 24, and the label sits 7 below that middle.
            const float line = rest.y1 - d / 2;
            float x = rest.x0 + 1;
            if (menu) {
                FrSetRect(menu, {x, line - sm.y / 2}, sm);
                x += sm.x;
            }
            // Fixed gaps of 10 before the label and 5 before the drop list, even when the menu or
            // label is missing.
            x += 10;
            if (label) {
                FrSetRect(label, {x, line - sl.y / 2}, sl);
                x += sl.x;
            }
            x += 5;
            if (drop)
                FrSetRect(drop, {x, line - sd.y / 2}, {std::max(rest.x1 - x, 0.000001f), sd.y});
            // rest loses the row's height d, so the attribute header starts below the row.
            FrRectInset(0x10, &rest, d);
        }
        HFrame attribs = Live(frame, kGmDeckChildAttribs);
        if (attribs && FrIsShown(attribs)) {
            FrDock(attribs, 0x130, &rest, nullptr);
            FrRectInset(0x10, &rest, 6);
        }
        if (HFrame pool = Live(frame, kGmDeckChildPool))
            FrDock(pool, 0x60, &rest, nullptr);
    }
};

}  // namespace

// Returns the linked skill only when one exists, lies within the table, and the skill lacks
// kFlagVariant; otherwise returns the skill unchanged.
uint32_t GmDeckBuilderSubstitute(uint32_t skill) {
    const ConstSkill::CSkill* s = ConstSkillGet(skill);
    const uint32_t linked = GmSkLinkedSkill(s);
    if (linked == kNoSkill || linked >= ConstSkillTable().Count() || (s->flags & kFlagVariant))
        return skill;
    return linked;
}

// Four cases. On kind-five maps the pool is the agent's bar, with no substitution. For the player,
// it is a generated sealed deck when a seed is set, else the skill inventory. For a held hero, it
// is the account's unlocked skills. Any other agent gets nothing.
void GmDeckBuilderPool(AgentId agent, const GmDeckSealed& sealed, Array<uint32_t>* out) {
    ASSERT(agent && out);
    const bool variant = VariantMap();
    auto add = [&](uint32_t skill) { out->Add(variant ? GmDeckBuilderSubstitute(skill) : skill); };
    const uint32_t rows = ConstSkillTable().Count();
    if (KindFive()) {
        for (int32_t slot = 7; slot >= 0; --slot) {
            uint32_t skill = 0, copy = 0;
            ChCliGetSkillBarSlot(agent, uint32_t(slot), &skill, &copy);
            if (skill && skill < rows)
                out->Add(skill);
        }
        return;
    }
    const uint32_t primary = ChCliGetPrimaryProfession(agent), secondary = ChCliGetSecondaryProfession(agent);
    if (agent == ChCliGetControlledAgentId()) {
        if (sealed.seed) {
            Array<uint32_t> deck(64);
            ConstSealedDeckGenerate(&deck, sealed.seed, sealed.count, 11, false);
            // An unrestricted pick opens every profession only while the deck has at most
            // kUnrestrictedDeckMax skills.
            const bool open = sealed.unrestricted && deck.Count() <= kUnrestrictedDeckMax;
            for (uint32_t skill : deck) {
                if (!skill || skill >= rows)
                    continue;
                const ConstSkill::CSkill* s = ConstSkillGet(skill);
                const bool elite = (s->flags & kEliteFlag) != 0;
                // A skill with no profession or the primary profession always passes; a secondary
                // one passes unless elite. For example, with primary 2 and secondary 5, an elite
                // skill of profession 5 is dropped.
                if (open || s->profession == 0 || s->profession == primary ||
                    (s->profession == secondary && !elite))
                    add(skill);
            }
            return;
        }
        uint32_t cursor = 0, skill = 0, count = 0;
        // The inventory yields a count per skill, and each copy is added once, so three copies
        // give three entries.
        while (SkillInventoryNext(&cursor, &skill, &count))
            if (skill && skill < rows)
                for (uint32_t k = 0; k < count; ++k)
                    add(skill);
        return;
    }
    // The agent came from the party's list or stayed from before the server
    // dismissed the hero: the pool of an agent the character client does not
    // hold as a hero stays empty.
    if (!ChCliFindHeroByAgent(agent)) {
        LogPrintfA(2, "GmDeckBuilderPool(): agent %u is neither the player nor a hero held", agent);
        return;
    }
    const ArrayBits* unlocked = AcctCliGetSkillBits();
    ASSERT(unlocked);
    // Skill 0 is skipped by starting at 1. A skill must be unlocked, of no profession or one of
    // the agent's two, without a title, and without the hero-excluded bits.
    for (uint32_t skill = 1; skill < rows; ++skill) {
        if (!ArrayBitsTest(*unlocked, skill))
            continue;
        const ConstSkill::CSkill* s = ConstSkillGet(skill);
        if (s->profession != 0 && s->profession != primary && s->profession != secondary)
            continue;
        if (s->title != kConstSkillTitleNone || (s->flags & kHeroExcluded))
            continue;
        add(skill);
    }
}

// Handles drag-over, profession changes and dim queries itself. Other codes at or above
// kFrFirstControlCode go to FrDefProc; the rest go to the CDeckBuilderFrame instance.
uintptr_t GmDeckBuilderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodeDragOver.code: {
        // A skill dragged off a bar may be dropped here outside instances.
        const auto* drag = FrWParam(kFrCodeDragOver, w);
        const GmSkDragData* data = drag ? FrDragData(kGmSkDrag, drag) : nullptr;
        if (data && data->sourceSlot != kGmSkDragFromOutside && !InInstance())
            FrDragAnswer(drag, 5);
        break;
    }
    case kChCliEventProfessionBits.code:
    case kChCliEventProfessions.code: {
        const ChCliProfessionBitsEvent* bits =
            m->code == kChCliEventProfessionBits.code ? FrWParam(kChCliEventProfessionBits, w) : nullptr;
        const ChCliProfessionsEvent* professions =
            m->code == kChCliEventProfessions.code ? FrWParam(kChCliEventProfessions, w) : nullptr;
        // A null payload yields agent 0, which never matches.
        const AgentId changed = bits ? bits->agent : professions ? professions->agent : 0;
        CDeckBuilderFrame* d = UiCtlInstanceGetObject<CDeckBuilderFrame>(m);
        if (changed && d->agent && changed == d->agent)
            d->RebuildProfessions();
        return 0;
    }
    case kGmSkEvtDimQuery.code:
        ASSERT(!FrIsDestroying(m->frame));
        // The answer is the window's agent, or 0 when none is selected.
        if (uint32_t* dimmed = FrWParam(kGmSkEvtDimQuery, w))
            *dimmed = UiCtlInstanceGetObject<CDeckBuilderFrame>(m)->agent;
        return 0;
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        break;
    }
    return UiCtlInstance<CDeckBuilderFrame>(m, w, l);
}

uintptr_t GmDeckSkillPoolProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmDeckSetAgent.code) {
        UiCtlInstanceGetObject<CDeckSkillPool>(m)->SetAgent(FrWParam(kGmDeckSetAgent, w));
        return 0;
    }
    // Codes at or above 0x10000000 go to OnEvent before the FrDefProc check, so broadcast events
    // never reach the default proc.
    if (m->code >= 0x10000000u) {
        UiCtlInstanceGetObject<CDeckSkillPool>(m)->OnEvent(m->code, w);
        return 0;
    }
    if (m->code >= kFrFirstControlCode)
        return FrDefProc(m, w, l);
    return UiCtlInstance<CDeckSkillPool>(m, w, l);
}

uintptr_t GmDeckAttribHeaderProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmDeckSetAgent.code:
        UiCtlInstanceGetObject<CDeckAttribHeader>(m)->SetAgent(FrWParam(kGmDeckSetAgent, w));
        return 0;
    case kChCliEventAttribPoints.code:
    case kChCliEventAttribTotal.code: {
        // Both carry {agent, points}.
        const ChCliAttribEvent* e = FrWParam(kChCliEventAttribPoints, w);
        CDeckAttribHeader* h = UiCtlInstanceGetObject<CDeckAttribHeader>(m);
        if (e && h->agent && e->agent == h->agent)
            h->RenewTitle();
        return 0;
    }
    case kPrEvtFlagChanged.code: {
        const PrChange* change = FrWParam(kPrEvtFlagChanged, w);
        // Only the open flag matters here. After the list is shown or hidden, the size is
        // invalidated and the parent relaid so the window takes or gives back the list's height.
        if (change && change->index == kPrefAttribsOpen) {
            if (HFrame list = Live(m->frame, 0))
                FrShow(list, change->value ? 1 : 0);
            FrInvalidateSize(m->frame);
            if (HFrame parent = FrGetParent(m->frame))
                FrRequestLayout(parent);
        }
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CDeckAttribHeader>(m, w, l);
    }
}

uintptr_t GmDeckSkillBarListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kGmDeckSetAgent.code: {
        CDeckSkillBarList* b = UiCtlInstanceGetObject<CDeckSkillBarList>(m);
        b->agent = FrWParam(kGmDeckSetAgent, w);
        b->Refresh();
        return 0;
    }
    case kChCliEventAttribRow.code:
    case kSkillEventBarChanged.code: {
        const ChCliAttribRowEvent* row =
            m->code == kChCliEventAttribRow.code ? FrWParam(kChCliEventAttribRow, w) : nullptr;
        const AgentId* bar = m->code == kSkillEventBarChanged.code ? FrWParam(kSkillEventBarChanged, w) : nullptr;
        // A null payload yields agent 0, which never matches.
        const AgentId changed = row ? row->agent : bar ? *bar : 0;
        CDeckSkillBarList* b = UiCtlInstanceGetObject<CDeckSkillBarList>(m);
        if (changed && b->agent && changed == b->agent)
            b->Refresh();
        return 0;
    }
    case kChCliEventTitle.code:
        // Title changes refresh regardless of agent.
        UiCtlInstanceGetObject<CDeckSkillBarList>(m)->Refresh();
        return 0;
    case kPrEvtFlagChanged.code: {
        const PrChange* change = FrWParam(kPrEvtFlagChanged, w);
        // Descriptions depend on kGmSkPrefConciseText, so a change to it rebuilds every row.
        if (change && change->index == kGmSkPrefConciseText)
            UiCtlInstanceGetObject<CDeckSkillBarList>(m)->Refresh();
        return 0;
    }
    default:
        if (m->code >= kFrFirstControlCode)
            return FrDefProc(m, w, l);
        return UiCtlInstance<CDeckSkillBarList>(m, w, l);
    }
}

// A button drawn from four cells: (checked ? 2 : 0) + (pointer over ? 1 : 0).
uintptr_t GmDeckViewToggleProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // Makes UiCtlButtonProc the base and adds style bits, so the toggle behaves as a button with
    // its own drawing.
    case kFrCodePreCreate.code: {
        auto* record = FrWParam(kFrCodePreCreate, w);
        *record->base = UiCtlButtonProc;
        *record->style |= 0x18000;
        return 0;
    }
    // The image list is shared by every toggle. It is created on first use and closed on
    // kFrCodeLastFrame, which also resets it so a later first use can create it again.
    case kFrCodeFirstUse.code: {
        ASSERT(!s_toggleImages);
        wchar_t name[4];
        FileIdToName(277152, name);
        s_toggleImages = FrImageListCreateFromTexture(19, 7, 26, {64, 16}, {64, 64}, name, 4);
        return 0;
    }
    case kFrCodeLastFrame.code:
        if (s_toggleImages)
            HandleClose(s_toggleImages);
        s_toggleImages = nullptr;
        return 0;
    // Draws only for box kind 0 once images exist, with the rect extended by 5. For example,
    // checked with the pointer over it uses cell 3.
    case kFrCodeBoxRequest.code: {
        const auto* box = FrWParam(kFrCodeBoxRequest, w);
        if (!box || box->kind != 0 || !s_toggleImages)
            return 0;
        uint32_t checked = 0;
        FrSend(m->frame, kCtlBtnGetChecked, {}, &checked);
        FrRect rect = box->rect;
        rect.y1 += 5.0f;
        FrAddImageListImage(m->frame, rect, s_toggleImages, (checked ? 2 : 0) + (FrIsMouseOver(m->frame) ? 1 : 0),
                            box->layer, box->model);
        return 0;
    }
    case kFrCodeInsets.code:
        return 0;
    // Reports a fixed 64 by 12 whatever space is offered; without a record it falls through to
    // FrDefProc.
    case kFrCodeMeasure.code:
        if (const auto* measure = FrWParam(kFrCodeMeasure, w)) {
            *measure->size = {64, 12};
            return 0;
        }
        break;
    default: break;
    }
    return FrDefProc(m, w, l);
}
