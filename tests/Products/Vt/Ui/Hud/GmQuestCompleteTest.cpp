#include "FrCodes.h"
#include "GmQuestComplete.h"
#include "UiFrameTest.h"
#include "ChCli.h"
#include "ConstChar.h"
#include "ConstTableSwap.h"
#include "FrContent.h"
#include "FrTime.h"
#include "FrLocal.h"
#include "LogLines.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "StringFileWriter.h"
#include "Mem.h"
#include "Prop.h"
#include <new>
#include <string>
#include <vector>

// The quest complete window over doubles of the chat, the party and map
// state and the banner model; texts are compared as the encoded strings
// the window builds.
namespace {

constexpr uint32_t kKindNames[3] = {501, 502, 503};
constexpr uint32_t kStringFile = 7140, kStrings = 0xFD83 + 1;
constexpr uint16_t kMission[] = {0x0F00, 0};  // a stand-in encoded name

std::vector<std::u16string> s_chat;
uint32_t s_partyBit, s_missionType;
std::vector<std::string> s_banner;
float s_bannerSeconds;

std::u16string Words(const uint16_t* text) {
    std::u16string out;
    for (const uint16_t* p = text; p && *p; ++p)
        out += char16_t(*p);
    return out;
}

const GmQuestServices kDoubles = {
    [](uint32_t channel, const uint16_t* text) {
        EXPECT_EQ(10u, channel);
        s_chat.push_back(Words(text));
    },
    [] { return s_partyBit; },
    [] { return s_missionType; },
    [] { return static_cast<const uint16_t*>(kMission); },
    [](uint32_t fileId) {
        s_banner.push_back("create " + std::to_string(fileId));
        return reinterpret_cast<HHandle>(uintptr_t(fileId));
    },
    [](HHandle, uint32_t sequence) {
        char line[32];
        snprintf(line, sizeof line, "play %08X", sequence);
        s_banner.push_back(line);
        return s_bannerSeconds;
    },
    [](HHandle model) { s_banner.push_back("release " + std::to_string(uintptr_t(model))); },
    [](HHandle model, float seconds, Array<HHandle>* models) {
        s_banner.push_back("animate " + std::to_string(uintptr_t(model)) + " " + std::to_string(int(seconds * 1000)) +
                           (models ? " drawn" : ""));
    },
};

struct GmQuestComplete : UiFrameTest {
    ConstTableSwap<uint32_t> kinds{ConstCharRewardKindNameTable(), kKindNames};
    HFrame view = 0;

