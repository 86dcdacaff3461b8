#include "VnTestSupport.h"

// The crafting materials the crafter page counts: buckets by element,
// stacks smallest first, kept current by add, update and remove.

namespace {

constexpr uint32_t kBagId0 = 201;

class VnElementCache : public VnTest {
protected:
    void SetUp() override {
        VnTest::SetUp();
        ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
        AddBag(kInv, 2, 0, kEquipBag, 9);
        PutValued(900, 0, 1, 3);
        InstallBag(kInv, 900, 0, kBagId0, 64);
    }
    void TearDown() override {
        VnElementCacheDestroy();
        VnTest::TearDown();
    }
    // A material stack of an element (or none) in a slot of bag 0.
    static void Material(uint32_t id, uint32_t element, uint32_t quantity, uint32_t slot, uint32_t type = 11,
                         bool withElement = true) {
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {id, 100, type, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
        ItemMsgRecord r(ItemMsgFormat::kRecv164, {id, 0, quantity});
        r.Text(4, TextEncodeString(5));
        if (withElement)
            r.Group(5, 1, {592u << 20 | element << 8});
        ItCliOnMsg164(r.Data(), nullptr);
        Place(kInv, id, kBagId0, slot);
    }
    static void SetQuantity(uint32_t id, uint32_t quantity) {
        ItCliOnMsg13C(ItemMsgRecord(ItemMsgFormat::kRecv13C, {id, quantity}).Data(), nullptr);
    }
    static std::vector<uint32_t> Stacks(uint32_t element) {
        std::vector<uint32_t> out;
        uint32_t cursor = 0;
        while (uint32_t item = VnElementCacheNext(element, &cursor))
            out.push_back(item);
        return out;
    }
};

}  // namespace

// Each step adds (+), updates (=) or removes (-) a stack; the bucket then
// iterates smallest first, equal stacks in their order of arrival.
TEST_F(VnElementCache, SequencesKeepTheBucketSorted) {
    enum Op { kAdd, kUpdate, kRemove };
    struct Step {
        Op op;
        uint32_t item, quantity;
    };
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<uint32_t> order;
        uint32_t total;
    } kCases[] = {
        {"5, 2, 5", {{kAdd, 10, 5}, {kAdd, 11, 2}, {kAdd, 12, 5}}, {11, 10, 12}, 12},
        {"5 drops to 1", {{kAdd, 10, 3}, {kAdd, 11, 4}, {kAdd, 12, 5}, {kUpdate, 12, 1}}, {12, 10, 11}, 8},
        {"2 grows to 9", {{kAdd, 10, 2}, {kAdd, 11, 4}, {kUpdate, 10, 9}}, {11, 10}, 13},
        {"the middle leaves", {{kAdd, 10, 1}, {kAdd, 11, 2}, {kAdd, 12, 3}, {kRemove, 11, 0}}, {10, 12}, 4},
        {"the first leaves", {{kAdd, 10, 1}, {kAdd, 11, 2}, {kRemove, 10, 0}}, {11}, 2},
        {"all leave", {{kAdd, 10, 1}, {kRemove, 10, 0}}, {}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        VnElementCacheBuild();
        uint32_t slot = 0;
        for (const Step& s : c.steps) {
            if (s.op == kAdd) {
                Material(s.item, 7, s.quantity, slot++);
                EXPECT_EQ(1u, VnElementCacheAdd(s.item));
            } else if (s.op == kUpdate) {
                SetQuantity(s.item, s.quantity);
                EXPECT_EQ(1u, VnElementCacheUpdate(s.item));
                EXPECT_EQ(0u, VnElementCacheUpdate(s.item)) << "no change, no move";
            } else {
                EXPECT_EQ(1u, VnElementCacheRemove(s.item));
                EXPECT_EQ(0u, VnElementCacheRemove(s.item));
            }
        }
        EXPECT_EQ(c.order, Stacks(7));
        EXPECT_EQ(c.total, VnElementCacheGetTotal(7));
        EXPECT_EQ(0u, VnElementCacheGetTotal(6));
        VnElementCacheDestroy();
        for (const Step& s : c.steps)
            if (s.op == kAdd)
                ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, s.item}).Data(), nullptr);
    }
}

