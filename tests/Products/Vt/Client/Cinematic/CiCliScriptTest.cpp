#include "CiCliTestSupport.h"
#include "SndApi.h"
#include <memory>
#include <numbers>

// The interpreter on its own: parsing, sections, the timelines, the camera
// and the events, with the game camera at (100, 0, 0) looking at the origin.

namespace {

using CiScript::CCameraKey;
using CiScript::CFovKey;
using Owned = std::unique_ptr<CinematicScript, void (*)(CinematicScript*)>;
using Lines = std::vector<std::string>;

Owned Make(const std::vector<uint8_t>& bytes) {
    return Owned(CinematicScriptCreate(bytes.data(), uint32_t(bytes.size())), CinematicScriptDestroy);
}
Owned Make(const CinematicScriptWriter& w) {
    return Make(w.bytes);
}

constexpr float kPi = std::numbers::pi_v<float>;

class CiCliScript : public CiCliTest {};

}  // namespace

// Without the extended form no group byte is read, so the section byte
// follows the opcode; with it the byte is the group.
TEST_F(CiCliScript, TheGroupByteIsReadOnlyInTheExtendedForm) {
    for (bool extended : {false, true}) {
        SCOPED_TRACE(extended);
        CinematicScriptWriter w(extended);
        w.Short(10, 2, 1500, 0x1234, 7);
        Owned s = Make(w);
        ASSERT_EQ(1u, s->commands.count);
        const uint32_t* words = s->commands[0].words;
        EXPECT_EQ(10u, words[0]);
        EXPECT_EQ(extended ? 7u : 0u, words[1]);
        EXPECT_EQ(2u, words[2]);
        EXPECT_FLOAT_EQ(1.5f, AsFloat(words[3]));
        EXPECT_EQ(0x1234u, words[4]);
        EXPECT_EQ(3u, s->sections.count);
        EXPECT_EQ(0u, s->sections[2].first);
        EXPECT_EQ(1u, s->sections[2].count);
    }
    EXPECT_EQ(0, log.Count(L"Invalid cinematic script received"));
}

// A camera key of yaw 270 degrees (16 bits) and pitch -90 (the byte 0xA6).
TEST_F(CiCliScript, AnglesWrapIntoHalfTurns) {
    CinematicScriptWriter w;
    w.CameraKey(0, 0, 300, 270, -90, 0);
    EXPECT_EQ(0xA6, w.bytes[w.bytes.size() - 2]);
    Owned s = Make(w);
    ASSERT_EQ(1u, s->commands.count);
    EXPECT_FLOAT_EQ(300.0f, AsFloat(s->commands[0].words[4]));
    EXPECT_FLOAT_EQ(-1.5707964f, AsFloat(s->commands[0].words[5]));
    EXPECT_FLOAT_EQ(-1.5707964f, AsFloat(s->commands[0].words[6]));
}

