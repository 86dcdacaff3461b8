/*
 * Tests the archive layer and content expansion ("bloat"). The fixture points DnGetHooks' sleep,
 * error and prompt hooks at Recorded's static lists, so retries, error texts and disc prompts are
 * recorded instead of waiting or showing windows. The archive path lies in a per-test temporary
 * folder. Archive tests balance each DnArchiveOpen with DnArchiveClose, import discs described by
 * CDROM.ini from a source folder, and look up ids in the default archive (handle 0). Bloat tests
 * classify content by its leading bytes and let DnBloatFile grow shipped bytes into a form array,
 * in one call or in steps through a slot, with DnBloatSetProc swapping the per-kind procedure.
 */
#include "DnLocal.h"
#include "ConstText.h"
#include "File.h"
#include "ImgAtex.h"
#include "ImgBlt.h"
#include "ImgMem.h"
#include "FileCloseWait.h"
#include "LogWatch.h"
#include "TempFolderTest.h"
#include "../../Base/os/InTestInit.h"
#include "TestMachineLock.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Static members are reachable from the plain function pointers stored in the hooks; SetUp clears
// them before each test.
struct Recorded {
    static inline std::vector<uint32_t> sleeps;
    static inline std::vector<std::string> errors;
    static inline std::vector<uint32_t> prompts;
    static inline std::function<uint32_t(uint32_t)> onPrompt;
    static void Sleep(uint32_t ms) { sleeps.push_back(ms); }
    static void Error(const char* text) { errors.push_back(text); }
    // Records the disc asked for and returns onPrompt's answer, or 0 when no handler is set, which
    // the tests use as a cancel.
    static uint32_t Prompt(uint32_t disc) {
        prompts.push_back(disc);
        return onPrompt ? onPrompt(disc) : 0;
    }
};

class DnArchiveTest : public TempFolderTest {
protected:
    DnArchiveTest() : TempFolderTest(L"DnArchive") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        InTestInit();
        Recorded::sleeps.clear();
        Recorded::errors.clear();
        Recorded::prompts.clear();
        Recorded::onPrompt = nullptr;
        *DnGetHooks() = {Recorded::Sleep, Recorded::Error, nullptr, nullptr, Recorded::Prompt};
        local = Path(L"local.dat");
        // The hook keeps a pointer into local's buffer, so local must not change while the hook is
        // set; TearDown clears the hooks first.
        DnGetHooks()->archivePath = local.c_str();
    }
    void TearDown() override {
        *DnGetHooks() = {};
        TempFolderTest::TearDown();
    }
    // An archive on disk holding the files (id, content).
    void MakeArchive(const std::wstring& path, const std::vector<std::pair<uint32_t, std::string>>& files) {
        uint32_t error = 0;
        HArchive archive = FileArchiveOpen(path.c_str(), kFileRead | kFileWrite, &error, nullptr);
        ASSERT_TRUE(archive) << error;
        for (const auto& [id, content] : files) {
            HFile file = FileOpenArchiveId(archive, id, 0, kFileWrite, nullptr);
            ASSERT_TRUE(file);
            FileWrite(file, content.data(), uint32_t(content.size()));
            HandleClose(file);
        }
        CloseFileAndWait(archive);
    }
    void WriteIni(const std::wstring& path, const std::wstring& text) {
        // UTF-16 text with its byte-order mark, under the [CDROM] section; WriteFile takes bytes,
        // so the character count is doubled.
        std::wstring body = L"\xFEFF[CDROM]\r\n" + text;
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        DWORD done;
        WriteFile(h, body.data(), DWORD(body.size() * 2), &done, nullptr);
        CloseHandle(h);
    }
    std::wstring local;
};

}  // namespace

