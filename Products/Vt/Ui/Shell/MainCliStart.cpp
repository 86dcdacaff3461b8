#include "MainCli.h"
#include "MainCliLocal.h"
#include "MainInst.h"
#include "EdError.h"
#include "File.h"
#include "Hash.h"
#include "Log.h"
#include "Param.h"
#include "PrApi.h"
#include "Random.h"
#include "Str.h"
#include "Time.h"
#include <cstring>

// Preference slots read by the start record and the start handler.
enum : uint32_t {
    kPrStringEmail = 0,
    kPrStringSecurityCharacterName = 2,
    kPrFlagPostProcess = 44,
    kPrFlagSoundEax = 54,
    kPrFlagSoundGlobalFocus = 55,
    kPrFlagSoundHardware3d = 56,
    kPrFlagSoundOptimizeStereo = 78,
    kPrFlagNoLod = 84,
    kPrEnumReflections = 2,
    kPrEnumShadowQuality = 4,
    kPrEnumTerrainQuality = 5,
    kPrNumberSoundQuality = 19,
    kPrNumberTerritory = 21,
    kPrNumberTextureLod = 22,
    kPrNumberVolBackground = 24,
    kPrNumberVolDialog = 25,
    kPrNumberVolEffect = 26,
    kPrNumberVolMusic = 27,
    kPrNumberVolUi = 28,
    kPrNumberVolMaster = 39,
};

// The system's virtual-key codes of the three modifiers.
enum : uint32_t { kKeyShift = 0x10, kKeyControl = 0x11, kKeyAlt = 0x12 };

// The text id that stands where no text exists.
static constexpr uint32_t kNoTextId = 100298;
static constexpr uint32_t kSoundCategoryFile = 175192;
static constexpr uint32_t kSoundReverbFile = 175191;
static constexpr uint32_t kPortalPort = 6112;

// A switch string when given, else the preference; both bounded by the
// field and always terminated.
static void CopySwitchOr(wchar_t* field, uint32_t capacity, uint32_t param, int32_t preference) {
    const wchar_t* text = ParamGetString(param);
    ASSERT(text);
    if (!text[0] && preference >= 0) {
        text = PrGetString(uint32_t(preference));
        ASSERT(text);
    }
    StrCopyW(field, text, capacity);
}

void ClientBuildSettings(ClientSettings* settings) {
    ASSERT(settings);
    const MainCliServices* s = MainCliGetServices();
    memset(settings, 0, sizeof *settings);
    // Bits 0 and 1 would come from switch slots 16 and 24, which no switch sets.
    settings->flags = 0;
    settings->soundEax = PrGetFlag(kPrFlagSoundEax);
    settings->soundOptimizeStereo = PrGetFlag(kPrFlagSoundOptimizeStereo);
    CopySwitchOr(settings->email, 256, kParamEmail, kPrStringEmail);
    // Holding all three at start asks for a display mode that any machine shows.
    settings->safeDisplayMode = s->osKeyIsDown(kKeyAlt) && s->osKeyIsDown(kKeyControl) && s->osKeyIsDown(kKeyShift);
    settings->postProcess = PrGetFlag(kPrFlagPostProcess);
    settings->soundGlobalFocus = PrGetFlag(kPrFlagSoundGlobalFocus);
    settings->soundHardware3d = PrGetFlag(kPrFlagSoundHardware3d);
    CopySwitchOr(settings->password, 256, kParamPassword, -1);
    CopySwitchOr(settings->characterName, 20, kParamCharacter, kPrStringSecurityCharacterName);
    settings->reflections = PrGetEnum(kPrEnumReflections);
    settings->shadowQuality = PrGetEnum(kPrEnumShadowQuality);
    settings->terrainQuality = PrGetEnum(kPrEnumTerrainQuality);
    settings->textureLod = int32_t(PrGetNumber(kPrNumberTextureLod));
    settings->noLod = PrGetFlag(kPrFlagNoLod);
    settings->volMaster = int32_t(PrGetNumber(kPrNumberVolMaster));
    settings->volMusic = int32_t(PrGetNumber(kPrNumberVolMusic));
    settings->volBackground = int32_t(PrGetNumber(kPrNumberVolBackground));
    settings->volDialog = int32_t(PrGetNumber(kPrNumberVolDialog));
    settings->volEffect = int32_t(PrGetNumber(kPrNumberVolEffect));
    settings->volUi = int32_t(PrGetNumber(kPrNumberVolUi));
    settings->soundQuality = int32_t(PrGetNumber(kPrNumberSoundQuality));
}

// The context's generator from the start time: the two halves folded into
// each other and each spread by the byte hash. Playback replays the same
// file time, and with it the same sequence.
static void SeedRandom() {
    uint64_t t = TimeGetFileTime();
    uint32_t low = uint32_t(t), high = uint32_t(t >> 32);
    uint32_t w1 = uint32_t(t >> 10) ^ ~low;
    uint32_t w0 = ~high ^ low;
    MainCliGetServices()->randomSeed(HashU32(w1), HashU32(w0));
}

// What the start handler brought up that cannot be shut down unstarted:
// a start that stopped early leaves these for the shutdown hook to skip.
static bool s_portalStarted;
static bool s_soundStarted;

