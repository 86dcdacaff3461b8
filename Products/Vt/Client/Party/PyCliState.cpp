/*
 * Holds the client's own party state: the partyFlags bit word, a lock counter, the party state and
 * mode, the own party pointer and a cached formation. Requests check the own party and flags,
 * send, and then set an "asked" or pending bit. The message routines clear those bits, update the
 * state and broadcast events. Lock and Unlock count nested locks: 1BE and a move from state 0 to a
 * nonzero state add one, while 1BF and a return to state 0 remove one. Result codes are turned
 * into shown text through a table of text ids, and 1E8 to 1EB report guide outcomes.
 */
#include "CommCli.h"
#include "ConstMission.h"
#include "EdError.h"
#include "Log.h"
#include "PartyMsg.h"
#include "PartyMsgLocal.h"
#include "PyCliLocal.h"
#include "TextApi.h"
#include <cstring>
#include <iterator>

using namespace PartyClient;
using PartyMsg::At;
using PartyMsg::Word;

namespace {

// Text ids of the results: party results 0 to 79, then the sub-results.
constexpr uint32_t kNoOwnText = 100298;  // a code without a text of its own
// Table entries equal to kNoOwnText show this shared text for party results, while sub-results
// with that entry get no text.
constexpr uint32_t kSharedText = 2599;   // what such a code shows
constexpr uint32_t kResultCount = 80;
constexpr uint32_t kSubResultCount = 8;
// A result code indexes the first 80 entries, and sub-result n is at index 80 + n.
constexpr uint32_t kResultTexts[] = {
    59896, 63117, 100298, 2582,  2583,  2584,  62668, 55090, 55091, 2585,  2587,  2588,  2589,  62670, 2590,
    2591,  59836, 59837,  61676, 59897, 64065, 64066, 64067, 61677, 59898, 59838, 59899, 61678, 59900, 64903,
    68607, 80958, 2592,   100298, 2593, 2594,  2595,  2596,  2597,  2598,  100298, 100298, 2599, 2600, 75274,
    77637, 2601,  2602,   2603,  2604,  2605,  2606,  2607,  2608,  2609,  2610,  2611,  2612,  2613,  2614,
    2615,  57807, 57808,  2616,  51802, 2617,  51803, 2618,  57809, 2619,  82876, 83575, 83576, 85987, 88098,
    88099, 89153, 89154,  89155, 89156,
    // sub-results
    33746, 2620, 2621, 2622, 2623, 2624, 2625, 51804,
};
// This keeps the table length in step with the two counts.
static_assert(std::size(kResultTexts) == kResultCount + kSubResultCount);

constexpr uint32_t kChatChannelParty = 10;
// This equals kSubResultCount, one past the last valid sub-result, so a listener cannot mistake it
// for a real one.
constexpr uint32_t kSubResultNone = 8;  // in 0x138: the code alone counts

PyCliContext* Ctx() { return PyCliGetContext(); }

// The party windows ask while they show the own party, but the server
// names it (0x1B7) only after a map's first messages and a reset drops it:
// a request with none held is refused with a line.
Party* OwnParty(PyCliContext* c, const char* request) {
    // The caller gets null and must stop; the line is logged for every refused request.
    if (!c->ownParty)
        LogPrintfA(2, "%s(): no own party is held; not sent", request);
    return c->ownParty;
}

bool Pending(const PyCliContext* c) { return (c->partyFlags & kPyCliFlagsPending) != 0; }
bool Leader(const PyCliContext* c) { return (c->partyFlags & kPyCliFlagLeader) != 0; }
bool Entering(const PyCliContext* c) { return (c->partyFlags & kPyCliFlagEntering) != 0; }

void SetBit(PyCliContext* c, uint32_t bit, bool on) {
    // This sets or clears every bit of the mask at once.
    c->partyFlags = on ? c->partyFlags | bit : c->partyFlags & ~bit;
}

void Notice(uint32_t code, FrEvent<const PyCliResultEvent*> event) {
    const uint16_t* text = PyCliResultText(code);
    // A code past the table gives null, so nothing is shown in chat, but the event is still
    // broadcast with the null text.
    if (text)
        CommCliShowMessage(kChatChannelParty, text);
    PyCliBroadcast(event, {code, text});
}

void GuideRefusal(PyCliContext* c, uint32_t code) {
    // A refusal ends the guide ask locally, just as the server's answers in 1E8 to 1EA do.
    c->partyFlags &= ~kPyCliFlagAskedGuide;
    PyCliBroadcast(kPyCliEventGuideResult, {code, kSubResultNone, PyCliResultText(code)});
}

void Lock(PyCliContext* c) {
    // Only the change from 0 to 1 is broadcast; nested locks only count.
    if (++c->lockCount == 1)
        PyCliBroadcast(kPyCliEventLock, {1});
}

void Unlock(PyCliContext* c, const char* routine) {
    // An unmatched unlock is logged and ignored, so the counter never wraps below zero.
    if (!c->lockCount) {
        PyCliIgnore(routine, "the party is not locked");
        return;
    }
    if (--c->lockCount == 0)
        PyCliBroadcast(kPyCliEventLock, {0});
}

void Reminder() {
    if (auto remind = PyCliGetLinks().tournamentReminder)
        remind();
}

const ConstMission::CMap* CurrentMap() {
    auto mapId = PyCliGetLinks().mapId;
    // With no map link, kPyCliNoMap goes through the same bound check, and any id past the mission
    // table gives null.
    const uint32_t map = mapId ? mapId() : kPyCliNoMap;
    return map < ConstMissionTable().Count() ? ConstMissionGet(map) : nullptr;
}

// A text field of a record: null when empty (as 0x1DE passes it on).
const wchar_t* Text(const uint8_t* at) {
    // Only the first unit is checked; it is read with memcpy because the field may be unaligned.
    uint16_t first;
    memcpy(&first, at, 2);
    return first ? reinterpret_cast<const wchar_t*>(at) : nullptr;
}

// The notice texts are shown as encoded strings: empty, or valid.
bool NoticeTextFits(const char* function, const uint8_t* at) {
    const wchar_t* text = Text(at);
    // An empty field counts as fitting, so only a present, invalid text is rejected.
    if (!text || TextIsValid(reinterpret_cast<const uint16_t*>(text)))
        return true;
    LogPrintfA(2, "%s(): the notice's text is not a valid encoded string", function);
    return false;
}

// This returns 1 to drop the request, so callers negate it.
uint32_t LeaderOnlyDrop(PyCliContext* c) { return Leader(c) ? 0 : 1; }

// The offer requests: the leader answers an offer that is still listed.
void OfferRequest(const char* request, uint32_t party, bool outgoing, void (*send)(uint32_t)) {
    PyCliContext* c = Ctx();
    if (!OwnParty(c, request) || !Leader(c))
        return;
    // A3 and A5 check the incoming list and A4 checks the outgoing list; a party not found or not
    // listed is logged and not sent.
    const List* list = outgoing ? &c->outgoingOffers : &c->incomingOffers;
    Party* p = PyCliFindParty(c, party);
    if (!p || !PyCliInList(list, p)) {
        LogPrintfA(2, "%s(): party %u is not in the %s offers; not sent", request, party,
                   outgoing ? "outgoing" : "incoming");
        return;
    }
    send(party);
}

}  // namespace

