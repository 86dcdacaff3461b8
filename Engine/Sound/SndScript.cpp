/*
 * Interprets compiled sound scripts: a small stack machine that sets up play parameters, starts
 * sounds and music, waits, and signals reverb zones. SndScriptCodeCreate reads bytecode and a
 * string table out of a RIFF and keeps the script's directory for the file names it holds.
 * SndScriptContextCreate binds a context with its own stack, locals, variables and play parameters
 * to shared, reference-counted code. Each SndScriptRun first prunes finished sounds, then runs
 * until a wait, a stop or the instruction limit. It returns the wait in milliseconds, or 100 while
 * sounds or music remain, or 0. Setter opcodes accumulate into play, and each play opcode consumes
 * them and restores the context's initial flags.
 */
#include "SndScript.h"
#include "SndLocal.h"
#include "SndMusic.h"
#include "SndReverb.h"
#include "File.h"
#include "Log.h"
#include "Path.h"
#include "Random.h"
#include "Str.h"
#include <algorithm>

// Scripts come compiled from content: every operand, jump, string index and
// stack access is checked here, and a program that misbehaves stops
// silently while the sounds it started play on.

namespace {

constexpr uint32_t kCodeKey = HandleKey('s', 'c', 'o', 'd');
constexpr uint32_t kContextKey = HandleKey('s', 'c', 't', 'x');
// A stopped pc lies past any code. SndScriptRun then breaks at the bounds check, and later runs
// only prune sounds.
constexpr uint32_t kStopped = 0xFFFFFFFF;
constexpr uint32_t kStackSize = 32;
constexpr uint32_t kLocalCount = 32;
constexpr uint32_t kOpcodeCount = 48;
// Caps the number of instructions per run. A program that reaches this cap without waiting is
// stopped for good.
constexpr uint32_t kRunLimit = 499;
constexpr uint8_t kOpEnd = 10;
constexpr uint32_t kPathChars = 260;
// Indexed by 3D mode 0 to 2 to give the flags that mode adds. Mode 0 adds none.
constexpr uint32_t kMode3dBits[3] = {0, kSndFlag3d | kSndFlagRange, kSndFlag3d | kSndFlagTrackPosition | kSndFlagRange};

class CScriptCode final : public CRefObject {
public:
    Array<uint8_t> code{256};
    Array<wchar_t> chars{256};
    // The strings are NUL-separated in chars. starts[i] is where string i begins, and ResolveName
    // indexes it by the operand of the play and music opcodes.
    Array<uint32_t> starts{16};  // offsets into chars: offsets survive the array growing
    // Empty when the script was named by file id or its name has no separator. The names in the
    // script are then used as they stand.
    wchar_t dir[kPathChars] = {};
};

struct ScriptVar {
    int32_t key;
    int32_t value;
};

class CScriptContext final : public CRefObject {
public:
    ~CScriptContext() override;

