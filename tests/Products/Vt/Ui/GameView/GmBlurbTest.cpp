#include "GmBlurb.h"
#include "UiFrameTest.h"
#include "ChCli.h"
#include "CtlFrameList.h"
#include "FrText.h"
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

// The blurb item in a frame queue of its own, fed as the character client
// feeds it; its lines' texts show their literal argument.
namespace {

constexpr uint32_t kStringFile = 7150;

uint32_t s_sounds;
std::vector<std::pair<std::wstring, uint32_t>> s_pending;

const GmBlurbServices kDoubles = {
    [] { ++s_sounds; },
    [](uint32_t* index, const wchar_t** text, uint32_t* flags) {
        if (*index >= s_pending.size())
            return 0u;
        static std::wstring kept;
        kept = s_pending[*index].first;
        *text = kept.c_str();
        *flags = s_pending[*index].second;
        ++*index;
        return 1u;
    },
};

struct GmBlurb : UiFrameTest {
    HFrame queue = 0;
    std::vector<std::u16string> texts;  // keeps the encoded lines alive

    void SetUp() override {
        UiFrameTest::SetUp();
        TestTextFile::StartStrings(kStringFile, {{1, L"%str1%"}});
        s_sounds = 0;
        s_pending.clear();
        GmBlurbSetServices(&kDoubles);
        static const UiFrameQueueCreateRecord kOrder = {0};
        queue = FrCreate(0, kFrStyleFillParent, 94, UiFrameQueueProc, uintptr_t(&kOrder), L"Blurb");
    }
    void TearDown() override {
        FrDestroy(queue);
        GmBlurbSetServices(nullptr);
        TestTextFile::StopStrings(kStringFile);
        UiFrameTest::TearDown();
        TextCacheSetFileOps(nullptr);
    }
    HFrame Item() const {
        HFrame item = 0;
        FrSend(queue, kUiFrameQueueGetChild, {}, &item);
        return item;
    }
    HFrame List() const { return FrGetChild(Item(), 0); }
    std::vector<HFrame> Lines() const {
        std::vector<HFrame> out;
        for (HFrame f = FrGetChildByOrder(List(), kFrFirstChild, 0); f; f = FrGetChildByOrder(List(), kFrNextChild, f))
            out.push_back(f);
        return out;
    }
    static bool Bullet(HFrame line) {
        HFrame bullet = FrGetChild(line, 1);
        return bullet && FrIsShown(bullet);
    }
    const wchar_t* Encoded(const wchar_t* text) {
        const uint16_t* words = TextEncodeStringArgs(1, 7, text, 0);
        std::u16string copy;
        for (const uint16_t* p = words; *p; ++p)
            copy += char16_t(*p);
        texts.push_back(copy);
        return reinterpret_cast<const wchar_t*>(texts.back().c_str());
    }
    void Line(const wchar_t* text, uint32_t flags) {
        const ChCliWeaponSetEvent e = {Encoded(text), flags};
        FrBroadcast(kChCliEventWeaponSet.code, uintptr_t(&e), 0);
    }
};

// One line shows without a bullet; a second line gives the first its
// bullet; the sound plays once for the list, not per line.
TEST_F(GmBlurb, BulletsFromTheSecondLineAndOneSoundPerList) {
    GmViewCreateBlurb(queue);
    ASSERT_TRUE(Item());
    Line(L"Welcome", 0);
    ASSERT_EQ(1u, Lines().size());
    EXPECT_FALSE(Bullet(Lines()[0]));
    EXPECT_EQ(1u, s_sounds);
    Line(L"Talk to the guard", 0);
    ASSERT_EQ(2u, Lines().size());
    EXPECT_TRUE(Bullet(Lines()[0]));
    EXPECT_EQ(1u, s_sounds);
}

// A line with flag 0x2 replaces the list; after the list was emptied the
// next line starts a new one; each new list plays the sound again.
TEST_F(GmBlurb, NewListsReplaceTheOldOne) {
    GmViewCreateBlurb(queue);
    Line(L"One", 0);
    Line(L"Two", 0);
    Line(L"Fresh", kGmBlurbNewList);
    ASSERT_EQ(1u, Lines().size());
    EXPECT_FALSE(Bullet(Lines()[0]));
    EXPECT_EQ(2u, s_sounds);
    FrBroadcast(kChCliEventWeaponSetsCleared.code, 0, 0);
    Line(L"After", 0);
    EXPECT_EQ(1u, Lines().size());
}

// Lines the character client already holds are there at creation; a
// heading has no bullet of its own.
TEST_F(GmBlurb, PendingLinesAtCreation) {
    s_pending = {{Encoded(L"Heading"), kGmBlurbHeading}, {Encoded(L"Point"), 0}};
    GmViewCreateBlurb(queue);
    ASSERT_EQ(2u, Lines().size());
    EXPECT_FALSE(FrGetChild(Lines()[0], 1)) << "a heading has no bullet";
    EXPECT_TRUE(Bullet(Lines()[1]));
}

// Lines wrap at the window's width, and never wider than 500.
TEST_F(GmBlurb, LinesWrapAtMost500Wide) {
    GmViewCreateBlurb(queue);
    Line(L"A long line of advice that runs on and on, well past the width of any blurb window that the "
         L"game view could give it, so that it has to wrap onto several lines of its own.",
         0);
    Vec2 wide{}, narrow{};
    FrMeasure(&wide, Item(), {900, 0});
    FrMeasure(&narrow, Item(), {300, 0});
    // Within a few units of the limit: the last glyph may overhang.
    EXPECT_LE(wide.x, 505.0f);
    EXPECT_GT(wide.x, 400.0f);
    EXPECT_LE(narrow.x, 300.0f);
    EXPECT_GT(narrow.y, wide.y) << "the narrower window wraps into more lines";
}

// A server text that is no valid encoded string (here one naming a string
// past the string files) is left out with a log line.
TEST_F(GmBlurb, AnInvalidTextIsLeftOut) {
    GmViewCreateBlurb(queue);
    std::u16string bad;
    for (const uint16_t* p = TextEncodeString(5000); *p; ++p)
        bad += char16_t(*p);
    LogLines log;
    const ChCliWeaponSetEvent e = {reinterpret_cast<const wchar_t*>(bad.c_str()), 0};
    FrBroadcast(kChCliEventWeaponSet.code, uintptr_t(&e), 0);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(1, log.Count(L"GmBlurbItemProc(): a blurb line without a valid text"));
}

}  // namespace