// ---- Reads -----------------------------------------------------------------

uint32_t PyCliIsLeader() { return (Ctx()->partyFlags >> 7) & 1; }
uint32_t PyCliIsEntering() { return (Ctx()->partyFlags >> 6) & 1; }
uint32_t PyCliGetPartyFlag4() { return (Ctx()->partyFlags >> 4) & 1; }
uint32_t PyCliGetPartyFlag8() { return (Ctx()->partyFlags >> 8) & 1; }
uint32_t PyCliIsPartyLocked() { return Ctx()->lockCount ? 1 : 0; }
uint32_t PyCliHasPartyState() { return Ctx()->partyState ? 1 : 0; }
// State 3 forces 1; any other state uses the low bit of partyMode.
uint32_t PyCliGetModeFlag() {
    PyCliContext* c = Ctx();
    return c->partyState == 3 ? 1 : c->partyMode & 1;
}
uint32_t PyCliIsRequestPending() { return Pending(Ctx()) ? 1 : 0; }
uint32_t PyCliGetPartyFlags() { return Ctx()->partyFlags; }
uint32_t PyCliGetLockCount() { return Ctx()->lockCount; }

// ---- Result texts ------------------------------------------------------------

const uint16_t* PyCliResultText(uint32_t code) {
    // Sub-result indices can't be reached here: any code of 80 or more gets null.
    if (code >= kResultCount) {
        LogPrintfA(2, "PyCliResultText(): code %u is past the result table; no text", code);
        return nullptr;
    }
    const uint32_t id = kResultTexts[code];
    if (id == kNoOwnText)
        return TextEncodeString(kSharedText);
    const ConstMission::CMap* map = nullptr;
    switch (code) {
    // For these codes the shown text takes arguments from the current map; with no map, 0 takes
    // the place of each value.
    case 46:
    case 47:
        map = CurrentMap();
        return TextEncodeStringArgs(id, 1, map ? map->range[0] : 0u, 2, map ? map->range[1] : 0u, 0);
    case 68:
        map = CurrentMap();
        return TextEncodeStringArgs(id, 1, map ? map->partyMax - map->partyShown : 0u, 0);
    case 70:
        return TextEncodeStringArgs(id, 10, TextEncodeString(82779), 0);
    default:
        return TextEncodeString(id);
    }
}

