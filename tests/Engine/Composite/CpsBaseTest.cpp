#include "ConstCostume.h"
#include "CpsTestSupport.h"
#include "FreshPropsTest.h"
#include "MsCli.h"
#include <cmath>

namespace {

// A composite that records the slot operations it is asked for and answers
// a profession of the test's choosing.
class Recording : public CIComposite {
public:
    explicit Recording(uint32_t p) : profession(p) {}
    uint32_t profession;
    std::vector<std::string> calls;
    void ApplySlot(uint32_t s) override { calls.push_back("apply " + std::to_string(s)); }
    void RedyeSlot(uint32_t s) override { calls.push_back("redye " + std::to_string(s)); }
    void RemoveSlot(uint32_t s) override { calls.push_back("remove " + std::to_string(s)); }
    uint32_t GetProfession() override { return profession; }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

using Calls = std::vector<std::string>;

// Slot operations need the item client and the mission client's settings,
// which live in the property set.
class CpsSlots : public FreshPropsTest {
protected:
    void TearDown() override {
        ItCliReset();
        EXPECT_EQ(0u, CpsLiveCount());
        EXPECT_EQ(0u, CpsRefreshCount());
        FreshPropsTest::TearDown();
    }
    static void Item(uint32_t item, uint32_t model, uint32_t flags = 0, uint32_t dyeWord = 0, uint32_t dyeByte = 0) {
        ItCliTestPutItem(item, {model, 0, uint8_t(dyeByte), uint16_t(dyeWord), 0, flags});
    }
    // The body costume of a costume row, as an item's model: the key the
    // costume table is searched with (piece 3 of profession column 0).
    static uint32_t BodyCostume(uint32_t row) { return ConstCostumeCell(row, 3, 0); }
    static uint32_t HeadCostume(uint32_t row) { return ConstCostumeItemCell(row, 0); }
};

TEST_F(CpsSlots, TheSameItemAgainDoesNothingAndADyeAloneRedyes) {
    Item(1, 500, 0, 100);
    Item(2, 600);
    Recording c(11);
    static const struct {
        uint32_t item, dye;
        Calls calls;
        uint32_t dyeWord, altDye;
    } kSteps[] = {
        {1, 0, {"apply 0"}, 100, 0},
        {1, 0, {}, 100, 0},
        {1, 7, {"redye 0"}, 7, kCpsItemAltDye},
        {1, 7, {}, 7, kCpsItemAltDye},
        {1, 0, {"redye 0"}, 100, 0},
        {2, 0, {"remove 0", "apply 0"}, 0, 0},
        {0, 0, {"remove 0"}, 0, 0},
        {0, 0, {}, 0, 0},
    };
    for (const auto& s : kSteps) {
        SCOPED_TRACE(testing::Message() << s.item << " dye " << s.dye);
        c.SetSlotItem(0, s.item, s.dye);
        EXPECT_EQ(s.calls, c.Take());
        EXPECT_EQ(s.item, c.items[0]);
        EXPECT_EQ(s.item ? 500u + 100 * (s.item - 1) : 0u, c.records[0].model);
        EXPECT_EQ(s.dyeWord, c.records[0].dyeWord);
        EXPECT_EQ(s.altDye, c.records[0].flags & kCpsItemAltDye);
    }
}

// A body costume in slot 7 puts its pieces for the composite's profession
// in place of slots 5, 3, 6 and 2; taking it off puts each slot's own item
// back.
TEST_F(CpsSlots, ABodyCostumeReplacesFourSlotsUntilTakenOff) {
    const uint32_t profession = 3, row = 4;
    for (uint32_t s : {5u, 3u, 6u, 2u})
        Item(10 + s, 1000 + s);
    Item(20, BodyCostume(row));
    Recording c(profession);
    for (uint32_t s : {5u, 3u, 6u, 2u})
        c.SetSlotItem(s, 10 + s, 0);
    c.Take();

    c.SetSlotItem(7, 20, 0);
    EXPECT_EQ((Calls{"apply 7", "remove 5", "apply 5", "remove 3", "apply 3", "remove 6", "apply 6", "remove 2",
                     "apply 2"}),
              c.Take());
    static const struct {
        uint32_t slot, piece;
    } kPieces[] = {{5, 0}, {3, 1}, {6, 2}, {2, 3}};
    for (const auto& k : kPieces) {
        SCOPED_TRACE(k.slot);
        const uint32_t piece = ConstCostumeCell(row, k.piece, profession - 1);
        EXPECT_EQ(piece, c.overrides[k.slot]);
        EXPECT_EQ(piece, c.records[k.slot].model);
        EXPECT_EQ(kCpsItemOverride, c.records[k.slot].flags & kCpsItemOverride);
        EXPECT_EQ(10 + k.slot, c.items[k.slot]);
    }
    EXPECT_EQ(BodyCostume(row), c.records[7].model);

    c.SetSlotItem(7, 0, 0);
    Calls removed = c.Take();
    EXPECT_EQ("remove 7", removed.front());
    for (const auto& k : kPieces) {
        SCOPED_TRACE(k.slot);
        EXPECT_EQ(0u, c.overrides[k.slot]);
        EXPECT_EQ(1000 + k.slot, c.records[k.slot].model);
        EXPECT_EQ(0u, c.records[k.slot].flags);
    }
    EXPECT_EQ(0u, c.items[7]);
}

// Only professions 1-10 wear costumes: a monster (11) and a composite
// without a profession keep every slot's own model, and a costume piece
// never replaces what they wear.
TEST_F(CpsSlots, OverridesOnlyForProfessionsOneToTen) {
    const uint32_t row = 2;
    Item(15, 1005);
    Item(20, BodyCostume(row));
    Item(28, HeadCostume(row));
    Item(14, 1004);
    for (uint32_t profession : {0u, 11u, 1u, 10u}) {
        SCOPED_TRACE(profession);
        Recording c(profession);
        c.SetSlotItem(5, 15, 0);
        c.SetSlotItem(4, 14, 0);
        c.SetSlotItem(7, 20, 0);
        c.SetSlotItem(8, 28, 0);
        const bool wears = profession >= 1 && profession <= 10;
        EXPECT_EQ(wears ? ConstCostumeCell(row, 0, profession - 1) : 1005u, c.records[5].model);
        EXPECT_EQ(wears ? ConstCostumeItemCell(row, profession - 1) : 1004u, c.records[4].model);
        EXPECT_EQ(wears ? kCpsItemOverride : 0u, c.records[7].flags & kCpsItemOverride);
        EXPECT_EQ(wears ? kCpsItemOverride : 0u, c.records[5].flags & kCpsItemOverride);
        EXPECT_EQ(wears ? kCpsItemOverride : 0u, c.records[4].flags & kCpsItemOverride);
        for (uint32_t s = 0; s < kCpsSlotCount; ++s) {
            if (!wears) {
                EXPECT_EQ(0u, c.overrides[s]) << s;
            }
        }
    }
}

// Under a costume the dye is the call's for the costume slots, the head
// costume's for slot 4 and the body costume's for the body slots.
TEST_F(CpsSlots, CostumePiecesTakeTheCostumesDye) {
    const uint32_t profession = 5, row = 6;
    Item(20, BodyCostume(row), 0, 300, 9);
    Item(28, HeadCostume(row), 0, 400, 11);
    Item(15, 1005, 0, 111, 1);
    Item(14, 1004, 0, 222, 2);
    Recording c(profession);
    c.SetSlotItem(5, 15, 0);
    c.SetSlotItem(4, 14, 0);
    c.SetSlotItem(7, 20, 1234);
    c.SetSlotItem(8, 28, 0);
    static const struct {
        uint32_t slot, dyeWord, dyeByte;
    } kCases[] = {{7, 1234, 9}, {8, 400, 11}, {5, 1234, 9}, {4, 400, 11}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.slot);
        EXPECT_EQ(k.dyeWord, c.records[k.slot].dyeWord);
        EXPECT_EQ(k.dyeByte, c.records[k.slot].dyeByte);
        EXPECT_EQ(kCpsItemOverride, c.records[k.slot].flags & kCpsItemOverride);
    }
    // The head costume with a dye of the call's own.
    c.SetSlotItem(8, 28, 77);
    EXPECT_EQ(77u, c.records[8].dyeWord);
}

// A change of slot 7 puts slot 4 again (which a head costume changes)
// unless the server's "CostumeRefreshFix" is 0.
TEST_F(CpsSlots, CostumeRefreshFixDecidesWhetherSlotFourFollows) {
    const uint32_t profession = 2, row = 3;
    Item(20, BodyCostume(row));
    Item(28, HeadCostume(row));
    Item(14, 1004);
    static const struct {
        bool set;
        int32_t value;
        bool follows;
    } kCases[] = {{false, 0, true}, {true, 1, true}, {true, 5, true}, {true, 0, false}};
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.set << " " << k.value);
        if (k.set) {
            ASSERT_TRUE(MsCliSetNamedValue(L"CostumeRefreshFix", k.value));
        }
        Recording c(profession);
        c.SetSlotItem(4, 14, 0);
        c.SetSlotItem(8, 28, 0);
        c.Take();
        c.SetSlotItem(7, 20, 0);
        Calls calls = c.Take();
        const bool four = std::find(calls.begin(), calls.end(), "apply 4") != calls.end();
        EXPECT_EQ(k.follows, four);
        EXPECT_EQ("apply 7", calls.front());
    }
}

