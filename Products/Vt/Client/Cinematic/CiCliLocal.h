#pragma once
#include "Array.h"
#include "CiCli.h"
#include "CiCommand.h"
#include "CinematicScript.h"
#include "Handle.h"
#include <cstdint>

// The records of the cinematic client and its interpreter, shared by their
// files (and read by their tests).

namespace CiScript {

// Sections past this cannot start (message 0x102 carries a byte).
constexpr uint32_t kSectionMax = 256;
constexpr float kDefaultFov = 1.3089969f;  // 75 degrees
constexpr uint32_t kCategoryCount = 5;
// Repeats stop adding events past this many pending.
constexpr uint32_t kEventMax = 4096;
// Events one advance runs at most: a script whose repeats re-insert their
// group at time 0 keeps events due however many run, and the frame must
// end. What is left runs on the next frames.
constexpr uint32_t kEventRunMax = kEventMax;

// Key flags.
enum : uint32_t {
    kKeyEaseIn = 0x01,
    kKeyTurnDown = 0x02,
    kKeyTurnUp = 0x04,
    kKeyEaseOut = 0x08,
    kKeyFollow = 0x10,     // look-at: keep following once reached
    kKeyInterpolate = 0x20,
    kKeyTrack = 0x40,      // look-at: resolve again every frame
    kKeyResolved = 0x80,
};

struct CSection {
    uint32_t first;
    uint32_t count;
};

// Every node: time in seconds on the script clock, kind (an opcode), flags.
struct CCameraKey {
    float time;
    uint32_t kind;  // 23, or 24 to take the starting camera
    uint32_t flags;
    float distance, yaw, pitch;
};
struct CFovKey {
    float time;
    uint32_t kind;  // 25, or 26 to take the starting field of view
    uint32_t flags;
    float value;
};
struct CLookKey {
    float time;
    uint32_t kind;  // 29 to 33
    uint32_t flags;
    uint32_t token;
    uint32_t relative;
    float point[3];
};
struct CEvent {
    float time;
    uint32_t opcode;
    uint32_t group;
    uint32_t a, b, c;
};

// Consumed from the front: nodes before first are passed and dead; the
// cursor, once set, is the node at first.
template <class T>
struct CTimeline {
    Array<T> nodes{16};
    uint32_t first = 0;
    bool cursor = false;
    bool waitLogged = false;  // the cursor's wait for the clock was logged

    uint32_t Pending() const { return nodes.count - first; }
    T* Cursor() { return cursor && first < nodes.count ? &nodes[first] : nullptr; }
    T* Next() { return cursor && first + 1 < nodes.count ? &nodes[first + 1] : nullptr; }
    const T* Last() const { return nodes.count > first ? &nodes[nodes.count - 1] : nullptr; }
    void Pass() {
        ++first;
        waitLogged = false;
        // Compacts now and then so that a long cinematic does not keep
        // every passed node.
        if (first >= 64 && first * 2 >= nodes.count) {
            nodes.RemoveRange(0, first);
            first = 0;
        }
    }
    void Clear() {
        nodes.Clear();
        first = 0;
        cursor = false;
        waitLogged = false;
    }
};

struct CCharToken {
    uint32_t token;
    uint32_t agent;
    uint32_t name;  // offset in the string pool
};
struct CPosToken {
    uint32_t token;
    float point[3];
};
// A sound the script started; agent is the character it follows, 0 none.
struct CSound {
    HHandle sound;
    uint32_t agent;
};

}  // namespace CiScript

struct CinematicScript {
    float zOffset = 0;
    float polar[4] = {};       // distance, yaw, pitch, spare
    float startPolar[4] = {};
    float fov = CiScript::kDefaultFov;
    float startFov = CiScript::kDefaultFov;
    float lookAt[3] = {};
    float startLookAt[3] = {};
    Array<CiScript::CSection> sections{32};
    Array<CiCommand::CCommand> commands{8};
    // Agents of every binding, in order: rebinding a token replaces its
    // table entry, and destruction resets all of them.
    Array<uint32_t> boundAgents{64};
    CiScript::CTimeline<CiScript::CCameraKey> camera;
    CiScript::CTimeline<CiScript::CFovKey> fovKeys;
    CiScript::CTimeline<CiScript::CLookKey> look;
    Array<CiScript::CEvent> events{32};  // pending, in the order they run
    // Within one advance: the repeats dropped at the pending cap, and the
    // lowest index a repeat inserted at (~0u none).
    uint32_t repeatsDropped = 0;
    uint32_t firstInserted = ~0u;
    uint32_t flags = 0;
    Array<CiScript::CSound> sounds{64};
    float savedLevels[CiScript::kCategoryCount] = {};
    Array<wchar_t> pool{128};
    float clock = 0;
    Array<CiScript::CCharToken> characters{16};
    Array<CiScript::CPosToken> positions{16};
};

struct CiCliContext {
    uint32_t agent = 0;
    CinematicScript* script = nullptr;
    Array<uint8_t> chunks{256};
    // A chunk past kCiCliChunkMax drops the rest of its script's chunks.
    bool chunksDropped = false;
};

// The interpreter's parts, across its files.
const wchar_t* CiScriptPoolString(const CinematicScript* script, uint32_t offset);
const CiScript::CCharToken* CiScriptFindCharacter(const CinematicScript* script, uint32_t token);
const CiScript::CPosToken* CiScriptFindPosition(const CinematicScript* script, uint32_t token);
// The agent bound to a token that has a view, else 0.
uint32_t CiScriptViewAgent(const CinematicScript* script, uint32_t token);
void CiScriptRunEvent(CinematicScript* script, const CiScript::CEvent& event);
void CiScriptUpdateTimelines(CinematicScript* script);
// Script sounds that follow a character are moved with it every frame.
void CiScriptFollowSounds(CinematicScript* script);
void CiScriptStopSounds(CinematicScript* script);
// The subtitle kept for the script's sound callback.
void CiScriptSetStoredSubtitle(const uint16_t* text);
void CiScriptClearStoredSubtitle();
void CiScriptSoundCallback(void* user);

// Registers the agents of type 5 with the agent engine (when the set has
// one), so that the context knows the cinematic agent.
void CiCliAgentRegister();
