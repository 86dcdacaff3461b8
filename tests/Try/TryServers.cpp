#include "TryServers.h"
#include "TryEdge.h"
#include "TryServersLocal.h"
#include "ConstEula.h"
#include "ConstManifest.h"
#include "CptSha.h"
#include "Crc.h"
#include "DepListWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GameServerCharRows.h"
#include "GameServerEnterWorld.h"
#include "GcPortal.h"
#include "Profile.h"
#include "SummaryDataWriter.h"
#include "TryCharacterArt.h"
#include "TryContent.h"
#include "TryHeroFlagScript.h"
#include "TryPartyScript.h"
#include <winsock2.h>
#include <windows.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>

namespace {

// The dependency list's ids: above the content's, apart from the set's.
constexpr uint32_t kListFileIds = 0x00FE0000;
constexpr uint16_t kClientPort = 6112;

// One character's stored summary: version 6, its last map, appearance,
// chapter 1, the level, no items.
std::vector<uint8_t> Summary(uint32_t map, uint32_t profession) {
    return SummaryHeader(6, map, 0, TryProfessionWord(profession) | 1u << 15, 0,
                         SummaryPacked(1, kTryLevel, 0, 0, 0), 0)
        .bytes;
}

// The map's manifest: the version the server gives it, and its file list
// as the server writes one (u16 count, the first id, then each next id as a
// step: a byte b for b + 1, 254 and a u16 d for d + 255, 255 and a u32 d
// for d), cut into the pieces of at most 1,024 bytes that one message
// carries.
constexpr uint32_t kManifestVersion = 1;

std::vector<std::vector<uint8_t>> ManifestPieces(std::vector<uint32_t> ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<uint8_t> list;
    auto put = [&list](uint32_t value, uint32_t bytes) {
        for (uint32_t k = 0; k < bytes; ++k)
            list.push_back(uint8_t(value >> (8 * k)));
    };
    put(uint32_t(std::min<size_t>(ids.size(), 0xFFFF)), 2);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i == 0) {
            put(ids[0], 4);
            continue;
        }
        const uint32_t step = ids[i] - ids[i - 1];
        if (step <= 254) {
            put(step - 1, 1);
        } else if (step - 255 <= 0xFFFF) {
            put(254, 1);
            put(step - 255, 2);
        } else {
            put(255, 1);
            put(step, 4);
        }
    }
    std::vector<std::vector<uint8_t>> pieces;
    for (size_t at = 0; at < list.size(); at += 1024)
        pieces.emplace_back(list.begin() + at, list.begin() + std::min(list.size(), at + 1024));
    return pieces;
}