// A script that breaks keeps what was read before the break.
TEST_F(CiCliScript, ABrokenScriptKeepsTheCommandsBeforeTheBreak) {
    static const struct {
        const char* name;
        std::vector<uint8_t> tail;
    } kCases[] = {
        {"ends inside an argument", {10, 0, 1, 0, 0}},
        {"an opcode without grammar", {2, 0, 0, 0, 0, 0, 0, 0}},
        {"an opcode past the grammar", {95, 0, 0, 0, 0, 0, 0}},
        {"the largest opcode byte", {255}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        log.Clear();
        CinematicScriptWriter w;
        w.Short(10, 0, 0, 77);
        w.bytes.insert(w.bytes.end(), c.tail.begin(), c.tail.end());
        Owned s = Make(w);
        ASSERT_EQ(1u, s->commands.count);
        EXPECT_EQ(77u, s->commands[0].words[4]);
        EXPECT_EQ(1, log.Count(L"Invalid cinematic script received", 2));
    }
    log.Clear();
    Owned empty = Make(std::vector<uint8_t>{});
    EXPECT_EQ(0u, empty->commands.count);
    EXPECT_EQ(0u, empty->sections.count);
    EXPECT_EQ(1, log.Count(L"Invalid cinematic script received", 2));
}

// Interleaved sections: the section a command belongs to is the run it
// lies in, so an earlier run of the same section is lost.
TEST_F(CiCliScript, SectionsAreTheRunsOfTheirCommands) {
    CinematicScriptWriter w;
    w.Short(10, 1, 0, 1).Short(10, 1, 0, 2).Short(10, 2, 0, 3).Short(10, 1, 0, 4).Short(10, 3, 0, 5);
    Owned s = Make(w);
    ASSERT_EQ(4u, s->sections.count);
    static const struct { uint32_t first, count; } kSections[] = {{0, 0}, {3, 1}, {2, 1}, {4, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kSections[i].first, s->sections[i].first);
        EXPECT_EQ(kSections[i].count, s->sections[i].count);
    }
}

// Position tokens are not commands; a token defined again is replaced.
TEST_F(CiCliScript, PositionTokensAreReplacedNotStored) {
    CinematicScriptWriter w;
    w.Position(4, 10, -20, 30).Position(4, 1, 2, -3).Position(5, 7, 8, 9);
    Owned s = Make(w);
    EXPECT_EQ(0u, s->commands.count);
    const CiScript::CPosToken* p = CiScriptFindPosition(s.get(), 4);
    ASSERT_TRUE(p);
    EXPECT_FLOAT_EQ(1.0f, p->point[0]);
    EXPECT_FLOAT_EQ(2.0f, p->point[1]);
    EXPECT_FLOAT_EQ(-3.0f, p->point[2]);
    ASSERT_TRUE(CiScriptFindPosition(s.get(), 5));
    EXPECT_EQ(nullptr, CiScriptFindPosition(s.get(), 6));
}

// The interpolation byte of camera keys and the blend byte of the others.
TEST_F(CiCliScript, KeyFlagsFromTheirBytes) {
    static const struct { uint32_t d, camera, fov; } kCases[] = {
        {0, 0, 0},          {1, 0x20, 0x20},    {2, 0x22, 0x20},    {4, 0x24, 0x20},  {6, 0x24, 0x20},
        {8, 0x21, 0x21},    {0x10, 0x28, 0x28}, {0x18, 0x28, 0x28}, {0x0A, 0x23, 0x21}, {0x1C, 0x2C, 0x28},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.d);
        CinematicScriptWriter w;
        w.CameraKey(0, 0, 100, 0, 0, c.d).FovKey(0, 0, 60, c.d);
        Owned s = Make(w);
        CinematicScriptStartSection(s.get(), 0);
        ASSERT_EQ(1u, s->camera.Pending());
        ASSERT_EQ(1u, s->fovKeys.Pending());
        EXPECT_EQ(c.camera, s->camera.nodes[0].flags);
        EXPECT_EQ(c.fov, s->fovKeys.nodes[0].flags);
    }
}

// Section 0 continues on the clock; section 1 starts it again from the game
// camera; every section but 0 opens with keys holding where the camera is.
TEST_F(CiCliScript, Section0KeepsTheClockAndSection1RestartsIt) {
    CinematicScriptWriter w;
    w.Short(10, 0, 250, 1).Short(10, 1, 500, 2).Short(10, 2, 0, 3);
    Owned s = Make(w);
    CinematicScriptAdvance(s.get(), 2.0f);
    CinematicScriptStartSection(s.get(), 0);
    EXPECT_FLOAT_EQ(2.0f, s->clock);
    EXPECT_EQ(0u, s->camera.Pending());
    EXPECT_EQ(0u, s->fovKeys.Pending());
    EXPECT_EQ(0u, s->look.Pending());
    ASSERT_EQ(1u, s->events.count);
    EXPECT_FLOAT_EQ(2.25f, s->events[0].time);
    EXPECT_EQ(0u, CinematicScriptGetFlags(s.get()) & kCinematicSection1);
    EXPECT_TRUE(CiCliHeard::Take().empty());

    CinematicScriptStartSection(s.get(), 1);
    EXPECT_EQ(std::vector<std::string>{"camera"}, CiCliHeard::Take());
    EXPECT_FLOAT_EQ(0.0f, s->clock);
    EXPECT_NE(0u, CinematicScriptGetFlags(s.get()) & kCinematicSection1);
    ASSERT_EQ(1u, s->camera.Pending());
    const CCameraKey& key = s->camera.nodes[s->camera.first];
    EXPECT_EQ(23u, key.kind);
    EXPECT_EQ(0u, key.flags);
    EXPECT_FLOAT_EQ(0.0f, key.time);
    EXPECT_FLOAT_EQ(100.0f, key.distance);
    EXPECT_FLOAT_EQ(0.0f, key.yaw);
    EXPECT_FLOAT_EQ(0.0f, key.pitch);
    ASSERT_EQ(1u, s->fovKeys.Pending());
    EXPECT_FLOAT_EQ(CiScript::kDefaultFov, s->fovKeys.nodes[s->fovKeys.first].value);
    ASSERT_EQ(1u, s->look.Pending());
    EXPECT_EQ(30u, s->look.nodes[s->look.first].kind);
    EXPECT_EQ(0x80u, s->look.nodes[s->look.first].flags);
    ASSERT_EQ(2u, s->events.count);
    EXPECT_FLOAT_EQ(0.5f, s->events[1].time);

    // A section past the script's does nothing.
    CinematicScriptStartSection(s.get(), 9);
    EXPECT_EQ(2u, s->events.count);

    // Due events run wherever they stand in the list.
    CiCliHeard::Take();
    CinematicScriptAdvance(s.get(), 0.5f);
    EXPECT_EQ(Lines{"clear 0.002"}, CiCliHeard::Take());
    ASSERT_EQ(1u, s->events.count);
    EXPECT_FLOAT_EQ(2.25f, s->events[0].time);
}

