/*
 * Provides shared fixtures for the party window tests. PtTexts serves a string file in which each
 * text reads as its id, and it borrows the context slots that the bare thread lacks from a full
 * property context. PtFixture adds a World whose fields the party services in kWorldServices read
 * through s_world, and it replaces the agent status and name label services. It also offers
 * helpers that seed the party client by building server records with Deliver. Hooks that act
 * append strings such as "kick hero 6" to world.calls. The services dereference s_world, so they
 * only work between PtFixture::SetUp and TearDown.
 */
#pragma once
#include "FrCodes.h"
#include "UiTestNames.h"
#include "GmSocialTestSupport.h"
#include "CtlButton.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "GmAgentName.h"
#include "GmAgentStatus.h"
#include "LogWatch.h"
#include "PartyMsgLocal.h"
#include "ExeTime.h"
#include "Prop.h"
#include "PtRoster.h"
#include "PtUtil.h"
#include "PyCli.h"
#include <cstring>
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <vector>

// The party windows over a party client seeded with the server's party
// messages, and a world of the test's own for everything else they read:
// the map, the agents, the hero pool and the commanded agents.
namespace PtTest {

using namespace GmSocialTest;

// A hero record as the pool keeps it: {id, agent while in the party,
// level, primary, secondary, ..., flags (word 8), custom-name flag (word
// 9), name from word 20}.
struct HeroRecord {
    // HeroOf sets words 0 to 4. Every other word stays 0.
    uint32_t words[30] = {};
};

// Each party service reads one field. The defaults are mapId 5, territory 0, player 1, a party
// limit of 8, a hero limit of 7 and searchOffered 1.
struct World {
    uint32_t mapId = 5, mapType = 0, mapFlags = 0, missionMap = 0, observer = 0, playerNumber = 1, mapEntry = 0;
    int32_t territory = 0;
    uint32_t partyLimit = 8;
    std::map<uint32_t, uint32_t> charPlayer;    // agent -> player number
    std::set<uint32_t> flag4;                   // agents with the name-record bit 0x10
    std::map<uint32_t, uint32_t> playerAgents;  // player -> agent
    uint32_t selected = 0;
    std::set<uint32_t> views;
    std::vector<uint32_t> commanded;  // in the table's order
    std::map<uint32_t, uint32_t> npcFlags;
    std::vector<HeroRecord> heroes;
    std::set<uint32_t> unavailable;
    uint32_t heroLimit = 7;
    std::map<uint32_t, uint32_t> heroOfAgent;
    uint32_t modeAvailable = 0, searchOffered = 1;
    std::map<uint32_t, uint32_t> teams;  // party -> team
    PtMapRow row = {0, 0, 8, 8, 7001};
    std::vector<uint32_t> observed;  // party ids; the handle of id n is n + 100
    uint32_t rankings = 0;
    std::vector<std::string> calls;
};
// Points at the running fixture's world while a test runs, and is null otherwise.
inline World* s_world = nullptr;

// Positional aggregate initialisation, so the order of the lambdas must follow PtServices'
// members. Every agent's names come out as the encoded "Ada" or "Bo", and the party limit ignores
// its argument.
inline const PtServices kWorldServices = {
    [] { return s_world->mapId; },
    [] { return s_world->mapType; },
    [] { return s_world->mapFlags; },
    [] { return s_world->missionMap; },
    [] { return s_world->observer; },
    [] { return s_world->playerNumber; },
    [] { return s_world->territory; },
    [](uint32_t) { return s_world->partyLimit; },
    [](uint32_t) { return 0u; },
    [](uint32_t) { return TextEncodeString(3); },
    [](uint32_t agent) { return s_world->charPlayer.count(agent) ? s_world->charPlayer[agent] : 0u; },
    [](uint32_t agent) { return s_world->flag4.count(agent) ? 1u : 0u; },
    [](uint32_t player) { return s_world->playerAgents.count(player) ? s_world->playerAgents[player] : 0u; },
    [] {
        // The own agent is the agent of world.playerNumber, or 0 if none is set.
        return s_world->playerAgents.count(s_world->playerNumber) ? s_world->playerAgents[s_world->playerNumber] : 0u;
    },
    // Names encoded, as the character client hands them out.
    [](uint32_t) -> const wchar_t* { return UiTestEncodedName(L"Ada"); },
    [](uint32_t) -> const wchar_t* { return UiTestEncodedName(L"Bo"); },
    [](uint32_t) { return TextEncodeString(3); },
    [] { return s_world->selected; },
    [](uint32_t agent) { return s_world->views.count(agent) ? 1u : 0u; },
    [](uint32_t agent) { s_world->calls.push_back("select " + std::to_string(agent)); },
    [](uint32_t agent) {
        // A linear search of commanded.
        for (uint32_t each : s_world->commanded)
            if (each == agent)
                return 1u;
        return 0u;
    },
    [](uint32_t* cursor) { return *cursor < s_world->commanded.size() ? s_world->commanded[(*cursor)++] : 0u; },
    [](uint32_t agent) { return s_world->npcFlags.count(agent) ? s_world->npcFlags[agent] : 0u; },
    [](uint32_t* cursor) -> const uint32_t* {
        // Returns each hero record's words in pool order, and null past the end.
        return *cursor < s_world->heroes.size() ? s_world->heroes[(*cursor)++].words : nullptr;
    },
    [](uint32_t hero) { return s_world->unavailable.count(hero) ? 1u : 0u; },
    [] { return s_world->heroLimit; },
    [](uint32_t hero) { return 60000 + hero; },
    [](uint32_t hero) { s_world->calls.push_back("add hero " + std::to_string(hero)); },
    [](uint32_t ready) { s_world->calls.push_back("ready " + std::to_string(ready)); },
    [](uint32_t agent) { return s_world->heroOfAgent.count(agent) ? s_world->heroOfAgent[agent] : 0u; },
    [](uint32_t hero) { s_world->calls.push_back("kick hero " + std::to_string(hero)); },
    [] { return s_world->modeAvailable; },
    [] { return s_world->searchOffered; },
    [](uint32_t party) { return s_world->teams.count(party) ? s_world->teams[party] : 0u; },
    [](uint32_t) -> const uint16_t* { return nullptr; },
    [](uint32_t, PtMapRow* out) {
        *out = s_world->row;
        return true;
    },
    [](Array<uint32_t>* ids) {
        for (uint32_t id : s_world->observed)
            ids->Add(id);
    },
    [](uint32_t id) { return id + 100; },
    [] { ++s_world->rankings; },
    [](uint32_t) -> const uint32_t* { return nullptr; },
};

// A server message's record built from its format, numbers only, handed
// to the party client's receive routine.
template <size_t N>
void Deliver(MsgRecvHandler routine, const uint32_t (&format)[N], std::initializer_list<uint32_t> fields) {
    // The vector starts zeroed, so any field not listed stays 0. The format's first word goes into
    // the first four bytes, and the values fill fields 1, 2, ... in the order given.
    std::vector<uint8_t> record(GameMsgRecordSize(format));
    memcpy(record.data(), &format[0], 4);
    uint32_t n = 1;
    for (uint32_t value : fields)
        memcpy(record.data() + GameMsgFieldOffset(format, n++), &value, 4);
    routine(record.data(), nullptr);
}

// A player of a party and the flags sent with it. Tests use 1.
struct Member {
    uint32_t player, flags;
};
// A hero in a party: its owner player, its agent and its pool id.
struct Hero {
    uint32_t owner, agent, heroId;
};

// Controls over a string file in which every text reads "T<id>" (text 8
// shows its literal), so that a caption or label shows which text it got.
//
// The fixture's set makes no contexts of its own: the text, party client,
// random and clock contexts come from a full set made beside it.
class PtTexts : public CtlControls {
protected:
    // The full context made in SetUp, destroyed in TearDown.
    PropContext* full = nullptr;
    // Slot indices that SetUp filled from the full context and TearDown clears again.
    std::vector<uint32_t> borrowed;

