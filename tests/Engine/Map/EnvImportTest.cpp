/*
 * Tests EnvImportChunk, which decodes an Environment chunk into an EnvContext. An EnvChunkWriter
 * assembles the chunk from per-table entries, region circles, tags and optional polygons; the
 * Imported helper writes its bytes, imports them with a name list and frees the context when it
 * leaves scope. Tests compare decoded fields of the default record and of regions with values
 * worked by hand, track name reference counts, and check that malformed input returns null and
 * logs a single line describing the problem.
 */
#include "Env.h"
#include "EnvChunkWriter.h"
#include "LogWatch.h"
#include <gtest/gtest.h>
#include <cmath>
#include <string>

// The Environment chunk as the test writer lays it out, read back field by
// field. Expected values follow from the stored bytes by the format's own
// rules (byte / 256, byte x 2 pi / 256 and so on), worked out here by hand.

namespace {

constexpr double kPi = 3.14159265358979323846;

// Holds the imported context and frees it on destruction, so a failed ASSERT never leaks.
struct Imported {
    EnvContext* context = nullptr;
    // A name list of length 0 or 1 is passed as null; anything longer passes its data.
    explicit Imported(const EnvChunkWriter& writer, const std::wstring& names = EnvDependencyList({})) {
        std::string bytes = writer.Write();
        context = EnvImportChunk(uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                                 names.size() > 1 ? names.data() : nullptr);
    }
    // A refused import leaves context null, and there is nothing to free.
    ~Imported() {
        if (context)
            EnvFree(context);
    }
    // The context holds its regions by pointer.
    const EnvRecord& Region(uint32_t i) const { return context->regions[i]->record; }
};

// All table indices stay zero, so the region has no presence bits; inner and outer are plain radii
// the importer squares.
EnvChunkWriter::Region ZeroRegion(float x = 0, float y = 0, uint32_t inner = 10, uint32_t outer = 20) {
    EnvChunkWriter::Region r = {};
    r.x = x, r.y = y, r.inner = inner, r.outer = outer;
    return r;
}

}  // namespace

