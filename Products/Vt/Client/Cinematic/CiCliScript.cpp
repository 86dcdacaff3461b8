/*
 * Builds, runs and tears down a cinematic script. CinematicScriptCreate parses a command stream
 * into position tokens, commands and per-section ranges, and registers the sound callback and
 * variable that CinematicScriptDestroy removes. Characters are bound to tokens, and their names
 * are copied into the script's string pool. CinematicScriptStartSection turns one section's
 * commands into timeline keys and pending events timed from the current clock;
 * CinematicScriptAdvance moves the clock, updates timelines and sounds, and runs due events
 * through CiScriptRunEvent. Start saves the sound category levels and Stop restores them.
 */
#include "AvApi.h"
#include "AvCharScript.h"
#include "CiCliLocal.h"
#include "EdError.h"
#include "Log.h"
#include "Map.h"
#include "Mem.h"
#include "PostProc.h"
#include "SndApi.h"
#include <cmath>
#include <cstring>
#include <new>

using namespace CiScript;

// The script's sound callback and the variable the sound scripts read
// while a cinematic script exists.
constexpr uint32_t kSoundCallbackName = 0x9F04894D;
// Set to 1 by CinematicScriptCreate and back to 0 by CinematicScriptDestroy.
constexpr uint32_t kSoundVarCinematic = 0x302FD00D;

// Copying the bits with memcpy reads a command word as a float without aliasing through a pointer
// cast.
static float WordFloat(uint32_t word) {
    float f;
    memcpy(&f, &word, sizeof f);
    return f;
}

static void LogInvalid() {
    LogPrintfW(2, L"Invalid cinematic script received");
}

// ---- Parsing ----------------------------------------------------------------

static void DefinePosition(CinematicScript* script, uint32_t token, float x, float y, float z) {
    // A repeated token overwrites its earlier point, so the last definition in the stream wins.
    for (CPosToken& p : script->positions) {
        if (p.token == token) {
            p.point[0] = x, p.point[1] = y, p.point[2] = z;
            return;
        }
    }
    script->positions.Add({token, {x, y, z}});
}

// The ground under a position token without a height: the current map's,
// 0 without one.
static float GroundAt(float x, float y) {
    if (!MapIsLoaded())
        return 0;
    MapPlanePos at = {x, y, 0, nullptr};
    return MapGetAltitude(at, 0);
}

// One pass: a section's commands must lie together, so where the section
// index changes the previous section closes.
static void ComputeSections(CinematicScript* script) {
    // Example: commands in sections 0,0,2,2,2 give section 0 = {0,2} and section 2 = {2,3}.
    // Section 1 stays zeroed, so starting it appends no commands.
    const uint32_t n = script->commands.count;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t section = script->commands[i].words[2];
        if (i && section == script->commands[i - 1].words[2])
            continue;
        if (i) {
            CSection& previous = script->sections[script->commands[i - 1].words[2]];
            previous.count = i - previous.first;
        }
        script->sections[section].first = i;
    }
    if (n) {
        CSection& last = script->sections[script->commands[n - 1].words[2]];
        last.count = n - last.first;
    }
}

static void Parse(CinematicScript* script, const uint8_t* data, uint32_t length) {
    // An empty stream is invalid, because byte 0 must be present to select the grammar.
    if (!length) {
        LogInvalid();
        return;
    }
    // Byte 0 chooses between the two decoder grammars, and commands start at byte 1.
    const bool extended = data[0] != 0;
    for (uint32_t at = 1; at < length;) {
        CiCommand::CCommand command;
        uint32_t consumed = 0;
        // The decoder reports how many bytes it read and appends the command's strings to the
        // pool, where its words then hold offsets.
        if (!CiCommandDecode(data + at, length - at, extended, &command, &consumed, &script->pool)) {
            // What was read before the break stays.
            LogInvalid();
            break;
        }
        at += consumed;
        const uint32_t* w = command.words;
        // Opcodes 9 and 8 only define positions and are never kept as commands. Opcode 9 has no
        // height word, so it takes the ground height.
        if (w[0] == 9) {
            const float x = WordFloat(w[5]), y = WordFloat(w[6]);
            DefinePosition(script, w[4], x, y, GroundAt(x, y));
            continue;
        }
        if (w[0] == 8) {
            DefinePosition(script, w[4], WordFloat(w[5]), WordFloat(w[6]), WordFloat(w[7]));
            continue;
        }
        // Every grammar reads the section as a byte, as message 0x102
        // names one: no section past those can be held.
        ASSERT(w[2] < kSectionMax);
        script->commands.Add(command);
        // The sections array grows to cover the highest index seen. New entries are zeroed, so a
        // skipped index has a count of 0.
        if (script->sections.count <= w[2]) {
            const uint32_t old = script->sections.count;
            script->sections.Resize(w[2] + 1);
            memset(script->sections.data + old, 0, (w[2] + 1 - old) * sizeof(CSection));
        }
    }
    ComputeSections(script);
}

