/*
 * Tests the skill list control and its parts: the pure rules for the icon grid and the grouping
 * choices, the per-owner open state of groups, group frames with their entries, the skill card,
 * and whole lists. The tests drive frames through FrSend messages and notifications, then inspect
 * children, placements and text sources. The GmSkLists fixture supplies the skill rows, the
 * character kOwn and the preference store. Group open states and the grouping and view preferences
 * are shared by every list, so one list's change shows in the others. The fixture resets the open
 * states in SetUp and TearDown.
 */
#include "FrCodes.h"
#include "GmCtlSkListTestSupport.h"
#include "ConstChar.h"
#include "CtlText.h"
#include "CtlTextMl.h"
#include "EncodedWords.h"
#include "FrBroadcast.h"
#include "FrCursor.h"
#include "FrMouse.h"
#include "FrTip.h"
#include "GmSkBar.h"
#include "GmSkHelpers.h"
#include "GmCtlSkListLocal.h"
#include "UiDrop.h"
#include "TextApi.h"
#include "UiGroup.h"
#include <algorithm>

namespace {

using namespace GmSkListTest;

// Reads a single-line text control's source with kCtlTextGetSource and narrows each wchar_t to 16
// bits, so it compares directly with WordsOf(TextEncodeString(id)).
Words SourceOf(HFrame text) {
    Array<wchar_t> source;
    FrSend(text, kCtlTextGetSource, {}, &source);
    Words w;
    for (wchar_t c : source)
        w.push_back(uint16_t(c));
    return w;
}

// Same narrowing as SourceOf, but for multi-line text, whose source comes from CtlTextMlGetSource
// instead of a message.
Words MlSourceOf(HFrame text) {
    Array<wchar_t> source;
    CtlTextMlGetSource(text, &source);
    Words w;
    for (wchar_t c : source)
        w.push_back(uint16_t(c));
    return w;
}

// ---- Rules -------------------------------------------------------------------

TEST(GmCtlSkListRules, EntryGridColumnsAndMargin) {
    // Each case is width, cell, expected columns and margin. The expected margins equal half the
    // width left over by the columns, with zero as the floor: 200/44 fits 4 columns (176), leaving
    // 24, so the margin is 12; 200/84 fits 2 (168), so 16. A 40 or 0 width still yields one column
    // with margin 0.
    static const struct {
        float width, cell;
        uint32_t columns;
        float margin;
    } kCases[] = {{200, 44, 4, 12}, {200, 84, 2, 16}, {40, 44, 1, 0}, {176, 44, 4, 0}, {0, 44, 1, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << " / " << c.cell);
        const GmSkListGrid g = GmCtlSkListGridOf(c.width, c.cell);
        EXPECT_EQ(c.columns, g.columns);
        EXPECT_FLOAT_EQ(c.margin, g.margin);
    }
}

// Each pref maps to a flat list of pairs. 16 and 18 expect the same three pairs, 17 expects eight,
// and 15 and 0 expect none.
TEST(GmCtlSkListRules, PreferenceChoices) {
    static const struct {
        uint32_t pref;
        std::vector<uint32_t> pairs;
    } kCases[] = {{16, {2, 2, 0, 0, 1, 1}},
                  {17, {0, 0, 1, 1, 2, 2, 3, 7, 4, 3, 5, 4, 6, 5, 7, 6}},
                  {18, {2, 2, 0, 0, 1, 1}},
                  {15, {}},
                  {0, {}}};
    for (const auto& c : kCases) {
        // Null pairs and a count of 99 act as sentinels: a pref with no choices passes only if the
        // call sets count to 0, since otherwise the loop would read through the null pointer.
        const uint32_t(*pairs)[2] = nullptr;
        uint32_t count = 99;
        GmCtlSkListGetPrefChoices(c.pref, &pairs, &count);
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < count; ++i)
            got.insert(got.end(), {pairs[i][0], pairs[i][1]});
        EXPECT_EQ(c.pairs, got) << c.pref;
    }
}

