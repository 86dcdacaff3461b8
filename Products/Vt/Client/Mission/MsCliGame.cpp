/*
 * Drives the client's side of travel to and connection with game servers. Each travel request
 * records itself in the context's travel block and asks the account server through GcTravel. The
 * answer comes back as a posted kGcEvtTravel event, and on success it leads to
 * MsCliConnectGameServer, whose result and any later loss of the connection also arrive as posted
 * events. The context's connection flags track pending, cancelled, deferred and result states, and
 * the language step runs once both the connect result and the map info are in. During play a timer
 * keeps rewriting a checksummed reconnect file so that a lost connection can be resumed. Game end
 * resets each client subsystem in a fixed order and tells an observer after each step.
 */
#include "AcctCliApi.h"
#include "ChCli.h"
#include "CiCli.h"
#include "CommCli.h"
#include "ConstSkill.h"
#include "Crc.h"
#include "EdError.h"
#include "EvtApi.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GcApi.h"
#include "GuCli.h"
#include "Handle.h"
#include "ItCli.h"
#include "Log.h"
#include "Map.h"
#include "MissionMsgLocal.h"
#include "MsCli.h"
#include "MsCliLocal.h"
#include "Path.h"
#include "PyCli.h"
#include "Str.h"
#include "Time.h"
#include "TrdCli.h"
#include <cstring>

using namespace MissionMsg;

// The map client drives the game connection through the account-server
// client: a transfer asks where to go, a connect goes there, and both
// answer, like the loss of the connection, as posted events of kind 35.