TEST_F(CpsSlots, AHeadCostumeReplacesSlotFourUntilTakenOff) {
    const uint32_t profession = 7, row = 9;
    Item(28, HeadCostume(row));
    Item(14, 1004);
    Recording c(profession);
    c.SetSlotItem(4, 14, 0);
    c.SetSlotItem(8, 28, 0);
    EXPECT_EQ((Calls{"apply 4", "apply 8", "remove 4", "apply 4"}), c.Take());
    EXPECT_EQ(ConstCostumeItemCell(row, profession - 1), c.records[4].model);
    c.SetSlotItem(8, 0, 0);
    EXPECT_EQ((Calls{"remove 8", "remove 4", "apply 4"}), c.Take());
    EXPECT_EQ(1004u, c.records[4].model);
    EXPECT_EQ(0u, c.overrides[4]);
}

// A new dye of an item reaches every composite that wears it; under a
// costume the pieces take the costume's new dye.
TEST_F(CpsSlots, RefreshingAnItemRedyesEveryWearer) {
    const uint32_t profession = 4, row = 5;
    Item(20, BodyCostume(row), 0, 10, 1);
    Item(15, 1005);
    Recording a(profession), b(11);
    a.SetSlotItem(5, 15, 0);
    a.SetSlotItem(7, 20, 0);
    b.SetSlotItem(1, 20, 0);
    a.Take();
    b.Take();
    // The item client's update of a known item refreshes its wearers once.
    Item(20, BodyCostume(row), 0, 33, 3);
    EXPECT_EQ((Calls{"redye 5", "redye 3", "redye 6", "redye 2", "redye 7"}), a.Take());
    EXPECT_EQ((Calls{"redye 1"}), b.Take());
    EXPECT_EQ(33u, a.records[7].dyeWord);
    EXPECT_EQ(33u, a.records[5].dyeWord);
    EXPECT_EQ(3u, a.records[5].dyeByte);
    EXPECT_EQ(ConstCostumeCell(row, 0, profession - 1), a.records[5].model);
    EXPECT_EQ(33u, b.records[1].dyeWord);
    CpsRefreshItem(99);
    EXPECT_TRUE(a.Take().empty());
}

