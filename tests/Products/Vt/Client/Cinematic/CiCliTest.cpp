#include "AvApi.h"
#include "AvCharScript.h"
#include "AvManager.h"
#include "ChCliViewTestSupport.h"
#include "CiCliTestSupport.h"
#include "CinematicMsg.h"
#include "DnApi.h"
#include "GameMsg.h"
#include "GameMsgRecvRow.h"
#include "TextApi.h"
#include <algorithm>
#include <functional>

// The cinematic client from its messages: chunks, the begin and end of a
// cinematic, its replacement and the frame by frame camera. Messages go
// through the rows the cinematic unit registered, as the game connection
// hands them on.

namespace {

std::wstring Encoded(uint32_t id) {
    return reinterpret_cast<const wchar_t*>(TextEncodeString(id));
}
std::string Narrow(const std::wstring& text) {
    return CiCliHeard::Narrow(reinterpret_cast<const uint16_t*>(text.c_str()));
}

using Lines = std::vector<std::string>;

// One field of a record: a number or a text.
struct Field {
    uint32_t value = 0;
    const wchar_t* text = nullptr;
    Field(uint32_t v) : value(v) {}
    Field(int v) : value(uint32_t(v)) {}
    Field(const wchar_t* t) : text(t) {}
};

// Builds the record of a server message of the cinematic unit and hands it
// to the row's routine; a byte array follows its count as bytes.
void Deliver(uint32_t id, std::initializer_list<Field> fields, const uint8_t* bytes = nullptr) {
    const MsgRecvRow* row = GameMsgFindRecvRow("CinematicMsg", id);
    ASSERT_TRUE(row) << id;
    std::vector<uint8_t> record(GameMsgRecordSize(row->format, row->wordCount));
    memcpy(record.data(), &id, 4);
    uint32_t n = 1;
    for (const Field& f : fields) {
        uint8_t* at = record.data() + GameMsgFieldOffset(row->format, row->wordCount, n);
        if (f.text) {
            // A text longer than its field fills the field whole, with no
            // terminator: the longest a server can send.
            const uint32_t capacity = row->format[n] >> 8;
            for (uint32_t i = 0; f.text[i] && i < capacity; ++i) {
                const uint16_t c = uint16_t(f.text[i]);
                memcpy(at + 2 * i, &c, 2);
            }
        } else {
            memcpy(at, &f.value, 4);
        }
        ++n;
    }
    if (bytes) {
        uint32_t count;
        memcpy(&count, record.data() + 4, 4);
        memcpy(record.data() + 8, bytes, count);
    }
    row->handler(record.data(), nullptr);
}

// The script in chunks of at most 1024 bytes, then the empty chunk.
void Send(const std::vector<uint8_t>& script) {
    for (size_t at = 0; at < script.size(); at += 1024) {
        const uint32_t n = uint32_t(std::min<size_t>(1024, script.size() - at));
        Deliver(0x106, {n}, script.data() + at);
    }
    Deliver(0x106, {0});
}

// One wait of 3 s in section 0.
std::vector<uint8_t> WaitScript() {
    CinematicScriptWriter w;
    w.Wait(0, 3000);
    return w.bytes;
}

class CiCli : public CiCliTest {
protected:
    // Sends, begins and starts section 0 of the script.
    void Run(const std::vector<uint8_t>& script) {
        Send(script);
        Deliver(0x105, {});
        Deliver(0x102, {0});
        ASSERT_EQ((Lines{"camera", "begin 1"}), CiCliHeard::Take());
    }
    static uint32_t Frame(float seconds) {
        float camera[3], lookAt[3], fov = 0;
        uint32_t flags = 0xFF;
        CiCliUpdateCamera(camera, lookAt, seconds, &fov, &flags);
        return flags;
    }
    // Whether the client and the modules it drives are in cinematic mode.
    static void ExpectMode(bool on) {
        EXPECT_EQ(on, AvIsCinematic());
        EXPECT_EQ(on ? 1u : 0u, DnIsSuspended());
    }
};

}  // namespace

