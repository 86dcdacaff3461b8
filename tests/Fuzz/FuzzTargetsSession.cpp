// The game session: what the game server sends, taken by the real receive
// rows of every unit into the real client libraries, with the agent views
// and the game view with its windows alive, and the player's clicks and
// keys in between.
//
// An input is a script. Each step is a message of the game protocol, built
// from its row's own format with fields chosen toward their edges, or a
// time step, a reset (the session made again, as at a map change or a lost
// connection) or a user action on the windows open at that moment. The
// framework runs without a device: the windows' logic runs, nothing is
// drawn.
#include "FuzzSession.h"
#include "Fuzz.h"
#include "Agent.h"
#include "GcApi.h"
#include "GcConn.h"
#include "GcGame.h"
#include "GameServerEnterWorld.h"
#include "GdMsg.h"
#include "MsgChannel.h"
#include "MsgConn.h"
#include "MsgLocal.h"
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Row {
    uint32_t id;
    const MsgRecvRow* row;
};
std::vector<Row> s_rows;
CMsgConn* s_conn = nullptr;
std::vector<uint8_t> s_pristine;

void SetUpSession() {
    GcGameRegister();
    // The channel is held for the process: every row of every unit.
    CMsgChannel* channel = MsgChannelAcquire(kMsgProtocolGame, kMsgSideClient, nullptr);
    if (!channel) {
        fprintf(stderr, "fuzz: the game protocol has no channel\n");
        return;
    }
    for (uint32_t id = 0; id < 0x10000; ++id)
        if (const MsgRecvRow* row = MsgChannelRecvRow(channel, id))
            s_rows.push_back({id, row});
    // The game connection is the server layer's own, made as when the
    // socket connects; its stream is handed to the parser deciphered.
    GcConnectPayload payload = {};
    for (uint32_t i = 0; i < sizeof payload.key; ++i)
        payload.key[i] = uint8_t(i + 1);
    void* slot = nullptr;
    GcGameChannel(kGcNotifyConnected, nullptr, sizeof payload, &payload, &slot);
    s_conn = GcGetGameConnection();
    if (s_conn) {
        auto* bytes = reinterpret_cast<uint8_t*>(s_conn);
        s_pristine.assign(bytes, bytes + sizeof(CMsgConn) + s_conn->recordSize);
    }
    FuzzSessionSetUp();
    if (getenv("VT_FUZZ_SESSION_TRACE"))
        fprintf(stderr, "game-session: %zu receive rows\n", s_rows.size());
}

// ---- The script's reader ----

struct Script {
    const uint8_t* data;
    size_t size;
    uint32_t Byte() { return FuzzTakeByte(&data, &size); }
    uint32_t Word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= Byte() << (8 * i);
        return v;
    }
};

// A value of a field of `bytes` bytes, toward its edges: the ends of its
// range and of the signed one, the ids the session handed out, powers of
// two, and small numbers.
uint32_t EdgeValue(Script* s, uint32_t bytes) {
    const uint32_t max = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    const uint32_t pick = s->Byte();
    uint32_t v;
    switch (pick & 15) {
    case 0: v = 0; break;
    case 1: v = 1; break;
    case 2: v = max; break;
    case 3: v = max - 1; break;
    case 4: v = max >> 1; break;          // the signed largest
    case 5: v = (max >> 1) + 1; break;    // the signed smallest
    case 6: v = 1u << (s->Byte() & 31); break;
    case 7: v = (1u << (s->Byte() & 31)) + 1; break;
    case 8:
    case 9: v = pick >> 4; break;         // small: counts, kinds, slots
    case 10: v = s->Byte(); break;
    case 11: v = 0x10000 + (pick >> 4); break;
    case 12: v = FuzzSessionId(pick >> 4); break;  // an id the session knows
    default: v = s->Word(); break;
    }
    return v & max;
}

