/*
 * Shows one party as a single list line: a selection highlight, the first player's name label and
 * a member count, with a tooltip of all members. CPartyListEntry takes its party handle from the
 * create data. It rebuilds count and name when party events for that handle arrive. It reports
 * itself selected to its parent through kPtEntryNotifySelect when clicked, or when the selected
 * agent's player belongs to the party; the parent answers with kPtEntrySelection, which recolours
 * the line. The tooltip is a CPartyMembersTip made by MakeTip, which rebuilds its text from
 * PtPartyMembersText on each request.
 */
#include "Array.h"
#include "GmViewCodes.h"
#include "CtlText.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrForm.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTip.h"
#include "GmAgentName.h"
#include "GmCtlSkProgress.h"
#include "Mem.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PyCli.h"
#include "TextApi.h"
#include "UiCtlInstance.h"
#include "UiTip.h"
#include <new>

// One line for a whole party in the outpost lists of the roster: the name
// and professions of its first player, its size from two members on, and a
// tooltip listing every member while it has two or more.

namespace {

constexpr int32_t kNameProf = 0, kSelection = 1, kCount = 2;
// Style bit that makes Kind report kPtSelectInviting instead of kPtSelectInvited.
constexpr uint32_t kInvitingStyle = 0x8000;
constexpr uint32_t kCountText = 1221, kPlayerLine = 1222, kHeroLine = 50540, kNoName = 704;
constexpr uint32_t kTipStart = 1, kLineBreak = 2;
// Name and count colour when the line is selected and when it is not.
constexpr uint32_t kSelectedColour = 0xFFFFEAB8, kPlainColour = 0xFFF0F0F0;
// Member events of a party; the tip registers all seven and answers only those for its own party.
constexpr uint32_t kTipEvents[] = {kPyCliEventHenchmanAdd.code, kPyCliEventHenchmanRemove.code, kPyCliEventHenchmenClear.code, kPyCliEventHeroAdd.code,
                                   kPyCliEventHeroRemove.code, kPyCliEventPlayerAdd.code, kPyCliEventPlayerRemove.code};

// The character client's names are encoded already.
const uint16_t* NameOr704(const wchar_t* name) {
    const uint16_t* text = GmEncodedName(name, "PtPartyMembersText");
    // A name that cannot be encoded falls back to the kNoName string, so a line is never built
    // from a null name.
    return text ? text : TextEncodeString(kNoName);
}

const uint16_t* MemberLine(uint32_t text, uint32_t agent, const wchar_t* name) {
    const uint16_t* profession = PtGetServices()->professionText(agent);
    // Fills argument slot 10 with the agent's profession text and slot 11 with the name.
    return TextEncodeStringArgs(text, 10, profession, 11, NameOr704(name), 0);
}

}  // namespace

// Lines come in roster order: each player, then that player's heroes, then all henchmen. Two
// players, one hero owned by the first and one henchman give the start string plus four lines
// joined by three breaks.
const uint16_t* PtPartyMembersText(uint32_t party) {
    const PtServices* s = PtGetServices();
    Array<const uint16_t*> lines;
    for (uint32_t i = 0, n = PyCliGetPartyPlayerCount(party); i < n; ++i) {
        const PartyClient::Player* p = PyCliGetPartyPlayer(party, i);
        ASSERT(p);
        lines.Add(MemberLine(kPlayerLine, s->playerAgent(p->number), s->playerName(p->number)));
        // Every hero is scanned for every player, keeping only heroes whose owner is this player's
        // number.
        for (uint32_t h = 0, m = PyCliGetPartyHeroCount(party); h < m; ++h) {
            const PartyClient::Hero* hero = PyCliGetPartyHero(party, h);
            if (hero && hero->owner == p->number)
                lines.Add(MemberLine(kHeroLine, hero->agent, s->agentName(hero->agent)));
        }
    }
    for (uint32_t i = 0, n = PyCliGetPartyHenchmanCount(party); i < n; ++i) {
        const PartyClient::Henchman* h = PyCliGetPartyHenchman(party, i);
        ASSERT(h);
        // Henchmen use the player line format, with their own agent's profession and name.
        lines.Add(MemberLine(kPlayerLine, h->agent, s->agentName(h->agent)));
    }
    const uint16_t* text = TextEncodeString(kTipStart);
    for (uint32_t i = 0; i < lines.Count(); ++i) {
        text = TextEncodeConcat(text, lines[i]);
        // No break follows the last line.
        if (i + 1 < lines.Count())
            text = TextEncodeAppend(text, kLineBreak);
    }
    lines.Free();
    return text;
}

