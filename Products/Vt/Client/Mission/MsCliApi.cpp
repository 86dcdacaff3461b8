#include "Agent.h"
#include "AvApi.h"
#include "ConstMission.h"
#include "ConstMusic.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GameMsg.h"
#include "GcApi.h"
#include "GcAuth.h"
#include "ItCli.h"
#include "Log.h"
#include "Map.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "MsnRule.h"
#include "Str.h"
#include "TextApi.h"
#include "Time.h"
#include <cmath>
#include <cstring>
#include <iterator>

using namespace MissionMsg;

// ---- Map state -------------------------------------------------------------

// The current map's constant record; null when no map is entered or the
// server named one the table does not hold (checked where it came in, so
// this only guards the lookup).
static const ConstMission::CMap* CurrentMap() {
    MsCli::CContext* c = MsCliFind();
    if (!c || c->mapId >= ConstMissionTable().Count())
        return nullptr;
    return ConstMissionGet(c->mapId);
}

uint32_t MsCliGetMapId() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->mapId : kMsCliNoMap;
}
uint32_t MsCliGetPreviousMapId() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->previousMapId : kMsCliNoMap;
}
uint32_t MsCliGetMissionMap() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->missionMap : kMsCliNoMissionMap;
}
uint32_t MsCliGetPreviousMissionMap() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->previousMissionMap : kMsCliNoMissionMap;
}
uint32_t MsCliGetMapType() {
    const ConstMission::CMap* map = CurrentMap();
    return map ? map->type : 0;
}
uint32_t MsCliGetMapFlags() {
    const ConstMission::CMap* map = CurrentMap();
    return map ? map->flags : 0;
}
uint32_t MsCliGetMapWord1() {
    const ConstMission::CMap* map = CurrentMap();
    return map ? map->world : 0;
}
uint32_t MsCliIsMapKind5() {
    const ConstMission::CMap* map = CurrentMap();
    return map && map->chapter == 5;
}
int32_t MsCliGetDistrictNumber() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->district : -1;
}
uint32_t MsCliGetDistrictLanguage() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->districtLanguage : kMsCliNoLanguage;
}
uint32_t MsCliGetPlayerNumber() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->playerNumber : 0;
}
uint32_t MsCliGetStateFlags() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->stateFlags : 0;
}
uint32_t MsCliIsInGame() { return (MsCliGetStateFlags() & MsCli::kStateInGame) != 0; }
uint32_t MsCliGetMapFlag4() { return (MsCliGetStateFlags() & MsCli::kStateFlag4) != 0; }
uint32_t MsCliIsDebugEnabled() { return (MsCliGetStateFlags() & MsCli::kStateDebug) != 0; }
uint32_t MsCliGetMapEntryFlag() { return (MsCliGetStateFlags() & MsCli::kStateEntry) != 0; }

uint64_t MsCliGetServerTime() {
    MsCli::CContext* c = MsCliFind();
    return TimeGetFileTime() + uint64_t(c ? c->serverTimeOffset : 0);
}
uint32_t MsCliGetItemNoticeValue() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->itemNotice : 0;
}
uint32_t MsCliGetMissionValue() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->missionValue : 0;
}
uint32_t MsCliGetMusicTheme() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->musicTheme : 0;
}

void MsCliGetCharacterId(uint8_t out[16]) {
    ASSERT(out);
    MsCli::CContext* c = MsCliFind();
    if (c)
        memcpy(out, c->characterId, 16);
    else
        memset(out, 0, 16);
}
void MsCliSetCharacterId(const uint8_t id[16]) {
    ASSERT(id);
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);  // the user interface runs on the main event context
    memcpy(c->characterId, id, 16);
}
void MsCliGetCharacterName(wchar_t out[20]) {
    ASSERT(out);
    MsCli::CContext* c = MsCliFind();
    StrCopyW(out, c ? c->characterName : L"", 20);
}
void MsCliSetCharacterName(const wchar_t* name) {
    ASSERT(name);
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    StrCopyW(c->characterName, name, 20);
}
void MsCliGetText64(wchar_t out[64]) {
    ASSERT(out);
    MsCli::CContext* c = MsCliFind();
    StrCopyW(out, c ? c->text64 : L"", 64);
}
void MsCliSetText64(const wchar_t* text) {
    ASSERT(text);
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    StrCopyW(c->text64, text, 64);
}

