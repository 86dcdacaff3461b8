/*
 * Tests the Props chunk's two conversions: PropsBloat, which appends the bloated form of stripped
 * bytes to an array, and PropsImport, which reads bloated bytes into a PropsContext. Expected
 * bytes come from the writer helpers PropsStrippedBytes and PropsBloatedBytes and are compared
 * whole, or read at fixed offsets inside the first prop record. Refusal cases check both the
 * failed result and that exactly one matching line reached the log through LogWatch. Contexts that
 * import successfully are released with PropsDestroy before the test ends.
 */
#include "LogWatch.h"
#include "Props.h"
#include "PropsChunkWriter.h"
#include "PropsLocal.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

// The Props chunk: the bloat of the shipped form and the import of the
// working form. Model names are disk paths that do not exist, so that the
// outline build finds no model outline and every radius is 0.

namespace {

// The map rectangle passed by Import to every PropsImport call here, 6144 on a side.
const float kRect[4] = {0, 0, 6144, 6144};
// Name index 0 is rock.mdl, 1 hut.mdl and 2 skin.dds, so index 3 is the first one past the list,
// which the override and name-range tests rely on.
const std::wstring kNames = PropsNames({L"Z:\\none\\rock.mdl", L"Z:\\none\\hut.mdl", L"Z:\\none\\skin.dds"});

// The angle and scale bytes of one stripped prop, with the up vector, forward vector and float
// scale the bloat must write for them.
struct OrientationCase {
    uint8_t angles[3];
    uint8_t scale;
    float up[3];
    float forward[3];
    float scaleValue;
};
const OrientationCase kOrientations[] = {
#include "PropsCases.inc"
};

// The array is seeded with 0xAB so the test can tell that PropsBloat appends after existing bytes
// rather than overwriting them; out gets everything after that seed byte, even when the bloat
// fails.
bool Bloat(const std::string& stripped, std::string* out, const std::wstring& names = kNames) {
    Array<uint8_t> bytes(256);
    bytes.Add(0xAB);  // something before: the bloat appends
    const bool ok = PropsBloat(uint32_t(stripped.size()), reinterpret_cast<const uint8_t*>(stripped.data()),
                               names.c_str(), nullptr, &bytes);
    EXPECT_EQ(0xAB, bytes[0]);
    out->assign(reinterpret_cast<const char*>(bytes.Data()) + 1, bytes.Count() - 1);
    return ok;
}

// keep is passed straight to PropsImport: with 0 the outline, owners and portals arrays are
// dropped, with 1 they are kept.
PropsContext* Import(const std::string& bloated, uint32_t keep = 0, const std::wstring& names = kNames) {
    return PropsImport(kRect, uint32_t(bloated.size()), reinterpret_cast<const uint8_t*>(bloated.data()),
                       names.c_str(), keep);
}

// Copies the four bytes instead of casting, because offsets such as kFirstRecord + 14 = 26 are not
// 4-aligned.
float F32At(const std::string& s, size_t offset) {
    float v;
    memcpy(&v, s.data() + offset, 4);
    return v;
}

// Offset of the first prop record in a Bloated chunk: header 5, tag 0's
// header 5, its count 2.
constexpr size_t kFirstRecord = 12;

}  // namespace

// With or without an overrides sub-chunk, a chunk with no props bloats to empty prop and pathing
// sub-chunks, with the keys and overrides copied as they are.
TEST(PropsChunk, NoPropsBloatToEmptySubChunks) {
    for (bool overrides : {false, true}) {
        SCOPED_TRACE(overrides);
        PropsStripped stripped;
        stripped.keys = {{7, 0}};  // copied without a prop to name
        if (overrides)
            stripped.overrides = std::vector<PropsOverrideRecord>{{3, 1}};
        PropsBloated expected;
        expected.keys = stripped.keys;
        expected.overrides = stripped.overrides;
        std::string out;
        ASSERT_TRUE(Bloat(PropsStrippedBytes(stripped), &out));
        EXPECT_EQ(PropsBloatedBytes(expected), out);
    }
}