// ---- Context -----------------------------------------------------------------

class GmCtlSkListContext : public GmSkLists {};

TEST_F(GmCtlSkListContext, DefaultsAndOwnersWithoutSlots) {
    // The arguments are owner, list kind, a third value and the group id. With no owner, or kind
    // 5, groups report open whatever the group.
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(0, 1, 0, 3)) << "no owner";
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(kOwn, 5, 0, 3)) << "kind 5";
    // Attribute group 50 of a kind-1 list starts closed, while group 51 (the no-attribute group),
    // a nonzero third argument and kind 2 all start open.
    EXPECT_EQ(0u, GmCtlSkListIsGroupOpen(kOwn, 1, 0, 50)) << "an attribute group of a kind-1 list";
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(kOwn, 1, 0, 51));
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(kOwn, 1, 1, 3));
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(kOwn, 2, 0, 3));
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(99, 1, 0, 3)) << "an agent without a slot sees its groups open";
    // Agent 99 has no state slot, so its toggle does not stick; kOwn's toggle on the next line
    // does, and closes the group.
    GmCtlSkListToggleGroup(99, 2, 0, 3);
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(99, 2, 0, 3));
    GmCtlSkListToggleGroup(kOwn, 2, 0, 3);
    EXPECT_EQ(0u, GmCtlSkListIsGroupOpen(kOwn, 2, 0, 3));
    GmCtlSkListResetStates();
    EXPECT_EQ(1u, GmCtlSkListIsGroupOpen(kOwn, 2, 0, 3)) << "a reset forgets the state";
}

// ---- Groups and entries ------------------------------------------------------

class GmCtlSkListGroups : public GmSkLists {};

// Adding skill 5 twice puts two entries in group 51 (rows have attribute 51 by default): the first
// has id 5, the second 5 + 8192 = 8197. Removal takes the newest instance, and removing the last
// one destroys the group, after which the list reports empty.
TEST_F(GmCtlSkListGroups, InstancesTakeItemIdsStepsOf8192) {
    HFrame list = List();
    Add(list, 5);
    Add(list, 5);
    HFrame entries = FrGetChild(Group(list, 51), kGmSkGroupChildEntries);
    EXPECT_TRUE(FrGetChild(entries, 5));
    EXPECT_TRUE(FrGetChild(entries, 8197));
    EXPECT_EQ(2u, Count(list, 5));
    FrSend(list, kGmSkListRemove, 5);
    EXPECT_TRUE(FrGetChild(entries, 5));
    EXPECT_FALSE(FrGetChild(entries, 8197)) << "the last instance goes first";
    EXPECT_EQ(1u, Count(list, 5));
    FrSend(list, kGmSkListRemove, 5);
    EXPECT_FALSE(FrIsValid(Group(list, 51))) << "the empty group goes";
    uint32_t empty = 0;
    FrSend(list, kGmSkListIsEmpty, {}, &empty);
    EXPECT_EQ(1u, empty);
}

TEST_F(GmCtlSkListGroups, WithoutATitleNoHeadingAndTheEntriesTakeTheWholeGroup) {
    // A group parameter with a null title. The group is built without a heading and its entries
    // child is placed at x 0 with the group's full 200 x 300.
    const GmSkListGroupParam none = {0, nullptr};
    HFrame group = FrCreate(parent, 0, 2, GmCtlSkListGroupProc, uintptr_t(&none), nullptr);
    FrSend(group, kGmSkGroupSetViewMode, kGmSkListViewRows);
    FrSend(group, kGmSkGroupSetOpen, 1);
    const SkillRecord r = {1, 0};
    FrSend(group, kGmSkGroupAdd, &r);
    FrSetRect(group, {100, 100}, {200, 300});
    FrLayoutAll();
    EXPECT_FALSE(FrGetChild(group, kGmSkGroupChildHeading));
    Vec2 at = {}, size = {};
    FrGetPlacementInfo(FrGetChild(group, kGmSkGroupChildEntries), &at, &size, nullptr, nullptr);
    EXPECT_FLOAT_EQ(0, at.x);
    EXPECT_FLOAT_EQ(200, size.x);
    EXPECT_FLOAT_EQ(300, size.y);

    // The same group frame built with a title gets a heading child.
    const uint16_t* title = TextEncodeString(77);
    const GmSkListGroupParam titled = {0, title};
    HFrame headed = FrCreate(parent, 0, 3, GmCtlSkListGroupProc, uintptr_t(&titled), nullptr);
    EXPECT_TRUE(FrGetChild(headed, kGmSkGroupChildHeading));
}