    void SetUp() override {
        CtlControls::SetUp();
        // Switches the thread to the full context to read all of its slots, then switches back.
        void* bare = ExeThreadGetSlots();
        full = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(full);
        std::vector<void*> slots(kPropSlotCount);
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            slots[i] = PropGet(i);
        ExeThreadSetSlots(bare);
        // Copies only the slots that the bare thread lacks and remembers them.
        for (uint32_t i = 0; i < kPropSlotCount; ++i)
            if (slots[i] && !PropGet(i)) {
                PropSet(i, slots[i]);
                borrowed.push_back(i);
            }
        CtlEditSetImeOps(&kQuietIme);
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        // Built once per process. Text 8 is written as its placeholder, and every other id as "T"
        // followed by the id.
        static const std::string bytes = [] {
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id)
                writer.Packed(id == 8 ? std::wstring(L"%str1%") : L"T" + std::to_wstring(id));
            return writer.Bytes();
        }();
        TestTextFile::s_file = {bytes, true};
        TextCacheTick(32);
    }
    void TearDown() override {
        // The text cache is ticked forward before the borrowed slots are cleared.
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        // The borrowed slots hold the full context's pointers, so they are cleared before that
        // context is destroyed.
        for (uint32_t i : borrowed)
            PropSet(i, nullptr);
        borrowed.clear();
        void* bare = ExeThreadGetSlots();
        PropContextDestroy(full);
        // Destroying the context may change the thread's slots, so the bare set is restored.
        ExeThreadSetSlots(bare);
        CtlControls::TearDown();
        CtlEditSetImeOps(nullptr);
        TextCacheSetFileOps(nullptr);
    }
    // Sends the given code (70 by default) with an array to fill, and copies the array out before
    // freeing it.
    static Words SourceOf(HFrame text, uint32_t code = 70) {
        Array<wchar_t> source;
        FrSendMessage(text, code, 0, uintptr_t(&source));
        Words got(source.Data(), source.Data() + source.Count());
        source.Free();
        return got;
    }
    static Vec2 OnScreen(HFrame f, Vec2 p) {
        Vec2 out = {0, 0};
        FrScreenToFrame(&out, f, p, 0);
        return out;
    }
};

