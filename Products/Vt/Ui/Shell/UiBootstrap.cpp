/*
 * Brings the process up to a drawing UI and takes it down again. UiBootstrap copies the start
 * settings and makes the UI context. It then creates the device through UiCreateDevice, which
 * checks the saved mode against the adapter's modes held in a temporary hash set and falls back
 * through windowed and fixed full-screen modes. After the video-card warning, it sets up the frame
 * layer, languages, sound, impostors, fonts and forms, all through the services table. The device
 * handle stays in s_device until UiShutdown stops the layers, closes it and frees the context.
 * UiApiReset puts both statics back to their start values.
 */
#include "UiApi.h"
#include "GmCam.h"
#include "UiIcon.h"
#include "UiContext.h"
#include "UiLanguage.h"
#include "UiLocal.h"
#include "MainCli.h"
#include "EdError.h"
#include "ConstKey.h"
#include "ConstText.h"
#include "File.h"
#include "Hash.h"
#include "Log.h"
#include "Param.h"
#include "PrApi.h"
#include <cstddef>
#include <cstring>
#include <vector>

// Preference slots of the display, the languages and the camera.
enum : uint32_t {
    kPrEnumMultiSample = 1,
    kPrEnumShaderQuality = 3,
    kPrEnumUiScale = 6,
    kPrFlagLanguageAudioMatchText = 19,
    kPrFlagWindowed = 46,
    kPrFlagVerticalSync = 65,
    kPrFlagWindowedFullscreen = 83,
    kPrNumberFullscreenGamma = 8,
    kPrNumberLastDevice = 12,
    kPrNumberRefresh = 13,
    kPrNumberScreenSizeX = 14,
    kPrNumberScreenSizeY = 15,
    kPrNumberCameraFov = 36,
    kPrNumberCameraRotationSpeed = 37,
    kPrNumberTexFilterMode = 23,
    kPrNumberWindowPosX = 30,
    kPrNumberWindowPosY = 31,
    kPrNumberWindowSizeX = 32,
    kPrNumberWindowSizeY = 33,
    kPrNumberScreenBorderless = 38,
};

// Embedded texts of the stand-alone alerts.
enum : uint32_t {
    kTextVideoCardQuestion = 56,
    kTextVideoCardUnsupported = 57,
    kTextDriverFailed = 58,
    kTextNo3d = 59,
};

// Content file ids that FileIdToName turns into the names the loaders take.
static constexpr uint32_t kFormFileId = 96337;
static constexpr uint32_t kMarkupBulletFileId = 192402;
// Pixel and vertex shader capabilities; clearing them leaves the device on
// its fixed-function paths.
static constexpr uint32_t kShaderCaps = 0xC08000;
// The shared pages that model impostors draw their pictures into.
static constexpr uint32_t kImpostorSheets = 14;
// Each impostor page is 256 by 256, and kImpostorSheets of them are set up.
static constexpr uint32_t kImpostorPageSize = 256;
// The map's detail options.
enum : uint32_t {
    kMapOptionReflections = 1,
    kMapOptionTerrainQuality = 2,
    kMapOptionNoLod = 3,
};
static constexpr uint32_t kModelEffectsFileId = 206255;
// The last language index tried, in order from 0, when a preferred language cannot be set.
static constexpr uint32_t kLastSpokenLanguage = 10;

// The copy that UiBootstrap passes to UiApplySettings; later readers see this copy, not the
// caller's record.
static ClientSettings s_settings;
// The device's creation handle: the default device lives as long as it, so
// the UI keeps it until the frame layer that draws through it has stopped.
static HHandle s_device;

const ClientSettings* UiGetSettings() { return &s_settings; }

// Only forgets the device handle and does not close it.
void UiApiReset() {
    s_settings = ClientSettings{};
    s_device = nullptr;
}