    CScriptCode* code = nullptr;
    SndPlayParams play;
    Array<HSound> sounds{64};
    HMusic music = nullptr;
    uint32_t signalPending = 0;
    // -1 until the program's first signal opcode. The reverb code reads it as a preset index, and
    // a negative value matches no preset.
    int32_t signal = -1;
    // The caller's flags filtered at creation. Every play resets play.flags to this value, so
    // per-play settings never carry over.
    uint32_t initialFlags = 0;
    uint32_t mode3d = 3;  // 3: the next Play takes it from the category
    uint32_t pc = 0;
    uint32_t depth = 0;
    int32_t stack[kStackSize] = {};
    int32_t locals[kLocalCount] = {};
    Array<ScriptVar> vars{8};
};

// One generator for every script, apart from the thread generators.
RandomMinStd s_random = [] {
    // Seeded with 1, so scripts draw the same sequence in every run until SndScriptSeedRandom is
    // called.
    RandomMinStd g{};
    RandomSetSeed(&g, 1);
    return g;
}();

CScriptCode* CodeOf(HSndScriptCode h) { return static_cast<CScriptCode*>(HandleGetObject(h, kCodeKey)); }
CScriptContext* ContextOf(HSndScriptContext h) {
    auto* c = static_cast<CScriptContext*>(HandleGetObject(h, kContextKey));
    ASSERT(c);
    return c;
}

// Closes handles without SndStop and leaves no handle behind in the context. SndScriptStop is the
// variant that stops with a fade first.
void CloseSounds(CScriptContext* c) {
    for (HSound h : c->sounds)
        HandleClose(h);
    c->sounds.Clear();
    HandleCloseIfSet(c->music);
    c->music = nullptr;
}

CScriptContext::~CScriptContext() {
    CloseSounds(this);
    // Releases the reference that SndScriptContextCreate took.
    if (code)
        code->Release();
}

int32_t RandomBetween(int32_t a, int32_t b) {
    // Modular arithmetic carries signed bounds through unchanged.
    return int32_t(RandomNextRange(&s_random, uint32_t(a), uint32_t(b)));
}

void Push(CScriptContext* c, int32_t v) {
    // On overflow the value is dropped and the program stops. The current instruction still
    // finishes.
    if (c->depth >= kStackSize) {
        c->pc = kStopped;
        return;
    }
    c->stack[c->depth++] = v;
}

int32_t Pop(CScriptContext* c) {
    if (!c->depth) {
        // On underflow the program stops. Setting depth to 1 makes the decrement leave it at 0 and
        // return stack[0], so the read stays in bounds.
        c->pc = kStopped;
        c->depth = 1;
    }
    return c->stack[--c->depth];
}

int32_t& Top(CScriptContext* c) {
    if (!c->depth) {
        c->pc = kStopped;
        return c->stack[0];
    }
    return c->stack[c->depth - 1];
}

int32_t& Local(CScriptContext* c, uint32_t n) {
    // An index outside 0..31 stops the program, and the access falls back to local 0.
    if (n >= kLocalCount) {
        c->pc = kStopped;
        n = 0;
    }
    return c->locals[n];
}

int32_t RangedPop(CScriptContext* c, int32_t lo, int32_t hi) {
    int32_t v = Pop(c);
    if (v < lo || v > hi) {
        c->pc = kStopped;
        // An out-of-range value stops the program but still yields lo. For example, a wait of 0
        // gives 1.
        return lo;
    }
    return v;
}

// Percent values in hundredths; the bounds are compared as integers so that
// a bound such as 0.2 is not lost to float rounding.
float RangedPercentPop(CScriptContext* c, int32_t lo, int32_t hi) {
    // For example, 20 becomes 0.2 and -100 becomes -1.0.
    return float(RangedPop(c, lo, hi)) * 0.01f;
}

void AppendPoint(SndEnvelope* env, SndEnvPoint point) {
    if (env->points.count && env->points[env->points.count - 1].timeMs > point.timeMs)
        return;  // times never go back
    // A first point after time 0 gets a copy at time 0 with the same value. For example, (500 ms,
    // -6000) becomes (0, -6000), (500, -6000), so the envelope holds that value from the start.
    // Equal times are kept.
    if (!env->points.count && point.timeMs) {
        SndEnvPoint start = point;
        start.timeMs = 0;
        env->points.Add(start);
    }
    env->points.Add(point);
}

// Also rewinds the envelope's playback position, so the next play's envelope starts at its first
// point.
void ClearEnvelope(SndEnvelope* env) {
    env->points.Clear();
    env->index = 0;
    env->elapsedMs = 0;
}

// Names in a script are content: they may name files beside the script,
// never a path of their own.
bool IsContainedName(const wchar_t* name) {
    if (name[0] == L'\\' || name[0] == L'/')
        return false;  // rooted or a UNC share
    for (const wchar_t* p = name; *p; ++p) {
        if (*p == L':')
            return false;  // a drive or a stream
    }
    const wchar_t* part = name;
    for (const wchar_t* p = name;; ++p) {
        if (*p == L'\\' || *p == L'/' || !*p) {
            // Only a component that is exactly ".." is refused. For example, "a/../b" fails while
            // "..a" and "a.." pass.
            if (p - part == 2 && part[0] == L'.' && part[1] == L'.')
                return false;
            if (!*p)
                break;
            part = p + 1;
        }
    }
    return true;
}

bool ResolveName(const CScriptCode* code, int32_t index, wchar_t out[kPathChars]) {
    // The unsigned cast makes a negative index fail the bounds check.
    if (uint32_t(index) >= code->starts.count)
        return false;
    const wchar_t* name = &code->chars[code->starts[uint32_t(index)]];
    if (!IsContainedName(name)) {
        LogPrintfA(2, "SndScriptRun(): the script names '%S', which is not beside it", name);
        return false;
    }
    if (code->dir[0])
        PathJoin(out, code->dir, name, kPathChars);
    else
        StrCopyW(out, name, kPathChars);
    return true;
}

bool StartMusic(CScriptContext* c, int32_t index) {
    wchar_t name[kPathChars];
    if (!ResolveName(c->code, index, name))
        return false;
    // Forces the music category. The header says this flag bit never takes the library's stream.
    c->play.flags = (c->play.flags & ~uint32_t(0xC)) | kSndCatMusic;
    // A context holds at most one track. Starting another closes the previous handle, which per
    // its header stops that track with its fade.
    HandleCloseIfSet(c->music);
    c->music = SndMusicCreate(name, &c->play);
    return true;
}

bool PlayFile(CScriptContext* c, int32_t index) {
    // A play under the music category goes down the music path, and such tracks never take the
    // adaptive library's stream.
    if ((c->play.flags & kSndFlagCategoryMask) == kSndCatMusic) {
        c->play.flags |= kSndFlagNoMusicLibrary;
        return StartMusic(c, index);
    }
    if (c->mode3d == 3) {
        // Once per context: later Plays keep what the first one took.
        uint32_t id = (c->play.flags & kSndFlagCategoryId) ? c->play.categoryId : SndCategoryGetDefaultId();
        int32_t mode = SndCategoryGet(id)->mode3d;
        if (mode >= 0 && mode <= 2) {
            c->mode3d = uint32_t(mode);
            c->play.flags |= kMode3dBits[mode];
        } else {
            c->mode3d = 0;
        }
    }
    wchar_t name[kPathChars];
    if (!ResolveName(c->code, index, name))
        return false;
    // A name that resolves but fails to create a sound still counts as played. Only a bad index or
    // name stops the program.
    if (HSound h = SndCreate(name, &c->play))
        c->sounds.Add(h);
    return true;
}

ScriptVar* FindVar(CScriptContext* c, int32_t key) {
    // A linear search that suits the few keys a script sets. SetVar adds each new key once.
    for (ScriptVar& v : c->vars) {
        if (v.key == key)
            return &v;
    }
    return nullptr;
}

void SetVar(CScriptContext* c, int32_t key, int32_t value) {
    if (ScriptVar* v = FindVar(c, key))
        v->value = value;
    else
        c->vars.Add(ScriptVar{key, value});
}

// Operand byte counts. Opcodes 0 and 1 take a local index, 2 takes a 32-bit little-endian
// immediate, and 7 to 9 take a 16-bit little-endian absolute code offset.
uint32_t OperandSize(uint8_t op) {
    switch (op) {
    case 0:
    case 1:
        return 1;
    case 2:
        return 4;
    case 7:
    case 8:
    case 9:
        return 2;
    default:
        return 0;
    }
}

// This shares its value with kStopped but never collides with a run result, since waits are at
// most 300000.
constexpr uint32_t kContinue = 0xFFFFFFFF;

// Runs one instruction; returns kContinue or the run's result (a wait).
uint32_t Execute(CScriptContext* c, uint8_t op, const uint8_t* operand, uint32_t* next) {
    SndPlayParams& p = c->play;
    auto u16 = [&] { return uint32_t(operand[0]) | uint32_t(operand[1]) << 8; };
    switch (op) {
    case 0:
        Push(c, Local(c, operand[0]));
        break;
    case 1: {
        int32_t top = Top(c);
        Local(c, operand[0]) = top;
        break;
    }
    case 2: {
        uint32_t v = uint32_t(operand[0]) | uint32_t(operand[1]) << 8 | uint32_t(operand[2]) << 16 |
                     uint32_t(operand[3]) << 24;
        Push(c, int32_t(v));
        break;
    }
    case 3:
        Pop(c);
        break;
    case 4: {
        int32_t b = Pop(c);
        int32_t& a = Top(c);
        a = int32_t(uint32_t(a) + uint32_t(b));
        break;
    }
    case 5: {
        int32_t b = Pop(c);
        int32_t& a = Top(c);
        a = int32_t(uint32_t(a) - uint32_t(b));
        break;
    }
    case 6: {
        int32_t b = Pop(c);
        int32_t& a = Top(c);
        a = a < b ? 1 : 0;
        break;
    }
    case 7:
        if (Pop(c) == 0)
            *next = u16();
        break;
    case 8:
        if (Pop(c) != 0)
            *next = u16();
        break;
    case 9:
        *next = u16();
        break;
    case 10:
        c->pc = kStopped;
        break;
    case 11: {
        // SndScriptRun returns without advancing pc, so the wait stores the following instruction
        // here so the next run resumes after it.
        c->pc = *next;
        return uint32_t(RangedPop(c, 1, 300000));
    }
    case 12: {
        int32_t x = Pop(c), y = Pop(c);
        Push(c, RandomBetween(std::min(x, y), std::max(x, y)));
        break;
    }
    case 13: {
        int32_t index = Pop(c);
        bool played = PlayFile(c, index);
        // Restoring the flags and clearing the envelopes after every play, failed or not, keeps
        // each play's settings from reaching the next one.
        p.flags = c->initialFlags;
        ClearEnvelope(&p.volumeEnv);
        ClearEnvelope(&p.pitchEnv);
        ClearEnvelope(&p.panEnv);
        if (!played)
            c->pc = kStopped;
        break;
    }
    case 14:
        p.pan = RangedPercentPop(c, -100, 100);
        p.flags |= kSndFlagPan;
        break;
    case 15:
        p.volumeMb = SndGainToMb(RangedPercentPop(c, 0, 100));
        p.flags |= kSndFlagVolume;
        break;
    case 16:
        p.pitch = RangedPercentPop(c, 20, 200);
        p.flags |= kSndFlagPitch;
        break;
    case 17: {
        int32_t m = Pop(c);
        // A 3D mode other than 0 is ignored once a pan has been set for this play.
        if (m >= 0 && m <= 2 && (m == 0 || !(p.flags & kSndFlagPan)))
            p.flags |= kMode3dBits[m];
        break;
    }
    case 18:
        // The value is range-checked and then discarded. It affects nothing but can still stop the
        // program.
        RangedPop(c, 0, 4);
        break;
    case 19: {
        int32_t n = Pop(c);
        p.loopMs = uint32_t(n);
        // A count of 0 means a plain loop, which is skipped for contexts created handleless. A
        // nonzero count sets a timed loop of that many milliseconds.
        if (n != 0 || !(c->initialFlags & kSndFlagHandleless))
            p.flags |= n ? kSndFlagTimedLoop : kSndFlagLoop;
        break;
    }
    case 20: {
        p.flags |= kSndFlagVolumeEnv | kSndFlagVolume;
        SndEnvPoint point{};
        // The level is popped first and the time second, so the program pushes the time before the
        // level. The pan and pitch envelopes follow the same order.
        point.mb = RangedPop(c, -10000, 0);
        point.timeMs = uint32_t(Pop(c));
        AppendPoint(&p.volumeEnv, point);
        break;
    }
    case 21: {
        p.flags |= kSndFlagPanEnv | kSndFlagPan;
        SndEnvPoint point{};
        point.ratio = RangedPercentPop(c, -100, 100);
        point.timeMs = uint32_t(Pop(c));
        AppendPoint(&p.panEnv, point);
        break;
    }
    case 22: {
        p.flags |= kSndFlagPitchEnv | kSndFlagPitch;
        SndEnvPoint point{};
        point.ratio = RangedPercentPop(c, 20, 200);
        point.timeMs = uint32_t(Pop(c));
        AppendPoint(&p.pitchEnv, point);
        break;
    }
    case 23:
        p.volumeMb = RangedPop(c, -10000, 0);
        p.flags |= kSndFlagVolume;
        break;
    case 24: {
        // Replaces the category bits with those of the category popped from the stack.
        p.flags = (p.flags & ~kSndFlagCategoryMask) | kSndFlagCategoryId;
        p.categoryId = uint32_t(Pop(c));
        p.flags |= SndCategoryGet(p.categoryId)->soundType & kSndFlagCategoryMask;
        break;
    }
    case 25:
        Push(c, SndGetMusicState());
        break;
    case 26: {
        int32_t index = Pop(c);
        // The three values under the index are popped and ignored.
        Pop(c);
        Pop(c);
        Pop(c);
        StartMusic(c, index);
        break;
    }
    case 27:
        if (c->sounds.count || c->music)
            return 500;  // this instruction again next time
        break;
    case 28: {
        int32_t b = Pop(c);
        int32_t& a = Top(c);
        a = a == b ? 1 : 0;
        break;
    }
    case 29:
        c->signal = Pop(c);
        // Stays raised until SndScriptPollSignal reads and clears it. A second signal before then
        // overwrites the value.
        c->signalPending = 1;
        break;
    case 30:
        Push(c, c->music && SndMusicIsActive(c->music) ? 1 : 0);
        break;
    case 31:
        SndMusicStopQueued();
        break;
    case 32:
        SndSetMusicState(Pop(c), 0);
        break;
    case 33:
        Push(c, int32_t(p.flags & kSndFlagRaised));
        break;
    case 34:
        Push(c, SndGetMusicState2());
        break;
    case 35: {
        uint32_t n = uint32_t(Pop(c));
        // The shift count uses the low five bits of n. For example, n = 33 tests bit 1.
        Push(c, int32_t((1u << (n & 31)) & uint32_t(SndGetMusicState2())));
        break;
    }
    case 36:
        p.flags |= kSndFlagMetering;
        break;
    case 37:
        SndInvokeCallback(uint32_t(Pop(c)));
        break;
    case 38:
        SndMusicFadeOutAll(std::min(uint32_t(Pop(c)), 3500u));
        break;
    case 39: {
        int32_t x = Pop(c), y = Pop(c), previous = Pop(c);
        // For example, with lo = 1, hi = 4, previous = 3 and r = 3, span is 2. If the second draw
        // gives 2, r becomes 5, which is above hi, so it wraps to 5 + 1 - 4 - 1 = 1.
        int32_t lo = std::min(x, y), hi = std::max(x, y);
        int32_t r = RandomBetween(lo, hi);
        if (r == previous) {
            // Another value of the range, drawn from those after previous,
            // wrapping past hi back to lo.
            int32_t span = int32_t(uint32_t(hi) - uint32_t(lo) - 1);
            r = int32_t(uint32_t(previous) + uint32_t(RandomBetween(1, std::max(span, 1))));
            if (r > hi)
                r = int32_t(uint32_t(r) + uint32_t(lo) - uint32_t(hi) - 1);
        }
        Push(c, r);
        break;
    }
    case 40: {
        int32_t b = Pop(c);
        int32_t& a = Top(c);
        a = a != b ? 1 : 0;
        break;
    }
    case 41: {
        int32_t group = Pop(c), level = Pop(c);
        uint32_t time = uint32_t(Pop(c));
        // A group outside the category table is ignored, and the level is clamped to 0..100
        // percent before scaling to a gain.
        if (group >= 0 && group < int32_t(kSndCategoryCount))
            SndFadeCategory(uint32_t(group), time, float(std::clamp(level, 0, 100)) * 0.01f);
        break;
    }
    case 42: {
        int32_t level = Pop(c);
        uint32_t time = uint32_t(Pop(c));
        SndOcclusionSetLevel(float(std::clamp(level, 0, 100)) * 0.01f, time);
        break;
    }
    case 43:
        p.range = float(Pop(c)) * 12.0f;
        break;
    case 44: {
        int32_t key = Pop(c), value = Pop(c);
        // Local to this context. Opcode 46 sets the engine-wide variable through SndSetVar
        // instead.
        SetVar(c, key, value);
        break;
    }
    case 45: {
        const ScriptVar* v = FindVar(c, Pop(c));
        Push(c, v ? v->value : 0);
        break;
    }
    case 46: {
        int32_t key = Pop(c), value = Pop(c);
        SndSetVar(uint32_t(key), value);
        break;
    }
    case 47:
        Push(c, SndGetVar(uint32_t(Pop(c))));
        break;
    default:
        ASSERT(false);  // the fetch refuses opcodes beyond the table
    }
    return kContinue;
}

void Prune(CScriptContext* c) {
    // Unordered removal moves the last handle into slot i, so i advances only past live sounds.
    for (uint32_t i = 0; i < c->sounds.count;) {
        if (SndIsActive(c->sounds[i])) {
            ++i;
            continue;
        }
        HandleClose(c->sounds[i]);
        c->sounds.RemoveAtUnordered(i);
    }
    if (c->music && !SndMusicIsActive(c->music)) {
        HandleClose(c->music);
        c->music = nullptr;
    }
}

}  // namespace