const uint16_t* PyCliSubResultText(uint32_t n) {
    if (n >= kSubResultCount) {
        LogPrintfA(2, "PyCliSubResultText(): sub-result %u is past the result table; no text", n);
        return nullptr;
    }
    const uint32_t id = kResultTexts[kResultCount + n];
    if (id == kNoOwnText) {
        LogPrintfA(2, "PyCliSubResultText(): sub-result %u has no text", n);
        return nullptr;
    }
    return TextEncodeString(id);
}

// ---- Requests --------------------------------------------------------------

static void AskEntry(bool enter) {
    // A request without an own party is refused before any notice.
    PyCliContext* c = Ctx();
    if (!OwnParty(c, enter ? "PyCliRequest9F" : "PyCliRequestA0"))
        return;
    uint32_t code = kPyCliCodeSent;
    // Asking for the entering state the flag already shows is a state error, and a non-leader is
    // refused; a pending request overrides both codes.
    if (Entering(c) == enter)
        code = kPyCliCodeState;
    else if (!Leader(c))
        code = kPyCliCodeNotLeader;
    if (Pending(c))
        code = kPyCliCodePending;
    if (code != kPyCliCodeSent) {
        Notice(code, kPyCliEventResult);
        return;
    }
    enter ? PyCliSend9F() : PyCliSendA0();
    // The asked bit is set only after sending; 1BD, 1BE and 1BF clear it.
    c->partyFlags |= kPyCliFlagAsked;
}

void PyCliRequest9F() { AskEntry(true); }
void PyCliRequestA0() { AskEntry(false); }

void PyCliRequestFormation() {
    PyCliContext* c = Ctx();
    // Bit 0 is set by 1DC, so once a formation has arrived it is answered from the cache without
    // asking the server.
    if (c->contextFlags & 1) {
        PyCliBroadcast(kPyCliEventFormation, {&c->formation});
        return;
    }
    PyCliSendA1();
}

void PyCliRequestA2(uint32_t on) {
    PyCliContext* c = Ctx();
    if (!OwnParty(c, "PyCliRequestA2"))
        return;
    PyCliSendA2(on);
    // Flag 4 follows the request at once; 1C3 later sets it to the server's value.
    SetBit(c, kPyCliFlag4, on != 0);
}

