#pragma once
#include "Array.h"
#include "Fifo.h"
#include "Hash.h"
#include "MsCli.h"
#include "MsnConfig.h"
#include "MsnScore.h"
#include "MsnTeam.h"

namespace MsCli {

struct CSetting {
    HashLink link;  // keyed by StrHashA of the name
    int32_t value;
    char name[kMsnConfigNameMax];
};

// A server setting of the second number table or the text table; the
// number table is MsnConfig's (CSetting above).
struct CNamedText {
    HashLink link;  // keyed by StrHashA of the name
    int32_t value;
    wchar_t* text;  // heap copy, text table only
    char name[kMsnConfigNameMax];
};

constexpr uint32_t kManifestMaps = 877;         // map ids 0 to 876
constexpr uint32_t kManifestBitBytes = 112;     // 896 bits
constexpr uint32_t kManifestNoPhase = 2;
constexpr uint32_t kManifestNoKind = 4;
constexpr uint32_t kManifestPhaseMax = 1048576;  // bytes held per phase

// Which manifest versions were downloaded in full, per map: archive file 5.
struct CManifestStore {
    Array<uint32_t> versions{64};  // kManifestMaps once loaded
    uint32_t flags;                // kStoreDirty, kStoreLoaded
    uint64_t age;                  // UTC, 100 ns since 1601
    uint8_t bits[kManifestBitBytes];  // bit n: map n's manifest is valid
};
enum : uint32_t {
    kStoreDirty = 0x2,
    kStoreLoaded = 0x4,
};

// The manifest that the game server sends in several messages and the request that
// fetches its files.
struct CManifest {
    Array<uint8_t> phases[2] = {Array<uint8_t>(64), Array<uint8_t>(64)};
    uint32_t phase;  // kManifestNoPhase for none
    uint32_t pendingMap;
    uint32_t pendingVersion;
    uint32_t kind;  // kManifestNoKind for no request running
    Fifo<uint32_t> queue{64};  // maps whose manifest is still to be asked for
    Array<uint32_t> skillList{64};  // skill files among a mission's manifest
    CManifestStore store;
};

// A connect to a game server, as asked and as the reconnect file keeps it.
struct CConnect {
    uint32_t serverKey;
    uint32_t mapId;
    uint32_t townFlag;
    uint8_t address[24];
    uint32_t valueA;
    uint32_t notice;  // the guild client's highest notice value
    uint32_t valueB;
};

// The last travel request, so that it can be repeated.
struct CTravel {
    uint32_t kind;    // 1 return to outpost, 2 join, 3 redirect, 4 entry
    uint32_t region;  // or the join argument
    uint32_t mapId;
    uint8_t target[16];
    int32_t district;  // -3 keeps the current one
    uint32_t valueC;
    uint32_t extra;
    uint32_t returnFlag;
};

// The mission clock. start is the millisecond clock minus the elapsed
// time while running, else the elapsed time itself.
struct CClock {
    uint32_t duration;  // ms; 0 counts up without end
    uint32_t start;
    uint32_t flags;  // bits 0 and 1 from the server, kClockRunning
    wchar_t* text;   // owned
};
constexpr uint32_t kClockRunning = 0x4;

struct CProgressBar {
    int32_t style;
    uint32_t display1, display2;
    wchar_t* textA;  // owned, null for none
    wchar_t* textB;
    uint32_t index;
    float rate;   // per second
    float value;  // kept within 0 to 1
};

// A match list of a tournament.
struct CMatchList {
    uint32_t receiveTime;  // TimeGetMs, 0 never
    uint32_t version;      // its low byte goes back with the next request
    Array<MsCliMatchEntry*> entries{64};
};

struct CTournament {
    MsCliTournament shown;  // what the readers get
    Array<CMatchList*> lists{64};  // by list index, null where none came
};

struct CTournamentTable {
    Array<CTournament*> slots{64};  // by slot, null where none is
    uint32_t used;
};

struct CRegistration {
    uint32_t slot;
    uint32_t value;
    uint32_t status;
    wchar_t team[32];
};

// Outside a refresh shown and filling name the same table.
struct CTournaments {
    CTournamentTable tables[2];
    CTournamentTable* shown;
    CTournamentTable* filling;
    uint32_t flags;  // kReminderShown
    Array<CRegistration*> registrations{64};
    Array<MsCliMatchEntry*> pending{64};  // entries waiting for 0x17E
};
constexpr uint32_t kReminderShown = 0x2;

struct CObservedMatch {
    HashLink link;  // keyed by HashU32 of the match id
    MsCliObservedMatch shown;
    Array<wchar_t> names{128};  // the teams' names, each terminated
};

struct CObserveStore {
    Array<CObservedMatch*> matches{64};  // the complete list, in arrival order
    Array<CObservedMatch*> pending{64};  // since the last complete list
    Hash<CObservedMatch> byId;
    uint32_t requestTime;  // TimeGetMs of the last request, 0 never
};

struct CFeatEntry {
    MsCliFeatEntry shown;
    wchar_t* texts;  // one block: the main text, then each extra, each terminated
};

struct CFeatList {
    HashLink link;
    uint32_t code;  // (a << 16) | b
    uint32_t a, b;
    Array<CFeatEntry*> entries{64};  // by entry index, null where none came
    uint32_t completeTime;  // TimeGetMs
    uint32_t complete;
};

enum : uint32_t {
    kStateFlag1 = 0x1,
    kStateInGame = 0x2,
    kStateFlag4 = 0x4,
    kStateDebug = 0x8,
    kStateEntry = 0x10,
};

// The event context's map and mission client record (property slot 17).
struct CContext {
    Hash<CSetting> settings;
    Hash<CNamedText> secondNumbers;
    Hash<CNamedText> texts;
    CManifest manifest;
    int32_t chapterMasks[4];  // -1 stale
    uint8_t characterId[16];
    wchar_t characterName[20];
    uint32_t missionValue;
    uint32_t connectionFlags;
    CConnect pending;
    CConnect deferred;
    CTravel travel;
    int32_t district;
    uint32_t districtLanguage;
    uint32_t mapId;
    uint32_t previousMapId;
    uint32_t missionMap;
    uint32_t previousMissionMap;
    uint32_t stateFlags;
    uint32_t playerNumber;
    int64_t serverTimeOffset;  // server minus local, 100 ns
    Array<uint32_t> skillFiles;  // ascending, no repeats
    uint32_t itemNotice;
    uint32_t musicTheme;
    wchar_t text64[64];
    CClock* clock;
    CProgressBar* bars[kMsCliProgressBars];
    MsnScore::CArray scores;
    MsnTeam::CTable teams;
    Array<wchar_t> serverText;  // the pieces of 0x1B4 until they are shown
    CTournaments tournaments;
    CObserveStore observe;
    Hash<CFeatList> feats;  // sized on first use

