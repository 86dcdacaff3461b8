/*
 * Checks material programs from start to finish: creating vertex and pixel programs from bytecode
 * with an optional list of names, reading them back through the DDI getInfo callbacks, and
 * rewriting the fog instruction in vertex bytecode. Creations with equal bytecode of one kind
 * share one id object, which stays live until its last handle closes. Name lists with equal text
 * are shared between programs. GetInfo turns a handle into its id and picks the callback by kind,
 * and Expanded runs the fog rewrite on a vector of words. Bad arguments give null, and an id that
 * names nothing ends the process.
 */
#include "GrDdi.h"
#include "GrId.h"
#include "GrMatProgram.h"
#include "GrTestSupport.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

const uint8_t kVertexCode[] = {0x00, 0x02, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff};
const uint8_t kOtherCode[] = {0x00, 0x03, 0xfe, 0xff, 0x1f, 0x00, 0x00, 0x02, 0xff, 0xff, 0x00, 0x00};
const char* const kNames[] = {"waterAbsorption", "skyHazeScale"};

// Each field starts at a value the callbacks are not expected to write, so an assertion can tell a
// field that was set from one left untouched. For example, a program without names must turn names
// from 1 into nullptr.
struct Info {
    uint32_t size = 0xdead;
    const void* bytecode = nullptr;
    uint32_t count = 0xdead;
    const char* const* names = reinterpret_cast<const char* const*>(1);
};

// The handle must be of the given type, because GrIdFromHandle resolves it against that type. Any
// type other than kGrIdVertexProgram is read through pixelProgramGetInfo.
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
    // The same bytes created as kind 1 give a separate pixel-program object, so programs are
    // interned per kind.
    HGrMaterialProgram pixel = GrMaterialProgramCreate(1, sizeof(kVertexCode), kVertexCode, 0, nullptr);
    ASSERT_TRUE(a && b && pixel);
    // Each creation returns its own handle, even when the object behind the handles is the same.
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
    // The bytecode is kept in storage of its own rather than at the caller's pointer, so the
    // caller's array need not outlive the program.
    EXPECT_NE(static_cast<const void*>(kVertexCode), info.bytecode);
    ASSERT_EQ(2u, info.count);
    EXPECT_STREQ("waterAbsorption", info.names[0]);
    EXPECT_STREQ("skyHazeScale", info.names[1]);

    // The id is read now because the object may be gone after the last close.
    const uint32_t id = object->id;
    HandleClose(a);
    // Closing one of the two handles leaves the object live. Only closing b, the last handle,
    // retires the id.
    EXPECT_TRUE(GrIdIsLive(kGrIdVertexProgram, id));
    HandleClose(b);
    EXPECT_FALSE(GrIdIsLive(kGrIdVertexProgram, id));
    HandleClose(pixel);
}

TEST(GrMatProgram, AProgramWithoutNamesHasNone) {
    HGrMaterialProgram program = GrMaterialProgramCreate(1, sizeof(kOtherCode), kOtherCode, 0, nullptr);
    Info info = GetInfo(kGrIdPixelProgram, program);
    EXPECT_EQ(0u, info.count);
    // With a count of 0, names come back as nullptr, which replaces the sentinel 1 in Info.
    EXPECT_EQ(nullptr, info.names);
    EXPECT_EQ(sizeof(kOtherCode), info.size);
    HandleClose(program);
}

TEST(GrMatProgram, ProgramsWithTheSameNamesShareOneList) {
    const char* const copies[] = {"waterAbsorption", "skyHazeScale"};  // other pointers, same text
    const char* const reversed[] = {"skyHazeScale", "waterAbsorption"};
    // Names are matched by text and order, not by pointer: kNames and copies give one list, while
    // the reversed order gives another. The program created with kind 2 is read back here as a
    // pixel program.
    HGrMaterialProgram a = GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 2, kNames);
    HGrMaterialProgram b = GrMaterialProgramCreate(0, sizeof(kOtherCode), kOtherCode, 2, copies);
    HGrMaterialProgram c = GrMaterialProgramCreate(2, sizeof(kOtherCode), kOtherCode, 2, reversed);
    const Info ia = GetInfo(kGrIdVertexProgram, a), ib = GetInfo(kGrIdVertexProgram, b);
    const Info ic = GetInfo(kGrIdPixelProgram, c);
    EXPECT_NE(GrIdFromHandle(kGrIdVertexProgram, a), GrIdFromHandle(kGrIdVertexProgram, b));
    // a and b have different bytecode and so are different objects, yet they share one names list.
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
    // A size of zero, null bytecode, or a nonzero name count with null names each make creation
    // return nullptr.
    EXPECT_EQ(nullptr, GrMaterialProgramCreate(0, 0, kVertexCode, 0, nullptr));
    EXPECT_EQ(nullptr, GrMaterialProgramCreate(0, sizeof(kVertexCode), nullptr, 0, nullptr));
    EXPECT_EQ(nullptr, GrMaterialProgramCreate(0, sizeof(kVertexCode), kVertexCode, 1, nullptr));
}

