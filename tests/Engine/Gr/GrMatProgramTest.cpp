#include "GrDdi.h"
#include "GrId.h"
#include "GrMatProgram.h"
#include "GrTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>

namespace {

const uint8_t kVertexCode[] = {0x00, 0x02, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff};
const uint8_t kOtherCode[] = {0x00, 0x03, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff, 0x00, 0x00};
const char* const kNames[] = {"waterAbsorption", "skyHazeScale"};

struct Info {
    uint32_t size = 0xdead;
    const void* bytecode = nullptr;
    uint32_t count = 0xdead;
    const char* const* names = reinterpret_cast<const char* const*>(1);
};

Info GetInfo(uint32_t type, HGrMaterialProgram handle) {
    Info info;
    const uint32_t id = GrIdFromHandle(type, handle)->id;
    const GrDdiCallbacks* callbacks = GrDdiGetCallbacks();
    (type == kGrIdVertexProgram ? callbacks->vertexProgramGetInfo : callbacks->pixelProgramGetInfo)(
        id, &info.size, &info.bytecode, &info.count, &info.names);
    return info;
}

TEST(GrMatProgram, EqualBytecodeOfOneKindIsOneObject) {
    HGrMaterialProgram a = GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 2, kNames);
    HGrMaterialProgram b = GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 0, nullptr);
    HGrMaterialProgram pixel = GrMaterialProgramCreate(1, sizeof(kVertexCode), kVertexCode, 0, nullptr);
    ASSERT_TRUE(a && b && pixel);
    EXPECT_NE(a, b);
    CIGrIdObject* object = GrIdFromHandle(kGrIdVertexProgram, a);
    EXPECT_EQ(object, GrIdFromHandle(kGrIdVertexProgram, b));
    EXPECT_EQ(kGrIdVertexProgram, object->type);
    CIGrIdObject* pixelObject = GrIdFromHandle(kGrIdPixelProgram, pixel);
    EXPECT_NE(static_cast<CIGrIdObject*>(object), pixelObject);
    EXPECT_EQ(kGrIdPixelProgram, pixelObject->type);

    // The second creation's names were not taken: the first's stay.
    Info info = GetInfo(kGrIdVertexProgram, b);
    EXPECT_EQ(sizeof(kVertexCode), info.size);
    EXPECT_EQ(0, memcmp(kVertexCode, info.bytecode, sizeof(kVertexCode)));
    EXPECT_NE(static_cast<const void*>(kVertexCode), info.bytecode);
    ASSERT_EQ(2u, info.count);
    EXPECT_STREQ("waterAbsorption", info.names[0]);
    EXPECT_STREQ("skyHazeScale", info.names[1]);

    const uint32_t id = object->id;
    HandleClose(a);
    EXPECT_TRUE(GrIdIsLive(kGrIdVertexProgram, id));
    HandleClose(b);
    EXPECT_FALSE(GrIdIsLive(kGrIdVertexProgram, id));
    HandleClose(pixel);
}

TEST(GrMatProgram, AProgramWithoutNamesHasNone) {
    HGrMaterialProgram program = GrMaterialProgramCreate(1, sizeof(kOtherCode), kOtherCode, 0, nullptr);
    Info info = GetInfo(kGrIdPixelProgram, program);
    EXPECT_EQ(0u, info.count);
    EXPECT_EQ(nullptr, info.names);
    EXPECT_EQ(sizeof(kOtherCode), info.size);
    HandleClose(program);
}

TEST(GrMatProgram, ProgramsWithTheSameNamesShareOneList) {
    const char* const copies[] = {"waterAbsorption", "skyHazeScale"};  // other pointers, same text
    const char* const reversed[] = {"skyHazeScale", "waterAbsorption"};
    HGrMaterialProgram a = GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 2, kNames);
    HGrMaterialProgram b = GrMaterialProgramCreate(0, sizeof(kOtherCode), kOtherCode, 2, copies);
    HGrMaterialProgram c = GrMaterialProgramCreate(2, sizeof(kOtherCode), kOtherCode, 2, reversed);
    const Info ia = GetInfo(kGrIdVertexProgram, a), ib = GetInfo(kGrIdVertexProgram, b);
    const Info ic = GetInfo(kGrIdPixelProgram, c);
    EXPECT_NE(GrIdFromHandle(kGrIdVertexProgram, a), GrIdFromHandle(kGrIdVertexProgram, b));
    EXPECT_EQ(ia.names, ib.names);
    EXPECT_NE(ia.names, ic.names);
    EXPECT_STREQ("skyHazeScale", ic.names[0]);
    HandleClose(a);
    // The list outlives one of its programs.
    EXPECT_STREQ("waterAbsorption", GetInfo(kGrIdVertexProgram, b).names[0]);
    HandleClose(b);
    HandleClose(c);
}

TEST(GrMatProgram, BadArgumentsGiveNull) {
    EXPECT_EQ(nullptr, GrMaterialProgramCreate(0, 0, kVertexCode, 0, nullptr));
    EXPECT_EQ(nullptr, GrMaterialProgramCreate(0, sizeof(kVertexCode), nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 1, nullptr));
}

// Id 0 is never handed out.
void DerefMissing() {
    LogAddSink(GrTest::LogToStderr);
    const uint32_t id = 0;
    uint32_t size, count;
    const void* bytecode;
    const char* const* names;
    GrDdiGetCallbacks()->pixelProgramGetInfo(id, &size, &bytecode, &count, &names);
}

TEST(GrMatProgramDeathTest, AnUnknownIdIsFatal) {
    EXPECT_EXIT(DerefMissing(), testing::ExitedWithCode(1), "Dereferenced id object of type 9 is null\\.");
    EXPECT_EXIT(DerefMissing(), testing::ExitedWithCode(1), "GrId\\.cpp\\(\\d+\\)");
}

}  // namespace