// The account's characters as the servers start with them: one of each
// profession that the content has a body for, the first last on the
// outpost, the second in the town.
std::vector<TryCharacterRecord> Characters() {
    std::vector<TryCharacterRecord> out(2);
    const uint32_t lastMaps[2] = {kTryMap, kTryTownMap};
    for (uint32_t i = 0; i < 2; ++i) {
        out[i].name = kTryCharacters[i];
        const uint8_t id[16] = {uint8_t(0x61 + i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
        memcpy(out[i].id, id, 16);
        out[i].profession = kTryCharacterProfessions[i];
        out[i].summary = Summary(lastMaps[i], out[i].profession);
    }
    return out;
}


}  // namespace

// ---- The authentication server's script --------------------------------------

// The reply codes the script gives: done, and the refusals of a request
// the servers cannot meet (no such character, no such map or district).
constexpr uint32_t kReplyDone = 0, kReplyRefused = 7;

static void OnAuth(TryServers::State* state, uint32_t gameAddress, AuthServerDouble& d, const AuthMessage& m) {
    const uint32_t serial = m.U32(0);
    switch (m.id) {
    case 56: {  // the portal's token login: the account and its characters
        d.Send({20, serial, 0});
        // The session's current character is the one the login asks for
        // (its name after the portal's two keys) or else the account's
        // first: the client plays it without asking again, so the login
        // gives its id as game key 2, as a play does for any other.
        const std::wstring requested = m.Text(40, 20);
        std::vector<TryCharacterRecord> characters;
        uint8_t key2[16] = {};
        {
            std::lock_guard<std::mutex> hold(state->lock);
            characters = state->characters;
            state->played = characters.empty() ? -1 : 0;
            for (size_t i = 0; i < characters.size(); ++i)
                if (!requested.empty() && characters[i].name == requested)
                    state->played = int32_t(i);
            if (state->played >= 0)
                memcpy(key2, characters[size_t(state->played)].id, 16);
            memcpy(state->issuedKey, key2, 16);
        }
        for (const TryCharacterRecord& c : characters)
            d.Send({7, serial, TryPtr(c.id), 0, TryPtr(c.name.c_str()), c.summary.size(), TryPtr(c.summary.data())});
        d.Send({22, serial, 0, TryPtr("")});
        static const uint8_t content[8] = {3, 0, 0, 0, 5, 0, 0, 0};
        static const uint8_t features[8] = {9, 0, 0, 0, 0, 0, 0, 0};
        static const uint8_t key1[16] = {0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37,
                                         0x38, 0x39, 0x3a, 0x3b, 0x3c, 0x3d, 0x3e, 0x3f};
        // The account's values; value 1 is its character slots beyond the
        // first two.
        uint32_t extra = state->extraSlots;
        if (state->keepFreeSlot)
            extra = uint32_t(characters.size() < 2 ? 0 : characters.size() - 1);
        const uint8_t slots = uint8_t(std::min<uint32_t>(extra, 8));
        const uint8_t table[16] = {0x09, 0x00, 0x84, 0x03, 0x02, 0x00, 0xc8, 0x00,
                                   0x05, 0x00, 0xf4, 0x01, 0x01, 0x00, slots, 0x00};
        // The account (of territory 0, the login's first) has accepted that
        // territory's current agreement.
        const ConstEula::CEula* eula = ConstEulaGet(0);
        d.Send({17, serial, 0x65, 0x66, TryPtr(content), TryPtr(features), TryPtr(key1), TryPtr(key2), 7,
                sizeof table, TryPtr(table), eula ? eula->version : 0, 0x68});
        d.Send({27, serial, 1, 2, 0});
        return;
    }
    case 10: {  // a character to play (by its name): its id as game key 2, then done
        const std::wstring name = m.Text(8, 20);
        int32_t played = -1;
        uint8_t key[16] = {};
        {
            std::lock_guard<std::mutex> hold(state->lock);
            for (size_t i = 0; i < state->characters.size(); ++i)
                if (state->characters[i].name == name) {
                    played = int32_t(i);
                    memcpy(key, state->characters[i].id, 16);
                }
            if (played >= 0) {
                state->played = played;
                memcpy(state->issuedKey, key, 16);
            }
        }
        if (played < 0) {
            fprintf(stderr, "The account has no character %ls to play\n", name.c_str());
            d.Send({3, serial, kReplyRefused});
            return;
        }
        static const uint8_t zero[16] = {};
        d.Send({17, serial, 0, 0, TryPtr(zero), TryPtr(zero), TryPtr(zero), TryPtr(key), 0, 0, TryPtr(zero), 0, 0});
        d.Send({3, serial, kReplyDone});
        return;
    }
    case 7: {  // a character to delete (by its name): gone from the account
        const std::wstring name = m.Text(8, 20);
        bool found = false;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            for (size_t i = 0; i < state->characters.size() && !found; ++i)
                if (state->characters[i].name == name) {
                    found = true;
                    state->characters.erase(state->characters.begin() + ptrdiff_t(i));
                    if (state->played == int32_t(i)) {
                        state->played = -1;
                        memset(state->issuedKey, 0, sizeof state->issuedKey);
                    } else if (state->played > int32_t(i)) {
                        --state->played;
                    }
                }
            if (found)
                TryAccountSave(*state);
        }
        if (!found)
            fprintf(stderr, "The account has no character %ls to delete\n", name.c_str());
        d.Send({3, serial, found ? kReplyDone : kReplyRefused});
        return;
    }
    case 9: {  // a character's summary, sent as the client leaves the map: stored
        const std::wstring name = m.Text(8, 20);
        const uint32_t size = std::min<uint32_t>(m.U32(11), 64);
        {
            std::lock_guard<std::mutex> hold(state->lock);
            for (TryCharacterRecord& c : state->characters)
                if (c.name == name && m.record.size() >= 52 + size)
                    c.summary.assign(m.record.begin() + 52, m.record.begin() + 52 + size);
            TryAccountSave(*state);
        }
        d.Send({3, serial, kReplyDone});
        return;
    }
    case 33:  // the account's preferences (their chunks follow as 32)
        d.Send({3, serial, kReplyDone});  // stored
        return;
    case 11: {  // the districts of an outpost: every language of the map's count
        const uint32_t map = m.U32(3);
        uint32_t districts = 0;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (const TryMapRecord* r = state->Map(map))
                districts = r->districts;
        }
        std::vector<uintptr_t> words = {26, serial, 11};
        for (uint32_t language = 0; language < 11; ++language) {
            words.push_back(language);
            words.push_back(districts);
        }
        d.Send(words);
        return;
    }
    case 37:
    case 41: {  // a travel: the map (0: the servers' choice, the start map) in the district asked for
        // Its words: the region, the map, the district number (0: any), the
        // territory and the language (the screens' travel to a district).
        uint32_t map = m.U32(2), district = m.U32(3);
        bool known = false;
        {
            std::lock_guard<std::mutex> hold(state->lock);
            if (map == 0)
                map = kTryMap;
            const TryMapRecord* r = state->Map(map);
            if (r && district == 0)
                district = r->chosenDistrict;
            known = r && district <= r->districts;
            if (known) {
                state->destinationMap = map;
                state->destinationDistrict = district;
            }
        }
        if (!known) {
            fprintf(stderr, "Travel to map %u, district %u, which the servers do not run\n", m.U32(2), m.U32(3));
            d.Send({3, serial, kReplyRefused});
            return;
        }
        ExeNetAddr game = {};
        game.family = AF_INET;
        game.port = htons(kClientPort);
        game.address = htonl(0x7F000000u + gameAddress);
        d.Send({9, serial, 0x51C0, map, TryPtr(&game), 1});
        d.Send({3, serial, kReplyDone});
        return;
    }
    default:
        return;
    }
}

// ---- The game server's script -------------------------------------------------

// The player's character on the map the game server enters it into.
static GameServerWorld World(uint32_t agentTime) {
    GameServerWorld w;
    w.map = kTryMap;
    w.fileId = kTryMapFileId;
    w.x = 0;
    w.y = 0;
    w.name = kTryCharacters[0];
    w.agentTime = agentTime;
    w.appearance = kTryPlayedAppearance;
    return w;
}

