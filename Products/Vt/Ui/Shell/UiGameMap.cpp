#include "UiGame.h"
#include "UiRootLocal.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "Log.h"
#include "PrApi.h"
#include "UiContext.h"
#include <cstring>

// The screen manager's side of entering and leaving the world: the loading
// screen, the map load, the game view, lost connections and failed
// requests. The events come from what the game server sends, so those that
// arrive at the wrong moment are logged and ignored.

static constexpr uint32_t kNoMap = 877;

static const UiShellServices* S() { return UiShellGetServices(); }

// The screen manager's state lives in UiGame.cpp.
static UiGameState* State() { return const_cast<UiGameState*>(UiGameGetState()); }

static void DestroyChild(HFrame game, int32_t childId) {
    if (HFrame child = FrGetChild(game, childId))
        FrDestroy(child);
}

void UiGameOnLoadStart(HFrame game, const uint32_t words[3]) {
    if (State()->entryFlags & 1)
        return;
    State()->entryFlags = 0;
    S()->loadingIndicatorAllow(0);
    FrDestroyChildren(game);
    UiLoadingData data = {{words[0], words[1], words[2]}};
    // A full screen like the others: nothing else gives the loading screen
    // its size, and without one it shows nothing.
    UiGameCreateChild(game, kUiGameChildLoading, kFrStyleFillParent, S()->procs.loading, uintptr_t(&data), 0);
    UiGameSetDownloadMode(game, 3);
}

void UiGameOnMapLoad(HFrame game, const MsCliMapFileEvent* event) {
    const UiShellServices* s = S();
    // A map comes after the loading screen or a lost connection took the
    // game view down. A server that enters the player into a map again on
    // the connection it plays on would have the map replaced under the
    // agents it placed: refused, the map played stays. The result is left
    // as it came (loaded), as a map is: a failed load would have the map
    // client delete the map's files as damaged.
    if (UiGameLiveChild(game, kUiGameChildView)) {
        LogPrintfA(2, "UiGameOnMapLoad(): map %u entered while the game view is up; not loaded", event->mapId);
        return;
    }
    FrUnregisterBroadcast(game, kFrEvtTimeStep);
    s->dnSetMode(4);
    s->sndStopAll(500);
    uint32_t loaded = event->fileName ? s->mapLoad(event->fileName) : 0;
    if (event->result)
        *event->result = loaded;
    if (!loaded)
        return;
    State()->loadFlags = event->loadFlags;
    s->mapSetMapId(event->mapId);
    s->sndSetMapId(event->mapId);
    s->sndSetMusicState(event->missionMap == 0 ? 1 : 0);
    float rect[4] = {};
    s->mapGetRect(rect);
    s->agSetWorldBounds(rect);
    s->agentViewInit();
    const float spawn[3] = {event->x, event->y, event->facing};
    float camera[3] = {}, view[3] = {};
    s->placeCamera(spawn, camera, view);
    s->mapPreload(camera, view);
    s->grDeviceFlush();
}

void UiGameOnAgentInit(HFrame game) {
    const UiShellServices* s = S();
    UiGameState* state = State();
    if (UiGameLiveChild(game, kUiGameChildView)) {
        LogPrintfA(2, "UiGameOnAgentInit(): the game view exists already; event ignored");
        return;
    }
    for (int32_t id = 1; id <= 17; ++id)
        DestroyChild(game, id);
    UiGameCreateChild(game, kUiGameChildView, 128, s->procs.gameView, state->loadFlags, -1);
    if (!(state->loadFlags & 1)) {
        if (HFrame loading = UiGameLiveChild(game, kUiGameChildLoading))
            FrSend(loading, kLdFrameFadeOut);
        else
            LogPrintfA(2,
                       "UI_MSG_AGENT_INIT_REPORTING was received while there was no load screen. (s_flags = %u) "
                       "(s_missionConnectFlags = %u)",
                       state->entryFlags, state->loadFlags);
    }
    s->loadingIndicatorAllow(1);
    uint32_t mapType = s->msCliGetMapType();
    if (s->msCliIsDebugEnabled() || mapType == 4 || mapType == 19)
        return;
    uint32_t language = s->msCliGetDistrictLanguage();
    if (language > 17)
        language = 17;
    int32_t territory = s->gcGetTerritory();
    if (territory != -2 && (territory < 0 || territory > 6))
        territory = -2;
    PrSetNumber(3, language);
    PrSetNumber(4, uint32_t(territory));
    if (territory != -2) {
        PrSetNumber(5, language);
        PrSetNumber(6, uint32_t(territory));
    }
}

static bool CharCreateOpen() {
    uint32_t open = 0;
    FrBroadcastVia(S()->frBroadcast, kUiEvtCharCreateOpen, &open);
    return open != 0;
}

