/*
 * Captures everything the character client emits during a test into ChCliHeard's static members.
 * Receive decodes broadcast UI events into text, Fields and Send unpack server messages into
 * words, and the link-table functions record their calls; Add appends each of these as one line in
 * the order it happens. Start resets the state, registers Receive for every code in kCodes,
 * installs kLinks and attaches Send. Stop undoes these steps in reverse order and resets again.
 * Tests steer the links' answers through the static fields and collect the lines with Take, while
 * ChCliTest wraps all of this around a fresh property context for each test.
 */
#pragma once
#include "AvApi.h"
#include "AvManager.h"
#include "ChCli.h"
#include "ChCliAttrib.h"
#include "ChCliCharacterAgents.h"
#include "ChCliLocal.h"
#include "CommCli.h"
#include "FrBroadcast.h"
#include "FreshPropsTest.h"
#include "LogWatch.h"
#include "MsgChannel.h"
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

// What the character client told the outside: UI events (decoded while
// their payloads live), messages to the server, calls to the map and party
// clients, all in one ordered list of lines.
struct ChCliHeard {
    // Every line from events, sends and link calls, kept in call order; Take empties it.
    static inline std::vector<std::string> lines;
    static inline std::vector<std::vector<uint32_t>> sent;  // code, then the message's words
    static inline std::vector<std::vector<uint16_t>> chat;  // the encoded texts of chat lines, terminated
    // These are the answers returned by the matching link functions; Reset restores these same
    // defaults.
    static inline uint32_t playerNumber = 0;
    static inline uint32_t missionMap = 2;
    static inline uint32_t chapterMask = ~0u;
    static inline uint32_t chapterMask2 = ~0u;
    static inline std::vector<uint32_t> teamParties;  // of every team
    // Runs inside each event and link call, after its line is added.
    static inline std::function<void(const std::string&)> onLine;

    // The line is appended before the hook runs, so an onLine hook already finds its own line in
    // lines; a null hook is skipped.
    static void Add(const std::string& line) {
        lines.push_back(line);
        if (onLine)
            onLine(line);
    }
    // Prints lowercase hex with no prefix, so 0x4B gives "4b"; this is how event and send lines
    // name their codes.
    static std::string Hex(uint32_t v) {
        char text[16];
        snprintf(text, sizeof text, "%x", v);
        return text;
    }
    // Counts 16-bit units up to the terminating 0, without counting it; the text must be
    // terminated.
    static size_t TextLength(const uint16_t* text) {
        size_t n = 0;
        while (text[n])
            ++n;
        return n;
    }
    // Keeps only the low byte of each wide character. After the loop, w is null only if it started
    // null, so a null pointer gives "(null)" and an empty string gives an empty result.
    static std::string Narrow(const wchar_t* w) {
        std::string s;
        for (; w && *w; ++w)
            s += char(*w);
        return w ? s : "(null)";
    }

