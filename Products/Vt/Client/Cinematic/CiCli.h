#pragma once
#include <cstdint>
#include "ChCli.h"
#include "FrPayload.h"

// The cinematic client: the game server plays cut scenes on the client. A
// script arrives in chunks (message 0x106), waits until the server begins
// it (0x105, or 0x103 for one without a script), and runs, one at a time,
// while the game view takes its camera from CiCliUpdateCamera every frame.
// While one runs the map, the agent views and the background downloads are
// in cinematic mode. The context lives in property slot 12 of the main
// event context; everything here runs there.

struct CiCliContext;

// The game camera answers by writing the three values; untouched values
// stay +infinity.
struct CiCliCameraQuery {
    float* camera;  // 3 floats
    float* lookAt;  // 3 floats
    float* fov;     // radians
};
// Screen effects of the game view: the script's values, scaled (the
// shake of A x 0.32 for B x 0.001 seconds is the character client's
// ChCliCameraShakeEvent).
struct CiCliScreenTriple {
    float value;  // A
    float scale;  // B x 0.01
    float seconds;
};
// The progress of a cinematic as the game view shows it: the two bytes of
// message 0x101, widened.
struct CiCliProgress {
    uint32_t index;  // 0 hides the progress text
    uint32_t count;
};
// text: an encoded string; milliseconds to show it.
struct CiCliSubtitle {
    const uint16_t* text;
    uint32_t milliseconds;
};
struct CiCliChoice {
    const uint16_t* first;
    const uint16_t* second;
    uint32_t value;
};
// A fade of the screen to a colour over the seconds.
struct CiCliColour {
    float seconds;
    uint32_t colour;  // 0xAARRGGBB
    uint32_t blend;   // the colour row's own word: the game view's blend mode
};
static_assert(sizeof(CiCliCameraQuery) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(CiCliScreenTriple) == 12);
static_assert(sizeof(CiCliProgress) == 8);
static_assert(sizeof(CiCliSubtitle) == (sizeof(void*) == 4 ? 8 : 16));
static_assert(sizeof(CiCliChoice) == (sizeof(void*) == 4 ? 12 : 24));
static_assert(sizeof(CiCliColour) == 12);

// UI events; the records are valid during the broadcast.
inline constexpr FrEvent<const CiCliCameraQuery*> kCiCliEventCameraQuery{0x1000006E};  // the game camera fills it
inline constexpr FrEvent<const CiCliScreenTriple*> kCiCliEventScreenTriple{0x10000071};
// Message 0x101 while a script has begun.
inline constexpr FrEvent<const CiCliProgress*> kCiCliEventProgress{0x10000074};
inline constexpr FrEvent<uint32_t> kCiCliEventBegin{0x10000075};  // 1 when begun by 0x105, 0 by 0x103
inline constexpr FrEvent<const CiCliSubtitle*> kCiCliEventSubtitle{0x10000076};
inline constexpr FrEvent<const CiCliChoice*> kCiCliEventChoice{0x10000077};
inline constexpr FrEvent<> kCiCliEventEnd{0x10000079};        // a cinematic ended with notice
inline constexpr FrEvent<> kCiCliEventSkippable{0x1000007A};  // 0x103 with a nonzero flag
inline constexpr FrEvent<const CiCliColour*> kCiCliEventColourClear{0x1000007B};  // only seconds set
inline constexpr FrEvent<const CiCliColour*> kCiCliEventColourFade{0x1000007C};

// Bytes of the script being received are capped: past this the rest of
// that script's chunks are dropped and it builds from what was held.
constexpr uint32_t kCiCliChunkMax = 1u << 20;

CiCliContext* CiCliContextCreate();
void CiCliContextDestroy(CiCliContext* context);

// True while the context holds a script, begun or not.
bool CiCliIsCinematicActive();
// The game view's camera, every frame while a cinematic is active: camera
// and lookAt get 3 floats, fov radians; flags bit 0 the cinematic ended
// this frame, bit 1 the look-at point is moving. seconds: the frame time.
enum : uint32_t {
    kCiCliCameraEnded = 1,
    kCiCliCameraMoving = 2,
};
void CiCliUpdateCamera(float camera[3], float lookAt[3], float seconds, float* fov, uint32_t* flags);
// The player acted in the cinematic window: tells the server (message
// 0x69) while a cinematic runs, nothing otherwise.
void CiCliSendResponse();
// The game end: a cinematic still running ends without notice.
void CiCliReset();
// The agent of agent type 5 in the world, 0 when none.
uint32_t CiCliGetCinematicAgent();

// Receive routines of the cinematic messages, with the message fields.
void CiCliOnMsg100();
void CiCliOnMsg101(uint32_t first, uint32_t second);
void CiCliOnMsg102(uint32_t section);
void CiCliOnMsg103(uint32_t flag);
void CiCliOnMsg104(uint32_t token, uint32_t agent, const wchar_t* name);
void CiCliOnMsg105();
// count 0 builds the script from the chunks held.
void CiCliOnMsg106(uint32_t count, const uint8_t* bytes);
void CiCliOnMsg107();