// The reconnect file is written for the character on the map, which is
// the account's current one once its travel went out; the key the login
// recorded names the character current then, which the player may have
// passed over for another.
static bool HasReconnect() {
    GcApi::CCharacter current = {};
    S()->gcGetCharacterSummary(nullptr, &current);
    uint32_t key[4];
    static_assert(sizeof key == sizeof current.id);
    memcpy(key, current.id, sizeof key);
    return S()->msCliHasReconnectFor(key) != 0;
}

static void ShowReconnect(HFrame game, uint32_t countdown, uint32_t textId) {
    UiReconnectData data = {countdown, textId};
    UiGameCreateChild(game, kUiGameChildReconnect, 0, S()->procs.reconnect, uintptr_t(&data), 0);
}

static void ShowRequestError(HFrame game, int32_t childId, uint32_t kind, uint32_t error, uint32_t details) {
    S()->showRequestError(game, childId, kind, error, details);
}

void UiGameOnDisconnect(HFrame game, uint32_t error) {
    const UiShellServices* s = S();
    UiGameState* state = State();
    DestroyChild(game, kUiGameChildView);
    s->iconCache(1, 0, nullptr);
    UiDistrictCountsExpire();
    UiGameLeaveWorld(game);
    uint32_t taken = 0;
    FrBroadcastVia(s->frBroadcast, kUiEvtDisconnectTaken, &taken);
    if (taken || s->msCliTakesDisconnect(error))
        return;
    if (CharCreateOpen()) {
        DestroyChild(game, kUiGameChildCharCreate);
        if (HFrame pregame = UiGameLiveChild(game, kUiGameChildPregame))
            FrSend(pregame, kUiPregameCreateEnded);
        UiGameSetDownloadMode(game, 1);
    } else if (error == 7 && HasReconnect()) {
        ShowReconnect(game, 0, 47342);
        return;
    } else if (state->entryFlags & 5) {
        state->entryFlags &= ~5u;
        UiGameLogout(game);
    } else {
        UiGameReturnToPregame(game);
    }
    if (error != 0 && error != 1)
        ShowRequestError(game, kUiGameChildError17, 31, error, 0);
}

void UiGameOnRequestFailed(HFrame game, uint32_t error, uint32_t details) {
    const UiShellServices* s = S();
    DestroyChild(game, kUiGameChildTravelWait);
    if (error == 0)
        return;
    DestroyChild(game, kUiGameChildEntryWait);
    if ((error == 5 || error == 187) && HasReconnect())
        ShowReconnect(game, 1, 47343);
    s->msCliDropPending();
    if (error == 1) {
        if (!(State()->entryFlags & 1))
            UiGameLogout(game);
    } else if (error == 106 || error == 116) {
        if (HFrame pregame = UiGameLiveChild(game, kUiGameChildPregame))
            FrSend(pregame, kUiPregameEnable, 0);
        UiGameCreateChild(game, kUiGameChildAccountEdit, 0x4000, s->procs.accountEdit, 0, 0);
        UiErrorData data = {1260, 0, error, details, 0};
        UiGameCreateChild(game, kUiGameChildError14, 0, s->procs.error, uintptr_t(&data), 0);
    } else if (!((error == 5 || error == 187) && UiGameLiveChild(game, kUiGameChildReconnect))) {
        ShowRequestError(game, kUiGameChildError16, 29, error, details);
    }
}

void UiGameLeaveWorld(HFrame) {
    const UiShellServices* s = S();
    if (!(State()->entryFlags & 1) && !CharCreateOpen())
        UiGameSendSummary(kNoMap, 2, 0);
    s->cpsClearCurrent();
    if (s->mapIsLoaded()) {
        s->agentViewShutdown();
        s->mapUnload();
    }
    s->grFontsRelease();
}

uint32_t UiGameSendSummary(uint32_t map, uint32_t value, uint32_t district) {
    const UiShellServices* s = S();
    uint32_t profession = 0, itemsValid = 0;
    if (!s->buildSummary(map, value, district, &profession, &itemsValid))
        return 0;
    // The appearance comes from the server's agent data.
    if (profession > 10) {
        LogPrintfA(2, "UiGameSendSummary(): Character summary profession invalid (%u)", profession);
        return 0;
    }
    if (!itemsValid) {
        LogPrintfA(2, "UiGameSendSummary(): Character summary item invalid");
        return 0;
    }
    if (map == kNoMap) {
        map = s->msCliGetMapId();
        if (map == kNoMap)
            return 0;
    }
    uint32_t outpost = s->msCliGetMapKind() == 1 || s->msCliGetMapType() == 0 ? 0 : 1;
    uint8_t guild[16] = {};
    bool target = s->msCliGetMapType() == 4 && s->guildSummaryTarget(guild);
    s->sendSummary(map, value, district, outpost, target ? guild : nullptr);
    return 1;
}
