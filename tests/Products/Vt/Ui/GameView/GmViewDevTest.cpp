/*
 * Exercises the game view's developer keys, tint presets, quick toggle, skill lines, probe, chat
 * commands, switches, key registration, location stepping and camera keys against a recorder of
 * the developer services. kRecorder turns each outside call into a string in s_calls or a chat
 * text in s_chat, while s_dev, s_pref50, s_hit and s_locations steer its answers. The fixture
 * resets those globals, installs the recorder and resets the developer state before it makes a
 * view whose proc hands events to GmViewOnDevEvent. Most tests compare whole call sequences, so
 * both the order and the count of calls matter.
 */
#include "UiFrameTest.h"
#include "UiTestNames.h"
#include "EncodedWords.h"
#include "GmViewDev.h"
#include "GmViewLocal.h"
#include "GmCam.h"
#include "LogLines.h"
#include "Mem.h"
#include "Prop.h"
#include "TextLocal.h"
#include <string>
#include <vector>

// The developer commands with every outside call written down.
namespace {

// Each recorded outside call as text, in call order; an extra, missing or reordered call fails the
// vector comparisons.
std::vector<std::string> s_calls;
std::vector<std::wstring> s_chat;
// s_dev is what the developer-commands check answers, s_pref50 is the only stored preference,
// s_hit is the probe's answer and s_locations the map's location count; SetUp puts all four back.
uint32_t s_dev = 1, s_pref50 = 0, s_hit = 0, s_locations = 0;
std::vector<std::vector<uint32_t>> s_lines;  // chat-line broadcasts {kind}

void Say(const std::string& what) { s_calls.push_back(what); }
std::string F(float v) {
    char b[32];
    snprintf(b, sizeof b, "%.4g", double(v));
    return b;
}

// Initialised by position, so each lambda must sit at the place of the GmDevServices member it
// stands for.
const GmDevServices kRecorder = {
    [] { return s_dev; },
    [](const wchar_t* text) { s_chat.push_back(text); },
    [](uint32_t channel, const uint16_t*) { Say("line " + std::to_string(channel)); },
    [] { return 1u; },
    [](float s) { Say("fadeIn " + F(s)); },
    [](float s) { Say("fadeOut " + F(s)); },
    [](float a, float b) { Say("vector2 " + F(a) + " " + F(b)); },
    [](uint32_t colour, float w, float s) {
        // The colour prints as eight hex digits, e.g. "colour ffff5c00 0.75 1".
        char b[64];
        snprintf(b, sizeof b, "colour %08x %s %s", colour, F(w).c_str(), F(s).c_str());
        Say(b);
    },
    [](float a, float b, float c) { Say("stage3 " + F(a) + " " + F(b) + " " + F(c)); },
    [](uint32_t i) { return i == 50 ? s_pref50 : 0u; },
    [](uint32_t i, uint32_t v) {
        // Writes to any other preference index are dropped.
        if (i == 50)
            s_pref50 = v;
    },
    [](HFrame, uint32_t key, uint32_t flags) { Say("register " + std::to_string(key) + " " + std::to_string(flags)); },
    [](HFrame, uint32_t key, uint32_t flags) { Say("unregister " + std::to_string(key) + " " + std::to_string(flags)); },
    [](const float*, uint32_t* prop) {
        *prop = 3;
        // A nonzero s_hit reports a hit; the prop is always 3, which the next lambda names as the
        // barrel file.
        return s_hit;
    },
    [](uint32_t) { return static_cast<const wchar_t*>(L"Props\\Barrel.ampr"); },
    [](uint32_t key, uint32_t on) { Say("switch " + std::to_string(key) + " " + std::to_string(on)); },
    [](uint32_t) { return UiTestEncodedName(L"Gwen"); },  // encoded, as the character client's
    [](uint32_t) { return static_cast<const uint16_t*>(nullptr); },
    [] { return s_locations; },
    [](uint32_t index) { Say("location " + std::to_string(index)); },
    [](const float* point) { Say("moveTo " + F(point[0]) + " " + F(point[1])); },
    [](HFrame) { Say("reregister"); },
};

// The lines' kinds, and their texts' words.
std::vector<Words> s_lineTexts;
// The record's first word is the line's kind, and its text pointer sits one pointer-sized word
// later.
void HearLine(uint32_t, uintptr_t wparam, uintptr_t) {
    s_lines.push_back({*reinterpret_cast<const uint32_t*>(wparam)});
    s_lineTexts.push_back(WordsOf(*reinterpret_cast<const uint16_t* const*>(wparam + sizeof(uintptr_t))));
}

// Returns 0 for events the developer handler takes; everything else gets the default handling.
uintptr_t ViewProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (GmViewOnDevEvent(m->frame, m->code, w))
        return 0;
    return FrDefProc(m, w, l);
}