TEST(EnvImport, DecodesEveryBlockOfTheDefault) {
    EnvChunkWriter w;
    const uint8_t ambient[3] = {1, 2, 3}, sun[3] = {4, 5, 6}, tint[3] = {7, 8, 9}, fog[3] = {10, 11, 12};
    const uint8_t absorption[4] = {21, 22, 23, 24}, pattern[4] = {31, 32, 33, 34};
    // The middle index 0xffff means no name, leaving sky texture 1 null.
    const uint16_t sky[3] = {1, 0xffff, 2};
    const float water[10] = {-12.5f, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // AddEntry appends an entry to the table and returns its index, which the default then refers
    // to; cloud bytes 128 and 64 over 256 give opacity 0.5 and band 0.25.
    w.defaultIndices[0] = w.AddEntry(0, EnvChunkWriter::Cloud(128, 64, 2500, 128, 32, 0));
    w.defaultIndices[1] = w.AddEntry(1, EnvChunkWriter::Post(64, 192, 16, tint));
    w.defaultIndices[2] = w.AddEntry(2, EnvChunkWriter::Fog(fog, 700, 9000, -300, 400));
    w.defaultIndices[3] = w.AddEntry(3, EnvChunkWriter::Light(ambient, 128, sun, 192));
    w.defaultIndices[4] = w.AddEntry(4, EnvChunkWriter::AuxName(2));
    w.defaultIndices[5] = w.AddEntry(5, EnvChunkWriter::Sky(64, sky, 0, 32, 49152, 16384, 8, 128));
    w.defaultIndices[6] = w.AddEntry(6, EnvChunkWriter::Water(3, 0xfffffffd, water, absorption, pattern, 1, 0xffff));
    w.defaultIndices[7] = w.AddEntry(7, EnvChunkWriter::Wind(64, 32, 128, 255));
    // 64 x 2 pi / 256 is pi / 2.
    w.sunAngle = 64;
    Imported in(w, EnvDependencyList({L"clouds.dds", L"sky1.dds", L"aux.txt"}));
    ASSERT_TRUE(in.context);
    const EnvRecord& r = in.context->defaultRegion.record;
    // The default record has every presence bit set.
    EXPECT_EQ(0xffffffffu, r.presence);
    EXPECT_FLOAT_EQ(0.5f, r.cloud.opacity);
    EXPECT_FLOAT_EQ(0.25f, r.cloud.band);
    EXPECT_FLOAT_EQ(2500.0f, r.cloud.altitude);
    EXPECT_FLOAT_EQ(8.5f, r.cloud.tiling);  // 1 + 128 x 15 / 256
    EXPECT_FLOAT_EQ(0.125f, r.cloud.scrollSpeed);
    EXPECT_STREQ(L"clouds.dds", r.cloud.texture);
    EXPECT_FLOAT_EQ(0.25f, r.post.level);
    // 192 / 256 and 16 / 256.
    EXPECT_FLOAT_EQ(0.75f, r.post.second);
    EXPECT_FLOAT_EQ(0.0625f, r.post.third);
    EXPECT_EQ(0, memcmp(tint, r.post.tint, 3));
    EXPECT_EQ(0, memcmp(fog, r.fog.colour, 3));
    EXPECT_FLOAT_EQ(700.0f, r.fog.start);
    EXPECT_FLOAT_EQ(9000.0f, r.fog.end);
    EXPECT_FLOAT_EQ(-300.0f, r.fog.secondStart);
    EXPECT_FLOAT_EQ(400.0f, r.fog.secondEnd);
    EXPECT_EQ(0, memcmp(ambient, r.light.ambient, 3));
    EXPECT_FLOAT_EQ(0.5f, r.light.ambientIntensity);
    EXPECT_EQ(0, memcmp(sun, r.light.sun, 3));
    EXPECT_FLOAT_EQ(0.75f, r.light.sunIntensity);
    EXPECT_NEAR(kPi / 2, r.sunAngle, 1e-6);
    EXPECT_STREQ(L"aux.txt", r.auxName);
    // Sky bytes: 64 / 256 haze height, 32 / 256 haze range, 49152 / 32768 - 1 = 0.5 and 16384 /
    // 32768 - 1 = -0.5 scroll speeds, 8 / 256 sun size, 128 / 256 haze bias; name index 0 gives
    // the sun texture clouds.dds.
    EXPECT_FLOAT_EQ(0.25f, r.sky.hazeHeight);
    EXPECT_STREQ(L"sky1.dds", r.sky.textures[0]);
    EXPECT_EQ(nullptr, r.sky.textures[1]);
    EXPECT_STREQ(L"aux.txt", r.sky.textures[2]);
    EXPECT_STREQ(L"clouds.dds", r.sky.sunTexture);
    EXPECT_FLOAT_EQ(0.125f, r.sky.hazeRange);
    EXPECT_FLOAT_EQ(0.5f, r.sky.scrollSpeed1);
    EXPECT_FLOAT_EQ(-0.5f, r.sky.scrollSpeed2);
    EXPECT_FLOAT_EQ(0.03125f, r.sky.sunSize);
    EXPECT_FLOAT_EQ(0.5f, r.sky.hazeBias);
    EXPECT_EQ(3u, r.water.kind);
    // 0xfffffffd keeps only bits 0 to 2: 101 in binary, which is 5.
    EXPECT_EQ(5u, r.water.flags);  // bits 0 to 2 only
    EXPECT_FLOAT_EQ(-12.5f, r.water.altitude);
    EXPECT_FLOAT_EQ(2.0f, r.water.waveAmplitude);
    EXPECT_FLOAT_EQ(10.0f, r.water.reflectionScale);
    EXPECT_EQ(0, memcmp(absorption, r.water.absorption, 4));
    EXPECT_EQ(0, memcmp(pattern, r.water.pattern, 4));
    // Water name index 1 is sky1.dds; 0xffff leaves no bump texture.
    EXPECT_STREQ(L"sky1.dds", r.water.texture);
    EXPECT_EQ(nullptr, r.water.bumpTexture);
    // Wind bytes 64 and 32 are pi / 2 and pi / 4; 128 / 256 is the gust.
    EXPECT_NEAR(kPi / 2, r.wind.azimuth, 1e-6);
    EXPECT_NEAR(kPi / 4, r.wind.elevation, 1e-6);
    EXPECT_FLOAT_EQ(0.5f, r.wind.gust);
    EXPECT_FLOAT_EQ(996.09375f, r.wind.speed);  // 255 x 3.90625
    // The names are the table's copies, one reference per use.
    EXPECT_EQ(2u, EnvNameReferences(r.cloud.texture));
    EXPECT_EQ(2u, EnvNameReferences(r.auxName));  // and sky texture 3
    EXPECT_EQ(2u, EnvNameReferences(r.water.texture));
}

TEST(EnvImport, SkyEntriesFollowTheRevision) {
    for (uint32_t revision : {0u, 1u, 2u}) {
        SCOPED_TRACE(revision);
        EnvChunkWriter w;
        w.revision = revision;
        const uint16_t none[3] = {0xffff, 0xffff, 0xffff};
        // Expected values: 128 / 256 and 64 / 256, 0 / 32768 - 1 = -1, 192 / 256 = 0.75.
        const uint16_t sky = w.AddEntry(5, EnvChunkWriter::Sky(128, none, 0xffff, 64, 0, 65535, 192, 128));
        EnvChunkWriter::Region r = ZeroRegion();
        r.indices[5] = sky;
        w.regions.push_back(r);
        w.defaultIndices[5] = sky;
        Imported in(w);
        ASSERT_TRUE(in.context);
        const EnvRecord* def = &in.context->defaultRegion.record;
        for (const EnvRecord* record : {def, &in.Region(0)}) {
            EXPECT_FLOAT_EQ(0.5f, record->sky.hazeHeight);
            EXPECT_FLOAT_EQ(0.25f, record->sky.hazeRange);
            EXPECT_FLOAT_EQ(-1.0f, record->sky.scrollSpeed1);
            EXPECT_FLOAT_EQ(65535.0f / 32768 - 1, record->sky.scrollSpeed2);
            EXPECT_FLOAT_EQ(0.75f, record->sky.sunSize);
            // Revision 0 yields haze bias 0 even though the entry carries 128; revisions 1 and 2
            // read 128 / 256.
            EXPECT_FLOAT_EQ(revision ? 0.5f : 0.0f, record->sky.hazeBias);
        }
        // A region's own sky is read from entries of the same size.
        EXPECT_EQ(uint32_t(kEnvHasSky), in.Region(0).presence);
    }
}

TEST(EnvImport, RegionsSquareTheirRadiiAndHaveNoPresenceWhereTheirIndicesAreZero) {
    EnvChunkWriter w;
    const uint8_t grey[3] = {50, 60, 70};
    w.defaultIndices[2] = w.AddEntry(2, EnvChunkWriter::Fog(grey, 1, 2, 3, 4));
    w.defaultIndices[7] = w.AddEntry(7, EnvChunkWriter::Wind(10, 20, 30, 40));
    w.regions.push_back(ZeroRegion(-250.5f, 1e5f, 1000, 65536));
    Imported in(w, EnvDependencyList({L"a"}));
    ASSERT_TRUE(in.context);
    ASSERT_EQ(1u, in.context->regions.Count());
    const EnvRecord& r = in.Region(0);
    const EnvRecord& d = in.context->defaultRegion.record;
    EXPECT_EQ(0u, r.presence);
    EXPECT_FLOAT_EQ(-250.5f, r.x);
    EXPECT_FLOAT_EQ(1e5f, r.y);
    // 1000 squared, and 65536 squared is 2 to the 32.
    EXPECT_FLOAT_EQ(1000000.0f, r.innerSq);
    EXPECT_FLOAT_EQ(4294967296.0f, r.outerSq);
    // Its blocks are the tables' entries 0, which the blend passes over
    // for the default's own while the presence bits are clear.
    EXPECT_EQ(15000.0f, r.fog.end);
    EXPECT_EQ(2.0f, d.fog.end);
    EXPECT_EQ(0.0f, r.wind.speed);
    EXPECT_EQ(1600.0f, r.cloud.altitude);
    // With no tags and no polygons the region has neither.
    EXPECT_EQ(nullptr, in.context->regions[0]->tag);
    EXPECT_TRUE(in.context->regions[0]->polygon.Empty());
}

TEST(EnvImport, PresenceBitsFollowTheNonZeroIndices) {
    // Table 4 maps to bit 5 and later tables follow on, so bit 4 is never set here.
    static const uint32_t kBits[8] = {1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 5, 1u << 6, 1u << 7, 1u << 8};
    for (uint32_t table = 0; table < 8; ++table) {
        SCOPED_TRACE(table);
        EnvChunkWriter w;
        // A copy of the table's entry 0 is appended so the region's index is non-zero.
        std::string entry = w.tables[table][0];
        EnvChunkWriter::Region r = ZeroRegion();
        r.indices[table] = w.AddEntry(table, entry);
        w.regions.push_back(r);
        Imported in(w);
        ASSERT_TRUE(in.context);
        EXPECT_EQ(kBits[table], in.Region(0).presence);
    }
}

TEST(EnvImport, TagsBindToRegionsOrToTheDefault) {
    EnvChunkWriter w;
    w.regions = {ZeroRegion(), ZeroRegion()};
    // Each tag is an id, a region index and flags; 0xffff binds to the default.
    w.tags = {{7, 1, 0}, {9, 0xffff, 0}, {12, 0, 0xff}};
    Imported in(w);
    ASSERT_TRUE(in.context);
    const EnvTag* seven = EnvFindTag(in.context, 7);
    const EnvTag* nine = EnvFindTag(in.context, 9);
    const EnvTag* twelve = EnvFindTag(in.context, 12);
    ASSERT_TRUE(seven && nine && twelve);
    EXPECT_EQ(1, seven->region);
    EXPECT_EQ(0u, seven->flags);
    EXPECT_EQ(-1, nine->region);
    EXPECT_EQ(nine, in.context->defaultRegion.tag);
    EXPECT_EQ(0, twelve->region);
    // 0xff keeps bit 0 alone.
    EXPECT_EQ(kEnvTagTemplate, twelve->flags);  // only bit 0 is kept
    EXPECT_EQ(twelve, in.context->regions[0]->tag);
    EXPECT_EQ(seven, in.context->regions[1]->tag);
    // An id with no tag yields null.
    EXPECT_EQ(nullptr, EnvFindTag(in.context, 8));
}

TEST(EnvImport, PolygonsReplaceCentreAndOuterRadius) {
    EnvChunkWriter w;
    w.regions = {ZeroRegion(5000, 5000, 30, 40), ZeroRegion(-7, 3, 30, 40)};
    Imported without(w);
    ASSERT_TRUE(without.context);
    EXPECT_FLOAT_EQ(5000.0f, without.Region(0).x);
    // With no polygons the circle stays: 40 squared.
    EXPECT_FLOAT_EQ(1600.0f, without.Region(0).outerSq);

    w.withPolygons = true;
    w.polygons = {{0, {{0, 0}, {100, 0}, {100, 50}, {0, 50}}}, {1, {}}};
    Imported with(w);
    ASSERT_TRUE(with.context);
    const EnvRecord& r = with.Region(0);
    // The rectangle 0..100 by 0..50 gives centre (50, 25), and its corners lie 50^2 + 25^2 away.
    EXPECT_FLOAT_EQ(50.0f, r.x);
    EXPECT_FLOAT_EQ(25.0f, r.y);
    EXPECT_FLOAT_EQ(3125.0f, r.outerSq);  // 50^2 + 25^2
    // The inner radius is not replaced: 30 squared.
    EXPECT_FLOAT_EQ(900.0f, r.innerSq);
    EXPECT_EQ(4u, with.context->regions[0]->polygon.Count());
    // No points: the region stays the circle the regions gave.
    EXPECT_FLOAT_EQ(-7.0f, with.Region(1).x);
    EXPECT_FLOAT_EQ(1600.0f, with.Region(1).outerSq);
    EXPECT_TRUE(with.context->regions[1]->polygon.Empty());
}

TEST(EnvImport, WindElevationWrapsAboveAQuarterTurn) {
    static const struct {
        uint8_t byte;
        double angle;
    } kCases[] = {
        {0, 0},          {32, kPi / 4},   {64, kPi / 2}, {65, 65 * 2 * kPi / 256 - 2 * kPi},
        {192, -kPi / 2}, {255, -2 * kPi / 256},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.byte);
        EnvChunkWriter w;
        w.defaultIndices[7] = w.AddEntry(7, EnvChunkWriter::Wind(0, c.byte, 0, 0));
        Imported in(w);
        ASSERT_TRUE(in.context);
        const float elevation = in.context->defaultRegion.record.wind.elevation;
        EXPECT_NEAR(c.angle, elevation, 1e-5);
        EXPECT_LE(elevation, float(kPi / 2));
    }
}

