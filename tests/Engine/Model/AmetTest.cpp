/*
 * Builds small effect-material files in memory with AmetWrite, damages them through edits to the
 * AmetFile or to single words of the written bytes, and checks what AmetCheck, AmetTranslateCodes
 * and AmetLoad accept. Offsets inside the file are self-relative, so the helpers that reach a
 * record or an entry table add each stored word to the address it was read from, once for the
 * table and once for its first element. Every translation test runs AmetCheck first and asserts it
 * passed. Each refusal is expected to log one message from the stage that failed. The file fixture
 * writes bytes into a temporary folder for the load tests.
 */
#include "Amet.h"
#include "AmetFileWriter.h"
#include "MdlTestLog.h"
#include "TempFolderTest.h"
#include <gtest/gtest.h>
#include <fstream>
#include <functional>

namespace {

// One effect of two stages (a colour and a texture), one material key with
// an entry, one constant; file-id mode unless told.
AmetFile SmallFile(bool byId = true) {
    AmetFile f;
    f.byId = byId;
    AmetEffect e;
    e.key = 0x20;
    e.flags = 0x3;
    // The first stage's last value -3 is its uv set, the lowest that translation accepts; the
    // second stage's flags 0x0002 | 0x0008 are stored as 0x000A.
    e.stages = {{12, 0, 0, 0x0801, -3}, {1, 1, 0, 0x0002 | 0x0008, 1}};
    f.effects = {e};
    // One colour and one texture: a stage index of 1 reaches either count and is refused in
    // DamagedFilesAreRefused.
    f.colours = {0xFF102030};
    f.constNames = {"grModelColor"};
    f.constValues = {{1, 2, 3, 4}};
    AmetEntry entry;
    entry.materialId = 0x5001;
    entry.materialName = L"fx\\cold.amat";
    entry.textures = {{1, 0}, {2, 1}};
    entry.params = {{0, 3, 0}};
    // byId chooses which pair of tables the writer fills; name mode is needed by the damages that
    // reach a material or texture name.
    if (byId) {
        f.materialIds = {0x4001};
        f.textureIds = {0x3001};
    } else {
        f.materialNames = {L"models\\a.amat"};
        f.textureNames = {L"tex\\frost.dds"};
    }
    f.entries = {{entry}};
    return f;
}

// Hands a written string to AmetCheck as a byte pointer and a 32-bit count.
bool Check(const std::string& bytes) {
    return AmetCheck(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
}

TEST(Amet, HeaderCheck) {
    std::string good = AmetWrite(SmallFile());
    EXPECT_TRUE(Check(good));
    EXPECT_TRUE(Check(AmetWrite(SmallFile(false))));

    // Twelve bytes fail even with the right signature and version.
    std::string twelve = good.substr(0, 12);
    AmetSetWord(&twelve, 8, 4);
    MdlTestLog log;
    EXPECT_FALSE(Check(twelve));
    // The whole header is required, not only its first words.
    std::string header = good.substr(0, 0x4C);
    // The header runs to 0x4C bytes; a copy cut one byte short of it is refused whatever its size
    // word says.
    AmetSetWord(&header, 8, 0x40);
    EXPECT_FALSE(Check(header.substr(0, 0x4B)));

    static const struct {
        const char* what;
        uint32_t at, value;
        bool passes;
    } kCases[] = {
        {"size field equal to the byte count", 8, 0, false},
        {"size field one less", 8, 1, true},
        {"version 2", 4, 2, false},
        {"version 0", 4, 0, false},
        {"signature AMAT", 0, 0x54414D41, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        // The size cases count down from the byte count.
        uint32_t value = c.at == 8 ? uint32_t(bytes.size()) - c.value : c.value;
        AmetSetWord(&bytes, c.at, value);
        EXPECT_EQ(c.passes, Check(bytes));
    }
}

// The writer puts the stage arrays ahead of the records: their offsets are
// negative, counted from each field's own address.
TEST(Amet, SelfRelativeOffsetsAndTranslation) {
    std::string bytes = AmetWrite(SmallFile());
    Array<uint8_t> data;
    data.AddRange(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    ASSERT_TRUE(AmetCheck(data.Data(), data.Count()));
    auto* header = reinterpret_cast<AmetHeader*>(data.Data());
    const uint8_t* record = AmetFindEffect(header, 0x20);
    ASSERT_TRUE(record);
    EXPECT_EQ(nullptr, AmetFindEffect(header, 0x21));
    // The keys (one word) follow the header; the ops array comes next.
    const uint32_t opsAt = 0x4C + 4;
    const uint32_t field = uint32_t(record - data.Data()) + 4 * kAmetRecordOps;
    // The raw word read from the written string shows the stored offset is negative.
    EXPECT_LT(int32_t(AmetWordAt(bytes, field)), 0);
    EXPECT_EQ(data.Data() + opsAt, AmetArray(record, kAmetRecordOps));

    // Translation rewrites the codes in place in data, not in bytes, so the arrays are resolved
    // again from the record afterwards.
    ASSERT_TRUE(AmetTranslateCodes(header, data.Count()));
    const uint8_t* ops = AmetArray(record, kAmetRecordOps);
    const uint8_t* flags = AmetArray(record, kAmetRecordStageFlags);
    const uint8_t* uv = AmetArray(record, kAmetRecordUvSets);
    EXPECT_EQ(6u, AmetWord(ops, 0));      // stored 12
    EXPECT_EQ(3u, AmetWord(ops, 1));      // stored 1
    EXPECT_EQ(0x11u, AmetWord(flags, 0));  // stored 0x0801
    EXPECT_EQ(0x22u, AmetWord(flags, 1));  // stored 0x000A
    // Uv sets pass through translation unchanged.
    EXPECT_EQ(uint32_t(-3), AmetWord(uv, 0));
    EXPECT_EQ(1u, AmetWord(uv, 1));
}

// Records that share their arrays are translated once.
TEST(Amet, SharedArraysTranslateOnce) {
    AmetFile f = SmallFile();
    f.effects.push_back(f.effects[0]);
    f.effects[1].key = 0x30;
    f.entries.push_back(f.entries[0]);
    std::string bytes = AmetWrite(f);
    Array<uint8_t> data;
    data.AddRange(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    auto* header = reinterpret_cast<AmetHeader*>(data.Data());
    uint8_t* first = const_cast<uint8_t*>(AmetFindEffect(header, 0x20));
    uint8_t* second = const_cast<uint8_t*>(AmetFindEffect(header, 0x30));
    ASSERT_TRUE(first && second);
    // Each array field of the second record is recomputed from its own address so that it resolves
    // to the first record's array; the two records then share every stage array.
    for (uint32_t w = kAmetRecordOps; w < kAmetRecordWords; ++w) {
        int32_t offset = int32_t(AmetArray(first, w) - (second + 4 * w));
        memcpy(second + 4 * w, &offset, 4);
    }
    ASSERT_TRUE(AmetCheck(data.Data(), data.Count()));
    // Both records must read the once-translated codes 6 and 0x11, so a shared array is not
    // rewritten a second time.
    ASSERT_TRUE(AmetTranslateCodes(header, data.Count()));
    for (const uint8_t* record : {first, second}) {
        EXPECT_EQ(6u, AmetWord(AmetArray(record, kAmetRecordOps), 0));
        EXPECT_EQ(0x11u, AmetWord(AmetArray(record, kAmetRecordStageFlags), 0));
    }
}

// Everything of the file is checked at load: each damage is refused.
TEST(Amet, DamagedFilesAreRefused) {
    using Damage = std::function<void(AmetFile&, std::string&)>;
    auto headerField = [](uint32_t at, uint32_t value) {
        return [at, value](AmetFile&, std::string& b) { AmetSetWord(&b, at, value); };
    };
    auto recordWord = [](uint32_t word, uint32_t value) {
        return [word, value](AmetFile&, std::string& b) {
            // Records table = kAmetAtRecords plus its stored word; first record = that table's
            // position plus the table's first word.
            uint32_t records = kAmetAtRecords + AmetWordAt(b, kAmetAtRecords);
            uint32_t record = records + AmetWordAt(b, records);
            AmetSetWord(&b, record + 4 * word, value);
        };
    };
    auto entryWord = [](uint32_t word, uint32_t value) {
        return [word, value](AmetFile&, std::string& b) {
            // Same two-step walk as recordWord, starting from the entry tables' field.
            uint32_t tables = kAmetAtEntries + AmetWordAt(b, kAmetAtEntries);
            uint32_t table = tables + AmetWordAt(b, tables);
            AmetSetWord(&b, table + 4 * word, value);
        };
    };
    static const struct {
        const char* what;
        bool byId;
        std::function<void(AmetFile&)> edit;
    } kEdits[] = {
        {"stage source 3", true, [](AmetFile& f) { f.effects[0].stages[0].source = 3; }},
        {"colour index at the colour count", true, [](AmetFile& f) { f.effects[0].stages[0].index = 1; }},
        {"texture index at the texture count", true, [](AmetFile& f) { f.effects[0].stages[1].index = 1; }},
        {"entry texture source 0", true, [](AmetFile& f) { f.entries[0][0].textures[0].first = 0; }},
        {"entry effect texture past the textures", true, [](AmetFile& f) { f.entries[0][0].textures[0].second = 1; }},
        {"parameter name past the names", true, [](AmetFile& f) { f.entries[0][0].params[0].nameIndex = 0x08000000; }},
        {"parameter value past the values", true, [](AmetFile& f) { f.entries[0][0].params[0].valueIndex = 0x08000000; }},
    };
    for (const auto& e : kEdits) {
        SCOPED_TRACE(e.what);
        AmetFile f = SmallFile(e.byId);
        e.edit(f);
        MdlTestLog log;
        // Each edit still goes through the writer, so the refusal comes from AmetCheck's checks of
        // the contents, not of the layout.
        EXPECT_FALSE(Check(AmetWrite(f)));
        EXPECT_EQ(1, log.Count(L"AmetLoad(): ", 2));
    }
    const struct {
        const char* what;
        bool byId;
        Damage damage;
    } kDamages[] = {
        {"keys past the end", true, headerField(kAmetAtKeys, 0x7FFFFFF0)},
        {"keys before the start", true, headerField(kAmetAtKeys, uint32_t(-0x100))},
        {"key count running past the end", true, headerField(0x10, 0x40000001)},
        {"material count running past the end", true, headerField(0x20, 0x10000000)},
        {"texture count running past the end", true, headerField(0x34, 0x20000000)},
        {"colour count running past the end", true, headerField(0x3C, 0xFFFFFFFF)},
        {"stage count that wraps 32 bits", true, recordWord(kAmetRecordStageCount, 0x40000000)},
        {"stage array past the end", true, recordWord(kAmetRecordUvSets, 0x7FFFFFFF)},
        {"entry texture count running past", true, entryWord(kAmetEntryTextureCount, 0x3FFFFFFF)},
        {"entry parameter count running past", true, entryWord(kAmetEntryParamCount, 0x100000)},
        {"entry material name past the end", false, entryWord(kAmetEntryMaterial, 0x7FFFFFFF)},
        {"texture name not terminated", false,
         [](AmetFile&, std::string& b) {
             // names is the position of the texture-names offset field in the header.
             uint32_t names = kAmetAtTextures + AmetWordAt(b, kAmetAtTextures);
             b += "abcd";  // no 16-bit zero after it
             // The field now resolves to size - 4, where the appended bytes begin.
             AmetSetWord(&b, names, uint32_t(b.size() - 4 - names));
             // Size word kept one below the byte count so that only the unterminated name can fail
             // the check.
             AmetSetWord(&b, 8, uint32_t(b.size() - 1));
         }},
    };
    for (const auto& d : kDamages) {
        SCOPED_TRACE(d.what);
        AmetFile f = SmallFile(d.byId);
        std::string bytes = AmetWrite(f);
        d.damage(f, bytes);
        MdlTestLog log;
        EXPECT_FALSE(Check(bytes));
        EXPECT_EQ(1, log.Count(L"AmetLoad(): ", 2));
    }
}

// Uv sets and flags are checked as the graphics layer will meet them.
TEST(Amet, TranslationRefusesWhatTheGraphicsLayerCannotTake) {
    static const struct {
        const char* what;
        uint32_t flags;
        int32_t uv;
        bool fits;
    } kCases[] = {
        {"uv set -3", 0, -3, true},
        {"uv set -4", 0, -4, false},
        {"a side stage without a source", 0x0010, 0, false},  // 0x200000 alone
        {"a side stage with a source", 0x0010 | 0x0001 | 0x0004, 0, true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        AmetFile f = SmallFile();
        // Only the first stage changes; AmetCheck passes for every case, so a refusal here comes
        // from translation alone.
        f.effects[0].stages[0].flags = c.flags;
        f.effects[0].stages[0].uvSet = c.uv;
        std::string bytes = AmetWrite(f);
        Array<uint8_t> data;
        data.AddRange(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
        ASSERT_TRUE(AmetCheck(data.Data(), data.Count()));
        MdlTestLog log;
        EXPECT_EQ(c.fits, AmetTranslateCodes(reinterpret_cast<AmetHeader*>(data.Data()), data.Count()));
        EXPECT_EQ(c.fits ? 0 : 1, log.Count(L"AmetTranslateCodes(): ", 2));
    }
}

// A stage array that lies over another record's offsets passes the check
// (every offset stays inside the file) but its translation rewrites them:
// the file is refused, and no offset is followed after it changed.
TEST(Amet, ArrayOverAnotherRecordIsRefused) {
    AmetFile f = SmallFile();
    f.effects.push_back(f.effects[0]);
    f.effects[1].key = 0x30;
    f.entries.push_back(f.entries[0]);
    std::string bytes = AmetWrite(f);
    Array<uint8_t> data;
    data.AddRange(reinterpret_cast<const uint8_t*>(bytes.data()), uint32_t(bytes.size()));
    auto* header = reinterpret_cast<AmetHeader*>(data.Data());
    uint8_t* first = const_cast<uint8_t*>(AmetFindEffect(header, 0x20));
    uint8_t* second = const_cast<uint8_t*>(AmetFindEffect(header, 0x30));
    ASSERT_TRUE(first && second);
    // The first record's two op words are the second record's ops and
    // sources offsets.
    uint8_t* field = first + 4 * kAmetRecordOps;
    // Self-relative from the first record's ops field, this offset resolves to the second record's
    // ops field, an address inside the file, so AmetCheck accepts it.
    int32_t offset = int32_t(second + 4 * kAmetRecordOps - field);
    memcpy(field, &offset, 4);
    ASSERT_TRUE(AmetCheck(data.Data(), data.Count()));
    MdlTestLog log;
    // The two op words translated for the first record are the second record's ops and sources
    // offsets, so translation overwrites them and must refuse.
    EXPECT_FALSE(AmetTranslateCodes(header, data.Count()));
    EXPECT_EQ(1, log.Count(L"AmetTranslateCodes(): the translated codes ran over the file's own fields", 2));
}

class AmetFiles : public TempFolderTest {
protected:
    AmetFiles() : TempFolderTest(L"AmetFiles") {}
    // Writes bytes as a binary file in the fixture's temporary folder and answers its full path.
    std::wstring Write(const wchar_t* name, const std::string& bytes) {
        std::wstring path = dir + name;
        std::ofstream(path.c_str(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return path;
    }
};

TEST_F(AmetFiles, LoadAppendsAndPointsAtTheFile) {
    std::string bytes = AmetWrite(SmallFile());
    std::wstring path = Write(L"fx.amet", bytes);
    Array<uint8_t> data;
    // Three bytes already in the array show that AmetLoad appends the file rather than replacing
    // the contents.
    data.AddRange(reinterpret_cast<const uint8_t*>("xyz"), 3);
    AmetHeader* header = nullptr;
    ASSERT_TRUE(AmetLoad(path.c_str(), &data, &header));
    // header points at the first appended byte, just past the three-byte prefix.
    EXPECT_EQ(data.Data() + 3, reinterpret_cast<uint8_t*>(header));
    EXPECT_EQ(3u + bytes.size(), data.Count());
    EXPECT_EQ(1u, header->keyCount);

    AmetHeader* untouched = nullptr;
    Array<uint8_t> other;
    // A missing file and a version-2 file both fail, and untouched stays null after each.
    EXPECT_FALSE(AmetLoad((dir + L"none.amet").c_str(), &other, &untouched));
    std::string version2 = bytes;
    AmetSetWord(&version2, 4, 2);
    EXPECT_FALSE(AmetLoad(Write(L"v2.amet", version2).c_str(), &other, &untouched));
    EXPECT_EQ(nullptr, untouched);
}

}  // namespace
