/*
 * Tests the step that merges source geosets into one combined entry. MdlCombineAddGeoset accepts
 * records into an entry, and MdlCombineGroupVertices builds shared bone groups, welds or unites
 * seam vertices and renumbers each level's indices. MdlCombineMakeGeosets turns the entry into
 * output geoset handles. Each Part owns the vectors its CGeoset record points into, so it must
 * outlive every use of that record. The fixture's Start must run before Entry, because Entry adds
 * the new entry to the context's list. MdlCombineCheckGeoset is tested on its own against a
 * skeleton size, with each refusal's logged text.
 */
#include "GrDevice.h"
#include "GrGeoset.h"
#include "MdlCombineLocal.h"
#include "MdlTestLog.h"
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Position, group index, normal, one uv pair: 36 bytes.
constexpr GrFvf kFormat = GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_NORMAL | GrFvfTexcoord(0);

// Mirrors kFormat's layout; the static_assert ties it to the 36 bytes that every record here gives
// as vertexSize.
struct V {
    float pos[3];
    uint32_t group;
    float normal[3];
    float uv[2];
};
static_assert(sizeof(V) == 36);

// A source geoset of a part, with the storage its record points into.
struct Part {
    std::vector<V> vertices;
    std::vector<uint16_t> levels[3];  // an empty list above level 0 keeps the one before
    std::vector<uint32_t> groups, palette;
    std::vector<uint32_t> seams;  // {vertex, key 0, key 1} each
    IMdl::CGeoset record{};

    // Rebuilds the whole record from the current vectors on each call, so a change to a vector
    // needs a fresh call. As read here, head[4] is the vertex count, head[1..3] the index counts
    // per level, head[6] the group count, head[7] the palette size and head[8] the seam record
    // count.
    const IMdl::CGeoset* Record() {
        memset(&record, 0, sizeof record);
        record.head[5] = kFormat;
        record.head[4] = uint32_t(vertices.size());
        for (int level = 0; level < 3; ++level) {
            const std::vector<uint16_t>& own = levels[level];
            // Level 0 always uses its own list, even an empty one. With levels 1 and 2 both empty,
            // each copies the level before it, so both end up sharing level 0's pointer and count.
            bool keep = level && own.empty();
            record.levels[level] = keep ? record.levels[level - 1] : own.data();
            record.head[1 + level] = keep ? record.head[level] : uint32_t(own.size());
        }
        record.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
        record.vertexSize = 36;
        record.head[6] = uint32_t(groups.size());
        record.groups = groups.data();
        record.head[7] = uint32_t(palette.size());
        record.palette = palette.data();
        // Three words per seam, so {2, 7, 8} is one record: vertex 2 with key (7, 8).
        record.head[8] = uint32_t(seams.size() / 3);
        record.records = reinterpret_cast<const uint8_t*>(seams.data());
        return &record;
    }
};

// Only x varies; the default normal faces +z, and u defaults to 0.
V Vertex(float x, uint32_t group, float u = 0.0f, float nz = 1.0f) { return V{{x, 0, 0}, group, {0, 0, nz}, {u, 0}}; }

// Two parts meeting at one vertex each, seam key (7, 8): the first part's
// last vertex at (1, 1, 1) facing +z, the second part's first vertex a
// little off, facing +y, its u shifted by du.
void Meeting(Part* a, Part* b, float du) {
    // The two seam vertices differ by 0.01 in x and in their normals. The tests below show which
    // values a weld or a united group takes.
    a->vertices = {Vertex(10, 0), Vertex(11, 0), V{{1, 1, 1}, 0, {0, 0, 1}, {0.5f, 0.5f}}};
    a->levels[0] = {0, 1, 2};
    a->groups = {1};
    a->palette = {1};
    // Both parts give key (7, 8), on a's vertex 2 and b's vertex 0. The shared key is what marks
    // them as one seam point.
    a->seams = {2, 7, 8};
    b->vertices = {V{{1.01f, 1, 1}, 0, {0, 1, 0}, {0.5f + du, 0.5f}}, Vertex(20, 0), Vertex(21, 0)};
    b->levels[0] = {0, 1, 2};
    b->groups = {1};
    b->palette = {2};
    b->seams = {0, 7, 8};
}

