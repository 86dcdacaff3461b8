/*
 * Builds the hero and henchman pages of the party search and the box in which the own
 * advertisement is written. One list template serves both pages: it fills a scroll view's frame
 * list with a row per hero record or per available henchman, keyed by hero id or agent, marks the
 * rows of the own party, and then keeps them current from the character client's and party
 * client's broadcasts. Each row window draws a label, a hidden in-party mark and a highlight, and
 * takes its colours from two flag bits that the list and the frame list set. The description box
 * pairs a length-limited edit with a drop list of the types and reloads both from the own search
 * entry. The henchman and district sources sit behind a services table that can be swapped.
 */
#include "FrCodes.h"
#include "PtSearch.h"
#include "ChCli.h"
#include "CtlDropList.h"
#include "CtlEdit.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "GmAgentName.h"
#include "GmCtlSkProgress.h"
#include "Log.h"
#include "MsCli.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlDialog.h"
#include "UiCtlEdit.h"
#include "UiCtlInstance.h"
#include "UiCtlLook.h"
#include "UiCtlTip.h"
#include <cwchar>
#include <cwctype>
#include <iterator>
#include "ChCliHero.h"

// The hero and henchman pages of the party search and the description box
// of the own advertisement. Hero ids and henchman agents come from the
// character client's tables and events, so a row the lists cannot find is
// logged and skipped rather than trusted.

namespace {

// Shown in place of a henchman's name when the agent's name cannot be encoded; kRowText formats a
// row label from a profession (argument 10) and a name (argument 8 with a custom name string, 11
// with an encoded name text).
constexpr uint32_t kNoNameText = 3;
constexpr uint32_t kRowText = 1222, kInPartyText = 57760, kHintText = 57316;
// Fill walks primary professions 1 to 10 in turn, so hero rows come out grouped by profession and
// a record whose primary is 0 or above 10 gets no row.
constexpr uint32_t kProfessions = 10;
// Row label colours: member rows are greyed, and selection swaps each to its selected counterpart;
// Colour picks among the four.
constexpr uint32_t kColourPlain = 0xFFF0F0F0, kColourMember = 0xFFA0A0A0;
constexpr uint32_t kColourSelected = 0xFFFFEAB8, kColourSelectedMember = 0xFFB4B4B4;
// Every member row measures this height, whatever width it is given.
constexpr float kRowHeight = 24.0f;
// The number of advertisement types, which is also the number of drop-list entries.
constexpr uint32_t kTypes = 5;

// The drop list holds the types in board order: the position of a type, or
// kTypes for one the board does not know.
uint32_t TypePosition(uint32_t type) {
    // Example: if PtSearchTypeOrder(3) equals the type, 3 is returned; a type that no position
    // maps to falls through to kTypes, which Reload logs.
    for (uint32_t i = 0; i < kTypes; ++i)
        if (PtSearchTypeOrder(i) == type)
            return i;
    return kTypes;
}

// Words of a hero record: 1 the agent while in the party, 2 the level, 3
// and 4 the professions, 9 the custom-name flag, 20 the custom name.
enum : uint32_t { kInParty = 1, kLevel = 2, kPrimary = 3, kSecondary = 4, kCustomName = 9, kName = 20 };

// The character client's events the lists follow; each record's first word
// names a hero id or an agent.
enum : uint32_t {
};

// Adapts the character client's minion walk to the services signature: it advances the cursor and
// returns 0 after the last henchman.
uint32_t RealNextHenchman(uint32_t* cursor) { return ChCliNextAvailableMinion(cursor); }
// The default table; PtSearchSetServices(nullptr) returns to it.
constexpr PtSearchServices kReal = {RealNextHenchman, MsCliGetDistrictNumber, MsCliGetDistrictLanguage};
// Read by Fill here and by the party rows through PtSearchGetServices, so a table put in place by
// a test affects both pages.
const PtSearchServices* s_services = &kReal;

// Linear walk over the party services' hero records from a zero cursor; returns the first record
// whose word 0 equals the id, or null when none does.
const uint32_t* FindHero(uint32_t id) {
    const PtServices* s = PtGetServices();
    uint32_t cursor = 0;
    while (const uint32_t* hero = s->nextHeroRecord(&cursor))
        if (hero[0] == id)
            return hero;
    return nullptr;
}

// A child by id, treated as absent while it is being destroyed so no code is sent to a dying
// frame.
HFrame Live(HFrame parent, int32_t id) {
    HFrame child = FrGetChild(parent, id);
    return child && !FrIsDestroying(child) ? child : 0;
}

// A null text frame is ignored, so callers may pass a Live lookup straight in.
void SetColour(HFrame text, uint32_t colour) {
    if (text)
        FrSend(text, kCtlTextSetColour, &colour);
}


// ---- The hero and henchman lists ---------------------------------------------------------

template <bool kHeroes>
class CPartySearchMemberList : public UiClassWindow {
public:
    // Fill runs before Mark because Mark only flags rows that already exist; the broadcasts are
    // registered only after the list has been filled and marked.
    void OnCreate(const uintptr_t*) override {
        // The view's child id kPtSearchListView is what List, OnChildNotify and the layout look
        // up.
        HFrame view = FrCreate(frame, 0x20000, kPtSearchListView, UiCtlScrollViewProc, 0, nullptr);
        const CtlViewChild content = {0x1C000, CtlFrameListSelectProc, 0};
        CtlViewSetContent(view, &content);
        FrAddHandler(view, UiFrameBorderProc, 0);
        Fill();
        Mark();
        // Both arrays hold six codes, so the conditional below yields a single array type the
        // range loop can walk.
        const uint32_t heroEvents[] = {kChCliEventHeroActivated.code, kChCliEventHeroAdded.code,   kChCliEventHeroDeactivated.code,
                                       kChCliEventHeroDisabled.code,  kChCliEventHeroEnabled.code, kPyCliEventOwnParty.code};
        const uint32_t henchmanEvents[] = {kChCliEventMinionAvailable.code, kChCliEventMinionGone.code, kPyCliEventOwnParty.code,
                                           kPyCliEventHenchmanAdd.code,     kPyCliEventHenchmanRemove.code, kPyCliEventHenchmenClear.code};
        for (uint32_t code : kHeroes ? heroEvents : henchmanEvents)
            FrRegisterBroadcast(frame, code);
    }