// The build counts the inventory's stacks; a removed stack's node is
// taken again by the next stack.
TEST_F(VnElementCache, BuildCountsTheInventoryAndNodesAreReused) {
    Material(10, 3, 2, 0);
    Material(11, 3, 5, 1);
    Material(12, 40, 4, 2);
    VnElementCacheBuild();
    EXPECT_TRUE(VnElementCacheExists());
    EXPECT_EQ(7u, VnElementCacheGetTotal(3));
    EXPECT_EQ(4u, VnElementCacheGetTotal(40));
    EXPECT_EQ((std::vector<uint32_t>{10, 11}), Stacks(3));
    // Nodes 1 and 2 hold items 10 and 11: 10 leaves, 13 (larger than 11)
    // comes and takes node 1, which the cursor names after 11.
    EXPECT_EQ(1u, VnElementCacheRemove(10));
    Material(13, 3, 9, 3);
    EXPECT_EQ(1u, VnElementCacheAdd(13));
    uint32_t cursor = 0;
    EXPECT_EQ(11u, VnElementCacheNext(3, &cursor));
    EXPECT_EQ(1u, cursor);
    EXPECT_EQ(13u, VnElementCacheNext(3, &cursor));
    EXPECT_EQ(kVnElementCursorEnd, cursor);
    EXPECT_EQ(0u, VnElementCacheNext(3, &cursor));
    EXPECT_EQ(14u, VnElementCacheGetTotal(3));
}

// A stack added again keeps one node: its units count once, at the
// quantity it holds now.
TEST_F(VnElementCache, AStackAddedAgainCountsOnce) {
    Material(10, 3, 2, 0);
    Material(11, 3, 4, 1);
    VnElementCacheBuild();
    EXPECT_EQ(0u, VnElementCacheAdd(10)) << "already counted, unchanged";
    EXPECT_EQ(6u, VnElementCacheGetTotal(3));
    EXPECT_EQ((std::vector<uint32_t>{10, 11}), Stacks(3));
    SetQuantity(10, 7);
    EXPECT_EQ(1u, VnElementCacheAdd(10)) << "counted again at its new size";
    EXPECT_EQ(11u, VnElementCacheGetTotal(3));
    EXPECT_EQ((std::vector<uint32_t>{11, 10}), Stacks(3));
    EXPECT_EQ(1u, VnElementCacheRemove(10));
    EXPECT_EQ(4u, VnElementCacheGetTotal(3));
    EXPECT_EQ(std::vector<uint32_t>{11}, Stacks(3));
}

TEST_F(VnElementCache, AnEmptyBucketEndsAtOnce) {
    VnElementCacheBuild();
    uint32_t cursor = 0;
    EXPECT_EQ(0u, VnElementCacheNext(9, &cursor));
    EXPECT_EQ(kVnElementCursorEnd, cursor);
}

// Items of another class, materials without an element and materials
// naming an element past the buckets are no materials: nothing counts them.
TEST_F(VnElementCache, NonMaterialsAreLeftOut) {
    const struct {
        const char* what;
        uint32_t type, element;
        bool withElement;
    } kCases[] = {
        {"class 1", 1, 3, true},
        {"no element", 11, 0, false},
        {"element 41", 11, 41, true},
        {"element 200", 11, 200, true},
    };
    VnElementCacheBuild();
    uint32_t id = 20;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Material(++id, c.element, 4, id - 20, c.type, c.withElement);
        EXPECT_FALSE(VnElementCacheIsMaterial(id));
        EXPECT_EQ(0u, VnElementCacheAdd(id));
        SetQuantity(id, 2);
        EXPECT_EQ(0u, VnElementCacheUpdate(id));
        EXPECT_EQ(0u, VnElementCacheRemove(id));
    }
    for (uint32_t e = 0; e < kVnElements; ++e)
        EXPECT_EQ(0u, VnElementCacheGetTotal(e)) << e;
}

// The build reads the first 54 items; later ones count once an event
// brings them.
TEST_F(VnElementCache, BuildReadsAtMost54Items) {
    for (uint32_t i = 0; i < 60; ++i)
        Material(100 + i, 5, 1, i);
    VnElementCacheBuild();
    EXPECT_EQ(54u, VnElementCacheGetTotal(5));
    EXPECT_EQ(1u, VnElementCacheAdd(159));
    EXPECT_EQ(55u, VnElementCacheGetTotal(5));
}

// A stack the client has forgotten is still found and dropped.
TEST_F(VnElementCache, AForgottenStackIsDropped) {
    Material(10, 3, 6, 0);
    VnElementCacheBuild();
    ItCliOnMsg161(ItemMsgRecord(ItemMsgFormat::kRecv161, {0, 10}).Data(), nullptr);
    ASSERT_FALSE(ItCliItemExists(10));
    EXPECT_EQ(1u, VnElementCacheRemove(10));
    EXPECT_EQ(0u, VnElementCacheGetTotal(3));
}
