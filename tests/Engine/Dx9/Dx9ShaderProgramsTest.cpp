#include "Dx9ShaderCache.h"
#include "Dx9ShaderPrograms.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// The cache blob of a material program: rows of a well-known matrix in
// consecutive registers become the matrix, two names are the well-known
// ones under their own names, fixed vectors become definitions right after
// the version token, and the other names stay as they are.
TEST(Dx9ShaderPrograms, ABlobGathersRowsRenamesAndDefinesFixedVectors) {
    const uint32_t bytecode[] = {0xFFFE0101, 0x00000001, 0xD00F0000, 0xA0E40004, 0x0000FFFF};
    const char* const names[] = {"grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "skyCloudScroll1",
                                 "grZhot", "grCamera", "grFogColor", "grTexTrans1T0", "grTexTrans1T1", "grWorldT1",
                                 "grOne"};
    std::vector<uint8_t> blob = Dx9ProgramBlob(bytecode, sizeof bytecode, 11, names);
    auto* p = reinterpret_cast<const Dx9ShaderProgram*>(blob.data());
    EXPECT_EQ(blob.size() - 8, p->size);
    EXPECT_FALSE(Dx9ProgramIsPixel(p));

    struct Expected {
        const char* name;
        uint32_t registerWord;
    };
    // grWorldT1 (register 9) does not follow a row 0: it is dropped.
    const Expected kConstants[] = {
        {"grWorldViewProj", 0 | 3u << 16}, {"skyCloudScroll1", 3 | 1u << 16}, {"grCameraPosition", 5 | 1u << 16},
        {"grHazeColor", 6 | 1u << 16},     {"grTexTrans1", 7 | 2u << 16},
    };
    ASSERT_EQ(std::size(kConstants), p->constantCount);
    for (uint32_t i = 0; i < p->constantCount; ++i) {
        SCOPED_TRACE(kConstants[i].name);
        EXPECT_STREQ(kConstants[i].name, Dx9ProgramName(p, i));
        EXPECT_EQ(kConstants[i].registerWord, Dx9ProgramRegisters(p)[i]);
    }

    // def c4, 0, 0.5, 1, 2 and def c10, 1, 1, 1, 1 (0x51; destination
    // 0xA00F0000 | register), then the program after its version.
    const uint32_t kTokens[] = {0xFFFE0101, 0x51, 0xA00F0004, 0x00000000, 0x3F000000, 0x3F800000, 0x40000000,
                                0x51,       0xA00F000A, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,
                                0x00000001, 0xD00F0000, 0xA0E40004, 0x0000FFFF};
    ASSERT_EQ(std::size(kTokens), p->tokenCount);
    const uint32_t* tokens = Dx9ProgramTokens(p);
    for (uint32_t i = 0; i < p->tokenCount; ++i)
        EXPECT_EQ(kTokens[i], tokens[i]) << i;
}

TEST(Dx9ShaderPrograms, APixelProgramWithoutNamesKeepsItsTokens) {
    const uint32_t bytecode[] = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
    std::vector<uint8_t> blob = Dx9ProgramBlob(bytecode, sizeof bytecode, 0, nullptr);
    auto* p = reinterpret_cast<const Dx9ShaderProgram*>(blob.data());
    EXPECT_TRUE(Dx9ProgramIsPixel(p));
    EXPECT_EQ(0u, p->constantCount);
    ASSERT_EQ(5u, p->tokenCount);
    EXPECT_EQ(0, memcmp(bytecode, Dx9ProgramTokens(p), sizeof bytecode));
}