void PyCliRequestA3(uint32_t party) { OfferRequest("PyCliRequestA3", party, false, PyCliSendA3); }
void PyCliRequestA4(uint32_t party) { OfferRequest("PyCliRequestA4", party, true, PyCliSendA4); }
void PyCliRequestA5(uint32_t party) { OfferRequest("PyCliRequestA5", party, false, PyCliSendA5); }

// A request about the own party that only its leader may make.
static void LeaderRequest(const char* request, void (*send)(uint32_t), uint32_t id) {
    PyCliContext* c = Ctx();
    if (OwnParty(c, request) && !LeaderOnlyDrop(c))
        send(id);
}

void PyCliRequestA6(uint32_t id) { LeaderRequest("PyCliRequestA6", PyCliSendA6, id); }

void PyCliRequestA7(uint32_t id) { LeaderRequest("PyCliRequestA7", PyCliSendA7, id); }

void PyCliInvitePlayerByName(const wchar_t* name) {
    ASSERT(name);
    PyCliContext* c = Ctx();
    if (OwnParty(c, "PyCliInvitePlayerByName") && !LeaderOnlyDrop(c))
        PyCliSendA8(name);
}

void PyCliRequestA9() {
    Party* own = OwnParty(Ctx(), "PyCliRequestA9");
    // This is sent only when the own party has more than one member, counting players, henchmen
    // and heroes together.
    if (own && own->players.count + own->henchmen.count + own->heroes.count > 1)
        PyCliSendA9();
}

void PyCliRequestAA() {
    PyCliContext* c = Ctx();
    // While an AA or guide ask is outstanding, the request gets a state notice; 1DB and 1DE clear
    // these bits.
    if (c->partyFlags & (kPyCliFlagAskedAA | kPyCliFlagAskedGuide)) {
        Notice(kPyCliCodeState, kPyCliEventResult);
        return;
    }
    if (!OwnParty(c, "PyCliRequestAA"))
        return;
    PyCliSendAA();
    c->partyFlags |= kPyCliFlagAskedAA;
}

void PyCliRequestAB(uint32_t index, const wchar_t* text) {
    ASSERT(text);
    PyCliContext* c = Ctx();
    if (!OwnParty(c, "PyCliRequestAB"))
        return;
    // Each failing check replaces the code: the last one wins.
    uint32_t code = kPyCliCodeSent;
    // Index 0 is never valid. For example, a valid index from a leader who is not entering ends as
    // kPyCliCodeState, and a pending flag still overrides that.
    if (!index || index >= c->guideEntries.count || !c->guideEntries.data[index])
        code = kPyCliCodeState;
    if (!Leader(c))
        code = kPyCliCodeNotLeader;
    if (!Entering(c))
        code = kPyCliCodeState;
    if (c->partyState)
        code = kPyCliCodeState;
    if (Pending(c))
        code = kPyCliCodePending;
    if (code != kPyCliCodeSent) {
        GuideRefusal(c, code);
        return;
    }
    PyCliSendAB(index, text);
    c->partyFlags |= kPyCliFlagAskedGuide;
}

void PyCliRequestABForTournament(uint32_t tournament) {
    if (!OwnParty(Ctx(), "PyCliRequestABForTournament"))
        return;
    // If no entry matches, index stays 0, which PyCliRequestAB refuses as a state error.
    uint32_t cursor = 0, index = 0;
    while (const GuideEntry* entry = PyCliNextGuideEntry(&cursor)) {
        if (entry->tournament == tournament) {
            // The walk has already moved past the entry it returned, so its index is the cursor
            // minus one.
            index = cursor - 1;
            break;
        }
    }
    PyCliRequestAB(index, L"");
}