// Where an item hangs: its type code's link position(s).
TEST_F(CpsSlots, TypeCodesChooseLinkPositions) {
    static const struct {
        std::vector<uint32_t> codes;
        uint32_t positions;  // bit p
    } kCases[] = {
        {{5, 12, 15, 35}, 0x1}, {{1, 2, 6, 22, 26, 27, 28, 36, 42}, 0x2}, {{16}, 0x4}, {{24}, 0x8},
        {{32}, 0x3},            {{0, 3, 4, 7, 31, 33, 255}, 0x0},
    };
    for (const auto& k : kCases) {
        for (uint32_t code : k.codes) {
            SCOPED_TRACE(code);
            ItCliTestPutItem(1, {700, uint8_t(code), 0, 0, 0, 0});
            CIComposite c;
            c.SetSlotItem(6, 1, 0);
            uint32_t held = 0;
            for (uint32_t p = 0; p < kCpsLinkPositions; ++p)
                held |= uint32_t(c.linkSlot[p] == 6) << p;
            EXPECT_EQ(k.positions, held);
            EXPECT_EQ(k.positions, c.dirtyLinks);
            EXPECT_EQ(k.positions ? 1u : 0u, CpsRefreshCount());
            c.dirtyLinks = 0;
            c.SetSlotItem(6, 0, 0);
            for (uint32_t p = 0; p < kCpsLinkPositions; ++p)
                EXPECT_EQ(kCpsNoSlot, c.linkSlot[p]);
            EXPECT_EQ(k.positions, c.dirtyLinks);
        }
    }
}

