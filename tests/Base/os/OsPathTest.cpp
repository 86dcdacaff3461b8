/*
 * Exercises the path helpers both as pure string work and on a real disk. The string tests pass
 * tables of inputs through PathSplit, PathMake, PathRelative and PathCommonPrefix, and
 * SCOPED_TRACE labels each row so a failure names its input. The OsPathFiles fixture makes a
 * folder named for the process inside the temporary folder. It fills that folder through MakeFile
 * and MakeFolder and deletes it recursively in TearDown, so the finder, creation, removal and
 * full-path tests each start from a known tree. The current-folder test saves the process's
 * current folder and sets it back at its end, since that setting is shared by the whole process.
 */
#include "OsPath.h"
#include "Str.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <string>
#include <vector>

TEST(OsPath, SplitDriveAndUncPaths) {
    // Each row gives a path and the four parts expected back. The UNC drive is only the server.
    // Only the last dot starts the extension, so a.b.c gives a.b and .c. A dot in a folder is
    // never an extension. A trailing separator leaves both the name and the extension empty.
    static const struct { const wchar_t *path, *drive, *folder, *name, *extension; } kCases[] = {
        {L"C:\\Games\\app.exe", L"C:", L"\\Games\\", L"app", L".exe"},
        {L"\\\\srv\\share\\a.b.c", L"\\\\srv", L"\\share\\", L"a.b", L".c"},
        {L"//srv/share/x", L"//srv", L"/share/", L"x", L""},
        {L"c:/a.d/b", L"c:", L"/a.d/", L"b", L""},
        {L"name.txt", L"", L"", L"name", L".txt"},
        {L"dir\\", L"", L"dir\\", L"", L""},
        {L"C:file.", L"C:", L"", L"file", L"."},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.path);
        wchar_t drive[kPathPartMax], folder[kPathPartMax], name[kPathPartMax], extension[kPathPartMax];
        // The drive buffer is filled with junk first, so an empty expected drive proves that
        // PathSplit writes a terminated empty string rather than leaving the buffer untouched.
        wmemset(drive, L'x', kPathPartMax);
        PathSplit(c.path, drive, folder, name, extension);
        EXPECT_STREQ(c.drive, drive);
        EXPECT_STREQ(c.folder, folder);
        EXPECT_STREQ(c.name, name);
        EXPECT_STREQ(c.extension, extension);
        PathSplit(c.path, nullptr, nullptr, name, nullptr);  // parts may be left out
        EXPECT_STREQ(c.name, name);
    }
}

TEST(OsPath, SplitCutsLongPartsTo255Characters) {
    // A 300-character name followed by ".e" shows that the name part is cut at 255 characters
    // while the extension after it is still found.
    std::wstring path = L"C:\\" + std::wstring(300, L'n') + L".e";
    wchar_t name[kPathPartMax], extension[kPathPartMax];
    PathSplit(path.c_str(), nullptr, nullptr, name, extension);
    EXPECT_EQ(std::wstring(255, L'n'), name);
    EXPECT_STREQ(L".e", extension);
}

TEST(OsPath, MakeJoinsAndNormalises) {
    // Rows show the joining rules. Only one separator goes between folder and name, even when the
    // name starts with one. A bare extension gains its dot. Forward slashes come out as
    // backslashes. A folder with no name still ends in a separator. Null or empty parts are
    // skipped.
    static const struct { const wchar_t *drive, *folder, *name, *extension, *result; } kCases[] = {
        {L"C:", L"dir", L"\\file", L"txt", L"C:dir\\file.txt"},
        {L"C:", L"\\Games/", L"app", L".exe", L"C:\\Games\\app.exe"},
        {L"//srv", L"/share/", L"a", nullptr, L"\\\\srv\\share\\a"},
        {nullptr, nullptr, L"name", L"", L"name"},
        {nullptr, L"a/b", nullptr, nullptr, L"a\\b\\"},
        {L"", L"", L"", L"", L""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.result);
        wchar_t out[kPathMax];
        PathMake(out, kPathMax, c.drive, c.folder, c.name, c.extension);
        EXPECT_STREQ(c.result, out);
    }
    // Six characters hold five plus the terminator, so the joined C:dir\file.txt is cut to C:dir.
    wchar_t small[6];
    PathMake(small, 6, L"C:", L"dir", L"file", L"txt");
    EXPECT_STREQ(L"C:dir", small);
    wchar_t folder[kPathMax] = L"C:\\a";
    // The expected result shows that the folder part is fully read even though it is also the
    // output, and that a separator is added between a and b.
    PathMake(folder, kPathMax, nullptr, folder, L"b", nullptr);  // out may be a part
    EXPECT_STREQ(L"C:\\a\\b", folder);
}