namespace {

// A reconnect file older than this many minutes is refused; ReconnectTimer rewrites the file every
// kReconnectPeriod.
constexpr uint32_t kReconnectMinutes = 10;
constexpr float kReconnectPeriod = 60.0f;
// Kinds of the travel block (kind 1 is the way back to an outpost, 2 a join).
constexpr uint32_t kTravelRedirect = 3;
constexpr uint32_t kTravelEntry = 4;
// The default transfer's first word: what the way back to an outpost sends.
constexpr uint32_t kDefaultTransfer = 11;

// Empty hooks stand in for none, so s_hooks is never null and MsCliLanguageStep only needs to test
// each function pointer.
const MsCliHooks kNoHooks = {};
const MsCliHooks* s_hooks = &kNoHooks;           // main event context only
void (*s_gameEndObserver)(const char* step);     // main event context only

// The reconnect file as it lies in the archive, little-endian and packed.
#pragma pack(push, 1)
struct CReconnectFile {
    uint8_t version;
    uint32_t build;
    uint32_t serverKey;
    uint32_t mapId;
    uint32_t townFlag;
    uint8_t address[24];
    uint32_t valueA;
    uint32_t valueB;
    uint8_t characterId[16];
    uint32_t minutes;  // since 2001-01-01 UTC
    uint32_t crc;      // of every byte before it, from 0
};
#pragma pack(pop)
// Packing keeps the layout byte-exact: 1 + 4 * 4 puts address at 17, 17 + 24 + 8 puts characterId
// at 49, then minutes sits at 65 and crc at 69, for 73 bytes in all.
static_assert(sizeof(CReconnectFile) == kMsCliReconnectFileSize);
static_assert(offsetof(CReconnectFile, address) == 17 && offsetof(CReconnectFile, characterId) == 49 &&
              offsetof(CReconnectFile, minutes) == 65 && offsetof(CReconnectFile, crc) == 69);

// A file that is stale, damaged, from another build or dated ahead of the
// clock is as good as none.
bool ReadReconnect(CReconnectFile* out) {
    HFile file = FileOpenId(kMsCliReconnectFileId, kFileRead, nullptr);
    if (!file)
        return false;
    uint32_t size = 0;
    const void* bytes = FileReadAll(file, &size);
    // A size other than the struct's is refused before copying, so a short file never leaves out
    // half filled.
    bool valid = bytes && size == sizeof *out;
    if (valid)
        memcpy(out, bytes, sizeof *out);
    FileFreeData(file, bytes);
    HandleClose(file);
    if (!valid)
        return false;
    // age is unsigned, so a file dated ahead of the clock wraps to a huge value that the int32_t
    // cast makes negative; now 1000 with a stamp of 1003 gives -3 and is refused. Ages from 0 to
    // 10 pass.
    uint32_t age = TimeGetMinutes() - out->minutes;
    // The CRC covers bytes 0 to 68, the same range that MsCliWriteReconnectFile computes it over.
    return out->version == 1 && out->build == GetBuildId() &&
           out->crc == CrcCompute(0, out, offsetof(CReconnectFile, crc)) && int32_t(age) >= 0 &&
           age <= kReconnectMinutes;
}

void ReconnectTimer(const EvtInfo*, const void*) {
    MsCli::CContext* c = MsCliFind();
    // The flag is checked on each firing, so a timer that fires after saving has stopped writes
    // nothing and creates no successor.
    if (!c || !(c->connectionFlags & kMsCliConnReconnectSaving))
        return;
    MsCliWriteReconnectFile();
    // The timer is one-shot and is re-armed on every firing.
    EvtTimerCreate(ReconnectTimer, 0, kReconnectPeriod);
}

void StopReconnectSaving(MsCli::CContext* c) {
    if (!(c->connectionFlags & kMsCliConnReconnectSaving))
        return;
    c->connectionFlags &= ~kMsCliConnReconnectSaving;
    EvtTimerCancel(ReconnectTimer, 0);
}

// Every skill's two files, which the manifest leaves to the skills.
void BuildSkillFiles(MsCli::CContext* c) {
    // The list is built once per context; a non-empty list means it is already built, so later
    // connects skip the rebuild.
    if (c->skillFiles.Count())
        return;
    uint32_t count = ConstSkillTable().Count();
    for (uint32_t skill = 0; skill < count; ++skill) {
        uint32_t words[2];
        // Two consecutive words are taken from each skill's record, and a zero word names no file.
        memcpy(words, reinterpret_cast<const uint8_t*>(ConstSkillGet(skill)) + 35 * 4, sizeof words);
        for (uint32_t file : words) {
            if (!file)
                continue;
            // A binary search finds the first id not below file. With {3, 8, 12}, file 8 gives low
            // 1, which is found and skipped, while file 9 gives low 2 and is inserted there,
            // keeping the list ascending without repeats.
            uint32_t low = 0, high = c->skillFiles.Count();
            while (low < high) {
                uint32_t mid = (low + high) / 2;
                if (c->skillFiles[mid] < file)
                    low = mid + 1;
                else
                    high = mid;
            }
            if (low == c->skillFiles.Count() || c->skillFiles[low] != file)
                c->skillFiles.Insert(low, file);
        }
    }
}

void MsCliOnConnected(MsCli::CContext* c) {
    ASSERT(!(c->stateFlags & MsCli::kStateInGame));  // a connect result comes once per connect
    // MsCliGameEndReset checks this flag, so teardown runs only after a successful connect.
    c->stateFlags |= MsCli::kStateInGame;
    GuCliClearOwnIndex();
    AcctCliGameStart();
    BuildSkillFiles(c);
}

void Announce(uint32_t mapId, uint32_t announce, uint32_t townFlag) {
    MsCli::CContext* c = MsCliMainContext();
    MsCliConnectStartEvent event = {mapId, 0, announce};
    // sameMap holds when the loaded map is already this one, no mission map is set, and townFlag
    // is 1.
    event.sameMap = MapIsLoaded() && MapGetId() == mapId && c->missionMap == 0 && townFlag == 1;
    FrBroadcast(kMsCliEventConnectStart, &event);
}

void BroadcastResult(uint32_t result, const uint8_t address[24], uint32_t extra) {
    MsCliResultEvent event = {result, {}, extra};
    memcpy(event.address, address, 24);
    FrBroadcast(kMsCliEventConnectResult, &event);
}

void GameEndStep(const char* step) {
    if (s_gameEndObserver)
        s_gameEndObserver(step);
}

void Travel(MsCli::CContext* c, uint32_t kind) {
    // The previous travel block is wiped, so fields of an older kind cannot leak into a retry.
    c->connectionFlags |= kMsCliConnTravelPending;
    c->travel = {};
    c->travel.kind = kind;
}

void OnTransferResult(MsCli::CContext* c, const uint8_t* payload, uint32_t size) {
    // Both travel flags clear on any result, even a short one, so a later cancel cannot target a
    // finished request.
    c->connectionFlags &= ~(kMsCliConnTravelPending | kMsCliConnTravelCancelled);
    // The payload is a 4-byte result code followed by the reply.
    if (size < 4 + sizeof(GcTravelReply)) {
        LogPrintfA(2, "MsCliOnGameEvent(): transfer result of %u bytes", size);
        return;
    }
    uint32_t result;
    GcTravelReply reply;
    memcpy(&result, payload, 4);
    memcpy(&reply, payload + 4, sizeof reply);
    // Result 0 connects at once, taking the town flag from MsCliIsTownMap of reply.y and the
    // return flag from the stored travel.
    if (result == 0) {
        MsCliConnectGameServer(reply.x, reply.y, MsCliIsTownMap(reply.y), reply.address, reply.z,
                               c->travel.returnFlag, 1);
        return;
    }
    // Result 1 ends the request with no event.
    if (result == 1)
        return;
    // Result 20, for a join or a travel that named a map, falls back to a redirect with region 1
    // and district -3.
    if (result == 20 && (c->travel.kind == 2 || c->travel.mapId != 0)) {
        RedirectMission(1, 0, -3, 0, uint32_t(-1));
        return;
    }
    BroadcastResult(result, reply.address, reply.c);
}

void OnConnectResult(MsCli::CContext* c, const uint8_t* payload, uint32_t size) {
    c->connectionFlags &= ~(kMsCliConnPending | kMsCliConnCancelled);
    // 36 bytes are needed: the result sits at 0 and the 24-byte address at 12 ends at 36.
    if (size < 36) {
        LogPrintfA(2, "MsCliOnGameEvent(): connect result of %u bytes", size);
        return;
    }
    uint32_t result;
    memcpy(&result, payload, 4);
    if (result == 0)
        MsCliOnConnected(c);
    // Every result is broadcast. A connect deferred by 0x1AA while this one was pending is then
    // started in place of the language step.
    BroadcastResult(result, payload + 12, 0);
    if (c->connectionFlags & kMsCliConnDeferred) {
        c->connectionFlags &= ~kMsCliConnDeferred;
        MsCli::CConnect d = c->deferred;
        MsCliConnectGameServer(d.serverKey, d.mapId, d.townFlag, d.address, d.valueA, d.valueB, 1);
        return;
    }
    // kMsCliConnResult together with kMsCliConnMapInfo unlocks the language step; whichever of
    // this path and 0x18E comes last sends it.
    c->connectionFlags |= kMsCliConnResult;
    MsCliLanguageStep(c);
}

void OnConnectionLost(MsCli::CContext* c, const uint8_t* payload, uint32_t size) {
    // A payload shorter than 4 bytes reports reason 0.
    uint32_t reason = 0;
    if (size >= 4)
        memcpy(&reason, payload, 4);
    c->connectionFlags |= kMsCliConnResult;
    // Only an unexpected loss during play leaves a way back.
    if (reason == 7 && (c->connectionFlags & kMsCliConnReconnectSaving))
        MsCliWriteReconnectFile();
    else
        MsCliDeleteReconnectFile();
    // Saving stops after the file decision, so no timer rewrites the file once the connection is
    // gone.
    StopReconnectSaving(c);
    FrBroadcast(kMsCliEventConnectionLost, reason);
    MsCliGameEndReset();
}

}  // namespace