HSndScriptCode SndScriptCodeCreate(const wchar_t* name, HRiff riff) {
    ASSERT(name && riff);
    auto* code = new CScriptCode;
    uint32_t size = 0;
    if (const void* bytes = RiffFindChunk(riff, 2, &size)) {
        code->code.AddRange(static_cast<const uint8_t*>(bytes), size);
        // The appended end opcode means sequential execution never runs past the loaded bytes.
        code->code.Add(kOpEnd);  // a program that runs off its end stops
        RiffReleaseChunk(riff, 2);
    }
    if (const void* bytes = RiffFindChunk(riff, 1, &size)) {
        // Byte by byte: the chunk holds no alignment promise.
        const auto* b = static_cast<const uint8_t*>(bytes);
        // An odd last byte is ignored.
        for (uint32_t i = 0; i + 1 < size; i += 2)
            code->chars.Add(wchar_t(b[i] | b[i + 1] << 8));
        RiffReleaseChunk(riff, 1);
    }
    // The terminator keeps the split below from running off the end even when the chunk is missing
    // or unterminated, so there is always at least one string.
    code->chars.Add(0);
    for (uint32_t at = 0; at < code->chars.count;) {
        code->starts.Add(at);
        while (code->chars[at])
            ++at;
        ++at;
    }
    if (!FileNameToId(name)) {
        const wchar_t* cut = nullptr;
        for (const wchar_t* p = name; *p; ++p) {
            if (*p == L'\\' || *p == L'/')
                cut = p;
        }
        // Copying with a capacity that ends at the last separator leaves dir holding the text
        // before it.
        if (cut && uint32_t(cut - name) < kPathChars)
            StrCopyW(code->dir, name, uint32_t(cut - name) + 1);
    }
    return HandleCreate(code, "HSndScriptCode", kCodeKey, nullptr, nullptr);
}