TEST(PropsChunk, OnePropBloatsFieldByField) {
    PropsStripped stripped;
    PropsStrippedProp p;
    p.name = 1;
    p.x = 1000;
    p.y = 2000;
    p.z = -40;
    p.flags = 0x21;
    p.offsets = {{3, -4}, {-100, 250}};
    stripped.props = {p};
    stripped.keys = {{9, 0}};
    PropsBloated expected;
    PropsBloatedProp e;
    e.name = 1;
    e.position[0] = 1000, e.position[1] = 2000, e.position[2] = -40;
    // Angle bytes 0: up (-0, -0, -1) and forward (0, 1, -0), signs and all.
    e.up[0] = -0.0f, e.up[1] = -0.0f, e.up[2] = -1;
    e.forward[0] = 0, e.forward[1] = 1, e.forward[2] = -0.0f;
    e.scale = 1.00390625f;
    e.flags = 0x21;
    // Each vertex is the prop's position plus its stripped offset: (1000 + 3, 2000 - 4) = (1003,
    // 1996) and (1000 - 100, 2000 + 250) = (900, 2250).
    e.vertices = {{1003, 1996}, {900, 2250}};
    expected.props = {e};
    // The prop's own vertices are a chain of ungrouped outline records, the
    // last one ending it.
    PropsBytes outline;
    // Both records take z 0, not the prop's -40; the first carries flags 0 and the second flags 2,
    // which ends the chain.
    outline.F32(1003).F32(1996).F32(0).U32(0).U32(0).U16(0).U16(0);
    outline.F32(900).F32(2250).F32(0).U32(0).U32(2).U16(0).U16(0);
    expected.outline = outline.s;
    expected.outlineCount = 2;
    expected.keys = stripped.keys;
    std::string out;
    ASSERT_TRUE(Bloat(PropsStrippedBytes(stripped), &out));
    EXPECT_EQ(PropsBloatedBytes(expected), out);
}

// Within the record the name takes 2 bytes and the position 12, so up starts at offset 14, forward
// at 26 and the float scale at 38.
TEST(PropsChunk, AnglesAndScaleFromTheirBytes) {
    for (const auto& c : kOrientations) {
        SCOPED_TRACE(testing::Message() << int(c.angles[0]) << " " << int(c.angles[1]) << " " << int(c.angles[2]));
        PropsStripped stripped;
        PropsStrippedProp p;
        memcpy(p.angles, c.angles, 3);
        p.scale = c.scale;
        stripped.props = {p};
        std::string out;
        ASSERT_TRUE(Bloat(PropsStrippedBytes(stripped), &out));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.up[k], F32At(out, kFirstRecord + 14 + 4 * k), 1e-6);
            EXPECT_NEAR(c.forward[k], F32At(out, kFirstRecord + 26 + 4 * k), 1e-6);
        }
        EXPECT_FLOAT_EQ(c.scaleValue, F32At(out, kFirstRecord + 38));
    }
}

// A version 18 input bloats to exactly the default bloated chunk, whose version byte at offset 4
// is 17.
TEST(PropsChunk, VersionEighteenBloatsToSeventeen) {
    PropsStripped stripped;
    stripped.version = 18;
    std::string out;
    ASSERT_TRUE(Bloat(PropsStrippedBytes(stripped), &out));
    EXPECT_EQ(PropsBloatedBytes(PropsBloated{}), out);
    EXPECT_EQ(17, out[4]);
}

