/*
 * Builds the table of engine calls that the UI goes through and keeps a writable copy of it, so
 * every UI call reaches the engine through UiGetServices; three small adapters fit engine calls to
 * their slots. Around that table sit shared helpers: a frame-rate cap worked out from the command
 * line, the preferences and the monitor; web addresses broadcast to the frames; territory and
 * district-language choices from the preferences, the client and the mission; window edge
 * anchoring; and skill art chosen by territory. Each helper reads the services afresh, so a slot
 * replaced in the copy takes effect on its next call.
 */
#include "UiApi.h"
#include "ObGameSelect.h"
#include "Atn.h"
#include "Guild.h"
#include "UiLanguage.h"
#include "UiRoot.h"
#include "UiLocal.h"
#include "GmContext.h"
#include "GmHelpGuide.h"
#include "GmApi.h"
#include "Alert.h"
#include "EdError.h"
#include "AvManager.h"
#include "AvShadow.h"
#include "CtlTextMl.h"
#include "ConstFont.h"
#include "ConstMission.h"
#include "ConstSkill.h"
#include "DnApi.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrForm.h"
#include "FrTime.h"
#include "GcApi.h"
#include "InInstall.h"
#include "Log.h"
#include "GcAuth.h"
#include "GcPortal.h"
#include "GrDevice.h"
#include "LangApi.h"
#include "Map.h"
#include "MdlImpostor.h"
#include "Login.h"
#include "MdlTex.h"
#include "MsCli.h"
#include "OsLocale.h"
#include "OsWindow.h"
#include "Param.h"
#include "PostProc.h"
#include "PrApi.h"
#include "SndApi.h"
#include "Str.h"
#include "Url.h"
#include <cmath>
#include <cstring>

// The district list kind of a map: the map client's region for its type,
// a town's when the map is one.
static uint32_t MapClientDistrictList(uint32_t map) { return MsCliGetDistrictForMap(map, MsCliIsTownMap(map)); }

// Turns the authentication status into the 1 or 0 that the table's slot returns: 1 only when
// GcAuthStatus reports 0.
static uint32_t AuthReady() { return GcAuthStatus(nullptr) == 0 ? 1 : 0; }
static HHandle Play(const wchar_t* name, uint32_t flags) { return SndPlay(name, flags); }
// These adapters give the table slots their own names and signatures over the engine calls they
// forward to.
static void CameraFov(float degrees) { GmApiSetCameraFov(degrees); }

// The initializer is positional, so each entry must sit at the same place as its field in
// UiServices; adding one entry out of order shifts every slot after it.
static const UiServices kReal = {
    InGetTerritory,
    GcGetAccountTerritory,
    GcGetTerritory,
    MsCliIsDebugEnabled,
    MapClientDistrictList,
    MsCliGetDistrictLanguage,
    OsGetUserLanguage,

    TextSetLanguage,
    GcSetLanguage,
    UrlSetLanguage,
    MsCliSendLanguage,
    MsCliSendAudioLanguage,
    FrSetLanguage,
    TextCacheConfigure,
    TextCacheSetFiles,
    DnRequestFileList,

    GmContextCreate,
    GmContextOnDistrictChange,
    GmContextDestroy,
    AtnContextCreate,
    GuildContextCreate,
    GmHelpGuideCreateHistory,
    ObContextCreate,
    UiGameOwnerContextCreate,

    AuthReady,
    GcPortalLoginStart,
    GcGetDistrictCounts,

    EvtHookEvent,
    EvtUnhookEvent,
    EvtPostShutdown,
    EvtSetFrameRate,
    FrBroadcast,

    GrDeviceCreate,
    GrDeviceQueryMode,
    GrDeviceSetSetting,
    GrDeviceGetCurrentSetting,
    GrDeviceSetMode,
    GrDeviceApplySettings,
    GrDeviceSetTitle,
    GrDeviceSetDefault,
    GrDeviceDisableCaps,
    GrDeviceExists,
    GrDeviceGetWindow,
    HandleClose,
    OsWindowMinimize,
    OsWindowRestore,
    AlertShow,
    AlertAsk,

    FrInitialize,
    FrShutdown,
    FrShowUi,
    FrSetFontSize,
    AvHideBegin,
    FrSetKeyMap,
    PostProcInit,
    PostProcShutdown,
    ModelEffectsLoad,
    ConstFontRegisterAll,
    CtlTextMlSetBullet,
    ImpostorSetup,
    ImpostorShutdown,
    FrLoadFormFile,
    FrCreate,
    FrSetLayoutName,

    MapSetPreference,
    MapApplyTerrainPreference,
    CameraFov,
    GmApiSetCameraRotationSpeed,
    AvShadowSetQuality,
    AvShadowSetPreferenceReader,

    SndSetWindow,
    Play,
    SndSetMasterVolume,
    SndSetCategoryVolume,
    SndSetQuality,
    SndSetOptimizeStereo,
    SndSetHardware3d,
    SndSetEax,
    SndSetGlobalFocus,
};