    // Decodes wparam while the event's payload still exists. For some codes it points to a record
    // or to words, and for others its own value is printed. Codes without a case yield just "event
    // <hex>", and every code reaches Add, so onLine runs for each event.
    static void Receive(uint32_t code, uintptr_t wparam, uintptr_t) {
        std::string line = "event " + Hex(code);
        auto words = reinterpret_cast<const uint32_t*>(wparam);
        switch (code) {
        case kChCliEventAccountCreated.code:
        case kChCliEventAccountRenamed.code:
        case kChCliEventAccountValues.code: {
            auto* r = reinterpret_cast<const ChCliAccountRec*>(wparam);
            line += " " + Narrow(r->name);
            for (uint32_t v : r->values)
                line += " " + std::to_string(v);
            break;
        }
        case kChCliEventMinionName.code: {
            auto* e = reinterpret_cast<const ChCliAgentNameEvent*>(wparam);
            line += " " + std::to_string(e->agent) + " " + Narrow(e->name);
            break;
        }
        case kChCliEventMinionAvailable.code:
        case kChCliEventMinionGone.code:
            line += " " + std::to_string(words[0]);
            break;
        case kChCliEventPlayerGroup.code:
        case kAvEventCharViewCreated.code:
        case kChCliEventCharStopped.code:
            line += " " + std::to_string(wparam);
            break;
        case kChCliEventPlayerRank.code:
        case kChCliEventAttribGone.code:
        case kChCliEventAttribPoints.code:
        case kChCliEventAttribTotal.code:
            // The second word is printed as signed, so a stored 0xFFFFFFFF shows as -1.
            line += " " + std::to_string(words[0]) + " " + std::to_string(int32_t(words[1]));
            break;
        case kChCliEventStat.code:
        case kChCliEventTitle.code:
        case kChCliEventFaction0.code:
        case kChCliEventFaction0.code + 1:
        case kChCliEventFaction0.code + 2:
        case kChCliEventFaction0.code + 3:
            line += " " + std::to_string(wparam);
            break;
        case kChCliEventAgentValue.code:
        case kChCliEventMainItemSet.code:
        case kChCliEventFeatureFlags.code:
            line += " " + std::to_string(words[0]) + " " + std::to_string(words[1]);
            break;
        case kChCliEventMainItemCleared.code:
            line += " " + std::to_string(words[0]);
            break;
        case kCommCliEventChatLine.code: {
            auto* l = reinterpret_cast<const CommCliChatLine*>(wparam);
            line += " " + std::to_string(l->channel);
            // Copies the text together with its terminator, so each entry in chat stays readable
            // after the event's record is gone.
            chat.emplace_back(l->text, l->text + TextLength(l->text) + 1);
            break;
        }
        case kChCliEventAttribRow.code: {
            auto* e = reinterpret_cast<const ChCliAttribRowEvent*>(wparam);
            const ChCliAttribRow& r = *e->row;
            line += " " + std::to_string(e->agent) + " a" + std::to_string(r.attribute) + " " +
                    std::to_string(r.baseRank) + "/" + std::to_string(r.effectiveRank) + " cost " +
                    std::to_string(r.rankCost) + " next " + std::to_string(r.nextRankCost);
            break;
        }
        }
        Add(line);
    }
    // A message record's fields as words in message order: a list as its
    // count and its elements, a string as its characters and a 0, walked
    // by the message's format (the record holds every list and string at
    // its full room).
    static std::vector<uint32_t> Fields(uint32_t code, uint32_t size, const void* data) {
        std::vector<uint32_t> words;
        // Acquires the client-side game channel only to look up the send row for code, and
        // releases it before returning. With no channel or no row, the loop never runs and the
        // result is empty.
        CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
        const MsgSendRow* row = channel ? MsgChannelSendRow(channel, code) : nullptr;
        const auto* at = static_cast<const uint8_t*>(data);
        const uint8_t* end = at + size;
        // Reads the next 4 bytes. Past the end of data it yields 0 but still advances, so a short
        // record produces zeros.
        auto word = [&] {
            uint32_t w = 0;
            if (end - at >= 4)
                std::memcpy(&w, at, 4);
            at += 4;
            return w;
        };
        uint32_t count = 0, shift = 0, room = 0;
        // Format entry 0 is skipped. Each later entry packs a kind in its low 4 bits, an
        // element-size shift in bits 4-7, and a count or room from bit 8 up.
        for (uint32_t i = 1; row && i < row->wordCount; ++i) {
            const uint32_t f = row->format[i], kind = f & 15, n = f >> 8;
            // A list's count word is kept in the output, and its shift and room steer the kind-6
            // entry that follows.
            if (kind == 11) {
                count = word();
                shift = (f >> 4) & 15;
                room = n;
                words.push_back(count);
            } else if (kind == 6) {
                // Walks the whole room so the next field starts after it, but keeps only the first
                // count elements. For example, shift 1, room 4 and count 2 read four 2-byte slots
                // (8 bytes) and add 2 words.
                for (uint32_t k = 0; k < room; ++k) {
                    uint32_t v = 0;
                    std::memcpy(&v, at, size_t(1) << shift);
                    if (k < count)
                        words.push_back(v);
                    at += size_t(1) << shift;
                }
            } else if (kind == 7) {
                // Keeps units up to and including the first 0 and passes over the rest of the n
                // units. So "hi" in room for 8 yields 'h', 'i', 0 and moves 16 bytes.
                bool ended = false;
                for (uint32_t k = 0; k < n; ++k, at += 2) {
                    const uint32_t unit = uint32_t(at[0] | at[1] << 8);
                    if (!ended)
                        words.push_back(unit);
                    ended = ended || !unit;
                }
            } else {
                // Kind 2 takes two words, kind 3 takes three, and every other kind takes one.
                for (uint32_t k = 0; k < (kind == 2 ? 2u : kind == 3 ? 3u : 1u); ++k)
                    words.push_back(word());
            }
        }
        if (channel)
            MsgChannelRelease(channel);
        return words;
    }
    // Stores the code followed by the decoded words in sent, and logs the words in decimal after
    // the hex code.
    static void Send(uint32_t code, uint32_t size, const void* data) {
        std::vector<uint32_t> message = {code};
        for (uint32_t w : Fields(code, size, data))
            message.push_back(w);
        sent.push_back(message);
        std::string line = "send " + Hex(code);
        for (size_t i = 1; i < message.size(); ++i)
            line += " " + std::to_string(message[i]);
        Add(line);
    }

