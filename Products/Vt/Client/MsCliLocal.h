#pragma once
#include "Array.h"
#include "Hash.h"
#include "MsnConfig.h"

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

    CContext();
    ~CContext();
    CContext(const CContext&) = delete;
    CContext& operator=(const CContext&) = delete;
};

}  // namespace MsCli

// The calling thread's context; null on a thread of no event context.
MsCli::CContext* MsCliFind();
// The connection step that follows the map info and the connect result.
void MsCliLanguageStep(MsCli::CContext* context);
// The mission manifest store: saved and its request forgotten at game end;
// queried when a town is entered.
void MsCliManifestSave();
void MsCliManifestQuery();