void PyCliRequestAD(uint32_t map, uint32_t value, uint32_t byteValue) {
    PyCliContext* c = Ctx();
    uint32_t code = kPyCliCodeSent;
    // The flags are checked before the own party, so a refusal reaches listeners through
    // GuideRefusal even when no own party is held.
    if (!Leader(c))
        code = kPyCliCodeNotLeader;
    if (c->partyState)
        code = kPyCliCodeState;
    if (Pending(c))
        code = kPyCliCodePending;
    if (code != kPyCliCodeSent) {
        GuideRefusal(c, code);
        return;
    }
    if (!OwnParty(c, map == kPyCliNoMap ? "PyCliRequestAC" : "PyCliRequestAD"))
        return;
    // AC goes through this path with kPyCliNoMap, and only the byte value is sent.
    if (map == kPyCliNoMap)
        PyCliSendAC(byteValue);
    else
        PyCliSendAD(map, value, byteValue);
    c->partyFlags |= kPyCliFlagAskedGuide;
}

void PyCliRequestAC(uint32_t value) { PyCliRequestAD(kPyCliNoMap, 0, value); }

void PyCliRequestAE() {
    PyCliContext* c = Ctx();
    const uint32_t both = kPyCliFlag5 | kPyCliFlagLeader;
    // Both flag 5, which 1DD sets, and the leader flag are needed; a refusal here is silent.
    if ((c->partyFlags & both) != both || Pending(c) || c->partyState)
        return;
    PyCliSendAE();
    c->partyFlags |= kPyCliFlagAskedGuide;
}

void PyCliRequestAF(uint32_t id) { LeaderRequest("PyCliRequestAF", PyCliSendAF, id); }

void PyCliRequestB0(uint32_t id) { LeaderRequest("PyCliRequestB0", PyCliSendB0, id); }

void PyCliRequestB6(uint32_t value) {
    if (!OwnParty(Ctx(), "PyCliRequestB6"))
        return;
    PyCliSendB6(value);
}

// These three are forwarded with no check of the own party or the flags.
void PyCliRequestB7(const uint8_t block[16], uint32_t value) { PyCliSendB7(block, value); }
void PyCliRequestB8(uint32_t a, uint32_t b, uint32_t c, uint32_t value, uint32_t e) { PyCliSendB8(a, b, c, value, e); }
void PyCliRequestB9(uint32_t value) { PyCliSendB9(value); }

// ---- Messages ----------------------------------------------------------------

uint32_t PyCliOnMsg1B7(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t id = Word(record, PartyMsg::kS1B7, 1);
    const uint32_t leader = Word(record, PartyMsg::kS1B7, 2);
    Party* p = PyCliFindParty(c, id);
    if (!p)
        return PyCliIgnore("PyCliOnMsg1B7", "party %u, leader %u: the party is not held", id, leader);
    // Any answer naming the own party ends the pending requests.
    c->partyFlags &= ~kPyCliFlagsPending;
    if (p != c->ownParty) {
        // Target order holds positions in the own party's players.
        c->ownParty = p;
        c->targetOrder.Clear();
        for (uint32_t i = 0; i < p->players.count; ++i) {
            if (p->players.data[i].target)
                c->targetOrder.Add(i);
        }
    }
    SetBit(c, kPyCliFlagLeader, leader != 0);
    PyCliBroadcast(kPyCliEventOwnParty, {id, leader});
    // The leader event goes out only when the leader word is nonzero; views are refreshed on every
    // record.
    if (leader)
        FrBroadcast(kPyCliEventLeader);
    PyCliRefreshAllAgentViews();
    return 1;
}

uint32_t PyCliOnMsg1BD(const void* record, void*) {
    // This is the refusal answer to AskEntry: it clears the asked bit and shows the code.
    Ctx()->partyFlags &= ~kPyCliFlagAsked;
    Notice(Word(record, PartyMsg::kS1BD, 1), kPyCliEventResult);
    return 1;
}

uint32_t PyCliOnMsg1BE(const void*, void*) {
    PyCliContext* c = Ctx();
    // Entering holds one lock, which 1BF releases.
    Lock(c);
    c->partyFlags = (c->partyFlags & ~kPyCliFlagAsked) | kPyCliFlagEntering;
    PyCliBroadcast(kPyCliEventEntering, {1});
    return 1;
}

