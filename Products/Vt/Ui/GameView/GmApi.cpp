/*
 * Implements small game-view calls used by other modules: camera forwarders, map lock rules, item
 * type texts, skill descriptions, preference choices, the shared texture cache, and party
 * membership tests. The map rules read the mission table and the character's map bit sets through
 * SetHolds. Party tests use the own player number, controlled agent, party id and party lookups,
 * with a map entry flag that counts everyone as party.
 */
#include "GmApi.h"
#include "Atn.h"
#include "PrConst.h"
#include "GmCtlSkList.h"
#include "GmCam.h"
#include "GmCtlSkImage.h"
#include "ChCli.h"
#include "AvApi.h"
#include "MsCli.h"
#include "PyCli.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "GmSkHelpers.h"
#include "EdError.h"
#include "Log.h"
#include <cmath>
#include <cwchar>

void GmApiGetGroundPoint(const float point[2], float facing, float eye[3], float target[3]) {
    GmCamGetArrivalView(point, facing, eye, target);
}

float GmApiSetCameraFov(float degrees) {
    GmCamSetFov(degrees);
    // The degrees are passed on and returned unchanged.
    return degrees;
}

void GmApiSetCameraRotationSpeed(float speed) { GmCamSetRotationSpeed(speed); }

// The map record keeps the unlock bit index and the banner hold in words
// that its table does not name.
uint32_t GmApiMapUnlockIndex(uint32_t map) {
    // Maps outside the mission table have no unlock index.
    if (map >= ConstMissionTable().Count())
        return kGmMapUnlockNone;
    return ConstMissionGet(map)->word15;
}
uint32_t GmApiMapBannerHold(uint32_t map) {
    if (map >= ConstMissionTable().Count())
        return 0;
    return ConstMissionGet(map)->word12;
}

static bool SetHolds(uint32_t set, uint32_t bit) {
    uint32_t count = 0;
    const uint32_t* words = ChCliGetMapBits(set, &count);
    // Bit b lives in word b / 32 at position b % 32. Example: bit 117 is word 3, bit 21, so the
    // set needs more than 3 words; a missing set or a short set reads as not held.
    return words && bit / 32 < count && (words[bit / 32] >> (bit % 32) & 1);
}

// The first pair of the character's map bit sets.
enum : uint32_t { kMapBitsFirst = 0, kMapBitsSecond = 1, kMapBitsUnlock = 4 };

uint32_t GmApiGetMapType(uint32_t map) {
    // Map 38 returns 5 when either of the first two sets has all three bits; otherwise it is
    // locked.
    if (map == 38) {
        // The three bits of this map's quests; a set of 3 words or fewer
        // holds none of them.
        for (uint32_t set : {kMapBitsFirst, kMapBitsSecond}) {
            uint32_t count = 0;
            ChCliGetMapBits(set, &count);
            if (count > 3 && SetHolds(set, 116) && SetHolds(set, 117) && SetHolds(set, 118))
                return 5;
        }
        return kGmMapTypeLocked;
    }
    if (map >= ConstMissionTable().Count()) {
        // Out-of-range maps log a message and return type 0.
        LogPrintfA(2, "GmApiGetMapType(): map %u has no record", map);
        return 0;
    }
    const ConstMission::CMap* record = ConstMissionGet(map);
    uint32_t unlock = record->word15;
    // Locked needs every condition: world 4 or 5, flag 0x100, the map's bit in neither of the
    // first two sets, an unlock index, and that index missing from set 4. Any failing condition
    // gives the record's own type.
    bool locked = (record->world == 4 || record->world == 5) && (record->flags & 0x100) &&
                  !SetHolds(kMapBitsFirst, map) && !SetHolds(kMapBitsSecond, map) && unlock != kGmMapUnlockNone &&
                  !SetHolds(kMapBitsUnlock, unlock);
    return locked ? kGmMapTypeLocked : record->type;
}

float GmApiTextReadTime(const wchar_t* text) {
    ASSERT(text);
    // Example: 20 characters give 20 x 0.075 + 1 = 2.5 seconds; an empty text gives 1 second.
    return float(wcslen(text)) * 0.075f + 1.0f;
}

namespace {
// Per item type: the text for flag A, for flag B alone, and for neither flag.
struct ItemTypeTextRow {
    uint32_t type;
    uint32_t withA, withB, neither;
};
}  // namespace

// Flag A outranks flag B; types 12, 22 and 24 look at flag B alone.
static constexpr uint32_t kFlagA = 0x10000, kFlagB = 0x100000, kFlagOwnText = 0x4000000;
static const ItemTypeTextRow kItemTypeTexts[] = {
    {0, 53717, 8629, 8629},  {4, 53717, 8629, 8629},  {7, 53717, 8629, 8629},
    {13, 53717, 8629, 8629}, {16, 53717, 8629, 8629}, {19, 53717, 8629, 8629},
    {2, 8624, 8636, kGmTextNone},  {5, 8625, 8637, kGmTextNone},  {15, 8626, 8638, kGmTextNone},
    {26, 8627, 8639, kGmTextNone}, {27, 8628, 8640, kGmTextNone}, {32, 21694, 21697, kGmTextNone},
    {35, 39535, 39539, kGmTextNone}, {36, 39536, 39540, kGmTextNone},
    {12, 39659, 39659, kGmTextNone}, {22, 39660, 39660, kGmTextNone}, {24, 39661, 39661, kGmTextNone},
};