// Five entries of width 44 in a 200-wide small-icon group: 4 columns from x 12 in steps of 44 (12,
// 56, 100, 144), and the fifth wraps to x 12 again. Duplicate skills 1 and 2 become separate
// instances. Measuring the entries at width 200 gives the bare grid, 4 × 44 = 176 wide and 2 × 44
// = 88 tall, without the margins.
TEST_F(GmCtlSkListGroups, ASmallIconGridOf200HasFourColumnsAndAMarginOf12) {
    const GmSkListGroupParam none = {0, nullptr};
    HFrame group = FrCreate(parent, 0, 2, GmCtlSkListGroupProc, uintptr_t(&none), nullptr);
    FrSend(group, kGmSkGroupSetViewMode, kGmSkListViewSmall);
    FrSend(group, kGmSkGroupSetOpen, 1);
    for (uint32_t s : {1u, 2u, 3u, 1u, 2u}) {
        const SkillRecord r = {s, 0};
        FrSend(group, kGmSkGroupAdd, &r);
    }
    FrSetRect(group, {100, 100}, {200, 300});
    FrLayoutAll();
    HFrame entries = FrGetChild(group, kGmSkGroupChildEntries);
    std::vector<float> xs;
    for (HFrame e = FrGetChildByOrder(entries, kFrFirstChild, 0); e; e = FrGetChildByOrder(entries, kFrNextChild, e)) {
        Vec2 at = {}, size = {};
        FrGetPlacementInfo(e, &at, &size, nullptr, nullptr);
        EXPECT_FLOAT_EQ(44, size.x);
        xs.push_back(at.x);
    }
    std::sort(xs.begin(), xs.end());
    ASSERT_EQ(5u, xs.size());
    EXPECT_EQ((std::vector<float>{12, 12, 56, 100, 144}), xs);
    Vec2 measured = {};
    FrMeasure(&measured, entries, {200, 0});
    EXPECT_FLOAT_EQ(176, measured.x);
    EXPECT_FLOAT_EQ(88, measured.y) << "two rows";
}