uint32_t MsCliIsTerritory56() {
    int32_t territory = GcGetAccountTerritory();
    return territory == 5 || territory == 6;
}

uint32_t MsCliIsChatRuleMet() {
    return MsnKindTest(GcGetTerritory(), int32_t(MsCliGetMissionMap()), MsCliGetMapType(), MsCliGetMapFlags());
}

uint32_t MsCliGetDistrictForMap(uint32_t map, uint32_t townFlag) {
    if (map >= ConstMissionTable().Count())
        return kMsnKindNone;
    return MsnKindLookup(townFlag, ConstMissionGet(map)->type);
}

uint32_t MsCliIsTownMap(uint32_t map) {
    if (map >= ConstMissionTable().Count())
        return 0;
    uint32_t type = ConstMissionGet(map)->type;
    return type == 2 || type == 14 || type == 18;
}

// ---- Chapter masks -----------------------------------------------------------

static void ComputeMasks(MsCli::CContext* c) {
    uint32_t masks[4];
    MsnChapterMasks(GcGetAccountContentBits(1), GcGetAccountFeatureBits(1), masks);
    for (uint32_t i = 0; i < 4; ++i)
        c->chapterMasks[i] = int32_t(masks[i]);
}

// Without a context every chapter answers as no account would: closed.
static uint32_t Mask(uint32_t index) {
    MsCli::CContext* c = MsCliFind();
    if (!c)
        return 0;
    if (c->chapterMasks[index] == -1)
        ComputeMasks(c);
    return uint32_t(c->chapterMasks[index]);
}

uint32_t MsCliGetChapterMask() { return Mask(0) | Mask(2); }
uint32_t MsCliGetChapterMaskPlain() { return Mask(0); }
uint32_t MsCliGetChapterMask2() { return Mask(1); }

void MsCliResetChapterMasks() {
    if (MsCli::CContext* c = MsCliFind()) {
        for (int32_t& mask : c->chapterMasks)
            mask = -1;
    }
}

// ---- Sends -------------------------------------------------------------------

void MsCliSend8F() {
    uint32_t record = 0x8F;
    static_assert(GameMsgRecordSize(k8F) == sizeof record);
    GameMsgSend("MsCliSend8F()", sizeof record, &record);
}

void MsCliSend91(const wchar_t* name, const uint8_t value[8]) {
    ASSERT(name && value);
    struct {
        uint32_t id;
        wchar_t name[20];
        uint8_t value[8];
    } record = {0x91, {}, {}};
    static_assert(GameMsgRecordSize(k91) == sizeof record);
    StrCopyW(record.name, name, 20);
    memcpy(record.value, value, 8);
    GameMsgSend("MsCliSend91()", sizeof record, &record);
}

void MsCliSend92() {
    uint32_t record = 0x92;
    static_assert(GameMsgRecordSize(k92) == sizeof record);
    GameMsgSend("MsCliSend92()", sizeof record, &record);
}

void MsCliSend97() {
    struct {
        uint32_t id;
        uint8_t client[16];
    } record = {0x97, {}};
    static_assert(GameMsgRecordSize(k97) == sizeof record);
    GcGetMachineId(record.client);
    GameMsgSend("MsCliSend97()", sizeof record, &record);
}

void MsCliSend98(uint32_t language, uint32_t languageAudio) {
    uint32_t record[] = {0x98, language, languageAudio};
    static_assert(GameMsgRecordSize(k98) == sizeof record);
    GameMsgSend("MsCliSend98()", sizeof record, record);
}

// The messages without fields.
static void SendBare(const char* sender, uint32_t id) {
    GameMsgSend(sender, sizeof id, &id);
}

void MsCliSend8E() {
    static_assert(GameMsgRecordSize(k8E) == 4);
    SendBare("MsCliSend8E()", 0x8E);
}

void MsCliSend90() {
    static_assert(GameMsgRecordSize(k90) == 4);
    SendBare("MsCliSend90()", 0x90);
}

void MsCliSend93(uint32_t a, uint32_t b) {
    uint32_t record[] = {0x93, a, b};
    static_assert(GameMsgRecordSize(k93) == sizeof record);
    GameMsgSend("MsCliSend93()", sizeof record, record);
}