CinematicScript* CinematicScriptCreate(const uint8_t* data, uint32_t length) {
    ASSERT(data || !length);
    // The object is constructed in zeroed memory, and CinematicScriptDestroy pairs this with an
    // explicit destructor call and MemFree.
    auto* script = new (MEM_ALLOC(sizeof(CinematicScript), kMemZero)) CinematicScript();
    Parse(script, data, length);
    // Registration happens even when parsing fails, so Destroy's unregistering always matches it.
    SndRegisterCallback(CiScriptSoundCallback, kSoundCallbackName, nullptr);
    SndSetVar(kSoundVarCinematic, 1);
    return script;
}

void CinematicScriptDestroy(CinematicScript* script) {
    if (!script)
        return;
    // Sounds are stopped before the variable and callback are removed.
    CiScriptStopSounds(script);
    SndSetVar(kSoundVarCinematic, 0);
    SndUnregisterCallback(kSoundCallbackName);
    // Every character the script bound, whatever its token: a token bound
    // twice leaves only its last agent in the token table.
    for (uint32_t agent : script->boundAgents)
        AvCharFadeOpacity(agent, 0, 1.0f);
    CiScriptClearStoredSubtitle();
    // Post-processing fades out at once, and every category fades back to full level over 250.
    PostProcFadeOut(0);
    for (uint32_t c = 0; c < kCategoryCount; ++c)
        SndFadeCategory(c, 250, 1.0f);
    script->~CinematicScript();
    MemFree(script);
}

// ---- Tokens -----------------------------------------------------------------

const wchar_t* CiScriptPoolString(const CinematicScript* script, uint32_t offset) {
    ASSERT(script);
    // Offsets are the parse's own, but a repeated or mistyped argument could
    // name any word: past the pool is the empty string.
    if (offset >= script->pool.count) {
        LogPrintfA(2, "CinematicScriptAdvance(): string %u lies past the script's strings", offset);
        return L"";
    }
    return script->pool.data + offset;
}

const CCharToken* CiScriptFindCharacter(const CinematicScript* script, uint32_t token) {
    for (const CCharToken& c : script->characters) {
        if (c.token == token)
            return &c;
    }
    return nullptr;
}

const CPosToken* CiScriptFindPosition(const CinematicScript* script, uint32_t token) {
    for (const CPosToken& p : script->positions) {
        if (p.token == token)
            return &p;
    }
    return nullptr;
}

uint32_t CiScriptViewAgent(const CinematicScript* script, uint32_t token) {
    const CCharToken* c = CiScriptFindCharacter(script, token);
    return c && AvHasView(c->agent) ? c->agent : 0;
}

void CinematicScriptBindCharacter(CinematicScript* script, uint32_t token, uint32_t agent, const wchar_t* name) {
    ASSERT(script && name);
    const uint32_t offset = script->pool.count;
    // A name is cut to 79 units plus its terminator. When a token is rebound, its old name stays
    // in the pool.
    for (uint32_t i = 0; name[i] && i < 79; ++i)
        script->pool.Add(name[i]);
    script->pool.Add(L'\0');
    // Each token keeps at most one entry: the old one is removed and the new one is appended at
    // the end.
    for (uint32_t i = 0; i < script->characters.count; ++i) {
        if (script->characters[i].token == token) {
            script->characters.RemoveAt(i);
            break;
        }
    }
    script->characters.Add({token, agent, offset});
    // boundAgents keeps every binding, duplicates included, so Destroy can reset each agent.
    script->boundAgents.Add(agent);
}

// ---- The run ----------------------------------------------------------------

uint32_t CinematicScriptGetFlags(const CinematicScript* script) {
    ASSERT(script);
    return script->flags;
}

bool CinematicScriptHasPendingEvents(const CinematicScript* script) {
    ASSERT(script);
    return script->events.count != 0;
}