    static uint32_t MissionMap() { return missionMap; }
    static uint32_t PlayerNumber() { return playerNumber; }
    // Logs each call, with the team number appearing only in the line; an index past the end of
    // teamParties gives party 0.
    static uint32_t TeamParty(uint32_t team, uint32_t index) {
        Add("team " + std::to_string(team) + " party " + std::to_string(index));
        return index < teamParties.size() ? teamParties[index] : 0;
    }
    static uint32_t ChapterMask() { return chapterMask; }
    static uint32_t ChapterMask2() { return chapterMask2; }
    // The party and member links only log the call and return nothing.
    static void PartyAdd(uint32_t party, AgentId agent) {
        Add("party " + std::to_string(party) + " add " + std::to_string(agent));
    }
    static void PartyRemove(uint32_t party, AgentId agent) {
        Add("party " + std::to_string(party) + " remove " + std::to_string(agent));
    }
    static void MemberAgent(uint32_t player, AgentId agent) {
        Add("member " + std::to_string(player) + " agent " + std::to_string(agent));
    }
    static inline std::vector<uint32_t> partyPlayers;
    static inline std::vector<AgentId> partyAgents;
    static inline uint32_t itemCount = 0;  // every item's quantity
    static inline uint32_t mapId = 0;
    // Returns 1 or 0 depending on whether the value is in the list the test filled.
    static uint32_t IsPartyPlayer(uint32_t player) {
        return std::find(partyPlayers.begin(), partyPlayers.end(), player) != partyPlayers.end();
    }
    static uint32_t IsPartyAgent(AgentId agent) {
        return std::find(partyAgents.begin(), partyAgents.end(), agent) != partyAgents.end();
    }
    // Every item id gets the same quantity.
    static uint32_t ItemQuantity(uint32_t) { return itemCount; }
    static uint32_t MapId() { return mapId; }
    // The entries are positional, so their order must match ChCliLinks' member order; the ninth
    // link is left null.
    static constexpr ChCliLinks kLinks = {MissionMap,    PlayerNumber, TeamParty,    ChapterMask,
                                          ChapterMask2,  PartyAdd,     PartyRemove,  MemberAgent,   nullptr,
                                          IsPartyPlayer, IsPartyAgent, ItemQuantity, MapId};
    // Start and Stop both walk this one list, so every registration is undone; Receive's cases
    // cover these codes.
    static constexpr uint32_t kCodes[] = {
        kAvEventCharViewCreated.code,     kChCliEventMinionName.code,   kChCliEventAccountCreated.code,
        kChCliEventAccountRenamed.code,  kChCliEventAccountValues.code, kChCliEventMinionAvailable.code,
        kChCliEventMinionGone.code,      kChCliEventPlayerGroup.code,  kChCliEventPlayerRank.code,
        kChCliEventAttribGone.code,      kChCliEventAttribPoints.code, kChCliEventAttribTotal.code,
        kChCliEventAttribRow.code,       kChCliEventStat.code,         kChCliEventTitle.code,
        kChCliEventFaction0.code,        kChCliEventFaction0.code + 1, kChCliEventFaction0.code + 2,
        kChCliEventFaction0.code + 3,    kChCliEventFeatureFlags.code, kChCliEventAgentValue.code,
        kChCliEventMainItemSet.code,     kChCliEventMainItemCleared.code, kCommCliEventChatLine.code,
        kChCliEventCharStopped.code};