// A camera key from yaw 3.0 to -3.0: without direction bits the shorter way
// is upwards, through pi; the downward bit turns through 0.
TEST_F(CiCliScript, CameraYawTurnsTheShorterWay) {
    static const struct {
        const char* name;
        uint32_t flags;
        float halfway, quarter;
    } kCases[] = {
        {"no direction", 0x20, kPi, 3.0f + (2 * kPi - 6.0f) / 4},
        {"upwards", 0x24, kPi, 3.0f + (2 * kPi - 6.0f) / 4},
        {"downwards", 0x22, 0.0f, 1.5f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Owned s = Make(std::vector<uint8_t>{});
        s->camera.nodes.Add({0, 23, 0, 100, 3.0f, 0.1f});
        s->camera.nodes.Add({2, 23, c.flags, 200, -3.0f, 0.3f});
        s->camera.cursor = true;
        CinematicScriptAdvance(s.get(), 0.5f);
        EXPECT_NEAR(c.quarter, s->polar[1], 1e-4);
        EXPECT_FLOAT_EQ(125.0f, s->polar[0]);
        EXPECT_FLOAT_EQ(0.15f, s->polar[2]);
        CinematicScriptAdvance(s.get(), 0.5f);
        EXPECT_NEAR(c.halfway, s->polar[1], 1e-4);
        CinematicScriptAdvance(s.get(), 1.0f);
        EXPECT_NEAR(-3.0f, std::remainder(s->polar[1], 2 * kPi), 1e-4);
        EXPECT_FLOAT_EQ(200.0f, s->polar[0]);
    }
}

// Easing on the next key: t cubed in, t to the 0.333 out.
TEST_F(CiCliScript, KeysEaseInAndOut) {
    static const struct { uint32_t flags; float value; } kCases[] = {
        {0x20, 1.0f + 0.25f}, {0x21, 1.0f + 0.015625f}, {0x28, 1.6302517f}, {0x00, 1.0f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.flags);
        Owned s = Make(std::vector<uint8_t>{});
        s->fovKeys.nodes.Add({0, 25, 0, 1.0f});
        s->fovKeys.nodes.Add({4, 25, c.flags, 2.0f});
        s->fovKeys.cursor = true;
        CinematicScriptAdvance(s.get(), 1.0f);
        EXPECT_NEAR(c.value, s->fov, 1e-4);
    }
}

// The timeline keeps fields of view up to pi; the camera gives at most 135
// degrees. Out of range, each gives 75 degrees.
TEST_F(CiCliScript, FieldOfViewOutOfRangeGives75Degrees) {
    static const struct { float key, timeline, camera; } kCases[] = {
        {3.5f, 1.3089969f, 1.3089969f},
        {2.5f, 2.5f, 1.3089969f},
        {1.0f, 1.0f, 1.0f},
        {0.4f, 1.3089969f, 1.3089969f},
        {-1.5707964f, 1.3089969f, 1.3089969f},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.key);
        Owned s = Make(std::vector<uint8_t>{});
        s->polar[0] = 100;
        s->fovKeys.nodes.Add({0, 25, 0, c.key});
        s->fovKeys.cursor = true;
        CinematicScriptAdvance(s.get(), 0.1f);
        EXPECT_FLOAT_EQ(c.timeline, s->fov);
        float camera[3], lookAt[3], fov = 0;
        uint32_t flags = 0;
        CinematicScriptGetCamera(s.get(), camera, lookAt, &fov, &flags);
        EXPECT_FLOAT_EQ(c.camera, fov);
    }
}

