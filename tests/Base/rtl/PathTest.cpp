/*
 * Checks the path helpers against fixed inputs: the identity strings, building directory,
 * extension and file-name parts, joining when the output buffer is also an input, and the
 * program's folder. Each helper writes into a caller buffer whose capacity in characters it is
 * given, and misuse asserts.
 */
#include "Path.h"
#include "OsPath.h"
#include "Str.h"
#include <gtest/gtest.h>

TEST(Path, Identity) {
    EXPECT_STREQ(L"Vt", PathGetProductAbbrev());
    EXPECT_STREQ(L"Veltrane", PathGetProductName());
    EXPECT_STREQ(L"vt1", PathGetServiceId());
    EXPECT_EQ(36882u, GetBuildId());
}

TEST(Path, Compose) {
    wchar_t out[kPathMax];
    // Forward slashes come out as backslashes, and the trailing separator stays.
    PathGetDirectory(out, L"C:\\Games/Vt\\Vt.exe", kPathMax);
    EXPECT_STREQ(L"C:\\Games\\Vt\\", out);
    // Only the last dot of the file name counts; the dot in the folder a.b is not taken as an
    // extension.
    PathRemoveExtension(out, L"C:\\a.b\\c.d.e", kPathMax);
    EXPECT_STREQ(L"C:\\a.b\\c.d", out);
    PathSetExtension(out, L"C:\\a\\Vt.dat", L"log", kPathMax);
    EXPECT_STREQ(L"C:\\a\\Vt.log", out);
    PathSetExtension(out, L"C:\\a\\Vt", L".log", kPathMax);
    EXPECT_STREQ(L"C:\\a\\Vt.log", out);
    PathSetDefaultExtension(out, L"C:\\a\\Vt.dat", L".log", kPathMax);
    EXPECT_STREQ(L"C:\\a\\Vt.dat", out);
    PathSetDefaultExtension(out, L"C:\\a\\Vt", L".log", kPathMax);
    EXPECT_STREQ(L"C:\\a\\Vt.log", out);
    PathCopyFileName(out, L"\\\\srv\\share\\Gw.dat", kPathMax);
    EXPECT_STREQ(L"Gw.dat", out);
    PathCopyFileName(out, L"C:\\dir\\", kPathMax);
    EXPECT_STREQ(L"", out);
    // A capacity of 6 holds five characters and the terminator, so the result stops at C:\a\.
    PathSetExtension(out, L"C:\\a\\Vt.dat", L"log", 6);
    EXPECT_STREQ(L"C:\\a\\", out);  // cut to the capacity
}

TEST(Path, JoinInPlace) {
    wchar_t folder[kPathMax] = L"C:\\Games";
    PathJoin(folder, folder, L"Vt.dat", kPathMax);
    EXPECT_STREQ(L"C:\\Games\\Vt.dat", folder);
    wchar_t name[kPathMax] = L"Crash.dmp";
    PathJoin(name, L"C:\\Data\\", name, kPathMax);
    EXPECT_STREQ(L"C:\\Data\\Crash.dmp", name);
    wchar_t out[kPathMax];
    PathJoin(out, L"C:\\Data\\", L"", kPathMax);
    EXPECT_STREQ(L"C:\\Data\\", out);
}

TEST(Path, ProgramDir) {
    wchar_t dir[kPathMax], program[kPathMax];
    PathGetProgramDir(dir, kPathMax);
    GetProgramPath(program, kPathMax);
    uint32_t length = StrLenW(dir);
    ASSERT_GT(length, 3u);
    EXPECT_EQ(L'\\', dir[length - 1]);
    // Together these show that dir is the program path up to and including its last backslash.
    EXPECT_EQ(0, StrCompareW(dir, program, length));
    EXPECT_EQ(nullptr, StrChrW(program + length, L'\\'));
}

TEST(PathDeathTest, Misuse) {
    wchar_t out[8];
    // Each call asserts: a null output, a zero capacity, and an extension that is the output
    // buffer itself.
    EXPECT_EXIT(PathJoin(nullptr, L"a", L"b", 8), testing::ExitedWithCode(1), "/Path\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(PathCopyFileName(out, L"a", 0), testing::ExitedWithCode(1), "/Path\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(PathSetExtension(out, L"a", out, 8), testing::ExitedWithCode(1), "/Path\\.cpp\\(\\d+\\)");
}