// Reads the combined vertex buffer with the same 36-byte layout, so it needs a format that
// MdlCombineGroupVertices leaves unchanged.
const V& Out(const MdlCombineEntry* e, uint32_t k) {
    return reinterpret_cast<const V*>(e->vertices.Data())[k];
}

std::vector<uint16_t> Indices(const MdlCombineEntry* e, int level) {
    return std::vector<uint16_t>(e->indices[level].data, e->indices[level].data + e->indices[level].count);
}

}  // namespace

// Entry expects every geoset it adds to be accepted; the refusals are tested separately.
class MdlCombineGroups : public testing::Test {
protected:
    std::unique_ptr<MdlCombineContext> context;
    void Start(uint32_t bones) { context = std::make_unique<MdlCombineContext>(bones); }
    MdlCombineEntry* Entry(std::initializer_list<Part*> parts) {
        auto* e = new MdlCombineEntry();
        context->entries.Add(e);
        for (Part* p : parts)
            EXPECT_TRUE(MdlCombineAddGeoset(e, p->Record()));
        return e;
    }
};

// A u difference of 1/512 still welds, while 0.01 in the next test does not.
TEST_F(MdlCombineGroups, SeamVerticesWithNearUvsWeldIntoOne) {
    Part a, b;
    Meeting(&a, &b, 1.0f / 512);
    Start(3);
    MdlCombineEntry* e = Entry({&a, &b});
    MdlCombineGroupVertices(context.get());
    // Groups in the order made: {1} and {2} from the parts' tables, {1, 2}
    // for the welded vertex; vertices copied group by group.
    ASSERT_EQ(3u, e->numbered);
    ASSERT_EQ(5u, e->vertexCount);
    // Group 0 holds a's two plain vertices and group 1 holds b's two; the welded seam vertex is in
    // group 2 at index 4.
    const float xs[] = {10, 11, 20, 21, 1};
    const uint32_t groups[] = {0, 0, 1, 1, 2};
    for (uint32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(xs[k], Out(e, k).pos[0]);
        EXPECT_EQ(groups[k], Out(e, k).group);
    }
    // The weld takes the first part's position and normal.
    EXPECT_EQ(1.0f, Out(e, 4).pos[1]);
    EXPECT_EQ(1.0f, Out(e, 4).normal[2]);
    EXPECT_EQ(0.0f, Out(e, 4).normal[1]);
    EXPECT_EQ(0.5f, Out(e, 4).uv[0]);
    // a's triangle 0,1,2 maps to 0,1,4 and b's 0,1,2 maps to 4,2,3: both seam corners now name
    // vertex 4.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 4, 4, 2, 3}), Indices(e, 0));
    // Neither part has its own lists for levels 1 and 2, so Record points those levels at level 0.
    EXPECT_EQ(Indices(e, 0), Indices(e, 1));
    EXPECT_EQ(Indices(e, 0), Indices(e, 2));
    // Only bones named in a palette are marked used; no palette names bone 0.
    EXPECT_EQ(kMdlBoneUnused, context->bones[0].state);
    EXPECT_EQ(kMdlBoneUsed, context->bones[1].state);
    EXPECT_EQ(kMdlBoneUsed, context->bones[2].state);

    // The output geoset: groups in number order with their skinning bones.
    context->bones[1].skin = 5;
    context->bones[2].skin = 6;
    HGrGeoset out[3];
    MdlCombineMakeGeosets(context.get(), e, out);
    ASSERT_TRUE(out[0]);
    GrGeoset* g = GrGeosetFromHandle(out[0]);
    EXPECT_EQ(5u, GrGeosetGetVertexCount(g));
    EXPECT_EQ(6u, GrGeosetGetIndexCount(g));
    const uint32_t counts[] = {1, 1, 2}, bones[] = {5, 6, 5, 6};
    for (uint32_t k = 0; k < 3; ++k)
        EXPECT_EQ(counts[k], GrGeosetGetMatrixCounts(g)[k]);
    for (uint32_t k = 0; k < 4; ++k)
        EXPECT_EQ(bones[k], GrGeosetGetMatrixIndices(g)[k]);
    // Same index counts: the other levels are second handles on level 0.
    EXPECT_NE(out[0], out[1]);
    EXPECT_EQ(g, GrGeosetFromHandle(out[1]));
    EXPECT_EQ(g, GrGeosetFromHandle(out[2]));
    for (HGrGeoset h : out)
        HandleClose(h);
}

