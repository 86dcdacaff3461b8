#pragma once
#include "Handle.h"
#include <cstdint>
#include "FrPayload.h"

struct ClientSettings;
struct EvtInfo;

// The UI module's own interface: the one call that turns the started
// process into a window with a UI, its undoing, the root frame, the
// frame-rate cap and the small services that product windows share. Main
// event context only.

// 1 ready; 0 when the device could not be made or the user declined the
// video-card warning (the message was shown and the main context ended).
uint32_t UiBootstrap(const ClientSettings* settings);
void UiShutdown();
void UiCreateRoot();
// The UI's copy of the start record, taken at the start of UiBootstrap.
const ClientSettings* UiGetSettings();
// 0 asks for the cap the preferences give.
void UiSetFrameRateLimit(uint32_t framesPerSecond);

// The device window with the saved display settings, with the fall-backs
// when a mode fails; 1 with the device in *out.
uint32_t UiCreateDevice(HHandle* out, uint32_t safeDisplayMode);
// The warning about video cards the game runs badly on; 0 when the user
// declined it or the settings failed after it.
uint32_t UiCheckVideoCard(HHandle device);
void UiApplySettings(const ClientSettings* settings);
// Every font of the constant font table, then every text style.
void UiRegisterFonts();
// The picture of list-item bullets in markup texts, and its removal.
void UiSetMarkupImage();
void UiClearMarkupImage();
// Event kind 8.
void UiOnDeviceLost(const EvtInfo* info, const void* payload);

// Sounds of the UI; loud ones are heard over the game's.
void UiPlaySound(const wchar_t* name, uint32_t loud);
// Web pages: the root frame asks the user before it opens one. Address ids
// are the page kinds 1 to 51 of UrlBuild; addresses are not empty.
void UiOpenUrl(uint32_t addressId);
void UiRequestUrl(const char* address);
void UiRequestUrlW(const wchar_t* address);
// 1 when the address names a page of the wiki.
uint32_t UiIsWikiUrl(const char* address);
// Asks the screen manager; 10 when no screen answers.
uint32_t UiGetScreenState();
uint32_t UiTerritoryNameId(int32_t territory);
uint32_t UiIsValidTerritory(int32_t territory);
uint32_t UiIsValidDistrictLanguage(uint32_t language, int32_t territory);
// The district a mission's map is entered in by default.
void UiChooseDistrict(uint32_t mission, int32_t* territory, uint32_t* language);
// Edge anchoring of a window from where it stands in its parent: 2 left or
// 8 right, 4 top or 16 bottom; an axis nearer its centre than either edge
// gets no flag unless force is set.
uint32_t UiGetAnchorFlags(const float position[2], const float size[2], const float parentSize[2], uint32_t force);
// The content file id of a skill's icon art, by the account's territory;
// 0, logged, for a skill without a row.
uint32_t UiSkillArtRecord(uint32_t skill);

// The district counts of a map arrived: the map and its district key (the
// territory).
struct UiDistrictCountsEvent {
    uint32_t map;
    int32_t districtKey;
};
static_assert(sizeof(UiDistrictCountsEvent) == 8);
inline constexpr FrEvent<const UiDistrictCountsEvent*> kUiEvtDistrictCounts{0x1000016E};
inline constexpr FrEvent<uint32_t*> kUiEvtScreenState{0x10000170};  // the state, preset to 10
inline constexpr FrEvent<const char*> kUiEvtRequestUrl{0x1000017B};  // the address
// The root's answers to a request of an address, with the address:
// declined, opened.
inline constexpr FrEvent<const char*> kUiEvtUrlDeclined{0x1000017C};
inline constexpr FrEvent<const char*> kUiEvtUrlOpened{0x1000017D};
enum : uint32_t {
    kUiScreenLogin = 1,
    kUiScreenNone = 10,
};