// An item of the body's own size is not scaled; a body far from it scales
// its items by its height over 72, within 0.8 to 1.2. A scale the body's
// file declares is taken as it is.
TEST(CpsLinkScale, FromHeightOrAsDeclared) {
    static const struct {
        float declared, height, scale;
    } kCases[] = {
        {1.0f, 120, 1.2f}, {1.0f, 60, 1.0f}, {1.0f, 40, 0.8f}, {1.0f, 72, 1.0f},   {1.0f, 48, 1.0f},
        {1.0f, 96, 1.0f},  {1.0f, 97, 1.2f}, {1.0f, 47, 0.8f}, {1.5f, 120, 1.5f}, {0.7f, 40, 0.7f},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.declared << " " << k.height);
        EXPECT_FLOAT_EQ(k.scale, CpsLinkScale(k.declared, k.height));
    }
}

}  // namespace

// What a map's download keeps: the files of the models every live
// composite wears, composite after composite in the order they were made.
// A slot's plain model is its own file, a composite record gives its
// files, a player's body parts their records' files before its slots; a
// record marked not for use and an id past the records give nothing.
TEST_F(CpsSlots, CurrentModelFilesAreWhatLiveCompositesWear) {
    CpsDataFile f;
    f.Add(CpsTestHeader(3, 2), {{0, 100}, {1, 200}});
    f.Add(CpsTestHeader(15, 2, kCpsHeaderDev), {{0, 500}});
    f.Add(CpsTestHeader(16, 4), {{10, 600}, {4, 700}});
    const std::string bytes = f.Bytes();
    ASSERT_TRUE(CpsDataParse(bytes.data(), uint32_t(bytes.size())));
    Item(1, 800);
    Item(2, 3, kCpsItemComposite);
    Item(3, 2, kCpsItemComposite);
    Item(4, 9, kCpsItemComposite);
    Array<uint32_t> files;
    CpsAddCurrentModelFiles(&files);
    EXPECT_EQ(0u, files.Count());
    {
        Recording first(11);
        first.SetSlotItem(5, 2, 0);
        first.SetSlotItem(0, 1, 0);
        first.SetSlotItem(6, 3, 0);
        first.SetSlotItem(7, 4, 0);
        CICompositePlayer player;
        player.base[2].id = 1;  // a body part, as its build sets it
        Recording last(11);
        last.SetSlotItem(3, 2, 0);
        CpsAddCurrentModelFiles(&files);
        EXPECT_EQ((std::vector<uint32_t>{800, 700, 600, 100, 200, 700, 600}),
                  std::vector<uint32_t>(files.begin(), files.end()));
    }
    files.Clear();
    CpsAddCurrentModelFiles(&files);
    EXPECT_EQ(0u, files.Count());
    files.Free();
    CpsDataFree();
}