// Starts as a copy of kReal. UiRealServices still returns the originals, from which a replaced
// slot can be restored.
static UiServices s_services = kReal;

UiServices* UiGetServices() { return &s_services; }
const UiServices& UiRealServices() { return kReal; }

// kNoMission is the mission value that UiChooseDistrict refuses by assert.
enum : uint32_t {
    kPrNumberLastLanguage = 3,
    kPrNumberLastTerritory = 4,
    kPrEnumFpsLimit = 7,
    kMissionTypeInternational = 19,
    kNoMission = 877,
};

// Makes the frame named Root with UiRootProc as its handler, then gives it the layout name SCREEN.
void UiCreateRoot() {
    const UiServices* s = UiGetServices();
    s->frCreate(0, 0, 0, UiRootProc, 0, L"Root");
    s->frSetLayoutName(0, L"SCREEN");
}

void UiSetFrameRateLimit(uint32_t framesPerSecond) {
    const UiServices* s = UiGetServices();
    // A request of 0 starts at the highest cap, 400, which the steps below can only lower or
    // clamp.
    uint32_t requested = framesPerSecond ? framesPerSecond : 400;
    bool device = s->grDeviceExists() != 0;
    uint32_t monitor = device ? s->grDeviceGetCurrentSetting(nullptr, kUiSettingMonitorRate) : 0;
    if (!monitor)
        monitor = 60;
    bool clamp = true;
    // A frame-rate parameter replaces the preference and can only lower the request: 400 with a
    // parameter of 90 gives 90. The 15 to 400 clamp still applies.
    if (uint32_t fps = ParamGetNumber(kParamFps)) {
        requested = requested < fps ? requested : fps;
    } else {
        switch (PrGetEnum(kPrEnumFpsLimit)) {
            case 1:
                // Modes 1 and 2 set exactly 30 or 60 and skip the clamp. A lower request stays as
                // it is and is still clamped: 20 stays 20, 10 becomes 15.
                if (requested >= 30) {
                    requested = 30;
                    clamp = false;
                }
                break;
            case 2:
                if (requested >= 60) {
                    requested = 60;
                    clamp = false;
                }
                break;
            case 3:
                // Mode 3 caps at the monitor rate. That rate is 60 when there is no device or the
                // device reports 0, so 400 with a 144 Hz monitor gives 144.
                requested = requested < monitor ? requested : monitor;
                break;
            default:
                break;
        }
    }
    // Values above 400 drop to 400 and values below 15 rise to 15.
    if (clamp) {
        if (requested == 0 || requested > 400)
            requested = 400;
        else if (requested < 15)
            requested = 15;
    }
    // Vertical sync paces the display already.
    if (device && requested >= monitor && s->grDeviceGetCurrentSetting(nullptr, kUiSettingVerticalSync))
        requested = 0;
    s->evtSetFrameRate(requested);
}

// loud only chooses between two flag sets, which are passed to SndPlay as they stand.
void UiPlaySound(const wchar_t* name, uint32_t loud) {
    ASSERT(name);
    UiGetServices()->sndPlay(name, loud ? 8290 : 8258);
}

// The address is built into a 256-byte buffer and then goes through the same broadcast as any
// other request.
void UiOpenUrl(uint32_t addressId) {
    ASSERT(addressId >= 1 && addressId <= 51);
    char address[256];
    UrlBuild(addressId, sizeof address, address);
    UiRequestUrl(address);
}

// Nothing is opened here: the address is only broadcast through the table's frBroadcast slot, so a
// replaced slot sees every request.
void UiRequestUrl(const char* address) {
    ASSERT(address && address[0]);
    FrBroadcastVia(UiGetServices()->frBroadcast, kUiEvtRequestUrl, address);
}

// Converts to UTF-8 in a 1024-byte buffer, with the buffer size given to StrWideToUtf8 as its
// limit.
void UiRequestUrlW(const wchar_t* address) {
    ASSERT(address && address[0]);
    char narrow[1024];
    StrWideToUtf8(narrow, address, sizeof narrow);
    UiRequestUrl(narrow);
}

// A plain substring test: any address that contains "wiki." anywhere counts.
uint32_t UiIsWikiUrl(const char* address) {
    ASSERT(address);
    return strstr(address, "wiki.") ? 1 : 0;
}

// A screen that answers the broadcast writes its state over the preset value, so kUiScreenNone
// comes back when nothing answered.
uint32_t UiGetScreenState() {
    uint32_t state = kUiScreenNone;
    FrBroadcastVia(UiGetServices()->frBroadcast, kUiEvtScreenState, &state);
    return state;
}