HSndScriptContext SndScriptContextCreate(HSndScriptCode codeHandle, const float position[3], float range,
                                         uint32_t flags) {
    CScriptCode* code = CodeOf(codeHandle);
    ASSERT(code);
    auto* c = new CScriptContext;
    // The reference is held for the context's lifetime and released in its destructor.
    code->AddRef();
    c->code = code;
    for (int i = 0; i < 3; ++i)
        c->play.position[i] = position[i];
    c->play.range = range;
    // Only the caller's bits in this mask survive, and the effect category is always added.
    c->initialFlags = (flags & 0x8001A000u) | kSndCatEffect;
    c->play.flags = c->initialFlags;
    return HandleCreate(c, "HSndScriptContext", kContextKey, nullptr, nullptr);
}

uint32_t SndScriptRun(HSndScriptContext handle) {
    CScriptContext* c = ContextOf(handle);
    // Pruning runs before the bounds check, so a stopped context still releases finished sounds on
    // each call.
    Prune(c);
    const Array<uint8_t>& code = c->code->code;
    for (uint32_t n = 0; n < kRunLimit; ++n) {
        if (c->pc >= code.count)
            break;
        uint8_t op = code[c->pc];
        // An opcode beyond the table gets size 0, and the program then stops.
        uint32_t size = op < kOpcodeCount ? 1 + OperandSize(op) : 0;
        // An instruction whose operand would extend past the code stops the program instead of
        // reading past its end.
        if (!size || size > code.count - c->pc) {
            c->pc = kStopped;
            break;
        }
        uint32_t next = c->pc + size;
        uint32_t at = c->pc;
        uint32_t result = Execute(c, op, &code[at] + 1, &next);
        if (result != kContinue)
            return result;
        // Opcodes that stop the program set pc directly, and this check keeps that value from
        // being overwritten by next.
        if (c->pc != kStopped)
            c->pc = next;
        if (n + 1 == kRunLimit)
            c->pc = kStopped;  // a program that never waits ends here
    }
    // Returns 100 while anything started by the script remains, and 0 once nothing does.
    return c->sounds.count || c->music ? 100 : 0;
}

