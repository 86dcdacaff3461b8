#include "UiAllStrings.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "FrTime.h"
#include "LiveObjectCheck.h"
#include "Prop.h"
#include "ConstChapter.h"
#include "Credits.h"
#include "CtlDropList.h"
#include "CtlFrameList.h"
#include "CtlText.h"
#include "CtlView.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "FrTime.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The credits: the browsing dialog's chapters and categories, how a
// category lays its names out in one or two columns, and the roll.

namespace {

constexpr uint32_t kNone = 100298;
enum : uint32_t { kTitle = 70100, kThree, kOne, kOneThenSemicolon, kSparse, kSingle };

class Credits : public UiTest::UiAllTexts {
protected:
    void SetUp() override {
        texts[kTitle] = L"Makers";
        texts[kThree] = L"A;B;C";
        texts[kOne] = L"A";
        texts[kOneThenSemicolon] = L"A;";
        texts[kSparse] = L";;A;;B;";
        texts[kSingle] = L"S";
        UiTest::UiAllTexts::SetUp();
    }
    // A category of a line of its own, laid out 300 wide.
    HFrame Category(const ConstChapter::CCreditsLine& line) {
        HFrame category = FrCreate(parent, 0, 2, CreditsCategoryProc, uintptr_t(&line), nullptr);
        FrSetRect(category, {100, 100}, {300, 400});
        TextCacheTick(32);
        FrLayoutAll();
        return category;
    }
    static std::wstring Name(HFrame category, int32_t id) {
        HFrame child = FrGetChild(category, id);
        if (!child)
            return L"-";
        Array<wchar_t> text;
        CtlTextGetDisplayText(child, &text);
        return text.Count() ? std::wstring(text.Data()) : std::wstring();
    }
    static FrRect Placed(HFrame f) {
        FrPlacement p;
        FrGetPlacement(f, &p);
        return {p.e1, p.e2, p.e3, p.e4};
    }
};

TEST_F(Credits, BrowsingOpensOnTheLastChapterAndListsAChapter) {
    HFrame credits = FrCreate(parent, kCreditsBrowse, 2, CreditsProc, 0, nullptr);
    FrSetRect(credits, {100, 100}, {300, 300});
    FrSend(credits, kCreditsShowChapter, 5);
    FrLayoutAll();
    HFrame list = CtlViewGetContent(FrGetChild(credits, 0));
    int32_t selected = -1;
    FrSend(FrGetChild(credits, 1), kCtlDropListGetSelection, &selected);
    EXPECT_EQ(4, selected);
    HFrame first = 0;
    CtlFrameListFindItem(list, kCtlFrameListFirst, 0, &first, nullptr);
    EXPECT_EQ(0, first);

    FrSend(credits, kCreditsShowChapter, 3);
    std::vector<int32_t> ids;
    for (int32_t id = 0; id < 220; ++id)
        if (CtlFrameListGetItem(list, id))
            ids.push_back(id);
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(42, ids.front());
    EXPECT_EQ(126, ids.back());
    EXPECT_EQ(size_t(126 - 42 + 1), ids.size());  // one category per line of the chapter, in table order
    FrSend(FrGetChild(credits, 1), kCtlDropListGetSelection, &selected);
    EXPECT_EQ(2, selected);
}

// "A;B;C": two columns face to face, or three centred lines.
TEST_F(Credits, NamesInOneOrTwoColumns) {
    HFrame pairs = Category({3, kTitle, kNone, kNone, kThree});
    EXPECT_EQ(L"Makers", Name(pairs, kCreditsTitle));
    EXPECT_EQ(L"A", Name(pairs, kCreditsPairFirst));
    EXPECT_EQ(L"B", Name(pairs, kCreditsPairFirst + 1));
    EXPECT_EQ(L"C", Name(pairs, kCreditsPairFirst + 2));
    EXPECT_EQ(L"-", Name(pairs, kCreditsSingleFirst));
    const FrRect a = Placed(FrGetChild(pairs, kCreditsPairFirst));
    const FrRect b = Placed(FrGetChild(pairs, kCreditsPairFirst + 1));
    const FrRect c = Placed(FrGetChild(pairs, kCreditsPairFirst + 2));
    EXPECT_FLOAT_EQ(150, a.x1);  // against the middle from the left
    EXPECT_FLOAT_EQ(150, b.x0);  // and from the right
    EXPECT_FLOAT_EQ(a.y0, b.y0);
    EXPECT_FLOAT_EQ(a.y0, c.y1);  // below A
    EXPECT_LT(a.y1, Placed(FrGetChild(pairs, kCreditsTitle)).y0 + 0.01f);
    FrDestroy(pairs);

    HFrame single = Category({3, kNone, kNone, kThree, kNone});
    float y = 1e9f;
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::wstring(1, wchar_t(L'A' + i)), Name(single, kCreditsSingleFirst + i));
        const FrRect r = Placed(FrGetChild(single, kCreditsSingleFirst + i));
        EXPECT_NEAR(150, (r.x0 + r.x1) / 2, 0.5f);  // centred
        EXPECT_LT(r.y1, y + 0.01f);
        y = r.y0;
    }
}

