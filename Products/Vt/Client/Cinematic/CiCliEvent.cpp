/*
 * Carries out the cinematic script's timed events on the client. CiScriptRunEvent takes one due
 * event, looks up argument a as a character token, and dispatches on the opcode to broadcasts,
 * sound, post-processing, avatar animation calls or a repeat of the event's group. Text arguments
 * are offsets into the script's string pool, and they are checked as encoded strings before a
 * subtitle or choice is broadcast. Sounds that events start are recorded in the script:
 * CiScriptFollowSounds moves the ones tied to a character each frame, and CiScriptStopSounds stops
 * and closes all of them. One stored subtitle lives in a file-level buffer; opcode 41 sets it and
 * the sound callback broadcasts it until it is cleared.
 */
#include "AvApi.h"
#include "AvCharScript.h"
#include "CiCliLocal.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "Handle.h"
#include "Log.h"
#include "Map.h"
#include "MapFrame.h"
#include "PostProc.h"
#include "SndApi.h"
#include "TextApi.h"
#include <cstring>
#include <iterator>

using namespace CiScript;

// Text reads the pool's wchar_t strings as uint16_t words, and that only works where wchar_t is
// two bytes wide.
static_assert(sizeof(wchar_t) == sizeof(uint16_t), "script strings are UTF-16 units");

