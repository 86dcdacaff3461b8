#include "VnTestSupport.h"
#include "ChCliHero.h"
#include "ChCliSkillBar.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "GmCtlSkList.h"
#include "PrLocal.h"
#include "VnLearnSkill.h"

namespace {

// All five are row ids below the nine rows Rows() builds, so each has a skill row in the swapped
// table.
constexpr uint32_t kBase = 5, kVariant = 6, kKnown = 4, kPlain = 7, kNotListed = 3;

// Builds a neutral row: word23 set to kConstSkillCount leaves it unlinked, and the text ids come
// from the id, so id 7 gets name 1007 and both descriptions 1107.
ConstSkill::CSkill Row(uint32_t id) {
    ConstSkill::CSkill s = {};
    s.id = id;
    s.type = 3;
    s.attribute = 51;
    s.title = kConstSkillTitleNone;
    s.word23 = kConstSkillCount;  // no linked skill
    s.shownNumber = 99;
    s.nameId = 1000 + id;
    s.descriptionIds[0] = s.descriptionIds[1] = 1100 + id;
    return s;
}

// Rows 0 to 8, with kBase and kVariant pointing at each other through word23; only kVariant
// carries flag 0x400000.
std::vector<ConstSkill::CSkill> Rows() {
    std::vector<ConstSkill::CSkill> r;
    for (uint32_t i = 0; i < 9; ++i)
        r.push_back(Row(i));
    r[kBase].word23 = kVariant;
    r[kVariant].word23 = kBase;
    r[kVariant].flags = 0x400000;
    return r;
}

// The first service returns s_variant; the second appends each value it is given to s_sent and
// reports 1, so the tests can read back exactly what a click sent.
uint32_t s_variant = 0;
std::vector<uint32_t> s_sent;
const VnLearnSkillServices kDouble = {[] { return s_variant; },
                                      [](uint32_t value) {
                                          s_sent.push_back(value);
                                          return 1u;
                                      }};

class VnLearnSkillTest : public VnTest {
protected:
    ConstTableSwap<ConstSkill::CSkill> skills{ConstSkillTable(), Rows()};
    HFrame parent = 0;