uint32_t PyCliOnMsg1BF(const void*, void*) {
    PyCliContext* c = Ctx();
    // Leaving frees the guide entries and announces the tournament list before the entering bit is
    // cleared and the lock released.
    PyCliFreeGuideEntries(c);
    FrBroadcast(kMsCliEventTournaments);
    c->partyFlags &= ~(kPyCliFlagAsked | kPyCliFlagEntering);
    PyCliBroadcast(kPyCliEventEntering, {0});
    Unlock(c, "PyCliOnMsg1BF");
    return 1;
}

uint32_t PyCliOnMsg1C0(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t value = Word(record, PartyMsg::kS1C0, 1);
    const uint32_t on = Word(record, PartyMsg::kS1C0, 2);
    // The on/off word holds whatever its text: a text that cannot be shown
    // goes, and the notice is told without one (a countdown shown ends).
    const uint8_t* textField = At(record, PartyMsg::kS1C0, 3);
    const wchar_t* text = NoticeTextFits("PyCliOnMsg1C0", textField) ? Text(textField) : nullptr;
    // The notice bit follows the on word even when the text was rejected.
    SetBit(c, kPyCliFlagNotice, on != 0);
    PyCliBroadcast(kPyCliEventNotice, {text, on, value});
    return 1;
}

uint32_t PyCliOnMsg1C1(const void* record, void*) {
    Notice(Word(record, PartyMsg::kS1C1, 1), kPyCliEventResult);
    return 1;
}

uint32_t PyCliOnMsg1C2(const void* record, void*) {
    Ctx()->partyMode = Word(record, PartyMsg::kS1C2, 1);
    // The reminder link runs on every mode record, changed or not.
    Reminder();
    return 1;
}

uint32_t PyCliOnMsg1C3(const void* record, void*) {
    const uint32_t on = Word(record, PartyMsg::kS1C3, 1);
    SetBit(Ctx(), kPyCliFlag4, on != 0);
    PyCliBroadcast(kPyCliEventModeChanged, {on});
    return 1;
}

uint32_t PyCliOnMsg1CF(const void* record, void*) {
    SetBit(Ctx(), kPyCliFlagLeader, Word(record, PartyMsg::kS1CF, 1) != 0);
    FrBroadcast(kPyCliEventLeader);
    return 1;
}

uint32_t PyCliOnMsg1A1(const void* record, void*) {
    // An empty field is passed on as a null text.
    PyCliBroadcast(kPyCliEventText, {Text(At(record, PartyMsg::kS1D9, 1))});
    return 1;
}

uint32_t PyCliOnMsg1DA(const void*, void*) {
    Ctx()->partyFlags |= kPyCliFlag8;
    FrBroadcast(kPyCliEventObservedParty);
    return 1;
}

uint32_t PyCliOnMsg1DB(const void* record, void*) {
    Ctx()->partyFlags &= ~kPyCliFlagAskedAA;
    Notice(Word(record, PartyMsg::kS1DB, 1), kPyCliEventStateResult);
    return 1;
}

uint32_t PyCliOnMsg1DC(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t valueCount = Word(record, PartyMsg::kS1DC, 1);
    // Each count sits in a 4-byte word and its items start right after it: values are 2 bytes each
    // and triples 12 bytes each.
    const uint8_t* values = At(record, PartyMsg::kS1DC, 1) + 4;
    const uint32_t tripleCount = Word(record, PartyMsg::kS1DC, 3);
    const uint8_t* triples = At(record, PartyMsg::kS1DC, 3) + 4;
    // The limit is checked before bit 0 is set, so a rejected record leaves both the cache flag
    // and the old formation untouched.
    if (valueCount > 16 || tripleCount > 16)
        return PyCliIgnore("PyCliOnMsg1DC", "%u values and %u triples pass the lists' 16", valueCount, tripleCount);
    c->contextFlags |= 1;
    c->formation.values.Clear();
    for (uint32_t i = 0; i < valueCount; ++i) {
        uint16_t v;
        memcpy(&v, values + 2 * i, 2);
        c->formation.values.Add(v);
    }
    c->formation.triples.Clear();
    for (uint32_t i = 0; i < tripleCount; ++i) {
        FormationTriple t;
        memcpy(&t, triples + 12 * i, 12);
        // An option's name and description are string ids that the
        // selection window shows as they are: one past the string files
        // has no text, and the option goes without the others.
        if (!TextIsValidId(t.b) || !TextIsValidId(t.c)) {
            PyCliIgnore("PyCliOnMsg1DC", "option %u: text %u or %u has no string", t.a, t.b, t.c);
            continue;
        }
        c->formation.triples.Add(t);
    }
    PyCliBroadcast(kPyCliEventFormation, {&c->formation});
    return 1;
}