// The display modes the adapter offers, by (width, height, colour bits),
// each with its refresh rates sorted and without duplicates. Lives only
// while the device is made.
namespace UiDisplayModes {
// Hashed and compared as raw bytes. The size check rules out padding, whose undefined bytes would
// otherwise enter HashBytes and memcmp.
struct CKey {
    uint32_t width, height, bits;
};
static_assert(sizeof(CKey) == 12);
// link is the table's intrusive link; the table finds it in each mode by the offset given to
// HashInit.
struct CMode {
    HashLink link;
    CKey key;
    std::vector<uint32_t> rates;
};

class CSet {
public:
    CSet() { HashInit(&m_table, int32_t(offsetof(CMode, link))); }
    // The set owns its modes: it removes and deletes the first entry until the table is empty.
    ~CSet() {
        while (auto* mode = static_cast<CMode*>(HashFirst(&m_table))) {
            HashRemove(&m_table, mode);
            delete mode;
        }
    }
    CSet(const CSet&) = delete;
    CSet& operator=(const CSet&) = delete;

    // Keeps each mode's rates sorted without duplicates. Rates 60 and 75 plus 70 become 60, 70,
    // 75, and adding 60 again changes nothing.
    void Add(const CKey& key, uint32_t rate) {
        CMode* mode = Find(key);
        if (!mode) {
            mode = new CMode{};
            mode->key = key;
            HashInsert(&m_table, mode, HashBytes(&key, sizeof key));
        }
        auto at = mode->rates.begin();
        while (at != mode->rates.end() && *at < rate)
            ++at;
        if (at == mode->rates.end() || *at != rate)
            mode->rates.insert(at, rate);
    }
    // The const overload forwards to the other one, which does not change the set.
    const CMode* Find(const CKey& key) const { return const_cast<CSet*>(this)->Find(key); }
    // Only the bucket for the key's hash is walked. The full key is still compared, since
    // different keys can share a bucket.
    CMode* Find(const CKey& key) {
        uint32_t hash = HashBytes(&key, sizeof key);
        for (void* e = HashBucketFirst(&m_table, hash); e; e = HashBucketNext(&m_table, hash, e)) {
            auto* mode = static_cast<CMode*>(e);
            if (memcmp(&mode->key, &key, sizeof key) == 0)
                return mode;
        }
        return nullptr;
    }

private:
    HashTable m_table;
};
}  // namespace UiDisplayModes

// The value goes into both the windowed and the full-screen settings, so it holds whichever mode
// is applied.
static void SetBothModes(const UiServices* s, HHandle device, uint32_t setting, uint32_t value) {
    s->grDeviceSetSetting(device, kUiModeWindowed, setting, value);
    s->grDeviceSetSetting(device, kUiModeFullscreen, setting, value);
}

static void SetFullscreenMode(const UiServices* s, HHandle device, uint32_t width, uint32_t height,
                              uint32_t refresh, uint32_t bits) {
    s->grDeviceSetSetting(device, kUiModeFullscreen, kUiSettingWidth, width);
    s->grDeviceSetSetting(device, kUiModeFullscreen, kUiSettingHeight, height);
    s->grDeviceSetSetting(device, kUiModeFullscreen, kUiSettingRefresh, refresh);
    s->grDeviceSetSetting(device, kUiModeFullscreen, kUiSettingBits, bits);
}

// Success is the result of applying the settings after choosing the mode.
static bool TryMode(const UiServices* s, HHandle device, uint32_t mode) {
    s->grDeviceSetMode(device, mode);
    return s->grDeviceApplySettings(device) != 0;
}

static bool TryWindowed(const UiServices* s, HHandle device) {
    // The old borderless full-window flag became a borderless mode.
    if (PrGetFlag(kPrFlagWindowedFullscreen)) {
        PrSetNumber(kPrNumberScreenBorderless, 2);
        PrSetFlag(kPrFlagWindowedFullscreen, 0);
    }
    s->grDeviceSetSetting(device, kUiModeWindowed, kUiSettingBorderless, PrGetNumber(kPrNumberScreenBorderless));
    return TryMode(s, device, kUiModeWindowed);
}

