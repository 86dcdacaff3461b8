#pragma once
#include <cstdint>
#include "FrApi.h"

// What the loading screen asks of the rest of the client: the download
// layer, the display settings, the game server's address and the mission
// table. The client's are the real ones; tests put recorders in their
// place.
struct LdFrameServices {
    // The download layer: the base manifest's file list asked for again,
    // the map's list started (and stopped), the file client's finished work
    // taken in without sending, and the status the screen shows.
    void (*dnRequestBaseManifest)();
    void (*dnListStart)(uint32_t list, uint32_t priority);
    void (*dnListStop)();
    void (*dnPumpNoSend)();
    void (*dnGetStatus)(uint32_t* progress, uint32_t* barValue, uint32_t* state, uint32_t* bytes, uint32_t* rate,
                        int32_t* filesLeft);
    // Display settings of a mode.
    uint32_t (*deviceGetSetting)(uint32_t mode, uint32_t setting);
    void (*deviceSetSetting)(uint32_t mode, uint32_t setting, uint32_t value);
    // The game server's address as the map client keeps it (24 bytes; all
    // zero while unknown).
    void (*serverAddress)(uint8_t out[24]);
    // The mission's loading-art kind and name text (0 for none).
    uint32_t (*missionArtKind)(uint32_t mission);
    uint32_t (*missionNameText)(uint32_t mission);
    uint32_t (*nowMs)();
};

LdFrameServices* LdFrameGetServices();
const LdFrameServices& LdFrameRealServices();

// Children of the loading screen.
enum : int32_t {
    kLdChildLogo = 0,
    kLdChildServerIp = 1,
    kLdChildProgress = 2,
    kLdChildMission = 3,
    kLdChildStatus = 4,
    kLdChildFilesLeft = 5,
    kLdChildBackground = 6,
    kLdChildBand = 8,
};

// The loading screen now up, or null.
HFrame LdFrameGetCurrent();
