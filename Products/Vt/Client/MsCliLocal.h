#pragma once
#include "Array.h"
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
    uint32_t kind;    // 1 return to outpost, 2 join, 3 redirect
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
// queried when a town is entered.
void MsCliManifestSave();
void MsCliManifestQuery();
// Frees the clock, the bars, the score entries, the teams and the server
// text, without events.
void MsCliClearMission(MsCli::CContext* context);
void MsCliClearClockAndScores(MsCli::CContext* context);