class PtFixture : public PtTexts {
protected:
    // Built anew for each test, and the services see it through s_world. Frames in made are
    // destroyed at TearDown.
    World world;
    std::vector<HFrame> made;

    void SetUp() override {
        PtTexts::SetUp();
        s_world = &world;
        PtSetServices(&kWorldServices);
        // Starts from the real status services and overrides only what reads the game: every agent
        // is a character with a view, at full health and half energy.
        GmAgentStatusServices d = GmAgentStatusRealServices();
        d.isCharacter = [](uint32_t) { return true; };
        d.hasView = [](uint32_t) { return true; };
        d.health = [](uint32_t, GmStatusBarRecord* out) { *out = {1.0f, 100, 0, 1.0f, 0}; };
        d.energy = [](uint32_t, GmStatusBarRecord* out) { *out = {0.5f, 40, 0, 1.0f, 0}; };
        d.selected = [] { return 0u; };
        d.missionMap = [] { return s_world->missionMap; };
        d.playerAgent = [](uint32_t player) {
            return s_world->playerAgents.count(player) ? s_world->playerAgents[player] : 0u;
        };
        // Reuses the world services' own-agent hook.
        d.controlledAgent = kWorldServices.controlledAgent;
        d.mapEntryFlag = [] { return s_world->mapEntry; };
        *GmAgentStatusGetServices() = d;
        GmNameLabelSetServices(&kNames);
    }
    void TearDown() override {
        // A test may destroy its frames itself, so only the valid ones are destroyed, and any
        // children left under the parent go after them.
        for (HFrame f : made)
            if (FrIsValid(f))
                FrDestroy(f);
        FrDestroyChildren(parent);
        GmNameLabelSetServices(nullptr);
        *GmAgentStatusGetServices() = GmAgentStatusRealServices();
        PtSetServices(nullptr);
        s_world = nullptr;
        PtTexts::TearDown();
    }