TEST_F(DnArchiveTest, OpensCreatesAndClosesOnTheLastClose) {
    // The open count rises on each call: the second open succeeds without reopening. The first
    // close keeps the archive, and only the last one closes it.
    ASSERT_EQ(1u, DnArchiveOpen(1));
    EXPECT_NE(nullptr, DnArchiveGet());
    EXPECT_EQ(1u, DnArchiveOpen(0));  // counted, already open
    EXPECT_TRUE(Recorded::sleeps.empty());
    EXPECT_FALSE(DnArchiveRepairShown());  // a fresh archive reports no repair
    // Handle 0 names the default archive, the one DnArchiveOpen opened.
    HFile file = FileOpenArchiveId(0, 70001, 0, kFileWrite, nullptr);  // it is the default archive
    ASSERT_TRUE(file);
    FileWrite(file, "kept", 4);
    HandleClose(file);
    DnArchiveClose();
    EXPECT_NE(nullptr, DnArchiveGet());
    DnArchiveClose();
    // Reopened, the file is there.
    ASSERT_EQ(1u, DnArchiveOpen(1));
    EXPECT_TRUE(FileExistsId(0, 70001, 0));
    DnArchiveClose();
}

TEST_F(DnArchiveTest, TenAttemptsHalfASecondApartThenTheErrorWindow) {
    // A folder in the archive's place never opens as an archive.
    std::wstring folder = Path(L"folder.dat");
    CreateDirectoryW(folder.c_str(), nullptr);
    DnGetHooks()->archivePath = folder.c_str();
    EXPECT_EQ(0u, DnArchiveOpen(1));
    // Ten attempts means nine 500 ms waits between them, followed by exactly one error text naming
    // the path.
    EXPECT_EQ(std::vector<uint32_t>(9, 500), Recorded::sleeps);
    ASSERT_EQ(1u, Recorded::errors.size());
    const std::string& text = Recorded::errors[0];
    EXPECT_EQ(0u, text.find("Unable To Open Archive File"));
    // Narrowing by truncation is enough for the ASCII temporary path.
    std::string narrow(folder.begin(), folder.end());
    EXPECT_NE(std::string::npos, text.find(narrow)) << text;
    DnArchiveClose();  // the failed open was counted
    RemoveDirectoryW(folder.c_str());
}

TEST_F(DnArchiveTest, RepairWindowOnlyWhileProgressIsReported) {
    EXPECT_FALSE(DnArchiveRepairShown());
    // The repair window is shown while the step is below the total and closed when it reaches it.
    DnArchiveProgress(1, 4);
    EXPECT_TRUE(DnArchiveRepairShown());
    EXPECT_NE(nullptr, OsWindowGetActive());
    DnArchiveProgress(3, 4);
    EXPECT_TRUE(DnArchiveRepairShown());
    DnArchiveProgress(4, 4);
    EXPECT_FALSE(DnArchiveRepairShown());
    // A step equal to the total with no window open makes none.
    DnArchiveProgress(2, 2);
    EXPECT_FALSE(DnArchiveRepairShown());
}

TEST_F(DnArchiveTest, ImportsASingleDiscSet) {
    // A machine-wide named lock keeps this test from running alongside another process's use of
    // the install registry.
    TestMachineLock lock(L"VtTestInstallRegistry");
    std::wstring source = Path(L"src\\");
    CreateDirectoryW(source.c_str(), nullptr);
    MakeArchive(source + L"Vt.dat", {{70010, "from the disc"}, {70011, "second"}});
    // Disc 1 of 1, so the import needs no prompt and copies every id.
    WriteIni(Path(L"CDROM.ini"), L"Bytes=100,100\r\nDisc=1,1\r\nChapter=0\r\n");
    DnGetHooks()->sourceFolder = source.c_str();
    ASSERT_EQ(1u, DnArchiveOpen(1));
    EXPECT_EQ(1u, DnArchiveImportDiscs());
    EXPECT_TRUE(Recorded::prompts.empty());
    EXPECT_TRUE(FileExistsId(0, 70010, 0));
    EXPECT_TRUE(FileExistsId(0, 70011, 0));
    DnArchiveClose();
    DeleteFileW((source + L"Vt.dat").c_str());
    RemoveDirectoryW(source.c_str());
}

