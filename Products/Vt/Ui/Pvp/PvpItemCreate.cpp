/*
 * Builds the PvP item creator: a window with an agent picker, eight tabbed pages, a create button,
 * an equip checkbox and a note. Each page holds an item list, three upgrade lists and a colour
 * picker, and rebuilds them from the agent's equipment record. Pages tell the window when their
 * choice or colour changes, and the window copies a picked colour to the other pages. The create
 * button stays disabled until the account's upgrades are committed and the agent's equipment
 * record is present; both arrive as broadcasts that PvpItemCreateProc routes to the window. Every
 * outside call goes through s_services, which tests can replace with PvpItemCreateSetServices.
 */
#include "PvpItemCreate.h"
#include "FrCodes.h"
#include "GmPosseRoster.h"
#include "ItCliLocal.h"
#include "Templates.h"
#include "Pvp.h"
#include "AcctCliApi.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliHero.h"
#include "ConstItem.h"
#include "CtlButton.h"
#include "CtlPage.h"
#include "CtlText.h"
#include "DlgMsg.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrText.h"
#include "GmCtlColorPick.h"
#include "GmItemHelpers.h"
#include "ItCli.h"
#include "TextApi.h"
#include "UiCtlButton.h"
#include "UiCtlDialog.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include <algorithm>
#include <iterator>

namespace {

enum : uint32_t {
    kTextCreate = 50505,
    kTextEquip = 50504,
    kTextNote = 70165,
    kTextPage = 50506,
    kTextAsk = 55532,
    kTextInform = 70164,
    kTextCancel = 26,
    kTextOk = 23,
    kAskStyle = 0x254030,
    kInformStyle = 0x288030,
    kNoFlag = 255,
    // Item model flag bits. Refresh and Make test kMadeForPvp and kOnlyInform on the item already
    // equipped in a slot.
    kMadeForPvp = 0x10000000,
    kOnlyInform = 0x10,
};
// One tab caption for each page, in page order.
constexpr uint32_t kTabTexts[kPvpPages] = {54107, 54108, 50509, 54109, 54110, 54111, 54112, 54113};
// kUpgradeMasks and kUpgradeLists are parallel: the upgrade list with child id kUpgradeLists[k]
// offers only upgrades whose kind word has bit kUpgradeMasks[k].
constexpr uint32_t kUpgradeMasks[3] = {kPvpUpgradeKindA, kPvpUpgradeKindB, kPvpUpgradeKindC};
constexpr int32_t kUpgradeLists[3] = {kPvpPageUpgradesA, kPvpPageUpgradesB, kPvpPageUpgradesC};

// ---- The real services --------------------------------------------------------
uint32_t UnlocksReady() { return AcctCliHasPvpUpgrades(); }
// The agent's PvP equipment as the item client keeps it; the counts come
// from the server and are kept within the record.
uint32_t Equipment(uint32_t inventory, PvpEquipmentRecord* out) {
    *out = {};
    // If there is no record, out stays zeroed and 0 is returned, so callers see a count of 0.
    ItCliEquipmentRecord record;
    if (!ItCliGetEquipmentRecord(inventory, &record))
        return 0;
    // The counts are clamped to the sizes of the record's arrays (7 entries, 3 values each), so a
    // larger server count cannot index past them.
    out->count = record.count < 7 ? record.count : 7;
    for (uint32_t i = 0; i < out->count; ++i) {
        const ItCliEquipmentEntry& e = record.entries[i];
        PvpEquipmentEntry& to = out->entries[i];
        // The entry is filled by aggregate order, so the order of PvpEquipmentEntry's fields must
        // match the order of the values here.
        to = {e.valueA, e.valueB, e.valueCount < 3 ? e.valueCount : 3, {e.values[0], e.values[1], e.values[2]},
              e.valueC};
    }
    return 1;
}
void Create(uint32_t inventory, uint32_t item, uint32_t count, const uint32_t* upgrades, uint32_t colour,
            uint32_t slot, uint32_t flag) {
    ItCliCreatePvpItem(inventory, item, count, upgrades, colour, slot, flag);
}

// The posse roster picks the agent: its selection is the answer to code 70.
uintptr_t PosseAgentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // On pre-create the base procedure is replaced with the roster's, so the frame is a posse
    // roster. Every other message takes the default path.
    if (m->code == kFrCodePreCreate.code) {
        *FrWParam(kFrCodePreCreate, w)->base = GmPosseRosterProc;
        return 0;
    }
    return FrDefProc(m, w, l);
}