void MsCliSend94(uint32_t matchId) {
    uint32_t record[] = {0x94, matchId};
    static_assert(GameMsgRecordSize(k94) == sizeof record);
    GameMsgSend("MsCliSend94()", sizeof record, record);
}

void MsCliSend96() {
    static_assert(GameMsgRecordSize(k96) == 4);
    SendBare("MsCliSend96()", 0x96);
}

void MsCliSend99(uint32_t count, const uint8_t* bytes) {
    ASSERT(count <= kMsCliSend99Max && (bytes || !count));
    // The one message sent in word form: the connection packs the bytes
    // the pointer names as the counted array.
    const uintptr_t words[] = {0x99, count, reinterpret_cast<uintptr_t>(bytes)};
    GameMsgSendWords("MsCliSend99()", words, uint32_t(std::size(words)));
}

void MsCliSend9A(uint32_t value) {
    uint32_t record[] = {0x9A, value};
    static_assert(GameMsgRecordSize(k9A) == sizeof record);
    GameMsgSend("MsCliSend9A()", sizeof record, record);
}

void MsCliSend9B(uint32_t language) {
    uint32_t record[] = {0x9B, language};
    static_assert(GameMsgRecordSize(k9B) == sizeof record);
    GameMsgSend("MsCliSend9B()", sizeof record, record);
}

void MsCliSend9C(uint32_t languageAudio) {
    uint32_t record[] = {0x9C, languageAudio};
    static_assert(GameMsgRecordSize(k9C) == sizeof record);
    GameMsgSend("MsCliSend9C()", sizeof record, record);
}

void MsCliSend9D(uint32_t slot, uint32_t listIndex, uint32_t version) {
    uint32_t record[] = {0x9D, slot, listIndex, version};
    static_assert(GameMsgRecordSize(k9D) == sizeof record);
    GameMsgSend("MsCliSend9D()", sizeof record, record);
}

// ---- Map entry -----------------------------------------------------------------

float MsCliFacingToRadians(uint32_t facingByte) {
    return float(facingByte) * 2.0f * 0.012319972f;
}

void MsCliAnnounceMapFile(uint32_t mapFileId, const float position[2], uint32_t plane, float facing,
                          uint32_t loadFlags, uint32_t replyFlag) {
    ASSERT(position);
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    // The position block travels as the result word's first value, so a
    // handler that writes nothing leaves it non-zero: loaded.
    float block[4] = {position[0], position[1], 0, 0};
    memcpy(&block[2], &plane, 4);
    uintptr_t result = uintptr_t(block);
    wchar_t name[4] = {};
    // A file id of 0 (or beyond the names) has no file name: nothing loads.
    if (mapFileId && mapFileId <= kFileIdMax) {
        FileIdToName(mapFileId, name);
        MsCliMapFileEvent event = {name, c->mapId, c->missionMap, position[0], position[1], facing, loadFlags,
                                   &result};
        FrBroadcast(kMsCliEventMapFile, &event);
    } else {
        LogPrintfA(2, "MsCliAnnounceMapFile(): map file %u has no name", mapFileId);
        result = 0;
    }
    if (result) {
        if (replyFlag)
            MsCliSend97();
        return;
    }
    // The map's files are damaged or missing: drop the group's bounds so
    // that the next entry fetches them again.
    uint32_t lowest = 0, highest = 0;
    if (mapFileId && FileGetIdRange(nullptr, mapFileId, &lowest, &highest)) {
        LogPrintfA(2, "MsCliAnnounceMapFile(): map file %u did not load, deleting %u and %u", mapFileId, lowest,
                   highest);
        if (lowest)
            FileDeleteId(nullptr, lowest);
        if (highest)
            FileDeleteId(nullptr, highest);
    }
    MsCliSend92();
}

// Step 4 of an entry and of the map info: an entry flag marks a visit that
// does not count as the previous map.
static void TakeEntryFlag(MsCli::CContext* c, uint32_t entryFlag) {
    if (entryFlag) {
        c->stateFlags |= MsCli::kStateEntry;
    } else {
        c->previousMapId = c->mapId;
        c->previousMissionMap = c->missionMap;
    }
}

static int64_t ReadServerOffset(const void* record, uint32_t offset) {
    int64_t serverTime;
    memcpy(&serverTime, static_cast<const uint8_t*>(record) + offset, 8);
    return serverTime - int64_t(TimeGetFileTime());
}