void SndScriptStop(HSndScriptContext handle, uint32_t fadeMs) {
    CScriptContext* c = ContextOf(handle);
    c->pc = kStopped;
    for (HSound h : c->sounds) {
        // Each sound is stopped with the fade and its handle closed. The program never resumes
        // unless SndScriptReset is called.
        SndStop(h, fadeMs);
        HandleClose(h);
    }
    c->sounds.Clear();
    HandleCloseIfSet(c->music);
    c->music = nullptr;
}

void SndScriptSetPosition(HSndScriptContext handle, const float position[3]) {
    CScriptContext* c = ContextOf(handle);
    // Also updates play.position, so sounds started later begin at the new position.
    for (int i = 0; i < 3; ++i)
        c->play.position[i] = position[i];
    for (HSound h : c->sounds)
        SndSetPosition(h, position);
}

void SndScriptSetVolume(HSndScriptContext handle, float gain) {
    CScriptContext* c = ContextOf(handle);
    // Applies only to sounds already playing. Later plays take their volume from the script.
    for (HSound h : c->sounds)
        SndSetVolume(h, gain);
    if (c->music)
        SndMusicSetVolume(c->music, gain);
}

void SndScriptSetVar(HSndScriptContext handle, int32_t key, int32_t value) { SetVar(ContextOf(handle), key, value); }