void MsCliSetHooks(const MsCliHooks* hooks) {
    // Null puts the empty hooks back.
    s_hooks = hooks ? hooks : &kNoHooks;
}

void MsCliSetGameEndObserver(void (*observer)(const char* step)) {
    s_gameEndObserver = observer;
}

uint32_t MsCliGetConnectionFlags() {
    MsCli::CContext* c = MsCliFind();
    return c ? c->connectionFlags : 0;
}

uint32_t MsCliIsAlternateEntry() { return (MsCliGetConnectionFlags() & kMsCliConnAlternateEntry) != 0; }

uint32_t MsCliIsTravelPending() {
    return (MsCliGetConnectionFlags() & (kMsCliConnPending | kMsCliConnTravelPending)) != 0;
}

void MsCliGetPendingServerAddress(uint8_t out[24]) {
    ASSERT(out);
    memcpy(out, MsCliMainContext()->pending.address, 24);
}

void MsCliHookGameEvents() {
    EvtHookEvent(kEvtPosted, MsCliOnGameEvent, 0);
}

void MsCliUnhookGameEvents() {
    EvtUnhookEvent(kEvtPosted, MsCliOnGameEvent);
    MsCliGameEndReset();
    MsCliDeleteReconnectFile();
}

void MsCliOnGameEvent(const EvtInfo* info, const void* payload) {
    ASSERT(info);
    if (info->size < sizeof(EvtPostHeader))
        return;
    EvtPostHeader header;
    memcpy(&header, payload, sizeof header);
    const uint8_t* data = static_cast<const uint8_t*>(payload) + sizeof header;
    // Only target 0 passes, and only when the declared size fits the posted bytes; the subtraction
    // cannot wrap because the header size was already checked.
    if (header.target != 0 || header.size > info->size - uint32_t(sizeof header))
        return;
    uint32_t size = header.size;
    MsCli::CContext* c = MsCliMainContext();
    switch (header.code) {
    case kGcEvtTravel:
        OnTransferResult(c, data, size);
        break;
    case kGcEvtGameConnect:
        OnConnectResult(c, data, size);
        break;
    case kGcEvtGameClosed:
        OnConnectionLost(c, data, size);
        break;
    default:
        break;
    }
}