const uint16_t* GmApiGetSkillDescription(uint32_t skill, uint32_t option) {
    ASSERT(skill < ConstSkillTable().Count());
    // Titled skills grow over 16 ranks, the others over 13.
    const uint32_t last = ConstSkillGet(skill)->title != kConstSkillTitleNone ? 15 : 12;
    return GmSkDescribeRanks(skill, 0, last, option == 0);
}

uint32_t GmApiItemTypeText(uint32_t type, uint32_t flags) {
    // The own-text flag wins over the table and over both flags.
    if (flags & kFlagOwnText)
        return 39906;
    for (const ItemTypeTextRow& row : kItemTypeTexts) {
        if (row.type != type)
            continue;
        // Example: type 2 with both flags gives 8624; type 12 with only flag A gives kGmTextNone.
        bool bOnly = type == 12 || type == 22 || type == 24;
        if (bOnly)
            return flags & kFlagB ? row.withB : kGmTextNone;
        if (flags & kFlagA)
            return row.withA;
        return flags & kFlagB ? row.withB : row.neither;
    }
    // Types not in the table give kGmTextNone.
    return kGmTextNone;
}

static constexpr uint32_t kPrefTournamentPartySort = 0;

void GmApiGetPrefChoices(uint32_t index, const uint32_t** list, uint32_t* count) {
    *list = nullptr;
    *count = 0;
    // The party list's mode: the tournament window's two value pairs.
    if (index == kPrefTournamentPartySort) {
        const PrValuePair* sort = nullptr;
        AtnPartySortValues(index, &sort, count);
        // The pairs are read as a flat run of words starting at the first pair's value.
        static_assert(sizeof(PrValuePair) == 2 * sizeof(uint32_t));
        *list = &sort[0].value;
        return;
    }
    const uint32_t(*pairs)[2] = nullptr;
    GmCtlSkListGetPrefChoices(index, &pairs, count);
    // If the skill list gives no pairs, list stays null.
    if (pairs)
        *list = pairs[0];
}

GmCtlTextureCache* GmApiAcquireTextureCache() { return GmCtlSkImageAcquireTextureCache(); }
void GmApiReleaseTextureCache() { GmCtlSkImageReleaseTextureCache(); }

void GmApiTrimTextureCache() { GmCtlTextureCacheTrim(GmCtlSkImageTextureCache(), 100); }

void GmApiPreloadTextureCache(uint32_t count, const uint32_t* fileIds) {
    // fileIds may be null only when count is 0.
    ASSERT(fileIds || !count);
    GmCtlTextureCache* cache = GmCtlSkImageTextureCache();
    for (uint32_t i = 0; i < count; ++i)
        GmCtlTextureCachePreload(cache, fileIds[i]);
}

// The own character's status bit of being in a party.
static constexpr uint32_t kStatusInParty = 0x10;

static bool ControlledInParty(uint32_t controlled) {
    // A controlled id of 0 counts as not in a party.
    return controlled && (AvGetCharState(controlled) & kStatusInParty);
}

uint32_t GmApiIsPartyPlayer(uint32_t player) {
    if (!player)
        return 0;
    // The checks run in order: no player gives 0, the map entry flag makes everyone party, no
    // local player gives 0, and the local player is always party.
    if (MsCliGetMapEntryFlag())
        return 1;
    const uint32_t local = MsCliGetPlayerNumber();
    if (!local)
        return 0;
    if (player == local)
        return 1;
    const uint32_t party = PyCliGetOwnPartyId();
    uint32_t position = 0;
    return ControlledInParty(ChCliGetControlledAgentId()) && party && PyCliFindPartyPlayer(party, player, &position)
               ? 1
               : 0;
}

uint32_t GmApiIsPartyAgent(uint32_t agent) {
    if (!agent)
        return 0;
    // Agents with a player number follow the player rules; the rest are party when the map flag is
    // set, when they are the controlled agent, or when they are one of the party's henchmen or
    // heroes.
    if (const uint32_t player = AvGetPlayerNumber(agent))
        return GmApiIsPartyPlayer(player);
    if (MsCliGetMapEntryFlag())
        return 1;
    const uint32_t controlled = ChCliGetControlledAgentId();
    if (agent == controlled)
        return 1;
    const uint32_t party = PyCliGetOwnPartyId();
    if (!ControlledInParty(controlled) || !party)
        return 0;
    uint32_t position = 0, owner = 0;
    return PyCliFindPartyHenchman(party, agent, &position) || PyCliFindPartyHero(party, agent, &owner) ? 1 : 0;
}