TEST(EnvImport, RefusesEveryTableIndexAtItsCount) {
    for (uint32_t table = 0; table < 8; ++table) {
        SCOPED_TRACE(table);
        for (bool inRegion : {false, true}) {
            EnvChunkWriter w;
            // Entry 0 plus this one give a count of 2, so index 2 is the first out of range.
            w.AddEntry(table, w.tables[table][0]);
            EnvChunkWriter::Region r = ZeroRegion();
            (inRegion ? r.indices : w.defaultIndices)[table] = 2;
            w.regions.push_back(r);
            LogWatch log;
            Imported in(w);
            EXPECT_EQ(nullptr, in.context);
            EXPECT_EQ(1, log.Count(L"EnvImportChunk(): index 2 of table"));
            // One below the count reads.
            (inRegion ? w.regions[0].indices : w.defaultIndices)[table] = 1;
            Imported good(w);
            EXPECT_TRUE(good.context);
        }
    }
}

TEST(EnvImport, RefusesBadChunksWithALogLine) {
    static const struct {
        const char* what;
        void (*spoil)(EnvChunkWriter* w);
        const wchar_t* log;
    } kCases[] = {
        {"signature", [](EnvChunkWriter* w) { w->signature = 0x92991031; }, L"signature"},
        {"no end tag", [](EnvChunkWriter* w) { w->cut = 1; }, L"sub-chunk 255 missing"},
        {"short region", [](EnvChunkWriter* w) { w->regions.push_back(ZeroRegion()); w->tags.clear(); w->cut = 5; },
         L"runs past"},
        {"tag past the regions", [](EnvChunkWriter* w) { w->regions.push_back(ZeroRegion()); w->tags = {{1, 1, 0}}; },
         L"tag 1 names region 1 of 1"},
        {"polygon past the regions",
         [](EnvChunkWriter* w) {
             w->withPolygons = true;
             w->polygons = {{0, {{0, 0}, {1, 0}, {0, 1}}}};
         },
         L"polygon of region 0 of 0"},
        {"polygon points cut short",
         [](EnvChunkWriter* w) {
             w->regions.push_back(ZeroRegion());
             w->withPolygons = true;
             w->polygons = {{0, {{0, 0}, {1, 0}, {0, 1}}}};
             w->cut = 9;  // the end tag and one point
         },
         L"sub-chunk 12 runs past"},
        {"name past the list",
         [](EnvChunkWriter* w) { w->defaultIndices[4] = w->AddEntry(4, EnvChunkWriter::AuxName(1)); },
         L"name index 1 of 1 names"},
        {"region centre not finite",
         [](EnvChunkWriter* w) { w->regions.push_back(ZeroRegion(NAN, 0)); }, L"no finite centre"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EnvChunkWriter w;
        c.spoil(&w);
        LogWatch log;
        Imported in(w, EnvDependencyList({L"only.dds"}));
        EXPECT_EQ(nullptr, in.context);
        EXPECT_EQ(1, log.Count(c.log));
        // One log line per refusal, no more.
        EXPECT_EQ(1, log.Count(L"EnvImportChunk()"));
    }
}

TEST(EnvImport, RefusesAVersionOtherThanSixteenAndAWaterKindAboveThree) {
    {
        EnvChunkWriter w;
        std::string bytes = w.Write();
        // Changing the version's low byte alone is refused, and the log shows signature and
        // version.
        bytes[4] = 17;  // the low half of the version word
        LogWatch log;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        EXPECT_EQ(nullptr, EnvImportChunk(uint32_t(bytes.size()), data, nullptr));
        EXPECT_EQ(1, log.Count(L"EnvImportChunk(): signature 0x92991030 version 0x10011"));
        // Buffers of 0 and 7 bytes are refused as well.
        for (uint32_t size : {0u, 7u}) {
            EXPECT_EQ(nullptr, EnvImportChunk(size, reinterpret_cast<const uint8_t*>(bytes.data()), nullptr));
        }
    }
    const uint8_t grey[4] = {1, 2, 3, 4};
    const float floats[10] = {};
    for (uint8_t kind : {3, 4, 255}) {
        SCOPED_TRACE(kind);
        EnvChunkWriter w;
        w.defaultIndices[6] = w.AddEntry(6, EnvChunkWriter::Water(kind, 0, floats, grey, grey, 0xffff, 0xffff));
        Imported in(w);
        // Water kind 3 imports; 4 and 255 are refused.
        EXPECT_EQ(kind <= 3, in.context != nullptr);
    }
}

TEST(EnvImport, AFailedImportKeepsNoNames) {
    EnvChunkWriter w;
    w.defaultIndices[0] = w.AddEntry(0, EnvChunkWriter::Cloud(1, 1, 1, 1, 1, 0));
    EnvChunkWriter::Region r = ZeroRegion();
    r.indices[0] = w.defaultIndices[0];
    w.regions = {r, r};
    // Tag 4 names region 2 of 2 regions.
    w.tags = {{4, 2, 0}};  // past the regions: refused after the names were taken
    std::wstring names = EnvDependencyList({L"Kept.dds"});
    // Interned beforehand in another spelling of case; the count of 1 after the import shows the
    // refused import left no reference on it.
    const wchar_t* held = EnvNameIntern(L"kept.DDS");
    Imported in(w, names);
    EXPECT_EQ(nullptr, in.context);
    EXPECT_EQ(1u, EnvNameReferences(held));
    EnvNameRelease(held);
    // Released and interned again, the count starts back at 1, so no reference from the import
    // survived.
    const wchar_t* again = EnvNameIntern(L"KEPT.dds");
    EXPECT_EQ(1u, EnvNameReferences(again));
    EnvNameRelease(again);
}