// Every malformed input must return false, append nothing after the seed byte and log one
// PropsBloat() line; the cut lengths count a 5-byte header, a 1-byte tag and a 2-byte count before
// stopping inside the first record, its offsets, the keys or the last key bytes.
TEST(PropsChunk, ABloatRefusesWhatItCannotRead) {
    PropsStrippedProp p;
    p.offsets = {{1, 1}};
    PropsStripped one;
    one.props = {p};
    const std::string good = PropsStrippedBytes(one);
    std::string badSignature = good;
    // Flipping the lowest bit of the first byte breaks the signature.
    badSignature[0] ^= 1;
    std::string oldVersion = good;
    // Version 16 is older than the bloat reads.
    oldVersion[4] = 16;
    PropsStripped overrides;
    overrides.overrides = std::vector<PropsOverrideRecord>{};
    std::string overrideLayout = PropsStrippedBytes(overrides);
    overrideLayout[overrideLayout.size() - 4] = 1;  // the byte after tag 6 must be 0
    std::string noEnd = good;
    // Replacing the last byte leaves the chunk without its end marker.
    noEnd.back() = char(254);
    static const struct {
        const char* what;
        std::string bytes;
    } kCases[] = {
        {"signature", badSignature},
        {"version", oldVersion},
        {"a record cut short", good.substr(0, 5 + 1 + 2 + 10)},
        {"vertices cut short", good.substr(0, 5 + 1 + 2 + 20 + 2)},
        {"no keys", good.substr(0, 5 + 1 + 2 + 24)},
        {"keys cut short", good.substr(0, good.size() - 2)},
        {"override layout", overrideLayout},
        {"no end", noEnd},
        {"nothing after the header", good.substr(0, 5)},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        Array<uint8_t> bytes(64);
        bytes.Add(7);
        EXPECT_FALSE(PropsBloat(uint32_t(c.bytes.size()), reinterpret_cast<const uint8_t*>(c.bytes.data()),
                                kNames.c_str(), nullptr, &bytes));
        // A count of 1 means only the seed byte 7 is there: a refused bloat appends nothing.
        EXPECT_EQ(1u, bytes.Count());
        EXPECT_EQ(1, log.Count(L"PropsBloat()"));
    }
}

// Both props share name index 2 and there is no overrides sub-chunk, so key 300 finds prop 1 and
// prop 0 has no override name.
TEST(PropsChunk, ABloatedChunkWithoutOverridesImports) {
    PropsStrippedProp p;
    p.name = 2;
    PropsStripped stripped;
    stripped.props = {p, p};
    stripped.keys = {{300, 1}};
    std::string out;
    ASSERT_TRUE(Bloat(PropsStrippedBytes(stripped), &out));
    PropsContext* context = Import(out);
    ASSERT_TRUE(context);
    EXPECT_EQ(2u, PropsGetCount(context));
    EXPECT_EQ(1, PropsFindByKey(context, 300));
    EXPECT_EQ(nullptr, context->props[0]->overrideName);
    PropsDestroy(context);
}

TEST(PropsChunk, PathingArraysAreKeptOnlyWhenAsked) {
    PropsBloated c;
    c.props = {PropsBloatedProp{}};
    c.outline = PropsBytes().F32(1).F32(2).F32(3).U32(4).U32(6).U16(7).U16(8).s;
    c.outlineCount = 1;
    c.owners = PropsBytes().U16(0).U16(0).s;
    c.ownerCount = 2;
    // Four floats make two portal points, (5, 6) and (7, 8), which is why portals[1].x is 7 below.
    c.portals = PropsBytes().F32(5).F32(6).F32(7).F32(8).s;
    c.portalCount = 2;
    const std::string bytes = PropsBloatedBytes(c);
    PropsContext* skipped = Import(bytes, 0);
    ASSERT_TRUE(skipped);
    EXPECT_TRUE(skipped->outline.Empty());
    EXPECT_TRUE(skipped->owners.Empty());
    EXPECT_TRUE(skipped->portals.Empty());
    PropsDestroy(skipped);
    PropsContext* kept = Import(bytes, 1);
    ASSERT_TRUE(kept);
    Array<PropOutlineVertex> vertices(4);
    Array<PropPoint2> portals(4);
    PropsGetPathSegments(kept, &vertices, &portals);
    ASSERT_EQ(1u, vertices.Count());
    EXPECT_EQ(3.0f, vertices[0].z);
    EXPECT_EQ(6u, vertices[0].flags);
    EXPECT_EQ(8u, vertices[0].secondGroup);
    ASSERT_EQ(2u, portals.Count());
    EXPECT_EQ(7.0f, portals[1].x);
    uint32_t owners = 0;
    PropsGetOwners(kept, &owners);
    EXPECT_EQ(2u, owners);
    PropsDestroy(kept);
    // A count past its sub-chunk fails either way.
    for (int tag : {1, 2, 3}) {
        PropsBloated d = c;
        (tag == 1 ? d.outlineCount : tag == 2 ? d.ownerCount : d.portalCount) += 1;
        for (uint32_t keep : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << tag << " " << keep);
            LogWatch log;
            EXPECT_EQ(nullptr, Import(PropsBloatedBytes(d), keep));
            EXPECT_EQ(1, log.Count(L"PropsImport(): pathing records run past"));
        }
    }
}

