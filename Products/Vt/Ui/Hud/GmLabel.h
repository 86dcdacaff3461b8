#pragma once
#include <cstdint>
#include "FrApi.h"

// Banners: a title in a large font with a subtitle under it in the middle
// of the game view, fading in one after the other, staying a while and
// fading out. The map name banner names the map just entered and the kind
// of place; the generic banner shows what its caller gives. Only one shows
// at a time: a new one first fades out every live one. Main event context
// only.

struct GmLabelLook {
    const uint16_t* title;
    const uint16_t* subtitle;  // or null
    uint32_t subtitleFont;     // 8 or 9
    uint8_t colour[4];         // blue, green, red, alpha
    float delay;               // before the title fades in
    float display;             // from the title's fade-in to the fade-out
    float fade;                // every fade
};

struct GmLabelRequest {
    const uint16_t* title;
    const uint16_t* subtitle;  // or null
    uint32_t smallFont;
    float display;  // 0 or less: the default
    uint8_t colour[4];
};

enum : uint32_t {
    kGmLabelMaxSeconds = 65535,  // display and fade are kept in 16 bits each
};
constexpr float kGmLabelDefaultDisplay = 4.0f, kGmLabelFade = 2.0f;

HFrame GmLabelShow(HFrame parent, int32_t childId, const GmLabelRequest* request);
// 0 when the map gets no banner.
HFrame GmLabelShowMapName(HFrame parent);
void GmLabelFadeAll();
uintptr_t GmLabelProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
// Display and fade of a label in whole seconds, as its timers use them.
void GmLabelGetSeconds(HFrame label, uint32_t* display, uint32_t* fade);

// What the map name banner reads; tests put doubles here, null restores
// the real ones.
struct GmLabelServices {
    uint32_t (*mapId)();
    uint32_t (*mapType)(uint32_t map);
    uint32_t (*missionMap)();
    uint32_t (*mapNameId)(uint32_t map);  // 0 for a map the tables lack
    uint32_t (*hallGuild)();              // 0 for none
    const wchar_t* (*guildName)(uint32_t guild);
    const wchar_t* (*guildTag)(uint32_t guild);
    uint32_t (*allianceControl)(uint32_t map);  // the map's alliance-control word, 0 for none
    // The guild holding the map, false while no holder is known.
    bool (*mapHolder)(uint32_t map, const wchar_t** name, const wchar_t** tag);
};
void GmLabelSetServices(const GmLabelServices* services);