struct GmViewDev : UiFrameTest {
    HFrame view = 0;
    void SetUp() override {
        UiFrameTest::SetUp();
        // The skill lines and examine notices are encoded texts.
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        s_calls.clear();
        s_chat.clear();
        s_lines.clear();
        s_dev = 1, s_pref50 = 0, s_hit = 0, s_locations = 0;
        // The recorder goes in before GmViewDevReset, and the view's flags are cleared, so no tint
        // index, toggle or switch carries over from an earlier test.
        GmViewSetDevServices(&kRecorder);
        GmViewDevReset();
        GmViewGetState()->flags = 0;
        view = FrCreate(0, 0, 6, ViewProc, 0, nullptr);
    }
    void TearDown() override {
        // Flags are cleared before the services are removed so the next fixture starts from zero.
        GmViewGetState()->flags = 0;
        GmViewSetDevServices(nullptr);
        UiFrameTest::TearDown();
    }
};

}  // namespace

// Only flag word 6 selects the developer commands; words 0, 5 and 7 return 0 for every key and
// call nothing.
TEST_F(GmViewDev, OtherFlagWordsFallThrough) {
    for (uint32_t word : {0u, 5u, 7u}) {
        SCOPED_TRACE(word);
        for (uint32_t key : {38u, 41u, 68u, 76u, 90u})
            EXPECT_EQ(0u, GmViewDevKey(view, key, word));
    }
    EXPECT_TRUE(s_calls.empty());
    EXPECT_TRUE(s_chat.empty());
    // -1 means no tint preset is applied.
    EXPECT_EQ(-1, GmViewDevTintIndex());
    EXPECT_EQ(0u, GmViewGetFlags());
    // Keys the developer table does not know fall through with word 6 too.
    EXPECT_EQ(0u, GmViewDevKey(view, 50, 6));
}

// Nine presses apply the nine presets in turn, each as vector2, colour, stage3 and fadeIn; the
// tenth press fades out and returns the index to -1.
TEST_F(GmViewDev, TintKeyCyclesThePresetsThenFadesOut) {
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(1u, GmViewDevKey(view, 38, 6));
    std::vector<std::string> want = {
        "vector2 0.6 1.01", "colour ffff5c00 0.75 1", "stage3 0.015 3.4 2", "fadeIn 1",
        "vector2 0.8 1.02", "colour ffffffff 0 1", "stage3 0.04 0.7576 1", "fadeIn 1",
        "vector2 0.6 1.01", "colour ff009543 1 1", "stage3 0.01 2.576 0.5", "fadeIn 1",
        "vector2 0.6 1.01", "colour fffc7878 1 1", "stage3 0.01 1.758 0.5", "fadeIn 1",
        "vector2 0.8 1.02", "colour fff8f01c 1 1", "stage3 0.04 1.2 2", "fadeIn 1",
        "vector2 0.9 1.04", "colour ffffffff 0 1", "stage3 0.04 0.7576 1", "fadeIn 1",
        "vector2 0.7 1.04", "colour ffed5f12 0.75 1", "stage3 0.02 1.6 1", "fadeIn 1",
        "vector2 0.6 1.01", "colour ff009543 1 1", "stage3 0.01 0.7576 0.5", "fadeIn 1",
        "vector2 0.6 1.01", "colour fffc7878 1 1", "stage3 0.01 0.7576 0.5", "fadeIn 1",
        "fadeOut 1",
    };
    EXPECT_EQ(want, s_calls);
    EXPECT_EQ(-1, GmViewDevTintIndex());
}

TEST_F(GmViewDev, TintStrengthScalesTheStages) {
    GmViewApplyTint(0, 0.5f);  // preset 0 takes the strength as it is
    GmViewApplyTint(2, 0.5f);  // the others its square
    // Strength 0 applies nothing and only fades out.
    GmViewApplyTint(4, 0);
    // Preset 0 at 0.5 halves 0.6 to 0.3, 1.01 to 1.005 and 0.015 to 0.0075; preset 2 uses 0.25,
    // giving 0.15, 1.0025 (printed 1.003) and 0.0025.
    std::vector<std::string> want = {
        "vector2 0.3 1.005", "colour ffff5c00 0.375 1", "stage3 0.0075 3.4 2", "fadeIn 1",
        "vector2 0.15 1.003", "colour ff009543 0.25 1", "stage3 0.0025 2.576 0.5", "fadeIn 1",
        "fadeOut 1",
    };
    EXPECT_EQ(want, s_calls);
}