// Aggregate order must follow the member order of PvpItemCreateServices.
const PvpItemCreateServices kReal = {TemplatesIsPvpCharacter,  UnlocksReady, ItCliHasEquipmentRecord,
                                     ItCliRequestEquipmentRecord, Equipment,  Create,
                                     PosseAgentProc};
// Always points to a services table; a null from PvpItemCreateSetServices restores kReal.
const PvpItemCreateServices* s_services = &kReal;

bool IsPlayer(uint32_t agent) { return PvpIsOwnCharacter(agent) != 0; }

uint32_t Profession(uint32_t agent) {
    // kPvpAnyProfession means there is no usable profession: the agent is 0, or it is neither the
    // player's own character nor a known hero. SetAgent and Refresh then do nothing.
    if (!agent || (!IsPlayer(agent) && !ChCliFindHeroByAgent(agent)))
        return kPvpAnyProfession;
    const uint32_t profession = ChCliProfGetPrimary(agent);
    // A primary profession outside 0 to 10 is treated the same as no profession.
    return profession < kPvpAnyProfession ? profession : kPvpAnyProfession;
}

uint32_t Inventory(uint32_t agent) { return agent ? GmGetAgentItems(agent) : 0; }

uint32_t ItemType(uint32_t index) {
    // Index 0 and indexes past the table give kPvpAnyType, so "no item" and bad indexes read as
    // any type.
    return index && index < ConstItemPvpItemTable().Count() ? ConstItemPvpGetItem(index)->words[0] : kPvpAnyType;
}

uint32_t UpgradeKinds(uint32_t index) {
    // Indexes past the table give 0, so they never match an upgrade list's mask in
    // ConfigureUpgrades.
    return index < ConstItemPvpUpgradeTable().Count() ? ConstItemPvpGetUpgrade(index)->words[2] : 0;
}

// ---- A page ---------------------------------------------------------------------

class CPvpItemPage : public UiClassWindow {
public:
    uint32_t page = 0;
    uint32_t agent = 0;

