/*
 * Checks that file ids, with an optional stream, turn into short wide-character names and back,
 * that names without that shape give id 0, and that id zero or one above kFileIdMax ends the
 * process.
 */
#include "File.h"
#include <gtest/gtest.h>

// Expected characters computed outside: first (id - 1) % 65280 + 256,
// second (id - 1) / 65280 + 256.
static const struct { uint32_t id; uint32_t stream; wchar_t name[4]; } kNames[] = {
    {1, 0, {0x100, 0x100, 0}},
    {65280, 0, {0xFFFF, 0x100, 0}},
    {65281, 0, {0x100, 0x101, 0}},
    {123456789, 0, {0x3114, 0x863, 0}},
    {4261478400u, 0, {0xFFFF, 0xFFFF, 0}},
    {1, 2, {0x100, 0x100, 0x102, 0}},
    {65281, 255, {0x100, 0x101, 0x1FF, 0}},
};

TEST(File, IdNamesBothWays) {
    for (const auto& c : kNames) {
        SCOPED_TRACE(testing::Message() << c.id << ":" << c.stream);
        // The buffer starts as ones, so the check through index length also proves the ending zero
        // was written; id 65281 with stream 255 gives 0x100, 0x101, 0x1FF, then 0.
        wchar_t out[4] = {1, 1, 1, 1};
        FileIdStreamToName(c.id, c.stream, out);
        uint32_t length = c.stream ? 3 : 2;
        for (uint32_t i = 0; i <= length; ++i)
            EXPECT_EQ(uint32_t(c.name[i]), uint32_t(out[i])) << i;
        if (!c.stream) {
            wchar_t plain[3] = {1, 1, 1};
            FileIdToName(c.id, plain);
            EXPECT_EQ(0, memcmp(plain, c.name, sizeof plain));
        }
        // Starting at 99 shows whether the parse set the stream at all.
        uint32_t stream = 99;
        EXPECT_EQ(c.id, FileNameToIdStream(c.name, &stream));
        EXPECT_EQ(c.stream, stream);
        EXPECT_EQ(c.id, FileNameToId(c.name));
    }
}

TEST(File, OrdinaryPathsHaveNoId) {
    static const wchar_t* const kPaths[] = {
        L"ab", L"", L"C:\\Vt.dat",
        L"\x100",              // one character
        L"\x100\x41",          // second below 0x100
        L"\x41\x100",          // first below 0x100
        L"\x100\x100\x41",     // third below 0x100
        L"\x100\x100\xFF",
        L"\x100\x100\x102\x41",  // a fourth character
    };
    for (const wchar_t* path : kPaths) {
        SCOPED_TRACE(testing::Message() << "length " << wcslen(path));
        uint32_t stream = 99;
        // A name that is not an id gives id 0 and also resets the stream to 0.
        EXPECT_EQ(0u, FileNameToIdStream(path, &stream));
        EXPECT_EQ(0u, stream);
        EXPECT_EQ(0u, FileNameToId(path));
    }
    EXPECT_EQ(0u, FileNameToId(nullptr));
}

TEST(FileIdDeathTest, IdZeroOrWithoutName) {
    wchar_t out[4];
    // Each call must end the process with code 1 and name FileId.cpp.
    EXPECT_EXIT(FileIdToName(0, out), testing::ExitedWithCode(1), "/FileId\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(FileIdToName(kFileIdMax + 1, out), testing::ExitedWithCode(1), "/FileId\\.cpp\\(\\d+\\)");
}