namespace {

// The screen colours of the fades and the colour grade: bytes in stored
// order and the row's own word.
struct CColourRow {
    // BroadcastColour packs bytes 0, 1 and 2 into the low three bytes of a word, high to low, and
    // may take byte 3 as the top byte; opcode 86 uses bytes 0 to 2 only.
    uint8_t bytes[4];
    // Passed unchanged as the last field of the colour-fade record.
    uint32_t value;
};
// Opcode 11 always uses row 0. Opcode 12 falls back to row 0 for an out-of-range index, and opcode
// 86 sends colour 0 for one.
constexpr CColourRow kColours[] = {
    {{0x00, 0x00, 0x00, 0xFF}, 7}, {{0x00, 0x18, 0x03, 0x8C}, 7}, {{0x00, 0x00, 0x00, 0x55}, 7},
    {{0x28, 0x8C, 0xFF, 0x23}, 4}, {{0x00, 0x05, 0x1E, 0x46}, 7}, {{0xFF, 0x55, 0x00, 0x14}, 4},
    {{0xF0, 0x00, 0x50, 0x5A}, 4}, {{0x5E, 0x26, 0x12, 0xFF}, 7}, {{0xFF, 0xFF, 0xFF, 0xF0}, 4},
    {{0xFF, 0xFF, 0xFF, 0xFF}, 4},
};
static_assert(std::size(kColours) == 10);

// The opcodes a repeat event runs again.
bool Repeats(uint32_t opcode) {
    // Repeat re-inserts only commands with these opcodes. Because 90 is among them, a repeat can
    // schedule another repeat, and each such repeat carries a count one lower.
    switch (opcode) {
    case 1: case 10: case 11: case 12: case 34: case 40: case 41: case 50: case 51: case 54: case 55: case 56:
    case 57: case 58: case 76: case 89: case 90:
        return true;
    default:
        return false;
    }
}

// The subtitle the script's sound callback shows, kept outside the script.
uint16_t s_subtitle[512];

// An out-of-range offset yields the pool's empty string, which callers treat as no text.
const uint16_t* Text(const CinematicScript* script, uint32_t offset) {
    return reinterpret_cast<const uint16_t*>(CiScriptPoolString(script, offset));
}

// Text 754: the speaker's name and the line. The line is a server text
// (an encoded string); one that is not passes as literal text, unless a
// character would end or split that argument: then there is no speech, and
// a line says so.
const uint16_t* Speech(const CinematicScript* script, uint32_t token, uint32_t line) {
    // A token with no bound character gives an empty name, and the line is still spoken.
    const CCharToken* c = CiScriptFindCharacter(script, token);
    const wchar_t* name = c ? CiScriptPoolString(script, c->name) : L"";
    const uint16_t* text = Text(script, line);
    // Only a non-empty valid encoded string takes this branch. An empty line falls through to the
    // literal test, and the two branches pass the line with different argument codes (11 and 8).
    if (text[0] && TextIsValid(text))
        return TextEncodeStringArgs(754, 7, name, 11, text, 0);
    const auto* literal = reinterpret_cast<const wchar_t*>(text);
    if (!TextIsLiteral(literal)) {
        LogPrintfA(2, "CinematicScriptAdvance(): token %u speaks a line that is neither an encoded string nor plain text",
                   token);
        // Null tells the caller to broadcast or store nothing for this line.
        return nullptr;
    }
    return TextEncodeStringArgs(754, 7, name, 8, literal, 0);
}

// A pool string shown as an encoded string: empty (no text), or valid. The
// script is the server's; an event whose text is neither is dropped.
bool Shown(const uint16_t* text, uint32_t opcode) {
    // Empty text passes, so an event without a string still runs.
    if (!text[0] || TextIsValid(text))
        return true;
    LogPrintfA(2, "CinematicScriptAdvance(): opcode %u: its text is not a valid encoded string; dropped", opcode);
    return false;
}

void BroadcastSubtitle(const uint16_t* text, uint32_t milliseconds) {
    // The duration is in milliseconds: opcode 34 converts its seconds argument, while speech and
    // the sound callback pass 10000.
    CiCliSubtitle record = {text, milliseconds};
    FrBroadcast(kCiCliEventSubtitle, &record);
}

void BroadcastColour(float seconds, uint32_t row, bool alpha) {
    const CColourRow& c = kColours[row];
    // Example: row 3 with alpha has bytes 28 8C FF 23, which pack to 0x23288CFF. Without alpha the
    // top byte is 0.
    const uint32_t argb = uint32_t(alpha ? c.bytes[3] : 0) << 24 | uint32_t(c.bytes[0]) << 16 |
                          uint32_t(c.bytes[1]) << 8 | c.bytes[2];
    const CiCliColour record = {seconds, argb, c.value};
    FrBroadcast(kCiCliEventColourFade, &record);
}

// Sounds: a position from the character's view when one is named and
// shows, else from the position token.
void PlaySound(CinematicScript* script, uint32_t file, uint32_t volume, uint32_t flags, const uint32_t* position,
               const uint32_t* character, bool follow) {
    // File id 0, or any id past kFileIdMax, has no name, so nothing plays and nothing is recorded.
    if (!file || file > kFileIdMax) {
        LogPrintfA(2, "CinematicScriptAdvance(): sound file %u has no name", file);
        return;
    }
    float point[3];
    bool placed = false;
    // The character is used only when its agent has a view. Otherwise the position token places
    // the sound if it is found, and if neither applies the sound plays unplaced.
    const uint32_t agent = character ? CiScriptViewAgent(script, *character) : 0;
    if (agent) {
        const Vec3 p = AvGetPosition(agent);
        point[0] = p.x, point[1] = p.y, point[2] = p.z;
        placed = true;
    } else if (position) {
        if (const CPosToken* p = CiScriptFindPosition(script, *position)) {
            memcpy(point, p->point, sizeof point);
            placed = true;
        }
    }
    wchar_t name[3];
    FileIdToName(file, name);
    flags |= kSndFlagRaised;
    // Metering is added only when a position pointer was passed and bits 0 and 1 of the flags are
    // clear after kSndFlagRaised has been added.
    if (position && !(flags & 3))
        flags |= kSndFlagMetering;
    const HSound sound = placed ? SndPlay3D(name, flags, point, 0) : SndPlay(name, flags);
    // A failed play records nothing, so the list holds only handles that a play call returned.
    if (!sound)
        return;
    // Volume is a percentage: 40 sets 0.4, and 100 or more leaves the default volume.
    if (volume < 100)
        SndSetVolume(sound, float(volume) / 100.0f);
    // Only opcode 19 passes follow. Agent is 0 when no character with a view was found, so such a
    // sound is never moved.
    script->sounds.Add({sound, follow ? agent : 0});
}

// Opcode 13: categories 0, 1, 3 and 4; the level in percent.
void FadeCategory(CinematicScript* script, uint32_t selector, uint32_t level, uint32_t milliseconds) {
    // The selector indexes this table, so for example selector 2 picks kSndCatMusic.
    static constexpr uint32_t kCategories[] = {kSndCatBackground, kSndCatEffect, kSndCatMusic, kSndCatDialog};
    if (selector >= std::size(kCategories) || level > 100) {
        LogPrintfA(2, "CinematicScriptAdvance(): sound fade of selector %u to level %u dropped", selector, level);
        return;
    }
    SndFadeCategory(kCategories[selector], milliseconds, float(level) / 100.0f);
    // When this flag is set, CinematicScriptStop fades every category back after restoring the
    // saved levels.
    script->flags |= kCinematicSoundFaded;
}

// Opcode 90: the group's commands again at this event's time; the repeated
// repeats count down.
void Repeat(CinematicScript* script, const CEvent& event) {
    // A count of n gives n further rounds: each repeated opcode 90 carries a minus 1, and the one
    // that arrives with 0 does nothing.
    if (!event.a)
        return;
    // Every command of the script is scanned, not just the current section's, and each is matched
    // on its group word w[1].
    for (const CiCommand::CCommand& command : script->commands) {
        const uint32_t* w = command.words;
        if (w[1] != event.group || !Repeats(w[0]))
            continue;
        // A group that repeats itself more than once grows as a power of
        // its count: the server's script could fill the memory. The advance
        // logs the drops once, since such a script drops on every run.
        if (script->events.count >= kEventMax) {
            // CinematicScriptAdvance resets this counter and logs it once per advance.
            ++script->repeatsDropped;
            return;
        }
        float seconds;
        // The command's time word holds float bits and is an offset from this event's time. For
        // example, 2.5 after an event at 10 s gives 12.5.
        memcpy(&seconds, &w[3], sizeof seconds);
        CEvent repeat = {event.time + seconds, w[0], w[1], w[4], w[5], w[6]};
        if (w[0] == 90)
            repeat.a = event.a - 1;
        uint32_t at = 0;
        // The repeat goes in before the first event that is strictly later than it, so events with
        // equal times keep their insertion order.
        while (at < script->events.count && !(script->events[at].time > repeat.time))
            ++at;
        script->events.Insert(at, repeat);
        // CinematicScriptAdvance uses the lowest inserted index to step back, so due repeats still
        // run in this frame.
        if (at < script->firstInserted)
            script->firstInserted = at;
    }
}

// For example, 37 gives 0.37 and 150 is clamped to 1.0; the input is unsigned, so no result is
// below 0.
float Fraction(uint32_t percent) {
    const float f = float(percent) * 0.01f;
    return f > 1.0f ? 1.0f : f;
}

}  // namespace

