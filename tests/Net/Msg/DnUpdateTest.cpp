/*
 * Checks that an executable is accepted only with an intact signature from the configured key.
 * Also checks that DnWriteExecutable passes only a newer, verified executable from the archive to
 * the launch procedure. Each test installs the test key, a launch procedure that records its
 * arguments and an error hook that records the text shown. SetUp installs these process-wide
 * settings and TearDown clears them, and the recordings are kept in globals emptied before each
 * test.
 */
#include "DnLocal.h"
#include "ConstManifest.h"
#include "File.h"
#include "FileCloseWait.h"
#include "LogWatch.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

#include "DnSignCases.inc"

namespace {

const DnPublicKey kTestKey = {kTestModulus, sizeof kTestModulus, kTestExponent};

// The arguments of one launch, with the bytes copied so they can be compared after the call
// returns.
struct Launched {
    std::string data;
    std::wstring target;
    uint32_t install;
    uint32_t patchArgument;
};
std::vector<Launched> s_launched;
std::vector<std::string> s_errors;

// Records every launch and returns 1 for each call.
uint32_t RecordLaunch(const void* data, uint32_t size, const wchar_t* target, uint32_t install, uint32_t patch) {
    s_launched.push_back({std::string(static_cast<const char*>(data), size), target, install, patch});
    return 1;
}
void RecordError(const char* text) { s_errors.push_back(text); }

class DnUpdateTest : public TempFolderTest {
protected:
    DnUpdateTest() : TempFolderTest(L"DnUpdate") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        s_launched.clear();
        s_errors.clear();
        DnUpdateSetKey(&kTestKey);  // the test setting that names the signing key
        DnUpdateSetLaunchProc(RecordLaunch);
        DnGetHooks()->errorShow = RecordError;
        // The archive lives in the per-test temporary folder; the hook is given only the c_str()
        // pointer, so archivePath must outlive its use.
        archivePath = Path(L"local.dat");
        DnGetHooks()->archivePath = archivePath.c_str();
    }
    // Clears the key, the launch procedure and every hook, so a later test starts with none of
    // them set.
    void TearDown() override {
        DnUpdateSetKey(nullptr);
        DnUpdateSetLaunchProc(nullptr);
        *DnGetHooks() = {};
        TempFolderTest::TearDown();
    }
    // The whole signed file: the image of kTestImageSize bytes followed by its signature trailer.
    std::string Signed() const { return std::string(reinterpret_cast<const char*>(kTestSigned), sizeof kTestSigned); }
    std::wstring archivePath;
};

}  // namespace

TEST_F(DnUpdateTest, OnlyTheNamedKeysSignatureIsAccepted) {
    std::string good = Signed();
    uint32_t image = 0;
    EXPECT_TRUE(DnVerifyExecutable(good.data(), uint32_t(good.size()), &image));
    EXPECT_EQ(kTestImageSize, image);

    LogWatch log;
    std::string flippedImage = good;
    flippedImage[100] ^= 1;
    std::string flippedSignature = good;
    flippedSignature[kTestImageSize + 5] ^= 1;
    std::string noMagic = good;
    noMagic[good.size() - 1] = 'X';
    std::string wrongSize = good;
    wrongSize[good.size() - 8] = 64;
    std::string bare = good.substr(0, kTestImageSize);
    const struct {
        const char* name;
        const std::string* data;
    } kBad[] = {{"image changed", &flippedImage}, {"signature changed", &flippedSignature},
                {"no trailer", &noMagic},         {"signature size", &wrongSize},
                {"unsigned", &bare}};
    for (const auto& c : kBad) {
        SCOPED_TRACE(c.name);
        // Set to a nonzero value first, so the check below proves that a refusal writes 0 rather
        // than leaving the output untouched.
        image = 7;
        EXPECT_FALSE(DnVerifyExecutable(c.data->data(), uint32_t(c.data->size()), &image));
        EXPECT_EQ(0u, image);
    }
    // A length cut to 7 bytes is refused as well.
    EXPECT_FALSE(DnVerifyExecutable(good.data(), 7, &image));
    // One log line per refusal: the five corrupted copies plus the short length.
    EXPECT_EQ(int(std::size(kBad)) + 1, log.Count(L"DnVerifyExecutable()"));
    // Signed by a key other than the one trusted: the publisher's own.
    DnUpdateSetKey(nullptr);
    EXPECT_FALSE(DnVerifyExecutable(good.data(), uint32_t(good.size()), &image));
}

TEST_F(DnUpdateTest, ANewerSignedExecutableGoesToTheLauncher) {
    // Ids are relative to the running executable's own id, so a newer one is strictly greater.
    const uint32_t newer = ConstManifestExecutableId() + 10;
    const uint32_t older = ConstManifestExecutableId() - 10;
    std::string good = Signed();
    std::string bad = good;
    bad[50] ^= 0x40;
    ASSERT_EQ(1u, DnArchiveOpen(1));
    // Stores the good copy under a newer and an older id, and a copy with one bit flipped under
    // newer + 1.
    for (auto [id, content] : {std::pair{newer, &good}, std::pair{older, &good}, std::pair{newer + 1, &bad}}) {
        HFile file = FileOpenArchiveId(0, id, 0, kFileWrite, nullptr);
        ASSERT_TRUE(file);
        FileWrite(file, content->data(), uint32_t(content->size()));
        HandleClose(file);
    }
    // The whole signed file, not just the image, is passed to the launch procedure, aimed at the
    // executable name in dir. The last two arguments come through as install and patch argument.
    EXPECT_EQ(1u, DnWriteExecutable(newer, dir.c_str(), 0, 1));
    ASSERT_EQ(1u, s_launched.size());
    EXPECT_EQ(good, s_launched[0].data);
    EXPECT_EQ(dir + L"Vt.exe", s_launched[0].target);
    EXPECT_EQ(0u, s_launched[0].install);
    EXPECT_EQ(1u, s_launched[0].patchArgument);
    EXPECT_TRUE(s_errors.empty());

    // Older or equal ids, bad signatures and missing files are refused with
    // the error window.
    for (uint32_t id : {older, ConstManifestExecutableId(), newer + 1, newer + 2}) {
        SCOPED_TRACE(id);
        s_errors.clear();
        // Each of these returns 0, launches nothing more and shows the error exactly once. The
        // current and older ids are not newer, newer + 1 fails verification and newer + 2 has no
        // entry.
        EXPECT_EQ(0u, DnWriteExecutable(id, dir.c_str(), 1, 0));
        EXPECT_EQ(1u, s_launched.size());
        ASSERT_EQ(1u, s_errors.size());
        EXPECT_EQ("Download failed!", s_errors[0]);
    }
    DnArchiveClose();
}
