/*
 * Tests the upgrade steps that carry an account blob from version 1 to 8 and a character blob from
 * version 2 to 5. PrUpgradeAccount and PrUpgradeCharacter run the steps in kPrAccountSteps and
 * kPrCharacterSteps, indexed by the version a step starts from, and return the version reached,
 * leaving the last good blob in the output when a step fails. Single steps run through RunStep,
 * which places the input against an unreadable page so a read past its end faults. Records before
 * version 4 are written with Bare, those from 4 on with Sized.
 */
#include "PrRecordWriter.h"
#include "PrUpgradeLocal.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace PrBlob;

namespace {

Bytes ToBytes(const Array<uint8_t>& a) {
    return Bytes(a.begin(), a.end());
}

// Input bytes placed so that the byte after the last one is in a page that
// may not be read: a step that reads past its input crashes the test.
class Guarded {
public:
    // The page size comes from the system so the guard is exactly the page after the writable one.
    Guarded() {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        m_page = info.dwPageSize;
        m_base = static_cast<uint8_t*>(VirtualAlloc(nullptr, 2 * m_page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        VirtualProtect(m_base + m_page, m_page, PAGE_NOACCESS, &old);
    }
    ~Guarded() { VirtualFree(m_base, 0, MEM_RELEASE); }
    // The copy ends at the page boundary, so size must not exceed a page; an empty input gets a
    // pointer at the guard itself.
    const uint8_t* Place(const uint8_t* bytes, uint32_t size) {
        uint8_t* at = m_base + m_page - size;
        if (size)
            memcpy(at, bytes, size);
        return at;
    }

private:
    uint32_t m_page = 0;
    uint8_t* m_base = nullptr;
};

// One static Guarded serves every call, each Place overwriting the last input. A size smaller than
// the input presents a cut: only its first size bytes are placed. The output is copied back even
// when the step fails.
int32_t RunStep(DataUpgradeStep step, const Bytes& input, uint32_t size, Bytes* output) {
    static Guarded guarded;
    Array<uint8_t> out(64);
    int32_t ok = step(size, guarded.Place(input.data(), size), nullptr, &out);
    *output = ToBytes(out);
    return ok;
}

int32_t RunStep(DataUpgradeStep step, const Bytes& input, Bytes* output) {
    return RunStep(step, input, uint32_t(input.size()), output);
}

// Level-2 lines logged while a test runs (the steps run on its thread).
std::vector<std::wstring> s_lines;
// Keeps only level-2 lines; the sink is removed before the lines are compared.
void Collect(int level, const wchar_t* text) {
    if (level == 2)
        s_lines.push_back(text);
}

// A count byte of 2 followed by the byte pairs (5, 16) and (7, 32), the layout the version-2
// character step writes for its 'k' record.
const Bytes kKeysPayload = {2, 5, 16, 7, 32};

}  // namespace

TEST(PrUpgrade, AccountFromVersion1) {
    static const struct {
        uint32_t bits;
        uint32_t values;
    } kCases[] = {{0x0048, 0x0008}, {0x0000, 0x0040}, {0xFFFF, 0x0038}, {0x0040, 0x0000}, {0x0008, 0x0048}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bits);
        Bytes bits;
        PutU16(&bits, c.bits);
        Bytes v1 = Join({Version(1), Bare('k', kKeysPayload), Bare('f', bits)});
        Bytes values;
        PutU16(&values, c.values);
        // The version-1 flag word becomes a count byte of 2, the fixed word 0x0078 and a value
        // word; from the table, 0x0000 gives 0x0040 and 0xFFFF gives 0x0038.
        Bytes expected = Join({Version(8), Sized('k', kKeysPayload), Sized('f', Join({{2, 0x78, 0x00}, values}))});
        Array<uint8_t> out(64);
        EXPECT_EQ(8u, PrUpgradeAccount(1, uint32_t(v1.size()), v1.data(), &out));
        EXPECT_EQ(expected, ToBytes(out));
    }
}

TEST(PrUpgrade, AccountStepsOneByOne) {
    Bytes bits;
    PutU16(&bits, 0x0048);
    Bytes v1 = Join({Version(1), Bare('f', bits), Bare('k', kKeysPayload)});
    Bytes v2 = Join({Version(2), Bare('f', {0x78, 0x00, 0x08, 0x00}), Bare('k', kKeysPayload)});
    Bytes v3 = Join({Version(3), Bare('f', {2, 0x78, 0x00, 0x08, 0x00}), Bare('k', kKeysPayload)});
    Bytes v4 = Join({Version(4), Sized('f', {2, 0x78, 0x00, 0x08, 0x00}), Sized('k', kKeysPayload)});
    Bytes out;
    // Step 1 splits the flag word into the words 0x0078 and 0x0008, step 2 puts a count byte of 2
    // ahead of them, and step 3 gives every record its length.
    EXPECT_TRUE(RunStep(kPrAccountSteps[1], v1, &out));
    EXPECT_EQ(v2, out);
    EXPECT_TRUE(RunStep(kPrAccountSteps[2], v2, &out));
    EXPECT_EQ(v3, out);
    EXPECT_TRUE(RunStep(kPrAccountSteps[3], v3, &out));
    EXPECT_EQ(v4, out);
}

TEST(PrUpgrade, Version3DropsTheShownBitOfRows44To72) {
    // Window ids 16 (row 73), 22 (row 43), 23 (row 44), 30 (row 72), 49
    // (row 0) and 2 (no window), all shown, with compact and wide pairs.
    Bytes entries = {
        0x61, 0x0A, 0x64, 0x05, 0x14,                          // id 2: kept
        0x61, 0x0A, 0x64, 0x05, 0x14,                          // id 16: kept
        0x03, 0x10, 0x00, 0x90, 0x01, 0xFF, 0xFF, 0x20, 0x00,  // id 22: kept
        0x25, 0x0A, 0x64, 0x00, 0x01, 0x40, 0x00,              // id 23: cleared
        0x41, 0x00, 0x02, 0x10, 0x00, 0xF6, 0x20,              // id 30: cleared
        0x01, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00,  // id 49: kept
    };
    Bytes upgraded = entries;
    // The entries start at offsets 0, 5, 10, 19, 26 and 33, so bytes 19 and 26 are the entry bytes
    // of ids 23 and 30; the upgrade clears their low bit, 0x25 to 0x24 and 0x41 to 0x40.
    upgraded[19] = 0x24;
    upgraded[26] = 0x40;
    Bytes mask = BitSet(7, {2, 16, 22, 23, 30, 49});
    Bytes flags = {1, 0x0C, 0x04};
    Bytes strings = {2, 'a', 0, 'b', 0};
    Bytes v3 = Join({Version(3), Bare('f', flags), Bare('w', Join({{7}, mask, entries})), Bare('s', strings),
                     Bare('k', kKeysPayload)});
    Bytes v8 = Join({Version(8), Sized('f', flags), Sized('w', Join({{7}, mask, upgraded})), Sized('s', strings),
                     Sized('k', kKeysPayload)});
    Array<uint8_t> out(64);
    EXPECT_EQ(8u, PrUpgradeAccount(3, uint32_t(v3.size()), v3.data(), &out));
    EXPECT_EQ(v8, ToBytes(out));
}

TEST(PrUpgrade, LaterVersionsAreBumped) {
    // Steps from version 4 on change only the version field, copying the unknown 'z' record and
    // the bare trailing 'K' tag unchanged.
    Bytes records = Join({Sized('z', {1, 2, 3}), Sized('f', {0}), {'K'}});
    for (uint32_t version = 4; version <= 8; ++version) {
        SCOPED_TRACE(version);
        Bytes blob = Join({Version(version), records});
        Array<uint8_t> out(64);
        EXPECT_EQ(8u, PrUpgradeAccount(version, uint32_t(blob.size()), blob.data(), &out));
        EXPECT_EQ(Join({Version(8), records}), ToBytes(out));
    }
    // Each bump checks the version it starts from.
    Bytes v4 = Join({Version(4), records});
    Bytes out;
    // The step from 5 refuses a version-4 blob, while the step from 4 accepts it.
    EXPECT_FALSE(RunStep(kPrAccountSteps[5], v4, &out));
    EXPECT_TRUE(RunStep(kPrAccountSteps[4], v4, &out));
    EXPECT_EQ(Join({Version(5), records}), out);
}

TEST(PrUpgrade, FailuresLeaveTheLastGoodVersion) {
    s_lines.clear();
    LogAddSink(Collect);
    // Version 2 has no strings.
    Bytes v2 = Join({Version(2), Bare('f', {0x78, 0x00, 0x08, 0x00}), Bare('s', {1, 'a', 0})});
    Array<uint8_t> out(64);
    // The step from 2 fails on the 's' record, so the result stays 2, the output equals the input,
    // and exactly one level-2 line is logged.
    EXPECT_EQ(2u, PrUpgradeAccount(2, uint32_t(v2.size()), v2.data(), &out));
    EXPECT_EQ(v2, ToBytes(out));
    LogRemoveSink(Collect);
    EXPECT_EQ(std::vector<std::wstring>{L"PrUpgradeAccount(): version 2 has no record tagged 0x73"}, s_lines);

    // A key record of version 1 cut short fails the first step.
    Bytes v1 = Join({Version(1), Bare('k', {3, 1, 2})});
    EXPECT_EQ(1u, PrUpgradeAccount(1, uint32_t(v1.size()), v1.data(), &out));
    EXPECT_EQ(v1, ToBytes(out));

    // A version 3 record with a window entry cut short stops at version 3.
    Bytes v3 = Join({Version(3), Bare('w', Join({{1}, BitSet(1, {3}), {0x01, 0x00, 0x00}}))});
    EXPECT_EQ(3u, PrUpgradeAccount(3, uint32_t(v3.size()), v3.data(), &out));
    EXPECT_EQ(v3, ToBytes(out));
}

TEST(PrUpgrade, VersionsWithoutAStep) {
    Bytes blob = Join({Version(0), Bare('f', {0, 0})});
    Array<uint8_t> out(64);
    // Version 0 has no step for either store, and version 1 none for characters; each call returns
    // its version with the blob copied unchanged.
    EXPECT_EQ(0u, PrUpgradeAccount(0, uint32_t(blob.size()), blob.data(), &out));
    EXPECT_EQ(blob, ToBytes(out));
    EXPECT_EQ(0u, PrUpgradeCharacter(0, uint32_t(blob.size()), blob.data(), &out));
    blob[0] = 1;
    EXPECT_EQ(1u, PrUpgradeCharacter(1, uint32_t(blob.size()), blob.data(), &out));
    EXPECT_EQ(blob, ToBytes(out));
}

TEST(PrUpgrade, CharacterFromVersion4KeepsOnlyFlags) {
    Bytes wEntries = {
        3, 0x61, 0x0A, 0x64, 0x05, 0x14,                       // compact
        9, 0x01, 0x10, 0x00, 0x90, 0x01, 0xFF, 0xFF, 0x20, 0x00,  // wide
    };
    Bytes v4 = Join({Version(4), Bare('f', {0x28, 0x00, 0x08, 0x00}), Bare('k', kKeysPayload),
                     Bare('w', Join({{2}, wEntries}))});
    Array<uint8_t> out(64);
    // Only the flag record survives; 'k' and 'w' are dropped and the flags gain a count byte of 2
    // and a length.
    EXPECT_EQ(5u, PrUpgradeCharacter(4, uint32_t(v4.size()), v4.data(), &out));
    EXPECT_EQ(Join({Version(5), Sized('f', {2, 0x28, 0x00, 0x08, 0x00})}), ToBytes(out));
}

TEST(PrUpgrade, CharacterFromVersion2) {
    static const struct {
        Bytes input;  // after the version
        Bytes v3;
    } kCases[] = {
        // Bits 0 and 2 become bits 3 and 5; the byte left over is dropped.
        {{0x05, 1, 2, 3, 4, 9}, Join({Bare('f', {0x28, 0x00}), Bare('k', {2, 1, 2, 3, 4})})},
        {{0xFF}, Bare('f', {0x38, 0x00})},
        {{0x01, 7}, Bare('f', {0x08, 0x00})},
        {{0x02, 0x10, 0x20}, Join({Bare('f', {0x10, 0x00}), Bare('k', {1, 0x10, 0x20})})},
    };
    // By the same rule bit 1 moves to bit 4 (0x02 to 0x10), bits above 2 are dropped (0xFF to
    // 0x38), and with fewer than two bytes after the flag byte no 'k' record is written.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.input.size());
        Bytes out;
        EXPECT_TRUE(RunStep(kPrCharacterSteps[2], Join({Version(2), c.input}), &out));
        EXPECT_EQ(Join({Version(3), c.v3}), out);
    }
    Bytes v3 = Join({Version(3), Bare('f', {0x28, 0x00}), Bare('k', {1, 0x10, 0x20})});
    Bytes out;
    // The step from 3 doubles the flag word, {0x28, 0x00} becoming {0x28, 0x00, 0x28, 0x00}.
    EXPECT_TRUE(RunStep(kPrCharacterSteps[3], v3, &out));
    EXPECT_EQ(Join({Version(4), Bare('f', {0x28, 0x00, 0x28, 0x00}), Bare('k', {1, 0x10, 0x20})}), out);