    void SetUp() override {
        UiFrameTest::SetUp();
        // Every string the window shows, empty: its lines decode.
        TestTextFile::StartStrings(kStringFile, {}, kStrings);
        s_chat.clear();
        s_banner.clear();
        s_partyBit = 0;
        s_missionType = 2;
        s_bannerSeconds = 2.0f;
        GmQuestSetServices(&kDoubles);
        view = FrCreate(0, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
    }
    void TearDown() override {
        FrDestroy(view);
        GmQuestSetServices(nullptr);
        TestTextFile::StopStrings(kStringFile);
        UiFrameTest::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    HFrame Window() const { return FrGetChild(view, kGmQuestChild); }
    // As the game view does on the character client's broadcast.
    void Outcome(uint32_t code, const void* record) { GmViewShowOutcome(view, code, uintptr_t(record)); }
    void Run(float seconds) {
        for (float t = 0; t < seconds - 0.001f; t += 0.25f) {
            FrTimerRun(0.25f);
            FrContentUpdate(0.25f);
        }
    }
};

TEST_F(GmQuestComplete, RewardSummaryTextByWhichValuesAreSet) {
    static const struct {
        uint32_t a, b, c;
        const uint16_t* want;
    } kCases[] = {
        {100, 7, 5, TextEncodeStringArgs(0xF16B, 1, 100u, 2, 7u, 3, 5u, 0)},
        {100, 7, 0, TextEncodeStringArgs(0xF16A, 1, 100u, 2, 7u, 0)},
        {100, 0, 5, TextEncodeStringArgs(0xFD83, 1, 100u, 2, 5u, 0)},
        {100, 0, 0, TextEncodeStringArgs(0x4D5, 1, 100u, 0)},
        {0, 7, 5, TextEncodeString(0x3)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c);
        const uint32_t entry[4] = {4, c.a, c.b, c.c};
        EXPECT_EQ(Words(c.want), Words(GmQuestRewardText(entry, 1)));
    }
}

// Itemised rewards make one line; a summary among others and an unknown
// kind (server data) make none and say so.
TEST_F(GmQuestComplete, ItemisedRewardsAndRefusedEntries) {
    const uint32_t two[8] = {1, 10, 20, 30, 3, 11, 21, 31};
    const uint16_t* line = TextEncodeString(0x835F);
    line = TextEncodeAppend(line, 2);
    line = TextEncodeConcat(line, TextEncodeStringArgs(0x835E, 1, 10u, 2, 20u, 3, 30u, 10, TextEncodeString(501), 0));
    line = TextEncodeAppend(line, 2);
    line = TextEncodeConcat(line, TextEncodeStringArgs(0x835E, 1, 11u, 2, 21u, 3, 31u, 10, TextEncodeString(503), 0));
    EXPECT_EQ(Words(line), Words(GmQuestRewardText(two, 2)));
    LogLines log;
    const uint32_t mixed[8] = {1, 10, 20, 30, 4, 1, 2, 3};
    EXPECT_FALSE(GmQuestRewardText(mixed, 2));
    EXPECT_TRUE(log.Count(L"GmQuestRewardText(): a reward summary among 2 entries") > 0);
    const uint32_t unknown[4] = {9, 1, 2, 3};
    EXPECT_FALSE(GmQuestRewardText(unknown, 1));
    EXPECT_TRUE(log.Count(L"reward kind 9") > 0);
}

TEST_F(GmQuestComplete, BannerByOutcome) {
    static const struct {
        uint32_t event, party, type, w3, w4;
        bool shown;
        uint32_t file, sequence;
    } kCases[] = {
        {0x10000150, 0, 7, 0, 0, true, 301094, 0x35E6AE29},
        {0x10000151, 0, 7, 0, 0, true, 301107, 0x35E6AE29},
        {0x10000154, 0, 7, 0, 0, true, 293044, 0xD08981E2},
        {0x10000152, 1, 4, 1, 0, true, 293044, 0xEED59343},
        {0x10000152, 0, 2, 1, 0, true, 175190, 0x31E4DA33},
        {0x10000152, 0, 5, 3, 0, true, 229493, 0x3000A470},
        {0x10000152, 0, 2, 4, 0, false, 0, 0},  // outcome past 3
        {0x10000152, 0, 3, 1, 0, false, 0, 0},  // a map type without a banner
        {0x10000153, 1, 0, 1, 2, true, 293044, 0x36375250},
        {0x10000153, 1, 1, 2, 0, true, 293044, 0xEFFC3528},
        {0x10000153, 0, 0, 2, 1, true, 9179, 0xCB8A2E7F},
        {0x10000153, 0, 1, 1, 2, true, 9179, 0xB23844D1},
        {0x10000153, 0, 1, 3, 0, false, 0, 0},  // no result bit in word 4
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.event << " " << c.party << c.type << c.w3 << c.w4);
        uint32_t file = 0, sequence = 0;
        EXPECT_EQ(c.shown, GmQuestBanner(c.event, c.party, c.type, c.w3, c.w4, &file, &sequence));
        if (c.shown) {
            EXPECT_EQ(c.file, file);
            EXPECT_EQ(c.sequence, sequence);
        }
    }
}

// A quest reward shows its line but keeps it out of the chat; the other
// outcomes echo each itemised reward there, with the mission's name.
TEST_F(GmQuestComplete, OnlyEchoedOutcomesRepeatTheRewardInTheChat) {
    const uint32_t summary[4] = {4, 100, 0, 5};
    const ChCliItemNotice quest = {0, 1, summary};
    Outcome(0x10000150, &quest);
    ASSERT_TRUE(Window());
    ASSERT_TRUE(FrGetChild(Window(), kGmQuestReward));
    EXPECT_TRUE(s_chat.empty());
    const uint32_t two[8] = {1, 10, 20, 30, 2, 11, 21, 31};
    const ChCliItemNotice items = {0, 2, two};
    FrBroadcast(kChCliEventAgentReward.code, uintptr_t(&items), 0);  // the window hears it itself
    ASSERT_EQ(2u, s_chat.size());
    EXPECT_EQ(Words(TextEncodeStringArgs(0x8360, 1, 11u, 2, 21u, 3, 31u, 10, TextEncodeString(502), 11, kMission, 0)),
              s_chat[1]);
    s_chat.clear();
    FrBroadcast(kChCliEventEffectBit.code, uintptr_t(&quest), 0);
    EXPECT_EQ((std::vector<std::u16string>{Words(TextEncodeStringArgs(0xFD83, 1, 100u, 2, 5u, 0))}), s_chat);
}

// A mission result with a title: the title shows and goes to the chat; a
// match result posts its own lines; server records that fit no banner are
// logged and leave the window as it was.
TEST_F(GmQuestComplete, TitlesAndMatchLinesGoToTheChat) {
    const uint16_t* title = TextEncodeString(777);
    std::u16string kept = Words(title);
    const ChCliLocationsEvent mission = {reinterpret_cast<const wchar_t*>(kept.c_str()), 0, nullptr, 2};
    Outcome(0x10000152, &mission);
    ASSERT_TRUE(FrGetChild(Window(), kGmQuestTitle));
    EXPECT_EQ((std::vector<std::u16string>{kept}), s_chat);
    s_chat.clear();
    s_missionType = 1;
    const ChCliLocationTagEvent match = {{0, 0, nullptr}, 0, 3};
    FrBroadcast(kChCliEventLocationTag.code, uintptr_t(&match), 0);
    EXPECT_EQ((std::vector<std::u16string>{Words(TextEncodeString(0x4D3)), Words(TextEncodeString(0x4D4))}), s_chat);
    LogLines log;
    s_banner.clear();
    const ChCliLocationsEvent bad = {nullptr, 0, nullptr, 7};
    FrBroadcast(kChCliEventLocations.code, uintptr_t(&bad), 0);
    EXPECT_TRUE(log.Count(L"mission outcome 7 is not 1 to 3") > 0);
    EXPECT_TRUE(s_banner.empty());
}

// The window waits for its banner, its title and its reward line, then ends
// at its next one-second check: 7 s shown plus the 1 s fade.
TEST_F(GmQuestComplete, EndsAtTheFirstCheckAfterEverythingHasGone) {
    const uint16_t* title = TextEncodeString(777);
    std::u16string kept = Words(title);
    const uint32_t items[4] = {4, 100, 0, 0};
    const ChCliLocationsEvent mission = {reinterpret_cast<const wchar_t*>(kept.c_str()), 1, items, 1};
    Outcome(0x10000152, &mission);
    HFrame window = Window();
    ASSERT_TRUE(window);
    EXPECT_EQ((std::vector<std::string>{"create 175190", "play 31E4DA33"}), s_banner);
    Run(2.25f);
    EXPECT_EQ("release 175190", s_banner.back()) << "the banner goes when its sequence has played";
    Run(5.5f);
    EXPECT_TRUE(FrIsValid(window)) << "the lines are still fading at 7.75 s";
    Run(0.75f);
    ASSERT_TRUE(FrIsValid(window)) << "8.5 s: the lines have gone, the next check is at 9 s";
    EXPECT_FALSE(FrGetChild(window, kGmQuestTitle));
    EXPECT_FALSE(FrGetChild(window, kGmQuestReward));
    Run(0.75f);
    EXPECT_FALSE(FrIsValid(window));
}

// Content without the banner's sequence: logged, the model let go, and the
// window no longer waits for a banner.
TEST_F(GmQuestComplete, ABannerWithoutItsSequenceIsLetGo) {
    s_bannerSeconds = -1.0f;
    LogLines log;
    const uint32_t items[4] = {4, 100, 0, 0};
    const ChCliItemNotice quest = {0, 1, items};
    Outcome(0x10000150, &quest);
    EXPECT_TRUE(log.Count(L"has no sequence 0x35E6AE29") > 0);
    EXPECT_EQ("release 301094", s_banner.back());
    HFrame window = Window();
    Run(10.0f);
    EXPECT_FALSE(FrIsValid(window));
}

// The view's own frame hears an outcome first and makes the window during
// the broadcast: the window shows that outcome once, not twice.
uintptr_t ViewDouble(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeCreate.code)
        FrRegisterBroadcast(m->frame, kChCliEventAgentReward);
    if (m->code == kChCliEventAgentReward.code) {
        GmViewShowOutcome(m->frame, m->code, w);
        return 0;
    }
    return FrDefProc(m, w, l);
}

TEST_F(GmQuestComplete, TheFirstOutcomeMakesTheWindowAndShowsOnce) {
    HFrame gameView = FrCreate(0, kFrStyleFillParent, 7, ViewDouble, 0, nullptr);
    const uint32_t two[8] = {1, 10, 20, 30, 2, 11, 21, 31};
    const ChCliItemNotice items = {0, 2, two};
    FrBroadcast(kChCliEventAgentReward.code, uintptr_t(&items), 0);
    ASSERT_TRUE(FrGetChild(gameView, kGmQuestChild));
    EXPECT_EQ(2u, s_chat.size()) << "one chat line per reward, once";
    EXPECT_EQ(2u, s_banner.size()) << "one banner made and played";
    FrDestroy(gameView);
}

// The banner's animation moves on with every drawn step before the render;
// without a banner nothing is animated.
TEST_F(GmQuestComplete, TheBannerMovesOnWithTheDrawnTime) {
    const uint32_t items[4] = {4, 100, 0, 0};
    const ChCliItemNotice quest = {0, 1, items};
    Outcome(0x10000150, &quest);
    s_banner.clear();
    float seconds = 0.25f;
    FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
    EXPECT_EQ((std::vector<std::string>{"animate 301094 250"}), s_banner);
    FrTimerRun(2.0f);  // the sequence has played: the banner goes
    s_banner.clear();
    FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
    EXPECT_TRUE(s_banner.empty());
}

}  // namespace