// The other players on the outpost and the town: three standing around
// the entry point, the last walking.
constexpr uint32_t kOthers = 4;
static GameServerWorld Other(uint32_t i) {
    static const wchar_t* const kNames[kOthers] = {kTryTakenName, L"Ilse Marrow", L"Corin Ash", L"Wren Talby"};
    static const float kAt[kOthers][2] = {{200, 80}, {-150, 160}, {60, -220}, {100, 300}};
    GameServerWorld w = World(0);
    w.player = 4 + i;
    w.agent = 11 + i;
    w.name = kNames[i];
    w.x = kAt[i][0];
    w.y = kAt[i][1];
    w.appearance = TryProfessionWord(kTryCharacterProfessions[i % 2]);
    return w;
}

bool TryOtherPlayer(const std::wstring& name, GameServerWorld* out) {
    for (uint32_t i = 0; i < kOthers; ++i)
        if (name == Other(i).name) {
            *out = Other(i);
            return true;
        }
    return false;
}

// The server's own position update: the character's agent heads for the
// goal, which the double keeps as where the character is.
static void MoveTo(TryServers::State* state, GameServerDouble& d, float x, float y, uint32_t plane) {
    {
        std::lock_guard<std::mutex> hold(state->lock);
        state->x = x;
        state->y = y;
    }
    d.Send({0x2A, World(0).agent, GameServerWorld::Bits(x), GameServerWorld::Bits(y), plane, 0});
    state->trade.Near(d, x, y);  // the trader asks one who comes up to her
}

// The creation's answer to a new character {name (20), its look's 8
// bytes: the appearance word first}: refused with code 31 (the name cannot
// be used) when it has no name and 29 (the name is taken) for a name the
// servers know; a request off the creation's connection, or for another
// profession than the one the server set on the creation's agent last,
// is no fault of the name and is refused with the generic code 3, whose
// text names no name. Otherwise the account has it, last on the first
// map, and the client is told its id, name and stored summary.
static void Create(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    constexpr uint32_t kRefused = 3, kNameTaken = 29, kNameRefused = 31;
    const std::wstring name = m.Text(4, 20);
    uint32_t appearance = 0;
    if (m.record.size() >= 48)
        memcpy(&appearance, m.record.data() + 44, 4);
    const uint32_t profession = appearance >> 20 & 15;
    TryCharacterRecord made;
    uint32_t refusal = 0;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        const bool known = std::find(state->takenNames.begin(), state->takenNames.end(), name) != state->takenNames.end();
        const bool body = std::find(std::begin(kTryCharacterProfessions), std::end(kTryCharacterProfessions),
                                    profession) != std::end(kTryCharacterProfessions);
        if (d.Connections() != state->creationConnection || !body || profession != state->creationProfession)
            refusal = kRefused;
        else if (name.empty())
            refusal = kNameRefused;
        else if (known)
            refusal = kNameTaken;
        if (!refusal) {
            made.name = name;
            const uint8_t id[16] = {uint8_t(0x71 + state->created++), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
            memcpy(made.id, id, 16);
            made.profession = profession;
            made.look = appearance;
            // Its summary: the chapter the profession was asked for in (0
            // for a player-versus-player character, whose chapter is its
            // look's set), level 1.
            const uint32_t versus = state->creationChapter == 0 ? 1 : 0;
            const uint32_t chapter = versus ? (appearance >> 30) + 1 : state->creationChapter;
            made.summary =
                SummaryHeader(6, kTryMap, 0, appearance, 0, SummaryPacked(chapter, 1, versus, 0, 0), 0).bytes;
            // It keeps the outfit creation dressed it in, as dyed there.
            made.outfit = state->outfit.Worn();
            state->characters.push_back(made);
            state->takenNames.push_back(name);
            state->createdAppearance = appearance;
            // The new character is the session's to play: its id is the
            // game key its entry carries.
            state->played = int32_t(state->characters.size() - 1);
            memcpy(state->issuedKey, made.id, 16);
            TryAccountSave(*state);
        }
    }
    if (refusal) {
        ++state->creationRefusals;
        fprintf(stderr, "The game server refuses the new character %ls (code %u)\n", name.c_str(), refusal);
        d.Send({0x190, refusal});
        return;
    }
    static wchar_t sentName[20];
    static std::vector<uint8_t> sentSummary;
    static uint8_t sentId[16];
    wcsncpy(sentName, made.name.c_str(), 19);
    sentSummary = made.summary;
    memcpy(sentId, made.id, 16);
    d.Send({0x18D, TryPtr(sentId), TryPtr(sentName), 0, sentSummary.size(), TryPtr(sentSummary.data())});
    // The creation instance ends with it: the client, which asks the
    // account server to play the new character at once, takes the end of
    // the connection while it waits for that answer, and then enters the
    // character's map on a connection of its own.
    d.Drop();
}

// ---- Character creation ------------------------------------------------------

// The creation instance's player and the agent that stands for the new
// character there, whose profession and outfit the server sets as the
// client asks. The creation entry (0x18E) carries no player number, so the
// map info that goes before it gives the instance's: the client takes its
// own character for that player's agent.
constexpr uint32_t kCreationPlayer = 9, kCreationAgent = 60;

static void StartCreation(GameServerDouble& g) {
    GameServerWorld info = World(0);
    info.player = kCreationPlayer;
    info.district = 0;
    std::vector<uintptr_t> mapInfo = info.MapInfo();
    mapInfo.back() = 1;  // entered by the creation: not a map the character was on
    g.Send(mapInfo);
    g.Send({0x18E});
}