// Runs once from each starting value so both inversion directions are checked.
TEST_F(GmViewDev, QuickToggleRestoresThePreference) {
    for (uint32_t before : {0u, 1u}) {
        SCOPED_TRACE(before);
        s_pref50 = before;
        s_calls.clear();
        LogLines log;
        EXPECT_EQ(1u, GmViewDevKey(view, 68, 6));
        EXPECT_EQ(!before, s_pref50);
        EXPECT_TRUE(GmViewGetFlags() & kGmViewQuickToggle);
        EXPECT_EQ(1u, GmViewDevKey(view, 68, 6));  // held: no second inversion
        EXPECT_EQ(!before, s_pref50);
        // Key 67 is not the engaged key, so the release is not taken.
        EXPECT_EQ(0u, GmViewQuickToggle(view, 67, 6));
        EXPECT_EQ(1u, GmViewQuickToggle(view, 68, 6));
        EXPECT_EQ(before, s_pref50);
        EXPECT_FALSE(GmViewGetFlags() & kGmViewQuickToggle);
        EXPECT_EQ(0u, GmViewQuickToggle(view, 68, 6));  // not engaged any more
        // Engaging rebinds key 68 from flags 41 to 5; disengaging reverses it.
        std::vector<std::string> want = {"unregister 68 41", "register 68 5", "unregister 68 5", "register 68 41"};
        EXPECT_EQ(want, s_calls);
        EXPECT_EQ(1, log.Count(L"Engaging quick-toggle of concise skill descriptions.", 0));
        EXPECT_EQ(1, log.Count(L"Disengaging quick-toggle of concise skill descriptions.", 0));
    }
}

// Skill lines are off until key 76, then each release or times event becomes one kind-5 chat line;
// a second press turns them off again.
TEST_F(GmViewDev, SkillLinesFollowKey76) {
    FrRegisterBroadcast(HearLine, kCommCliEventChatLine.code);
    s_lineTexts.clear();
    const uint32_t use[2] = {7, 12};
    FrBroadcast(kAvEventSkillRelease.code, uintptr_t(use), 0);
    EXPECT_TRUE(s_lines.empty());
    GmViewDevKey(view, 76, 6);
    FrBroadcast(kAvEventSkillRelease.code, uintptr_t(use), 0);
    FrBroadcast(kAvEventSkillTimes.code, uintptr_t(use), 0);
    std::vector<std::vector<uint32_t>> want = {{5}, {5}};
    EXPECT_EQ(want, s_lines);
    // The line starts with the agent's encoded name as it stands.
    const auto* gwen = reinterpret_cast<const uint16_t*>(UiTestEncodedName(L"Gwen"));
    ASSERT_EQ(2u, s_lineTexts.size());
    EXPECT_EQ(WordsOf(TextEncodeConcat(gwen, TextEncodeStringArgs(8, 7, L" executed ", 0))), s_lineTexts[0]);
    GmViewDevKey(view, 76, 6);
    s_lines.clear();
    for (uint32_t code = kGmEvtSkillCancel.code; code <= kAvEventSkillTimes.code; ++code)
        FrBroadcast(code, uintptr_t(use), 0);
    EXPECT_TRUE(s_lines.empty());
    EXPECT_FALSE(GmViewGetFlags() & kGmViewSkillLines);
    FrUnregisterBroadcast(HearLine, kCommCliEventChatLine.code);
}

// Key 42 probes under the cursor and logs whether a prop was hit.
TEST_F(GmViewDev, ProbeLogsWhatItHit) {
    {
        LogLines log;
        EXPECT_EQ(1u, GmViewDevKey(view, 42, 6));
        EXPECT_EQ(1, log.Count(L"No prop intersection found", 0));
    }
    s_hit = 1;
    LogLines log;
    GmViewDevKey(view, 42, 6);
    EXPECT_EQ(1, log.Count(L"Intersection with prop file \"Props\\Barrel.ampr\" found", 0));
    EXPECT_EQ(0, log.Count(L"No prop intersection found"));
}

// Key 41 sends "/.write" and key 90 "/.hotkey 1 4"; examine prints the whole 32-bit agent id, and
// agent 0 or developer commands off sends nothing.
TEST_F(GmViewDev, ChatCommandsAndExamineFitAnyAgentId) {
    GmViewDevKey(view, 41, 6);
    GmViewDevKey(view, 90, 6);
    for (uint32_t agent : {7u, 99999u, 100000u, 4294967295u})
        GmViewSendExamine(agent);
    GmViewSendExamine(0);  // no agent: nothing
    s_dev = 0;
    GmViewSendExamine(5);  // developer commands off: nothing
    std::vector<std::wstring> want = {L"/.write", L"/.hotkey 1 4", L"/.examine 7", L"/.examine 99999",
                                      L"/.examine 100000", L"/.examine 4294967295"};
    EXPECT_EQ(want, s_chat);
}