void Put(std::vector<uint8_t>* out, uint32_t value, uint32_t bytes) {
    for (uint32_t k = 0; k < bytes; ++k)
        out->push_back(uint8_t(value >> (8 * k)));
}

// n raw bytes, four at a time toward their edges.
void PutRaw(Script* s, std::vector<uint8_t>* out, uint32_t n) {
    for (uint32_t k = 0; k < n; k += 4)
        Put(out, EdgeValue(s, 4), n - k < 4 ? n - k : 4);
}

// Text units: plain letters, the encoded form's words (a string id, the
// parameter markers), zeros, or the input's own.
void PutText(Script* s, std::vector<uint8_t>* out, uint32_t units) {
    const uint32_t style = s->Byte() & 3;
    for (uint32_t u = 0; u < units; ++u) {
        uint32_t unit;
        switch (style) {
        case 0: unit = 'A' + u % 26; break;
        case 1: unit = u == 0 ? 0x100 + (s->Byte() & 0xFF) : (u & 1 ? 0x101 : 0x10A); break;
        case 2: unit = FuzzSessionTextUnit(s->Byte()); break;
        default: unit = s->Byte() | s->Byte() << 8; break;
        }
        Put(out, unit, 2);
    }
}

// The wire form of one message of the row: its id, then each field in
// format order. Counts and lengths stay in their limits but for a rare
// one past them, which the connection must refuse.
void BuildMessage(Script* s, const Row& r, std::vector<uint8_t>* out) {
    const uint32_t* format = r.row->format;
    Put(out, r.id, 2);
    uint32_t counted = 0;
    uint32_t repeats = 0, groupStart = 0, done = 0;
    for (uint32_t i = 1; i < r.row->wordCount; ++i) {
        const uint32_t code = format[i];
        const uint32_t kind = MsgFieldKindOf(code), shift = MsgFieldShiftOf(code), p = MsgFieldParamOf(code);
        switch (kind) {
        case kMsgKindU32:
            Put(out, EdgeValue(s, 4), 4);
            break;
        case kMsgKindWords1:
        case kMsgKindWords2:
        case kMsgKindWords3:
            for (uint32_t w = 0; w < kind; ++w)
                Put(out, EdgeValue(s, 4), 4);
            break;
        case kMsgKindInt:
        case kMsgKindInt2:
            Put(out, EdgeValue(s, p), p);
            break;
        case kMsgKindBytes:
        case kMsgKindBytes2:
            PutRaw(s, out, p);
            break;
        case kMsgKindCount: {
            uint32_t count;
            switch (s->Byte() & 7) {
            case 0: count = 0; break;
            case 1: count = 1; break;
            case 2: count = p; break;
            case 3: count = p + 1; break;  // past the limit: refused
            default: count = p ? s->Byte() % (p + 1) : 0; break;
            }
            Put(out, count, 2);
            counted = count << shift;
            break;
        }
        case kMsgKindArray:
        case kMsgKindArray2:
            PutRaw(s, out, counted);
            break;
        case kMsgKindWstr: {
            uint32_t units;
            switch (s->Byte() & 3) {
            case 0: units = 0; break;
            case 1: units = p ? p - 1 : 0; break;
            default: units = p ? s->Byte() % p : 0; break;
            }
            Put(out, units, 2);
            PutText(s, out, units);
            break;
        }
        case kMsgKindRepeat:
            repeats = p ? s->Byte() % (p + 1) : 0;
            out->push_back(uint8_t(repeats));
            groupStart = i + 1;
            if (!repeats)
                return;
            continue;
        default:
            return;
        }
        if (i + 1 == r.row->wordCount && repeats && ++done < repeats)
            i = groupStart - 1;
    }
}

// The bytes through the connection's parser, as the socket would hand
// them over once deciphered. False when the connection fails on them: a
// format broken, or a handler that refused the message.
// VT_FUZZ_SESSION_TRACE=1 prints each step of a script as it runs: what
// a finding's input did, for the unit test that keeps it.
const bool s_trace = getenv("VT_FUZZ_SESSION_TRACE") != nullptr;

