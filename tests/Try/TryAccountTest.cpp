// The try servers' account file (the characters kept across a restart of
// the servers) and the content's texts, without a client.
#include "FileServerDouble.h"
#include "TryCharacterArt.h"
#include "TryContent.h"
#include "TryServers.h"
#include "TryServersLocal.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file of this test's own in the temporary folder, gone before and
// after.
class TryAccount : public testing::Test {
protected:
    void SetUp() override {
        wchar_t folder[MAX_PATH];
        ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
        path = std::wstring(folder) + L"VtTryAccountTest-" + std::to_wstring(GetCurrentProcessId()) + L".dat";
        DeleteFileW(path.c_str());
    }
    void TearDown() override {
        DeleteFileW(path.c_str());
        DeleteFileW((path + L".new").c_str());
    }
    void Write(const std::string& bytes) const {
        std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    std::string Read() const {
        std::ifstream in(path.c_str(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::wstring path;
    const uint32_t range = FileServerDouble::LoopbackRange() << 8;
};

// A change of the account is written as it happens: servers started again
// on the same file give its characters back as they were, a stored summary
// among them.
TEST_F(TryAccount, CharactersOutliveTheServers) {
    std::vector<uint8_t> fresh, moved;
    {
        TryServers servers{range | 2, range | 3};
        EXPECT_FALSE(servers.KeepAccount(path));  // no file yet
        fresh = servers.StoredSummary(kTryCharacters[1]);
        servers.SetLastMap(1, kTrySecondMap);
        moved = servers.StoredSummary(kTryCharacters[1]);
    }
    ASSERT_FALSE(fresh.empty());
    ASSERT_NE(fresh, moved);
    TryServers again{range | 2, range | 3};
    EXPECT_TRUE(again.KeepAccount(path));
    EXPECT_EQ(std::vector<std::wstring>(std::begin(kTryCharacters), std::end(kTryCharacters)), again.Characters());
    EXPECT_EQ(moved, again.StoredSummary(kTryCharacters[1]));
    EXPECT_EQ(fresh.size(), again.StoredSummary(kTryCharacters[0]).size());
}

// A file written for an account with a character made in creation (its
// look and outfit) reads back to the same account.
TEST_F(TryAccount, ReadsWhatItWrites) {
    TryServers::State state;
    TryCharacterRecord made;
    made.name = L"Abel Stone";
    for (uint8_t k = 0; k < 16; ++k)
        made.id[k] = uint8_t(0x71 + k);
    made.profession = kTryCharacterProfessions[5];
    made.look = 0x40A00021;
    made.summary = {6, 0, 0, 0, 40, 0, 0, 0};
    made.outfit = {{4, 200, 64, 3}, {2, 201, 65, 0}};
    state.characters.push_back(made);
    state.created = 1;
    std::vector<TryCharacterRecord> read;
    uint32_t created = 0;
    ASSERT_TRUE(TryAccountParse(TryAccountBytes(state), path, &read, &created));
    EXPECT_EQ(1u, created);
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ(made.name, read[0].name);
    EXPECT_EQ(0, memcmp(made.id, read[0].id, 16));
    EXPECT_EQ(made.profession, read[0].profession);
    EXPECT_EQ(made.look, read[0].look);
    EXPECT_EQ(made.summary, read[0].summary);
    ASSERT_EQ(2u, read[0].outfit.size());
    EXPECT_EQ(3u, read[0].outfit[0].colour);
    EXPECT_EQ(65u, read[0].outfit[1].model);
}

// The file is outside input: a broken one is refused whole, and the
// servers keep the account as it starts.
TEST_F(TryAccount, BrokenFilesAreRefused) {
    TryServers::State state;
    TryCharacterRecord one;
    one.name = L"Abel Stone";
    one.profession = kTryCharacterProfessions[0];
    one.summary = {1, 2, 3};
    state.characters.push_back(one);
    const std::string good = TryAccountBytes(state);
    // Offsets in the good file: the header is 16 bytes (magic, version,
    // made, count); the character's name length follows, then its 10
    // units, its id, profession, look, summary size at 16 + 4 + 20 + 16 + 8.
    const size_t kCount = 12, kNameLength = 16, kProfession = 16 + 4 + 20 + 16, kSummarySize = kProfession + 8;
    auto with = [&good](size_t at, uint32_t value) {
        std::string b = good;
        for (int k = 0; k < 4; ++k)
            b[at + size_t(k)] = char(value >> (8 * k));
        return b;
    };
    const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"empty", ""},
        {"not an account file", "VTACCX" + good.substr(6)},
        {"another version", good.substr(0, 6) + std::string("\x02\x00", 2) + good.substr(8)},
        {"cut in the header", good.substr(0, 10)},
        {"cut in a character", good.substr(0, good.size() - 3)},
        {"more characters than slots", with(kCount, 11)},
        {"a count past the file", with(kCount, 2)},
        {"a name of no characters", with(kNameLength, 0)},
        {"a name past its limit", with(kNameLength, 20)},
        {"a name length past the file", with(kNameLength, 0x7FFFFFFF)},
        {"a profession with no body", with(kProfession, 15)},
        {"a summary past its limit", with(kSummarySize, 65)},
        {"a summary size that wraps", with(kSummarySize, 0xFFFFFFFF)},
        {"bytes after the last character", good + "x"},
    };
    std::vector<TryCharacterRecord> read;
    uint32_t created = 0;
    ASSERT_TRUE(TryAccountParse(good, path, &read, &created));  // the cases' base reads
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<TryCharacterRecord> kept(1);
        kept[0].name = L"Kept";
        uint32_t made = 7;
        EXPECT_FALSE(TryAccountParse(c.bytes, path, &kept, &made));
        ASSERT_EQ(1u, kept.size());
        EXPECT_EQ(L"Kept", kept[0].name);
        EXPECT_EQ(7u, made);
    }
    // Servers given a broken file start with the account as it starts and
    // leave the file as it was until the account changes.
    Write(with(kCount, 11));
    TryServers servers{range | 2, range | 3};
    EXPECT_FALSE(servers.KeepAccount(path));
    EXPECT_EQ(std::vector<std::wstring>(std::begin(kTryCharacters), std::end(kTryCharacters)), servers.Characters());
    EXPECT_EQ(with(kCount, 11), Read());
}

// Each text id has one wording across the parts of the content: a part
// that gave an id another's words would have a dialog of the other show
// them (the trash's confirmation naming the name refusal's answer, say).
TEST(TryContent, EachTextHasOneWording) {
    EXPECT_EQ(std::vector<uint32_t>{}, TryContentTextConflicts());
}

}  // namespace