    // The name label hooks: fixed values, the encoded "Ada" and "Bo", and player agents from the
    // world.
    static inline const GmNameLabelServices kNames = {
        [](uint32_t) -> uint32_t { return 219; },
        [](uint32_t, uint32_t* primary, uint32_t* secondary) { *primary = *secondary = 0; },
        [](uint32_t) -> uint32_t { return 20; },
        [](uint32_t player) { return s_world->playerAgents.count(player) ? s_world->playerAgents[player] : 0u; },
        [](uint32_t) -> const wchar_t* { return UiTestEncodedName(L"Ada"); },
        [](uint32_t) -> const wchar_t* { return UiTestEncodedName(L"Bo"); },
        [](uint32_t) -> const wchar_t* { return nullptr; },
        [](uint32_t) -> uint32_t { return 0; },
        [](uint32_t) -> const uint16_t* { return nullptr; },
    };

    // A party assembled by the server: its players, then its heroes and
    // henchmen, then stored; the first one made becomes the own party.
    void Party(uint32_t id, std::initializer_list<Member> players, std::initializer_list<Hero> heroes = {},
               std::initializer_list<uint32_t> henchmen = {}, bool own = true) {
        // kS1D7 opens the party and kS1D8 closes it. Members, heroes and henchmen go in between.
        Deliver(PyCliOnMsg1D7, PartyMsg::kS1D7, {id});
        for (const Member& m : players)
            Deliver(PyCliOnMsg1D0, PartyMsg::kS1D0, {id, m.player, m.flags});
        for (const Hero& h : heroes)
            Deliver(PyCliOnMsg1C7, PartyMsg::kS1C7, {id, h.owner, h.agent, h.heroId, 0});
        for (uint32_t agent : henchmen)
            Deliver(PyCliOnMsg1C4, PartyMsg::kS1C4, {id, agent});
        Deliver(PyCliOnMsg1D8, PartyMsg::kS1D8, {id});
        // With own set to false, kS1B7 is not sent, as HenchmenFollowOnlyTheOwnParty does for
        // party 12.
        if (own)
            Deliver(PyCliOnMsg1B7, PartyMsg::kS1B7, {id, 1});
    }
    // The flags default to 1, as the tests' Member entries use.
    void AddPlayer(uint32_t id, uint32_t player, uint32_t flags = 1) {
        Deliver(PyCliOnMsg1D0, PartyMsg::kS1D0, {id, player, flags});
    }
    void RemovePlayer(uint32_t id, uint32_t player) { Deliver(PyCliOnMsg1D5, PartyMsg::kS1D5, {id, player}); }
    void AddHero(uint32_t id, uint32_t owner, uint32_t agent, uint32_t heroId) {
        Deliver(PyCliOnMsg1C7, PartyMsg::kS1C7, {id, owner, agent, heroId, 0});
    }
    void RemoveHero(uint32_t id, uint32_t owner, uint32_t agent) {
        Deliver(PyCliOnMsg1C8, PartyMsg::kS1C8, {id, owner, agent});
    }
    void AddHenchman(uint32_t id, uint32_t agent) { Deliver(PyCliOnMsg1C4, PartyMsg::kS1C4, {id, agent}); }
    void RemoveHenchman(uint32_t id, uint32_t agent) { Deliver(PyCliOnMsg1C5, PartyMsg::kS1C5, {id, agent}); }
    // Offers: the party invites the own one (incoming) or was invited.
    void Inviting(uint32_t id) { Deliver(PyCliOnMsg1CA, PartyMsg::kS1CA, {id}); }
    void Invited(uint32_t id) { Deliver(PyCliOnMsg1C9, PartyMsg::kS1C9, {id}); }
    void WithdrawInviting(uint32_t id) { Deliver(PyCliOnMsg1CC, PartyMsg::kS1CC, {id}); }
    void WithdrawInvited(uint32_t id) { Deliver(PyCliOnMsg1CB, PartyMsg::kS1CB, {id}); }

