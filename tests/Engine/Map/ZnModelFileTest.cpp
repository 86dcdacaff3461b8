/*
 * Checks what the zones' own model-file reader gets out of model files written to a temporary
 * folder. The fixture's Model helper builds a container with a signature chunk, an empty-outline
 * chunk and, when there are any, a bounds chunk. ZnModelInfoGet is then asked for view distance,
 * radius, size and flags. The last test hands the read distances to a definition entry through
 * ZnEntryModelViewDistance. TearDown clears the model tables before finishing the live-object
 * check.
 */
#include "LiveObjectCheck.h"
#include "LogWatch.h"
#include "MdlArchiveTest.h"
#include "Zn.h"
#include <array>
#include <cstring>
#include <string>

namespace {

// A bounds record: its kind and three values.
std::string Bounds(uint32_t kind, float a, float b, float c) {
    // Each record is four 32-bit words: the kind, then the three floats stored as their raw bit
    // patterns.
    return MdlWords({kind, MdlFloatBits(a), MdlFloatBits(b), MdlFloatBits(c)});
}

}  // namespace

// Zone models read from model files on the disk by the zones' own reader.
class ZnModelFile : public TempFolderTest {
protected:
    // Filled by ZnModelInfoGet lookups. TearDown clears it before live.Finish, so whatever the
    // tables hold is gone by the time the live check ends.
    ZnModelTables tables;
    ZnModelFile() : TempFolderTest(L"ZnModelFile") {}
    LiveObjectCheck live;
    void SetUp() override {
        TempFolderTest::SetUp();
        live.Start(LiveGraphicsKinds());
    }
    void TearDown() override {
        ZnModelTablesClear(&tables);
        live.Finish();
        TempFolderTest::TearDown();
    }
    // A model's collision stream: the signature words (geometry, model
    // data), an empty outline and the bounds records.
    std::wstring Model(const wchar_t* name, uint8_t kind, uint32_t geometryWord, uint32_t dataWord,
                       const std::vector<std::string>& bounds) {
        // The bounds chunk opens with the words 1 and the record count; the records follow it.
        std::string records = MdlWords({1, uint32_t(bounds.size())});
        for (const auto& r : bounds)
            records += r;
        // Chunk 4012 carries 1 followed by the geometry word and the data word; chunk 4004 carries
        // 2 and 0.
        std::vector<std::pair<uint32_t, std::string>> chunks = {{4012, MdlWords({1, geometryWord, dataWord})},
                                                                 {4004, MdlWords({2, 0})}};
        // With no bounds the 4007 chunk is left out entirely, as bare.mdl needs.
        if (!bounds.empty())
            chunks.push_back({4007, records});
        Make(name, MdlContainer(kind, chunks));
        return Path(name);
    }
};

// Across these cases the flags equal the geometry word masked with 0x40: 0x1041 gives 0x40, while
// a data word of 0x40 on its own gives 0. A file with no bounds chunk keeps the 3000 distance and
// zero radius and size.
TEST_F(ZnModelFile, ViewDistanceRadiusAndFlagFromTheFile) {
    // Distances from MakeZnCases.py; the flag is the geometry's word, the
    // one a model reports as its data flags, not the model data's.
    static const struct {
        const wchar_t* file;
        uint32_t geometryWord, dataWord;
        std::vector<std::string> bounds;
        float distance, radius, size;
        uint32_t flags;
    } kCases[] = {
        {L"tree.mdl", 0x1041, 0, {Bounds(0, 300, 100, -20), Bounds(1, 12, 48, 5)}, 4072.5791f, 12, 48, 0x40},
        {L"rock.mdl", 0, 0x40, {Bounds(0, 100, 500, 0)}, 3393.8159f, 0, 500, 0},
        {L"bush.mdl", 0x40, 0x40, {Bounds(0, 50, 100, 0), Bounds(2, 900, 900, 900)}, 3000, 0, 100, 0x40},
        {L"tower.mdl", 0, 0, {Bounds(0, 5000, 0, 0)}, 16000, 0, 0, 0},
        {L"bare.mdl", 0x40, 0, {}, 3000, 0, 0, 0x40},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.distance);
        const std::wstring name = Model(c.file, 2, c.geometryWord, c.dataWord, c.bounds);
        const ZnModelInfo* info = ZnModelInfoGet(&tables, name.c_str());
        EXPECT_NEAR(c.distance, info->viewDistance, 0.01);
        EXPECT_EQ(c.radius, info->radius);
        EXPECT_EQ(c.size, info->size);
        EXPECT_EQ(c.flags, info->flags);
    }
}

// Container kind 5 instead of 2 makes the file open but yield nothing. The missing file is never
// written. Both must report the defaults.
TEST_F(ZnModelFile, FilesThatGiveNothingKeepTheDefaults) {
    // Not a model container: opened, nothing read.
    const std::wstring other = Model(L"other.mdl", 5, 0x40, 0, {Bounds(0, 5000, 0, 0), Bounds(1, 12, 48, 0)});
    // Started before the lookups so that it sees the message logged for the missing file.
    LogWatch log;
    const std::wstring missing = Path(L"missing.mdl");
    for (const std::wstring& name : {other, missing}) {
        SCOPED_TRACE(testing::Message() << name.c_str());
        const ZnModelInfo* info = ZnModelInfoGet(&tables, name.c_str());
        EXPECT_EQ(3000.0f, info->viewDistance);
        EXPECT_EQ(0.0f, info->radius);
        EXPECT_EQ(0.0f, info->size);
        EXPECT_EQ(0u, info->flags);
    }
    // Only the missing file logs, and exactly once; the unreadable container logs nothing under
    // this message.
    EXPECT_EQ(1, log.Count((L"collision data for model file '" + missing + L"' could not be opened").c_str()));
}

TEST_F(ZnModelFile, AnEntryTakesTheModelsDistanceAtFirstUse) {
    const std::wstring nearName = Model(L"near.mdl", 2, 0, 0, {Bounds(0, 300, 100, 0)});  // 4072.58
    const std::wstring farName = Model(L"far.mdl", 2, 0, 0, {Bounds(0, 5000, 0, 0)});    // 16000
    ZnZones* zones = ZnCreate(std::array<float, 4>{0, 0, 8192, 8192}.data(), 0);
    // One entry on level 3 of range class 1: 12288 - 1000.
    const uint32_t rangeClass[] = {1}, counts[] = {2}, flags[] = {0, 0};
    const float spacing[] = {50}, clearance[] = {25}, density[] = {0.5f}, variation[] = {0}, weights[] = {0.5f, 1};
    const uint8_t noise[] = {0};
    const wchar_t* names[] = {nearName.c_str(), farName.c_str()};
    const ZnDefSource s = {1, rangeClass, spacing, clearance, density, variation, noise, counts, 2, weights, flags,
                           names};
    ZnDefinition* def = ZnDefAdd(&zones->definitions, 0, nullptr, &s, 1);
    ZnDefEntry* entry = &def->entries[0];
    // The near model's own distance passes through unchanged.
    EXPECT_NEAR(4072.58, ZnEntryModelViewDistance(zones, entry, 0), 0.01);
    // The far model's 16000 comes back as 11288, the entry's limit of 12288 - 1000.
    EXPECT_FLOAT_EQ(11288, ZnEntryModelViewDistance(zones, entry, 1));
    ZnDestroy(zones);
}