// Argument a is looked up as a character token for every event, even where it is a time or a text
// offset; those cases ignore agent.
void CiScriptRunEvent(CinematicScript* script, const CEvent& e) {
    ASSERT(script);
    const uint32_t agent = [&] {
        const CCharToken* c = CiScriptFindCharacter(script, e.a);
        return c ? c->agent : 0u;
    }();
    float a;
    switch (e.opcode) {
    case 1:
        return;
    case 10: {
        // Here, as in most timed cases, a is in milliseconds, hence the 0.001 scale.
        const CiCliColour record = {float(e.a) * 0.001f, 0, 0};
        FrBroadcast(kCiCliEventColourClear, &record);
        return;
    }
    case 11:
        BroadcastColour(float(e.a) * 0.001f, 0, true);
        return;
    case 12:
        BroadcastColour(float(e.a) * 0.001f, e.b < std::size(kColours) ? e.b : 0, true);
        return;
    case 13:
        FadeCategory(script, e.a, e.b, e.c);
        return;
    case 14:
        PlaySound(script, e.a, e.b, 1, nullptr, nullptr, false);
        return;
    case 15:
        // From opcode 15 on, a is a token and b and c are the file and volume. Opcode 19 names the
        // token as both position and character, so a character with a view wins and the sound
        // follows it.
        PlaySound(script, e.b, e.c, 1, &e.a, nullptr, false);
        return;
    case 16:
        PlaySound(script, e.a, e.b, 3, nullptr, nullptr, false);
        return;
    case 17:
        PlaySound(script, e.b, e.c, 1, nullptr, &e.a, false);
        return;
    case 18:
        PlaySound(script, e.a, e.b, 4, nullptr, nullptr, false);
        return;
    case 19:
        PlaySound(script, e.b, e.c, 4, &e.a, &e.a, true);
        return;
    case 20:
        // The environment fade is skipped when no map is loaded.
        if (MapIsLoaded())
            MapEnvFade(e.a, e.b, float(e.c) * 0.001f);
        return;
    case 21: {
        const ChCliCameraShakeEvent record = {float(e.a) * 0.32f, float(e.b) * 0.001f};
        FrBroadcast(kChCliEventCameraShake, &record);
        return;
    }
    case 22: {
        CiCliScreenTriple record = {float(e.a), float(e.b) * 0.01f, float(e.c) * 0.001f};
        FrBroadcast(kCiCliEventScreenTriple, &record);
        return;
    }
    case 27:
        if (!agent)
            return;
        // A bound character without a view is logged. A token with no binding already returned
        // quietly above.
        if (!AvHasView(agent)) {
            LogPrintfA(2, "Character token %d invalid agent", int32_t(e.a));
            return;
        }
        script->zOffset = AvGetRadius(agent) - 80.0f;
        return;
    case 28:
        script->zOffset = 0;
        return;
    case 34:
        // Argument b is in seconds and becomes milliseconds for the broadcast.
        if (Shown(Text(script, e.a), e.opcode))
            BroadcastSubtitle(Text(script, e.a), e.b * 1000);
        return;
    case 37:
        if (agent)
            AvCharFadeOpacity(agent, e.c, Fraction(e.b));
        return;
    case 40:
    case 41:
        // Opcode 41 shows line b now and stores line c for the sound callback. A line that fails
        // Speech's checks skips only its own step.
        if (const uint16_t* said = Speech(script, e.a, e.b))
            BroadcastSubtitle(said, 10000);
        if (e.opcode == 41)
            if (const uint16_t* kept = Speech(script, e.a, e.c))
                CiScriptSetStoredSubtitle(kept);
        return;
    case 44:
        if (agent)
            AvCharHideHeldItems(agent, e.b != 0);
        return;
    case 50:
    case 51:
        if (agent)
            AvCharPlayAnimation(agent, e.b, e.opcode == 51, 0);
        return;
    case 52:
    case 53:
        // This only logs; the animation still plays with offset 0.
        if (!e.c)
            LogPrintfA(2, e.opcode == 52 ? "CharacterAnimateOffset will choose a random animation if offset is 0!"
                                         : "CharacterAnimateLoopBeginOffset will choose a random animation if offset is 0!");
        if (agent)
            AvCharPlayAnimation(agent, e.b, e.opcode == 53, e.c);
        return;
    case 54:
        if (agent)
            AvCharStopAnimation(agent);
        return;
    case 55:
    case 58:
        if (agent)
            AvCharPlaySequence(agent, e.b, e.opcode == 58);
        return;
    case 56:
        if (agent)
            AvCharStopSequence(agent, e.b);
        return;
    case 57:
        // Argument c is a percentage of the sequence.
        if (agent)
            AvCharSetSequencePosition(agent, e.b, float(e.c) * 0.01f);
        return;
    case 76: {
        // Both texts must pass before the choice is broadcast.
        if (!Shown(Text(script, e.a), e.opcode) || !Shown(Text(script, e.b), e.opcode))
            return;
        CiCliChoice record = {Text(script, e.a), Text(script, e.b), e.c};
        FrBroadcast(kCiCliEventChoice, &record);
        return;
    }
    case 82:
    case 85:
        a = float(e.a) * 0.001f;
        if (e.opcode == 85) {
            PostProcFadeOut(a);
        } else if (a > 0) {
            PostProcFadeIn(a);
        } else {
            LogPrintfA(2, "CinematicScriptAdvance(): post-processing fade in over 0 s dropped");
        }
        return;
    case 83:
        PostProcSetBloom(float(e.a) * 0.01f);
        return;
    case 84:
        PostProcSetVector2(float(e.a) * 0.01f, float(e.b) * 0.01f);
        return;
    case 86: {
        // Example: row 5 has bytes FF 55 00, which give 0xFF5500.
        const uint8_t* c = e.c < std::size(kColours) ? kColours[e.c].bytes : nullptr;
        // Blue in the low byte: the row's bytes 2, 1 and 0 in that order.
        const uint32_t colour = c ? uint32_t(c[2]) | uint32_t(c[1]) << 8 | uint32_t(c[0]) << 16 : 0;
        PostProcSetColor(colour, float(e.a) * 0.01f, float(e.b) * 0.01f);
        return;
    }
    case 89:
        TrnSetCinematicValue(e.a);
        return;
    case 90:
        Repeat(script, e);
        return;
    default:
        // Only opcodes listed as events reach the event list.
        ASSERT(false);
    }
}