    // The frame list inside the scroll view, or 0 once the view is gone or being destroyed.
    HFrame List() const {
        HFrame view = Live(frame, kPtSearchListView);
        return view ? CtlViewGetContent(view) : 0;
    }

    // The row's item id and its creation parameter are both the hero id or agent, which MemberProc
    // hands to Create.
    void Add(uint32_t id) {
        if (HFrame list = List())
            CtlFrameListAddItem(list, int32_t(id),
                                CtlFrameListItemDef{0, kHeroes ? PtSearchHeroProc : PtSearchHenchmanProc, id});
    }

    // For heroes the record walk is repeated once per profession, so the work grows with ten times
    // the record count, and records with id 0 are skipped; henchmen are added in the order the
    // services give them.
    void Fill() {
        if constexpr (kHeroes) {
            const PtServices* s = PtGetServices();
            for (uint32_t profession = 1; profession <= kProfessions; ++profession) {
                uint32_t cursor = 0;
                while (const uint32_t* hero = s->nextHeroRecord(&cursor))
                    if (hero[kPrimary] == profession && hero[0])
                        Add(hero[0]);
            }
        } else {
            uint32_t cursor = 0;
            while (const uint32_t agent = s_services->nextHenchman(&cursor))
                Add(agent);
        }
    }

    // The row of a hero or henchman the character client named; a missing
    // one is logged (a hero outside the ten professions is never listed).
    HFrame Row(uint32_t id, const char* what) const {
        // An id of 0 is never looked up and is logged like a missing row.
        HFrame list = List();
        HFrame row = list && id ? CtlFrameListGetItem(list, int32_t(id)) : 0;
        if (!row)
            LogPrintfA(2, "PtSearchMemberList(): %s %u is not in the list", what, id);
        return row;
    }

    void MarkOne(uint32_t id, bool in, const char* what) {
        if (HFrame row = Row(id, what))
            FrSend(row, kPtSearchRowInParty, in ? 1u : 0u);
    }