    // Each test starts with 1000 gold, 2 unspent points, kKnown already owned and the services
    // above installed before any page is created.
    void SetUp() override {
        VnTest::SetUp();
        PrResetForTest();
        PrStoreGet()->loaded = 1;
        s_variant = 0;
        s_sent.clear();
        VnLearnSkillSetServices(&kDouble);
        OwnInventory();
        SetGold(1000);
        stats[kVnStatUnspent] = 2;
        stats[kVnStatSkillPoints] = 5;  // 3 spent: 80 gold
        ASSERT_TRUE(SkillInventoryAddCopies(kKnown, 1));
        parent = MakeParent();
    }
    void TearDown() override {
        FrDestroy(parent);
        VnLearnSkillSetServices(nullptr);
        PrResetForTest();
        VnTest::TearDown();
    }
    // Lays out every frame after creating the 400 x 420 page, so its children have their rects and
    // states before the checks read them.
    HFrame Page(std::vector<VnLearnSkillPair> pairs) {
        const VnLearnSkillRecord record = {{kVnLearnSkill, 9, 0, 1}, uint32_t(pairs.size()), pairs.data()};
        HFrame page = FrCreate(parent, 0, 3, VnLearnSkillProc, uintptr_t(&record), nullptr);
        FrSetRect(page, {0, 0}, {400, 420});
        FrLayoutAll();
        return page;
    }
    // Message 143 adds carried gold, 152 takes it away.
    static void SetGold(uint32_t gold) {
        // Moves the carried gold by the difference to reach the target exactly; an equal amount
        // sends nothing.
        const uint32_t now = ItCliGetGoldCharacter();
        if (gold > now)
            GoldCarried(kInv, gold - now);
        else if (gold < now)
            ItCliOnMsg152(ItemMsgRecord(ItemMsgFormat::kRecv152, {kInv, now - gold}).Data(), nullptr);
    }
    static HFrame List(HFrame page) { return FrGetChild(page, kVnLearnChildList); }
    static void Select(HFrame page, uint32_t skill) { FrSend(List(page), kGmSkListSelect, skill); }
    static bool AcceptEnabled(HFrame page) { return FrIsEnabled(FrGetChild(page, kVnLearnChildAccept)) != 0; }
    // Reads the list's current selection into a zeroed record.
    static SkillRecord Entry(HFrame page) {
        SkillRecord r = {};
        FrSend(List(page), kGmSkListGetSelection, {}, &r);
        return r;
    }
    // Builds the expected cost line: the point cost (string 2507 with 1), string 9, then the
    // formatted gold, each part wrapped in warning colour tags when it falls short, the buffer
    // terminated and set into string 1047.
    static Words CostWords(uint32_t gold, bool pointsShort, bool goldShort) {
        Array<uint16_t> b;
        if (pointsShort)
            TextAppendToBuffer(&b, 8, 7, L"<c=@Warning>", 0);
        TextAppendToBuffer(&b, 2507, 1, 1u, 0);
        if (pointsShort)
            TextAppendToBuffer(&b, 8, 7, L"</c>", 0);
        TextAppendStringToBuffer(&b, TextEncodeString(9));
        if (goldShort)
            TextAppendToBuffer(&b, 8, 7, L"<c=@Warning>", 0);
        TextAppendStringToBuffer(&b, ItCliFormatGold(gold, 1));
        if (goldShort)
            TextAppendToBuffer(&b, 8, 7, L"</c>", 0);
        b.Add(0);
        return Encoded(TextEncodeStringArgs(1047, 10, b.Data(), 0));
    }
};

// The gold grows with the points already spent: 3 spent cost 80, 25 spent
// (and beyond the table's end) 1000.
TEST_F(VnLearnSkillTest, TheCostFollowsThePointsSpent) {
    // Spent points map to gold; the 20 and 25 cases check that the price stays at 1000.
    static const struct {
        int32_t spent;
        uint32_t gold;
    } kCases[] = {{0, 50}, {3, 80}, {20, 1000}, {25, 1000}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.spent);
        // Spent points are the total minus the unspent ones, so the total is set to unspent plus
        // the case's spent value.
        stats[kVnStatSkillPoints] = stats[kVnStatUnspent] + c.spent;
        // Exactly the price enables Accept; one gold less must disable it and colour the gold part
        // of the cost line.
        for (uint32_t carried : {c.gold, c.gold - 1}) {
            SetGold(carried);
            HFrame page = Page({{kPlain, 0}});
            EXPECT_EQ(carried >= c.gold, AcceptEnabled(page)) << carried << " carried";
            EXPECT_EQ(CostWords(c.gold, false, carried < c.gold), MlWords(FrGetChild(page, kVnLearnChildCost)));
            FrDestroy(page);
        }
    }
}

TEST_F(VnLearnSkillTest, NoUnspentPointDisablesAcceptAndWarnsOnThePoint) {
    stats[kVnStatUnspent] = 0;
    stats[kVnStatSkillPoints] = 3;
    HFrame page = Page({{kPlain, 0}});
    EXPECT_FALSE(AcceptEnabled(page));
    EXPECT_EQ(CostWords(80, true, false), MlWords(FrGetChild(page, kVnLearnChildCost)));
    // A point arrives: the statistic's event costs it again.
    stats[kVnStatUnspent] = 1;
    stats[kVnStatSkillPoints] = 4;
    FrBroadcast(kChCliEventStat.code, kVnStatUnspent, 0);
    EXPECT_TRUE(AcceptEnabled(page));
    EXPECT_EQ(CostWords(80, false, false), MlWords(FrGetChild(page, kVnLearnChildCost)));
}

TEST_F(VnLearnSkillTest, AKnownSkillCannotBeLearned) {
    HFrame page = Page({{kKnown, 0}, {kPlain, 1}});
    Select(page, kKnown);
    // The low two flag bits both set mark the entry as known.
    EXPECT_EQ(3u, Entry(page).flags & 3) << "known";
    EXPECT_FALSE(AcceptEnabled(page));
    Select(page, kPlain);
    // The pair's second value 1 shows up as flags 4, with neither known bit set.
    EXPECT_EQ(4u, Entry(page).flags) << "the offer's flag";
    EXPECT_TRUE(AcceptEnabled(page));
}