namespace {

// The members' lines: players each with their heroes, then the henchmen.
class CPartyMembersTip : public UiTipSource {
public:
    uint32_t party = 0;

    // The text is rebuilt on each request, so it follows membership without stored state.
    const uint16_t* GetText() override { return PtPartyMembersText(party); }
    // Returns 1 only for one of kTipEvents whose party is this tip's party; other codes, and other
    // parties' events, return 0.
    uint32_t OnMessage(uint32_t code, uintptr_t wparam, uintptr_t) override {
        for (uint32_t each : kTipEvents)
            if (each == code)
                return PtEventParty(code, wparam) == party ? 1 : 0;
        return 0;
    }
    void GetBroadcastCodes(Array<uint32_t>* codes) override {
        for (uint32_t each : kTipEvents)
            codes->Add(each);
    }
};

// base must stay first: MakeTip receives a pointer to it and casts back to TipRecord to read
// party.
struct TipRecord {
    UiTipSourceRecord base;
    uint32_t party;
};

UiTipSource* MakeTip(const UiTipSourceRecord* record) {
    // Placement new into MEM_ALLOC memory; only party is set after construction.
    auto* tip = new (MEM_ALLOC(sizeof(CPartyMembersTip), 0)) CPartyMembersTip;
    tip->party = reinterpret_cast<const TipRecord*>(record)->party;
    return tip;
}

class CPartyListEntry : public UiClassWindow {
public:
    uint32_t party = 0;

    // Kind of selection this line reports and answers to; OnCode ignores selections of the other
    // kind.
    uint32_t Kind() const { return FrTestStyle(frame, kInvitingStyle) ? kPtSelectInviting : kPtSelectInvited; }

    void OnCreate(const uintptr_t* create) override {
        // create[0] carries the party handle, asserted nonzero.
        party = uint32_t(create[0]);
        ASSERT(party);
        HFrame selection = FrCreate(frame, 0, kSelection, GmCtlSelectionProc, 0, L"Selection");
        FrSetPriority(selection, -1);
        FrCreate(frame, 0x8000, kNameProf, GmAgentNameLabelProc, 0, L"NameProf");
        FrCreate(frame, 0x88000, kCount, CtlTextProc, 0, L"TxtCount");
        RefreshCount();
        RefreshName();
        // An agent already selected or hovered when the line appears selects it at once, if that
        // agent's player is in the party.
        if (const uint32_t agent = PtGetServices()->selectedOrHover())
            OnAgent(agent);
        FrRegisterBroadcast(frame, kAvEventSelection.code);
        PtRegisterPartyEvents(frame);
    }

    void RefreshName() {
        // With no player at index 0 the label keeps what it showed.
        if (const PartyClient::Player* first = PyCliGetPartyPlayer(party, 0))
            FrSend(FrGetChild(frame, kNameProf), kGmNameLabelSetPlayer, first->number);
    }

    void RefreshCount() {
        const uint32_t n = PtGetPartySize(party);
        HFrame count = FrGetChild(frame, kCount);
        // A lone member needs no tip or count: a one-player party gets the NoCount layout, and a
        // party that shrinks to one loses its existing tip.
        if (n < 2) {
            FrClearTip(frame);
            FrShow(count, 0);
            FrSetLayoutName(frame, L"PartyEntry-NoCount");
            return;
        }
        // The tip is installed once and reused, since its text is rebuilt on demand; only a drop
        // below two members clears it.
        if (!FrHasTip(frame)) {
            const TipRecord record = {{MakeTip}, party};
            FrSetTip(frame, 0, UiTipSourceProc, &record, sizeof record);
        }
        // Example: a three-member party fills argument 1 of kCountText with 3.
        CtlTextSetText(count, TextEncodeStringArgs(kCountText, 1, n, 0));
        FrShow(count, 1);
        FrSetLayoutName(frame, L"PartyEntry");
    }