// Override records are {prop, name}: prop 0 gets name 2, skin.dds, while prop 1 names index 3,
// which is past the list, so it gets no override and the import still succeeds.
TEST(PropsChunk, TextureOverridesByName) {
    PropsBloated c;
    c.props = {PropsBloatedProp{}, PropsBloatedProp{}};
    c.overrides = std::vector<PropsOverrideRecord>{{0, 2}, {1, 3}};  // name 3 is past the list
    PropsContext* context = Import(PropsBloatedBytes(c));
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->props[0]->overrideName);
    EXPECT_STREQ(L"Z:\\none\\skin.dds", context->props[0]->overrideName);
    EXPECT_EQ(nullptr, context->props[1]->overrideName);
    PropsDestroy(context);
}

// Each case breaks one rule of a valid one-prop chunk: a name index past the three names, a key or
// override pointing at prop 1 when only prop 0 exists, a short override record, or a missing end.
TEST(PropsChunk, AnImportRefusesWhatItCannotRead) {
    PropsBloatedProp p;
    PropsBloated good;
    good.props = {p};
    PropsBloated farName = good;
    farName.props[0].name = 3;
    PropsBloated farKey = good;
    farKey.keys = {{5, 1}};
    PropsBloated farOverride = good;
    farOverride.overrides = std::vector<PropsOverrideRecord>{{1, 0}};
    PropsBloated noEnd = good;
    noEnd.end = false;
    std::string shortOverride = PropsBloatedBytes(PropsBloated{good.version, good.props, "", 0, "", 0, "", 0, {},
                                                               std::vector<PropsOverrideRecord>{{0, 0}}});
    // Cut the override record short, keeping its sub-chunk's size honest.
    const size_t end = shortOverride.size() - 5;
    shortOverride.erase(end - 2, 2);
    shortOverride[end - 11] = 5;  // tag 6's size: 1 + 2 + 2
    static const struct {
        const char* what;
        std::string bytes;
        const wchar_t* log;
    } kCases[] = {
        {"header", PropsBloatedBytes(good).substr(0, 4), L"PropsImport(): wrong header"},
        {"record cut short", PropsBloatedBytes(good).substr(0, 30), L"PropsImport(): no props"},
        {"name past the list", PropsBloatedBytes(farName), L"PropsImport(): prop name index"},
        {"key names no prop", PropsBloatedBytes(farKey), L"PropsImport(): key 5 names prop 1 of 1"},
        {"override names no prop", PropsBloatedBytes(farOverride), L"PropsImport(): texture override names prop 1"},
        {"override cut short", shortOverride, L"PropsImport(): texture override runs past"},
        {"no end", PropsBloatedBytes(noEnd), L"PropsImport(): no end"},
    };
    // Each bad chunk gives a null context and logs its own message exactly once.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        LogWatch log;
        EXPECT_EQ(nullptr, Import(c.bytes));
        EXPECT_EQ(1, log.Count(c.log));
    }
}