    Bytes v2 = Join({Version(2), {0x05, 1, 2}});
    Array<uint8_t> upgraded(64);
    EXPECT_EQ(5u, PrUpgradeCharacter(2, uint32_t(v2.size()), v2.data(), &upgraded));
    EXPECT_EQ(Join({Version(5), Sized('f', {2, 0x28, 0x00, 0x28, 0x00})}), ToBytes(upgraded));

    // A count byte holds at most 255 pairs.
    Bytes most = Join({Version(2), {0}, Bytes(2 * 255, 1)});
    EXPECT_TRUE(RunStep(kPrCharacterSteps[2], most, &out));
    // The 'k' record is its tag, a count of 255 and the pairs as they were.
    EXPECT_EQ(Join({Version(3), Bare('f', {0, 0}), {'k', 255}, Bytes(2 * 255, 1)}), out);
    EXPECT_FALSE(RunStep(kPrCharacterSteps[2], Join({Version(2), {0}, Bytes(2 * 256, 1)}), &out));
}

namespace {

// A valid input of each step, by parts: a cut at the end of a part leaves a
// valid input, a cut anywhere else must fail without a read past the cut.
struct StepInput {
    const char* name;
    DataUpgradeStep step;
    std::vector<Bytes> parts;
    // Two is the version field alone; C2 also needs its flag byte, so 3.
    uint32_t firstValidCut;  // the bytes a valid input needs at least
};

std::vector<StepInput> StepInputs() {
    Bytes bits = {0x48, 0x00};
    Bytes compact = {0x61, 0x0A, 0x64, 0x05, 0x14};
    Bytes wide = {0x01, 0x10, 0x00, 0x90, 0x01, 0xFF, 0xFF, 0x20, 0x00};
    // Count 2, a 2-byte id set holding ids 4 and 11, then a compact and a wide entry.
    Bytes window = Join({{2}, BitSet(2, {4, 11}), compact, wide});
    // The character form puts an id byte ahead of each entry in place of an id set.
    Bytes characterWindows = Join({{2, 4}, compact, {11}, wide});
    return {
        {"A1", kPrAccountSteps[1], {Version(1), Bare('f', bits), Bare('k', kKeysPayload)}, 2},
        {"A2", kPrAccountSteps[2], {Version(2), Bare('f', {1, 2, 3, 4}), Bare('k', kKeysPayload)}, 2},
        {"A3", kPrAccountSteps[3],
         {Version(3), Bare('f', {2, 1, 2, 3, 4}), Bare('k', kKeysPayload), Bare('s', {1, 'x', 0}), Bare('w', window),
          Bare('f', {0})},
         2},
        {"C2", kPrCharacterSteps[2], {Version(2), {0x07}, {1, 2}, {3, 4}}, 3},
        {"C3", kPrCharacterSteps[3], {Version(3), Bare('f', bits), Bare('k', kKeysPayload)}, 2},
        {"C4", kPrCharacterSteps[4],
         {Version(4), Bare('f', {1, 2, 3, 4}), Bare('k', kKeysPayload), Bare('w', characterWindows), Bare('k', {0})},
         2},
    };
}

}  // namespace

