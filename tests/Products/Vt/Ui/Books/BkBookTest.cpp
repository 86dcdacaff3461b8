#include "BkBook.h"
#include "BkPage.h"
#include "ExeTime.h"
#include "File.h"
#include "Prop.h"
#include "Time.h"
#include "UiLocal.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The page-turn model: presses and drags by zone, what a release decides
// and which sound it makes, programmatic turns one spread at a time, and
// the spring that carries the page. The clock is the context's override,
// so a press's age is what the test makes it.

namespace {

std::vector<uint32_t> s_sounds;  // 0, 1, 2 by file id

HHandle RecordSound(const wchar_t* name, uint32_t) {
    static const uint32_t kIds[] = {332785, 332789, 332791};
    for (uint32_t i = 0; i < 3; ++i) {
        wchar_t expected[4] = {};
        FileIdToName(kIds[i], expected);
        if (std::wstring(expected) == name)
            s_sounds.push_back(i);
    }
    return nullptr;
}

class BkBook : public testing::Test {
protected:
    PropContext* props = nullptr;
    BookTurnState book{};

    void SetUp() override {
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TimeUseContextClock();
        TimeOverrideSet(5000, 978307200ull * 10000000ull + 116444736000000000ull);
        UiGetServices()->sndPlay = RecordSound;
        s_sounds.clear();
        BkBookInit(&book);
        BkBookSetSpreadCount(&book, 12);
        BkBookGoTo(&book, 1, 1);
    }
    void TearDown() override {
        UiGetServices()->sndPlay = UiRealServices().sndPlay;
        TimeUseRealClock();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
    }
    // Steps of 1/60 s until nothing moves (at most 10 s).
    void Settle() {
        for (int i = 0; i < 600; ++i) {
            BkBookStep(&book, 1.0f / 60);
            if (book.position == book.target && book.current == book.targetSpread)
                return;
        }
        ADD_FAILURE() << "the page never settled";
    }
};

TEST(BkBookZones, CornersBeforeHalves) {
    static const struct {
        float x, y;
        uint32_t zone;
    } kCases[] = {{0, 0, 0},     {63.9f, 63.9f, 0}, {64, 10, 4},   {500, 10, 1},  {10, 400, 2}, {500, 449, 3},
                  {200, 200, 4}, {256, 200, 5},     {511.9f, 64, 5}, {512, 10, 6}, {-1, 10, 6},  {100, 450, 6}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(c.zone, BookTurnZone({c.x, c.y}));
    }
}

// A click: press and release in one corner turn one page, no drag needed.
TEST_F(BkBook, ClickInACornerTurnsOnePage) {
    s_sounds.clear();
    BkBookPress(&book, {480, 20});
    EXPECT_EQ(1u, BkBookIsDragging(&book));
    EXPECT_EQ(kBkSpreadWidth, book.position);
    EXPECT_EQ(2, book.revealed);
    BkBookRelease(&book, {480, 20});
    EXPECT_EQ(0u, BkBookIsDragging(&book));
    EXPECT_EQ(2, book.targetSpread);
    EXPECT_EQ(0.0f, book.target);
    EXPECT_EQ(std::vector<uint32_t>{1}, s_sounds);
    Settle();
    EXPECT_EQ(2, book.current);
    EXPECT_EQ(-1, book.revealed);
    // Backward from the top corner likewise.
    BkBookPress(&book, {20, 420});
    BkBookRelease(&book, {20, 420});
    Settle();
    EXPECT_EQ(1, book.current);
}

// Where a drag is let go decides; a slow completed turn sounds as a fall.
TEST_F(BkBook, ReleaseDecidesTheTurn) {
    static const struct {
        const char* name;
        Vec2 press, release;
        uint32_t ms;
        int32_t spread;
        float target;
        uint32_t sound;
    } kCases[] = {
        {"forward, let go at 340", {300, 200}, {340, 200}, 100, 1, kBkSpreadWidth, 0},
        {"forward, let go at 332", {300, 200}, {332, 200}, 100, 2, 0, 1},
        {"forward, slow", {300, 200}, {100, 200}, 1500, 2, 0, 0},
        {"backward, let go at 179", {100, 200}, {179, 200}, 100, 1, 0, 0},
        {"backward, let go at 180", {100, 200}, {180, 200}, 100, 0, kBkSpreadWidth, 1},
        {"corner to another corner", {480, 20}, {480, 420}, 100, 1, kBkSpreadWidth, 0},
        {"outside the book", {300, 200}, {600, 500}, 100, 1, kBkSpreadWidth, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        BkBookGoTo(&book, 1, 1);
        s_sounds.clear();
        BkBookPress(&book, c.press);
        ASSERT_EQ(1u, BkBookIsDragging(&book));
        BkBookDrag(&book, c.release);
        EXPECT_EQ(std::clamp(c.release.x, 0.0f, kBkSpreadWidth), book.target);
        TimeOverrideAdvance(c.ms);
        BkBookRelease(&book, c.release);
        EXPECT_EQ(c.spread, book.targetSpread);
        EXPECT_EQ(c.target, book.target);
        EXPECT_EQ(std::vector<uint32_t>{c.sound}, s_sounds);
        Settle();
        EXPECT_EQ(c.spread, book.current);
    }
}

TEST_F(BkBook, PressesThatTurnNothing) {
    // Backward at the contents and forward at the last spread.
    BkBookGoTo(&book, 0, 1);
    BkBookPress(&book, {100, 200});
    EXPECT_EQ(0u, BkBookIsDragging(&book));
    BkBookGoTo(&book, 11, 1);
    BkBookPress(&book, {300, 200});
    EXPECT_EQ(0u, BkBookIsDragging(&book));
    // While a programmatic turn runs.
    BkBookGoTo(&book, 8, 0);
    BkBookStep(&book, 0.01f);
    BkBookPress(&book, {20, 20});
    EXPECT_EQ(0u, BkBookIsDragging(&book));
    EXPECT_EQ(kBkTurnBackward, book.direction);
    Settle();
    EXPECT_EQ(8, book.current);
}

// From spread 1 to 10: a jump to 7, then three turns under one sound 2.
TEST_F(BkBook, FarTurnsJumpNearFirst) {
    s_sounds.clear();
    BkBookGoToLimited(&book, 10);
    EXPECT_EQ(7, book.current);
    EXPECT_EQ(10, book.targetSpread);
    EXPECT_EQ(8, book.revealed);
    EXPECT_EQ(kBkTurnForward, book.direction);
    std::vector<int32_t> revealed;
    for (int i = 0; i < 600 && book.current != book.targetSpread; ++i) {
        BkBookStep(&book, 1.0f / 60);
        if (book.revealed != -1 && (revealed.empty() || revealed.back() != book.revealed))
            revealed.push_back(book.revealed);
    }
    EXPECT_EQ(10, book.current);
    EXPECT_EQ((std::vector<int32_t>{8, 9, 10}), revealed);  // three turns
    EXPECT_EQ(std::vector<uint32_t>{2}, s_sounds);
    // Back down the same way.
    s_sounds.clear();
    BkBookGoToLimited(&book, 2);
    EXPECT_EQ(5, book.current);
    Settle();
    EXPECT_EQ(2, book.current);
    EXPECT_EQ(std::vector<uint32_t>{2}, s_sounds);
}

// Near turns sound 1 at each page; going to the shown spread only sounds.
TEST_F(BkBook, NearTurnsSoundEachPage) {
    s_sounds.clear();
    BkBookGoToLimited(&book, 1);
    EXPECT_EQ(std::vector<uint32_t>{1}, s_sounds);
    EXPECT_EQ(book.position, book.target);
    EXPECT_EQ(-1, book.revealed);
    BkBookStep(&book, 1);
    EXPECT_EQ(1, book.current);
    s_sounds.clear();
    BkBookGoToLimited(&book, 3);
    Settle();
    EXPECT_EQ(3, book.current);
    EXPECT_EQ((std::vector<uint32_t>{1, 1}), s_sounds);
}

// The spring at 0.1 s: e^-x's cubic, a snap within one unit.
TEST_F(BkBook, SpringStep) {
    BkBookGoTo(&book, 2, 0);
    ASSERT_EQ(kBkSpreadWidth, book.position);
    BkBookStep(&book, 0.05f);
    // w = 20, x = 1: k = 1 / (1 + 1 + 1/2 + 1/6) = 0.375; t = 20 * 512 * 0.05.
    const float t = 512.0f;
    EXPECT_NEAR((512 + t) * 0.375f, book.position, 0.01f);
    EXPECT_NEAR((0 - 20 * t) * 0.375f, book.velocity, 0.1f);
    book.position = 0.5f;
    book.velocity = 0;
    BkBookStep(&book, 0.0f);
    EXPECT_EQ(0.0f, book.position);
}

TEST(BkBookDeathTest, GoToPastTheLastSpread) {
    BookTurnState book;
    BkBookInit(&book);
    BkBookSetSpreadCount(&book, 3);
    EXPECT_DEATH(BkBookGoTo(&book, 3, 1), "BkBook.cpp");
}

}  // namespace