    // create[0] carries the PvpPageParam; its page and agent are stored before any child is
    // created.
    void OnCreate(const uintptr_t* create) override {
        auto* p = reinterpret_cast<const PvpPageParam*>(create[0]);
        ASSERT(p && p->page < kPvpPages);
        page = p->page, agent = p->agent;
        FrCreate(frame, 0x100, kPvpPageText, CtlTextProc, uintptr_t(TextEncodeString(kTextPage)), nullptr);
        // The all-ones mask lets the item list show rows of every kind.
        const PvpListParam items = {agent, 0xFFFFFFFFu, 0};
        HFrame list = FrCreate(frame, 0, kPvpPageItems, PvpItemListProc, uintptr_t(&items), nullptr);
        FrSetPriority(list, 1);
        for (uint32_t k = 0; k < 3; ++k) {
            const PvpListParam upgrades = {agent, kUpgradeMasks[k], 1};
            // The upgrade lists are created in kUpgradeLists order, which Choice and the layout
            // depend on.
            FrCreate(frame, 0, kUpgradeLists[k], PvpItemListProc, uintptr_t(&upgrades), nullptr);
        }
        const ColorPickParam colours = {kPvpColours, 1, 0, 8, 1, 0};
        FrCreate(frame, 0x100, kPvpPageColour, GmCtlColorPickProc, uintptr_t(&colours), nullptr);
        // Shows or hides the colour picker for the starting agent.
        SetAgent(agent);
    }
    void SetAgent(uint32_t a) {
        agent = a;
        const uint32_t profession = Profession(agent);
        if (profession == kPvpAnyProfession)
            return;
        // The picker is hidden for an agent that is not the player's own character on pages above
        // 2, and on page 3 for professions 6 and 9. Example: a hero on page 4 gives hidden = true.
        const bool hidden = (!IsPlayer(agent) && page > 2) || (page == 3 && (profession == 6 || profession == 9));
        FrShow(FrGetChild(frame, kPvpPageColour), hidden ? 0 : 1);
        // Showing or hiding the picker changes the cells, so the page is laid out again.
        FrRequestLayout(frame);
    }
    void Refresh() {
        const uint32_t profession = Profession(agent);
        if (profession == kPvpAnyProfession)
            return;
        const uint32_t slot = PvpPageSlot(page);
        const PvpListConfig items = {agent, page, kPvpAnyType, profession, slot};
        // The item list is configured with kPvpAnyType, so it is not limited to the type of an
        // equipped item.
        FrSend(List(kPvpPageItems), kPvpListConfigure, &items);
        PvpEquipmentRecord record{};
        const uint32_t inventory = Inventory(agent);
        s_services->getEquipment(inventory, &record);
        const PvpEquipmentEntry* found = nullptr;
        for (uint32_t i = 0; i < std::min<uint32_t>(record.count, 7) && !found; ++i) {
            const PvpEquipmentEntry& e = record.entries[i];
            // Takes the first of at most 7 entries that is for this page's slot and either has no
            // item or has an item whose type fits the page.
            if (e.slot == slot && (!e.item || PvpItemTypeFitsPage(page, ItemType(e.item))))
                found = &e;
        }
        if (found) {
            // An entry without an item uses the slot's default type, so the upgrade lists still
            // offer upgrades for that slot.
            const uint32_t type = found->item ? ItemType(found->item) : PvpSlotDefaultType(slot);
            ConfigureUpgrades(type, found->upgrades, std::min<uint32_t>(found->upgradeCount, 3));
        }
        uint32_t shown = 0;
        const uint32_t equipped = inventory ? ItCliGetEquippedItem(inventory, slot, &shown) : 0;
        const bool pvpOnly =
            equipped && (ItCliGetItemModel(equipped).flags & (kMadeForPvp | kOnlyInform)) == (kMadeForPvp | kOnlyInform);
        // Selects row 0, the equipped item's row, when no entry was found or the equipped item has
        // both flags. Otherwise it selects the found item, which is itself 0 when the entry had no
        // item.
        FrSend(List(kPvpPageItems), kPvpListSelect, int32_t(!found || pvpOnly ? 0 : found->item));
    }
    void ConfigureUpgrades(uint32_t type, const uint32_t* preferred, uint32_t count) {
        const PvpListConfig config = {agent, page, type, Profession(agent), PvpPageSlot(page)};
        for (uint32_t k = 0; k < 3; ++k) {
            HFrame list = List(kUpgradeLists[k]);
            FrShow(list, 1);
            FrSend(list, kPvpListConfigure, &config);
            bool selected = false;
            // Selects the first preferred upgrade whose kind bits match this list's mask. Example:
            // preferred {0, 12} with upgrade 12 of kind A selects 12 in the A list only.
            for (uint32_t p = 0; p < count && !selected; ++p)
                if (preferred[p] && (UpgradeKinds(preferred[p]) & kUpgradeMasks[k])) {
                    FrSend(list, kPvpListSelect, int32_t(preferred[p]));
                    selected = true;
                }
            // When nothing was preferred and the list has no selection, the "none" row 0 is
            // selected; an existing selection is kept.
            if (!selected && Selection(list) == -1)
                FrSend(list, kPvpListSelect, 0);
            uint32_t rows = 0;
            FrSend(list, kPvpListHasRows, {}, &rows);
            // A list with no rows for this configuration is hidden, which the layout and Choice
            // both read.
            if (!rows)
                FrShow(list, 0);
        }
        FrRequestLayout(frame);
    }
    void Choice(PvpPageChoice* out) {
        *out = {};
        const int32_t item = Selection(List(kPvpPageItems));
        // A selection of -1 or 0 becomes 0, meaning no item.
        out->item = item > 0 ? uint32_t(item) : 0;
        for (uint32_t k = 0; k < 3; ++k) {
            HFrame list = List(kUpgradeLists[k]);
            // A hidden upgrade list counts as no selection, so its value goes out as 0.
            const int32_t upgrade = FrIsShown(list) ? Selection(list) : -1;
            out->upgrades[k] = upgrade > 0 ? uint32_t(upgrade) : 0;
        }
        HFrame picker = FrGetChild(frame, kPvpPageColour);
        if (FrIsShown(picker)) {
            int32_t swatch = -1;
            FrSend(picker, kColorPickGetSelection, {}, &swatch);
            // A swatch outside 0 to 7 gives colour 0. If the picker is hidden, colour stays 0 from
            // the reset above.
            out->colour = swatch >= 0 && swatch < 8 ? kPvpColours[swatch] : 0;
        }
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kPvpPageColour:
            if (n->code == kColorPickNotifyPicked.code)
                FrNotify(frame, kPvpPageNotifyColour, FrWParam(kColorPickNotifyPicked, n));
            break;
        case kPvpPageItems:
            if (n->code == kPvpListNotifyChosen.code) {
                if (const int32_t row = FrWParam(kPvpListNotifyChosen, n); row > 0) {
                    const uint32_t type = ItemType(uint32_t(row));
                    // A chosen item row rebuilds the upgrade lists for that item's type and its
                    // equip slot, with no preferred upgrades. Row 0 or -1 leaves the lists as they
                    // were.
                    const PvpListConfig c = {agent, page, type, Profession(agent), ItCliGetTypeEquipSlot(type)};
                    ConfigureUpgradesFor(c);
                }
                // Sent for every choice, including row 0 and -1, so the window rechecks its
                // checkbox and button.
                FrNotify(frame, kPvpPageNotifyChanged);
            }
            break;
        case kPvpPageUpgradesA:
        case kPvpPageUpgradesB:
        case kPvpPageUpgradesC:
            if (n->code == kPvpListNotifyChosen.code)
                FrNotify(frame, kPvpPageNotifyChanged);
            break;
        default:
            break;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override;

private:
    HFrame List(int32_t id) const { return FrGetChild(frame, id); }
    static int32_t Selection(HFrame list) {
        int32_t index = -1;
        FrSend(list, kPvpListGetSelection, {}, &index);
        return index;
    }
    void ConfigureUpgradesFor(const PvpListConfig& c) {
        // Slots above 8 are outside PvpListConfig's range, so the upgrade lists are left
        // unchanged.
        if (c.slot > 8)
            return;
        ConfigureUpgrades(c.type, nullptr, 0);
    }
};

// Four cells of half the rect each: the items on the left above, the
// upgrade lists on the right (or the third below the items), the colour
// row along the bottom of the left column.
void CPvpItemPage::OnSizeChanged(const FrLaidOutRecord* laid) {
    const float line = FrGetFontHeight(frame);
    FrRect r = {0, 0, laid->clientWidth, laid->clientHeight};
    HFrame text = FrGetChild(frame, kPvpPageText);
    FrRect head = r;
    FrDock(text, kFrDockLeft | kFrDockTop, &head, nullptr);
    Vec2 measured{};
    FrMeasure(&measured, text, {r.x1 - r.x0, 0});
    // The rect below the header loses the measured text height plus one font line.
    FrRectInset(kFrDockTop, &r, measured.y + line);
    const float width = std::max(0.0f, r.x1 - r.x0), height = std::max(0.0f, r.y1 - r.y0);
    // Each cell is half the rect less half a line of gap. Example: a 400 by 300 rect with a 20
    // line gives cellW 190 and cellH 140.
    const float cellW = std::max(0.0f, width / 2 - line / 2), cellH = std::max(0.0f, height / 2 - line / 2);
    HFrame picker = FrGetChild(frame, kPvpPageColour);
    const bool pickerShown = FrIsShown(picker) != 0;
    const float pickerH = pickerShown ? cellH * 0.1f : 0;
    if (pickerShown)
        FrSetRect(picker, {r.x0, r.y0}, {cellW, pickerH});
    int32_t shown[3];
    uint32_t count = 0;
    for (int32_t id : kUpgradeLists)
        if (FrIsShown(FrGetChild(frame, id)))
            shown[count++] = id;
    const bool allThree = count == 3;
    float itemsH = height;
    if (allThree)
        itemsH = cellH;
    else if (pickerShown)
        itemsH = std::max(0.0f, height - pickerH - line / 2);
    // Each element is docked into the page's rect at its edges, a cell wide
    // and, where it shares its column, a cell high.
    auto dock = [cellW](HFrame f, uint32_t edges, FrRect area, float fixedHeight) {
        FrDockSize size = {kFrDockWidthFixed | (fixedHeight > 0 ? kFrDockHeightFixed : 0u), cellW, fixedHeight,
                           0, 0, 0, 0};
        FrDock(f, edges, &area, &size);
    };
    if (allThree || pickerShown)
        dock(FrGetChild(frame, kPvpPageItems), kFrDockLeft | kFrDockTop, r, itemsH);
    else
        dock(FrGetChild(frame, kPvpPageItems), kFrDockLeft | kFrDockFullHeight, r, 0);
    for (uint32_t i = 0; i < count; ++i) {
        HFrame list = FrGetChild(frame, shown[i]);
        if (count == 1) {
            // A single upgrade list fills the right column.
            dock(list, kFrDockRight | kFrDockFullHeight, r, 0);
        } else if (i == 0) {
            dock(list, kFrDockRight | kFrDockTop, r, cellH);
        } else if (i == 1) {
            dock(list, kFrDockRight | kFrDockBottom, r, cellH);
        } else {
            FrRect below = r;
            if (pickerShown)
                FrRectInset(kFrDockBottom, &below, pickerH + line / 2);
            // The third list goes under the items in the left column. When the picker is shown, it
            // is raised and shortened by the picker's height plus half a line.
            dock(list, kFrDockLeft | kFrDockBottom, below, std::max(0.0f, cellH - (pickerShown ? pickerH + line / 2 : 0)));
        }
    }
}

// ---- The window -------------------------------------------------------------------

class CPvpItemCreateFrame : public UiClassWindow {
public:
    uint32_t unlocked = 0;
    uint32_t ready = 0;