TEST(OsPathDeathTest, MisuseAsserts) {
    wchar_t path[kPathMax] = L"C:\\a\\b.c";
    wchar_t out[kPathMax];
    // Both calls must end the process with exit code 1 and an assertion message naming OsPath.cpp
    // and a line. The first passes a name buffer that lies inside the path being split. The second
    // passes a drive that already ends in a separator.
    EXPECT_EXIT(PathSplit(path, nullptr, nullptr, path + 3, nullptr), testing::ExitedWithCode(1), "/OsPath\\.cpp\\(\\d+\\)");
    EXPECT_EXIT(PathMake(out, kPathMax, L"C:\\", L"a", nullptr, nullptr), testing::ExitedWithCode(1), "/OsPath\\.cpp\\(\\d+\\)");
}

TEST(OsPath, RelativePaths) {
    // Rows show that the comparison ignores case and the kind of slash, and ignores a trailing
    // separator. Components match only whole, so ab against abc climbs out of ab. Each component
    // left in the from path adds one "..". Equal paths give ".".
    static const struct { const wchar_t *from, *to, *result; } kCases[] = {
        {L"C:\\a\\b", L"C:\\a\\c\\d.txt", L"..\\c\\d.txt"},
        {L"C:\\a\\b", L"c:/A/B", L"."},
        {L"C:\\a\\b\\", L"C:\\a\\b", L"."},
        {L"C:\\a", L"C:\\a\\b\\c.txt", L"b\\c.txt"},
        {L"C:\\x\\y", L"C:\\z\\w", L"..\\..\\z\\w"},
        {L"C:\\a\\b\\c", L"C:\\a", L"..\\.."},
        {L"C:\\ab", L"C:\\abc", L"..\\abc"},
        {L"\\\\srv\\s\\a", L"\\\\srv\\s\\b", L"..\\b"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::wstring(c.from) + L" -> " + c.to);
        wchar_t out[kPathMax];
        EXPECT_TRUE(PathRelative(out, true, c.from, true, c.to, kPathMax));
        EXPECT_STREQ(c.result, out);
    }
    // The output starts non-empty. Paths on different drives, or on different UNC servers, share
    // no root, so PathRelative reports failure.
    wchar_t out[kPathMax] = L"x";
    EXPECT_FALSE(PathRelative(out, true, L"C:\\a\\b", true, L"D:\\a\\b", kPathMax));
    EXPECT_FALSE(PathRelative(out, true, L"\\\\one\\a", true, L"\\\\two\\a", kPathMax));
}

TEST(OsPath, CommonPrefixKeepsTheRoot) {
    // The result counts the characters of the shared leading part. Paths that differ just below
    // the root keep the root with its separator (3 for C:\). A shared folder is counted without
    // the separator after it (4 for C:\a). ab and abc share only the root. Different drives share
    // nothing. A slash and a backslash count as equal (6).
    EXPECT_EQ(3u, PathCommonPrefix(L"C:\\x", L"c:\\y"));
    EXPECT_EQ(4u, PathCommonPrefix(L"C:\\a\\b", L"C:\\A\\c"));
    EXPECT_EQ(3u, PathCommonPrefix(L"C:\\ab", L"C:\\abc"));
    EXPECT_EQ(0u, PathCommonPrefix(L"C:\\a", L"D:\\a"));
    EXPECT_EQ(6u, PathCommonPrefix(L"C:/a/b", L"C:\\a\\b"));
}