uint32_t PyCliOnMsg1DD(const void*, void*) {
    Ctx()->partyFlags |= kPyCliFlag5;
    FrBroadcast(kPyCliEventRedirect);
    return 1;
}

uint32_t PyCliOnMsg1DE(const void* record, void*) {
    PyCliContext* c = Ctx();
    const uint32_t state = Word(record, PartyMsg::kS1DE, 1);
    const uint32_t value = Word(record, PartyMsg::kS1DE, 2);
    // The state holds whatever its text: a text that cannot be shown goes.
    const uint8_t* textField = At(record, PartyMsg::kS1DE, 3);
    const wchar_t* text = NoticeTextFits("PyCliOnMsg1DE", textField) ? Text(textField) : nullptr;
    // The asked bits and the notice bit are updated even when the state itself has not changed.
    c->partyFlags &= ~(kPyCliFlagAskedAA | kPyCliFlagAskedGuide);
    SetBit(c, kPyCliFlagNotice, state && value);
    if (state == c->partyState)
        return 1;
    // Only the edges to and from 0 lock, unlock or send state events; for example, a move from 2
    // to 3 only stores the state and runs the reminder.
    if (!state) {
        PyCliBroadcast(kPyCliEventState, {0});
        Unlock(c, "PyCliOnMsg1DE");
    } else if (!c->partyState) {
        // A state of its own holds the party locked until it returns to 0.
        Lock(c);
        PyCliBroadcast(kPyCliEventState, {1});
        if (text)
            PyCliBroadcast(kPyCliEventNotice, {text, value, 0});
    }
    c->partyState = state;
    Reminder();
    return 1;
}

uint32_t PyCliOnMsg1E8(const void* record, void*) {
    const uint32_t code = Word(record, PartyMsg::kS1E8, 1);
    // Each guide answer clears the asked-guide bit, so a new guide request may follow.
    Ctx()->partyFlags &= ~kPyCliFlagAskedGuide;
    PyCliBroadcast(kPyCliEventGuideResult, {code, kSubResultNone, PyCliResultText(code)});
    return 1;
}

uint32_t PyCliOnMsg1E9(const void* record, void*) {
    Ctx()->partyFlags &= ~kPyCliFlagAskedGuide;
    PyCliBroadcast(kPyCliEventGuideResult,
                   {kPyCliCodeSent, kSubResultNone, reinterpret_cast<const uint16_t*>(At(record, PartyMsg::kS1E9, 1))});
    return 1;
}

uint32_t PyCliOnMsg1EA(const void* record, void*) {
    const uint32_t n = Word(record, PartyMsg::kS1EA, 1);
    Ctx()->partyFlags &= ~kPyCliFlagAskedGuide;
    PyCliBroadcast(kPyCliEventGuideResult, {kPyCliCodeSent, n, PyCliSubResultText(n)});
    return 1;
}

uint32_t PyCliOnMsg1EB(const void* record, void*) {
    const uint32_t n = Word(record, PartyMsg::kS1EB, 1);
    // This sub-result notice leaves the asked-guide bit as it is.
    PyCliBroadcast(kPyCliEventSubResult, {n, PyCliSubResultText(n)});
    return 1;
}
