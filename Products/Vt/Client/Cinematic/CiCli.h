#pragma once
#include <cstdint>

// The cinematic client: the game server plays cut scenes on the client. A
// script arrives in chunks (message 0x106), waits until the server begins
// it (0x105, or 0x103 for one without a script), and runs, one at a time,
// while the game view takes its camera from CiCliUpdateCamera every frame.
// While one runs the map, the agent views and the background downloads are
// in cinematic mode. The context lives in property slot 12 of the main
// event context; everything here runs there.

struct CiCliContext;

// UI events (lparam 0). The payloads below are valid during the broadcast.
enum : uint32_t {
    kCiCliEventCameraQuery = 0x1000006E,  // CiCliCameraQuery*: the game camera fills it
    kCiCliEventScreenPair = 0x10000070,   // CiCliScreenPair*
    kCiCliEventScreenTriple = 0x10000071, // CiCliScreenTriple*
    kCiCliEventBytes = 0x10000074,        // CiCliBytes*: message 0x101 while a script has begun
    kCiCliEventBegin = 0x10000075,        // 1 when begun by 0x105, 0 by 0x103
    kCiCliEventSubtitle = 0x10000076,     // CiCliSubtitle*
    kCiCliEventChoice = 0x10000077,       // CiCliChoice*
    kCiCliEventEnd = 0x10000079,          // a cinematic ended with notice
    kCiCliEventSkippable = 0x1000007A,    // 0x103 with a nonzero flag
    kCiCliEventColourClear = 0x1000007B,  // CiCliColour* (only seconds set)
    kCiCliEventColourFade = 0x1000007C,   // CiCliColour*
};

// The game camera answers by writing the three values; untouched values
// stay +infinity.
struct CiCliCameraQuery {
    float* camera;  // 3 floats
    float* lookAt;  // 3 floats
    float* fov;     // radians
};
// Screen effects of the game view: the script's values, scaled.
struct CiCliScreenPair {
    float value;  // A x 0.32
    float seconds;
};
struct CiCliScreenTriple {
    float value;  // A
    float scale;  // B x 0.01
    float seconds;
};
struct CiCliBytes {
    uint8_t first, second;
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
// colour: red, green, blue, alpha; value: the colour row's own word.
struct CiCliColour {
    float seconds;
    uint8_t colour[4];
    uint32_t value;
};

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