// The game camera as the current and starting camera, at 75 degrees.
static void TakeGameCamera(CinematicScript* script) {
    float fov = kDefaultFov;
    // The field of view that CinematicCameraFromGame writes is ignored, and the default is used.
    CinematicCameraFromGame(script->polar, &fov, script->lookAt);
    memcpy(script->startPolar, script->polar, sizeof script->polar);
    memcpy(script->startLookAt, script->lookAt, sizeof script->lookAt);
    script->fov = script->startFov = kDefaultFov;
}

void CinematicScriptStart(CinematicScript* script) {
    ASSERT(script);
    script->flags |= kCinematicBegun;
    for (uint32_t c = 0; c < kCategoryCount; ++c) {
        // Each level is saved before its category is set to full, so that Stop can restore it.
        script->savedLevels[c] = SndGetCategoryVolume(c);
        SndFadeCategory(c, 0, 1.0f);
    }
    TakeGameCamera(script);
}

void CinematicScriptStop(CinematicScript* script) {
    ASSERT(script);
    if (!(script->flags & kCinematicBegun))
        return;
    for (uint32_t c = 0; c < kCategoryCount; ++c) {
        SndSetCategoryVolume(c, script->savedLevels[c]);
        if (script->flags & kCinematicSoundFaded)
            SndFadeCategory(c, 0, 1.0f);
    }
}

void CinematicScriptRequestEnd(CinematicScript* script) {
    ASSERT(script);
    script->flags |= kCinematicEndRequested;
}

// Unlike RequestEnd, this also drops every pending key and event and snaps the camera back to its
// starting values.
void CinematicScriptCut(CinematicScript* script) {
    ASSERT(script);
    script->flags |= kCinematicEndRequested;
    script->camera.Clear();
    script->fovKeys.Clear();
    script->look.Clear();
    script->events.Clear();
    memcpy(script->polar, script->startPolar, sizeof script->polar);
    script->fov = script->startFov;
    memcpy(script->lookAt, script->startLookAt, sizeof script->lookAt);
}

// ---- Sections ---------------------------------------------------------------

// Key flags of the field-of-view and look-at keys from their argument.
static uint32_t BlendFlags(uint32_t b) {
    // Zero means no blending. Otherwise bits 3 and 4 decide: 0 interpolates with no easing, 0x08
    // eases in, and 0x10 or 0x18 eases out.
    if (!b)
        return 0;
    switch (b & 0x18) {
    case 0: return kKeyInterpolate;
    case 8: return kKeyInterpolate | kKeyEaseIn;
    default: return kKeyInterpolate | kKeyEaseOut;
    }
}

static uint32_t CameraFlags(uint32_t d) {
    if (!d)
        return 0;
    uint32_t flags = kKeyInterpolate;
    // Example: d = 0x0B gives a turn of (0x0B >> 1) & 3 = 1, so it turns down, and an ease of 0x0B
    // & 0x18 = 0x08, so it eases in.
    const uint32_t turn = (d >> 1) & 3;
    if (turn == 1)
        flags |= kKeyTurnDown;
    else if (turn)
        flags |= kKeyTurnUp;
    const uint32_t ease = d & 0x18;
    if (ease == 8)
        flags |= kKeyEaseIn;
    else if (ease)
        flags |= kKeyEaseOut;
    return flags;
}

static bool IsEvent(uint32_t opcode) {
    switch (opcode) {
    // This set must match the cases of CiScriptRunEvent, whose default case asserts.
    case 1: case 27: case 28: case 34: case 37: case 40: case 41: case 44: case 76: case 89: case 90:
        return true;
    default:
        return (opcode >= 10 && opcode <= 22) || (opcode >= 50 && opcode <= 58) || (opcode >= 82 && opcode <= 86);
    }
}

// Keys are consumed in list order: one earlier than the list's last would
// stand the timeline still, so it is dropped.
template <class T>
static bool AppendKey(CTimeline<T>* timeline, const T& key, const char* what) {
    const T* last = timeline->Last();
    // A key with the same time as the last key is accepted.
    if (last && key.time < last->time) {
        LogPrintfA(2, "CinematicScriptStartSection(): %s key at %g s lies before the one at %g s; dropped", what,
                   double(key.time), double(last->time));
        return false;
    }
    timeline->nodes.Add(key);
    return true;
}