TEST_F(GmCtlSkListGroups, RowTooltipsOpenAwayFromTheScreensNearerEdge) {
    PrSetNumber(kGmSkListPrefViewMode, kGmSkListViewRows);
    Vec2 screen = {};
    FrGetScreenSize(&screen);
    for (bool right : {false, true}) {
        SCOPED_TRACE(right ? "right half" : "left half");
        // The list sits 20 from the screen's left edge or ends 20 from its right edge. Skill 1's
        // row is in group 3, its attribute.
        HFrame list = List(kGmSkListNoCard, {right ? screen.x - 320 : 20, 100}, {300, 500});
        Add(list, 1);
        FrLayoutAll();
        HFrame entry = FrGetChild(FrGetChild(Group(list, 3), kGmSkGroupChildEntries), 1);
        ASSERT_TRUE(entry);
        FrShowTip(entry);
        // The shown tip is fetched as top-level child -1.
        HFrame tip = FrGetChild(0, -1);
        ASSERT_TRUE(tip);
        FrLayoutAll();
        Vec2 tipAt = {}, tipSize = {}, entryAt = {}, entrySize = {};
        FrScreenToFrame(&tipAt, tip, {0, 0}, 0);
        FrGetPlacementInfo(tip, nullptr, &tipSize, nullptr, nullptr);
        FrScreenToFrame(&entryAt, entry, {0, 0}, 0);
        FrGetPlacementInfo(entry, nullptr, &entrySize, nullptr, nullptr);
        // The tip's middle lies left of the row (3, 12) or right of it
        // (5, 10), and below it.
        const Vec2 middle = {tipAt.x + tipSize.x / 2, tipAt.y + tipSize.y / 2};
        if (right)
            EXPECT_LT(middle.x, entryAt.x);
        else
            EXPECT_GT(middle.x, entryAt.x + entrySize.x);
        EXPECT_LT(middle.y, entryAt.y);
        FrHideTip();
        FrDestroy(list);
    }
    // Small icons take a fixed placement, checked here through the rule function rather than a
    // shown tip.
    const GmSkListTipPlace icons = GmCtlSkListTipPlacement(kGmSkListViewSmall, true);
    EXPECT_EQ(12u, icons.anchor);
    EXPECT_EQ(3u, icons.align);
}

// ---- Card --------------------------------------------------------------------

class GmCtlSkCardTest : public GmSkLists {
protected:
    // Creates a bare card 300 x 145 under parent and lays it out, so children that depend on the
    // skill exist before the test queries them.
    HFrame Card() {
        HFrame card = FrCreate(parent, 0, 2, GmCtlSkCardProc, 0, nullptr);
        FrSetRect(card, {100, 100}, {300, 145});
        FrLayoutAll();
        return card;
    }
};

TEST_F(GmCtlSkCardTest, TagsStatisticsAndTheDimmedFlag) {
    HFrame card = Card();
    // Skill 13 has an energy index, an activation time and a recharge, so all three statistic
    // children appear. Skill 1 has none of them, so they are removed.
    FrSend(card, kGmSkCardSetSkill, 13);
    EXPECT_TRUE(FrGetChild(card, kGmSkCardChildCost)) << "a table cost";
    EXPECT_TRUE(FrGetChild(card, kGmSkCardChildActivation));
    EXPECT_TRUE(FrGetChild(card, kGmSkCardChildRecharge));
    EXPECT_FALSE(FrGetChild(card, kGmSkCardChildExtra));
    FrSend(card, kGmSkCardSetSkill, 1);
    EXPECT_FALSE(FrGetChild(card, kGmSkCardChildCost)) << "no cost, no child 1";
    EXPECT_FALSE(FrGetChild(card, kGmSkCardChildActivation));
    EXPECT_FALSE(FrGetChild(card, kGmSkCardChildRecharge));
    // Row names are 1000 + id, so skill 1 shows string 1001.
    EXPECT_EQ(WordsOf(TextEncodeString(1001)), SourceOf(FrGetChild(card, kGmSkCardChildName)));

    // The tag stays hidden until a tag flag is set: both tags show string 903, tag B alone shows
    // 904.
    HFrame tag = FrGetChild(card, kGmSkCardChildTag);
    EXPECT_FALSE(FrIsShown(tag));
    FrSend(card, kGmSkCardSetFlags, kSkillRecordTagA | kSkillRecordTagB);
    EXPECT_TRUE(FrIsShown(tag));
    EXPECT_EQ(WordsOf(TextEncodeString(903)), SourceOf(tag)) << "both tags: 903";
    FrSend(card, kGmSkCardSetFlags, kSkillRecordTagB);
    EXPECT_EQ(WordsOf(TextEncodeString(904)), SourceOf(tag));

    // Only the dimmed bit: the texts are not touched.
    const Words description = MlSourceOf(CtlViewGetContent(FrGetChild(card, kGmSkCardChildDescription)));
    // Writing string 55 into the tag marks it, so the next check can tell whether changing only
    // the dimmed bit rewrote the tag or the description.
    CtlTextSetText(tag, TextEncodeString(55));
    FrSend(card, kGmSkCardSetFlags, kSkillRecordTagB | kSkillRecordDimmed);
    EXPECT_EQ(WordsOf(TextEncodeString(55)), SourceOf(tag)) << "the tag was not written again";
    EXPECT_EQ(description, MlSourceOf(CtlViewGetContent(FrGetChild(card, kGmSkCardChildDescription))));
}