    // Every row is cleared first so a member who left the party loses its mark; then the rows of
    // current members are set again.
    void Mark() {
        HFrame list = List();
        if (!list)
            return;
        for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f; f = FrGetChildByOrder(list, kFrNextChild, f))
            FrSend(f, kPtSearchRowInParty, 0u);
        if constexpr (kHeroes) {
            const PtServices* s = PtGetServices();
            uint32_t cursor = 0;
            // A nonzero word kInParty means the hero is in the party; a record without a row is
            // logged by MarkOne.
            while (const uint32_t* hero = s->nextHeroRecord(&cursor))
                if (hero[kInParty])
                    MarkOne(hero[0], true, "hero");
        } else {
            // Party 0, the same number OnCode treats as the own party, is walked by index until
            // the party client returns null; an agent without a row is passed over silently,
            // unlike a hero.
            for (uint32_t i = 0;; ++i) {
                const PartyClient::Henchman* h = PyCliGetPartyHenchman(0, i);
                if (!h)
                    break;
                if (HFrame row = CtlFrameListGetItem(list, int32_t(h->agent)))
                    FrSend(row, kPtSearchRowInParty, 1u);
            }
        }
    }

    // The hero page handles activation, deactivation, new heroes and own-party changes; the
    // henchman page handles henchmen becoming available or gone and the own party's henchman
    // changes.
    void OnCode(uint32_t code, uintptr_t w) {
        if constexpr (kHeroes) {
            switch (code) {
            case kChCliEventHeroActivated.code:
                if (const ActiveHero* hero = FrWParam(kChCliEventHeroActivated, w))
                    MarkOne(hero->hero, true, "hero");
                break;
            case kChCliEventHeroDeactivated.code:
                if (const ActiveHero* hero = FrWParam(kChCliEventHeroDeactivated, w))
                    MarkOne(hero->hero, false, "hero");
                break;
            case kChCliEventHeroAdded.code: {
                // Listed only with a known record of one of the ten
                // professions, as the fill lists them.
                const HeroPoolRecord* added = FrWParam(kChCliEventHeroAdded, w);
                const uint32_t id = added ? added->id : 0;
                const uint32_t* hero = FindHero(id);
                // The Live check keeps a repeated added event from creating a second row with the
                // same id.
                if (hero && hero[kPrimary] >= 1 && hero[kPrimary] <= kProfessions && !Live(List(), int32_t(id)))
                    Add(id);
                break;
            }
            case kPyCliEventOwnParty.code: Mark(); break;
            default: break;
            }
            return;
        }
        // Computed for every code but read only by the add, remove and clear cases, so changes to
        // parties other than party 0 leave the marks alone.
        const bool own = PtEventParty(code, w) == 0;
        switch (code) {
        case kChCliEventMinionAvailable.code:
            // An agent of 0, or one already listed, is not added.
            if (const AgentId* agent = FrWParam(kChCliEventMinionAvailable, w);
                agent && *agent && !Live(List(), int32_t(*agent)))
                Add(*agent);
            break;
        case kChCliEventMinionGone.code:
            // Row logs an agent that is not listed, and only a listed agent is removed.
            if (const AgentId* agent = FrWParam(kChCliEventMinionGone, w); agent && Row(*agent, "henchman"))
                FrSend(List(), kCtlFrameListRemove, int32_t(*agent));
            break;
        case kPyCliEventOwnParty.code: Mark(); break;
        case kPyCliEventHenchmanAdd.code:
            // The row is found with Live rather than Row, so an unlisted henchman is passed over
            // without a log.
            if (const PartyClient::Henchman* h = own ? FrWParam(kPyCliEventHenchmanAdd, w)->henchman : nullptr) {
                if (HFrame row = Live(List(), int32_t(h->agent)))
                    FrSend(row, kPtSearchRowInParty, 1u);
            }
            break;
        case kPyCliEventHenchmanRemove.code:
            if (own)
                if (HFrame row = Live(List(), int32_t(FrWParam(kPyCliEventHenchmanRemove, w)->value)))
                    FrSend(row, kPtSearchRowInParty, 0u);
            break;
        // Clearing the own party's henchmen unmarks every row at once instead of looking up which
        // agents left.
        case kPyCliEventHenchmenClear.code:
            if (own)
                if (HFrame list = List())
                    for (HFrame f = FrGetChildByOrder(list, kFrFirstChild, 0); f;
                         f = FrGetChildByOrder(list, kFrNextChild, f))
                        FrSend(f, kPtSearchRowInParty, 0u);
            break;
        default: break;
        }
    }