void MsCliConnectGameServer(uint32_t serverKey, uint32_t mapId, uint32_t townFlag, const uint8_t address[24],
                            uint32_t valueA, uint32_t valueB, uint32_t announce) {
    ASSERT(address);
    MsCli::CContext* c = MsCliMainContext();
    Announce(mapId, announce, townFlag);
    MsCli::CConnect& p = c->pending;
    // notice is taken from the guild client at connect time and goes out with the request.
    p = {serverKey, mapId, townFlag, {}, valueA, GuCliGetHighestNotice(), valueB};
    memcpy(p.address, address, 24);
    c->connectionFlags |= kMsCliConnPending;
    EvtSetMapId(mapId);
    GcGameConnect(serverKey, mapId, p.address, valueA, p.notice, valueB);
}

void MsCliReturnToOutpost(uint32_t returnFlag) {
    MsCli::CContext* c = MsCliMainContext();
    Travel(c, 1);
    // The return flag is kept as 0 or 1, so a retry passes the same value.
    c->travel.returnFlag = returnFlag != 0;
    GcTravelDefault();
}

void MsCliJoinGame(uint32_t argument, const uint8_t target[16]) {
    ASSERT(target);
    MsCli::CContext* c = MsCliMainContext();
    Travel(c, 2);
    c->travel.region = argument;
    memcpy(c->travel.target, target, 16);
    // The join argument is stored as region so that MsCliRetryTravel can repeat the join.
    GcTravel(argument, 0, 0, -3, c->characterName, c->characterId, target, uint32_t(-1));
}