TEST_F(CiCli, ChunksBuildOneScript) {
    CinematicScriptWriter w;
    for (uint32_t i = 0; i < 300; ++i)
        w.Wait(0, i, 1000 + i);
    ASSERT_GT(w.bytes.size(), 3000u);
    Send(w.bytes);
    ASSERT_TRUE(CiCliIsCinematicActive());
    ASSERT_EQ(300u, Script()->commands.count);
    EXPECT_EQ(1299u, Script()->commands[299].words[4]);
    EXPECT_EQ(0u, Context()->chunks.count);
    EXPECT_EQ(0, log.Count(L"Invalid cinematic script received"));
    // Loaded, not begun.
    EXPECT_EQ(0u, CinematicScriptGetFlags(Script()) & kCinematicBegun);
    ExpectMode(false);
}

// Chunks larger than the message's (the routine takes up to 0x4000).
TEST_F(CiCli, LargeChunksBuildOneScript) {
    CinematicScriptWriter w;
    for (uint32_t i = 0; i < 2977; ++i)
        w.Wait(0, i, i);
    for (int i = 0; i < 3; ++i)
        w.Command(28, 0, 0);
    w.Short(10, 0, 0, 0xBEEF);
    ASSERT_EQ(32778u, w.bytes.size());
    CiCliOnMsg106(0x4000, w.bytes.data());
    CiCliOnMsg106(0x4000, w.bytes.data() + 0x4000);
    CiCliOnMsg106(10, w.bytes.data() + 0x8000);
    CiCliOnMsg106(0, nullptr);
    ASSERT_TRUE(CiCliIsCinematicActive());
    ASSERT_EQ(2981u, Script()->commands.count);
    EXPECT_EQ(0xBEEFu, Script()->commands[2980].words[4]);
    EXPECT_EQ(2976u, Script()->commands[2976].words[4]);
    EXPECT_EQ(0, log.Count(L"Invalid cinematic script received"));
}

TEST_F(CiCli, AnEmptyChunkReachesItsRoutineWithCountZero) {
    Deliver(0x106, {0});
    ASSERT_TRUE(CiCliIsCinematicActive());
    EXPECT_EQ(0u, Script()->commands.count);
    EXPECT_EQ(1, log.Count(L"Invalid cinematic script received", 2));
}

// Past 1 MiB the rest of the script's chunks are dropped; the script builds
// from what was held, as a truncated one.
TEST_F(CiCli, TheChunkBufferIsCapped) {
    CinematicScriptWriter w(false);
    while (w.bytes.size() < kCiCliChunkMax + 2 * 0x4000)
        w.Wait(0, 0, 5);
    for (size_t at = 0; at + 0x4000 <= w.bytes.size(); at += 0x4000)
        CiCliOnMsg106(0x4000, w.bytes.data() + at);
    EXPECT_EQ(kCiCliChunkMax, Context()->chunks.count);
    EXPECT_EQ(1, log.Count(L"CiCliOnMsg106(): a chunk of 16384 bytes would take the script past 1048576 bytes", 2));
    CiCliOnMsg106(0, nullptr);
    ASSERT_TRUE(CiCliIsCinematicActive());
    // 1 flag byte and 104,857 commands of 10 bytes; 5 bytes of the next.
    EXPECT_EQ(104857u, Script()->commands.count);
    EXPECT_EQ(1, log.Count(L"Invalid cinematic script received", 2));
    // The next script starts afresh.
    CiCliOnMsg106(uint32_t(WaitScript().size()), WaitScript().data());
    CiCliOnMsg106(0, nullptr);
    EXPECT_EQ(1u, Script()->commands.count);
}

// A new cinematic while one is loaded or running: logged, the old one ends
// with notice.
TEST_F(CiCli, ANewCinematicReplacesTheOneHeld) {
    // What the context holds afterwards.
    enum After { kNone, kEmpty, kBegun };
    static const struct {
        const char* name;
        bool begun;
        std::function<void()> message;
        Lines heard;
        After after;
    } kCases[] = {
        {"a second empty chunk", false, [] { Deliver(0x106, {0}); }, {"end"}, kEmpty},
        {"a chunk while loaded", false, [] { Deliver(0x106, {1}, WaitScript().data()); }, {"end"}, kNone},
        {"a chunk while running", true, [] { Deliver(0x106, {1}, WaitScript().data()); }, {"end"}, kNone},
        {"0x103 while loaded", false, [] { Deliver(0x103, {0}); }, {"end", "camera", "begin 0"}, kBegun},
        {"0x103 while running", true, [] { Deliver(0x103, {1}); }, {"end", "camera", "begin 0", "skippable"}, kBegun},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CiCliReset();
        Send(WaitScript());
        if (c.begun)
            Deliver(0x105, {});
        CiCliHeard::Take();
        log.Clear();
        c.message();
        EXPECT_EQ(c.heard, CiCliHeard::Take());
        EXPECT_EQ(1, log.Count(L"Cinematic already running (map #0)", 0));
        ExpectMode(c.after == kBegun);
        EXPECT_EQ(c.after != kNone, CiCliIsCinematicActive());
        if (c.after != kNone)
            EXPECT_EQ(0u, Script()->commands.count);
    }
}