// The camera from its polar around the look-at point, z down, lowered by
// the z offset.
TEST_F(CiCliScript, CameraStandsOnItsPolarAroundTheLookAtPoint) {
    Owned s = Make(std::vector<uint8_t>{});
    s->polar[0] = 10, s->polar[1] = kPi / 2, s->polar[2] = kPi / 6;
    s->lookAt[0] = 1, s->lookAt[1] = 2, s->lookAt[2] = 3;
    s->zOffset = 4;
    float camera[3], lookAt[3], fov = 0;
    uint32_t flags = kCiCliCameraMoving;
    CinematicScriptGetCamera(s.get(), camera, lookAt, &fov, &flags);
    EXPECT_NEAR(1.0f, camera[0], 1e-4);
    EXPECT_NEAR(2.0f + 10 * std::cos(kPi / 6), camera[1], 1e-4);
    EXPECT_NEAR(3.0f - 5.0f - 4.0f, camera[2], 1e-4);
    EXPECT_FLOAT_EQ(2.0f, lookAt[1]);
    EXPECT_EQ(0u, flags);
    EXPECT_EQ(0, log.Count(L"Cinematic Camera:"));

    // Distance 0 comes from no script the server sends: it stays a log line.
    s->polar[0] = 0;
    CinematicScriptGetCamera(s.get(), camera, lookAt, &fov, &flags);
    EXPECT_EQ(1, log.Count(L"Cinematic Camera: mission=877, t=0, lookAt=(1,2,3)", 2));
    EXPECT_FLOAT_EQ(-1.0f, camera[2]);
}

// The game camera's answer as a polar; without an answer the values stay.
TEST_F(CiCliScript, TheGameCameraBecomesAPolar) {
    const float camera[3] = {10, 10, -std::sqrt(200.0f)};
    memcpy(CiCliHeard::camera, camera, sizeof camera);
    float polar[4] = {}, fov = 1, lookAt[3] = {};
    CinematicCameraFromGame(polar, &fov, lookAt);
    EXPECT_NEAR(20.0f, polar[0], 1e-4);
    EXPECT_NEAR(kPi / 4, polar[1], 1e-5);
    EXPECT_NEAR(kPi / 4, polar[2], 1e-5);

    CiCliHeard::answering = false;
    float kept[4] = {5, 6, 7, 8}, keptLook[3] = {1, 2, 3};
    CinematicCameraFromGame(kept, &fov, keptLook);
    EXPECT_FLOAT_EQ(5.0f, kept[0]);
    EXPECT_FLOAT_EQ(6.0f, kept[1]);
    EXPECT_FLOAT_EQ(1.0f, keptLook[0]);
    EXPECT_EQ(1, log.Count(L"CinematicCameraFromGame(): no game camera answered", 2));

    // Straight above its target the camera has no yaw: nothing is taken.
    CiCliHeard::answering = true;
    const float above[3] = {0, 0, -50};
    memcpy(CiCliHeard::camera, above, sizeof above);
    CinematicCameraFromGame(kept, &fov, keptLook);
    EXPECT_FLOAT_EQ(5.0f, kept[0]);
    EXPECT_FLOAT_EQ(1.0f, keptLook[0]);
    EXPECT_EQ(1, log.Count(L"CinematicCameraFromGame(): the game camera stands straight above its target", 2));
}

// Events run in list order once the clock reaches them; a repeat with A = 3
// runs its group three more times.
TEST_F(CiCliScript, ARepeatRunsItsGroupAgain) {
    CinematicScriptWriter w;
    w.Short(10, 0, 0, 7, 1).Repeat(0, 1000, 1, 3).Short(10, 0, 1500, 9, 2);
    Owned s = Make(w);
    CinematicScriptStartSection(s.get(), 0);
    for (int frame = 0; frame < 40; ++frame)
        CinematicScriptAdvance(s.get(), 0.25f);
    EXPECT_EQ((std::vector<std::string>{"clear 0.007", "clear 0.007", "clear 0.009", "clear 0.007", "clear 0.007"}),
              CiCliHeard::Take());
    EXPECT_FALSE(CinematicScriptHasPendingEvents(s.get()));
}