// The client has the creation's map info: the instance's player record
// (its agent, no name yet), then the start of creation.
static void BeginCreation(TryServers::State* state, GameServerDouble& d) {
    GameServerWorld own = World(0);
    own.player = kCreationPlayer;
    own.agent = kCreationAgent;
    own.name = L"";
    own.appearance = 0;
    d.Send(own.Player());
    state->outfit.Begin(d);
    d.Send({0x18F});
}

// A profession asked for on the creation's connection {chapter (0 for a
// player-versus-player character), profession}: the server sets it on the
// creation's agent and reports it; anything else is refused unanswered.
static void CreationProfession(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    const uint32_t chapter = m.U32(0), profession = m.U32(1);
    bool taken = false;
    {
        std::lock_guard<std::mutex> hold(state->lock);
        taken = d.Connections() == state->creationConnection && chapter <= 3 && profession >= 1 && profession <= 10;
        if (taken) {
            state->creationProfession = profession;
            state->creationChapter = chapter;
        }
    }
    if (!taken) {
        fprintf(stderr, "The game server refuses the profession %u of chapter %u\n", profession, chapter);
        return;
    }
    d.Send({0xB8, kCreationAgent, profession, 0, 0});
    state->outfit.Dress(d, profession);
}

// A dye for a piece of the outfit {equipment slot, colour}: taken only on
// the creation's connection and in the ranges the item area has (slots 0
// to 8, colours 0 to 13); the piece worn there comes back dyed.
static void CreationDye(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    const uint32_t slot = m.U32(0), colour = m.U32(1);
    {
        std::lock_guard<std::mutex> hold(state->lock);
        if (d.Connections() != state->creationConnection || slot > 8 || colour >= kTryDyeColours) {
            ++state->dyeRefusals;
            fprintf(stderr, "The game server refuses the dye %u for slot %u\n", colour, slot);
            return;
        }
        state->dyes.push_back({slot, colour});
    }
    state->outfit.Dye(d, slot, colour);
}

static void OnGame(TryServers::State* state, GameServerDouble& d, const AuthMessage& m) {
    switch (m.id) {
    case 0x8E: {  // the map's manifest is in the client's archive
        const uint32_t connection = d.Connections();
        {
            std::lock_guard<std::mutex> hold(state->lock);
            state->fetchedAt = std::chrono::steady_clock::now();
            state->fetchedAtConnection = connection;
        }
        state->fetchedConnection = connection;
        return;
    }
    case 0x8F:  // the client has the creation's map info: creation starts
        if (d.Connections() == state->creationConnection)
            BeginCreation(state, d);
        return;
    case 0x66:  // a profession for the character being created
        CreationProfession(state, d, m);
        return;
    case 0x91:  // a new character: its name and look
        Create(state, d, m);
        return;
    case 0x8A:  // a dye for a piece of the creation's outfit
        CreationDye(state, d, m);
        return;
    case 0x43:  // steering: from a point, a step ahead
        MoveTo(state, d, TryFloat(m.U32(0)) + TryFloat(m.U32(3)), TryFloat(m.U32(1)) + TryFloat(m.U32(4)), m.U32(2));
        return;
    case 0x44:  // a point clicked on the ground
        MoveTo(state, d, TryFloat(m.U32(0)), TryFloat(m.U32(1)), m.U32(2));
        return;
    case 0x4D:  // the client stopped its character here: so does the server
        MoveTo(state, d, TryFloat(m.U32(0)), TryFloat(m.U32(1)), m.U32(2));
        return;
    case 0x6A: {  // a chat line: heard (the agent word, then the text) and echoed
        std::wstring line = m.Text(8, 138);
        {
            std::lock_guard<std::mutex> hold(state->lock);
            state->chat.push_back(line);
        }
        if (line.size() < 2)
            return;
        // The line as the server sends it on: a fragment holding the encoded
        // literal (string 8 "%str1%" with the text as its first text
        // argument), then the end of a player's line with the speaker and
        // the channel of the line's mark ('!': the all channel, 3). A
        // player's line carries its speaker for the chat log to name; the
        // plain line end is the server's own voice and names no one.
        static wchar_t echo[122];
        size_t n = 0;
        echo[n++] = wchar_t(0x0108);
        echo[n++] = wchar_t(0x0107);
        for (size_t k = 1; k < line.size() && n < 119; ++k) {
            if (line[k] == L'[' || line[k] == L'\\' || line[k] == L']')
                echo[n++] = L'\\';
            echo[n++] = line[k];
        }
        echo[n++] = wchar_t(0x0001);
        echo[n] = 0;
        d.Send({0x5D, TryPtr(echo)});
        d.Send({0x61, World(0).player, line[0] == L'!' ? 3u : 0u});
        return;
    }
    default:
        if (!TryPartyOnGame(state, d, m) && !TryHeroOnGame(state, d, m) && !state->items.OnGame(d, m))
            state->trade.OnGame(d, state->items, m);  // the item requests, then the trade's
        return;
    }
}

// The maps the character has visited (the character's fifth map bit set):
// the servers' three, so that the world map marks each place and lets the
// character travel from one to the other.
static void SendVisitedMaps(GameServerDouble& g) {
    static uint32_t visited[(kTryTownMap + 32) / 32];
    for (uint32_t map : {kTryMap, kTrySecondMap, kTryTownMap})
        visited[map / 32] |= 1u << (map % 32);
    static const uint32_t kNone = 0;
    g.Send({0x95, 0, TryPtr(&kNone), 0, TryPtr(&kNone), 0, TryPtr(&kNone), 0, TryPtr(&kNone), std::size(visited),
            TryPtr(visited)});
}