TEST_F(DnArchiveTest, ADiscOfAnotherChapterIsRefusedWithThePrompt) {
    TestMachineLock lock(L"VtTestInstallRegistry");
    std::wstring source = Path(L"src\\");
    CreateDirectoryW(source.c_str(), nullptr);
    MakeArchive(source + L"Vt.dat", {{70020, "disc one"}});
    MakeArchive(source + L"Vt2.dat", {{70021, "disc two"}});
    std::wstring ini = Path(L"CDROM.ini");
    // Disc 1 of 2 in chapter 3; disc 2 is asked for through the prompt.
    WriteIni(ini, L"Bytes=60,100\r\nDisc=1,2\r\nChapter=3\r\n");
    // Asked for disc 2: first a disc of chapter 4 goes in, then the right one.
    Recorded::onPrompt = [&](uint32_t disc) -> uint32_t {
        if (Recorded::prompts.size() == 1)
            WriteIni(ini, L"Bytes=40,100\r\nDisc=2,2\r\nChapter=4\r\n");
        else
            WriteIni(ini, L"Bytes=40,100\r\nDisc=2,2\r\nChapter=3\r\n");
        return 1;
    };
    DnGetHooks()->sourceFolder = source.c_str();
    ASSERT_EQ(1u, DnArchiveOpen(1));
    EXPECT_EQ(1u, DnArchiveImportDiscs());
    EXPECT_EQ((std::vector<uint32_t>{2, 2}), Recorded::prompts);
    EXPECT_TRUE(FileExistsId(0, 70020, 0));
    EXPECT_TRUE(FileExistsId(0, 70021, 0));
    DnArchiveClose();
    DeleteFileW((source + L"Vt.dat").c_str());
    DeleteFileW((source + L"Vt2.dat").c_str());
    RemoveDirectoryW(source.c_str());
}

// Descriptions that cannot be right are a wrong disc: the user is asked
// for the disc (and here cancels) instead of an assertion, a division by
// zero or a prompt that never ends.
TEST_F(DnArchiveTest, InconsistentDescriptionsAreAWrongDisc) {
    static const struct {
        const char* name;
        const wchar_t* ini;
    } kCases[] = {
        {"no total", L"Bytes=50,0\r\nDisc=1,1\r\n"},
        {"no discs", L"Bytes=50,100\r\nDisc=1,0\r\n"},
        {"bytes reach the total before the last disc", L"Bytes=100,100\r\nDisc=1,2\r\n"},
        {"disc past the count", L"Bytes=50,100\r\nDisc=3,2\r\n"},
    };
    std::wstring source = Path(L"src\\");
    CreateDirectoryW(source.c_str(), nullptr);
    MakeArchive(source + L"Vt.dat", {{70030, "never copied"}});
    DnGetHooks()->sourceFolder = source.c_str();
    ASSERT_EQ(1u, DnArchiveOpen(1));
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Recorded::prompts.clear();
        WriteIni(Path(L"CDROM.ini"), c.ini);
        // Each case is refused with a single prompt for disc 1, which returns 0 because no handler
        // is set, so the import fails and nothing is copied.
        EXPECT_EQ(0u, DnArchiveImportDiscs());
        EXPECT_EQ(std::vector<uint32_t>{1}, Recorded::prompts);
        EXPECT_FALSE(FileExistsId(0, 70030, 0));
    }
    // No description at all: prompted too.
    DeleteFileW(Path(L"CDROM.ini").c_str());
    Recorded::prompts.clear();
    EXPECT_EQ(0u, DnArchiveImportDiscs());
    EXPECT_EQ(std::vector<uint32_t>{1}, Recorded::prompts);
    DnArchiveClose();
    DeleteFileW((source + L"Vt.dat").c_str());
    RemoveDirectoryW(source.c_str());
}