    // The selected row's id, that is the hero id or agent; 0 when nothing is selected or the list
    // is gone.
    uint32_t Selected() const {
        HFrame list = List();
        int32_t id = 0;
        return list && CtlFrameListGetSelection(list, &id) ? uint32_t(id) : 0;
    }

    // Turns the frame list's notifications into the window's own: a double click becomes
    // kPtSearchNotifyActivated, a cleared selection kPtSearchNotifyChanged with 0, and a new
    // selection kPtSearchNotifyChanged with the value the frame list passed.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId != kPtSearchListView)
            return;
        if (n->code == kCtlFrameListNotifyItem.code) {
            const auto* note = FrWParam(kCtlFrameListNotifyItem, n);
            // A row's double click.
            if (note && note->code == kFrNotifyDoubleClicked.code)
                FrNotify(frame, kPtSearchNotifyActivated);
        } else if (n->code == kCtlFrameListNotifyCleared.code) {
            FrNotify(frame, kPtSearchNotifyChanged, 0u);
        } else if (n->code == kCtlFrameListNotifySelected.code) {
            FrNotify(frame, kPtSearchNotifyChanged, uint32_t(FrWParam(kCtlFrameListNotifySelected, n)));
        }
    }

    // The view always takes the whole client area.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame view = Live(frame, kPtSearchListView))
            FrDock(view, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
    }
    // Reports the size the view measures when docked along the top, so the page's height follows
    // its rows.
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame view = Live(frame, kPtSearchListView))
            FrDockMeasure(view, kFrDockTop | kFrDockFullWidth | kFrDockCutHeight, &rect, &total, nullptr);
        *m->size = total;
    }
};

// Until the instance object exists every message goes to UiCtlInstance. Afterwards
// kPtSearchGetSelection is answered here, the rest of the window's own code range is swallowed,
// and higher codes, among them the registered broadcasts, go to OnCode and then on to FrDefProc.
template <bool kHeroes>
uintptr_t MemberListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    using List = CPartySearchMemberList<kHeroes>;
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        List* list = UiCtlInstanceGetObject<List>(m);
        if (m->code == kPtSearchGetSelection.code) {
            uint32_t* out = FrLParam(kPtSearchGetSelection, l);
            // The caller must pass a word for the answer; it receives 0 when nothing is selected.
            ASSERT(out);
            *out = list->Selected();
            return 0;
        }
        if (m->code < kFrFirstControlCode + 0x100)  // the window's own codes
            return 0;
        list->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<List>(m, w, l);
}

// ---- A member row --------------------------------------------------------------------

class CPartySearchMember : public UiClassWindow {
public:
    uint32_t flags = 0;  // bit 0 in the own party, bit 1 selected