TEST_F(VnLearnSkillTest, LearningSendsTheSkillAndWaitsForIt) {
    HFrame page = Page({{kPlain, 0}});
    Click(FrGetChild(page, kVnLearnChildAccept));
    // The request carries the skill id with kVnLearnRequestMark set, and Accept stays off until
    // the skill arrives.
    EXPECT_EQ(std::vector<uint32_t>{kPlain | kVnLearnRequestMark}, s_sent);
    EXPECT_FALSE(AcceptEnabled(page)) << "pending";
    // The skill arrives: known now, the sound plays, nothing pending.
    ASSERT_TRUE(SkillInventoryAddCopies(kPlain, 1));
    EXPECT_EQ(3u, Entry(page).flags);
    EXPECT_TRUE(Played(144759));
    EXPECT_FALSE(AcceptEnabled(page)) << "known now";
}

TEST_F(VnLearnSkillTest, VariantMapsShowTheVariantAndAskForTheBase) {
    s_variant = 1;
    HFrame page = Page({{kBase, 0}});
    uint32_t count = 9;
    // With the variant service returning 1, the list counts the offered base under kVariant's id.
    FrSend(List(page), kGmSkListCount, kVariant, &count);
    EXPECT_EQ(1u, count) << "the base shows as its variant";
    EXPECT_EQ(kVariant, Entry(page).skill);
    Click(FrGetChild(page, kVnLearnChildAccept));
    EXPECT_EQ(std::vector<uint32_t>{kBase | kVnLearnRequestMark}, s_sent);
    // The base arrives: the variant's entry shows it known.
    ASSERT_TRUE(SkillInventoryAddCopies(kBase, 1));
    EXPECT_EQ(kVariant, Entry(page).skill);
    EXPECT_EQ(3u, Entry(page).flags);
}

TEST_F(VnLearnSkillTest, AFailureShowsTheErrorEvenWithNothingPending) {
    HFrame page = Page({{kPlain, 0}});
    // The service-value event names the service kind first; with kVnLearnSkill it opens the error
    // child.
    const uint32_t failed[2] = {kVnLearnSkill, 3};
    FrBroadcast(kChCliEventServiceValue.code, uintptr_t(failed), 0);
    EXPECT_TRUE(FrGetChild(page, kVnLearnChildError));
    EXPECT_TRUE(AcceptEnabled(page));
    // Pending, then failed: Accept comes back.
    Click(FrGetChild(page, kVnLearnChildAccept));
    EXPECT_FALSE(AcceptEnabled(page));
    FrBroadcast(kChCliEventServiceValue.code, uintptr_t(failed), 0);
    EXPECT_TRUE(AcceptEnabled(page));
    const uint32_t other[2] = {kVnCraft, 3};
    // The old error child is destroyed first, so its absence afterwards shows that a kVnCraft
    // failure opened none.
    FrDestroy(FrGetChild(page, kVnLearnChildError));
    FrBroadcast(kChCliEventServiceValue.code, uintptr_t(other), 0);
    EXPECT_FALSE(FrGetChild(page, kVnLearnChildError)) << "another kind's failure";
}

TEST_F(VnLearnSkillTest, GainingSkill3LeavesTheListAlone) {
    HFrame page = Page({{kNotListed, 0}});
    ASSERT_TRUE(SkillInventoryAddCopies(kNotListed, 1));
    EXPECT_EQ(0u, Entry(page).flags) << "not marked known";
}

TEST_F(VnLearnSkillTest, OffersWithoutARowAreLeftOut) {
    // The id with no row, 9999, and the pair with id 0 are dropped, so kPlain is the only entry
    // and the one selected.
    HFrame page = Page({{9999, 0}, {0, 0}, {kPlain, 0}});
    uint32_t empty = 1;
    FrSend(List(page), kGmSkListIsEmpty, {}, &empty);
    EXPECT_EQ(0u, empty);
    EXPECT_EQ(kPlain, Entry(page).skill);
}

}  // namespace