// The map entry of the character played, on the map and in the district
// the last travel went to, with the others of that map.
static void Enter(TryServers::State* state, GameServerDouble& g) {
    TryCharacterRecord played;
    uint32_t mapId = 0, district = 0;
    TryMapRecord map{};
    {
        std::lock_guard<std::mutex> hold(state->lock);
        if (state->played < 0 && !state->requireGameKey && !state->characters.empty()) {
            // A client that named no character to play (and so was given
            // no key for one) gets the account's first, while the key is
            // not required.
            fprintf(stderr, "The account played no character: the game server enters its first\n");
            state->played = 0;
        }
        if (state->played < 0 || size_t(state->played) >= state->characters.size()) {
            fprintf(stderr, "The game server enters no character: the account played none\n");
            return;
        }
        played = state->characters[size_t(state->played)];
        mapId = state->destinationMap;
        district = state->destinationDistrict;
        if (const TryMapRecord* r = state->Map(mapId))
            map = *r;
        state->where = {g.Connections(), mapId, district, played.name};
        state->x = state->y = 0;
    }
    // The map entry; the client loads the map as it reads it, so the
    // character that follows finds it there. The character enters as the
    // one chosen to play.
    GameServerWorld own = World(0);
    own.map = mapId;
    own.fileId = map.fileId;
    own.missionMap = map.missionMap;
    own.district = district;
    static wchar_t name[20];
    wcsncpy(name, played.name.c_str(), 19);
    own.name = name;
    // It looks as it was made: a character made in creation keeps the
    // sex, height, skin and the rest picked there.
    own.appearance = played.look ? played.look : TryProfessionWord(played.profession);
    GameServerEnterMap(g, own);
    // The map's flags (none set): the client checks its path maps against
    // the map's checksum when they come.
    g.Send({0x173, 0});
    // The map's agent clock starts with the entry, at the time the agents
    // below are made.
    g.Send({0x20, World(0).agentTime});
    state->lastStep = GetTickCount();
    // Its player record before its agent, as the others' below.
    g.Send(own.Player());
    GameServerEnterCharacter(g, own, false, 3);
    // Its professions, which the skills window lists: the one its look is
    // of, no second.
    g.Send({0xB8, own.agent, played.profession, 0, 0});
    // Its party of one, led by itself, as every player on a map has (the
    // party window lists it): assembled, then named its own.
    constexpr uint32_t kOwnParty = 1;
    g.Send({0x1D7, kOwnParty});
    g.Send({0x1D0, kOwnParty, own.player, 0});
    g.Send({0x1D8, kOwnParty});
    g.Send({0x1B7, kOwnParty, own.player});
    // The character's statistics, as the attributes window shows them: its
    // level (statistic 9) and its health with the most it reaches
    // (statistics 13 and 14).
    g.Send({0xEA, 0, 0, 0, 0, 0, 0, 0, 0, 0, kTryLevel, 0, 0, 0, kTryHealth, kTryHealth});
    // Its bags and items, and the item on the ground near the start; a
    // character made in creation has an inventory of its own, in which it
    // wears the outfit it was made in.
    if (!played.outfit.empty())
        state->outfit.Enter(g, own.agent, played.outfit);
    else
        state->items.Enter(g);
    SendVisitedMaps(g);
    // Its guild data, of a character in no guild: the guild window waits
    // for it before it offers the invitations and the word on founding one.
    g.Send({0x11F});
    g.Send({0x193});
    // Each player's record before its agent: the agent's view builds the
    // body from the record's appearance when it is made, and a player
    // whose record is not there yet is taken for a creature with no model
    // of its own. The outpost and the town have others about; on the
    // second map only the party's partner stands (TryParty.h).
    state->others = map.fileId == kTryMapFileId;
    if (state->others)
        for (uint32_t i = 0; i < kOthers; ++i) {
            GameServerWorld other = Other(i);
            other.map = mapId;
            g.Send(other.Player());
            g.Send(other.AgentCreation());
        }
    TryPartyOnEnter(state, g, mapId);
    TryHeroOnEnter(state, g, mapId, own.player);
    state->trade.Entered(state->others);  // the trader is one of the others
    state->walkerCorner = 0;
    state->nextWalk = GetTickCount() + 1000;
}