// Map ids come from the server and every reader looks them up in the map
// table: one past it is kept as no map.
static uint32_t KnownMap(const char* function, uint32_t map) {
    if (map < ConstMissionTable().Count())
        return map;
    LogPrintfA(2, "%s(): map id %u is past the map table", function, map);
    return kMsCliNoMap;
}

// The kind of the map entered: an outpost or town (0) or an instance (1).
// Any other byte (2 is no map at all) is kept as none and logged: what reads
// it on the map takes it as one of the two.
static uint32_t KnownMissionMap(const char* function, uint32_t missionMap) {
    if (missionMap <= 1)
        return missionMap;
    LogPrintfA(2, "%s(): map kind %u is neither an outpost nor an instance", function, missionMap);
    return kMsCliNoMissionMap;
}

// The district number comes from the server and the district lists carry
// it: one they cannot hold would show and travel as another. A map entry
// keeps it as none (the old number was the old map's).
static bool KnownDistrict(const char* function, int32_t district) {
    if (district >= -1 && district <= kMsCliDistrictMax)
        return true;
    LogPrintfA(2, "%s(): district number %d is none of -1 to %d", function, district, kMsCliDistrictMax);
    return false;
}

// The own character's name is shown as a plain text argument (the author of
// the guild announcement the player writes), which a character below
// kTextLiteralFirst would end or split: such a name is not taken and the
// name held stays. The rest of the message still counts.
static void TakeCharacterName(MsCli::CContext* c, const void* record, uint32_t offset, const char* function) {
    wchar_t name[20];
    memcpy(name, static_cast<const uint8_t*>(record) + offset, sizeof name);
    name[19] = 0;
    if (!TextIsLiteral(name)) {
        LogPrintfA(2, "%s(): the character's name holds a character below U+%04X; the name held stays", function,
                   kTextLiteralFirst);
        return;
    }
    StrCopyW(c->characterName, name, 20);
}

uint32_t MsCliOnMsg1A9(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    c->playerNumber = GameMsgReadU32(record, Field(k1A9, 1));
    c->mapId = KnownMap("MsCliOnMsg1A9", GameMsgReadU32(record, Field(k1A9, 2)));
    c->missionMap = KnownMissionMap("MsCliOnMsg1A9", GameMsgReadU32(record, Field(k1A9, 3)));
    const int32_t district = int32_t(GameMsgReadU32(record, Field(k1A9, 4)));
    c->district = KnownDistrict("MsCliOnMsg1A9", district) ? district : -1;
    c->districtLanguage = GameMsgReadU32(record, Field(k1A9, 5));
    c->serverTimeOffset = ReadServerOffset(record, Field(k1A9, 13));
    TakeCharacterName(c, record, Field(k1A9, 12), "MsCliOnMsg1A9");
    TakeEntryFlag(c, GameMsgReadU32(record, Field(k1A9, 6)));
    MapPlanePos at = GameMsgReadPos(record, Field(k1A9, 8));
    float position[2] = {at.x, at.y};
    MsCliAnnounceMapFile(GameMsgReadU32(record, Field(k1A9, 7)), position, at.plane,
                         MsCliFacingToRadians(GameMsgReadU32(record, Field(k1A9, 10))),
                         GameMsgReadU32(record, Field(k1A9, 11)), 0);
    return 1;
}

uint32_t MsCliOnMsg19A(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    c->serverTimeOffset = ReadServerOffset(record, Field(k19A, 6));
    MapPlanePos at = GameMsgReadPos(record, Field(k19A, 2));
    float position[2] = {at.x, at.y};
    MsCliAnnounceMapFile(GameMsgReadU32(record, Field(k19A, 1)), position, at.plane,
                         MsCliFacingToRadians(GameMsgReadU32(record, Field(k19A, 4))),
                         GameMsgReadU32(record, Field(k19A, 5)), 1);
    return 1;
}

uint32_t MsCliOnMsg19E(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    c->playerNumber = GameMsgReadU32(record, Field(k19E, 1));
    c->mapId = KnownMap("MsCliOnMsg19E", GameMsgReadU32(record, Field(k19E, 2)));
    c->missionMap = KnownMissionMap("MsCliOnMsg19E", GameMsgReadU32(record, Field(k19E, 3)));
    const int32_t district = int32_t(GameMsgReadU32(record, Field(k19E, 4)));
    c->district = KnownDistrict("MsCliOnMsg19E", district) ? district : -1;
    c->districtLanguage = GameMsgReadU32(record, Field(k19E, 5));
    TakeEntryFlag(c, GameMsgReadU32(record, Field(k19E, 6)));
    c->connectionFlags |= kMsCliConnMapInfo;
    MsCliLanguageStep(c);
    return 1;
}