// Each examine toggle flips kGmViewExamine and writes a channel-10 line, but only while developer
// commands are on; key 34 pressed twice toggles its switch back off.
TEST_F(GmViewDev, ExamineToggleAndSwitches) {
    FrRegisterBroadcast(view, kGmChatEvtToggleExamine.code);
    FrBroadcast(kGmChatEvtToggleExamine.code, 0, 0);
    EXPECT_TRUE(GmViewGetFlags() & kGmViewExamine);
    FrBroadcast(kGmChatEvtToggleExamine.code, 0, 0);
    EXPECT_FALSE(GmViewGetFlags() & kGmViewExamine);
    s_dev = 0;
    FrBroadcast(kGmChatEvtToggleExamine.code, 0, 0);
    EXPECT_FALSE(GmViewGetFlags() & kGmViewExamine);
    s_dev = 1;
    GmViewDevKey(view, 34, 6);
    GmViewDevKey(view, 34, 6);
    GmViewDevKey(view, 86, 6);
    EXPECT_EQ(1u, GmViewDevSwitchState(86));
    EXPECT_EQ(0u, GmViewDevSwitchState(34));
    std::vector<std::string> want = {"line 10", "line 10", "switch 34 1", "switch 34 0", "switch 86 1"};
    EXPECT_EQ(want, s_calls);
}

// Every developer key is registered with flags 41, in this order.
TEST_F(GmViewDev, RegistersEveryDeveloperKey) {
    GmViewRegisterDevKeys(view);
    std::vector<std::string> want;
    for (uint32_t key : {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42,
                         26, 27})
        want.push_back("register " + std::to_string(key) + " 41");
    EXPECT_EQ(want, s_calls);
}

// Only the recorder is needed: the check comes first.
struct GmViewDevDeathTest : testing::Test {
    // With developer commands off, any developer key must fail its check.
    void SetUp() override {
        s_dev = 0;
        GmViewSetDevServices(&kRecorder);
    }
    void TearDown() override { GmViewSetDevServices(nullptr); }
};

// The check fails before the view is touched, so frame 0 is enough; the death message must name
// GmViewDev.cpp.
TEST_F(GmViewDevDeathTest, KeysWithDeveloperCommandsOff) { EXPECT_DEATH(GmViewDevKey(0, 38, 6), "GmViewDev.cpp"); }

// Keys 26 and 27 step through the map's locations, wrapping both ways;
// without locations nothing moves.
TEST_F(GmViewDev, LocationKeysWrapBothWays) {
    GmViewDevKey(view, 27, 6);
    EXPECT_TRUE(s_calls.empty());
    s_locations = 3;
    for (uint32_t key : {27u, 27u, 27u, 26u, 26u})
        GmViewDevKey(view, key, 6);
    // From index 0, key 27 steps forward 1, 2, then wraps to 0; key 26 steps back, wrapping 0 to
    // 2, then 1.
    const std::vector<std::string> want = {"location 1", "location 2", "location 0", "location 2", "location 1"};
    EXPECT_EQ(want, s_calls);
}

// Key 70 flips the fly camera and makes the keys again; key 84 moves the
// player to the ground under the hover point.
TEST_F(GmViewDev, FlyCameraAndMoveKeys) {
    // Clears any camera mode request left by earlier tests.
    GmCamResetRequests();
    EXPECT_EQ(1u, GmViewDevKey(view, 70, 6));
    // The first press requests camera mode 2; the second withdraws it.
    EXPECT_EQ(1u, GmCamGetModeRequest(2));
    GmViewDevKey(view, 70, 6);
    EXPECT_EQ(0u, GmCamGetModeRequest(2));
    GmViewGetState()->hover[0] = 12, GmViewGetState()->hover[1] = 34;
    GmViewDevKey(view, 84, 6);
    // Each press of key 70 re-registers the keys; key 84 moves to the stored hover point.
    EXPECT_EQ((std::vector<std::string>{"reregister", "reregister", "moveTo 12 34"}), s_calls);
    GmViewGetState()->hover[0] = GmViewGetState()->hover[1] = 0;
    // Other flag words leave the keys to the action table.
    s_calls.clear();
    // Flag word 4 makes these keys return 0 without calls.
    for (uint32_t key : {26u, 70u, 84u})
        EXPECT_EQ(0u, GmViewDevKey(view, key, 4));
    EXPECT_TRUE(s_calls.empty());
}