static void AppendCommand(CinematicScript* script, const CiCommand::CCommand& command) {
    const uint32_t* w = command.words;
    const uint32_t op = w[0];
    // Times are offsets from the clock when the section starts. For example, a clock of 4 and an
    // offset of 1.5 give 5.5.
    const float time = script->clock + WordFloat(w[3]);
    if (IsEvent(op)) {
        // The event keeps its group word and words 4 to 6 as a, b and c.
        script->events.Add({time, op, w[1], w[4], w[5], w[6]});
        return;
    }
    switch (op) {
    case 23:
    case 24:
        AppendKey(&script->camera, {time, op, CameraFlags(w[7]), WordFloat(w[4]), WordFloat(w[5]), WordFloat(w[6])},
                  "camera");
        return;
    case 25:
    case 26:
        AppendKey(&script->fovKeys, {time, op, BlendFlags(w[5]), WordFloat(w[4])}, "field-of-view");
        return;
    case 29:
    case 30:
    case 31:
    case 32:
    case 33: {
        // Opcode 33 tracks and follows, opcode 29 blends and tracks, and 30 to 32 only blend. Word
        // 6 is kept as relative.
        uint32_t flags = op == 33 ? kKeyTrack | kKeyFollow : BlendFlags(w[5]);
        if (op == 29)
            flags |= kKeyTrack;
        AppendKey(&script->look, {time, op, flags, w[4], w[6], {0, 0, 0}}, "look-at");
        return;
    }
    default:
        // Every opcode with a grammar is an event or a key.
        ASSERT(false);
    }
}

void CinematicScriptStartSection(CinematicScript* script, uint32_t index) {
    ASSERT(script);
    // An index past the parsed sections does nothing.
    if (index >= script->sections.count)
        return;
    // Section 1 sets the clock back to 0 and takes the game camera again, but it leaves the
    // starting values that Cut restores unchanged.
    if (index == 1) {
        script->clock = 0;
        float fov = kDefaultFov;
        CinematicCameraFromGame(script->polar, &fov, script->lookAt);
        script->fov = kDefaultFov;
        script->flags |= kCinematicSection1;
    }
    // Every section except 0 first adds keys at the current clock for the current camera, field of
    // view and look-at, so the section's own keys move on from where things stand.
    if (index != 0) {
        const float t = script->clock;
        AppendKey(&script->camera, {t, 23, 0, script->polar[0], script->polar[1], script->polar[2]}, "camera");
        AppendKey(&script->fovKeys, {t, 25, 0, script->fov}, "field-of-view");
        AppendKey(&script->look,
                  {t, 30, kKeyResolved, 0, 0, {script->lookAt[0], script->lookAt[1], script->lookAt[2]}}, "look-at");
    }
    const CSection& section = script->sections[index];
    for (uint32_t i = 0; i < section.count; ++i)
        AppendCommand(script, script->commands[section.first + i]);
    // A cursor is set once its timeline has pending keys and stays set until the timeline is
    // cleared.
    script->camera.cursor |= script->camera.Pending() != 0;
    script->fovKeys.cursor |= script->fovKeys.Pending() != 0;
    script->look.cursor |= script->look.Pending() != 0;
}

// ---- Advancing --------------------------------------------------------------

void CinematicScriptAdvance(CinematicScript* script, float seconds) {
    ASSERT(script);
    // The clock moves first; then the timelines, then the sounds, then the due events.
    script->clock += seconds;
    CiScriptUpdateTimelines(script);
    CiScriptFollowSounds(script);
    // Every due event runs, in list order: the list is in time order within
    // a section, but section 1 sets the clock back, so a later section's
    // events may stand behind an earlier one's that are not due.
    script->repeatsDropped = 0;
    uint32_t run = 0;
    uint32_t i = 0;
    while (i < script->events.count && run < kEventRunMax) {
        if (script->events[i].time > script->clock) {
            ++i;
            continue;
        }
        const CEvent event = script->events[i];
        // The event is copied before it is removed, because running it may insert into the list.
        script->events.RemoveAt(i);
        // The marker is reset before each run so that only that event's inserts count.
        script->firstInserted = ~0u;
        CiScriptRunEvent(script, event);
        ++run;
        // A repeat places events by time, maybe before this one: due ones
        // among them run in this frame too. Everything before i was not due.
        if (script->firstInserted < i)
            i = script->firstInserted;
    }
    if (script->repeatsDropped)
        LogPrintfA(2, "CinematicScriptAdvance(): %u repeated events dropped at %u pending events",
                   script->repeatsDropped, kEventMax);
    // At the run cap, the log is written only if a due event is still left past i.
    if (run == kEventRunMax) {
        for (; i < script->events.count; ++i) {
            if (!(script->events[i].time > script->clock)) {
                LogPrintfA(2, "CinematicScriptAdvance(): %u events run in one frame; the due ones left wait for the next",
                           kEventRunMax);
                break;
            }
        }
    }
}
