#include "GmPopup.h"
#include "ConstChar.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrTime.h"
#include "EvtApi.h"
#include "GmViewLocal.h"
#include "FrBroadcast.h"
#include "GmDoll.h"
#include "LogLines.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiFrameQueue.h"
#include "UiFrameTest.h"
#include <string>
#include <vector>

// Unlock blurbs queued by the view's handler under a stand-in view, with
// doubles of the hero figure, the item picture and the chat; the heroes'
// and maps' rows come from the tables' test seam, texts show their literal
// argument.
namespace {

constexpr uint32_t kStringFile = 7161;
constexpr int32_t kUnlockQueue = 97;

struct Line {
    uint32_t channel;
    Words text;
};
std::vector<Line> s_lines;
std::vector<std::pair<uint32_t, uint32_t>> s_composites;

const GmUnlockServices kDoubles = {
    [](uint32_t a, uint32_t b) {
        s_composites.push_back({a, b});
        return static_cast<HHandle>(nullptr);
    },
    [](uint32_t) { return static_cast<HHandle>(nullptr); },
    [](uint32_t channel, const uint16_t* text) { s_lines.push_back({channel, WordsOf(text)}); },
};

// The opacities handed to the hero's figure.
std::vector<float> s_opacities;
uintptr_t OpacitySpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmDollSetOpacity.code && w)
        s_opacities.push_back(*reinterpret_cast<const float*>(w));
    return FrDefProc(m, w, l);
}

struct GmUnlock : UiFrameTest {
    HFrame view = 0;
    std::vector<std::u16string> texts;
    std::vector<ConstChar::CHero> heroRows = std::vector<ConstChar::CHero>(4);
    std::vector<ConstMission::CMap> mapRows = std::vector<ConstMission::CMap>(10);
    std::optional<ConstTableSwap<ConstChar::CHero>> heroes;
    std::optional<ConstTableSwap<ConstMission::CMap>> maps;

    void SetUp() override {
        UiFrameTest::SetUp();
        TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}}, 60000);
        s_lines.clear();
        s_composites.clear();
        GmUnlockSetServices(&kDoubles);
        heroRows[3].nameId = 1;
        heroRows[3].textIds[0] = 1;
        heroes.emplace(ConstHeroTable(), heroRows);
        mapRows[7].nameId = 1;
        mapRows[7].descriptionId = 1;
        maps.emplace(ConstMissionTable(), mapRows);
        view = FrCreate(0, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
    }
    void TearDown() override {
        FrDestroy(view);
        maps.reset();
        heroes.reset();
        GmUnlockSetServices(nullptr);
        TestTextFile::StopStrings(kStringFile);
        UiFrameTest::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    const uint16_t* Text(const wchar_t* text) {
        std::u16string copy;
        for (const uint16_t* p = TextEncodeStringArgs(1, 7, text, 0); *p; ++p)
            copy += char16_t(*p);
        texts.push_back(copy);
        return reinterpret_cast<const uint16_t*>(texts.back().c_str());
    }
    HFrame Queue() const { return FrGetChild(view, kUnlockQueue); }
    HFrame Shown() const {
        HFrame q = Queue();
        return q ? FrGetChild(q, 0) : 0;
    }
    // Runs time until the item starts its fade-out (or goes); the seconds
    // from the first step, 0 when not within the limit.
    float UntilHidden(HFrame item, float limit) {
        for (float t = 0.25f; t <= limit; t += 0.25f) {
            FrTimerRun(0.25f);
            FrContentUpdate(0.25f);
            if (!FrIsValid(item) || (t > 1.5f && FrGetAlpha(item) < 0.99f))
                return t;
        }
        return 0;
    }
};

// An item's blurb stays 6 s and a second longer whatever its description's
// length (at least), 7 s without a description; it tells the chat its name
// when it shows.
TEST_F(GmUnlock, ItemBlurbsStaySixSecondsAndAnnounceTheirName) {
    static const struct {
        const wchar_t* description;  // null: none
        float hidden;                // seconds until the fade-out starts
    } kCases[] = {{nullptr, 7.0f},
                  {L"Short", 7.0f},
                  // 100 characters: 1 s + 7.5 s of reading, and the second after it
                  {L"A description of the rune that runs on and on, long enough to need more than six seconds to read it.",
                   9.5f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.description ? c.description : L"none");
        s_lines.clear();
        const GmUnlockItemRecord item = {3, Text(L"Rune of Ash"), c.description ? Text(c.description) : nullptr, 0};
        GmViewUnlockBlurb(view, kGmUnlockItem, &item);
        ASSERT_TRUE(Queue());
        FrContentUpdate(0.02f);
        HFrame shown = Shown();
        ASSERT_TRUE(shown);
        const float hidden = UntilHidden(shown, 12);
        EXPECT_NEAR(c.hidden, hidden, 0.26f);
        ASSERT_EQ(1u, s_lines.size());
        EXPECT_EQ(10u, s_lines[0].channel);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(0x485, 10, Text(L"Rune of Ash"), 0)), s_lines[0].text);
        for (int i = 0; i < 8 && Queue(); ++i) {
            FrTimerRun(0.25f);
            FrContentUpdate(0.25f);
        }
        EXPECT_FALSE(Queue()) << "the queue goes with its last item";
    }
}