// *out is set as soon as the device exists, so even on a later failure the caller holds the handle
// to close, as UiBootstrap does.
uint32_t UiCreateDevice(HHandle* out, uint32_t safeDisplayMode) {
    ASSERT(out);
    *out = nullptr;
    const UiServices* s = UiGetServices();
    HHandle device = s->grDeviceCreate(0, 0, nullptr);
    if (!device)
        return 0;
    *out = device;

    UiDisplayModes::CSet modes;
    // Queries adapter modes from index 0 upward until a query fails.
    for (uint32_t index = 0;; ++index) {
        uint32_t width = 0, height = 0, bits = 0, refresh = 0;
        if (!s->grDeviceQueryMode(0, 0, index, &width, &height, &bits, &refresh))
            break;
        modes.Add({width, height, bits}, refresh);
    }

    uint32_t width = PrGetNumber(kPrNumberScreenSizeX);
    uint32_t height = PrGetNumber(kPrNumberScreenSizeY);
    uint32_t refresh = PrGetNumber(kPrNumberRefresh);
    // The saved size is looked up only at 24 bits. Without that mode, or in safe display mode, 800
    // by 600 at refresh 0 is used. A saved refresh the mode does not offer becomes 0: a saved 144
    // against offered rates of 60 and 120 gives 0.
    const UiDisplayModes::CMode* wanted = modes.Find({width, height, 24});
    if (!wanted || safeDisplayMode) {
        width = 800;
        height = 600;
        refresh = 0;
    } else {
        bool offered = false;
        for (uint32_t rate : wanted->rates)
            offered |= rate == refresh;
        if (!offered)
            refresh = 0;
    }

    // The windowed position and size go to the device straight from the preferences, without
    // checks.
    s->grDeviceSetSetting(device, kUiModeWindowed, kUiSettingWindowX, PrGetNumber(kPrNumberWindowPosX));
    s->grDeviceSetSetting(device, kUiModeWindowed, kUiSettingWindowY, PrGetNumber(kPrNumberWindowPosY));
    s->grDeviceSetSetting(device, kUiModeWindowed, kUiSettingWidth, PrGetNumber(kPrNumberWindowSizeX));
    s->grDeviceSetSetting(device, kUiModeWindowed, kUiSettingHeight, PrGetNumber(kPrNumberWindowSizeY));
    SetFullscreenMode(s, device, width, height, refresh, 24);
    SetBothModes(s, device, kUiSettingGamma, PrGetNumber(kPrNumberFullscreenGamma));
    SetBothModes(s, device, kUiSettingVerticalSync, PrGetFlag(kPrFlagVerticalSync));
    SetBothModes(s, device, kUiSettingMultisample, uint32_t(PrGetEnum(kPrEnumMultiSample)));
    SetBothModes(s, device, kUiSettingShaderQuality, uint32_t(PrGetEnum(kPrEnumShaderQuality)));
    SetBothModes(s, device, kUiSettingTextureFilter, PrGetNumber(kPrNumberTexFilterMode));
    s->grDeviceSetTitle(device, L"Veltrane");

    // Media Center always starts full-screen.
    bool windowedFirst = !ParamGetFlag(kParamMce) && (PrGetFlag(kPrFlagWindowed) || ParamGetFlag(kParamWindowed));
    // Full-screen is tried first unless windowed is preferred; windowed is still tried whenever
    // full-screen fails.
    if (!windowedFirst && TryMode(s, device, kUiModeFullscreen))
        return 1;
    if (TryWindowed(s, device))
        return 1;

    // Modes that nearly every card shows, without multisampling.
    static const struct {
        uint32_t width, height, bits;
    } kFallbacks[] = {{1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};
    // Each attempt turns multisampling off in both modes and overwrites the saved full-screen mode
    // at refresh 0. When all of them fail, 0 returns with *out still holding the device.
    for (const auto& f : kFallbacks) {
        SetBothModes(s, device, kUiSettingMultisample, 0);
        SetFullscreenMode(s, device, f.width, f.height, 0, f.bits);
        if (TryMode(s, device, kUiModeFullscreen))
            return 1;
    }
    return 0;
}

namespace UiVideoCard {
// A vendor id with an inclusive range of device ids.
struct CRow {
    uint32_t vendor, low, high;
};
}  // namespace UiVideoCard

// Cards the game runs too badly on to start without a word each time.
static const UiVideoCard::CRow kWarnAlways[] = {
    {0x10DE, 0x0020, 0x0020}, {0x10DE, 0x0028, 0x002D}, {0x10DE, 0x002E, 0x002F},
    {0x10DE, 0x00A0, 0x00A0}, {0x5333, 0x8A26, 0x8A26}, {0x5333, 0x8D04, 0x8D04},
};
// Cards that are slow but usable: said once per card.
static const UiVideoCard::CRow kWarnOnce[] = {
    {0x1002, 0x4337, 0x4337}, {0x1002, 0x4C59, 0x4C5A}, {0x1002, 0x4C57, 0x4C57}, {0x1002, 0x5159, 0x515A},
    {0x1002, 0x5144, 0x5144}, {0x1002, 0x5157, 0x5157}, {0x8086, 0x7800, 0x7800}, {0x8086, 0x7120, 0x712A},
    {0x8086, 0x1132, 0x1132}, {0x8086, 0x2562, 0x2562}, {0x8086, 0x3582, 0x3582}, {0x8086, 0x2572, 0x2572},
    {0x10DE, 0x0100, 0x010F}, {0x10DE, 0x0110, 0x011F}, {0x10DE, 0x0150, 0x015F},
};

template <size_t N>
static bool Matches(const UiVideoCard::CRow (&rows)[N], uint32_t vendor, uint32_t device) {
    for (const auto& row : rows)
        if (row.vendor == vendor && device >= row.low && device <= row.high)
            return true;
    return false;
}

// Cards in kWarnAlways are asked about on every start. For any other card, a device id equal to
// the stored one returns 1 at once; a new id is stored first and asked about only when it matches
// kWarnOnce. So a slow card is asked about once, and a yes or a no is not remembered apart from
// the id.
uint32_t UiCheckVideoCard(HHandle device) {
    const UiServices* s = UiGetServices();
    uint32_t deviceId = s->grDeviceGetCurrentSetting(device, kUiSettingDeviceId);
    uint32_t vendorId = s->grDeviceGetCurrentSetting(device, kUiSettingVendorId);
    if (!Matches(kWarnAlways, vendorId, deviceId)) {
        if (PrGetNumber(kPrNumberLastDevice) == deviceId)
            return 1;
        PrSetNumber(kPrNumberLastDevice, deviceId);
        // The once list is consulted only for these three vendor ids.
        bool testedVendor = vendorId == 0x1002 || vendorId == 0x10DE || vendorId == 0x8086;
        if (!testedVendor || !Matches(kWarnOnce, vendorId, deviceId))
            return 1;
    }
    // The window stays minimized while the question is shown and is restored only on a yes, which
    // is followed by applying the settings again.
    void* window = s->grDeviceGetWindow(device);
    s->osWindowMinimize(window);
    uint32_t answer = s->alertAsk(ConstTxtEmbGet(kTextVideoCardUnsupported), ConstTxtEmbGet(kTextVideoCardQuestion), 0);
    if (!answer)
        return 0;
    s->osWindowRestore(window);
    if (!s->grDeviceApplySettings(device))
        return 0;
    return answer;
}

// Percentages are scaled by 0.01, so a volume of 75 becomes 0.75; the rotation speed is scaled the
// same way. Sound categories are passed by number. Texture detail is set in both modes on the null
// device, which stands for the default set in UiBootstrap.
void UiApplySettings(const ClientSettings* settings) {
    ASSERT(settings);
    const UiServices* s = UiGetServices();
    // The map checks the ranges of the saved values itself.
    s->mapSetPreference(kMapOptionReflections, uint32_t(settings->reflections));
    s->mapSetPreference(kMapOptionTerrainQuality, uint32_t(settings->terrainQuality));
    s->mapSetPreference(kMapOptionNoLod, settings->noLod != 0);
    s->mapApplyTerrainPreference();
    // The camera keeps what the options slider shows: the preferences hold
    // the values in their ranges.
    s->gmCameraSetFov(float(PrGetNumber(kPrNumberCameraFov)));
    s->gmCameraSetRotationSpeed(float(PrGetNumber(kPrNumberCameraRotationSpeed)) * 0.01f);
    s->avShadowSetQuality(uint32_t(settings->shadowQuality));
    s->sndSetMasterVolume(float(settings->volMaster) * 0.01f);
    s->sndSetCategoryVolume(3, float(settings->volMusic) * 0.01f);
    s->sndSetCategoryVolume(0, float(settings->volBackground) * 0.01f);
    s->sndSetCategoryVolume(1, float(settings->volEffect) * 0.01f);
    s->sndSetCategoryVolume(4, float(settings->volDialog) * 0.01f);
    s->sndSetCategoryVolume(2, float(settings->volUi) * 0.01f);
    s->sndSetQuality(settings->soundQuality);
    s->sndSetOptimizeStereo(settings->soundOptimizeStereo != 0);
    s->sndSetHardware3d(settings->soundHardware3d != 0);
    s->sndSetEax(settings->soundEax != 0);
    s->sndSetGlobalFocus(settings->soundGlobalFocus != 0);
    s->grDeviceSetSetting(nullptr, kUiModeWindowed, kUiSettingTextureLod, uint32_t(settings->textureLod));
    s->grDeviceSetSetting(nullptr, kUiModeFullscreen, kUiSettingTextureLod, uint32_t(settings->textureLod));
}

// The font table registers its styles after its fonts, in one pass.
void UiRegisterFonts() { UiGetServices()->registerFonts(); }

// The bullet picture's sizes and offsets are passed to the markup control as they stand.
void UiSetMarkupImage() {
    wchar_t name[4];
    FileIdToName(kMarkupBulletFileId, name);
    UiGetServices()->ctlTextMlSetBullet(name, {16, 16}, {0, 0}, {16, 16}, {0, 3});
}

// A null name with zero sizes removes the bullet picture.
void UiClearMarkupImage() { UiGetServices()->ctlTextMlSetBullet(nullptr, {0, 0}, {0, 0}, {0, 0}, {0, 0}); }

static void ShowAlert(const UiServices* s, uint32_t text, uint32_t style) {
    s->alertShow(ConstTxtEmbGet(text), style);
}

// The text language from the preference, else the first the account may
// use; the audio from the text preference when it follows the text (even
// when the text fell back), else its own preference.
static void ChooseLanguages() {
    // Values of 18 or above are not tried. The fallback loop sets the first language from 0 to 10
    // that succeeds, and none is set when all of them fail. Example: a stored 20 skips the first
    // attempt and tries 0, 1 and so on.
    uint32_t text = PrGetNumber(kPrNumberLanguage);
    uint32_t reason = 0;
    if (text >= 18 || !UiLanguageTrySet(text, kUiLangText, &reason)) {
        for (uint32_t language = 0; language <= kLastSpokenLanguage; ++language)
            if (UiLanguageTrySet(language, kUiLangText, &reason))
                break;
    }
    uint32_t audio = PrGetFlag(kPrFlagLanguageAudioMatchText) ? text : PrGetNumber(kPrNumberLanguageAudio);
    if (audio >= 18 || !UiLanguageTrySet(audio, kUiLangAudio, &reason)) {
        for (uint32_t language = 0; language <= kLastSpokenLanguage; ++language)
            if (UiLanguageTrySet(language, kUiLangAudio, &reason))
                break;
    }
}

// Each early return closes the device itself and posts shutdown, because s_device is set only once
// these checks pass. The order of setup matters: the default device is set before
// frInitialize(nullptr) draws through it, languages are chosen before the tables and fonts that
// use them, and the shadow reader is set before UiApplySettings sets shadow quality.
uint32_t UiBootstrap(const ClientSettings* settings) {
    ASSERT(settings);
    const UiServices* s = UiGetServices();
    UiContextCreate();
    s_settings = *settings;

    HHandle device = nullptr;
    if (!UiCreateDevice(&device, s_settings.safeDisplayMode)) {
        // Alert style 1 with the no-3D text. The handle is closed only when UiCreateDevice got as
        // far as creating a device.
        ShowAlert(s, kTextNo3d, 1);
        if (device)
            s->handleClose(device);
        s->evtPostShutdown();
        return 0;
    }
    if (!UiCheckVideoCard(device)) {
        s->handleClose(device);
        s->evtPostShutdown();
        return 0;
    }
    // The back end posts kind 8 when the driver has lost the device for good.
    s->evtHookEvent(kEvtUser8000, UiOnDeviceLost, 0);
    s->grDeviceSetDefault(device);
    // Shader capabilities are cleared after the device becomes the default and before the frame
    // layer starts on it.
    if (ParamGetFlag(kParamNoShaders))
        s->grDeviceDisableCaps(device, kShaderCaps);
    // Through the default device: the frame layer keeps the handle it is
    // given, and this one is closed below.
    s->frInitialize(nullptr);
    ChooseLanguages();
    UiLanguageRegisterTables();
    s->frSetFontSize(PrGetEnum(kPrEnumUiScale));
    s->sndSetWindow(s->grDeviceGetWindow(device));
    // Held until UiShutdown, which closes it only after frShutdown.
    s_device = device;
    if (ParamGetFlag(kParamNoUi)) {
        s->frShowUi(0);
        s->avHideBegin();
    }
    s->frSetKeyMap(kConstKeyMapCount, ConstKeyGetDefaultMap());
    if (s_settings.postProcess)
        s->postProcInit();
    // The agent views read how far shadows reach from the preferences.
    s->avShadowSetPreferenceReader(PrGetEnum);
    UiApplySettings(&s_settings);
    // The impostor pages are made on this device.
    s->impostorSetup(device, kImpostorSheets, kImpostorPageSize, kImpostorPageSize);
    s->modelEffectsLoad(kModelEffectsFileId, nullptr);
    UiRegisterFonts();
    UiSetMarkupImage();
    wchar_t name[4];
    FileIdToName(kFormFileId, name);
    s->frLoadFormFile(name);
    return 1;
}

// Shows alert style 6, logs at level 2 and posts shutdown. The device is left for UiShutdown to
// close.
void UiOnDeviceLost(const EvtInfo*, const void*) {
    const UiServices* s = UiGetServices();
    ShowAlert(s, kTextDriverFailed, 6);
    LogPrintfA(2, "Driver internal error encountered.");
    s->evtPostShutdown();
}

// Takes things down roughly in reverse order: the bullet and the event hook, sound,
// post-processing, impostors, icons and camera, then the frame layer. The device is closed only
// after the frame layer stops, and the context is freed last. Calling it with no device skips the
// close.
void UiShutdown() {
    const UiServices* s = UiGetServices();
    UiClearMarkupImage();
    s->evtUnhookEvent(kEvtUser8000, UiOnDeviceLost);
    s->sndSetWindow(nullptr);
    s->postProcShutdown();
    s->impostorShutdown();
    UiIconExit();
    GmCamShutdown();
    s->frShutdown();
    if (s_device) {
        s->handleClose(s_device);
        s_device = nullptr;
    }
    UiContextDestroy();
}
