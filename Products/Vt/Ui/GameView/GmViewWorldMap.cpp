#include "GmViewLocal.h"
#include "GmMapWorld.h"
#include "ConstMission.h"
#include "FrContent.h"
#include "FrTimer.h"
#include "MsCli.h"

// The world map over the game view: child 133, opening (state 0) for the
// fade's 0.3 s, then open (2) with the HUD hidden, closing (1) while it
// fades out.

namespace {

enum : uint32_t { kOpening = 0, kClosing = 1, kOpen = 2 };
constexpr uint32_t kTimerOpened = 1;
constexpr float kFadeSeconds = 0.3f;
uint32_t s_state = kClosing;

// The world of the map the player came from; a map without a row (or on
// no world) shows world 0.
uint32_t PreviousWorld() {
    const uint32_t map = MsCliGetPreviousMapId();
    if (map >= ConstMissionTable().Count())
        return 0;
    const uint32_t world = ConstMissionGet(map)->world;
    return world < 9 ? world : 0;
}

void Open(HFrame view) {
    HFrame map = FrGetChild(view, kGmViewChildWorldMap);
    if (!map) {
        map = FrCreate(view, 160, kGmViewChildWorldMap, GmMapWorldProc, PreviousWorld(), nullptr);
        FrSetAlpha(map, 0);
    }
    s_state = kOpening;
    FrFade(map, 0, 1, kFadeSeconds, 0);
    FrTimerSet(view, kTimerOpened, kFadeSeconds);
    FrSend(map, kGmMapWorldSetOpen, 1u);
}

}  // namespace

void GmViewToggleWorldMap(HFrame view) {
    HFrame map = FrGetChild(view, kGmViewChildWorldMap);
    if (!map || s_state == kClosing) {
        Open(view);
        return;
    }
    GmViewCloseWorldMap(view);
}

void GmViewCloseWorldMap(HFrame view) {
    HFrame map = FrGetChild(view, kGmViewChildWorldMap);
    if (!map || s_state == kClosing)
        return;
    if (s_state == kOpening) {
        FrTimerKill(view, kTimerOpened);
    } else {
        GmViewGetState()->flags &= ~uint32_t(kGmViewWorldMapFull);
        GmViewHideGroup(view, kGmHideWorldMap, 0);
    }
    FrSend(map, kGmMapWorldSetOpen, 0u);
    s_state = kClosing;
    FrFade(map, 1, 0, kFadeSeconds, 0);
}

void GmViewWorldMapOpened(HFrame view) {
    if (s_state != kOpening || !FrGetChild(view, kGmViewChildWorldMap))
        return;
    s_state = kOpen;
    GmViewGetState()->flags |= kGmViewWorldMapFull;
    GmViewHideGroup(view, kGmHideWorldMap, 1);
}

uint32_t GmViewWorldMapState() { return s_state; }