TEST_F(GmCtlSkCardTest, AnOwnerRewritesTheDescriptionForItsRank) {
    // Gives kOwn rank 9 in attribute 3. Skill 1 belongs to attribute 3 and has a scaled number
    // running 5 to 20, so its text differs by rank.
    ASSERT_TRUE(ChCliAttribSetOne(kOwn, 3, 9, 9));
    HFrame card = Card();
    FrSend(card, kGmSkCardSetSkill, 1);
    HFrame text = CtlViewGetContent(FrGetChild(card, kGmSkCardChildDescription));
    EXPECT_EQ(WordsOf(GmSkDescribe(1)), MlSourceOf(text)) << "without an owner: the plain description";
    FrSend(card, kGmSkCardSetOwner, kOwn);
    EXPECT_EQ(WordsOf(GmSkDescribeAtRank(1, 9)), MlSourceOf(text));
    EXPECT_NE(WordsOf(GmSkDescribe(1)), MlSourceOf(text));
}

// A parent that answers the drag questions as told.
uint32_t s_allow = 0;
// Answers child notifications: for may-drag it writes s_allow into the uint32 behind lparam, and
// for drag-size it checks the proposed width of 56, then overrides both sides with 40. Every child
// notification returns 0, and other messages go to FrDefProc.
uintptr_t AnsweringParent(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        auto* n = reinterpret_cast<const FrNotifyRecord*>(w);
        if (n->code == kGmSkCardNotifyMayDrag.code)
            *reinterpret_cast<uint32_t*>(n->lparam) = s_allow;
        if (n->code == kGmSkCardNotifyDragSize.code) {
            auto* size = reinterpret_cast<float*>(n->lparam);
            EXPECT_FLOAT_EQ(56, size[0]);
            size[0] = size[1] = 40;
        }
        return 0;
    }
    return FrDefProc(m, w, l);
}

TEST_F(GmCtlSkCardTest, ADragWaitsForTheParentsYes) {
    // The card sits inside the answering holder, so its drag notifications reach AnsweringParent.
    HFrame holder = FrCreate(parent, 0, 5, AnsweringParent, 0, nullptr);
    FrSetRect(holder, {100, 100}, {300, 145});
    HFrame card = FrCreate(holder, 0, 2, GmCtlSkCardProc, 0, nullptr);
    FrSetRect(card, {0, 0}, {300, 145});
    FrSend(card, kGmSkCardSetSkill, 4);
    FrLayoutAll();
    Vec2 at = {};
    FrScreenToFrame(&at, card, {250, 110}, 0);  // beside the statistics, on the card itself
    for (uint32_t allow : {0u, 1u}) {
        SCOPED_TRACE(allow);
        s_allow = allow;
        Move(at);
        // A left press starts a drag only when the parent answered 1. With 0, FrIsDragging stays
        // 0.
        Down(kLeft, at, kLeftBit);
        EXPECT_EQ(int(allow), FrIsDragging());
        if (allow) {
            // The drag frame is fetched as top-level child -2, and its width must be the 40 the
            // parent set, not the card's proposed 56.
            HFrame cursor = FrGetChild(0, -2);
            ASSERT_TRUE(cursor);
            FrLayoutAll();
            Vec2 size = {};
            FrGetPlacementInfo(cursor, nullptr, &size, nullptr, nullptr);
            EXPECT_FLOAT_EQ(40, size.x) << "the parent's size";
            FrDragCancel();
        }
        // The button is released in both passes, so the next pass starts from a fresh press.
        Up(kLeft, at, 0);
    }
    // Detaches the cursor frame left from the drag so it does not outlive the test.
    FrCursorDetachFrame();
}