namespace {

// The content kept between starts of the servers comes back as written,
// and only for the build that wrote it: another stamp, or a file cut short,
// is not read (the servers then make the set anew).
TEST_F(TryAccount, ContentKeptForItsOwnBuildOnly) {
    const std::vector<TryContentFile> files = {
        {0x00E80001, std::string("\x01\x00\xFFmap", 6), false, 1, 0x00E80001},
        {96693, "music", true, 0, 0},
        {0x00E80400, "", false, 0, kTryNoMapFile},
    };
    ASSERT_TRUE(TryContentWrite(path, 0x1234567890ABCDEFull, files));
    std::vector<TryContentFile> back;
    ASSERT_TRUE(TryContentRead(path, 0x1234567890ABCDEFull, &back));
    ASSERT_EQ(files.size(), back.size());
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(files[i].id, back[i].id);
        EXPECT_EQ(files[i].bytes, back[i].bytes);
        EXPECT_EQ(files[i].atStart, back[i].atStart);
        EXPECT_EQ(files[i].stream, back[i].stream);
        EXPECT_EQ(files[i].mapFile, back[i].mapFile);
    }
    for (uint64_t other : {0x1234567890ABCDEEull, 0x1234567990ABCDEFull, 0ull}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(TryContentRead(path, other, &back));
    }
    std::string cut = Read();
    cut.pop_back();
    Write(cut);
    EXPECT_FALSE(TryContentRead(path, 0x1234567890ABCDEFull, &back));
    DeleteFileW(path.c_str());
    EXPECT_FALSE(TryContentRead(path, 0x1234567890ABCDEFull, &back));
}

}  // namespace