// With u apart by 0.01 the seam vertices stay two: 3 + 3 = 6 vertices.
TEST_F(MdlCombineGroups, SeamVerticesWithOtherUvsStayApart) {
    Part a, b;
    Meeting(&a, &b, 0.01f);
    Start(3);
    MdlCombineEntry* e = Entry({&a, &b});
    MdlCombineGroupVertices(context.get());
    ASSERT_EQ(6u, e->vertexCount);
    // Both seam vertices move to the united group {1, 2} and take the
    // position and normal the key was first seen with, but keep their uvs.
    for (uint32_t k : {4u, 5u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(2u, Out(e, k).group);
        EXPECT_EQ(1.0f, Out(e, k).pos[0]);
        EXPECT_EQ(1.0f, Out(e, k).normal[2]);
    }
    EXPECT_EQ(0.5f, Out(e, 4).uv[0]);
    EXPECT_EQ(0.51f, Out(e, 5).uv[0]);
    // a's seam corner becomes 4 and b's becomes 5.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 4, 5, 2, 3}), Indices(e, 0));
}

// a's single group now spans the four bones 0 to 3 and b's uses bone 4. Uniting them at the seam
// would need five bones, so the seam group is logged once and not made.
TEST_F(MdlCombineGroups, AFifthSeamBoneIsLeftOut) {
    Part a, b;
    Meeting(&a, &b, 0.0f);
    a.palette = {0, 1, 2, 3};
    a.groups = {4};
    b.palette = {4};
    Start(5);
    MdlCombineEntry* e = Entry({&a, &b});
    MdlTestLog log;
    MdlCombineGroupVertices(context.get());
    EXPECT_EQ(1, log.Count(L"too many seam groups for combine", 2));
    // With du 0 the two seam vertices still weld, giving 5 vertices.
    ASSERT_EQ(5u, e->vertexCount);
    // The weld stays in the first part's group of four bones.
    EXPECT_EQ(2u, e->numbered);
    EXPECT_EQ(0u, Out(e, 2).group);
    EXPECT_EQ(1.0f, Out(e, 2).pos[0]);
}

// b brings its own levels 1 and 2, but a has only level 0, so a's two triangles go into every
// level. b's indices are shifted by a's 4 vertices.
TEST_F(MdlCombineGroups, AGeosetWithoutItsOwnLevelsGivesItsTrianglesToAll) {
    Part a, b;
    a.vertices = {Vertex(0, 0), Vertex(1, 0), Vertex(2, 0), Vertex(3, 0)};
    a.levels[0] = {0, 1, 2, 1, 2, 3};
    a.groups = {1};
    a.palette = {0};
    b.vertices = {Vertex(5, 0), Vertex(6, 0), Vertex(7, 0), Vertex(8, 0)};
    b.levels[0] = {0, 1, 2, 2, 3, 0};
    b.levels[1] = {0, 1, 3};
    b.levels[2] = {3, 2, 1, 0, 1, 2};
    b.groups = {1};
    b.palette = {1};
    Start(2);
    MdlCombineEntry* e = Entry({&a, &b});
    MdlCombineGroupVertices(context.get());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 6, 6, 7, 4}), Indices(e, 0));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 4, 5, 7}), Indices(e, 1));
    // b's level 2 list 3,2,1,0,1,2 becomes 7,6,5,4,5,6.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 1, 2, 3, 7, 6, 5, 4, 5, 6}), Indices(e, 2));
}