// Id 0 is never handed out.
void DerefMissing() {
    // The sink sends the fatal log to stderr, where EXPECT_EXIT matches its message.
    LogAddSink(GrTest::LogToStderr);
    const uint32_t id = 0;
    uint32_t size, count;
    const void* bytecode;
    const char* const* names;
    GrDdiGetCallbacks()->pixelProgramGetInfo(id, &size, &bytecode, &count, &names);
}

TEST(GrMatProgramDeathTest, AnUnknownIdIsFatal) {
    // The child process must exit with code 1 after logging the null dereference together with an
    // assertion located in GrId.cpp.
    EXPECT_EXIT(DerefMissing(), testing::ExitedWithCode(1),
                "Dereferenced id object of type 9 is null\\.\\s+Assertion: \\s+\\S*GrId\\.cpp\\(\\d+\\)");
}

}  // namespace

namespace {

// The tokens go into a byte Array, and GrMatProgramExpandFog rewrites that array in place and may
// grow it. The words are then read back using the array's new count, so any inserted words show in
// the result.
std::vector<uint32_t> Expanded(const std::vector<uint32_t>& tokens) {
    Array<uint8_t> bytes(64);
    bytes.AddRange(reinterpret_cast<const uint8_t*>(tokens.data()), uint32_t(tokens.size() * 4));
    GrMatProgramExpandFog(&bytes);
    std::vector<uint32_t> out(bytes.Count() / 4);
    memcpy(out.data(), bytes.Data(), out.size() * 4);
    return out;
}

}  // namespace

TEST(GrMatProgram, FogInstructionBecomesAMoveOfOne) {
    // vs_1_1: dcl_position v0; def c1, 2, 2, 2, 2 (its floats look like
    // parameters: 0x40000000 has bit 31 clear); a comment; mov oPos, v0;
    // the fog instruction of mode 15 into oFog.x; end.
    const std::vector<uint32_t> in = {
        0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x00000051, 0xA00F0001, 0x40000000,
        0x40000000, 0x40000000, 0x40000000, 0x0001FFFE, 0x0000F000, 0x00000001, 0xC00F0000,
        0x90E40000, 0x0000F000, 0x0000000F, 0xC0010001, 0x0000FFFF,
    };
    // def c95, 1, 1, 1, 1 after the version; mov oFog.x, c95 in place.
    const std::vector<uint32_t> expected = {
        0xFFFE0101, 0x00000051, 0xA00F005F, 0x3F800000, 0x3F800000, 0x3F800000, 0x3F800000,
        0x0000001F, 0x80000000, 0x900F0000, 0x00000051, 0xA00F0001, 0x40000000, 0x40000000,
        0x40000000, 0x40000000, 0x0001FFFE, 0x0000F000, 0x00000001, 0xC00F0000, 0x90E40000,
        0x00000001, 0xC0010001, 0xA0E4005F, 0x0000FFFF,
    };
    // The 19 input words become 25. Six words of def are inserted after the version token, and the
    // three-word fog instruction becomes a three-word mov.
    EXPECT_EQ(expected, Expanded(in));
    // A comment's own 0xF000 word and programs without the instruction stay.
    const std::vector<uint32_t> none = {0xFFFE0101, 0x0000001F, 0x80000000, 0x900F0000, 0x0001FFFE, 0x0000F000,
                                        0x00000001, 0xC00F0000, 0x90E40000, 0x0000FFFF};
    EXPECT_EQ(none, Expanded(none));
    // Pixel programs are not vertex programs.
    const std::vector<uint32_t> pixel = {0xFFFF0101, 0x0000F000, 0x0000000F, 0xC0010001, 0x0000FFFF};
    EXPECT_EQ(pixel, Expanded(pixel));
}

// Creation runs the fog rewrite on vertex bytecode, so getInfo reports the expanded program: the 5
// input words become 11, and the reported size is the expanded 44 bytes.
TEST(GrMatProgram, VertexProgramsAreKeptExpanded) {
    GrTest::Devices devices;
    const uint32_t code[] = {0xFFFE0101, 0x0000F000, 0x00000007, 0xC0010001, 0x0000FFFF};
    HGrMaterialProgram p = GrMaterialProgramCreate(0, sizeof code, code, 0, nullptr);
    ASSERT_TRUE(p);
    const Info info = GetInfo(kGrIdVertexProgram, p);
    const uint32_t expected[] = {0xFFFE0101, 0x00000051, 0xA00F005F, 0x3F800000, 0x3F800000, 0x3F800000,
                                 0x3F800000, 0x00000001, 0xC0010001, 0xA0E4005F, 0x0000FFFF};
    ASSERT_EQ(sizeof expected, info.size);
    EXPECT_EQ(0, memcmp(expected, info.bytecode, sizeof expected));
    HandleClose(p);
}