void OnClientStart(const EvtInfo* info, const void* payload) {
    ASSERT(info && payload && info->size >= sizeof(EvtStartHeader));
    const MainCliServices* s = MainCliGetServices();
    // The record follows the start header; a playback of a recording made
    // without one starts from a record of zeros.
    ClientSettings settings = {};
    if (info->size >= sizeof(EvtStartHeader) + sizeof settings)
        memcpy(&settings, static_cast<const uint8_t*>(payload) + sizeof(EvtStartHeader), sizeof settings);
    LogPrintfA(0, "OnClientStart(): main context started");
    s->evtHookEvent(kEvtShutdown, ClientOnShutdown, 0);
    s->evtHookEvent(kEvtActivate, ClientOnActivate, 0);
    s->evtHookEvent(kEvtFocusGained, ClientOnFocusGained, 0);
    s->evtHookEvent(kEvtFocusLost, ClientOnFocusLost, 0);
    s->evtHookEvent(kEvtTimeStep, ClientOnTimeStep, 0);
    // Until the first time step applies the real cap.
    s->evtSetFrameRate(60);
    SeedRandom();
    s->textInitLanguage(kNoTextId);
    // Models' cache entries, the material defaults and the effect tables
    // outlive the last model: the login scene's end must not take the
    // effects loaded at the start with it.
    s->modelCacheSetKeep(1);
    // A replay must not depend on the distance-based level of detail.
    if (s->evtIsPlayback())
        s->modelPushFullDetail(1);
    // An impostor is drawn from a picture taken as the camera moves, which a
    // context with no one at the screen has no use for.
    if (!s->propIsInteractive())
        s->modelPushNoImpostors(1);
    // The install's territory, when it holds none that exists, from the preference.
    int32_t territory = s->inGetTerritory();
    if (territory < 0 || territory > 6)
        s->inSetTerritory(int32_t(PrGetNumber(kPrNumberTerritory)));
    // The splash: the executable's update, then the start-up list.
    uint32_t hostFlags = ParamGetFlag(kParamFqdn) ? 1 : 0;
    uint32_t updateOrRepair = ParamGetFlag(kParamUpdate) || ParamGetFlag(kParamRepair) ? 1 : 0;
    if (!s->dnRun(!MainInstIsRegisteredCopy(), ParamGetFlag(kParamImage), updateOrRepair, 0, hostFlags)) {
        s->evtRequestQuit();
        return;
    }
    // Without the composite data the game cannot show a character.
    if (!s->cpsInit()) {
        s->evtRequestQuit();
        return;
    }
    if (!s->gcApiStart(kPortalPort)) {
        s->evtRequestQuit();
        return;
    }
    s_portalStarted = true;
    // A failed bootstrap has shown its message and ended the context.
    if (!s->uiBootstrap(&settings))
        return;
    s->sndApplySwitches();
    wchar_t name[4];
    FileIdToName(kSoundCategoryFile, name);
    s->sndLoadCategoryFile(name);
    FileIdToName(kSoundReverbFile, name);
    s->sndLoadReverbFile(name);
    s->sndInit(0);
    s_soundStarted = true;
    s->uiCreateRoot();
    if (ParamGetFlag(kParamLodFull)) {
        s->modelPushFullRateAnimation(1);
        s->modelPushFullDetail(1);
        s->modelPushNoImpostors(1);
    }
    s->dnCloseSplash();
}

// The context's end: what waits to be saved goes first, while the context
// (and with it the playback flag) is still there. The portal and the sound
// device are shut down only when the start got as far as them.
void ClientOnShutdown(const EvtInfo*, const void*) {
    const MainCliServices* s = MainCliGetServices();
    s->prFlushLocal();
    s->uiShutdown();
    s->agRemoveAll(1);
    if (s_portalStarted) {
        s_portalStarted = false;
        s->gcApiShutdown();
    }
    s->cpsShutdown();
    s->modelShutdown();
    if (s_soundStarted) {
        s_soundStarted = false;
        s->sndShutdown();
    }
}

// Nonzero while the game window counts as in the foreground. At 0 until a
// focus event, so a client that never gets one stays capped at 60.
static uint32_t s_active;

uint32_t ClientIsActive() { return s_active; }

void ClientSetActive(uint32_t active) {
    uint32_t value = active ? 1 : 0;
    if (s_active == value)
        return;
    s_active = value;
    const MainCliServices* s = MainCliGetServices();
    s->sndSetAppActive(value != 0);
    s->uiSetFrameRateLimit(value ? 0 : 60);
}

// Activation counts only in full-screen mode; in a window only the focus
// events do.
void ClientOnActivate(const EvtInfo* info, const void* payload) {
    if (MainCliGetServices()->grDeviceGetMode(0) != 0)
        return;
    uint32_t active = 0;
    if (info && info->size >= sizeof active && payload)
        memcpy(&active, payload, sizeof active);
    ClientSetActive(active);
}

void ClientOnFocusGained(const EvtInfo*, const void*) { ClientSetActive(1); }
void ClientOnFocusLost(const EvtInfo*, const void*) { ClientSetActive(0); }

// Every turn, so that a changed preference or switch takes effect on the next.
void ClientOnTimeStep(const EvtInfo*, const void*) {
    MainCliGetServices()->uiSetFrameRateLimit(s_active ? 0 : 60);
    ClientLogFrames();
}

void MainCliResetStart() {
    s_active = 0;
    s_portalStarted = false;
    s_soundStarted = false;
}