    // The hero's record must be known: the list adds rows only for heroes
    // it found, so a missing one is logged and the row stays blank.
    void Create(bool hero, uint32_t id) {
        // Id 0 cannot name a row, since the list keys its rows by this id.
        ASSERT(id);
        const uint16_t* label = nullptr;
        if (hero) {
            if (const uint32_t* r = FindHero(id)) {
                // The profession text is built from the record's primary, secondary and level
                // words.
                const uint16_t* prof = GmProfessionText(r[kPrimary], r[kSecondary], int32_t(r[kLevel]));
                // A custom name is read straight from the record as a wide string starting at word
                // kName; otherwise the hero's name text comes from the party services.
                if (r[kCustomName])
                    label = TextEncodeStringArgs(kRowText, 10, prof, 8, reinterpret_cast<const wchar_t*>(&r[kName]), 0);
                else
                    label = TextEncodeStringArgs(kRowText, 10, prof, 11,
                                                 TextEncodeString(PtGetServices()->heroNameText(id)), 0);
            } else {
                LogPrintfA(2, "PtSearchHeroProc(): hero %u has no record", id);
            }
        } else {
            const PtServices* s = PtGetServices();
            // The character client's names are encoded already.
            const uint16_t* encoded = GmEncodedName(s->agentName(id), "PtSearchHenchmanProc");
            // A name that cannot be encoded falls back to kNoNameText rather than leaving the
            // label without a name.
            if (!encoded)
                encoded = TextEncodeString(kNoNameText);
            label = TextEncodeStringArgs(kRowText, 10, s->professionText(id), 11, encoded, 0);
        }
        // A null label, when a hero had no record, gives a blank text frame.
        FrCreate(frame, 0x80000, kPtSearchRowLabel, CtlTextProc, uintptr_t(label), nullptr);
        HFrame mark = FrCreate(frame, 0x80000, kPtSearchRowInPartyMark, CtlTextProc,
                               uintptr_t(TextEncodeString(kInPartyText)), nullptr);
        // The mark starts hidden; InParty shows it.
        FrShow(mark, 0);
        HFrame highlight = FrCreate(frame, 0, kPtSearchRowHighlight, GmCtlSelectionProc, 0, nullptr);
        FrSetPriority(highlight, -1);
        // The flags are 0 here, so the row starts in kColourPlain.
        Colour();
    }

    // Example: a member row that is selected gets kColourSelectedMember, a member that is not gets
    // kColourMember. The mark ignores membership because InParty shows it only while bit 0 is set.
    void Colour() {
        const bool member = flags & 1, selected = flags & 2;
        SetColour(Live(frame, kPtSearchRowLabel), selected ? (member ? kColourSelectedMember : kColourSelected)
                                                           : (member ? kColourMember : kColourPlain));
        SetColour(Live(frame, kPtSearchRowInPartyMark), selected ? kColourSelectedMember : kColourMember);
    }

    // Bit 1 follows the frame list's selection; the highlight's flag B draws it.
    void Select(bool on) {
        flags = on ? flags | 2 : flags & ~2u;
        if (HFrame highlight = Live(frame, kPtSearchRowHighlight))
            FrSend(highlight, kGmSelectionSetFlagB, on ? 1 : 0);
        Colour();
    }

    // The mark is shown or hidden only when its state differs, and the layout is redone then,
    // because OnSizeChanged docks the mark only while it is shown and the label takes whatever
    // width is left.
    void InParty(bool on) {
        flags = on ? flags | 1 : flags & ~1u;
        if (HFrame mark = Live(frame, kPtSearchRowInPartyMark); mark && (FrIsShown(mark) != 0) != on) {
            FrShow(mark, on ? 1 : 0);
            FrRequestLayout(frame);
        }
        Colour();
    }

    // A press is passed to the parent frame list, which does the selecting.
    void OnMouseDown(const FrMouseMsg* mouse) override { FrNotifyParentClick(frame, mouse); }
    // Hover drives the highlight's flag A, apart from selection's flag B.
    void OnMouseEnterLeave(uint32_t entered) override {
        if (HFrame highlight = Live(frame, kPtSearchRowHighlight))
            FrSend(highlight, kGmSelectionSetFlagA, entered);
    }