void RedirectMission(uint32_t region, uint32_t mapId, int32_t district, uint32_t valueC, uint32_t extra) {
    // A region whose low five bits exceed 16 is logged and asserted.
    if ((region & 31) > 16) {
        LogPrintfA(2, "RedirectMission: %d %08x", mapId, region);
        ASSERT(false);  // a caller offered a region that no district has
    }
    MsCli::CContext* c = MsCliMainContext();
    Travel(c, kTravelRedirect);
    c->travel.region = region;
    c->travel.mapId = mapId;
    c->travel.district = district;
    c->travel.valueC = valueC;
    c->travel.extra = extra;
    static const uint8_t kNoTarget[16] = {};
    GcTravel(region, mapId, valueC, district, c->characterName, c->characterId, kNoTarget, extra);
}

// The entry request of the select and creation screens: the transfer the
// account server answers with the game server to enter, in the default
// form (as the way back to an outpost), naming the character to play. An
// entry without a character names none (empty name, zero key): the new
// character is made there, and the map client forgets the last one.
void MsCliRequestEntry(const wchar_t* character) {
    MsCli::CContext* c = MsCliMainContext();
    wchar_t name[20] = {};
    // The name is copied into a 20-character buffer; a null character leaves it empty.
    if (character)
        StrCopyW(name, character, 20);
    Travel(c, kTravelEntry);
    // With no name the stored character id is zeroed before the request goes out.
    if (!name[0])
        memset(c->characterId, 0, 16);
    StrCopyW(c->characterName, name, 20);
    GcTravel(kDefaultTransfer, 0, 0, -3, c->characterName, c->characterId, nullptr, 0);
}

uint32_t MsCliGetStoredTravelMission() {
    MsCli::CContext* c = MsCliFind();
    // Only a redirect records a map; any other kind, or no context, gives kMsCliNoMap.
    return c && c->travel.kind == kTravelRedirect ? c->travel.mapId : kMsCliNoMap;
}

void MsCliRetryTravel() {
    // The block is copied first, since every request below calls Travel, which clears the block
    // being read.
    MsCli::CTravel t = MsCliMainContext()->travel;
    switch (t.kind) {
    case 1:
        MsCliReturnToOutpost(t.returnFlag);
        break;
    case 2:
        MsCliJoinGame(t.region, t.target);
        break;
    case kTravelRedirect:
        RedirectMission(t.region, t.mapId, t.district, t.valueC, t.extra);
        break;
    case kTravelEntry: {
        wchar_t name[20];
        // An entry retry uses the character name currently held by the context, or none if that
        // name is empty.
        MsCliGetCharacterName(name);
        MsCliRequestEntry(name[0] ? name : nullptr);
        break;
    }
    default:
        break;
    }
}

uint32_t MsCliCancelConnect() {
    MsCli::CContext* c = MsCliMainContext();
    // A cancel is sent once per pending connect, since it needs pending set and cancelled clear.
    if ((c->connectionFlags & (kMsCliConnPending | kMsCliConnCancelled)) == kMsCliConnPending) {
        c->connectionFlags |= kMsCliConnCancelled;
        GcCancelRequests(16);
    }
    // The return value reports whether a game connection existed before the disconnect.
    uint32_t had = GcGetGameConnection() != nullptr;
    GcGameDisconnect();
    return had;
}

void MsCliOnWorldReady(const MsCliWorldReadyEvent* event) {
    if (!event || !event->request)
        return;
    MsCliCancelConnect();
}

void MsCliCancelTravel() {
    MsCli::CContext* c = MsCliMainContext();
    // The travel request and the connect request are cancelled independently, each once.
    if ((c->connectionFlags & (kMsCliConnTravelPending | kMsCliConnTravelCancelled)) == kMsCliConnTravelPending) {
        c->connectionFlags |= kMsCliConnTravelCancelled;
        GcCancelRequests(15);
    }
    if ((c->connectionFlags & (kMsCliConnPending | kMsCliConnCancelled)) == kMsCliConnPending) {
        c->connectionFlags |= kMsCliConnCancelled;
        GcCancelRequests(16);
    }
}

