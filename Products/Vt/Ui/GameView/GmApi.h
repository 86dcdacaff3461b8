#pragma once
#include <cstdint>

// Forwarders and small rules that the shell, the account screens and the
// in-game windows of other modules call, so that they need not know the
// camera or the map rules themselves. Main event context only.

enum : uint32_t {
    kGmTextNone = 100298,
    kGmMapTypeLocked = 10,  // map displays show it as locked
    kGmMapUnlockNone = 1440,
};

// The arrival view at a point on the ground: target is the point (z from
// the ground), eye stands back from it along the facing (radians).
void GmApiGetGroundPoint(const float point[2], float facing, float eye[3], float target[3]);
// Degrees in, the same degrees out; the camera takes radians.
float GmApiSetCameraFov(float degrees);
// Values below 0.001 are raised to it.
void GmApiSetCameraRotationSpeed(float speed);
uint32_t GmApiGetMapType(uint32_t map);
// Seconds a reader needs for the text; asserts a text.
float GmApiTextReadTime(const wchar_t* text);
// A text id naming the item type, kGmTextNone for none.
uint32_t GmApiItemTypeText(uint32_t type, uint32_t flags);
// The choices the options offer for a number preference, *count pairs of
// words: the skill list's for 16-18; none (both zeroed) for the others,
// the tournament's (0) included, whose owner has not come yet.
void GmApiGetPrefChoices(uint32_t index, const uint32_t** list, uint32_t* count);

// A skill's description over its whole rank range: option 1 the concise
// form, 0 the full one. An encoded string; skill below the skill table's
// Count() (asserted).
const uint16_t* GmApiGetSkillDescription(uint32_t skill, uint32_t option);

// Whether the agent, or the player, belongs to the player's own side: the
// own character, its party's players, heroes and henchmen; everyone on
// observer maps. 0 for none.
uint32_t GmApiIsPartyAgent(uint32_t agent);
uint32_t GmApiIsPartyPlayer(uint32_t player);

// Which fields of the map record these rules read.
uint32_t GmApiMapUnlockIndex(uint32_t map);
uint32_t GmApiMapBannerHold(uint32_t map);

// The shared icon texture cache, one use per call to acquire: the game
// screen holds one while a game runs, the skill images' class another.
// Trim keeps at most 100 icons; preload loads icons (content file ids)
// ahead of their pictures without taking a use. Both need a use held.
struct GmCtlTextureCache;
GmCtlTextureCache* GmApiAcquireTextureCache();
void GmApiReleaseTextureCache();
void GmApiTrimTextureCache();
void GmApiPreloadTextureCache(uint32_t count, const uint32_t* fileIds);
