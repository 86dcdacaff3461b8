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
    // The snapshot of the view being left: whether a map is loaded, the
    // device's capability flags (setting 19), the screen's pixel size, and
    // the view drawn once off-screen and read back as "ARGB 8888" into
    // width x height pixels (1 when the device gave them).
    uint32_t (*mapIsLoaded)();
    uint32_t (*deviceCaps)();
    void (*screenSize)(uint32_t* width, uint32_t* height);
    uint32_t (*snapshotView)(uint32_t width, uint32_t height, uint32_t* pixels);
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

// The capability bit of a device that can draw the view off-screen and
// read it back; the mission that never shows the view it leaves.
constexpr uint32_t kLdFrameSnapshotCap = 0x80000;
constexpr uint32_t kLdFrameNoSnapshotMission = 855;
// 1 when the background is the picture of the view being left rather than
// the mission's art. Entering from the pre-game scene has no map to show.
uint32_t LdFrameUseSnapshot(uint32_t snapshot, uint32_t mission, uint32_t mapLoaded, uint32_t deviceCaps);
// The smallest power of two holding side, at most 1024 (1 for 0).
uint32_t LdFrameSnapshotSide(uint32_t side);

// The loading screen now up, or null.
HFrame LdFrameGetCurrent();