// ---- The list ----------------------------------------------------------------

class GmCtlSkListTest : public GmSkLists {};

TEST_F(GmCtlSkListTest, TheFirstSkillSelectsItsGroupAndTheCard) {
    HFrame list = List();
    // Skill 4 has attribute 5. As the first skill, it selects group 5 and fills the card with its
    // name, string 1004.
    Add(list, 4, kSkillRecordTagA);
    int32_t selected = -1;
    EXPECT_EQ(1, CtlFrameListGetSelection(Groups(list), &selected));
    EXPECT_EQ(5, selected) << "attribute 5's group";
    const SkillRecord r = Selection(list);
    EXPECT_EQ(4u, r.skill);
    EXPECT_EQ(uint32_t(kSkillRecordTagA), r.flags);
    HFrame card = FrGetChild(list, kGmSkListChildCard);
    EXPECT_EQ(WordsOf(TextEncodeString(1004)), SourceOf(FrGetChild(card, kGmSkCardChildName)));
    const auto selections = NotesWith(kGmSkListNotifySelected.code);
    ASSERT_FALSE(selections.empty());
    // A second skill does not move the selection.
    Add(list, 1);
    EXPECT_EQ(4u, Selection(list).skill);
    // An explicit select moves the selection and refills the card with skill 1's name, 1001.
    FrSend(list, kGmSkListSelect, 1);
    EXPECT_EQ(1u, Selection(list).skill);
    EXPECT_EQ(WordsOf(TextEncodeString(1001)), SourceOf(FrGetChild(card, kGmSkCardChildName)));
}

TEST_F(GmCtlSkListTest, ProfessionGroupsWithAndWithoutAnOwner) {
    // Grouping 4 groups by profession. Skills 9, 8, 7 and 6 have professions 3, 2, 1 and 0.
    PrSetNumber(kGmSkListPrefGrouping, 4);
    HFrame list = List();
    for (uint32_t s : {9u, 8u, 7u, 6u})
        Add(list, s);
    for (uint32_t p : {1u, 2u, 3u}) {
        // Without an owner, professions 1 to 3 get string 57821 with the profession name as
        // argument, and profession 0 gets 57818 and comes first.
        const GmSkListGroupInfo info = GmCtlSkListGroupOf(4, 6 + p, 0);
        EXPECT_EQ(WordsOf(TextEncodeStringArgs(57821, 10, TextEncodeString(ConstCharProfessionNameId(p)), 0)),
                  WordsOf(info.heading))
            << p;
    }
    EXPECT_EQ(WordsOf(TextEncodeString(57818)), WordsOf(GmCtlSkListGroupOf(4, 6, 0).heading));
    EXPECT_EQ(0, GroupIds(list)[0]) << "no profession first";
    // The owner's primary is 2, secondary 3: the other (1) comes last.
    FrSend(list, kGmSkListSetOwner, kOwn);
    EXPECT_EQ((std::vector<int32_t>{0, 2, 3, 1}), GroupIds(list));
    EXPECT_EQ(WordsOf(TextEncodeString(57820)), WordsOf(GmCtlSkListGroupOf(4, 8, kOwn).heading));
    EXPECT_EQ(WordsOf(TextEncodeString(57822)), WordsOf(GmCtlSkListGroupOf(4, 9, kOwn).heading));
    EXPECT_EQ(WordsOf(TextEncodeString(57819)), WordsOf(GmCtlSkListGroupOf(4, 7, kOwn).heading));
}