TryServers::TryServers(uint32_t fileAddress, uint32_t gameAddress)
    : m_state(std::make_unique<State>()), m_fileAddress(fileAddress), m_gameAddress(gameAddress) {
    AuthServerDouble::RegisterOnce();
    GameServerDouble::RegisterOnce();
    GameServerDouble::RegisterAgentRows();
    GameServerDouble::RegisterChatAndPartyRows();
    GameServerDouble::RegisterMissionRows();
    GameServerDouble::RegisterGuildRows();
    GameServerDouble::RegisterItemRows();
    GameServerDouble::RegisterTradeRows();
    GameServerDouble::RegisterAccountRows();
    GameServerDouble::RegisterCinematicRows();
    GameServerCharRowsRegister();

    m_state->characters = ::Characters();
    for (const TryCharacterRecord& c : m_state->characters)
        m_state->takenNames.push_back(c.name);
    for (uint32_t i = 0; i < kOthers; ++i)
        m_state->takenNames.push_back(Other(i).name);

    ServerDoubleScript base;
    base.idleLimitMs = 24 * 3600 * 1000;
    AuthServerDouble::Script auth;
    auth.onMessage = [state = m_state.get(), gameAddress](AuthServerDouble& d, const AuthMessage& m) {
        OnAuth(state, gameAddress, d, m);
    };
    m_auth = std::make_unique<AuthServerDouble>(auth, base);

    ServerDoubleScript gameBase = base;
    gameBase.loopback = gameAddress;
    gameBase.port = kClientPort;
    State* state = m_state.get();
    // The hello's game key 2 (its bytes 40 to 55) must be the key given
    // with the play, the played character's id: a game server takes no
    // client the account server did not send it.
    // A hello whose key names no character at all is the entry without
    // one, which the servers answer with character creation.
    gameBase.acceptHello = [state](const std::string& hello) {
        static const uint8_t kNone[16] = {};
        std::lock_guard<std::mutex> hold(state->lock);
        state->helloNamedNone = hello.size() == 64 && memcmp(hello.data() + 40, kNone, 16) == 0;
        if (state->helloNamedNone)
            return true;
        if (hello.size() == 64 && memcmp(hello.data() + 40, state->issuedKey, 16) == 0)
            return true;
        ++state->hellosWithoutKey;
        fprintf(stderr, "The game server %s a hello whose game key 2 is not the played character's\n",
                state->requireGameKey ? "refuses" : "lets through");
        return !state->requireGameKey;
    };
    GameServerDouble::Script game;
    game.onMessage = [state](GameServerDouble& d, const AuthMessage& m) { OnGame(state, d, m); };
    m_game = std::make_unique<GameServerDouble>(game, gameBase);

    // The server's list names each file by a version id above every
    // archive id, as the content's own do. Files put into the archive at
    // the start stay out of it: a listed file the archive holds unversioned
    // would be taken for an old copy and fetched anew. A version id is made
    // of the file's place in the set and of its bytes, and the list's id of
    // the list's: an archive kept from a run of an earlier tree (the client
    // command keeps one) then holds a file whose bytes changed under an
    // older version and a list under another id, and fetches both anew.
    std::vector<DepListRecord> records;
    std::map<uint32_t, std::vector<uint32_t>> listed;  // by map file, 0 every map's
    std::vector<std::pair<uint32_t, const std::string*>> served;
    for (const TryContentFile& f : TryContentSet()) {
        if (f.atStart)
            continue;
        const uint32_t version = 0x01000000 + (uint32_t(records.size()) << 12) +
                                 (CrcCompute(0, f.bytes.data(), uint32_t(f.bytes.size())) & 0xFFF);
        records.push_back({version, f.id, {}});
        listed[f.mapFile].push_back(f.id);
        m_archiveIds[version] = f.id;
        served.push_back({version, &f.bytes});
    }
    m_contentFiles = uint32_t(records.size());
    const std::string list = DepListWrite(records);
    const uint32_t listId = kListFileIds + (CrcCompute(0, list.data(), uint32_t(list.size())) & 0xFFFF);

    FileServerScript script;
    script.ports = {kClientPort};
    script.exeId = ConstManifestExecutableId();  // this build is current: no update
    script.listId = listId;
    m_files = std::make_unique<FileServerDouble>(fileAddress, script);
    for (const auto& [version, bytes] : served)
        m_files->SetFile(version, {*bytes});
    m_files->SetFile(listId, {list});
    // A map's manifest names every file that the start leaves to the file
    // server and that is read on that map: its own and every map's. The
    // outpost and the town share the outpost's ground.
    auto manifest = [&listed](uint32_t mapFile) {
        std::vector<uint32_t> ids = listed[0];
        ids.insert(ids.end(), listed[mapFile].begin(), listed[mapFile].end());
        return ManifestPieces(ids);
    };
    // The first map is an instance, entered in its second district; the
    // second map and the town are places where parties form.
    m_state->maps = {
        {kTryMap, kTryMapFileId, 1, 2, 2, manifest(kTryMapFileId)},
        {kTrySecondMap, kTrySecondMapFileId, 0, kTrySecondMapDistricts, 1, manifest(kTrySecondMapFileId)},
        {kTryTownMap, kTryMapFileId, 0, 1, 1, manifest(kTryMapFileId)},
    };

    // The map's manifest goes once the client holds the connection, the
    // entry once the client has the manifest's files.
    GameServerDouble* g = m_game.get();
    m_state->watcher = std::thread([state, g] {
        while (!state->stop) {
            if (state->holdEntry) {  // the game stands still meanwhile
                Sleep(20);
                continue;
            }
            uint32_t connections = g->Connections();
            // As a game server does before the entry: the map the character
            // goes to, then the files it needs. The client fetches what its
            // archive lacks and reports with 0x8E; only then can it load the
            // map the entry names.
            if (connections != state->announcedConnection && g->Established() && !g->ClientGone()) {
                state->announcedConnection = connections;
                bool creation = false;
                {
                    // A connection whose hello named no character is the
                    // entry without one: character creation, on its own
                    // map info.
                    std::lock_guard<std::mutex> hold(state->lock);
                    creation = state->helloNamedNone;
                    if (creation)
                        state->creationConnection = connections;
                    if (creation)
                        state->creationProfession = 0;
                }
                if (creation) {
                    StartCreation(*g);
                    continue;
                }
                uint32_t mapId = 0, district = 0;
                std::vector<std::vector<uint8_t>> pieces;
                GameServerWorld info = World(0);
                {
                    std::lock_guard<std::mutex> hold(state->lock);
                    mapId = state->destinationMap;
                    district = state->destinationDistrict;
                    if (const TryMapRecord* r = state->Map(mapId)) {
                        pieces = r->manifest;
                        info.missionMap = r->missionMap;
                    }
                }
                info.map = mapId;
                info.district = district;
                g->Send(info.MapInfo());
                g->Send({0x19D, 1});
                for (const std::vector<uint8_t>& piece : pieces)
                    g->Send({0x19B, piece.size(), TryPtr(piece.data())});
                // Stamped before the list's last message: the client's
                // report can come back before this thread runs again.
                {
                    std::lock_guard<std::mutex> hold(state->lock);
                    state->listSentAt = std::chrono::steady_clock::now();
                    state->listSentConnection = connections;
                }
                g->Send({0x19C, 0, mapId, kManifestVersion});
            }
            if (connections != state->enteredConnection && state->fetchedConnection == connections &&
                g->Established() && !g->ClientGone()) {
                state->enteredConnection = connections;
                Enter(state, *g);
            }
            // The agent clock's steps, as the server's own clock runs: a
            // client that hears none for a few seconds stops its display
            // world (and shows no agent made after that).
            const DWORD now = GetTickCount();
            if (state->enteredConnection == connections && g->Established() && !g->ClientGone() &&
                now - state->lastStep >= 100) {
                g->Send({0x1F, now - state->lastStep});
                state->lastStep = now;
            }
            // The last of the others walks a square, a corner every two
            // seconds.
            if (state->enteredConnection == connections && state->others && g->Established() &&
                !g->ClientGone() && int32_t(GetTickCount() - state->nextWalk) >= 0) {
                static const float kCorners[4][2] = {{300, 300}, {300, 500}, {100, 500}, {100, 300}};
                const float* at = kCorners[state->walkerCorner++ % 4];
                g->Send({0x2A, Other(kOthers - 1).agent, GameServerWorld::Bits(at[0]), GameServerWorld::Bits(at[1]), 0,
                         0});
                state->nextWalk = GetTickCount() + 2000;
            }
            Sleep(20);
        }
    });
}

