#pragma once
#include <cstdint>

// The cinematic script interpreter: parses a script into sections of timed
// commands, keeps the script's character and position tokens, and while
// the cinematic runs drives its camera, field-of-view and look-at
// timelines and its one-shot events on a clock of float seconds that the
// frame time advances. The bytes come from the game server: whatever they
// hold is logged and dropped where it cannot be run, never asserted. Main
// event context only.

struct CinematicScript;

// Flags of the script (CinematicScriptGetFlags).
enum : uint32_t {
    kCinematicSection1 = 1,     // section 1 has started
    kCinematicMoving = 2,       // the look-at point moves towards a key
    kCinematicSoundFaded = 4,   // a sound category was faded
    kCinematicBegun = 8,
    kCinematicEndRequested = 16,
};

// Never null: a script that fails to parse keeps what was read before the
// break, with the log line "Invalid cinematic script received".
CinematicScript* CinematicScriptCreate(const uint8_t* data, uint32_t length);
// Stops the script's sounds, resets the characters it bound, switches
// post-processing off and frees it. Null is ignored.
void CinematicScriptDestroy(CinematicScript* script);

// The run: sound levels saved and the camera taken from the game camera;
// the stop puts the levels back.
void CinematicScriptStart(CinematicScript* script);
void CinematicScriptStop(CinematicScript* script);
// Message 0x102; an index past the script's sections does nothing.
void CinematicScriptStartSection(CinematicScript* script, uint32_t index);
// Message 0x104: name is kept in the script (at most 79 characters).
void CinematicScriptBindCharacter(CinematicScript* script, uint32_t token, uint32_t agent, const wchar_t* name);
// Message 0x100 or a replacing cinematic: requests the end, drops every
// pending key and event and puts the camera back to its starting values.
void CinematicScriptCut(CinematicScript* script);
// Message 0x107: the cinematic ends once its last pending event has run.
void CinematicScriptRequestEnd(CinematicScript* script);

uint32_t CinematicScriptGetFlags(const CinematicScript* script);
// True while an event waits on the event timeline.
bool CinematicScriptHasPendingEvents(const CinematicScript* script);

// The per-frame pair: seconds is the frame time. camera and lookAt get 3
// floats, fov radians; *flags gets bit 1 while the look-at point moves.
void CinematicScriptAdvance(CinematicScript* script, float seconds);
void CinematicScriptGetCamera(CinematicScript* script, float camera[3], float lookAt[3], float* fov, uint32_t* flags);

// Reads the game camera (UI event 0x1000006E) as a polar {distance, yaw,
// pitch, spare} around the look-at point, and its field of view. Values
// the game camera did not give are left as they were, with a log line.
void CinematicCameraFromGame(float polar[4], float* fov, float lookAt[3]);