    void OnAgent(uint32_t agent) {
        const uint32_t player = PtGetServices()->charPlayerNumber(agent);
        uint32_t position = 0;
        // Only ever selects; an agent outside the party leaves the selection as it is.
        if (player && PyCliFindPartyPlayer(party, player, &position))
            SelectSelf();
    }

    void SelectSelf() {
        const PtRosterSelection s = {Kind(), 1, party};
        FrNotify(frame, kPtEntryNotifySelect, &s);
    }

    void OnMouseDown(const FrMouseMsg* mouse) override {
        // Only button 0 pressed while over the line counts.
        if (mouse->button != 0 || !mouse->over)
            return;
        if (const PartyClient::Player* first = PyCliGetPartyPlayer(party, 0)) {
            // A double-click sends request 3 and a single click request 6, both for the first
            // player.
            const GmSelectRequest record = {mouse->doubleClick & 1 ? 3u : 6u, first->number};
            FrBroadcast(kGmEvtSelectPlayer, &record);
        }
        // The line reports itself selected even when the party has no player at index 0.
        SelectSelf();
    }

    void OnMouseEnterLeave(uint32_t entered) override {
        // Enter and leave toggle flag A of the highlight; flag B follows selection in OnCode.
        FrSend(FrGetChild(frame, kSelection), kGmSelectionSetFlagA, entered);
    }

    void OnPlacementChanged(const FrMovedRecord*) override {
        Vec2 size = {0, 0}, centre = {0, 0}, root = {0, 0};
        FrGetPlacementInfo(frame, nullptr, &size, nullptr, nullptr);
        // Converts the line's midpoint with FrScreenToFrame and compares it with half the
        // top-level frame's width.
        FrScreenToFrame(&centre, frame, {size.x / 2, size.y / 2}, 0);
        HFrame top = frame;
        while (FrGetParent(top))
            top = FrGetParent(top);
        FrGetPlacementInfo(top, nullptr, &root, nullptr, nullptr);
        // Lines in the right half get one tip placement and lines in the left half the mirrored
        // one.
        if (centre.x > root.x / 2)
            FrSetTipPlacement(frame, 10, 12, {0, 0});
        else
            FrSetTipPlacement(frame, 12, 10, {0, 0});
    }

    void OnCode(uint32_t code, uintptr_t w) {
        if (code == kPtEntrySelection.code) {
            const PtRosterSelection* s = FrWParam(kPtEntrySelection, w);
            ASSERT(s);
            // Selections for another party or the other kind are ignored, so an inviting and an
            // invited line for one party stay apart.
            if (s->id != party || s->kind != Kind())
                return;
            FrSend(FrGetChild(frame, kSelection), kGmSelectionSetFlagB, s->selected);
            const uint32_t colour = s->selected ? kSelectedColour : kPlainColour;
            FrSend(FrGetChild(frame, kNameProf), kGmNameLabelSetColour, &colour);
            FrSend(FrGetChild(frame, kCount), kCtlTextSetColour, &colour);
            return;
        }
        // The broadcasts below read their payload from w, so a zero w is dropped.
        if (!w)
            return;
        if (code == kAvEventSelection.code) {
            OnAgent(FrWParam(kAvEventSelection, w)->primary);
        } else if (code == kPyCliEventPlayerRemove.code && PtEventParty(code, w) == party) {
            RefreshCount();
            RefreshName();
        } else if (PtIsPartyEvent(code) && PtEventParty(code, w) == party) {
            RefreshCount();
        }
    }
};

}  // namespace

uintptr_t PtPartyEntryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // Control codes reach OnCode only once an instance exists, and they still get default
    // handling.
    if (m->code >= kFrFirstControlCode && m->userData && *m->userData) {
        UiCtlInstanceGetObject<CPartyListEntry>(m)->OnCode(m->code, w);
        return FrDefProc(m, w, l);
    }
    return UiCtlInstance<CPartyListEntry>(m, w, l);
}