    void OnCreate(const uintptr_t*) override {
        // Outside a PvP character no children are made; OnSizeChanged's null pages check covers
        // this.
        if (!s_services->isPvpCharacter())
            return;
        HFrame agents = FrCreate(frame, 0x300, kPvpCreateAgents, s_services->agentPicker, 0, nullptr);
        FrSetPriority(agents, 1);
        const uint32_t agent = Agent();
        // Asks for the agent's equipment record now; it arrives later as
        // kItCliEventEquipmentRecord.
        s_services->requestEquipment(Inventory(agent));
        HFrame pages = FrCreate(frame, 0x100, kPvpCreatePages, UiCtlPageProc, 0, nullptr);
        for (uint32_t i = 0; i < kPvpPages; ++i) {
            const PvpPageParam param = {agent, i};
            // param lives on the stack; a page reads it in its OnCreate while CtlPageAddPage runs.
            CtlPageAddPage(pages, TextEncodeString(kTabTexts[i]), 0, int32_t(i), PvpItemPageProc, uintptr_t(&param));
        }
        HFrame button =
            FrCreate(frame, 0x20100, kPvpCreateButton, UiCtlButtonProc, uintptr_t(TextEncodeString(kTextCreate)), nullptr);
        // Disabled until UpdateButton finds the window ready and the equipment record present.
        FrEnable(button, 0);
        HFrame check = FrCreate(frame, 0x8100, kPvpCreateCheck, UiCtlButtonProc,
                                uintptr_t(TextEncodeString(kTextEquip)), nullptr);
        FrSend(check, kCtlBtnSetChecked, 1);
        // Ticked from the start, but enabled only for the player's own character.
        FrEnable(check, IsPlayer(agent) ? 1 : 0);
        HFrame note = FrCreate(frame, 0x100, kPvpCreateNote, CtlTextProc, uintptr_t(TextEncodeString(kTextNote)), nullptr);
        FrShow(note, 0);
        FrRegisterBroadcast(frame, kAcctCliEventUpgradesCommitted.code);
        FrRegisterBroadcast(frame, kItCliEventEquipmentRecord.code);
        // If the upgrades are already committed, the window is ready at once; otherwise it waits
        // for kAcctCliEventUpgradesCommitted.
        if (s_services->unlocksReady())
            BecomeReady();
        SelectWeaponPage();
    }
    void BecomeReady() {
        ready = 1;
        unlocked = 1;
        // Pages refresh only once the equipment record exists; if it does not, OnItemEvent
        // refreshes them when the record arrives.
        if (s_services->hasEquipment(Inventory(Agent()))) {
            RefreshPages();
            UpdateButton();
        }
    }
    void OnItemEvent() {
        // Equipment events before BecomeReady are ignored.
        if (!ready)
            return;
        RefreshPages();
        UpdateButton();
        UpdateCheck();
    }
    void OnChildNotify(FrNotifyRecord* n) override {
        switch (n->childId) {
        case kPvpCreateAgents:
            if (n->code == kGmPosseNotifySelected.code) {
                const uint32_t agent = FrWParam(kGmPosseNotifySelected, n);
                // The new agent's pages are refreshed when its record arrives through OnItemEvent,
                // not here.
                s_services->requestEquipment(Inventory(agent));
                for (uint32_t i = 0; i < kPvpPages; ++i)
                    if (HFrame page = Page(i))
                        FrSend(page, kPvpPageSetAgent, agent);
                FrEnable(FrGetChild(frame, kPvpCreateCheck), IsPlayer(agent) ? 1 : 0);
                UpdateCheck();
                SelectWeaponPage();
                UpdateButton();
            }
            break;
        case kPvpCreateButton:
            if (n->code == kCtlBtnNotifyClicked.code)
                Make(false);
            break;
        case kPvpCreateCheck:
            if (n->code == kCtlBtnNotifyClicked.code || n->code == kCtlBtnNotifyChecked.code)
                UpdateButton();
            break;
        case kPvpCreatePages:
            if (n->code == kCtlPageNotifyPage.code && n->wparam) {
                auto* note = FrWParam(kCtlPageNotifyPage, n);
                if (note->code == kPvpPageNotifyColour.code) {
                    // Only the current page's colour is copied. If pressing another page's picker
                    // makes that page notify, the notice comes from a page that is not current and
                    // is dropped, so the copying stops.
                    if (note->pageId == CurrentPage())
                        for (uint32_t i = 0; i < kPvpPages; ++i)
                            if (int32_t(i) != note->pageId)
                                FrSend(Page(i), kPvpPageSetColour, FrWParam(kPvpPageNotifyColour, note));
                    break;
                }
                if (note->code == kPvpPageNotifyChanged.code) {
                    UpdateCheck();
                    UpdateButton();
                }
            } else if (n->code == kCtlPageNotifySelected.code) {
                UpdateCheck();
                UpdateButton();
            }
            break;
        case kPvpCreateInform:
            // Button 5 of the inform box leads only to rechecking the button; nothing is created.
            if (n->code == kDlgMsgNotifyButton5.code)
                UpdateButton();
            break;
        case kPvpCreateAsk:
            // Button 6 of the ask box repeats Make with the equipped-item checks skipped.
            if (n->code == kDlgMsgNotifyButton6.code)
                Make(true);
            break;
        default:
            break;
        }
    }
    void OnSizeChanged(const FrLaidOutRecord* laid) override {
        HFrame pages = FrGetChild(frame, kPvpCreatePages);
        if (!pages)
            return;
        const float line = FrGetFontHeight(frame);
        FrRect r = {0, 0, laid->clientWidth, laid->clientHeight};
        // The agent picker takes the top strip, then half a line of gap follows.
        FrDock(FrGetChild(frame, kPvpCreateAgents), kFrDockLeft | kFrDockTop | kFrDockCutHeight, &r, nullptr);
        FrRectInset(kFrDockTop, &r, line / 2);
        const FrRect kept = r;
        // The checkbox or the note, whichever is shown, goes bottom left in a rect inset by half a
        // line. The create button uses the uninset rect kept above.
        FrRectInset(kFrDockLeft | kFrDockBottom, &r, line / 2);
        HFrame check = FrGetChild(frame, kPvpCreateCheck);
        FrDock(FrIsShown(check) ? check : FrGetChild(frame, kPvpCreateNote), kFrDockLeft | kFrDockBottom, &r, nullptr);
        r = kept;
        FrDockSize wide = {kFrDockWidthAtLeast, 120, 0, 0, 0, 0, 0};
        FrDock(FrGetChild(frame, kPvpCreateButton), kFrDockRight | kFrDockBottom | kFrDockCutHeight, &r, &wide);
        FrDock(pages, kFrDockFullWidth | kFrDockFullHeight, &r, nullptr);
    }