TryServers::~TryServers() {
    m_state->stop = true;
    if (m_state->watcher.joinable())
        m_state->watcher.join();
    m_game.reset();
    m_auth.reset();
    m_files.reset();
}

uint32_t TryServers::AuthPort() const {
    ExeNetAddr address = m_auth->Address();
    return ntohs(address.port);
}

std::vector<uint32_t> TryServers::ContentSent() {
    std::vector<uint32_t> ids;
    for (uint32_t version : m_files->FilesSent()) {
        auto it = m_archiveIds.find(version);
        if (it != m_archiveIds.end())
            ids.push_back(it->second);
    }
    return ids;
}

double TryServers::LastFetchSeconds() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (m_state->listSentConnection == 0 || m_state->fetchedAtConnection != m_state->listSentConnection ||
        m_state->fetchedAt < m_state->listSentAt)
        return -1;
    return std::chrono::duration<double>(m_state->fetchedAt - m_state->listSentAt).count();
}

std::vector<std::wstring> TryServers::ChatHeard() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->chat;
}

void TryServers::PlayerPosition(float* x, float* y) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    *x = m_state->x;
    *y = m_state->y;
}

void TryServers::HoldEntry(bool hold) {
    m_state->holdEntry = hold;
}

TryWhere TryServers::Where() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->where;
}

uint32_t TryServers::HellosWithoutKey() {
    return m_state->hellosWithoutKey;
}

void TryServers::RequireGameKey(bool require) {
    m_state->requireGameKey = require;
}

std::vector<std::wstring> TryServers::Characters() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    std::vector<std::wstring> names;
    for (const TryCharacterRecord& c : m_state->characters)
        names.push_back(c.name);
    return names;
}

void TryServers::SetExtraSlots(uint32_t slots) {
    m_state->extraSlots = slots;
}

void TryServers::KeepFreeSlot(bool keep) {
    m_state->keepFreeSlot = keep;
}

bool TryServers::KeepAccount(const std::wstring& path) {
    const bool loaded = TryAccountLoad(m_state.get(), path);
    std::lock_guard<std::mutex> hold(m_state->lock);
    m_state->accountFile = path;
    return loaded;
}

std::vector<uint8_t> TryServers::StoredSummary(const std::wstring& name) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    for (const TryCharacterRecord& c : m_state->characters)
        if (c.name == name)
            return c.summary;
    return {};
}

void TryServers::DropGame() {
    m_game->Drop();
}

const TryEdgeCase* TryServers::SendEdge(uint32_t index) {
    uint32_t count = 0;
    const TryEdgeCase* cases = TryEdgeCases(&count);
    const TryEdgeCase& edge = cases[index % count];
    GameServerDouble& g = *m_game;
    {
        std::lock_guard<std::mutex> hold(m_state->lock);
        if (!m_state->enteredConnection || m_state->enteredConnection != g.Connections() || !g.Established() ||
            g.ClientGone())
            return nullptr;
    }
    const GameServerWorld own = World(0);
    edge.send(g, own.player, own.agent);
    return &edge;
}

uint32_t TryServers::CreationProfession() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->creationProfession;
}

uint32_t TryServers::CreationChapter() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->creationChapter;
}

uint32_t TryServers::CreationRefusals() {
    return m_state->creationRefusals;
}

uint32_t TryServers::CreatedAppearance() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->createdAppearance;
}

std::vector<std::pair<uint32_t, uint32_t>> TryServers::CreationDyes() {
    std::lock_guard<std::mutex> hold(m_state->lock);
    return m_state->dyes;
}