    CContext();
    ~CContext();
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;
};

}  // namespace MsCli

// The calling thread's context; null on a thread of no event context.
MsCli::CContext* MsCliFind();
// The context of the main event context, where the receive routines and the
// game connection's steps run; asserted there.
MsCli::CContext* MsCliMainContext();
// The connection step that follows the map info and the connect result.
void MsCliLanguageStep(MsCli::CContext* context);
// The mission manifest store: saved and its request forgotten at game end;
// queried when a town is entered (loaded first, then the next query sent).
void MsCliManifestSave();
void MsCliManifestForget();
void MsCliManifestQuery();
// Every map's manifest invalid, the age now; saved.
void MsCliManifestInvalidate();
// Reads of the store (loaded first): the stored version equals, and the
// map's manifest is valid.
uint32_t MsCliManifestHasVersion(uint32_t map, uint32_t version);
uint32_t MsCliManifestIsValid(uint32_t map);
// Back to no manifest request and no current phase (the reset values).
void MsCliManifestReset(MsCli::CContext* context);
void MsCliSettingsFree(MsCli::CContext* context);

// What the manifest download asks of the download system and the composite
// models: the client's own by default, a test's recorder in its place.
struct MsCliManifestCalls {
    void (*requestFileList)(uint32_t count, const uint32_t* ids, uint32_t flags);
    void (*callWhenIdle)(void (*function)(), uint32_t list);  // lists 1 and 2
    void (*cancelCallback)(void (*function)());
    void (*cancelPending)();
    uint32_t (*isLoadingScreenMode)();
    void (*addCurrentModelFiles)(Array<uint32_t>* files);  // null: none held
    void (*addManifest)(uint32_t count, const uint32_t* ids, Array<uint32_t>* files);
};
// Null puts the client's own back. Main event context only.
void MsCliSetManifestCalls(const MsCliManifestCalls* calls);
// The completion callback the download system calls once idle.
void MsCliManifestDone();
// Appends the file ids of a manifest phase buffer; false (with a level-2
// line naming caller) when the buffer ends inside its header or an escaped
// delta, after the ids read before that point.
bool MsCliManifestDecode(const uint8_t* bytes, uint32_t size, Array<uint32_t>* out, const char* caller);
// Frees the clock, the bars, the score entries, the teams and the server
// text, without events.
void MsCliClearMission(MsCli::CContext* context);
// Empty the tournament tables (both back to table A), registrations and
// pending entries; the watchable matches and their request time; the feat
// lists. Without events.
void MsCliTournClear(MsCli::CContext* context);
void MsCliObserveClear(MsCli::CContext* context);
void MsCliFeatClear(MsCli::CContext* context);
// A clock reading that is never 0, which stands for "never".
uint32_t MsCliNowMs();
void MsCliClearClockAndScores(MsCli::CContext* context);
