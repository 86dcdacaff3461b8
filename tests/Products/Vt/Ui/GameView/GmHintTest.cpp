#include "GmHint.h"
#include "UiFrameTest.h"
#include "FrContent.h"
#include "FrLocal.h"
#include "GmViewLocal.h"
#include "LogLines.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include "UiFrameQueue.h"
#include <new>
#include <string>
#include <vector>

// Hints in a "Hint" queue under a stand-in view, with doubles of the skill
// bar and the picture; texts show their literal argument.
namespace {

constexpr uint32_t kStringFile = 7160;

std::vector<uint32_t> s_slotsAsked;
uint32_t s_slotSkill;
std::vector<uint32_t> s_shownKinds;

const GmHintServices kDoubles = {
    [](uint32_t slot) {
        s_slotsAsked.push_back(slot);
        return s_slotSkill;
    },
    [](uint32_t) { return static_cast<HHandle>(nullptr); },
};

uintptr_t Listener(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmEvtHintShown.code)
        s_shownKinds.push_back(uint32_t(w));
    return FrDefProc(m, w, l);
}

struct GmHint : UiFrameTest {
    HFrame view = 0, queue = 0, listener = 0;
    std::vector<std::u16string> texts;

    void SetUp() override {
        UiFrameTest::SetUp();
        TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}});
        s_slotsAsked.clear();
        s_slotSkill = 0;
        s_shownKinds.clear();
        GmHintSetServices(&kDoubles);
        memset(GmViewGetState()->hideMask, 0, sizeof GmViewGetState()->hideMask);
        view = FrCreate(0, kFrStyleFillParent, 6, FrDefProc, 0, nullptr);
        static const UiFrameQueueCreateRecord kOrder = {2};
        queue = FrCreate(view, 0, kGmViewChildHint, UiFrameQueueProc, uintptr_t(&kOrder), L"Hint");
        FrSetRect(queue, {600, 300}, {400, 200});
        listener = FrCreate(0, 0, 9, Listener, 0, nullptr);
        FrRegisterBroadcast(listener, kGmEvtHintShown.code);
    }
    void TearDown() override {
        FrDestroy(listener);
        FrDestroy(view);
        GmHintSetServices(nullptr);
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
    HFrame Item(uint32_t id) const {
        HFrame item = 0;
        FrSend(queue, kUiFrameQueueGetChild, id, &item);
        return item;
    }
    // Seconds from now until the item starts its fade-out, in steps of
    // 0.25 s; 0 when it has not within the limit.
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

// Given milliseconds set the display time whatever the text's length; without
// them the text's reading time does (1 s + 0.075 s a character), plus 1 s.
TEST_F(GmHint, DisplayTimeFromTheRecordOrTheText) {
    static const struct {
        uint32_t ms;
        const wchar_t* text;
        float hideAt;
    } kCases[] = {
        {5000, L"A short tip", 6.0f},
        {0, L"Twenty characters!!!", 3.5f},  // 1 + 1.5, then 1 more
    };
    uint32_t id = 1;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.ms);
        const GmViewHintRecord hint = {id, Text(c.text), 0, c.ms, 18};
        GmViewQueueHint(view, &hint);
        HFrame item = Item(id++);
        ASSERT_TRUE(item);
        EXPECT_NEAR(c.hideAt, UntilHidden(item, 12.0f), 0.26f);
        UntilHidden(item, 3.0f);  // let it go
    }
    EXPECT_EQ((std::vector<uint32_t>{18, 18}), s_shownKinds) << "each show tells its kind";
}

// Kinds 6 to 13 show the skill of bar slot kind - 6, or no picture for an
// empty slot.
TEST_F(GmHint, SkillKindsShowTheirBarSlot) {
    s_slotSkill = 5;
    const GmViewHintRecord hint = {2, Text(L"Use your second skill"), 0, 4000, 7};
    GmViewQueueHint(view, &hint);
    EXPECT_EQ(std::vector<uint32_t>{1}, s_slotsAsked);
    ASSERT_TRUE(Item(2));
    EXPECT_TRUE(FrGetChild(Item(2), kGmHintChildSkill));
    s_slotSkill = 0;
    const GmViewHintRecord empty = {3, Text(L"Nothing there"), 0, 4000, 8};
    GmViewQueueHint(view, &empty);
    ASSERT_TRUE(Item(3));
    EXPECT_FALSE(FrGetChild(Item(3), kGmHintChildSkill));
    EXPECT_FALSE(FrGetChild(Item(3), kGmHintChildImage));
}

// A hint already queued is not queued again; the hint window placed away
// takes none; a picture that cannot be loaded is left out with a log line.
TEST_F(GmHint, QueuedOnceAndOnlyWhereTheHintWindowIsPlaced) {
    const GmViewHintRecord hint = {4, Text(L"Once"), 77, 4000, 18};
    LogLines log;
    GmViewQueueHint(view, &hint);
    HFrame first = Item(4);
    ASSERT_TRUE(first);
    EXPECT_EQ(1, log.Count(L"hint picture 77 cannot be loaded"));
    GmViewQueueHint(view, &hint);
    EXPECT_EQ(first, Item(4));
    GmViewGetState()->hideMask[kGmViewChildHint] |= 1u << kGmHidePlacement;
    const GmViewHintRecord other = {5, Text(L"Away"), 0, 4000, 18};
    GmViewQueueHint(view, &other);
    EXPECT_FALSE(Item(5));
    GmViewGetState()->hideMask[kGmViewChildHint] = 0;
}

// The picture sits against the edge nearer the screen's middle: moved
// across the middle, the hint flips it.
TEST_F(GmHint, PictureFlipsSidesAcrossTheMiddle) {
    s_slotSkill = 9;
    const GmViewHintRecord hint = {6, Text(L"Mind the side"), 0, 4000, 6};
    GmViewQueueHint(view, &hint);
    HFrame item = Item(6);
    ASSERT_TRUE(item);
    HFrame picture = FrGetChild(item, kGmHintChildSkill);
    ASSERT_TRUE(picture);
    auto pictureX = [&] {
        FrLayoutAll();
        return PositionOf(picture).x;
    };
    FrSetRect(queue, {800, 300}, {400, 200});  // right half
    const float right = pictureX();
    FrSetRect(queue, {20, 300}, {400, 200});   // left half
    const float left = pictureX();
    EXPECT_LT(right, left) << "on the right the picture sits at the item's left edge";
}

}  // namespace