// a's palette {1, 0, 1} splits by the group table {1, 2} into group {1} and group {0, 1}.
TEST_F(MdlCombineGroups, RunsFollowTheirGroupsAndGroupsAreShared) {
    // Two groups of bones {1} and {0, 1} in turn; a second geoset reuses
    // {1, 0} as one group.
    Part a, b;
    a.vertices = {Vertex(0, 0), Vertex(1, 1), Vertex(2, 1), Vertex(3, 0)};
    a.levels[0] = {0, 1, 2, 0, 2, 3};
    a.groups = {1, 2};
    a.palette = {1, 0, 1};
    b.vertices = {Vertex(4, 0), Vertex(5, 0), Vertex(6, 0)};
    b.levels[0] = {0, 1, 2};
    b.groups = {2};
    b.palette = {1, 0};
    Start(2);
    MdlCombineEntry* e = Entry({&a, &b});
    MdlCombineGroupVertices(context.get());
    ASSERT_EQ(2u, e->numbered);
    ASSERT_EQ(7u, e->vertexCount);
    // Combined group 0 takes a's group-0 vertices (x 0 and 3). Group 1 takes a's x 1 and 2, then
    // all of b, because b's {1, 0} is the same bone set.
    const float xs[] = {0, 3, 1, 2, 4, 5, 6};
    const uint32_t groups[] = {0, 0, 1, 1, 1, 1, 1};
    for (uint32_t k = 0; k < 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(xs[k], Out(e, k).pos[0]);
        EXPECT_EQ(groups[k], Out(e, k).group);
    }
    // a's old indices 0,1,2,3 now sit at 0,2,3,1; b follows at 4 to 6.
    EXPECT_EQ((std::vector<uint16_t>{0, 2, 3, 0, 3, 1, 4, 5, 6}), Indices(e, 0));
}

// Each case spoils a sound three-vertex part checked against a skeleton of 3 bones. The sound case
// must pass and log nothing.
TEST_F(MdlCombineGroups, GeosetsThatCannotBeCombinedAreRefused) {
    struct Case {
        const char* what;
        void (*spoil)(Part*);
        const wchar_t* text;
    };
    // Seam records must rise by vertex and stay below the vertex count. {2, then 1} fails at
    // record 1, and vertex 3 of three fails at record 0.
    static const Case kCases[] = {
        {"sound", [](Part*) {}, nullptr},
        {"five bones", [](Part* p) { p->groups = {5}; p->palette = {0, 0, 0, 0, 0}; }, L"has 5 bones"},
        {"bone past the skeleton", [](Part* p) { p->palette = {3}; }, L"bone 3 outside the skeleton of 3"},
        {"group past the table", [](Part* p) { p->vertices[1].group = 1; }, L"vertex 1 names group past 1"},
        {"seams out of order", [](Part* p) { p->seams = {2, 1, 1, 1, 1, 1}; }, L"seam record 1 out of vertex order"},
        {"seam past the vertices", [](Part* p) { p->seams = {3, 1, 1}; }, L"seam record 0 out of vertex order"},
    };
    for (const Case& k : kCases) {
        SCOPED_TRACE(k.what);
        Part p;
        p.vertices = {Vertex(0, 0), Vertex(1, 0), Vertex(2, 0)};
        p.levels[0] = {0, 1, 2};
        p.groups = {1};
        p.palette = {0};
        k.spoil(&p);
        const IMdl::CGeoset* r = p.Record();
        MdlTestLog log;
        EXPECT_EQ(k.text == nullptr, MdlCombineCheckGeoset(*r, 3, "Test()"));
        if (k.text) {
            EXPECT_EQ(1, log.Count(k.text, 2));
        }
    }
    // The format, with the vertex size it implies: no colour, a group index,
    // uvs where seams are matched.
    static const struct {
        GrFvf format;
        uint32_t size;
        bool seam, good;
    } kFormats[] = {
        {kFormat | GR_FVF_COLOR, 40, false, false},
        {GR_FVF_POSITION | GR_FVF_NORMAL | GrFvfTexcoord(0), 32, false, false},
        {GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_NORMAL, 28, true, false},
        {GR_FVF_POSITION | GR_FVF_MATRIX_INDEX | GR_FVF_NORMAL, 28, false, true},
        {kFormat, 32, false, false},
    };
    // One vertex, one group and one seam record. Each row below changes the format, vertex size
    // and seam count on a copy of the record.
    Part p;
    p.vertices = {Vertex(0, 0)};
    p.groups = {1};
    p.palette = {0};
    p.seams = {0, 1, 1};
    for (const auto& k : kFormats) {
        SCOPED_TRACE(testing::Message() << k.format << " " << k.seam);
        IMdl::CGeoset r = *p.Record();
        r.head[5] = k.format;
        r.vertexSize = k.size;
        r.head[8] = k.seam ? 1 : 0;
        MdlTestLog log;
        EXPECT_EQ(k.good, MdlCombineCheckGeoset(r, 3, "Test()"));
        EXPECT_EQ(k.good ? 0 : 1, log.Count(L"cannot be combined", 2));
    }
}