    uint32_t Agent() const {
        HFrame agents = FrGetChild(frame, kPvpCreateAgents);
        // The posse roster's selected agent; 0 when there is no picker.
        return agents ? FrAsk(agents, kGmPosseGetSelected) : 0;
    }
    int32_t CurrentPage() const {
        int32_t page = 0;
        // Stays 0 if the pages control does not answer.
        FrSend(FrGetChild(frame, kPvpCreatePages), kCtlPageGetCurrent, {}, &page);
        return page;
    }
    HFrame Page(uint32_t i) const {
        HFrame page = 0;
        FrSend(FrGetChild(frame, kPvpCreatePages), kCtlPageGetFrame, i, &page);
        return page;
    }
    void RefreshPages() {
        for (uint32_t i = 0; i < kPvpPages; ++i)
            if (HFrame page = Page(i))
                FrSend(page, kPvpPageRefresh);
    }
    void UpdateButton() {
        if (HFrame button = FrGetChild(frame, kPvpCreateButton))
            FrEnable(button, ready && s_services->hasEquipment(Inventory(Agent())) ? 1 : 0);
    }
    void UpdateCheck() {
        PvpPageChoice choice{};
        if (HFrame page = Page(uint32_t(CurrentPage())))
            FrSend(page, kPvpPageGetChoice, {}, &choice);
        // The checkbox shows only for the player's own character with an item chosen on the
        // current page; otherwise the note shows in its place.
        const bool check = IsPlayer(Agent()) && choice.item;
        FrShow(FrGetChild(frame, kPvpCreateCheck), check ? 1 : 0);
        FrShow(FrGetChild(frame, kPvpCreateNote), check ? 0 : 1);
        FrRequestLayout(frame);
    }
    void SelectWeaponPage() {
        const uint32_t inventory = Inventory(Agent());
        if (!inventory)
            return;
        uint32_t shown = 0;
        // Looks at the item equipped in slot 0, and if there is none, slot 1.
        uint32_t item = ItCliGetEquippedItem(inventory, 0, &shown);
        if (!item)
            item = ItCliGetEquippedItem(inventory, 1, &shown);
        uint32_t page = 3;
        if (item) {
            const uint32_t type = ItCliGetItemModel(item).typeCode;
            // Picks the first of pages 0 to 2 whose rules accept the item's type; with no item or
            // no fit it picks page 3.
            for (uint32_t p = 0; p < 3; ++p)
                if (PvpItemTypeFitsPage(p, type)) {
                    page = p;
                    break;
                }
        }
        FrSend(FrGetChild(frame, kPvpCreatePages), kCtlPageSelect, page);
    }
    void Make(bool confirmed) {
        const int32_t current = CurrentPage();
        HFrame page = Page(uint32_t(current));
        if (!page || current < 0 || current >= int32_t(kPvpPages))
            return;
        PvpPageChoice choice{};
        FrSend(page, kPvpPageGetChoice, {}, &choice);
        const uint32_t agent = Agent();
        const uint32_t inventory = Inventory(agent);
        if (!inventory)
            return;
        // kPvpNoSlot and kNoFlag are passed when the item is not to be equipped.
        uint32_t slot = kPvpNoSlot, flag = kNoFlag;
        HFrame check = FrGetChild(frame, kPvpCreateCheck);
        uint32_t ticked = 0;
        FrSend(check, kCtlBtnGetChecked, {}, &ticked);
        // The item is equipped when the checkbox is hidden or ticked. It is hidden for agents that
        // are not the player's own character and when no item is chosen.
        if (!FrIsShown(check) || ticked) {
            slot = PvpPageSlot(uint32_t(current));
            if (!confirmed) {
                uint32_t shown = 0;
                if (const uint32_t equipped = ItCliGetEquippedItem(inventory, slot, &shown)) {
                    const uint32_t flags = ItCliGetItemModel(equipped).flags;
                    // An equipped item without kMadeForPvp needs confirmation; Ask's create button
                    // calls Make(true).
                    if (!(flags & kMadeForPvp)) {
                        Ask();
                        return;
                    }
                    // An equipped item with kOnlyInform only shows a notice when a new item is
                    // chosen, and nothing is created.
                    if ((flags & kOnlyInform) && choice.item) {
                        Inform();
                        return;
                    }
                }
            }
            flag = 0;
        }
        uint32_t upgrades[3];
        uint32_t count = 0;
        for (uint32_t u : choice.upgrades)
            if (u)
                upgrades[count++] = u;
        s_services->create(inventory, choice.item, count, upgrades, choice.colour, slot, flag);
        // Disabled after a request; UpdateButton enables it again on the next event it handles.
        FrEnable(FrGetChild(frame, kPvpCreateButton), 0);
    }
    void Ask() {
        // Any earlier ask box is destroyed first, so only one exists under kPvpCreateAsk.
        if (HFrame old = FrGetChild(frame, kPvpCreateAsk))
            FrDestroy(old);
        HFrame box = FrCreate(frame, kAskStyle, kPvpCreateAsk, UiCtlMsgBoxProc, uintptr_t(TextEncodeString(kTextAsk)),
                              nullptr);
        FrSend(box, kDlgMsgSetCaption6, TextEncodeString(kTextCreate));
        FrSend(box, kDlgMsgSetCaption4, TextEncodeString(kTextCancel));
    }
    void Inform() {
        if (HFrame old = FrGetChild(frame, kPvpCreateInform))
            FrDestroy(old);
        HFrame box = FrCreate(frame, kInformStyle, kPvpCreateInform, UiCtlMsgBoxProc,
                              uintptr_t(TextEncodeString(kTextInform)), nullptr);
        FrSend(box, kDlgMsgSetCaption5, TextEncodeString(kTextOk));
    }
};

}  // namespace