// Repeats are placed by time among the pending events, after equal times.
TEST_F(CiCliScript, RepeatsRunAtTheirTimeAmongTheOthers) {
    CinematicScriptWriter w;
    w.Repeat(0, 0, 4, 1).Short(10, 0, 500, 1, 4).Short(10, 0, 600, 2).Short(10, 0, 1000, 3);
    Owned s = Make(w);
    CinematicScriptStartSection(s.get(), 0);
    CinematicScriptAdvance(s.get(), 0.0f);
    ASSERT_EQ(4u, s->events.count);
    static const struct { float time; uint32_t a; } kOrder[] = {{0.5f, 1}, {0.5f, 1}, {0.6f, 2}, {1.0f, 3}};
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(kOrder[i].time, s->events[i].time);
        EXPECT_EQ(kOrder[i].a, s->events[i].a);
    }
}

// Colours of the fades: the row's bytes 2, 1, 0 and then 3; a row past the
// table fades as opcode 11 does.
TEST_F(CiCliScript, FadesTakeTheirColourRow) {
    CinematicScriptWriter w;
    w.Short(11, 0, 0, 2000);
    w.Command(12, 0, 0).U16(500).U8(3);
    w.Command(12, 0, 0).U16(500).U8(10);
    w.Command(12, 0, 0).U16(100).U8(6);
    Owned s = Make(w);
    CinematicScriptStartSection(s.get(), 0);
    CinematicScriptAdvance(s.get(), 0);
    EXPECT_EQ((std::vector<std::string>{"fade 2 00 00 00 FF 7", "fade 0.5 FF 8C 28 23 4", "fade 0.5 00 00 00 FF 7",
                                        "fade 0.1 50 00 F0 5A 4"}),
              CiCliHeard::Take());
}

// What a server script may not hold is logged and dropped.
TEST_F(CiCliScript, KeysOutOfOrderAndBadFadesAreDropped) {
    CinematicScriptWriter w;
    w.CameraKey(0, 1000, 100, 0, 0, 1).CameraKey(0, 500, 200, 0, 0, 1).CameraKey(0, 2000, 300, 0, 0, 1);
    w.SoundFade(0, 0, 4, 50, 100).SoundFade(0, 0, 1, 101, 100);
    Owned s = Make(w);
    CinematicScriptStartSection(s.get(), 0);
    ASSERT_EQ(2u, s->camera.Pending());
    EXPECT_FLOAT_EQ(100.0f, s->camera.nodes[0].distance);
    EXPECT_FLOAT_EQ(300.0f, s->camera.nodes[1].distance);
    EXPECT_EQ(1, log.Count(L"CinematicScriptStartSection(): camera key at 0.5 s lies before the one at 1 s", 2));
    CinematicScriptAdvance(s.get(), 0);
    EXPECT_EQ(1, log.Count(L"sound fade of selector 4 to level 50 dropped", 2));
    EXPECT_EQ(1, log.Count(L"sound fade of selector 1 to level 101 dropped", 2));
    EXPECT_EQ(0u, CinematicScriptGetFlags(s.get()) & kCinematicSoundFaded);
    // The cursor waits for the clock to reach its key, logged once, not
    // asserted; then it runs on.
    EXPECT_EQ(1, log.Count(L"camera key at 1 s lies after the clock at 0 s", 2));
    CinematicScriptAdvance(s.get(), 0.5f);
    EXPECT_EQ(0, log.Count(L"lies after the clock at 0.5 s"));
    CinematicScriptAdvance(s.get(), 1.0f);
    EXPECT_NEAR(200.0f, s->polar[0], 1e-3);
}