// 40,000 + 40,000 = 80,000 is refused, while 40,000 + 25,536 = 65,536 fits exactly; one more
// vertex is then refused. A refused geoset leaves the entry as it was.
TEST_F(MdlCombineGroups, AnEntryTakesOneFormatAndAtMost65536Vertices) {
    Part a;
    a.vertices.assign(40000, Vertex(0, 0));
    a.groups = {1};
    a.palette = {0};
    MdlCombineEntry e;
    EXPECT_TRUE(MdlCombineAddGeoset(&e, a.Record()));
    IMdl::CGeoset second = a.record;
    EXPECT_FALSE(MdlCombineAddGeoset(&e, &second));  // 80,000 vertices
    second.head[4] = 25536;
    EXPECT_TRUE(MdlCombineAddGeoset(&e, &second));
    second.head[4] = 1;
    EXPECT_FALSE(MdlCombineAddGeoset(&e, &second));
    MdlCombineEntry f;
    // A fresh entry takes its format from its first geoset; a second geoset with another uv set is
    // refused.
    EXPECT_TRUE(MdlCombineAddGeoset(&f, &second));
    second.head[5] = kFormat | GrFvfTexcoord(1);
    EXPECT_FALSE(MdlCombineAddGeoset(&f, &second));
    EXPECT_EQ(1u, f.geosets.Count());
}

// One group per vertex gives 256 or 257 groups. 257 is logged under the display name but every
// group is still numbered.
TEST_F(MdlCombineGroups, MoreThan256GroupsAreLoggedAndKept) {
    for (uint32_t groups : {256u, 257u}) {
        SCOPED_TRACE(groups);
        // One vertex per group, each group its own bone.
        Part a;
        for (uint32_t k = 0; k < groups; ++k) {
            a.vertices.push_back(Vertex(float(k), k));
            a.groups.push_back(1);
            a.palette.push_back(k);
        }
        a.levels[0] = {0, 1, 2};
        Start(300);
        context->displayName = L"0x004101";
        MdlCombineEntry* e = Entry({&a});
        MdlTestLog log;
        MdlCombineGroupVertices(context.get());
        EXPECT_EQ(groups, e->numbered);
        EXPECT_EQ(groups, e->vertexCount);
        EXPECT_EQ(groups - 1, Out(e, groups - 1).group);
        EXPECT_EQ(groups > 256 ? 1 : 0, log.Count(L"Too many groups for '0x004101'", 2));
    }
}