TEST(PrUpgrade, StepsNeverReadPastTheirInput) {
    for (const StepInput& input : StepInputs()) {
        SCOPED_TRACE(input.name);
        Bytes whole;
        std::vector<uint32_t> ends;
        for (const Bytes& part : input.parts) {
            whole.insert(whole.end(), part.begin(), part.end());
            // Records the offset at which each part ends; these are the valid cuts.
            ends.push_back(uint32_t(whole.size()));
        }
        for (uint32_t cut = 0; cut <= whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            // C2's pairs run to the end: any cut after its flag byte is valid.
            bool valid = cut >= input.firstValidCut &&
                         (input.step == kPrCharacterSteps[2] ||
                          std::find(ends.begin(), ends.end(), cut) != ends.end());
            Bytes out;
            // A valid cut must succeed and every other one fail; a read past the cut would fault
            // on the guard page.
            EXPECT_EQ(valid, RunStep(input.step, whole, cut, &out) != 0);
        }
    }
}

TEST(PrUpgrade, StepsRefuseTagsTheirVersionLacks) {
    static const struct {
        DataUpgradeStep step;
        uint32_t version;
        const char* tags;
    } kCases[] = {
        {kPrAccountSteps[1], 1, "swKvz\x01"},
        {kPrAccountSteps[2], 2, "swKvz"},
        {kPrAccountSteps[3], 3, "Kvz\x01"},
        {kPrCharacterSteps[3], 3, "swKz"},
        {kPrCharacterSteps[4], 4, "sKvz"},
    };
    for (const auto& c : kCases) {
        for (const char* tag = c.tags; *tag; ++tag) {
            SCOPED_TRACE(testing::Message() << c.version << " " << *tag);
            // The tag is followed by enough bytes for any payload.
            Bytes blob = Join({Version(c.version), {uint8_t(*tag)}, Bytes(16, 0)});
            Bytes out;
            EXPECT_FALSE(RunStep(c.step, blob, &out));
        }
        // A version field other than the step's own.
        SCOPED_TRACE(c.version);
        Bytes out;
        // A version field one above the step's own is refused, while the step's own version alone
        // becomes the next version with no records.
        EXPECT_FALSE(RunStep(c.step, Version(c.version + 1), &out));
        EXPECT_TRUE(RunStep(c.step, Version(c.version), &out));
        EXPECT_EQ(Version(c.version + 1), out);
    }
}