// Titles and pictures by kind: the hero in a figure made from the record's
// two files, the mission's art, the item's picture; the name child carries
// the kind and the name's colour.
TEST_F(GmUnlock, KindsShowTheirTitlesAndPictures) {
    const GmUnlockHeroRecord hero = {3, 0, 1200, 1201};
    GmViewUnlockBlurb(view, kGmUnlockHero, &hero);
    HFrame item = Shown();
    ASSERT_TRUE(item);
    EXPECT_TRUE(FrGetChild(item, kGmUnlockChildDoll));
    EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{1200, 1201}}), s_composites);
    Array<wchar_t> source;
    CtlTextMlGetSource(FrGetChild(item, kGmUnlockChildTitle), &source);
    EXPECT_EQ(WordsOf(TextEncodeString(0xD9E9)), WordsOf(reinterpret_cast<const uint16_t*>(source.Data())));
    EXPECT_EQ(uintptr_t(kGmUnlockHero), FrGetUserData(FrGetChild(item, kGmUnlockChildName)));
    // The figure takes the item's opacity at every time step.
    s_opacities.clear();
    FrAddHandler(FrGetChild(item, kGmUnlockChildDoll), OpacitySpy, 0);
    FrSetAlpha(item, 0.25f);
    FrTimeStepRecord step = {0.1f, 0.1f, 0};
    FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&step), 0);
    EXPECT_EQ(std::vector<float>{0.25f}, s_opacities);

    const GmUnlockMissionRecord mission = {7, 1};
    GmViewUnlockBlurb(view, kGmUnlockMission, &mission);
    HFrame queue = Queue();
    HFrame second = 0;
    FrSend(queue, kUiFrameQueueGetChild, {}, &second);
    EXPECT_TRUE(second) << "queued behind the first";
}

// Records from the servers the tables cannot show are left out with a log
// line; a mission record whose word is 0 announces nothing and says nothing.
TEST_F(GmUnlock, RecordsTheTablesCannotShowAreLeftOut) {
    LogLines log;
    const GmUnlockHeroRecord hero = {9, 0, 1, 2};
    const GmUnlockMissionRecord unknown = {70, 1}, quiet = {7, 0};
    const uint16_t bad[] = {0xFFFF, 0};
    const GmUnlockItemRecord item = {1, bad, nullptr, 0};
    GmViewUnlockBlurb(view, kGmUnlockHero, &hero);
    GmViewUnlockBlurb(view, kGmUnlockMission, &unknown);
    GmViewUnlockBlurb(view, kGmUnlockItem, &item);
    GmViewUnlockBlurb(view, kGmUnlockMission, &quiet);
    GmViewUnlockBlurb(view, kGmUnlockSkill, nullptr);
    EXPECT_FALSE(Queue());
    EXPECT_EQ(1, log.Count(L"GmViewUnlockBlurb(): an unlock notice of kind 0 the tables cannot show", 2));
    EXPECT_EQ(1, log.Count(L"GmViewUnlockBlurb(): an unlock notice of kind 1 the tables cannot show", 2));
    EXPECT_EQ(1, log.Count(L"GmViewUnlockBlurb(): an unlock notice of kind 2 the tables cannot show", 2));
    EXPECT_EQ(1, log.Count(L"GmViewUnlockBlurb(): an unlock notice of kind 3 the tables cannot show", 2));
}

// A double click puts the announcement away at once; a single one leaves it.
TEST_F(GmUnlock, ADoubleClickPutsItAway) {
    const GmUnlockItemRecord item = {3, Text(L"Rune"), nullptr, 0};
    GmViewUnlockBlurb(view, kGmUnlockItem, &item);
    FrSetRect(Queue(), {300, 300}, {400, 200});
    FrLayoutAll();
    FrContentUpdate(0.02f);
    HFrame shown = Shown();
    ASSERT_TRUE(shown);
    Vec2 at{}, screen{};
    FrScreenToFrame(&at, shown, {4, 4}, 0);
    FrGetScreenSize(&screen);
    auto press = [&](uint32_t twice) {
        for (uint32_t kind : {uint32_t(kEvtMouseDown), uint32_t(kEvtMouseUp)}) {
            EvtMouseInfo m = {0, twice, at.x / screen.x, at.y / screen.y, kind == kEvtMouseDown ? 1u : 0u, 0};
            EvtInfo info = {0, kind, sizeof m, nullptr, nullptr};
            FrOnInputEvent(&info, &m);
        }
    };
    press(0);
    EXPECT_TRUE(FrIsValid(shown)) << "a single click leaves it";
    press(1);
    EXPECT_FALSE(FrIsValid(shown));
}

}  // namespace