// Each line ends with the heap's live bytes before the step: two runs of
// one input side by side show the step after which memory stays behind.
void Trace(const char* what, const std::vector<uint8_t>& bytes) {
    if (!s_trace)
        return;
    fprintf(stderr, "%s", what);
    for (uint8_t b : bytes)
        fprintf(stderr, " %02x", b);
    fprintf(stderr, " (live %zu)\n", FuzzHeapLive());
}

// VT_FUZZ_SESSION_STEP_MS=N makes a step (a message, a time step, an
// action) that runs over N ms a hang finding. The session's own making and
// taking down (about a second on a quiet machine, several on a loaded one)
// is no step: the fuzzer's own bound covers the whole input. The tests'
// check sets none, so that no outcome there turns on the machine's speed.
const uint32_t s_stepMs = uint32_t(strtoul(getenv("VT_FUZZ_SESSION_STEP_MS") ? getenv("VT_FUZZ_SESSION_STEP_MS") : "0",
                                           nullptr, 10));

struct StepClock {
    LARGE_INTEGER start;
    StepClock() { QueryPerformanceCounter(&start); }
    void Check(const char* what) const {
        if (!s_stepMs)
            return;
        LARGE_INTEGER now, frequency;
        QueryPerformanceCounter(&now);
        QueryPerformanceFrequency(&frequency);
        const double ms = double(now.QuadPart - start.QuadPart) * 1000.0 / double(frequency.QuadPart);
        if (ms > s_stepMs) {
            char detail[96];
            snprintf(detail, sizeof detail, "a step (%s) ran %.0f ms, over %u ms", what, ms, unsigned(s_stepMs));
            FuzzReportFinding("hang", detail);
        }
    }
};

bool Deliver(const std::vector<uint8_t>& bytes) {
    CMsgConn* c = s_conn;
    c->reader.next = bytes.data();
    c->reader.end = bytes.data() + bytes.size();
    uint32_t ok = MsgConnParse(c, nullptr);
    c->reader.next = c->reader.end = nullptr;
    return ok != 0;
}

void FreshConnection() {
    memcpy(static_cast<void*>(s_conn), s_pristine.data(), s_pristine.size());
    s_conn->state = 2;  // established
    AgSetConnection(s_conn);
}

// The gadget text of 0x10E is kept across connections until a 0x10F
// (bounded by kGdMsgTextMax): an input's end closes it, as the next input
// is no continuation of this one.
void EndGadgetText() {
    if (!GdMsgTextLength())
        return;
    static const uint8_t kZeros[64] = {};
    for (const Row& r : s_rows) {
        if (r.id != 0x10F)
            continue;
        Script zeros = {kZeros, sizeof kZeros};
        std::vector<uint8_t> message;
        BuildMessage(&zeros, r, &message);
        Deliver(message);
    }
}