const PvpItemCreateServices* PvpItemCreateGetServices() { return s_services; }
// Null restores the real services.
void PvpItemCreateSetServices(const PvpItemCreateServices* services) { s_services = services ? services : &kReal; }

uintptr_t PvpItemPageProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kPvpPageRefresh.code:
        UiCtlInstanceGetObject<CPvpItemPage>(m)->Refresh();
        return 0;
    case kPvpPageGetChoice.code:
        UiCtlInstanceGetObject<CPvpItemPage>(m)->Choice(FrLParam(kPvpPageGetChoice, l));
        return 0;
    case kPvpPageSetAgent.code:
        UiCtlInstanceGetObject<CPvpItemPage>(m)->SetAgent(FrWParam(kPvpPageSetAgent, w));
        return 0;
    case kPvpPageSetColour.code:
        if (HFrame picker = FrGetChild(m->frame, kPvpPageColour))
            if (const uint32_t colour = FrWParam(kPvpPageSetColour, w); colour < 8)
                FrSend(picker, kColorPickPress, colour);
        return 0;
    default:
        return UiCtlInstance<CPvpItemPage>(m, w, l);
    }
}

uintptr_t PvpItemCreateProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    // The broadcasts registered in CPvpItemCreateFrame::OnCreate arrive here.
    case kAcctCliEventUpgradesCommitted.code:
        UiCtlInstanceGetObject<CPvpItemCreateFrame>(m)->BecomeReady();
        return 0;
    case kItCliEventEquipmentRecord.code:
        UiCtlInstanceGetObject<CPvpItemCreateFrame>(m)->OnItemEvent();
        return 0;
    default:
        return UiCtlInstance<CPvpItemCreateFrame>(m, w, l);
    }
}