TEST(DnBloat, KindsFollowTheContent) {
    // Four-byte tags give texture and terrain. After "ffvb" the next byte chooses the kind; bytes
    // 4, 6 and 7 log "Invalid riff type" and give none, and fewer than four bytes give none. Only
    // the map kind has store kind 3.
    LogWatch log;
    static const struct {
        const char* name;
        std::string data;
        uint32_t kind;
        bool logged;
    } kCases[] = {
        {"texture", "ATEX0123", kDnBloatTexture, false},
        {"terrain", "ATTXabcd", kDnBloatTerrain, false},
        {"short", "ATE", kDnBloatNone, false},
        {"other", "hello world", kDnBloatNone, false},
        {"server map", std::string("ffvb\x01", 5), kDnBloatServerMap, false},
        {"model", std::string("ffvb\x02", 5), kDnBloatModel, false},
        {"map", std::string("ffvb\x03", 5), kDnBloatMap, false},
        {"kind 4", std::string("ffvb\x04", 5), kDnBloatNone, true},
        {"model 5", std::string("ffvb\x05", 5), kDnBloatModel5, false},
        {"kind 6", std::string("ffvb\x06", 5), kDnBloatNone, true},
        {"kind 7", std::string("ffvb\x07", 5), kDnBloatNone, true},
        {"kind 8", std::string("ffvb\x08", 5), kDnBloatKind8, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // lines is static and shared, so it is cleared to let Count see only this case's messages.
        LogWatch::lines.clear();
        EXPECT_EQ(c.kind, DnBloatGetKind(uint32_t(c.data.size()), c.data.data()));
        EXPECT_EQ(c.logged ? 1 : 0, log.Count(L"Invalid riff type"));
        EXPECT_EQ(c.kind == kDnBloatMap ? 3u : 0u, DnBloatGetStoreKind(uint32_t(c.data.size()), c.data.data()));
    }
}

TEST(DnBloat, ShippedContentIsStoredWhenNoModuleBloatsIt) {
    LogWatch log;
    // With no procedure set, each of these is stored as shipped: nullptr, failed reset from 7 to
    // 0, form and slot untouched. Only the server map logs a line. The texture tag is left out
    // because it grows even without a procedure, as the next test shows.
    const std::string kinds[] = {"ATTXabcd", std::string("ffvb\x01", 5), std::string("ffvb\x02", 5),
                                 std::string("ffvb\x03", 5), std::string("ffvb\x05", 5), std::string("ffvb\x07", 5),
                                 std::string("ffvb\x08", 5), "plain"};
    for (const std::string& data : kinds) {
        SCOPED_TRACE(data);
        uint32_t failed = 7;
        Array<uint8_t> form{64};
        void* slot = nullptr;
        EXPECT_EQ(nullptr, DnBloatFile(0x1234, uint32_t(data.size()), data.data(), &failed, &form, &slot));
        EXPECT_EQ(0u, failed);
        EXPECT_EQ(0u, form.Count());
        EXPECT_EQ(nullptr, slot);
    }
    EXPECT_EQ(1, log.Count(L"Server map 0x1234"));
    EXPECT_EQ(0, log.Count(L"Bloating mismatch"));
}

// A shipped one-level texture grows into its whole chain, beginning with
// the shipped bytes, in one call or step by step through the slot; bytes
// that only look like a texture fail, so the store fetches them again.
TEST(DnBloat, TexturesGrowTheirChain) {
    // A 16x16 single-level DXT1 image built from opaque, varying pixels, written as an ATEX
    // texture: the shipped bytes.
    ImgSize size = {16, 16};
    ImgBuffer image = ImgAlloc(IMG_FORMAT_DXT1, size, 0);
    std::vector<uint32_t> pixels(size.width * size.height);
    for (uint32_t k = 0; k < pixels.size(); ++k)
        pixels[k] = 0xff000000u | (k * 0x010307u);
    const uint8_t* source[1] = {reinterpret_cast<const uint8_t*>(pixels.data())};
    ImgBltImage(image, nullptr, IMG_FORMAT_DXT1, nullptr, source, nullptr, IMG_FORMAT_ARGB_8888, nullptr, size, 1, 0,
                nullptr);
    Array<uint8_t> shipped;
    ASSERT_EQ(1, ImgAtexWrite(image, IMG_FORMAT_DXT1, size, 1, "ATEX", &shipped));
    ImgFree(image);
    LogWatch log;
    std::vector<uint8_t> whole;
    // Without a slot the whole chain comes from one call; with a slot each call returns non-null
    // while work remains. The loop is capped at 100 calls so a slot that never ends fails the
    // test.
    for (bool stepwise : {false, true}) {
        SCOPED_TRACE(stepwise);
        uint32_t failed = 7;
        Array<uint8_t> form{64};
        void* slot = nullptr;
        uint32_t calls = 1;
        void* more = DnBloatFile(0x77, shipped.Count(), shipped.Data(), &failed, &form, stepwise ? &slot : nullptr);
        while (more) {
            ASSERT_LT(++calls, 100u);
            more = DnBloatFile(0x77, shipped.Count(), shipped.Data(), &failed, &form, &slot);
        }
        EXPECT_EQ(0u, failed);
        // Stepwise must need more than one call and one-shot exactly one, and both must produce
        // the same bytes.
        EXPECT_EQ(stepwise, calls > 1);
        ASSERT_GT(form.Count(), shipped.Count());
        EXPECT_EQ(0, memcmp(form.Data(), shipped.Data(), shipped.Count()));
        std::vector<uint8_t> bytes(form.Data(), form.Data() + form.Count());
        if (whole.empty())
            whole = bytes;
        else
            EXPECT_EQ(whole, bytes);
    }
    EXPECT_EQ(0, log.Count(L"Bloating mismatch"));
    // The ATEX tag with no valid texture after it: load fails, failed becomes 1 and nothing more
    // is asked for.
    const std::string fake = "ATEX0123";
    uint32_t failed = 0;
    Array<uint8_t> form{64};
    EXPECT_EQ(nullptr, DnBloatFile(0x78, uint32_t(fake.size()), fake.data(), &failed, &form, nullptr));
    EXPECT_EQ(1u, failed);
    EXPECT_EQ(1, log.Count(L"DnBloat: load failed"));
}

namespace {
std::string s_formPrefix;
int s_calls;
// On the first call with a slot it stores a non-null slot and writes nothing, so DnBloatFile
// returns non-null. The next call clears the slot and appends s_formPrefix then "++".
bool FormProc(uint32_t, uint32_t size, const void* data, Array<uint8_t>* form, void** slot) {
    ++s_calls;
    if (slot && s_calls == 1) {
        *slot = &s_calls;  // goes on in a second call
        return true;
    }
    if (slot)
        *slot = nullptr;
    form->AddRange(reinterpret_cast<const uint8_t*>(s_formPrefix.data()), uint32_t(s_formPrefix.size()));
    form->AddRange(reinterpret_cast<const uint8_t*>("++"), 2);
    return true;
}
// Clears the slot so no further call is asked for, and reports failure.
bool FailProc(uint32_t, uint32_t, const void*, Array<uint8_t>*, void** slot) {
    if (slot)
        *slot = nullptr;
    return false;
}
}  // namespace

TEST(DnBloat, FormsMustBeginWithTheShippedBytes) {
    LogWatch log;
    const std::string data = "ATEX-texture";
    static const struct {
        const char* name;
        const char* prefix;
        int mismatches;
    } kCases[] = {{"equal", "ATEX-texture", 0}, {"different", "ATEX-texturf", 1}, {"shorter", "ATEX", 1}};
    DnBloatSetProc(kDnBloatTexture, FormProc);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LogWatch::lines.clear();
        s_formPrefix = c.prefix;
        s_calls = 0;
        uint32_t failed = 0;
        Array<uint8_t> form{64};
        void* slot = nullptr;
        void* more = DnBloatFile(0xABC, uint32_t(data.size()), data.data(), &failed, &form, &slot);
        EXPECT_NE(nullptr, more);
        // Nothing is compared after the first call; the check happens only once the form is
        // finished.
        EXPECT_EQ(0, log.Count(L"Bloating mismatch"));
        EXPECT_EQ(nullptr, DnBloatFile(0xABC, uint32_t(data.size()), data.data(), &failed, &form, &slot));
        EXPECT_EQ(0u, failed);
        EXPECT_EQ(2, s_calls);
        EXPECT_EQ(c.mismatches, log.Count(L"Bloating mismatch 0xabc type 1"));
    }
    DnBloatSetProc(kDnBloatTexture, FailProc);
    uint32_t failed = 0;
    Array<uint8_t> form{64};
    // A failing texture procedure sets failed to 1.
    EXPECT_EQ(nullptr, DnBloatFile(0xABC, uint32_t(data.size()), data.data(), &failed, &form, nullptr));
    EXPECT_EQ(1u, failed);
    // The terrain conversion counts as done whatever it reports.
    DnBloatSetProc(kDnBloatTerrain, FailProc);
    EXPECT_EQ(nullptr, DnBloatFile(0xABD, 8, "ATTXabcd", &failed, &form, nullptr));
    EXPECT_EQ(0u, failed);
    // Restores the built-in handling for the other tests.
    DnBloatSetProc(kDnBloatTexture, nullptr);
    DnBloatSetProc(kDnBloatTerrain, nullptr);
}