// One message of the row id from words in the game double's word form: a
// scalar field takes a word, a pair or triple as many, raw bytes a pointer
// (0: zeros), a text a pointer to its units (0: none), a count its number
// and then a pointer to its elements; a repeated group is sent empty.
bool BuildFromWords(uint32_t id, const uintptr_t* words, size_t count, std::vector<uint8_t>* out) {
    const Row* r = nullptr;
    for (const Row& row : s_rows)
        if (row.id == id)
            r = &row;
    if (!r)
        return false;
    const uintptr_t* w = words;
    auto next = [&]() -> uintptr_t { return w < words + count ? *w++ : 0; };
    auto raw = [&](const void* from, uint32_t n) {
        const auto* bytes = static_cast<const uint8_t*>(from);
        for (uint32_t k = 0; k < n; ++k)
            out->push_back(bytes ? bytes[k] : 0);
    };
    Put(out, id, 2);
    uint32_t counted = 0;
    for (uint32_t i = 1; i < r->row->wordCount; ++i) {
        const uint32_t code = r->row->format[i];
        const uint32_t kind = MsgFieldKindOf(code), shift = MsgFieldShiftOf(code), p = MsgFieldParamOf(code);
        switch (kind) {
        case kMsgKindU32:
            Put(out, uint32_t(next()), 4);
            break;
        case kMsgKindWords1:
        case kMsgKindWords2:
        case kMsgKindWords3:
            for (uint32_t k = 0; k < kind; ++k)
                Put(out, uint32_t(next()), 4);
            break;
        case kMsgKindInt:
        case kMsgKindInt2:
            Put(out, uint32_t(next()), p);
            break;
        case kMsgKindBytes:
        case kMsgKindBytes2:
            raw(reinterpret_cast<const void*>(next()), p);
            break;
        case kMsgKindCount: {
            const uint32_t count = uint32_t(next());
            Put(out, count, 2);
            counted = count << shift;
            break;
        }
        case kMsgKindArray:
        case kMsgKindArray2:
            raw(reinterpret_cast<const void*>(next()), counted);
            break;
        case kMsgKindWstr: {
            const auto* text = reinterpret_cast<const wchar_t*>(next());
            const uint32_t units = text ? uint32_t(wcslen(text)) : 0;
            Put(out, units, 2);
            for (uint32_t u = 0; u < units; ++u)
                Put(out, text[u], 2);
            break;
        }
        case kMsgKindRepeat:
            out->push_back(0);
            return true;
        default:
            return false;
        }
    }
    return true;
}

// What the local servers send when they enter the player into a mission
// map, as the session's start: the map's info, the player's record, agent
// and control, its profession, its party of one with its hero (in the
// hero pool, activated with its agent, in the party), another player who
// asks for a trade, and a vendor's sell and trade pages. Then the windows
// open. Each session starts so, the first and those after a reset.
void EnterWorld() {
    static const wchar_t kOwnName[] = L"Kestrel", kTraderName[] = L"Trader";
    GameServerWorld own;
    own.player = FuzzSessionId(0);
    own.agent = FuzzSessionId(1);
    own.map = FuzzSessionId(2);
    own.name = kOwnName;
    GameServerWorld trader = own;
    trader.player = FuzzSessionId(8);
    trader.agent = FuzzSessionId(12);
    trader.x += 60;
    trader.name = kTraderName;
    constexpr uint32_t kOwnParty = 1, kHero = 1, kHeroAgent = 30, kHeroLevel = 20, kGuarding = 1;
    constexpr uint32_t kSellPage = 11, kTradeBuyPage = 12;
    const std::vector<std::vector<uintptr_t>> script = {
        own.MapInfo(),
        own.Player(),
        own.AgentCreation(),
        own.Control(3),
        {0xB8, own.agent, 1, 0, 0},
        {0x1D7, kOwnParty},
        {0x1D0, kOwnParty, own.player, 0},
        {0x1D8, kOwnParty},
        {0x1B7, kOwnParty, own.player},
        {0x73, kHero, kHeroLevel, 0, 0, 0, 0, 0, 0},
        {0x72, kHero, kHeroAgent, 0, kGuarding},
        {0x1C7, kOwnParty, own.player, kHeroAgent, kHero, 0},
        trader.Player(),
        trader.AgentCreation(),
        {0x00, trader.agent},
        {0xC9, kSellPage, 0, 0},
        {0xC9, kTradeBuyPage, 0, 0},
    };
    std::vector<uint8_t> message;
    for (const std::vector<uintptr_t>& words : script) {
        message.clear();
        const uint32_t id = uint32_t(words[0]);
        if (!BuildFromWords(id, words.data() + 1, words.size() - 1, &message) ||
            !Deliver(message)) {
            fprintf(stderr, "fuzz: the session's entry message %04x was not taken\n", unsigned(id));
            return;
        }
    }
    FuzzSessionOpenWindows();
}