// After 0x107 the cinematic lasts until its last pending event; after 0x100
// it ends on the next frame. Either ends with notice.
TEST_F(CiCli, TheEndRequestWaitsForTheLastEventAndTheCutDoesNot) {
    Run(WaitScript());
    ExpectMode(true);
    Deliver(0x107, {});
    EXPECT_EQ(0u, Frame(1.0f) & kCiCliCameraEnded);
    EXPECT_EQ(0u, Frame(1.5f) & kCiCliCameraEnded);
    EXPECT_TRUE(CiCliIsCinematicActive());
    EXPECT_TRUE(CiCliHeard::Take().empty());
    EXPECT_EQ(kCiCliCameraEnded, Frame(1.0f) & kCiCliCameraEnded);
    EXPECT_FALSE(CiCliIsCinematicActive());
    EXPECT_EQ(Lines{"end"}, CiCliHeard::Take());
    ExpectMode(false);

    Run(WaitScript());
    Deliver(0x100, {});
    EXPECT_TRUE(CiCliIsCinematicActive());
    EXPECT_EQ(kCiCliCameraEnded, Frame(0.01f) & kCiCliCameraEnded);
    EXPECT_FALSE(CiCliIsCinematicActive());
    EXPECT_EQ(Lines{"end"}, CiCliHeard::Take());
    ExpectMode(false);
}

// The game end ends a cinematic without notice and drops the chunks held.
TEST_F(CiCli, TheResetEndsWithoutNotice) {
    Run(WaitScript());
    CiCliReset();
    EXPECT_FALSE(CiCliIsCinematicActive());
    EXPECT_TRUE(CiCliHeard::Take().empty());
    ExpectMode(false);

    CiCliOnMsg106(3, WaitScript().data());
    CiCliReset();
    EXPECT_EQ(0u, Context()->chunks.count);
    CiCliOnMsg106(0, nullptr);
    EXPECT_EQ(0u, Script()->commands.count);
}

TEST_F(CiCli, TheResponseIsSentOnlyWhileACinematicRuns) {
    CiCliSendResponse();
    EXPECT_EQ(0, log.Count(L"message 0x69 dropped"));
    Run(WaitScript());
    CiCliSendResponse();
    EXPECT_EQ(1, log.Count(L"CinematicMsgSend69(): no game connection, message 0x69 dropped"));
}

// A server's script whose group repeats itself twice at time 0, 255 times
// over, keeps events due however many run: each frame runs a bounded share
// of them with one line for what it dropped and one for what it left, and
// the cut still ends the cinematic on the next frame.
TEST_F(CiCli, ARunawayRepeatCostsEachFrameABoundedShare) {
    CinematicScriptWriter w;
    w.Repeat(0, 0, 3, 255).Repeat(0, 0, 3, 255);
    Run(w.bytes);
    for (int frame = 1; frame <= 2; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(0u, Frame(0.0f) & kCiCliCameraEnded);
        EXPECT_EQ(frame, log.Count(L"CinematicScriptAdvance(): 4096 events run in one frame", 2));
        EXPECT_EQ(frame, log.Count(L"repeated events dropped at 4096 pending events", 2));
        EXPECT_EQ(2 * frame, log.Count(L"CinematicScriptAdvance(): ", 2));
        EXPECT_LE(Script()->events.count, CiScript::kEventMax);
        EXPECT_TRUE(CinematicScriptHasPendingEvents(Script()));
    }
    Deliver(0x100, {});
    EXPECT_EQ(kCiCliCameraEnded, Frame(0.01f) & kCiCliCameraEnded);
    EXPECT_FALSE(CiCliIsCinematicActive());
    EXPECT_EQ(Lines{"end"}, CiCliHeard::Take());
}