TEST_F(GmCtlSkListTest, RechargeGroupingPutsTheEndlessLast) {
    // Grouping 5 groups by recharge. Skills 10, 11 and 12 have recharges 0x7fffffff, 0 and 8, so
    // the group ids are the recharge values, ordered with 0x7fffffff last.
    PrSetNumber(kGmSkListPrefGrouping, 5);
    HFrame list = List();
    for (uint32_t s : {10u, 12u, 11u})
        Add(list, s);
    EXPECT_EQ((std::vector<int32_t>{0, 8, 0x7fffffff}), GroupIds(list));
    EXPECT_EQ(WordsOf(TextEncodeString(58918)), WordsOf(GmCtlSkListGroupOf(5, 10, 0).heading));
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(58919, 1, 8u, 0)), WordsOf(GmCtlSkListGroupOf(5, 12, 0).heading));
}

TEST_F(GmCtlSkListTest, AGroupingChoiceRegroupsEveryList) {
    // Two lists with distinct ids. Under the default grouping, skills 1, 4 and 10 fall into their
    // attribute groups 3, 5 and 51.
    HFrame a = List(0, {100, 100}, {300, 500}, 2);
    HFrame b = List(0, {500, 100}, {300, 500}, 3);
    for (HFrame l : {a, b})
        for (uint32_t s : {1u, 4u, 10u})
            Add(l, s);
    std::vector<int32_t> before = GroupIds(a);
    std::sort(before.begin(), before.end());
    EXPECT_EQ((std::vector<int32_t>{3, 5, 51}), before);
    // Picked in list a's grouping menu.
    FrNotifyParent(FrGetChild(a, kGmSkListChildGrouping), kGmSkMenuNotifyGrouping.code, 5, 0);
    EXPECT_EQ(5u, PrGetNumber(kGmSkListPrefGrouping));
    for (HFrame l : {a, b}) {
        EXPECT_EQ((std::vector<int32_t>{0, 0x7fffffff}), GroupIds(l));
        EXPECT_EQ(2u, Count(l, 1) + Count(l, 4)) << "skills 1 and 4 share the group of recharge 0";
    }
    // A view choice made in list b switches list a to rows too, seen as a name child in a's entry.
    FrNotifyParent(FrGetChild(b, kGmSkListChildView), kGmSkMenuNotifyView.code, kGmSkListViewRows, 0);
    HFrame entry = FrGetChild(FrGetChild(Group(a, 0), kGmSkGroupChildEntries), 1);
    EXPECT_TRUE(FrGetChild(entry, kGmSkEntryChildName)) << "list a shows rows too";
}

TEST_F(GmCtlSkListTest, ALowListHidesTheCard) {
    HFrame list = List(0, {100, 100}, {300, 500});
    Add(list, 1);
    FrLayoutAll();
    HFrame card = FrGetChild(list, kGmSkListChildCard);
    EXPECT_TRUE(FrIsShown(card));
    // At height 200 the card is hidden, and at 260 it shows again, so the cut lies between them.
    FrSetRect(list, {100, 100}, {300, 200});
    FrLayoutAll();
    EXPECT_FALSE(FrIsShown(card)) << "less than 60 left under the menus and the card";
    FrSetRect(list, {100, 100}, {300, 260});
    FrLayoutAll();
    EXPECT_TRUE(FrIsShown(card));
}

