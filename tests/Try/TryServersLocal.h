#pragma once
// The try servers' shared record, for the scripts of TryServers.cpp. Every field under the lock
// unless it is atomic; the scripts run on the doubles' threads and the
// watcher's.
#include "GameServerEnterWorld.h"
#include "TryParty.h"
#include "TryHeroFlag.h"
#include "TryItems.h"
#include "TryOutfit.h"
#include "TryTrade.h"
#include "TryServers.h"
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <windows.h>

// One character of the account as the authentication server stores it.
struct TryCharacterRecord {
    std::wstring name;
    uint8_t id[16];
    uint32_t profession;
    std::vector<uint8_t> summary;  // as the client last stored it
    // A character made in creation: the look word it was made with, which
    // its map entries carry (0 for the account's first two, which enter
    // with their profession's own look).
    uint32_t look = 0;
    // A character made in creation: the outfit it was made in, the pieces
    // in the colours picked (empty for the account's first two).
    std::vector<TryOutfitPiece> outfit;
};

// A map the servers run: its file, whether its instance is an outpost or
// a place of missions, its districts and the manifest its entry sends.
struct TryMapRecord {
    uint32_t map;
    uint32_t fileId;
    uint32_t missionMap;  // 0 an outpost or town, 1 an instance
    uint32_t districts;
    uint32_t chosenDistrict;  // where a travel that names none goes
    std::vector<std::vector<uint8_t>> manifest;  // the file list, in the pieces one message carries
};

struct TryServers::State {
    std::mutex lock;
    std::vector<std::wstring> chat;
    float x = 0, y = 0;

    // The account and the character the last play named (its index; -1
    // none), whose id went out as game key 2 with the play.
    std::vector<TryCharacterRecord> characters;
    int32_t played = -1;
    uint8_t issuedKey[16] = {};
    // Where the last travel the authentication server answered goes.
    uint32_t destinationMap = kTryMap, destinationDistrict = 2;
    std::vector<TryMapRecord> maps;
    TryWhere where;
    std::atomic<uint32_t> hellosWithoutKey{0};
    std::atomic<bool> requireGameKey{true};
    std::atomic<uint32_t> extraSlots{0};  // character slots beyond two
    // While set, each login gives the account one free slot beyond its
    // characters (extraSlots is then ignored).
    std::atomic<bool> keepFreeSlot{false};
    // The file the account's characters are kept in (empty: none), written
    // under the lock at every change of them.
    std::wstring accountFile;

    // The game connection given character creation in place of a map
    // entry (0: none), and the names the servers know (the account's
    // characters and the map's others): a new character's is refused.
    uint32_t creationConnection = 0;
    bool helloNamedNone = false;  // the last game hello's key 2 was zero
    uint32_t creationProfession = 0;  // set on the creation's agent, 0: none yet
    uint32_t creationChapter = 0;     // the chapter it was asked for in, 0 in player versus player
    std::atomic<uint32_t> creationRefusals{0};
    uint32_t createdAppearance = 0;  // the look's word of the last character made
    // The outfit's dyes asked for on the creation's connection {equipment
    // slot, colour}, and those refused (off the creation or out of range).
    std::vector<std::pair<uint32_t, uint32_t>> dyes;
    std::atomic<uint32_t> dyeRefusals{0};
    uint32_t created = 0;  // characters made, for their ids
    std::vector<std::wstring> takenNames;

    // The game connection being scripted: the entry goes once per connection.
    uint32_t enteredConnection = 0;
    // The connection the map's manifest went to, and the one whose client
    // reported it fetched (its 0x8E): the entry waits for that.
    uint32_t announcedConnection = 0;
    std::atomic<uint32_t> fetchedConnection{0};
    // When the list went to the announced connection and when that
    // connection reported (steady clock; under the lock).
    std::chrono::steady_clock::time_point listSentAt, fetchedAt;
    uint32_t listSentConnection = 0, fetchedAtConnection = 0;
    DWORD lastStep = 0;  // when the agent clock last stepped
    bool others = false;  // the map entered has others about, one of them walking
    uint32_t walkerCorner = 0;
    DWORD nextWalk = 0;
    TryPartyState party;  // the party formed on the outpost and its mission
    // The character's items and the shield on the ground.
    TryItemWorld items;
    TryHeroState heroes;  // the hero given on the instance and its flags
    TryTradeWorld trade;  // the trade the map's trader asks for
    TryOutfitWorld outfit;  // the creation agent's outfit
    std::atomic<bool> stop{false};
    std::atomic<bool> holdEntry{false};
    std::thread watcher;

    const TryMapRecord* Map(uint32_t map) const {
        for (const TryMapRecord& m : maps)
            if (m.map == map)
                return &m;
        return nullptr;
    }
};

// The account file (TryAccount.cpp). Load takes the account's characters
// from the file at path, false when there is none or it refuses it (a line
// on the standard error), the state then as it was; takes the lock. Save
// writes them to state.accountFile, if any; the caller holds the lock.
// Parse reads a file's bytes (path only names it in a refusal).
bool TryAccountLoad(TryServers::State* state, const std::wstring& path);
void TryAccountSave(const TryServers::State& state);
std::string TryAccountBytes(const TryServers::State& state);
bool TryAccountParse(const std::string& bytes, const std::wstring& path, std::vector<TryCharacterRecord>* characters,
                     uint32_t* created);

// The map's other player of that name (false: none).
bool TryOtherPlayer(const std::wstring& name, GameServerWorld* out);

// The appearance word's primary profession (field 3: 4 bits from bit 20).
constexpr uint32_t TryProfessionWord(uint32_t p) {
    return p << 20;
}

inline uintptr_t TryPtr(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

inline float TryFloat(uint32_t word) {
    float f;
    memcpy(&f, &word, sizeof f);
    return f;
}