uint32_t SndScriptPollSignal(HSndScriptContext handle) {
    CScriptContext* c = ContextOf(handle);
    uint32_t pending = c->signalPending;
    c->signalPending = 0;
    return pending;
}

int32_t SndScriptGetSignal(HSndScriptContext handle) { return ContextOf(handle)->signal; }

float SndScriptGetLevel(HSndScriptContext handle) {
    for (HSound h : ContextOf(handle)->sounds) {
        // Returns the first nonzero level among the sounds, in list order, which changes as Prune
        // reorders the list.
        if (float level = SndGetLevel(h))
            return level;
    }
    return 0;
}

void SndScriptReset(HSndScriptContext handle) {
    CScriptContext* c = ContextOf(handle);
    CloseSounds(c);
    // Restarts the program from offset 0 with an empty stack and locals. Variables, play settings,
    // signal and the 3D mode taken from the first play are kept.
    c->pc = 0;
    c->depth = 0;
    std::fill(std::begin(c->stack), std::end(c->stack), 0);
    std::fill(std::begin(c->locals), std::end(c->locals), 0);
}

void SndScriptSeedRandom(uint32_t seed) { RandomSetSeed(&s_random, seed); }

uint32_t SndScriptTestStringCount(HSndScriptCode code) { return CodeOf(code)->starts.count; }
const wchar_t* SndScriptTestString(HSndScriptCode handle, uint32_t index) {
    CScriptCode* code = CodeOf(handle);
    return index < code->starts.count ? &code->chars[code->starts[index]] : nullptr;
}
uint32_t SndScriptTestPc(HSndScriptContext context) { return ContextOf(context)->pc; }
const SndPlayParams* SndScriptTestPlay(HSndScriptContext context) { return &ContextOf(context)->play; }
uint32_t SndScriptTestSoundCount(HSndScriptContext context) { return ContextOf(context)->sounds.count; }
HSound SndScriptTestSound(HSndScriptContext context, uint32_t index) {
    return ContextOf(context)->sounds[index];
}
bool SndScriptTestHasMusic(HSndScriptContext context) { return ContextOf(context)->music != nullptr; }
