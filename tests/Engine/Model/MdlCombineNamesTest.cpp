/*
 * Tests the name tables used when parts are combined. MdlCombineAddTextureName returns one index
 * per name, matching names in any case. It resolves a relative name inside the part's directory
 * and leaves rooted names as they are. It also records, per slot, the index of the first texture
 * given to that slot. MdlCombineNamesToList copies the names out in index order, and material
 * names follow the same matching.
 */
#include "MdlCombineLocal.h"
#include "Mem.h"
#include <gtest/gtest.h>
#include <string>

TEST(MdlCombineNames, EqualNamesShareAnIndexAndSlotsKeepTheirFirstTexture) {
    MdlCombineNames n;
    static const struct {
        const wchar_t* directory;
        const wchar_t* name;
        uint32_t kind;
        uint32_t index;
    } kSteps[] = {
        {nullptr, L"Body.dds", 0x20, 0},           // slot 0 (the second-texture bit aside)
        {nullptr, L"Boots.dds", 0x00, 0},          // slot 0 already has its texture
        {nullptr, L"BODY.DDS", 0x06, 0},           // no slot: found by name, any case
        {nullptr, L"Cape.dds", 0x03, 1},           // slot 3
        {L"C:\\parts\\", L"Cape.dds", 0x06, 2},    // a part on the disk: inside its folder
        {L"C:\\parts\\", L"c:\\PARTS\\cape.dds", 0x07, 2},
        {L"C:\\parts\\", L"\\abs.dds", 0x06, 3},  // rooted names stay as they are
        {nullptr, L"Cape.dds", 0x03, 1},
    };
    for (const auto& k : kSteps) {
        SCOPED_TRACE(testing::Message() << std::wstring(k.name).c_str() << " " << k.kind);
        EXPECT_EQ(k.index, MdlCombineAddTextureName(&n, k.directory, k.name, k.kind));
    }
    // slotFirst holds -1 for a slot never given a texture; only slots 0 and 3 were given one.
    EXPECT_EQ(0, n.slotFirst[0]);
    EXPECT_EQ(1, n.slotFirst[3]);
    EXPECT_EQ(-1, n.slotFirst[5]);
    EXPECT_EQ(2u, n.slotsUsed);
    ModelStringList list;
    MdlCombineNamesToList(&n, &list);
    ASSERT_EQ(4u, list.count);
    EXPECT_STREQ(L"Body.dds", list.strings[0]);
    EXPECT_STREQ(L"Cape.dds", list.strings[1]);
    EXPECT_STREQ(L"C:\\parts\\Cape.dds", list.strings[2]);
    EXPECT_STREQ(L"\\abs.dds", list.strings[3]);
    ModelFreeStringList(&list);

    // A directory makes a name distinct, so D:\x\a.mat gets its own index. A.MAT still matches
    // a.mat whatever the case.
    MdlCombineNames m;
    EXPECT_EQ(0u, MdlCombineAddMaterialName(&m, nullptr, L"a.mat"));
    EXPECT_EQ(1u, MdlCombineAddMaterialName(&m, L"D:\\x\\", L"a.mat"));
    EXPECT_EQ(0u, MdlCombineAddMaterialName(&m, nullptr, L"A.MAT"));
}