    // Reset runs first so that nothing from a previous test carries over; the links are installed
    // before the sender is attached.
    static void Start() {
        Reset();
        for (uint32_t code : kCodes)
            FrRegisterBroadcast(Receive, code);
        ChCliSetLinks(&kLinks);
        ChCliAttach(Send);
    }
    // Reverses Start; the final Reset also discards any lines gathered while detaching.
    static void Stop() {
        ChCliDetach();
        ChCliSetLinks(nullptr);
        for (uint32_t code : kCodes)
            FrUnregisterBroadcast(Receive, code);
        Reset();
    }
    // Returns every field to its initializer, including missionMap 2 and both masks set to all
    // ones, and drops the onLine hook.
    static void Reset() {
        lines = {};
        sent = {};
        chat = {};
        playerNumber = 0;
        missionMap = 2;
        chapterMask = chapterMask2 = ~0u;
        teamParties = {};
        partyPlayers = {};
        partyAgents = {};
        itemCount = 0;
        mapId = 0;
        onLine = nullptr;
    }
    // The swap hands out the lines and leaves lines empty, so each call returns only what arrived
    // since the previous Take.
    static std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }
};

// A fresh event context (so a fresh character client and agent engine) with
// the map rectangle set, the links, sender and listeners above in place; at
// the end every agent, view record and listener goes.
class ChCliTest : public FreshPropsTest {
protected:
    // The base setup runs first to give a fresh context; the map bounds are set before the links
    // and sender go in.
    void SetUp() override {
        FreshPropsTest::SetUp();
        ChCliTestSetMapBounds();
        ChCliHeard::Start();
    }
    // Undoes SetUp in reverse order: first the listeners, links and sender go, then the agents and
    // view data, then the base context.
    void TearDown() override {
        ChCliHeard::Stop();
        // Removes the agents (their character records go with the removal)
        // and the views' character data.
        AgentViewShutdown();
        FreshPropsTest::TearDown();
    }

    // The character context is kept in the character property slot of the current context.
    static ChCliContext* Context() { return static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)); }

    // A character agent whose data word is its name reference.
    static void MakeCharacter(AgentId id, uint32_t nameRef, uint32_t type = 1, uint32_t allegiance = 0) {
        ChCliTestMakeCharacter(id, nameRef, type, allegiance);
    }
    // Returns the agent's user pointer only when its type is 1. Because type starts at 0, an agent
    // whose type is never written gives null.
    static CharBase* Character(AgentId id) {
        uint32_t type = 0;
        void* user = nullptr;
        AgGetAgentType(id, &type, &user);
        return type == 1 ? static_cast<CharBase*>(user) : nullptr;
    }
};