void MsCliLanguageStep(MsCli::CContext* c) {
    ASSERT(c);
    // Both the connect result and the map info must be in; the first of the two to arrive returns
    // here.
    if ((c->connectionFlags & (kMsCliConnResult | kMsCliConnMapInfo)) != (kMsCliConnResult | kMsCliConnMapInfo))
        return;
    if (c->connectionFlags & kMsCliConnAlternateEntry) {
        MsCliSend8F();
        return;
    }
    uint32_t language = s_hooks->language ? s_hooks->language() : 0;
    uint32_t audio = s_hooks->languageAudio ? s_hooks->languageAudio() : 0;
    // Unknown codes fall back to 0: language keeps 0 to 6 and 8 to 10, while audio keeps 0 to 5
    // and 7.
    if (language > 10 || language == 7)
        language = 0;
    if (audio > 10 || (audio > 5 && audio != 7))
        audio = 0;
    MsCliSend98(language, audio);
}

void MsCliGameEndReset() {
    MsCli::CContext* c = MsCliMainContext();
    // The in-game flag is set on connect and cleared at the end, so a second call returns at once.
    if (!(c->stateFlags & MsCli::kStateInGame))
        return;
    // Each subsystem is reset in this order, and the observer hears the name of each finished
    // step.
    MsCliManifestForget();
    GameEndStep("manifest");
    MsCliReset(c);
    GameEndStep("map");
    AcctCliGameEnd();
    GameEndStep("account");
    CiCliReset();
    GameEndStep("cinematic");
    CommCliClearSentLines();
    GameEndStep("sent lines");
    PyCliReset();
    GameEndStep("party");
    ChCliContextReset();
    GameEndStep("character");
    ItCliReset();
    GameEndStep("item");
    GuCliClearForMap();
    GameEndStep("guild");
    TrdCliClose();
    GameEndStep("trade");
    c->stateFlags &= ~MsCli::kStateInGame;
}

// ---- Reconnect file --------------------------------------------------------------

void MsCliWriteReconnectFile() {
    MsCli::CContext* c = MsCliMainContext();
    // No file is kept without a town flag or on an alternate entry; any old file is deleted
    // instead.
    if (!c->pending.townFlag || (c->connectionFlags & kMsCliConnAlternateEntry)) {
        MsCliDeleteReconnectFile();
        return;
    }
    CReconnectFile f = {};
    f.version = 1;
    f.build = GetBuildId();
    f.serverKey = c->pending.serverKey;
    f.mapId = c->pending.mapId;
    f.townFlag = c->pending.townFlag;
    memcpy(f.address, c->pending.address, 24);
    f.valueA = c->pending.valueA;
    f.valueB = c->pending.valueB;
    memcpy(f.characterId, c->characterId, 16);
    f.minutes = TimeGetMinutes();
    // The checksum covers every byte before the crc field, as ReadReconnect checks.
    f.crc = CrcCompute(0, &f, offsetof(CReconnectFile, crc));
    HFile file = FileOpenId(kMsCliReconnectFileId, kFileWrite, nullptr);
    if (!file) {
        LogPrintfA(2, "MsCliWriteReconnectFile(): the archive takes no file %u", kMsCliReconnectFileId);
        return;
    }
    FileWrite(file, &f, sizeof f);
    HandleClose(file);
}

void MsCliDeleteReconnectFile() {
    FileDeleteId(nullptr, kMsCliReconnectFileId);
}

void MsCliStartReconnectSaving() {
    MsCli::CContext* c = MsCliMainContext();
    // A second start keeps the one timer running: a cancel removes only
    // one, so a second timer would outlive the loss of the connection.
    bool running = c->connectionFlags & kMsCliConnReconnectSaving;
    c->connectionFlags |= kMsCliConnReconnectSaving;
    MsCliWriteReconnectFile();
    // Only the first start creates the timer; later starts just rewrite the file.
    if (!running)
        EvtTimerCreate(ReconnectTimer, 0, kReconnectPeriod);
}