uint32_t MsCliOnMsg173(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    uint32_t bits = GameMsgReadU32(record, Field(k173, 1));
    c->stateFlags &= MsCli::kStateInGame | MsCli::kStateEntry;
    if (bits & 1)
        c->stateFlags |= MsCli::kStateFlag1;
    if (bits & 2)
        c->stateFlags |= MsCli::kStateFlag4;
    if (bits & 4)
        c->stateFlags |= MsCli::kStateDebug;
    // The path map is read only with a map loaded; a stale one makes the
    // server's corrections look like warping, which is only worth a note.
    if (MapIsLoaded() && !MapIsPathCurrent()) {
        LogPrintfA(2, "Client pathing data out of sync with server.  You may observe your character 'warping' "
                      "during movement.");
        AgSuppressSyncWarnings();
    }
    FrBroadcast(kMsCliEventMapFlags);
    return 1;
}

uint32_t MsCliOnMsg181(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    for (uint32_t i = 0; i < 4; ++i)
        c->chapterMasks[i] = int32_t(GameMsgReadU32(record, Field(k181, i + 1)));
    FrBroadcast(kMsCliEventChapterMasks);
    return 1;
}

uint32_t MsCliOnMsg182(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    TakeCharacterName(c, record, Field(k182, 1), "MsCliOnMsg182");
    return 1;
}

uint32_t MsCliOnMsg18C(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    c->missionValue = GameMsgReadU32(record, Field(k18C, 1));
    return 1;
}

uint32_t MsCliOnMsg19F(const void* record, void*) {
    GcSetSharedValue(GameMsgReadU32(record, Field(k19F, 1)));
    return 1;
}

uint32_t MsCliOnMsg1A0(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    uint32_t theme = GameMsgReadU32(record, Field(k1A0, 1));
    // The theme is the music state the sound scripts play from now on;
    // a value past the table is the server's own and changes nothing.
    if (theme < kConstMusicStateCount) {
        c->musicTheme = theme;
        AvSetMusicTheme(theme);
    }
    return 1;
}

uint32_t MsCliOnMsg1AF(const void* record, void*) {
    uint32_t mode = GameMsgReadU32(record, Field(k1AF, 1));
    if (!MapIsLoaded())
        return 1;
    if (mode == 2) {
        MapEnvFireworksStop();
        return 1;
    }
    if (mode > 1)
        return 1;
    static const uint32_t kFiles[5] = {158346, 277110, 33265, 277110, 158358};
    wchar_t names[5][4] = {};
    for (uint32_t i = 0; i < 5; ++i)
        FileIdToName(kFiles[i], names[i]);
    wchar_t sky[4] = {};
    FileIdToName(277110, sky);
    const wchar_t* layers[4] = {names[0], names[1], names[2], names[3]};
    MapEnvFireworksStart(layers, sky, names[4], mode);
    return 1;
}

uint32_t MsCliOnMsg194(const void* record, void*) {
    if (!MapIsLoaded())
        return 1;
    uint32_t from = GameMsgReadU32(record, Field(k194, 1));
    uint32_t to = GameMsgReadU32(record, Field(k194, 2));
    uint32_t ms = GameMsgReadU32(record, Field(k194, 3));
    MapEnvFade(from, to, float(ms) * 0.001f);
    return 1;
}

uint32_t MsCliOnMsg1B0(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    ItCliEnableFileNotify();
    c->itemNotice = GameMsgReadU32(record, Field(k1B0, 1));
    return 1;
}

uint32_t MsCliOnMsg1B5(const void* record, void*) {
    MsCli::CContext* c = MsCliFind();
    ASSERT(c);
    const int32_t district = int32_t(GameMsgReadU32(record, Field(k1B5, 1)));
    if (!KnownDistrict("MsCliOnMsg1B5", district))
        return 1;
    c->district = district;
    FrBroadcast(kMsCliEventDistrict, uint32_t(c->district));
    return 1;
}
