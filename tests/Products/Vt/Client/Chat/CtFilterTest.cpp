#include "ArchiveStreamIo.h"
#include "CtApi.h"
#include "CtLocal.h"
#include "ExeTime.h"
#include "File.h"
#include "FileCloseWait.h"
#include "Log.h"
#include "Prop.h"
#include "TempFolderTest.h"
#include "Time.h"
#include <string>
#include <vector>

namespace {

// An INI-style profile as the filter reads it: UTF-16 little-endian with a
// byte-order mark.
std::string Utf16(const std::wstring& text) {
    std::string out = "\xFF\xFE";
    for (wchar_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}
std::string FilterFile(const std::wstring& lines) { return Utf16(L"[Other]\r\nbad=Suppress\r\n[ChatFilter]\r\n" + lines); }

// The chat filter with the user's list in a scratch folder, the system
// list in a scratch archive, and a clock that moves only when the test
// moves it. The game's compiled filter leaves every text alone at level 0;
// the words filtered at other levels are ones it does not list.
class CtFilter : public TempFolderTest {
protected:
    HArchive archive = nullptr;
    PropContext* props = nullptr;
    static inline uint32_t motdPending = 1;
    static inline std::vector<std::pair<int, std::wstring>> lines;

    CtFilter() : TempFolderTest(L"CtFilter") {}
    static uint32_t MotdPending() { return motdPending; }
    static void Collect(int level, const wchar_t* text) {
        if (level <= 2)
            lines.push_back({level, text});
    }
    void SetUp() override {
        TempFolderTest::SetUp();
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        props = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props);
        TimeUseContextClock();
        TimeOverrideSet(5000, 126227808000000000ull);
        motdPending = 1;
        lines.clear();
        LogAddSink(Collect);
        CtFilterSetFolder(dir.c_str());
        CtFilterSetMotdPending(MotdPending);
    }
    void TearDown() override {
        CtFilterFree();
        CtFilterSetMotdPending(nullptr);
        CtFilterSetFolder(nullptr);
        LogRemoveSink(Collect);
        TimeUseRealClock();
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        if (archive)
            CloseFileAndWait(archive);
        TempFolderTest::TearDown();
        lines.clear();
    }
    // The user's file, its last-write time secondsLater past the previous.
    void PutUser(const std::wstring& rules, uint32_t secondsLater = 0) {
        Make(L"ChatFilter.ini", FilterFile(rules));
        HANDLE h = CreateFileW(Path(L"ChatFilter.ini").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0,
                               nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        userTime += uint64_t(secondsLater) * 10000000;
        FILETIME t = {DWORD(userTime), DWORD(userTime >> 32)};
        SetFileTime(h, nullptr, nullptr, &t);
        CloseHandle(h);
    }
    static std::pair<std::wstring, uint32_t> Filter(const std::wstring& text, int32_t level = 0) {
        std::vector<wchar_t> buffer(text.begin(), text.end());
        buffer.push_back(0);
        uint32_t result = CtFilterText(buffer.data(), level);
        return {buffer.data(), result};
    }
    uint64_t userTime = 130000000000000000ull;
};

using Result = std::pair<std::wstring, uint32_t>;

TEST_F(CtFilter, UserRulesSuppressOrCensor) {
    static const struct {
        const char* name;
        const wchar_t* rules;
        const wchar_t* text;
        const wchar_t* filtered;
        uint32_t result;
    } kCases[] = {
        {"censor anywhere", L"bad=Censor\r\n", L"badge", L"---ge", 0},
        {"whole word keeps a longer word", L"bad=Censor,Word\r\n", L"badge", L"badge", 0},
        {"whole word before a full stop", L"bad=Censor,Word\r\n", L"a bad.", L"a ---.", 0},
        {"whole word looks at the first occurrence only", L"bad=Censor,Word\r\n", L"badge bad.", L"badge bad.", 0},
        {"separators", L"qqx=Censor,Word\r\n", L"\"qqx\"", L"\"---\"", 0},
        {"only the first occurrence", L"qqx=Censor\r\n", L"qqx qqx", L"--- qqx", 0},
        {"A to Z fold", L"QqX=censor,word\r\n", L"QQX qqx", L"--- qqx", 0},
        {"phrase", L"zz yy=Censor\r\n", L"a zz yy b", L"a ----- b", 0},
        {"default action censors", L"qqx=\r\n", L"qqx", L"---", 0},
        {"unknown action ignored", L"qqx=Hide\r\n", L"qqx", L"qqx", 0},
        {"suppress skips the censor rules", L"zzy=Censor\r\nqqx=Suppress\r\n", L"zzy qqx", L"", 1},
        {"suppress whole word", L"qqx=Suppress,Word\r\n", L"qqxge", L"qqxge", 0},
        {"other sections are not read", L"", L"bad", L"bad", 0},
        {"suppress empties the text", L"bad=Suppress\r\n", L"so bad", L"", 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        CtFilterFree();
        PutUser(c.rules);
        EXPECT_EQ(Result(c.filtered, c.result), Filter(c.text));
    }
    EXPECT_TRUE(lines.empty());
}

// The file is looked at again once a second has passed since the last
// look, and read again only when it was written since.
TEST_F(CtFilter, EditedFileTakesEffectAfterASecond) {
    PutUser(L"qqx=Censor\r\n");
    EXPECT_EQ(Result(L"---ge zzy", 0), Filter(L"qqxge zzy"));
    PutUser(L"zzy=Censor\r\n", 10);
    TimeOverrideAdvance(999);
    EXPECT_EQ(Result(L"---ge zzy", 0), Filter(L"qqxge zzy"));
    TimeOverrideAdvance(1);
    EXPECT_EQ(Result(L"qqxge ---", 0), Filter(L"qqxge zzy"));
    // A file with an older time is not read again.
    PutUser(L"qqx=Censor\r\n", 0);
    TimeOverrideAdvance(5000);
    EXPECT_EQ(Result(L"qqxge ---", 0), Filter(L"qqxge zzy"));
    // A missing file keeps the loaded list.
    DeleteFileW(Path(L"ChatFilter.ini").c_str());
    TimeOverrideAdvance(5000);
    EXPECT_EQ(Result(L"qqxge ---", 0), Filter(L"qqxge zzy"));
}

// Without a file there is no list; one that appears is read at the first
// look a second after the last.
TEST_F(CtFilter, FileThatAppearsIsReadAtTheNextLook) {
    EXPECT_EQ(Result(L"qqxge", 0), Filter(L"qqxge"));
    PutUser(L"qqx=Censor\r\n");
    TimeOverrideAdvance(999);
    EXPECT_EQ(Result(L"qqxge", 0), Filter(L"qqxge"));
    TimeOverrideAdvance(1);
    EXPECT_EQ(Result(L"---ge", 0), Filter(L"qqxge"));
}

// Level 0 applies the user's list only; other levels the system list too,
// once the message-of-the-day file is there, and report its result.
TEST_F(CtFilter, SystemListAtOtherLevels) {
    PutUser(L"usr=Suppress\r\nqqx=Censor\r\n");
    ArchiveStreamPut(10, 0, FilterFile(L"sys=Censor\r\nzzy=Suppress\r\n"));
    EXPECT_EQ(Result(L"--- sys", 0), Filter(L"qqx sys", 1));  // the file is still on its way
    EXPECT_EQ(Result(L"", 1), Filter(L"usr sys", 1));
    motdPending = 0;
    static const struct {
        const char* name;
        int32_t level;
        const wchar_t* text;
        const wchar_t* filtered;
        uint32_t result;
    } kCases[] = {
        {"level 0: user list only", 0, L"qqx sys zzy", L"--- sys zzy", 0},
        {"level 0: user suppress", 0, L"usr", L"", 1},
        {"level 1: both lists", 1, L"qqx sys", L"--- ---", 0},
        {"level 1: system suppress", 1, L"qqx zzy", L"", 1},
        {"level 1: user suppress reports the system list's 0", 1, L"usr", L"", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Result(c.filtered, c.result), Filter(c.text, c.level));
    }
    EXPECT_TRUE(lines.empty());
}

TEST_F(CtFilter, MissingMessageOfTheDayFileIsAnEmptyList) {
    motdPending = 0;
    EXPECT_EQ(Result(L"qqx", 0), Filter(L"qqx", 2));
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(1, lines[0].first);
    EXPECT_EQ(L"Failed to load message of the day file.", lines[0].second);
    // Loaded once: the file arriving later is not read.
    ArchiveStreamPut(10, 0, FilterFile(L"qqx=Censor\r\n"));
    EXPECT_EQ(Result(L"qqx", 0), Filter(L"qqx", 2));
    EXPECT_EQ(1u, lines.size());
}

}  // namespace
