#pragma once
#include <cstdint>
#include "Array.h"
#include "FrApi.h"

// The match window: at the start of a match on a team map the game view
// shows one panel per team (a figure in the team's colours, its name and
// two lines about it) on a circle around the screen's middle; the panels
// appear one after another, fade out after ten seconds and the window goes
// with the last of them. Main event context only.

uintptr_t GmMatchWindowProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t GmMatchTeamPanelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The game view's match start: on a team map (types 3, 12 and 16) of a
// mission instance (mission-map value 1) with more than one team, the
// window as the view's child 0; null otherwise.
HFrame GmMatchStart(HFrame view, uint32_t missionMap);
constexpr int32_t kGmMatchChild = 0;  // of the game view; the banners take id 0 too
constexpr uint32_t kGmMatchStyle = 160;

// The window's creation data: the teams, by the map client's team ids.
struct GmMatchTeams {
    const uint32_t* teams;
    uint32_t count;
};
// A panel's children; its child id is its team's id.
enum : int32_t {
    kGmMatchPanelName = 0,
    kGmMatchPanelKind = 1,
    kGmMatchPanelLine = 2,
    kGmMatchPanelFigure = 3,
};
// A panel's timers: the fade-in after its delay, the fade-out.
enum : uint32_t {
    kGmMatchTimerShow = 0,
    kGmMatchTimerHide = 1,
};

// What the window reads of a team (the map client's team entries), one
// table so that tests can stand in for the map client.
struct GmMatchServices {
    void (*listTeams)(Array<uint32_t>* out);     // appends the ids
    const uint16_t* (*name)(uint32_t team);      // encoded
    uint32_t (*order)(uint32_t team);            // 0: unranked
    uint32_t (*second)(uint32_t team);           // 0: none
    int32_t (*kind)(uint32_t team);
    uint32_t (*colour)(uint32_t team);           // team colour index
    const uint32_t* (*emblem)(uint32_t team);    // seven words or null
    uint32_t (*mapType)();                       // the current map's type
};
const GmMatchServices* GmMatchGetServices();
void GmMatchSetServices(const GmMatchServices* services);  // null: the real ones

// The team's kind line (0 for none) and order: unranked (0) counts as last.
uint32_t GmMatchKindTextId(int32_t kind);
uint32_t GmMatchOrderKey(uint32_t order);
// Where a panel's centre stands on the circle: index of n, from the
// window's middle (y grows upward: the first stands straight above).
struct GmMatchPlace {
    float x, y;
};
GmMatchPlace GmMatchPanelCentre(uint32_t index, uint32_t count, float width, float height);
float GmMatchRadius(uint32_t count);