uint32_t TryServers::CreationDyeRefusals() {
    return m_state->dyeRefusals;
}

void TryServers::SetLastMap(uint32_t character, uint32_t map) {
    std::lock_guard<std::mutex> hold(m_state->lock);
    if (character < m_state->characters.size())
        m_state->characters[character].summary = Summary(map, m_state->characters[character].profession);
    TryAccountSave(*m_state);
}

TryTradeWorld& TryServers::Trade() {
    return m_state->trade;
}

TryItemWorld& TryServers::Items() {
    return m_state->items;
}

TryOutfitWorld& TryServers::Outfit() {
    return m_state->outfit;
}

static std::wstring Loopback(uint32_t offset) {
    return L"127." + std::to_wstring(offset >> 16 & 0xFF) + L"." + std::to_wstring(offset >> 8 & 0xFF) + L"." +
           std::to_wstring(offset & 0xFF);
}

std::wstring TryServers::FileServerAddress() const {
    return Loopback(m_fileAddress);
}

std::wstring TryServers::GameServerAddress() const {
    return Loopback(m_gameAddress);
}

void TryServers::SetClientEnvironment() const {
    SetEnvironmentVariableW(L"VT_FILE_SERVER", FileServerAddress().c_str());
    // The doubles' own key in place of the game servers'.
    std::wstring key;
    for (uint8_t b : kTestServerKeyBlob) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", b);
        key += two;
    }
    SetEnvironmentVariableW(L"VT_SERVER_KEY", key.c_str());
}

std::wstring TryServers::Command(const std::wstring& client, const std::wstring& more) const {
    std::wstring command = L"\"" + client + L"\" -authsrv 127.0.0.1:" + std::to_wstring(AuthPort());
    if (!more.empty())
        command += L" " + more;
    return command;
}

static std::wstring Sha256Hex(const std::string& bytes) {
    uint8_t digest[CptSha::kSha256DigestSize];
    CptSha::CSha256 sha;
    CptSha256Init(&sha);
    CptSha256Update(&sha, reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    CptSha256Final(&sha, digest);
    std::wstring hex;
    for (uint8_t b : digest) {
        wchar_t two[3];
        swprintf(two, 3, L"%02x", b);
        hex += two;
    }
    return hex;
}

static bool SetUserValue(const wchar_t* path, const wchar_t* name, const std::wstring& value) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    bool ok = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                             DWORD((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
}

static bool Put(HArchive archive, uint32_t id, const std::string& bytes, uint32_t stream = 0) {
    HFile file = FileOpenArchiveId(archive, id, stream, kFileWrite, nullptr);
    if (!file)
        return false;
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
    return true;
}

bool TryServers::PrepareClient(const std::wstring& client, const std::wstring& portalLibrary) {
    wchar_t full[MAX_PATH];
    if (!GetFullPathNameW(client.c_str(), MAX_PATH, full, nullptr)) {
        fprintf(stderr, "no client at %ls\n", client.c_str());
        return false;
    }
    std::ifstream in(portalLibrary.c_str(), std::ios::binary);
    std::string library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (library.empty()) {
        fprintf(stderr, "no portal library at %ls\n", portalLibrary.c_str());
        return false;
    }
    // The client tried here counts as the install (the "Path" that an
    // install records), so that it downloads into the archive beside it
    // instead of offering to install itself somewhere; the portal library
    // it carries is the one pinned.
    SetUserValue(L"Software\\Brimvale\\Veltrane", L"Path", full);
    SetUserValue(L"Software\\Veltrane", kPortalPinValue, Sha256Hex(library));

    std::wstring archivePath(full);
    archivePath = archivePath.substr(0, archivePath.find_last_of(L"\\/") + 1) + L"Vt.dat";
    HArchive archive = FileArchiveOpen(archivePath.c_str(), kFileWrite, nullptr, nullptr);
    if (!archive) {
        fprintf(stderr, "cannot open the client's archive %ls\n", archivePath.c_str());
        return false;
    }
    bool ok = Put(archive, kPortalFileId, library);
    // What the start reads from the archive before anything can be asked of
    // the file server (the composite data file among them): the start-up
    // list of this client names the content's own files, which the
    // generated set does not have. Written
    // at every start, so that an archive of an earlier run holds the set of
    // this tree.
    for (const TryContentFile& f : TryContentSet())
        if (f.atStart)
            ok = Put(archive, f.id, f.bytes, f.stream) && ok;
    // A first run's window: 800 by 600 with its frame, in place of a
    // borderless window over the whole screen.
    wchar_t profileName[4];
    FileIdToName(3, profileName);
    profileName[2] = 0;
    FileArchiveSetDefault(archive);
    if (!FileExistsId(nullptr, 3, 0)) {
        HProfile profile = ProfileCreate();
        ProfileSetUint(profile, L"Prefs", L"WindowSizeX", 800, 0);
        ProfileSetUint(profile, L"Prefs", L"WindowSizeY", 600, 0);
        ProfileSetUint(profile, L"Prefs", L"WindowedFullscreen", 0, 0);
        ProfileSetUint(profile, L"Prefs", L"ScreenBorderless", 0, 0);
        ProfileSaveFile(profile, profileName);
        HandleClose(profile);
    }
    FileArchiveSetDefault(nullptr);
    CloseFileAndWait(archive);
    if (!ok)
        fprintf(stderr, "cannot write the start files into %ls\n", archivePath.c_str());
    return ok;
}