// ---- Sounds -----------------------------------------------------------------

void CiScriptFollowSounds(CinematicScript* script) {
    // Only sounds whose agent still has a view are moved; the others keep their last position.
    for (const CSound& s : script->sounds) {
        if (s.agent && AvHasView(s.agent)) {
            const Vec3 p = AvGetPosition(s.agent);
            const float point[3] = {p.x, p.y, p.z};
            SndSetPosition(s.sound, point);
        }
    }
}

void CiScriptStopSounds(CinematicScript* script) {
    for (const CSound& s : script->sounds) {
        // Every recorded sound is stopped and its handle closed before the list is emptied, so no
        // entry keeps a closed handle.
        SndStop(s.sound, 500);
        HandleClose(s.sound);
    }
    script->sounds.Clear();
}

// ---- The stored subtitle ----------------------------------------------------

void CiScriptSetStoredSubtitle(const uint16_t* text) {
    ASSERT(text);
    // The length is counted in 16-bit units, without the terminator.
    uint32_t n = 0;
    while (text[n])
        ++n;
    // A line of 512 units or more is refused and the old subtitle stays. A line of 511 units plus
    // its terminator just fits.
    if (n >= std::size(s_subtitle)) {
        LogPrintfA(2, "CinematicScriptAdvance(): a subtitle of %u words is too long to keep", n);
        return;
    }
    memcpy(s_subtitle, text, (n + 1) * sizeof *text);
}

void CiScriptClearStoredSubtitle() {
    // An empty first unit makes the callback broadcast nothing.
    s_subtitle[0] = 0;
}

void CiScriptSoundCallback(void*) {
    // Each time the sound system calls this, it broadcasts the stored line for 10000 ms.
    if (s_subtitle[0])
        BroadcastSubtitle(s_subtitle, 10000);
}