void StartSession() {
    FuzzSessionBegin();
    FreshConnection();
    EnterWorld();
}

void RestartSession() {
    FuzzSessionReset();
    FreshConnection();
    EnterWorld();
}

// The reason the game connection gives when the server drops it in play.
constexpr uint32_t kLostDuringPlay = 7;

void RunSession(const uint8_t* data, size_t size) {
    if (!s_conn || s_rows.empty())
        return;
    Script s = {data, size};
    Trace("begin", {});
    StartSession();
    std::vector<uint8_t> message;
    uint32_t steps = 0;
    while (s.size && steps++ < 256) {
        const uint32_t op = s.Byte();
        if (op < 0xC0) {
            const uint32_t index = (op | s.Byte() << 8) % uint32_t(s_rows.size());
            message.clear();
            BuildMessage(&s, s_rows[index], &message);
            Trace("message", message);
            const StepClock clock;
            const bool delivered = Deliver(message);
            clock.Check("a message");
            if (!delivered) {
                // The client drops a connection that fails, and the map
                // client tells the screen manager that it was lost during
                // play; the session starts again, as after a new entry.
                FuzzSessionLoseConnection(kLostDuringPlay);
                RestartSession();
            }
        } else if (op < 0xD0) {
            const uint32_t ms = 1 + s.Byte() * 8;
            Trace(("step " + std::to_string(ms)).c_str(), {});
            const StepClock clock;
            FuzzSessionStep(ms);
            clock.Check("a time step");
        } else if (op < 0xD4) {
            Trace("reset", {});
            RestartSession();
        } else {
            const uint32_t what = s.Byte(), which = s.Byte(), more = s.Byte();
            Trace("act", {uint8_t(what), uint8_t(which), uint8_t(more)});
            const StepClock clock;
            FuzzSessionAct(what, which, more);
            clock.Check("an action");
        }
    }
    EndGadgetText();
    FuzzSessionEnd();
    Trace("end", {});
}

// Every row's message with its fields at zero (as many zero bytes as its
// fields take, measured by building it), a quarter of the rows in each
// seed, a time step after every eight and a few clicks and keys at the end.
void SeedSession(std::vector<FuzzBytes>* out) {
    static const uint8_t kZeros[4096] = {};
    for (uint32_t quarter = 0; quarter < 4; ++quarter) {
        FuzzBytes seed;
        uint32_t n = 0;
        for (size_t i = quarter; i < s_rows.size(); i += 4) {
            Script zeros = {kZeros, sizeof kZeros};
            std::vector<uint8_t> built;
            BuildMessage(&zeros, s_rows[i], &built);
            // The two bytes name the row modulo the row count; the first
            // must stay below the other steps' codes.
            uint32_t v = uint32_t(i);
            while ((v & 0xFF) >= 0xC0 && v < 0x10000)
                v += uint32_t(s_rows.size());
            seed.push_back(uint8_t(v));
            seed.push_back(uint8_t(v >> 8));
            seed.insert(seed.end(), sizeof kZeros - zeros.size, 0);
            if (++n % 8 == 0) {
                seed.push_back(0xC0);
                seed.push_back(2);
            }
        }
        for (uint8_t act : {0x00, 0x01, 0x03}) {
            seed.push_back(0xE0);
            seed.push_back(act);
            seed.push_back(uint8_t(quarter * 11));
            seed.push_back(uint8_t(quarter));
        }
        out->push_back(seed);
    }
}

const FuzzWord kNoWords[] = {{}};

// Each input is checked for memory left behind: a stopped framework and the
// material tables go back to their first size once empty, so that a
// session's own making and taking down leaves nothing that depends on
// where its records lay.
FuzzRegistration s_session({"game-session", RunSession, SeedSession, kNoWords, 16384, SetUpSession, false, 20});

}  // namespace