TEST_F(GmCtlSkListTest, AttributeGroupsOfAKindOneListOpenWhenTheAttributeIsGained) {
    HFrame list = List();
    // Kind 1 with owner kOwn: groups of attributes where kOwn has no points start closed, while
    // group 51 stays open.
    FrSend(list, kGmSkListSetKind, 1);
    FrSend(list, kGmSkListSetOwner, kOwn);
    Add(list, 1);
    Add(list, 5);
    EXPECT_FALSE(IsOpen(Group(list, 3))) << "no points in attribute 3";
    EXPECT_TRUE(IsOpen(Group(list, 51)));
    // Only the rank changes here; GmCtlSkListOnAttribute must be called for the lists to reopen or
    // close the attribute's group.
    ASSERT_TRUE(ChCliAttribSetOne(kOwn, 3, 2, 2));
    GmCtlSkListOnAttribute(kOwn, 3);
    EXPECT_TRUE(IsOpen(Group(list, 3)));
    ASSERT_TRUE(ChCliAttribSetOne(kOwn, 3, 0, 0));
    GmCtlSkListOnAttribute(kOwn, 3);
    EXPECT_FALSE(IsOpen(Group(list, 3))) << "and closes when it is lost";
}

TEST_F(GmCtlSkListTest, AHeadingClickMirrorsAcrossListsOfTheSameOwnerKindAndGrouping) {
    // Lists a and b are kind 2 and c is kind 3, all owned by kOwn under the same grouping, each
    // holding skill 1 in group 3.
    HFrame a = List(0, {100, 100}, {300, 500}, 2);
    HFrame b = List(0, {420, 100}, {300, 500}, 3);
    HFrame c = List(0, {740, 100}, {300, 500}, 4);
    for (HFrame l : {a, b, c}) {
        FrSend(l, kGmSkListSetKind, l == c ? 3 : 2);
        FrSend(l, kGmSkListSetOwner, kOwn);
        Add(l, 1);
    }
    for (HFrame l : {a, b, c})
        EXPECT_TRUE(IsOpen(Group(l, 3)));
    // The player clicks list a's heading: it closes.
    HFrame heading = FrGetChild(Group(a, 3), kGmSkGroupChildHeading);
    FrNotifyParent(heading, kUiGroupHeaderNotifyOpen.code, 0, 0);
    EXPECT_FALSE(IsOpen(Group(a, 3)));
    EXPECT_FALSE(IsOpen(Group(b, 3))) << "same owner, kind and grouping";
    EXPECT_TRUE(IsOpen(Group(c, 3))) << "another kind";
    // A notification from b's heading reopens a's group as well, so the mirroring runs both ways.
    FrNotifyParent(FrGetChild(Group(b, 3), kGmSkGroupChildHeading), 6, 1, 0);
    EXPECT_TRUE(IsOpen(Group(a, 3)));
}

}  // namespace

namespace {

using namespace GmSkListTest;

// The grouping menu lists its eight options, each with its icon; picking
// one sets the preference.
TEST_F(GmCtlSkListTest, TheGroupingMenuOffersItsOptionsWithIcons) {
    // The grouping menu frame is child 0 of the list's grouping child. Opening its drop button
    // builds the popup as the menu's child 1.
    HFrame list = List();
    HFrame menu = FrGetChild(FrGetChild(list, kGmSkListChildGrouping), 0);
    HFrame button = 0;
    FrSend(menu, kUiDropMenuGetButton, {}, &button);
    ASSERT_TRUE(button);
    FrNotify(button, kUiDropButtonNotifyOpened);
    HFrame popup = FrGetChild(menu, 1);
    ASSERT_TRUE(popup) << "the list opened";
    uint32_t icons = 0;
    // Counts popup entries whose child 0 runs the menu icon handler; entries without a child 0 are
    // skipped.
    for (HFrame e = FrGetChildByOrder(popup, kFrFirstChild, 0); e; e = FrGetChildByOrder(popup, kFrNextChild, e))
        if (HFrame icon = FrGetChild(e, 0))
            icons += FrHasHandler(icon, GmCtlSkListMenuEntryIconProc) ? 1 : 0;
    EXPECT_EQ(8u, icons) << "the eight groupings, each with its icon";
    // A chosen notification carrying 5 writes grouping preference 5.
    FrNotify(menu, kUiDropMenuNotifyChosen, 5);
    EXPECT_EQ(5u, PrGetNumber(kGmSkListPrefGrouping));
}

}  // namespace
