#include "ScoreTestSupport.h"
#include "ConstTime.h"
#include "GmMission.h"
#include "LogLines.h"
#include "MsCliLocal.h"
#include "TextApi.h"

namespace {

using namespace ScoreTest;

const wchar_t* Text(uint32_t id) { return reinterpret_cast<const wchar_t*>(TextEncodeString(id)); }

TEST(ScoreBoxIcon, OnlyTheSheetsIconsHaveACell) {
    static const struct {
        uint32_t icon;
        int32_t cell;
    } kCases[] = {{0, 0},   {10, 10}, {11, -1}, {12, -1}, {13, -1}, {14, 14},
                  {15, -1}, {16, 16}, {17, 17}, {18, -1}, {0xFFFFFFFF, -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(c.cell, ScoreBoxIconCell(c.icon)) << c.icon;
}

// Slots of 150 x 100 around the centre: 1, 0, 2 in the first row, 4 and 5
// between them, 3 one row inwards; turned for a tall list.
TEST(ScoreBoxSlots, FollowThePatternForTheListsPlace) {
    static const struct {
        const char* name;
        uint32_t flags;
        float w, h;
        Vec2 slots[6];
    } kCases[] = {
        {"wide, lower half", kScoreListLowerHalf, 466, 208,
         {{158, 0}, {0, 0}, {316, 0}, {158, 108}, {79, 0}, {237, 0}}},
        {"wide, upper half", 0, 466, 208, {{158, 108}, {0, 108}, {316, 108}, {158, 0}, {79, 108}, {237, 108}}},
        {"tall, right half", kScoreListTall | kScoreListRightHalf, 308, 316,
         {{158, 108}, {158, 0}, {158, 216}, {0, 108}, {158, 54}, {158, 162}}},
        {"tall, left half", kScoreListTall | kScoreListLowerHalf, 308, 316,
         {{0, 108}, {0, 0}, {0, 216}, {158, 108}, {0, 54}, {0, 162}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (uint32_t box = 0; box < 6; ++box) {
            SCOPED_TRACE(box);
            const Vec2 slot = ScoreBoxSlot(box, c.flags, c.w, c.h);
            EXPECT_FLOAT_EQ(c.slots[box].x, slot.x);
            EXPECT_FLOAT_EQ(c.slots[box].y, slot.y);
        }
    }
}

struct ScoreBoxes : ScoreFixture {
    HFrame list = 0;
    void SetUp() override {
        ScoreFixture::SetUp();
        list = FrCreate(parent, 0x300, 0, ScoreBoxListProc, 0, L"ScoreChart");
    }
    HFrame Box(uint32_t id) const { return FrGetChild(list, int32_t(id)); }
    HFrame Part(uint32_t id, int32_t part) const { return FrGetChild(Box(id), part); }
    static void Set(uint32_t box, uint32_t flags, const wchar_t* label, const wchar_t* value, uint32_t icon = 18,
                    uint32_t team = 1) {
        MsCliScoreEvent e = {box, flags, 0, label, 0xFFFFFFFF, value, {0xFFFFEAB8, icon, team}};
        FrBroadcast(kMsCliEventScore.code, uintptr_t(&e), 0);
    }
    static void Remove(uint32_t box) { FrBroadcast(kMsCliEventScoreRemoved.code, box, 0); }
    // A stopped count-up timer that shows ms.
    static void Timer(uint32_t index, uint32_t ms) {
        MsnScore::CEntry* entry = MsnScoreEntryCreate(MsnScore::kFlagTimer, 0, nullptr, 0, nullptr, 0, 0, 0);
        ASSERT_TRUE(MsnScoreSet(&MsCliMainContext()->scores, index, entry));
        entry->flags = MsnScore::kFlagTimer;
        entry->time = ms;
    }
};

TEST_F(ScoreBoxes, ShowsTheIconOfASheetCellOnly) {
    Set(0, 0, Text(600), Text(601), 12);
    ASSERT_TRUE(Box(0));
    EXPECT_FALSE(Part(0, kScoreBoxIcon));
    Set(0, 0, Text(600), Text(601), 17);
    EXPECT_TRUE(Part(0, kScoreBoxIcon));
    Set(0, 0, Text(600), Text(601), 18);
    EXPECT_FALSE(Part(0, kScoreBoxIcon));
}

// Whole seconds of the mission client's timer, in the clock's text.
TEST_F(ScoreBoxes, TheTimerShowsWholeSeconds) {
    Timer(2, 61999);
    Set(2, kScoreBoxTimer, Text(600), nullptr);
    ASSERT_TRUE(Part(2, kScoreBoxTimerText));
    EXPECT_EQ(61u, ScoreBoxGetShownSeconds(Box(2)));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(ConstTimeFormatClock(61))),
              Source(Part(2, kScoreBoxTimerText)));
    // The tick reads the timer again.
    MsCliMainContext()->scores.data[2]->time = 125000;
    Draw(600);
    EXPECT_EQ(125u, ScoreBoxGetShownSeconds(Box(2)));
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(ConstTimeFormatClock(125))),
              Source(Part(2, kScoreBoxTimerText)));
    // Without the flag the timer text goes.
    Set(2, 0, Text(600), nullptr);
    EXPECT_FALSE(Part(2, kScoreBoxTimerText));
}

// A value given at creation never pulses; the same text again does not;
// another text, or a first value in a later update, does.
TEST_F(ScoreBoxes, PulsesOnlyAChangedValueAfterCreation) {
    Set(0, 0, Text(600), Text(601));
    ASSERT_TRUE(Part(0, kScoreBoxValue));
    EXPECT_FALSE(Part(0, kScoreBoxPulse));
    Set(0, 0, Text(600), Text(601));
    EXPECT_FALSE(Part(0, kScoreBoxPulse));
    Set(0, 0, Text(600), Text(602));
    EXPECT_TRUE(Part(0, kScoreBoxPulse));

    Set(1, 0, Text(600), nullptr);
    EXPECT_FALSE(Part(1, kScoreBoxValue));
    Set(1, 0, Text(600), Text(603));
    EXPECT_TRUE(Part(1, kScoreBoxValue));
    EXPECT_TRUE(Part(1, kScoreBoxPulse));
    // An empty value removes the text; the label follows its own text.
    Set(1, 0, nullptr, nullptr);
    EXPECT_FALSE(Part(1, kScoreBoxValue));
    EXPECT_FALSE(Part(1, kScoreBoxLabel));
}

TEST_F(ScoreBoxes, TheTooltipFollowsItsFlag) {
    Set(3, kScoreBoxTip, Text(600), Text(601));
    EXPECT_EQ(1u, ScoreBoxHasTip(Box(3)));
    Set(3, 0, Text(600), Text(601));
    EXPECT_EQ(0u, ScoreBoxHasTip(Box(3)));
}

// Removing a box that is not there does nothing; ids from the server
// outside 0 to 5 are refused with a line.
TEST_F(ScoreBoxes, RefusesBoxIdsOutsideTheList) {
    LogLines log;
    Set(2, 0, Text(600), Text(601));
    Remove(4);
    EXPECT_TRUE(Box(2));
    EXPECT_EQ(0u, log.lines.size());
    Set(6, 0, Text(600), Text(601));
    Set(0xFFFFFFFF, 0, Text(600), Text(601));
    Remove(9);
    EXPECT_EQ(3, log.Count(L"ScoreBoxListProc(): box", 2));
    EXPECT_FALSE(FrGetChild(list, 6));
    EXPECT_TRUE(Box(2));
    Remove(2);
    EXPECT_FALSE(Box(2));
}

// A list in the lower half of the screen puts its first row at the bottom
// and box 3 above it; the measure of a wide list is 466 x 208.
TEST_F(ScoreBoxes, PlacesTheBoxesForTheHalfOfTheScreen) {
    for (uint32_t id = 0; id < 6; ++id)
        Set(id, 0, Text(600), Text(601));
    Vec2 measured{};
    FrMeasure(&measured, list, {600, 300});
    EXPECT_FLOAT_EQ(466, measured.x);
    EXPECT_FLOAT_EQ(208, measured.y);
    FrMeasure(&measured, list, {300, 600});
    EXPECT_FLOAT_EQ(308, measured.x);
    EXPECT_FLOAT_EQ(316, measured.y);

    static const struct {
        const char* name;
        Vec2 position, size;
        uint32_t flags;
    } kCases[] = {
        {"wide, lower left", {100, 100}, {466, 208}, kScoreListLowerHalf},
        {"wide, upper right", {700, 700}, {466, 208}, kScoreListRightHalf},
        {"tall, lower right", {900, 100}, {308, 316}, kScoreListTall | kScoreListRightHalf | kScoreListLowerHalf},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FrSetRect(list, c.position, c.size);
        Draw(16);
        EXPECT_EQ(c.flags, ScoreBoxListGetFlags(list));
        for (uint32_t id = 0; id < 6; ++id) {
            SCOPED_TRACE(id);
            Vec2 position{}, size{};
            FrGetPlacementInfo(Box(id), &position, &size, nullptr, nullptr);
            const Vec2 slot = ScoreBoxSlot(id, c.flags, c.size.x, c.size.y);
            EXPECT_FLOAT_EQ(150, size.x);
            EXPECT_GT(size.y, 0);
            EXPECT_LE(size.y, 100);
            EXPECT_FLOAT_EQ(slot.x, position.x);
            EXPECT_FLOAT_EQ(slot.y + 100 - size.y, position.y);
        }
    }
}

// The mission status HUD holds the list as its child 0.
TEST_F(ScoreBoxes, TheMissionStatusHoldsTheList) {
    HFrame status = FrCreate(parent, 0, 85, GmMissionStatusProc, 0, nullptr);
    HFrame boxes = FrGetChild(status, 0);
    ASSERT_TRUE(boxes);
    Set(4, 0, Text(600), Text(601));
    EXPECT_TRUE(FrGetChild(boxes, 4));
    FrDestroy(status);
}

}  // namespace