// Messages that come only with a script are logged and ignored without one.
TEST_F(CiCli, MessagesWithoutAScriptAreIgnored) {
    static const struct {
        uint32_t id;
        std::vector<Field> fields;
        const wchar_t* line;
    } kCases[] = {
        {0x102, {1}, L"CiCliOnMsg102(): no cinematic script"},
        {0x104, {3, 40, L"Ann"}, L"CiCliOnMsg104(): no cinematic script"},
        {0x105, {}, L"CiCliOnMsg105(): no cinematic script"},
        {0x107, {}, L"CiCliOnMsg107(): no cinematic script"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        log.Clear();
        switch (c.fields.size()) {
        case 0: Deliver(c.id, {}); break;
        case 1: Deliver(c.id, {c.fields[0]}); break;
        default: Deliver(c.id, {c.fields[0], c.fields[1], c.fields[2]});
        }
        EXPECT_EQ(1, log.Count(c.line, 2));
        EXPECT_FALSE(CiCliIsCinematicActive());
        EXPECT_TRUE(CiCliHeard::Take().empty());
        ExpectMode(false);
    }
    // 0x100 and 0x101 without a script do nothing.
    Deliver(0x100, {});
    Deliver(0x101, {1, 2});
    EXPECT_TRUE(CiCliHeard::Take().empty());
}

// 0x101 reaches the UI only once the script has begun; 0x104 binds with the
// message's fields.
TEST_F(CiCli, BytesAndBindingsReachTheScript) {
    Send(WaitScript());
    Deliver(0x101, {1, 2});
    EXPECT_TRUE(CiCliHeard::Take().empty());
    Deliver(0x104, {6, 0x1234, L"Mira Vane"});
    const CiScript::CCharToken* c = CiScriptFindCharacter(Script(), 6);
    ASSERT_TRUE(c);
    EXPECT_EQ(0x1234u, c->agent);
    EXPECT_STREQ(L"Mira Vane", CiScriptPoolString(Script(), c->name));
    Deliver(0x105, {});
    CiCliHeard::Take();
    Deliver(0x101, {200, 7});
    EXPECT_EQ(Lines{"bytes 200 7"}, CiCliHeard::Take());
    // A second begin is refused.
    Deliver(0x105, {});
    EXPECT_EQ(1, log.Count(L"CiCliOnMsg105(): the cinematic has begun already", 2));
    EXPECT_TRUE(CiCliHeard::Take().empty());
}

// The subtitles name the speaker as a plain text argument: a binding (0x104)
// whose name holds a character below U+000A is refused with a line, and the
// token keeps the binding it had.
TEST_F(CiCli, ABindingWithANameATextArgumentCannotCarryIsRefused) {
    Send(WaitScript());
    Deliver(0x104, {6, 0x1234, L"Mira"});
    const std::wstring inside = std::wstring(L"Mi") + wchar_t(1) + L"ra";
    const std::wstring first = std::wstring(1, wchar_t(9)) + L"Ona";
    for (const std::wstring& name : {inside, first}) {
        SCOPED_TRACE(int(name.size()));
        log.Clear();
        Deliver(0x104, {6, 0x5678, name.c_str()});
        EXPECT_EQ(1, log.Count(L"CiCliOnMsg104(): token 6: the name holds a character below U+000A", 2));
        const CiScript::CCharToken* c = CiScriptFindCharacter(Script(), 6);
        ASSERT_TRUE(c);
        EXPECT_EQ(0x1234u, c->agent);
        EXPECT_STREQ(L"Mira", CiScriptPoolString(Script(), c->name));
        EXPECT_TRUE(CiCliHeard::Take().empty());
    }
}

// ---- With agents and character views ------------------------------------------

namespace {

class CiCliViews : public ChCliViewTest {
protected:
    LogLines log;

    void SetUp() override {
        ChCliViewTest::SetUp();
        CiCliHeard::Start();
    }
    void TearDown() override {
        CiCliReset();
        CiCliHeard::Stop();
        ChCliViewTest::TearDown();
    }
    static CinematicScript* Script() {
        return static_cast<CiCliContext*>(PropGet(kPropSlotCinematic))->script;
    }
};

}  // namespace

// Every character the script bound becomes opaque again when it goes, also
// one whose token was bound again to another agent.
TEST_F(CiCliViews, TheEndResetsEveryBoundCharacter) {
    MakeAgent(10, 0, 0);
    MakeAgent(11, 50, 0);
    MakeAgent(12, 100, 0);
    Send(WaitScript());
    Deliver(0x104, {0, 10, L"A"});
    Deliver(0x104, {0, 11, L"B"});
    Deliver(0x104, {7, 12, L"C"});
    EXPECT_EQ(11u, CiScriptFindCharacter(Script(), 0)->agent);
    ChCliHeard::lines.clear();
    CiCliReset();
    std::vector<std::string> lines = ChCliHeard::lines;
    for (const char* agent : {"view 10: op 7", "view 11: op 7", "view 12: op 7"})
        EXPECT_EQ(1, std::count(lines.begin(), lines.end(), agent)) << agent;
}

// The one agent of type 5 is the cinematic agent while it is in the world.
TEST_F(CiCliViews, TheCinematicAgentIsKnownWhileItIsThere) {
    EXPECT_EQ(0u, CiCliGetCinematicAgent());
    MakeAgent(40, 10, 10, 5);
    AgNotifyFlush();
    EXPECT_EQ(40u, CiCliGetCinematicAgent());
    AgRemoveAll(1);
    EXPECT_EQ(0u, CiCliGetCinematicAgent());
}

// A look-at key on a character aims at its view, lowered by three quarters
// of its radius; an unknown token is logged and retried.
TEST_F(CiCliViews, LookAtKeysFollowTheirCharacter) {
    MakeAgent(10, 300, 400);
    IAgentView* v = AvGetView(10);
    ASSERT_TRUE(v);
    v->position = {300, 400, -20};
    v->bounds[1].radius = 40;
    CinematicScriptWriter w;
    w.LookKey(30, 0, 0, 2, 0).LookKey(29, 0, 1000, 5, 1).LookKey(29, 0, 2000, 9, 0);
    w.Position(2, 100, 200, 0);
    Send(w.bytes);
    Deliver(0x104, {5, 10, L"A"});
    CinematicScript* s = Script();
    CinematicScriptStartSection(s, 0);
    CinematicScriptAdvance(s, 0.5f);
    const Vec3 view = {300, 400, -20};
    const float radius = 40;
    EXPECT_FLOAT_EQ(radius, AvGetRadius(10));
    EXPECT_NEAR(100 + (view.x - 100) * 0.5f, s->lookAt[0], 1e-3);
    EXPECT_NEAR(200 + (view.y - 200) * 0.5f, s->lookAt[1], 1e-3);
    EXPECT_NE(0u, CinematicScriptGetFlags(s) & kCinematicMoving);
    CinematicScriptAdvance(s, 0.5f);
    EXPECT_NEAR(view.x, s->lookAt[0], 1e-3);
    EXPECT_NEAR(view.z - 0.75f * radius, s->lookAt[2], 1e-3);
    EXPECT_EQ(0u, CinematicScriptGetFlags(s) & kCinematicMoving);
    EXPECT_EQ(0, log.Count(L"Character token 9 unavailable for resolution"));
    CinematicScriptAdvance(s, 1.0f);
    EXPECT_EQ(1, log.Count(L"Character token 9 unavailable for resolution", 2));
    EXPECT_NEAR(view.x, s->lookAt[0], 1e-3);
}

// The events on characters, the screen, the subtitles and the sounds, each
// with its arguments scaled as the modules take them.
TEST_F(CiCliViews, EventsReachTheirModules) {
    MuteSound sound;
    SndTestClearPlays();
    MakeAgent(10, 300, 400);
    IAgentView* v = AvGetView(10);
    ASSERT_TRUE(v);
    v->position = {300, 400, -20};
    v->bounds[1].radius = 40;
    static std::vector<std::string> calls;
    calls.clear();
    AvGetPlugins().charCommand = [](IAgentView*, const AvCharCall& c) {
        char text[96];
        snprintf(text, sizeof text, "%u: %u %u %u / %g %g", c.op, c.args[0], c.args[1], c.args[2],
                 double(c.values[0]), double(c.values[1]));
        calls.push_back(text);
    };

    // The texts shown are encoded strings.
    const std::wstring hello = Encoded(1643), yes = Encoded(1644), no = Encoded(1645);
    CinematicScriptWriter w;
    w.Position(2, 100, 200, 0);
    w.Command(27, 0, 0).U32(5);
    w.Command(37, 0, 0).U32(5).U8(50).U16(200);
    w.Command(44, 0, 0).U32(5).U8(1);
    w.Command(50, 0, 0).U32(5).U32(0x33);
    w.Command(51, 0, 0).U32(5).U32(0x33);
    w.Command(52, 0, 0).U32(5).U32(0x33).U32(0);
    w.Command(53, 0, 0).U32(5).U32(0x33).U32(4);
    w.Command(54, 0, 0).U32(5);
    w.Command(55, 0, 0).U32(5).U32(9);
    w.Command(58, 0, 0).U32(5).U32(9);
    w.Command(56, 0, 0).U32(5).U32(9);
    w.Command(50, 0, 0).U32(6).U32(0x33);  // token 6 is bound to no one
    w.Command(34, 0, 0).Str(hello).U8(3);
    w.Command(21, 0, 0).U8(100).U32(2000);
    w.Command(22, 0, 0).U8(7).U8(50).U32(1500);
    w.Command(76, 0, 0).Str(yes).Str(no).U16(9);
    w.Command(14, 0, 0).U32(100).U8(50);
    w.Command(15, 0, 0).U32(2).U32(101).U8(100);
    w.Command(17, 0, 0).U32(5).U32(102).U8(100);
    w.Command(19, 0, 0).U32(5).U32(103).U8(100);
    w.Command(14, 0, 0).U32(0).U8(100);
    w.Short(82, 0, 0, 0);
    w.Command(28, 0, 1000);
    Send(w.bytes);
    Deliver(0x104, {5, 10, L"A"});
    CinematicScript* s = Script();
    CinematicScriptStartSection(s, 0);
    CinematicScriptAdvance(s, 0);
    EXPECT_FLOAT_EQ(-40.0f, s->zOffset);

    EXPECT_EQ((Lines{"7: 0 0 0 / 0.5 200", "8: 1 0 0 / 0 0", "1: 51 0 0 / 0 0", "1: 51 1 0 / 0 0",
                     "1: 51 0 0 / 0 0", "1: 51 1 4 / 0 0", "2: 0 0 0 / 0 0", "3: 9 0 0 / 1 0", "3: 9 1 0 / 1 0",
                     "4: 9 0 0 / 0 0"}),
              calls);
    EXPECT_EQ((Lines{"subtitle " + Narrow(hello) + " 3000", "pair 32 2", "triple 7 0.5 1.5",
                     "choice " + Narrow(yes) + " " + Narrow(no) + " 9"}),
              CiCliHeard::Take());
    EXPECT_EQ(1, log.Count(L"CharacterAnimateOffset will choose a random animation if offset is 0!", 2));
    EXPECT_EQ(0, log.Count(L"CharacterAnimateLoopBeginOffset"));
    EXPECT_EQ(1, log.Count(L"CinematicScriptAdvance(): sound file 0 has no name", 2));
    EXPECT_EQ(1, log.Count(L"CinematicScriptAdvance(): post-processing fade in over 0 s dropped", 2));

    static const struct {
        uint32_t file, flags;
        bool placed;
        float x, y, z;
    } kSounds[] = {
        {100, 0x2001, false, 0, 0, 0},
        {101, 0x3401, true, 100, 200, 0},
        {102, 0x3401, true, 300, 400, -20},
        {103, 0x13404, true, 300, 400, -20},
    };
    ASSERT_EQ(std::size(kSounds), SndTestPlayCount());
    for (uint32_t i = 0; i < std::size(kSounds); ++i) {
        SCOPED_TRACE(i);
        const SndTestPlay* play = SndTestPlayAt(i);
        const auto& c = kSounds[i];
        EXPECT_EQ(c.file, FileNameToId(play->name));
        EXPECT_EQ(c.flags, play->flags);
        if (c.placed) {
            EXPECT_FLOAT_EQ(c.x, play->position[0]);
            EXPECT_FLOAT_EQ(c.y, play->position[1]);
            EXPECT_FLOAT_EQ(c.z, play->position[2]);
        }
    }
    CinematicScriptAdvance(s, 1.0f);
    EXPECT_FLOAT_EQ(0.0f, s->zOffset);
    CiCliReset();
}

// A subtitle or a choice whose text is neither empty nor an encoded string
// is dropped with a line; the events beside it still run.
TEST_F(CiCliViews, TextsThatAreNoEncodedStringsAreDropped) {
    const std::wstring good = Encoded(1643);
    const std::wstring broken(1, wchar_t(0xFFFF));
    CinematicScriptWriter w;
    w.Position(2, 100, 200, 0);
    w.Command(34, 0, 0).Str(L"Hello").U8(3);
    w.Command(34, 0, 0).Str(broken).U8(3);
    w.Command(76, 0, 0).Str(L"Yes").Str(good).U16(9);
    w.Command(76, 0, 0).Str(good).Str(broken).U16(9);
    w.Command(76, 0, 0).Str(good).Str(L"").U16(8);
    w.Command(34, 0, 0).Str(good).U8(1);
    w.Command(28, 0, 1000);
    Send(w.bytes);
    CinematicScript* s = Script();
    ASSERT_TRUE(s);
    CinematicScriptStartSection(s, 0);
    CinematicScriptAdvance(s, 0);
    EXPECT_EQ((Lines{"choice " + Narrow(good) + "  8", "subtitle " + Narrow(good) + " 1000"}), CiCliHeard::Take());
    EXPECT_EQ(2, log.Count(L"CinematicScriptAdvance(): opcode 34: its text is not a valid encoded string; dropped", 2));
    EXPECT_EQ(2, log.Count(L"CinematicScriptAdvance(): opcode 76: its text is not a valid encoded string; dropped", 2));
    CiCliReset();
}

// Each kind of look-at key: a position token, one lowered by a character's
// radius, the starting point, and a character followed every frame.
TEST_F(CiCliViews, EachKindOfLookAtKeyResolves) {
    MakeAgent(10, 300, 400);
    IAgentView* v = AvGetView(10);
    ASSERT_TRUE(v);
    v->position = {300, 400, -20};
    v->bounds[1].radius = 40;
    const float target[3] = {7, 8, 9};
    static const struct {
        const char* name;
        uint32_t opcode, token, relative;
        float x, y, z;
        const wchar_t* line;
    } kCases[] = {
        {"position", 30, 2, 0, 100, 200, -10, nullptr},
        {"position lowered", 31, 2, 5, 100, 200, -50, nullptr},
        {"unknown relative", 31, 2, 8, 7, 8, 9, L"Relative token 8 unavailable for resolution"},
        {"unknown position", 30, 3, 0, 7, 8, 9, L"Position token 3 unavailable for resolution"},
        {"start", 32, 0, 0, 7, 8, 9, nullptr},
        {"character", 29, 5, 0, 300, 400, -50, nullptr},
        {"unknown character", 29, 9, 0, 7, 8, 9, L"Character token 9 unavailable for resolution"},
        {"followed character", 33, 5, 0, 300, 400, -50, nullptr},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        memcpy(CiCliHeard::target, target, sizeof target);
        CinematicScriptWriter w;
        w.Position(2, 100, 200, -10);
        w.Command(c.opcode, 0, 0);
        if (c.opcode != 32)
            w.U8(c.token);
        if (c.opcode != 33)
            w.U8(0);
        if (c.opcode == 31)
            w.U8(c.relative);
        CiCliReset();
        Send(w.bytes);
        Deliver(0x104, {5, 10, L"A"});
        Deliver(0x105, {});
        CinematicScript* s = Script();
        ASSERT_TRUE(s);
        CinematicScriptStartSection(s, 0);
        CinematicScriptAdvance(s, 0);
        EXPECT_FLOAT_EQ(c.x, s->lookAt[0]);
        EXPECT_FLOAT_EQ(c.y, s->lookAt[1]);
        EXPECT_FLOAT_EQ(c.z, s->lookAt[2]);
        if (c.line)
            EXPECT_EQ(1, log.Count(c.line, 2));
    }
    // The followed character is tracked while it moves; a character key
    // only reached keeps the point it had then.
    v->position = {310, 420, -20};
    CinematicScriptAdvance(Script(), 0.1f);
    EXPECT_FLOAT_EQ(310.0f, Script()->lookAt[0]);
    EXPECT_FLOAT_EQ(420.0f, Script()->lookAt[1]);
    CinematicScriptWriter w;
    w.LookKey(29, 0, 0, 5, 0);
    CiCliReset();
    Send(w.bytes);
    Deliver(0x104, {5, 10, L"A"});
    CinematicScriptStartSection(Script(), 0);
    CinematicScriptAdvance(Script(), 0);
    v->position = {500, 600, -20};
    CinematicScriptAdvance(Script(), 0.1f);
    EXPECT_FLOAT_EQ(310.0f, Script()->lookAt[0]);
    EXPECT_FLOAT_EQ(420.0f, Script()->lookAt[1]);
}