    // Example for a 24-unit row: the highlight gets the middle 20, the texts the middle 16 with 4
    // cut from each side; the mark is cut from the right first so the label fills the rest.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2.0f);
        if (HFrame highlight = Live(frame, kPtSearchRowHighlight))
            FrDock(highlight, kFrDockFullWidth | kFrDockFullHeight, &rect, nullptr);
        FrRectInset(kFrDockTop | kFrDockBottom, &rect, 2.0f);
        FrRectInset(kFrDockLeft | kFrDockRight, &rect, 4.0f);
        if (HFrame mark = Live(frame, kPtSearchRowInPartyMark); mark && FrIsShown(mark))
            FrDock(mark, kFrDockRight | kFrDockCutWidth | kFrDockCentre, &rect, nullptr);
        if (HFrame label = Live(frame, kPtSearchRowLabel))
            FrDock(label, kFrDockFullWidth | kFrDockCentre, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override { *m->size = {m->availableWidth, kRowHeight}; }
};

// The instance is made first so the object exists, then Create builds the children from the
// creation parameter, the hero id or agent. Control codes before the object exists, and any
// control code not handled below, return 0 without FrDefProc.
template <bool kHero>
uintptr_t MemberProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code) {
        const uintptr_t result = UiCtlInstance<CPartySearchMember>(m, w, l);
        UiCtlInstanceGetObject<CPartySearchMember>(m)->Create(kHero,
                                                              uint32_t(FrCreateData<uintptr_t>(w)));
        return result;
    }
    if (m->code >= kFrFirstControlCode) {
        if (!m->userData || !*m->userData)
            return 0;
        auto* row = UiCtlInstanceGetObject<CPartySearchMember>(m);
        switch (m->code) {
        case kCtlFrameListItemDeselected.code:
        case kCtlFrameListItemSelected.code: row->Select(m->code == kCtlFrameListItemSelected.code); return 0;
        case kPtSearchRowInParty.code: row->InParty(FrWParam(kPtSearchRowInParty, w) != 0); return 0;
        default: return 0;
        }
    }
    return UiCtlInstance<CPartySearchMember>(m, w, l);
}

// ---- The description box -----------------------------------------------------------------

class CPartySearchDescription : public UiClassWindow {
public:
    // The edit accepts at most kPtSearchMessageChars characters; the drop list holds the types in
    // board order with each type as the item's value. Reload(false) then fills both from the own
    // entry, if there is one.
    void OnCreate(const uintptr_t*) override {
        HFrame edit = FrCreate(frame, 0x20000, kPtSearchDescEdit, UiCtlEditProc, 0, nullptr);
        FrSend(edit, kCtlEditSetMaximum, kPtSearchMessageChars);
        FrSend(edit, kCtlEditSetHint, TextEncodeString(kHintText));
        HFrame types = FrCreate(frame, 0x2300, kPtSearchDescTypes, UiCtlDropListProc, 0, nullptr);
        for (uint32_t i = 0; i < kTypes; ++i)
            CtlDropListAddItem(types, TextEncodeString(PtSearchTypeText(PtSearchTypeOrder(i))), PtSearchTypeOrder(i));
        Reload(false);
    }

    HFrame Edit() const { return Live(frame, kPtSearchDescEdit); }
    HFrame Types() const { return Live(frame, kPtSearchDescTypes); }

    // Stays -1 when the drop list is gone; otherwise the drop list writes its selected position.
    int32_t SelectedPosition() const {
        int32_t index = -1;
        if (HFrame types = Types())
            FrSend(types, kCtlDropListGetSelection, &index);
        return index;
    }

    // With an own entry its text (or nothing when clearing) and its type are shown; a type outside
    // the board order is logged and the drop list left as it was. Without one, clearing empties
    // the edit, and type 1's position is chosen when clearing or when nothing is chosen yet.
    void Reload(bool clear) {
        HFrame edit = Edit(), types = Types();
        if (!edit || !types)
            return;
        const uint32_t own = PyCliGetOwnSearchId();
        const PartyClient::SearchEntry* entry = own ? PyCliGetSearchEntry(own) : nullptr;
        if (entry) {
            CtlEditSetText(edit, clear ? L"" : entry->text);
            const uint32_t position = TypePosition(entry->valueF);
            if (position < kTypes)
                FrSend(types, kCtlDropListSelect, position);
            else
                LogPrintfA(2, "PtSearchDescriptionProc(): the own entry has type %u", entry->valueF);
            return;
        }
        if (clear)
            CtlEditSetText(edit, L"");
        if (clear || SelectedPosition() < 0)
            FrSend(types, kCtlDropListSelect, TypePosition(1));
    }

    // The buffer is terminated first, so a missing edit yields an empty string; Length passes room
    // for kPtSearchMessageChars characters and the terminator.
    void Text(wchar_t* buffer, uint32_t size) const {
        ASSERT(buffer && size);
        buffer[0] = 0;
        if (HFrame edit = Edit())
            CtlEditGetText(edit, buffer, size);
    }