TEST(OsPath, SmallQueries) {
    // An empty path, and one with no leading separator or drive, is relative. A leading slash of
    // either kind, or a drive letter even with no separator after it, makes a path not relative.
    EXPECT_TRUE(PathIsRelative(L""));
    EXPECT_TRUE(PathIsRelative(L"a\\b"));
    EXPECT_TRUE(PathIsRelative(L".\\b"));
    EXPECT_FALSE(PathIsRelative(L"\\a"));
    EXPECT_FALSE(PathIsRelative(L"/a"));
    EXPECT_FALSE(PathIsRelative(L"c:a"));
    const wchar_t* unc = L"\\\\srv";
    // For a bare UNC server the file name starts just after the two leading backslashes.
    EXPECT_EQ(unc + 2, PathGetFileName(unc));
    const wchar_t* path = L"C:\\a.b\\c.d.e";
    EXPECT_STREQ(L"c.d.e", PathGetFileName(path));
    EXPECT_STREQ(L".e", PathGetExtension(path));
    const wchar_t* plain = L"C:\\a.b\\c";
    // With no dot in the last part, the extension is the empty string at the terminator, eight
    // characters in. The dot in the folder a.b is not used.
    EXPECT_EQ(plain + 8, PathGetExtension(plain));
}

// A private folder in the temporary folder, removed with everything in it.
class OsPathFiles : public testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[kPathMax];
        // GetTempDir ends its result in a backslash, so the folder name is appended directly.
        ASSERT_NE(0u, GetTempDir(temp, kPathMax));
        root_ = std::wstring(temp) + L"VtOsPathTest" + std::to_wstring(GetCurrentProcessId());
        ASSERT_TRUE(CreateDirectoryW(root_.c_str(), nullptr));
    }
    void TearDown() override { Remove(root_); }
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        // The walk is depth-first: every child is removed before RemoveDirectoryW is tried on the
        // folder itself. Skipping "." and ".." keeps it from revisiting the folder and its parent.
        HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                std::wstring path = folder + L"\\" + name;
                // Attributes set by MakeFile or MakeFolder, such as hidden or system, are cleared
                // before the entry is removed.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    Remove(path);
                else
                    DeleteFileW(path.c_str());
            } while (FindNextFileW(find, &data));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }
    // The file is created plain and only then given its attributes. Its content is size bytes, so
    // the size the finder reports can be checked.
    void MakeFile(const std::wstring& relative, uint32_t size, DWORD attributes = 0) {
        HANDLE file = CreateFileW((root_ + L"\\" + relative).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        std::string bytes(size, 'x');
        DWORD written;
        WriteFile(file, bytes.data(), size, &written, nullptr);
        CloseHandle(file);
        if (attributes)
            SetFileAttributesW((root_ + L"\\" + relative).c_str(), attributes);
    }
    void MakeFolder(const std::wstring& relative, DWORD attributes = 0) {
        ASSERT_TRUE(CreateDirectoryW((root_ + L"\\" + relative).c_str(), nullptr));
        if (attributes)
            SetFileAttributesW((root_ + L"\\" + relative).c_str(), attributes);
    }
    // Each found entry becomes "relative path:kind:size". The list is sorted because the finder's
    // order is not what is tested. Every path must start with the root and a backslash and carry a
    // write time.
    std::vector<std::wstring> Find(const std::wstring& pattern, uint32_t flags) {
        Array<OsPath::CFindEntry> entries;
        PathFindFiles(&entries, (root_ + pattern).c_str(), flags);
        EXPECT_GE(entries.step, 64u);
        std::vector<std::wstring> names;
        for (const auto& e : entries) {
            std::wstring path = e.path;
            EXPECT_EQ(0u, path.find(root_ + L"\\"));
            names.push_back(path.substr(root_.size() + 1) + L":" + std::to_wstring(e.kind) + L":" +
                            std::to_wstring(e.size));
            EXPECT_NE(0u, e.writeTime);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::wstring root_;
};

TEST_F(OsPathFiles, FindFilesByFlags) {
    MakeFile(L"a.txt", 3);
    MakeFile(L"h.txt", 1, FILE_ATTRIBUTE_HIDDEN);
    MakeFile(L"s.txt", 2, FILE_ATTRIBUTE_SYSTEM);
    MakeFolder(L"sub");
    MakeFile(L"sub\\b.txt", 5);
    MakeFolder(L"sub\\deep");
    MakeFile(L"sub\\deep\\c.txt", 7);
    MakeFolder(L"hid", FILE_ATTRIBUTE_HIDDEN);
    MakeFile(L"hid\\d.txt", 9);

    using V = std::vector<std::wstring>;
    // Kind numbers differ by entry: 1 for a plain file, 2 for a folder, and 5 and 9 for the hidden
    // and system files. Without the hidden and system flags those files are left out.
    EXPECT_EQ(V({L"a.txt:1:3"}), Find(L"\\*.txt", OsPath::kFile));
    EXPECT_EQ(V({L"a.txt:1:3", L"h.txt:5:1", L"s.txt:9:2"}),
              Find(L"\\*.txt", OsPath::kFile | OsPath::kHidden | OsPath::kSystem));
    EXPECT_EQ(V({L"sub:2:0"}), Find(L"\\*", OsPath::kFolder));  // never "." or ".."
    EXPECT_EQ(V({L"a.txt:1:3", L"sub\\b.txt:1:5", L"sub\\deep\\c.txt:1:7"}),
              Find(L"\\*.txt", OsPath::kFile | OsPath::kRecurse));
    // A ** in the pattern recurses as kRecurse does, and a leading forward slash is accepted.
    EXPECT_EQ(V({L"a.txt:1:3", L"sub\\b.txt:1:5", L"sub\\deep\\c.txt:1:7"}), Find(L"/**.txt", OsPath::kFile));
    // Hidden folders are entered only with the hidden flag.
    EXPECT_EQ(V({L"a.txt:1:3", L"h.txt:5:1", L"hid\\d.txt:1:9", L"sub\\b.txt:1:5", L"sub\\deep\\c.txt:1:7"}),
              Find(L"\\*.txt", OsPath::kFile | OsPath::kRecurse | OsPath::kHidden));
    // A pattern inside a missing folder yields an empty list.
    EXPECT_EQ(V(), Find(L"\\nothing\\*.txt", OsPath::kFile));
}

TEST_F(OsPathFiles, CreateAndRemoveFolders) {
    std::wstring deep = root_ + L"\\x\\y\\z";
    // One call makes all three missing levels x, y and z.
    EXPECT_EQ(OsPath::kCreatedOk, PathCreateDirectory(deep.c_str(), 0));
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(deep.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // Creating an existing folder still gives kCreatedOk unless kCreateReportExists asks for
    // kCreatedExists. With kCreateWin32Error the result is a Win32 code: 0 for an existing folder,
    // or ERROR_ALREADY_EXISTS when existence is also reported.
    EXPECT_EQ(OsPath::kCreatedOk, PathCreateDirectory(deep.c_str(), 0));
    EXPECT_EQ(OsPath::kCreatedExists, PathCreateDirectory(deep.c_str(), OsPath::kCreateReportExists));
    EXPECT_EQ(0u, PathCreateDirectory(deep.c_str(), OsPath::kCreateWin32Error));
    EXPECT_EQ(uint32_t(ERROR_ALREADY_EXISTS),
              PathCreateDirectory(deep.c_str(), OsPath::kCreateWin32Error | OsPath::kCreateReportExists));
    MakeFile(L"file", 1);
    // A file in the way gives kCreateIsFile, and no folder can be made below a file.
    EXPECT_EQ(OsPath::kCreateIsFile, PathCreateDirectory((root_ + L"\\file").c_str(), 0));
    EXPECT_EQ(OsPath::kCreateFailed, PathCreateDirectory((root_ + L"\\file\\below").c_str(), 0));
    // With kCreateFileName the last part is taken as a file name, so f1 and f2 are made but
    // name.dat is not.
    EXPECT_EQ(OsPath::kCreatedOk, PathCreateDirectory((root_ + L"/f1/f2/name.dat").c_str(), OsPath::kCreateFileName));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((root_ + L"\\f1\\f2").c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((root_ + L"\\f1\\f2\\name.dat").c_str()));

    // Parents go while they are empty; x stays because it still holds w.
    MakeFolder(L"x\\w");
    // kRemoveFileName drops file.txt, so removal starts at z, and kRemoveParents carries it
    // upward.
    EXPECT_TRUE(PathRemoveDirectory((deep + L"\\file.txt").c_str(), OsPath::kRemoveParents | OsPath::kRemoveFileName));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((root_ + L"\\x\\y").c_str()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((root_ + L"\\x").c_str()));
    // Without flags, removing x fails because w is still inside it.
    EXPECT_FALSE(PathRemoveDirectory((root_ + L"\\x").c_str(), 0));

    EXPECT_TRUE(PathIsExistingFile((root_ + L"\\file").c_str()));
    // The root is a folder, so it does not count as an existing file.
    EXPECT_FALSE(PathIsExistingFile(root_.c_str()));
    EXPECT_TRUE(PathDeleteFile((root_ + L"\\file").c_str()));
    EXPECT_FALSE(PathIsExistingFile((root_ + L"\\file").c_str()));
}

TEST_F(OsPathFiles, FullPathsAndCurrentFolder) {
    wchar_t out[kPathMax];
    // The relative path is resolved against the given base, where a\.. cancels out.
    EXPECT_TRUE(PathGetFullPathFrom(out, L"a\\..\\b.txt", kPathMax, root_.c_str()));
    EXPECT_EQ(root_ + L"\\b.txt", out);
    wchar_t saved[kPathMax];
    GetDir(saved, kPathMax);
    EXPECT_TRUE(SetDir(root_.c_str()));
    wchar_t here[kPathMax];
    GetDir(here, kPathMax);
    // GetDir gives the current folder without a trailing separator, so it equals root_.
    EXPECT_EQ(root_, here);
    wcscpy(out, L"c\\d");
    EXPECT_TRUE(PathGetFullPath(out, out, kPathMax));  // in place
    EXPECT_EQ(root_ + L"\\c\\d", out);
    // Each failure leaves an empty string in out: an empty input, a capacity of 4 too small for
    // the full path, and an input longer than a path may be.
    EXPECT_FALSE(PathGetFullPath(out, L"", kPathMax));
    EXPECT_STREQ(L"", out);
    EXPECT_FALSE(PathGetFullPath(out, L"c\\d", 4));
    EXPECT_STREQ(L"", out);
    std::wstring tooLong(kPathMax, L'n');  // a path holds at most 259 characters
    EXPECT_FALSE(PathGetFullPath(out, tooLong.c_str(), kPathMax));
    EXPECT_STREQ(L"", out);

    // A relative end is made absolute first, against the current folder.
    EXPECT_TRUE(PathRelative(out, false, L"sub", true, (root_ + L"\\sub\\x.dat").c_str(), kPathMax));
    EXPECT_STREQ(L"x.dat", out);
    // The from path a\b lies two levels under the root, and c.dat resolves in the current folder,
    // the root, so two ".." are needed.
    EXPECT_TRUE(PathRelative(out, true, (root_ + L"\\a\\b").c_str(), false, L"c.dat", kPathMax));
    EXPECT_STREQ(L"..\\..\\c.dat", out);

    // SetDirToProgram makes the folder holding the executable current. The program path must begin
    // with that folder, ignoring case, followed by a backslash.
    EXPECT_TRUE(SetDirToProgram());
    wchar_t program[kPathMax];
    GetProgramPath(program, kPathMax);
    GetDir(here, kPathMax);
    EXPECT_EQ(0, StrCompareNoCaseW(here, program, StrLenW(here)));
    EXPECT_EQ(L'\\', program[StrLenW(here)]);
    // The current folder is shared by the whole process, so it is set back for later tests.
    SetDir(saved);
}

TEST(OsPath, StandardFolders) {
    wchar_t out[kPathMax];
    // The personal folder must exist on disk.
    GetPersonalDir(out, kPathMax);
    EXPECT_NE(0u, StrLenW(out));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(out));
    uint32_t length = GetTempDir(out, kPathMax);
    EXPECT_EQ(StrLenW(out), length);
    EXPECT_EQ(L'\\', out[length - 1]);
    // A capacity of 2 is too small for the temporary folder, so 0 is returned. The text written is
    // the fallback, cut to one character and its terminator.
    EXPECT_EQ(0u, GetTempDir(out, 2));
    EXPECT_STREQ(L"C", out);  // the fallback, cut to the capacity
    // A null module gives the executable's own path. A capacity of 4 cannot hold it, so the result
    // is empty rather than cut.
    GetModuleName(nullptr, out, kPathMax);
    EXPECT_STREQ(L".exe", PathGetExtension(out));
    GetModuleName(nullptr, out, 4);
    EXPECT_STREQ(L"", out);
}
