#pragma once
#include "FrApi.h"
#include <cstdint>
#include "AvChar.h"
#include "GmView.h"
#include "PrApi.h"
#include "UiOptionsCodes.h"
#include "FrPayload.h"
#include "GmViewCodes.h"

// Labels above agents: small frames that the game view makes as its
// children and that follow an agent on the screen. Floating texts rise and
// fade; name plates, speech bubbles and party markers are registered with
// the overlap avoidance, which pushes them apart each frame; floating 3-D
// texts and numbers grow, rise and fade along fixed curves. The label
// frames take the creation records below as their creation value; a
// record is read during creation only. Main event context only.

using AtAgentId = uint32_t;

// Child id bases of the label frames under the game view (base + key).
enum : uint32_t {
    kAtChildFloat = 0x1000000,
    kAtChildBubble = 0x2000000,
    kAtChildName = 0x3000000,
    kAtChildParty = 0x4000000,
};

// UI events the labels send and hear.
struct AtNameRecord;
inline constexpr FrEvent<const AtNameRecord*> kAtEvtNameUpdate{0x1000001C};  // the plate's new record
inline constexpr FrEvent<const uint32_t*> kAtEvtHover{0x10000185};  // the hovered agent, 0 when none

// Label flags.
enum : uint32_t {
    kAtBox = 0x01,
    kAtDarkBox = 0x02,
    kAtHidden = 0x04,
    kAtShorten = 0x08,     // bubbles
    kAtClickable = 0x10,
    kAtAboveHead = 0x20,   // anchor 12 units above the head
    kAtAboveBody = 0x40,   // anchor 12 units above three quarters of the height
    kAtMarker = 0x80,      // plates: the character's marker; bubbles: the duration was given
};

// Floating text (0x1000000d).
struct AtFloatRecord {
    AtAgentId agent;
    uint32_t kind;
    const uint16_t* text;  // encoded
    uint32_t colour;       // 0xAARRGGBB
    uint32_t font;
    uint32_t speed;        // non-zero: the quicker rise
};

// Name plate (0x10000019 and 0x1000001c).
struct AtNameRecord {
    AtAgentId agent;
    uint32_t box;
    uint32_t clickable;
    const uint16_t* name;  // encoded, never null
    int32_t priority;      // -2 and up also ask for the dark box
    uint32_t nameColour;   // used only with a non-zero alpha
    uint32_t nameFont;
    uint32_t nameLayout;   // sent with 0x10 added
    const uint16_t* description;  // may be null or empty
    uint32_t descriptionColour;
    uint32_t descriptionFont;
};
static_assert(sizeof(AtNameRecord) == (sizeof(void*) == 4 ? 44 : 56));
// The view passes the agent views' label changes on to the plate of the
// agent as these codes.
inline constexpr FrCode<const AtNameRecord*> kAtCodeNameUpdate{kAtEvtNameUpdate.code};
inline constexpr FrCode<const AvCharStateEvent*> kAtCodeCharState{kAvEventCharState.code};

// Speech bubble (0x10000017).
struct AtMonologRecord {
    AtAgentId agent;
    const uint16_t* text;  // encoded
    uint32_t durationMs;   // 0: from the text's length
    uint32_t shorten;      // non-zero: 28 characters and an ellipsis
};

// Party marker, made by the game view for a player who heads a party.
struct AtPartyRecord {
    uint32_t player;
    uint32_t partySize;
    uint32_t colour;  // 0xAARRGGBB
};

// Floating 3-D text (0x10000011) and number (0x1000000f): eleven words.
struct AtModelRecord {
    AtAgentId agent;
    uint32_t kind;
    const uint16_t* text;  // encoded; the number's text line
    uint32_t colour;       // 0xAARRGGBB (texts)
    uint32_t font;
    uint32_t word5;
    uint32_t icon;         // numbers: 0 none
    uint32_t iconMode;     // numbers: 1 icon quad, 2 text line
    AtAgentId other;       // the second agent, 0 none
    int32_t number;
    uint32_t word10;
};

// What the labels read of other modules, as one table of the real
// functions; tests put their own in place.
struct AtServices {
    bool (*hasView)(AtAgentId agent);
    void (*position)(AtAgentId agent, float out[3]);  // z down
    float (*height)(AtAgentId agent);
    uint32_t (*charFlags)(AtAgentId agent);  // the character's flag word; top bit = marker
    uint32_t (*category)(AtAgentId agent);   // the character category byte, 7 without one
    // Clip coordinates {x, y, w} of a world point through the current view
    // and projection.
    void (*project)(const float point[3], float clip[3]);
    void (*eye)(float out[3]);         // the camera's eye this frame
    void (*viewSize)(float out[2]);    // the game view's size
    AtAgentId (*playerAgent)(uint32_t player);
    AtAgentId (*localAgent)();  // the local player's character
    uint32_t (*flagPref)(uint32_t index);
    uint32_t (*numberPref)(uint32_t index);
    uint32_t (*filterLevel)();
    void (*filterText)(wchar_t* text, uint32_t level);  // in place, never longer
    float (*textScale)();  // the interface fonts' scale
};
const AtServices* AtGetServices();
// null puts the real ones back.
void AtSetServices(const AtServices* services);

// The shared resources: box materials, the avoidance registry, the
// floating-label list, digit cells and materials, curve sets and the party
// image list. Twice, or a shutdown without them, asserts.
void AtInit();
void AtShutdown();
bool AtIsInitialised();
// Places every registered label, pushing overlapping ones upwards. Once per
// frame after the camera step.
void AtAvoidUpdate();

uintptr_t AtBaseProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtFloatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtNameProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtMonologProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtPartyProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtModelFloatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtModelTextProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
uintptr_t AtModelNumberProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// The small player icon of a party of one (its codes in GmViewCodes.h); it
// measures as a square of its side.
uintptr_t GmPlayerIconProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// Cleans a bubble's text in place: link groups "[text;target]" keep their
// bracketed text, "<p>" tags go, the chat word filter runs at the level, and
// with shorten a text of more than 31 characters becomes its first 28 and
// "...". capacity counts the terminator; the result always fits.
void AtMonologCleanText(wchar_t* text, uint32_t capacity, uint32_t level, uint32_t shorten);