    // Trailing white space is not counted: "abc  " gives 3, and a message of only spaces gives 0.
    uint32_t Length() const {
        wchar_t text[kPtSearchMessageChars + 1];
        Text(text, kPtSearchMessageChars + 1);
        uint32_t n = uint32_t(wcslen(text));
        while (n && iswspace(text[n - 1]))
            --n;
        return n;
    }

    // The drop list fills the pair's second word with the item value, which is the type itself;
    // with nothing selected the first type in board order is reported.
    uint32_t Type() const {
        const int32_t index = SelectedPosition();
        FrCodePair pair = {uintptr_t(index), 0};
        if (index >= 0)
            FrSend(Types(), kCtlDropListGetValue, &pair);
        return index >= 0 ? uint32_t(pair.second) : PtSearchTypeOrder(0);
    }

    // Enter in the edit means activate; choosing a type reports the new type through
    // kPtSearchNotifyChanged.
    void OnChildNotify(FrNotifyRecord* n) override {
        if (n->childId == kPtSearchDescEdit && n->code == kCtlEditNotifyEnter.code)
            FrNotify(frame, kPtSearchNotifyActivated);
        else if (n->childId == kPtSearchDescTypes && n->code == kCtlDropListNotifyChosen.code)
            FrNotify(frame, kPtSearchNotifyChanged, Type());
    }

    // The drop list is cut from the left at its own width and the edit takes the rest; OnMeasure
    // adds the two up the same way.
    void OnSizeChanged(const FrLaidOutRecord* r) override {
        FrRect rect = {0, 0, r->clientWidth, r->clientHeight};
        if (HFrame types = Types())
            FrDock(types, kFrDockLeft | kFrDockCutWidth | kFrDockCentre, &rect, nullptr);
        if (HFrame edit = Edit())
            FrDock(edit, kFrDockFullWidth | kFrDockCentre, &rect, nullptr);
    }
    void OnMeasure(const FrMeasureRecord* m) override {
        FrRect rect = {0, 0, m->availableWidth, m->availableHeight};
        Vec2 total = {0, 0};
        if (HFrame types = Types())
            FrDockMeasure(types, kFrDockLeft | kFrDockCutWidth | kFrDockCentre, &rect, &total, nullptr);
        if (HFrame edit = Edit())
            FrDockMeasure(edit, kFrDockFullWidth | kFrDockCentre, &rect, &total, nullptr);
        *m->size = total;
    }
};

}  // namespace

uintptr_t PtSearchHeroListProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return MemberListProc<true>(m, w, l); }
uintptr_t PtSearchHenchmanListProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    return MemberListProc<false>(m, w, l);
}
uintptr_t PtSearchHeroProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return MemberProc<true>(m, w, l); }
uintptr_t PtSearchHenchmanProc(const FrMessage* m, uintptr_t w, uintptr_t l) { return MemberProc<false>(m, w, l); }

// Only the box's own code range is handled here, and only once the instance object exists; answers
// are written through pointers in lparam, and GetText takes the buffer's size in wparam.
uintptr_t PtSearchDescriptionProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code >= kFrFirstControlCode && m->code < kFrFirstControlCode + 0x100) {
        if (!m->userData || !*m->userData)
            return 0;
        auto* box = UiCtlInstanceGetObject<CPartySearchDescription>(m);
        switch (m->code) {
        case kPtSearchDescGetText.code:
            box->Text(FrLParam(kPtSearchDescGetText, l), FrWParam(kPtSearchDescGetText, w));
            return 0;
        case kPtSearchDescGetLength.code:
            if (uint32_t* out = FrLParam(kPtSearchDescGetLength, l))
                *out = box->Length();
            return 0;
        case kPtSearchDescGetType.code:
            if (uint32_t* out = FrLParam(kPtSearchDescGetType, l))
                *out = box->Type();
            return 0;
        case kPtSearchDescReload.code: box->Reload(FrWParam(kPtSearchDescReload, w) != 0); return 0;
        default: return 0;
        }
    }
    return UiCtlInstance<CPartySearchDescription>(m, w, l);
}

const PtSearchServices* PtSearchGetServices() { return s_services; }
void PtSearchSetServices(const PtSearchServices* services) { s_services = services ? services : &kReal; }