// The cut drops every pending key and event and puts the camera back.
TEST_F(CiCliScript, TheCutDropsWhatIsPendingAndRestoresTheCamera) {
    CinematicScriptWriter w;
    w.CameraKey(1, 1000, 300, 90, 0, 1).FovKey(1, 1000, 40, 1).LookKey(32, 1, 1000, 0, 1).Short(10, 1, 5000, 1);
    Owned s = Make(w);
    CinematicScriptStart(s.get());
    CinematicScriptStartSection(s.get(), 1);
    CinematicScriptAdvance(s.get(), 0.5f);
    EXPECT_NEAR(200.0f, s->polar[0], 1e-3);
    CinematicScriptCut(s.get());
    EXPECT_NE(0u, CinematicScriptGetFlags(s.get()) & kCinematicEndRequested);
    EXPECT_FALSE(CinematicScriptHasPendingEvents(s.get()));
    EXPECT_EQ(0u, s->camera.Pending() + s->fovKeys.Pending() + s->look.Pending());
    EXPECT_FLOAT_EQ(100.0f, s->polar[0]);
    EXPECT_FLOAT_EQ(CiScript::kDefaultFov, s->fov);
    CinematicScriptAdvance(s.get(), 1.0f);
    EXPECT_FLOAT_EQ(100.0f, s->polar[0]);
    CinematicScriptStop(s.get());
}

// A group that repeats itself twice over would double with every repeat:
// the pending events stop growing at their cap, logged once a frame.
TEST_F(CiCliScript, RepeatsStopAtThePendingCap) {
    CinematicScriptWriter w;
    w.Repeat(0, 0, 3, 40).Repeat(0, 0, 3, 40).Short(10, 0, 5000, 1, 3);
    Owned s = Make(w);
    CinematicScriptStartSection(s.get(), 0);
    CinematicScriptAdvance(s.get(), 0);
    EXPECT_LE(s->events.count, CiScript::kEventMax);
    EXPECT_EQ(2, log.Count(L"CinematicScriptAdvance(): ", 2));  // those two, once each
    EXPECT_EQ(1, log.Count(L"CinematicScriptAdvance(): 4096 events run in one frame", 2));
    EXPECT_EQ(1, log.Count(L"repeated events dropped at 4096 pending events", 2));
    // What is left still runs, over the frames that follow (the bound only
    // guards against a hang).
    for (int frame = 0; frame < 1000 && CinematicScriptHasPendingEvents(s.get()); ++frame)
        CinematicScriptAdvance(s.get(), 10.0f);
    EXPECT_FALSE(CinematicScriptHasPendingEvents(s.get()));
}

// Scripts of every command with arbitrary values, as a server could send
// them: every section runs to its end without an assertion, and the camera
// stays a usable one.
TEST_F(CiCliScript, ArbitraryCommandsNeverAssert) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    std::vector<uint32_t> opcodes;
    for (uint32_t op = 0; op < CiCommand::kOpcodeCount; ++op) {
        if (CiCommandGetGrammar(op))
            opcodes.push_back(op);
    }
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        const bool extended = round % 2;
        CinematicScriptWriter w(extended);
        for (int k = 0; k < 40; ++k) {
            const uint32_t op = opcodes[next(uint32_t(opcodes.size()))];
            for (const CiCommand::CEntry* e = CiCommandGetGrammar(op); e->slot != CiCommand::kSlotEnd; ++e) {
                if (e->slot == 0) {
                    w.U8(op);
                } else if (e->slot == CiCommand::kSlotExtended && !extended) {
                    continue;
                } else if (e->slot == 1) {
                    w.U8(next(4));
                } else if (e->slot == 2) {
                    w.U32(next(4000));
                } else if (e->wire == CiCommand::kWireString) {
                    std::wstring text(next(4), L'a');
                    for (wchar_t& c : text)
                        c = wchar_t(L'a' + next(26));
                    w.Str(text);
                } else if (e->wire == CiCommand::kWireU8) {
                    w.U8(next(256));
                } else if (e->wire == CiCommand::kWireU16) {
                    w.U16(next(0x10000));
                } else {
                    w.U32(next(2) ? next(16) : seed);
                }
            }
        }
        Owned s = Make(w);
        for (uint32_t token = 0; token < 4; ++token)
            CinematicScriptBindCharacter(s.get(), token, 100 + token, L"Name");
        CinematicScriptStart(s.get());
        for (uint32_t section = 0; section < 5; ++section) {
            CinematicScriptStartSection(s.get(), section);
            for (int frame = 0; frame < 10; ++frame) {
                CinematicScriptAdvance(s.get(), 0.5f);
                float camera[3], lookAt[3], fov = 0;
                uint32_t flags = 0;
                CinematicScriptGetCamera(s.get(), camera, lookAt, &fov, &flags);
                for (int i = 0; i < 3; ++i)
                    ASSERT_TRUE(std::isfinite(camera[i]) && std::isfinite(lookAt[i]));
                ASSERT_TRUE(fov >= 0.5235988f && fov <= 2.3561945f);
            }
        }
        CinematicScriptStop(s.get());
        CiCliHeard::Take();
    }
}