    // What the roster told its window: notification 6's wparam, or the
    // selection record of notification 7 as it was sent.
    struct Told {
        // Either the count notification or the selection notification.
        uint32_t code;
        uintptr_t wparam;
        PtRosterSelection selection;
    };
    // Cleared each time Roster makes a new host.
    static inline std::vector<Told> s_told;
    static uintptr_t HostProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
        // Records only the roster's count and selection notifications, copying the selection
        // record out at once. Every message then goes on to FrDefProc.
        if (m->code == kFrCodeChildNotify.code) {
            const auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
            if (n->code != kPtRosterNotifyCount.code && n->code != kPtRosterNotifySelection.code)
                return FrDefProc(m, w, l);
            Told t = {n->code, n->wparam, {}};
            if (n->code == kPtRosterNotifySelection.code)
                t.selection = *FrWParam(kPtRosterNotifySelection, n);
            s_told.push_back(t);
        }
        return FrDefProc(m, w, l);
    }

    // The roster as the party windows make it, in a host window that
    // records what it is told.
    HFrame Roster(uint32_t style = 0, uint32_t partyId = 0) {
        // The host records what it is told in s_told, and made holds the host so the roster goes
        // with it at TearDown.
        s_told.clear();
        HFrame host = FrCreate(parent, 0, 4, HostProc, 0, nullptr);
        FrSetRect(host, {100, 100}, {300, 600});
        made.push_back(host);
        HFrame roster = FrCreate(host, style, 5, PtRosterProc, partyId, nullptr);
        FrSetRect(roster, {0, 0}, {300, 600});
        FrLayoutAll();
        return roster;
    }
    static HFrame Item(HFrame roster, int32_t list, uint32_t id) {
        // Returns 0 when the roster has no such list.
        HFrame l = FrGetChild(roster, list);
        return l ? CtlFrameListGetItem(l, int32_t(id)) : 0;
    }
    static uint32_t ItemCount(HFrame roster, int32_t list) {
        uint32_t n = 0;
        HFrame l = FrGetChild(roster, list);
        // Counts the list's children from first to next, giving 0 when the list is missing.
        for (HFrame f = l ? FrGetChildByOrder(l, kFrFirstChild, 0) : 0; f; f = FrGetChildByOrder(l, kFrNextChild, f))
            ++n;
        return n;
    }
    static PtRosterSelection Selection(HFrame roster) {
        PtRosterSelection s = {};
        FrSend(roster, kPtRosterGetSelection, &s);
        return s;
    }
    static PtRosterCounts Counts(HFrame roster) {
        PtRosterCounts c;
        PtRosterGetCounts(roster, &c);
        return c;
    }
    // A click on an entry's status bar, as the bar reports it.
    static void ClickBar(HFrame entry) { FrNotifyParent(FrGetChild(entry, 0), kGmStatusNotifySelected.code, 1, 0); }
    // The roster's notifications that reached the parent.
    std::vector<std::pair<uint32_t, uintptr_t>> RosterNotes(HFrame roster) const {
        // Only notes whose frame is this roster.
        std::vector<std::pair<uint32_t, uintptr_t>> out;
        for (const Note& n : notes)
            if (n.frame == roster)
                out.push_back({n.code, n.wparam});
        return out;
    }
    static HeroRecord HeroOf(uint32_t id, uint32_t primary, uint32_t inParty = 0) {
        HeroRecord r;
        // The level is always 10 and the secondary profession 0. inParty becomes the agent word,
        // and 0 means out of the party.
        r.words[0] = id, r.words[1] = inParty, r.words[2] = 10, r.words[3] = primary, r.words[4] = 0;
        return r;
    }
};

}  // namespace PtTest