uint32_t MsCliReconnectFromFile() {
    CReconnectFile f;
    if (!ReadReconnect(&f))
        return 0;
    // The guild client is reset before reconnecting, and announce is passed as 0.
    GuCliReset();
    MsCliConnectGameServer(f.serverKey, f.mapId, f.townFlag, f.address, f.valueA, f.valueB, 0);
    return 1;
}

uint32_t MsCliIsReconnectFileFor(const uint8_t characterId[16]) {
    ASSERT(characterId);
    CReconnectFile f;
    // A match also requires a file that passes every ReadReconnect check.
    return ReadReconnect(&f) && !memcmp(f.characterId, characterId, 16);
}

void MsCliReadReconnectAddress(uint8_t out[24]) {
    ASSERT(out);
    CReconnectFile f;
    // Without a valid file the output is zeroed.
    if (ReadReconnect(&f))
        memcpy(out, f.address, 24);
    else
        memset(out, 0, 24);
}

// ---- Receive routines ------------------------------------------------------------

uint32_t MsCliOnMsg18E(const void*, void*) {
    MsCli::CContext* c = MsCliMainContext();
    // 0x18E sets both flags, so once the connect result is in, the language step sends 0x8F
    // instead of 0x98.
    c->connectionFlags |= kMsCliConnAlternateEntry | kMsCliConnMapInfo;
    MsCliLanguageStep(c);
    return 1;
}

uint32_t MsCliOnMsg193(const void*, void*) {
    MsCli::CContext* c = MsCliMainContext();
    // The manifest is queried only outside a mission map and outside the entry state.
    if (c->missionMap == 0 && !(c->stateFlags & MsCli::kStateEntry))
        MsCliManifestQuery();
    MsCliStartReconnectSaving();
    return 1;
}

uint32_t MsCliOnMsg196(const void* record, void*) {
    uint32_t map = GameMsgReadU32(record, Field(k196, 1));
    uint32_t town = MsCliIsTownMap(map);
    uint32_t region = MsCliGetDistrictForMap(map, town);
    // The map comes from the server: one without a district gets no
    // transfer, which could only fail.
    if ((region & 31) > 16) {
        LogPrintfA(2, "OnErrorRedirect: ms%d mp%d", map, town);
        return 1;
    }
    RedirectMission(region, map, -3, 0, uint32_t(-1));
    return 1;
}

uint32_t MsCliOnMsg1AA(const void* record, void*) {
    MsCli::CContext* c = MsCliMainContext();
    const auto* bytes = static_cast<const uint8_t*>(record);
    uint8_t address[24];
    memcpy(address, bytes + Field(k1AA, 1), 24);
    uint32_t key = GameMsgReadU32(record, Field(k1AA, 2));
    // The third field's low byte is taken as signed, so 0xFF gives -1.
    GcSetTerritory(int32_t(int8_t(uint8_t(GameMsgReadU32(record, Field(k1AA, 3))))));
    uint32_t map = GameMsgReadU32(record, Field(k1AA, 4));
    uint32_t town = GameMsgReadU32(record, Field(k1AA, 5));
    uint32_t valueA = GameMsgReadU32(record, Field(k1AA, 6));
    // While a connect is pending, the new target waits in deferred until OnConnectResult starts
    // it; a second one before then overwrites the first.
    if (c->connectionFlags & kMsCliConnPending) {
        MsCli::CConnect& d = c->deferred;
        d = {key, map, town, {}, valueA, GuCliGetHighestNotice(), 0};
        memcpy(d.address, address, 24);
        c->connectionFlags |= kMsCliConnDeferred;
        return 1;
    }
    MsCliConnectGameServer(key, map, town, address, valueA, 0, 1);
    return 1;
}