// While a script exists the sound scripts see it, and its sound callback
// shows the kept subtitle; both go with the script.
TEST_F(CiCliScript, TheSoundCallbackShowsTheKeptSubtitle) {
    constexpr uint32_t kCallback = 0x9F04894D, kVariable = 0x302FD00D;
    CinematicScriptWriter w;
    w.Command(41, 0, 0).U32(2).Str(L"Now").Str(L"Later");
    Owned s = Make(w);
    EXPECT_EQ(1, SndGetVar(kVariable));
    SndInvokeCallback(kCallback);
    EXPECT_TRUE(CiCliHeard::Take().empty());
    CinematicScriptBindCharacter(s.get(), 2, 77, L"Ona");
    CinematicScriptStartSection(s.get(), 0);
    CinematicScriptAdvance(s.get(), 0);
    // Text 754 with the speaker's name and the line, as literal texts.
    Lines heard = CiCliHeard::Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(" 10000", heard[0].substr(heard[0].size() - 6));
    EXPECT_NE(std::string::npos, heard[0].find("Ona"));
    EXPECT_NE(std::string::npos, heard[0].find("Now"));
    SndInvokeCallback(kCallback);
    heard = CiCliHeard::Take();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(" 10000", heard[0].substr(heard[0].size() - 6));
    EXPECT_NE(std::string::npos, heard[0].find("Ona"));
    EXPECT_NE(std::string::npos, heard[0].find("Later"));
    s.reset();
    EXPECT_EQ(0, SndGetVar(kVariable));
    SndInvokeCallback(kCallback);
    EXPECT_TRUE(CiCliHeard::Take().empty());
}

// A spoken line that is no encoded string passes as plain text; one with a
// character below U+000A cannot: it is neither shown nor kept, with a line.
TEST_F(CiCliScript, ALineThatIsNeitherEncodedNorPlainIsNotSpoken) {
    constexpr uint32_t kCallback = 0x9F04894D;
    const std::wstring now = std::wstring(L"N") + wchar_t(1) + L"ow";
    const std::wstring later = std::wstring(1, wchar_t(9)) + L"Later";
    CinematicScriptWriter w;
    w.Command(41, 0, 0).U32(2).Str(now.c_str()).Str(later.c_str());
    Owned s = Make(w);
    CinematicScriptBindCharacter(s.get(), 2, 77, L"Ona");
    CinematicScriptStartSection(s.get(), 0);
    log.Clear();
    CinematicScriptAdvance(s.get(), 0);
    EXPECT_EQ(2, log.Count(L"CinematicScriptAdvance(): token 2 speaks a line that is neither", 2));
    EXPECT_TRUE(CiCliHeard::Take().empty());
    SndInvokeCallback(kCallback);
    EXPECT_TRUE(CiCliHeard::Take().empty());
}

TEST(CiCliDeathTest, TheCameraIsAskedOnlyWhileACinematicIsActive) {
    float camera[3], lookAt[3], fov;
    uint32_t flags;
    EXPECT_EXIT(CiCliUpdateCamera(camera, lookAt, 0.1f, &fov, &flags), testing::ExitedWithCode(1), "CiCliApi.cpp");
}

// The run keeps the sound categories' levels as they were when it began and
// puts them back at its stop.
TEST_F(CiCliScript, TheRunPutsTheSoundLevelsBack) {
    float before[CiScript::kCategoryCount];
    for (uint32_t c = 0; c < CiScript::kCategoryCount; ++c) {
        before[c] = SndGetCategoryVolume(c);
        SndSetCategoryVolume(c, 0.25f + 0.125f * float(c));
    }
    Owned s = Make(std::vector<uint8_t>{});
    CinematicScriptStart(s.get());
    EXPECT_NE(0u, CinematicScriptGetFlags(s.get()) & kCinematicBegun);
    for (uint32_t c = 0; c < CiScript::kCategoryCount; ++c)
        SndSetCategoryVolume(c, 1.0f);
    CinematicScriptStop(s.get());
    for (uint32_t c = 0; c < CiScript::kCategoryCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(0.25f + 0.125f * float(c), SndGetCategoryVolume(c), 0.01f);
        SndSetCategoryVolume(c, before[c]);
    }
}