// Text ids of territory names. Territories 5 and 6 share one name, and any other value, negative
// ones included, gets the default id.
uint32_t UiTerritoryNameId(int32_t territory) {
    switch (territory) {
        case 0: return 2576;
        case 1: return 2580;
        case 2: return 2578;
        case 3: return 2581;
        case 4: return 2579;
        case 5:
        case 6: return 2577;
        case kPrTerritoryInternational: return 2575;
        default: return 100298;
    }
}

// The valid values are 0 through kPrTerritoryLast, plus the international value.
uint32_t UiIsValidTerritory(int32_t territory) {
    return (territory >= 0 && territory <= kPrTerritoryLast) || territory == kPrTerritoryInternational ? 1 : 0;
}

// A language is valid for a territory when it is at most 10 and DistrictLanguageAllowed returns it
// unchanged for that territory.
uint32_t UiIsValidDistrictLanguage(uint32_t language, int32_t territory) {
    return language <= 10 && DistrictLanguageAllowed(territory, language) == language ? 1 : 0;
}

// The territory comes from the last-used preference, then the client's current territory, then the
// account's. The account's value is used without a check. The language comes from its preference,
// then the map client's district language. Failing both, it is whatever DistrictLanguageAllowed
// maps the stored value to. International missions override both when the account's region is
// compatible.
void UiChooseDistrict(uint32_t mission, int32_t* territory, uint32_t* language) {
    ASSERT(mission != kNoMission && territory && language);
    const UiServices* s = UiGetServices();
    int32_t chosen = int32_t(PrGetNumber(kPrNumberLastTerritory));
    uint32_t spoken = PrGetNumber(kPrNumberLastLanguage);
    if (!UiIsValidTerritory(chosen)) {
        chosen = s->gcGetTerritory();
        if (!UiIsValidTerritory(chosen))
            chosen = s->gcGetAccountTerritory();
    }
    if (!UiIsValidDistrictLanguage(spoken, chosen)) {
        uint32_t mapLanguage = s->msCliGetDistrictLanguage();
        spoken = UiIsValidDistrictLanguage(mapLanguage, chosen) ? mapLanguage
                                                                 : DistrictLanguageAllowed(chosen, spoken);
    }
    // Missions at or past the table's end skip this test instead of reading a row.
    if (mission < ConstMissionTable().Count() && ConstMissionGet(mission)->type == kMissionTypeInternational &&
        DistrictRegionsCompatible(s->gcGetAccountTerritory(), kPrTerritoryInternational)) {
        chosen = kPrTerritoryInternational;
        // The language is mapped to one the international territory allows, so a language chosen
        // for the old territory is not carried over as it is.
        spoken = DistrictLanguageAllowed(kPrTerritoryInternational, spoken);
    }
    *territory = chosen;
    *language = spoken;
}

// Example with a parent of 1000 and a size of 100. At position 10: near is 10, far is 890 and
// centre is 440, so the near flag is returned. At position 450: near and far are both 450 and
// centre is 0, so the result is 0 unless force is set. With force set, a tie goes to the near
// flag.
static uint32_t AxisFlag(float position, float size, float parent, uint32_t force, uint32_t nearFlag,
                         uint32_t farFlag) {
    float nearDistance = std::fabs(position);
    float farDistance = std::fabs(position + size - parent);
    float centreDistance = std::fabs(position + size / 2 - parent / 2);
    float edge = nearDistance < farDistance ? nearDistance : farDistance;
    if (!force && centreDistance < edge)
        return 0;
    return farDistance >= nearDistance ? nearFlag : farFlag;
}

// Each axis is decided on its own and the two flags are ORed together; the two sets of flags do
// not overlap.
uint32_t UiGetAnchorFlags(const float position[2], const float size[2], const float parentSize[2], uint32_t force) {
    ASSERT(position && size && parentSize);
    return AxisFlag(position[0], size[0], parentSize[0], force, 2, 8) |
           AxisFlag(position[1], size[1], parentSize[1], force, 4, 16);
}

// The skill record's two art file ids are the two words before its name
// id: the second, where there is one, is the art of territories 5 and 6.
uint32_t UiSkillArtRecord(uint32_t skill) {
    // Skill ids past the table are logged at level 2 and give 0 rather than a read past the table.
    if (skill >= ConstSkillTable().Count()) {
        LogPrintfA(2, "UiSkillArtRecord(): skill %u has no row", skill);
        return 0;
    }
    const ConstSkill::CSkill* row = ConstSkillGet(skill);
    int32_t territory = UiGetServices()->gcGetAccountTerritory();
    // The territory is the account's, not that of any chosen district.
    if (row->values3[1] && (territory == 5 || territory == 6))
        return row->values3[1];
    return row->values3[0];
}