// One two-column name alone is centred as the single column would show
// it, unless the text goes on after it or the single column has names.
TEST_F(Credits, OneNameAlone) {
    static const struct {
        const char* name;
        uint32_t single, pair;
        int32_t at;
    } kCases[] = {
        {"one name", kNone, kOne, kCreditsSingleFirst},
        {"one name and a semicolon", kNone, kOneThenSemicolon, kCreditsPairFirst},
        {"beside a single column", kSingle, kOne, kCreditsPairFirst},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        HFrame category = Category({3, kNone, kNone, c.single, c.pair});
        EXPECT_EQ(L"A", Name(category, c.at));
        FrDestroy(category);
    }
}

// Empty names never show; fewer names than before take the rest away.
TEST_F(Credits, SemicolonsAndShorterTexts) {
    HFrame category = Category({3, kNone, kNone, kNone, kSparse});
    EXPECT_EQ(L"A", Name(category, kCreditsPairFirst));
    EXPECT_EQ(L"B", Name(category, kCreditsPairFirst + 1));
    EXPECT_EQ(L"-", Name(category, kCreditsPairFirst + 2));
    CreditsCategorySetNames(category, L"A;B;C;D", kCreditsPairFirst, kCreditsPairLimit);
    EXPECT_EQ(L"D", Name(category, kCreditsPairFirst + 3));
    CreditsCategorySetNames(category, L"E;F", kCreditsPairFirst, kCreditsPairLimit);
    EXPECT_EQ(L"E", Name(category, kCreditsPairFirst));
    EXPECT_EQ(L"F", Name(category, kCreditsPairFirst + 1));
    EXPECT_EQ(L"-", Name(category, kCreditsPairFirst + 2));
    EXPECT_EQ(L"-", Name(category, kCreditsPairFirst + 3));
}

// The roll on a property set of its own, whose clock the test sets.
class CreditsRoll : public testing::Test {
protected:
    PropContext* props = nullptr;
    LiveObjectCheck live;
    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TimeUseContextClock();
        TimeOverrideSet(10000, 978307200ull * 10000000ull + 116444736000000000ull);
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        int32_t size[2] = {1280, 960};
        EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
        FrOnWindowSize(&info, size);
    }
    void TearDown() override {
        FrShutdown();
        live.Finish();
        TimeUseRealClock();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    static void Step() {
        FrTimeStepRecord record = {0.1f, 0.1f, 0};
        FrBroadcastFramework(kFrCodeTimeStep, uintptr_t(&record), 0);
    }
};

// 16 units a second by the context's clock: 1.6 for each 100 ms step,
// and the frame goes once the list has passed.
TEST_F(CreditsRoll, AdvancesByTheClock) {
    HFrame roll = FrCreate(0, 0, 2, CreditsProc, 0, nullptr);
    FrSetRect(roll, {0, 0}, {400, 100});
    FrSend(roll, kCreditsShowChapter, 5);  // no lines: an empty list
    FrLayoutAll();
    for (int step = 1; step <= 3; ++step) {
        SCOPED_TRACE(step);
        TimeOverrideAdvance(100);
        Step();
        float offset = 0;
        FrSend(roll, kCreditsGetOffset, {}, &offset);
        EXPECT_NEAR(1.6f * float(step), offset, 1e-4f);
    }
    // Past the frame's own height (the list is empty): gone.
    TimeOverrideAdvance(10000);
    Step();
    EXPECT_FALSE(FrIsValid(roll));
}

}  // namespace
