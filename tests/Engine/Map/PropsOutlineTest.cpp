/*
 * Tests the prop outline build and the ray test against prop bounds. Each PropsOutline test writes
 * model files with outline and bounds chunks into a temporary folder and packs placements into the
 * byte records the bloat writes. It then runs PropOutlineBuild over them and compares the flat
 * vertex list, the per-group owners and the portal ends with expected values. The build also
 * writes each prop's radius back into its record, which RadiusOf reads. Bad input is checked
 * through the single log line it leaves, and the bounds test works through the model double's
 * context.
 */
#include "LogWatch.h"
#include "MdlArchiveTest.h"
#include "Props.h"
#include "PropsChunkWriter.h"
#include "PropsModelDouble.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// The pathing outlines the bloat makes from the props' own vertices and the
// outline records of their model files (files on the disk, written here),
// and the ray test against a prop's bounds.

namespace {

// One prop as the test places it. forward is the facing in the x-y plane, and the default (0, 1)
// leaves points unturned. vertices are the prop's own outline points, written after the record.
struct Placement {
    uint16_t name = 0;
    float position[3] = {0, 0, 0};
    float forward[2] = {0, 1};
    float scale = 1;
    uint8_t flags = 0;
    std::vector<std::pair<float, float>> vertices;
};

// Bloated prop records, as the bloat writes them before the outline build.
std::vector<uint8_t> Records(const std::vector<Placement>& props) {
    // Each record is 48 bytes plus 8 per own vertex: a 2-byte name, the position (12), the fixed
    // vector (0, 0, -1) and the forward vector with z 0 (24), the scale (4), a radius slot written
    // as 0 (4), one flags byte and one vertex-count byte.
    PropsBytes b;
    for (const auto& p : props) {
        b.U16(p.name).F32(p.position[0]).F32(p.position[1]).F32(p.position[2]);
        b.F32(0).F32(0).F32(-1).F32(p.forward[0]).F32(p.forward[1]).F32(0);
        b.F32(p.scale).F32(0).U8(p.flags).U8(uint32_t(p.vertices.size()));
        for (const auto& [x, y] : p.vertices)
            b.F32(x).F32(y);
    }
    return std::vector<uint8_t>(b.s.begin(), b.s.end());
}

// Reads the radius slot of the record that starts at offset: 2 + 12 + 24 + 4 = 42 bytes in, after
// name, position, both vectors and scale. memcpy is used because offset 42 is not float-aligned.
float RadiusOf(const std::vector<uint8_t>& records, size_t offset) {
    float r;
    memcpy(&r, records.data() + offset + 42, 4);
    return r;
}

// A plain copy of PropOutlineVertex's fields, so whole vectors can be compared with EXPECT_EQ;
// operator<< prints each one when a comparison fails.
struct Vertex {
    float x, y, z;
    uint32_t group, flags, portal, second;
    bool operator==(const Vertex& o) const {
        return x == o.x && y == o.y && z == o.z && group == o.group && flags == o.flags && portal == o.portal &&
               second == o.second;
    }
};
std::ostream& operator<<(std::ostream& os, const Vertex& v) {
    return os << "(" << v.x << ", " << v.y << ", " << v.z << " g" << v.group << " f" << v.flags << " p" << v.portal
              << " s" << v.second << ")";
}

}  // namespace

// Fixture holding the three outputs of PropOutlineBuild across calls. Tests that build more than
// once clear vertices before each build.
class PropsOutline : public TempFolderTest {
protected:
    Array<PropOutlineVertex> vertices{64};
    Array<uint16_t> owners{64};
    Array<PropPoint3> portals{64};

    PropsOutline() : TempFolderTest(L"PropsOutline") {}
    // A model file with an outline chunk and, when given, a bounds chunk.
    std::wstring Model(const wchar_t* name, const std::vector<PropsModelPoint>& points,
                       const std::vector<std::pair<uint32_t, float>>& bounds = {}) {
        // Chunk 4004 is made by PropsOutlineChunk and 4007 by PropsBoundsChunk. The container is
        // written into the fixture's folder, and its full path is what PropsNames lists.
        std::vector<std::pair<uint32_t, std::string>> chunks = {{4004, PropsOutlineChunk(points)}};
        if (!bounds.empty())
            chunks.push_back({4007, PropsBoundsChunk(bounds)});
        Make(name, MdlContainer(2, chunks));
        return Path(name);
    }
    // Passes no progress. The records are passed as writable bytes because the build stores each
    // prop's radius in them.
    bool Build(std::vector<uint8_t>* records, uint32_t count, const std::wstring& names) {
        return PropOutlineBuild(count, records->data(), uint32_t(records->size()), names.c_str(), nullptr, &vertices,
                                &owners, &portals);
    }
    std::vector<Vertex> Out() const {
        std::vector<Vertex> out;
        for (const PropOutlineVertex& v : vertices)
            out.push_back({v.x, v.y, v.z, v.group, v.flags, v.portal, v.secondGroup});
        return out;
    }
};

TEST_F(PropsOutline, APropOutOfThePathMapsGivesOnlyItsOwnVertices) {
    // One outline of two points with flags 0 and then 2, and one bounds entry of kind 0 with value
    // 12.
    const std::wstring names = PropsNames({Model(L"wall.mdl", {{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 100, 0, 0}},
                                                 {{0, 12}})});
    Placement p;
    p.position[0] = 500;
    p.scale = 2;
    // kPropNoOutline keeps the model's outline out, so only the prop's own points come out. They
    // are not moved by position 500 or scaled by 2, and the last one carries flag 2.
    p.flags = kPropNoOutline;
    p.vertices = {{10, 20}, {30, 40}};
    std::vector<uint8_t> records = Records({p});
    ASSERT_TRUE(Build(&records, 1, names));
    const std::vector<Vertex> expected = {{10, 20, 0, 0, 0, 0, 0}, {30, 40, 0, 0, 2, 0, 0}};
    EXPECT_EQ(expected, Out());
    EXPECT_EQ(24.0f, RadiusOf(records, 0));  // 12 x 2
    // A prop that gives only its own points adds no group owners and no portal ends.
    EXPECT_TRUE(owners.Empty());
    EXPECT_TRUE(portals.Empty());
}

TEST_F(PropsOutline, AModelWithoutOutlineStillGivesItsRadius) {
    // missing.mdl is never written, so opening it fails once and logs once.
    const std::wstring names = PropsNames({Model(L"kind0.mdl", {}, {{1, 5}, {0, 12}, {0, 30}}),
                                           Model(L"other.mdl", {}, {{1, 5}, {2, 7}}), Path(L"missing.mdl")});
    Placement a, b, c;
    // Scale 1.5 multiplies the chosen bounds value: 12 gives 18 and 7 gives 10.5.
    a.scale = b.scale = c.scale = 1.5f;
    b.name = 1;
    c.name = 2;
    std::vector<uint8_t> records = Records({a, b, c});
    LogWatch log;
    ASSERT_TRUE(Build(&records, 3, names));
    // Empty outline chunks add no vertices.
    EXPECT_TRUE(vertices.Empty());
    EXPECT_EQ(18.0f, RadiusOf(records, 0));   // the first of kind 0
    EXPECT_EQ(10.5f, RadiusOf(records, 48));  // none of kind 0: the last
    EXPECT_EQ(0.0f, RadiusOf(records, 96));   // no file: no records, radius 0
    EXPECT_EQ(1, log.Count(L"could not be opened"));
}

TEST_F(PropsOutline, NearlyCollinearPointsWithinTwoUnitsAreDropped) {
    static const struct {
        const char* what;
        float middle[2];
        float end;
        float forward[2];
        float scale;
        std::vector<Vertex> expected;
    } kCases[] = {
        {"one unit off", {50, 1}, 100, {0, 1}, 1, {{1000, 2000, -10, 0, 0, 0, 0}, {1100, 2000, -10, 0, 2, 0, 0}}},
        // The distance is measured with the reciprocal-square-root estimate
        // (good to about 8 bits), so a point at 2.0 itself may go either way;
        // 2.1 off stays.
        {"2.1 off", {32, 2.1f}, 64, {0, 1}, 1,
         {{1000, 2000, -10, 0, 0, 0, 0}, {1032, 2002, -10, 0, 0, 0, 0}, {1064, 2000, -10, 0, 2, 0, 0}}},
        {"2.6 off", {50, 2.6f}, 100, {0, 1}, 1,
         {{1000, 2000, -10, 0, 0, 0, 0}, {1050, 2003, -10, 0, 0, 0, 0}, {1100, 2000, -10, 0, 2, 0, 0}}},
        // Turned a quarter (forward +x) and doubled: (x, y) -> (2y, -2x); z
        // is scaled and then moved, so the position's -10 stays -10.
        {"turned", {50, 10}, 100, {1, 0}, 2,
         {{1000, 2000, -10, 0, 0, 0, 0}, {1020, 1900, -10, 0, 0, 0, 0}, {1000, 1800, -10, 0, 2, 0, 0}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case writes line.mdl anew: a three-point chain from (0, 0) through middle to (end,
        // 0), ending with flag 2, placed at (1000, 2000, -10).
        const std::wstring names = PropsNames({Model(L"line.mdl", {{0, 0, 0, 0, 0, 0, 0},
                                                                   {0, 0, 0, 0, c.middle[0], c.middle[1], 0},
                                                                   {0, 2, 0, 0, c.end, 0, 0}})});
        Placement p;
        p.position[0] = 1000;
        p.position[1] = 2000;
        p.position[2] = -10;
        // With forward (1, 0) and scale 2, the middle (50, 10) goes to (20, -100) and the end
        // (100, 0) to (0, -200). Adding the position gives (1020, 1900) and (1000, 1800).
        p.forward[0] = c.forward[0];
        p.forward[1] = c.forward[1];
        p.scale = c.scale;
        std::vector<uint8_t> records = Records({p});
        // Clearing vertices makes each case compare only its own build.
        vertices.Clear();
        ASSERT_TRUE(Build(&records, 1, names));
        // Kept middles come out in whole units: 2.1 off gives y 2002 and 2.6 off gives 2003.
        EXPECT_EQ(c.expected, Out());
    }
}

TEST_F(PropsOutline, PointsThatEndAChainOrDifferAreKept) {
    // Flags that differ and a chain's end stop the dropping. A point equal
    // to the one before is written once, unless that one ended a chain.
    const std::wstring names = PropsNames({Model(
        L"mixed.mdl", {{0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 50, 0, 0}, {0, 0, 0, 0, 50, 0, 0},
                       {0, 2, 0, 0, 150, 0, 0}, {0, 0, 0, 0, 150, 0, 0}, {0, 0, 0, 0, 150, 50, 0},
                       {0, 2, 0, 0, 150, 100, 0}})});
    Placement p;
    std::vector<uint8_t> records = Records({p});
    ASSERT_TRUE(Build(&records, 1, names));
    // Of the seven points, (50, 0) with flag 1 stays because its flags differ, and the flag-0 copy
    // after it equals it and goes. (150, 0) with flag 2 ends a chain and stays. Its flag-0 copy
    // stays because the point before it ended a chain. (150, 50) lies on the line to (150, 100)
    // and goes.
    const std::vector<Vertex> expected = {
        {0, 0, 0, 0, 0, 0, 0},   {50, 0, 0, 0, 1, 0, 0},  {150, 0, 0, 0, 2, 0, 0},
        {150, 0, 0, 0, 0, 0, 0}, {150, 100, 0, 0, 2, 0, 0},
    };
    EXPECT_EQ(expected, Out());
}

TEST_F(PropsOutline, GroupsAndPortalsAreNumberedAcrossTheMap) {
    // Three groups of two points each, and a portal edge.
    const std::wstring house = Model(L"house.mdl", {{1, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 10, 0, 0},
                                                    {2, 0, 0, 0, 0, 10, 0}, {2, 2, 0, 0, 10, 10, 0},
                                                    {3, 0, 0, 0, 0, 20, 0}, {3, 2, 0, 0, 10, 20, 0}});
    // The first point field is the group and the second the flags, with 2 ending a chain. The
    // gates' third field is the portal byte named in the placement notes below.
    const std::wstring gate2 = Model(L"gate2.mdl", {{0, 0, 2, 1, 0, 0, 0}, {0, 2, 0, 0, 30, 0, 0}});
    const std::wstring gate1 = Model(L"gate1.mdl", {{0, 0, 1, 0, 0, 0, 0}, {0, 2, 0, 0, 30, 0, 0}});
    // The order of the names sets the model numbers: gate2 is 0, house 1 and gate1 2.
    const std::wstring names = PropsNames({gate2, house, gate1});
    Placement a, b, c, d;
    a.name = 0;  // prop 0: portal byte 2
    b.name = 1;  // props 1 and 2: the house
    c.name = 1;
    d.name = 2;  // prop 3: portal byte 1
    b.position[0] = 100;
    c.position[0] = 200;
    d.position[1] = 500;
    std::vector<uint8_t> records = Records({a, b, c, d});
    ASSERT_TRUE(Build(&records, 4, names));
    // Ungrouped first (both gates), then the grouped records in order. The
    // second group of prop 0's portal is 1: no groups were numbered yet.
    const std::vector<Vertex> expected = {
        {0, 0, 0, 0, 4, 2, 1},        {30, 0, 0, 0, 2, 0, 0},        {0, 500, 0, 0, 4, 3, 0},
        {30, 500, 0, 0, 2, 0, 0},     {100, 0, 0, 1, 0, 0, 0},       {110, 0, 0, 1, 2, 0, 0},
        {100, 10, 0, 2, 0, 0, 0},     {110, 10, 0, 2, 2, 0, 0},      {100, 20, 0, 3, 0, 0, 0},
        {110, 20, 0, 3, 2, 0, 0},     {200, 0, 0, 4, 0, 0, 0},       {210, 0, 0, 4, 2, 0, 0},
        {200, 10, 0, 5, 0, 0, 0},     {210, 10, 0, 5, 2, 0, 0},      {200, 20, 0, 6, 0, 0, 0},
        {210, 20, 0, 6, 2, 0, 0},
    };
    EXPECT_EQ(expected, Out());
    // owners holds one entry per group number from 0. Entry 0 is 0, groups 1 to 3 belong to prop
    // 1, and groups 4 to 6 belong to prop 2.
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 1, 1, 2, 2, 2}), std::vector<uint16_t>(owners.begin(), owners.end()));
    // Each portal edge gives its two ends.
    ASSERT_EQ(4u, portals.Count());
    // Entries 0 and 1 are prop 0's edge from x 0 to 30; entries 2 and 3 are prop 3's edge, at y
    // 500.
    EXPECT_EQ(0.0f, portals[0].x);
    EXPECT_EQ(30.0f, portals[1].x);
    EXPECT_EQ(500.0f, portals[2].y);
    EXPECT_EQ(30.0f, portals[3].x);
}

TEST_F(PropsOutline, RecordsThatDoNotFitOrNameNothingFail) {
    const std::wstring names = PropsNames({Model(L"a.mdl", {})});
    Placement p;
    // p carries one own vertex, so its record is 48 + 8 = 56 bytes.
    p.vertices = {{1, 2}};
    Placement distant;
    distant.name = 1;
    static const struct {
        const char* what;
        std::vector<uint8_t> records;
        uint32_t cut;  // bytes taken off the end
        const wchar_t* log;
    } kCases[] = {
        {"short record", Records({p}), 30, L"PropsBloat(): prop 0 runs past"},
        {"short vertices", Records({p}), 4, L"PropsBloat(): vertices of prop 0 run past"},
        {"name past the list", Records({distant}), 0, L"PropsBloat(): prop 0 names model 1 of 1"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> records = c.records;
        // Cutting 30 leaves 26 bytes, short of the 48-byte record. Cutting 4 leaves 52, enough for
        // the record but not for its 8-byte vertex. distant is not cut but names model 1 of a
        // one-name list.
        records.resize(records.size() - c.cut);
        LogWatch log;
        vertices.Clear();
        EXPECT_FALSE(PropOutlineBuild(1, records.data(), uint32_t(records.size()), names.c_str(), nullptr, &vertices,
                                      &owners, &portals));
        EXPECT_EQ(1, log.Count(c.log));
    }
}

TEST_F(PropsOutline, EachPropStepsTheProgress) {
    const std::wstring names = PropsNames({Model(L"p.mdl", {})});
    std::vector<uint8_t> records = Records({Placement{}, Placement{}, Placement{}, Placement{}});
    MsProgress progress;
    std::vector<float> values;
    auto record = [](uint32_t, void* user, float v) { static_cast<std::vector<float>*>(user)->push_back(v); };
    // values receives each reported progress value through the callback's user pointer.
    MsProgressInit(&progress, record, &values);
    MsProgressPush(&progress, 0.5f);  // the range [0, 0.5]
    // Four props over the pushed range of 0.5 step the progress by 0.125 each.
    ASSERT_TRUE(PropOutlineBuild(4, records.data(), uint32_t(records.size()), names.c_str(), &progress, &vertices,
                                 &owners, &portals));
    EXPECT_EQ((std::vector<float>{0.125f, 0.25f, 0.375f, 0.5f}), values);
}

TEST_F(PropsOutline, AnOutlinePointOffAnyMapFailsTheBuild) {
    // The outline's end at x = 3e6 lies off any map, so the build fails and logs the prop.
    const std::wstring names = PropsNames({Model(L"huge.mdl", {{0, 0, 0, 0, 0, 0, 0}, {0, 2, 0, 0, 3e6f, 0, 0}})});
    Placement p;
    std::vector<uint8_t> records = Records({p});
    LogWatch log;
    EXPECT_FALSE(Build(&records, 1, names));
    EXPECT_EQ(1, log.Count(L"PropsBloat(): outline point of prop 0"));
}

class PropsOutlineArchive : public MdlArchiveTest {
protected:
    PropsOutlineArchive() : MdlArchiveTest(L"PropsOutlineArchive") {}
};

TEST_F(PropsOutlineArchive, AModelTheArchiveLacksFailsTheBloat) {
    wchar_t id[4];
    // The names list holds the name form of the file id. The bloat fails on that model, leaves out
    // empty and logs the id as eight hex digits.
    FileIdToName(0x1234, id);
    PropsStripped stripped;
    stripped.props = {PropsStrippedProp{}};
    const std::string bytes = PropsStrippedBytes(stripped);
    const std::wstring names = PropsNames({id});
    Array<uint8_t> out(64);
    LogWatch log;
    EXPECT_FALSE(PropsBloat(uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), names.c_str(),
                            nullptr, &out));
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(1, log.Count(L"Prop FileExists: 00001234"));
}

// Runs against the model double's context, where state sets the radius and top of each model made.
class PropsBounds : public PropsDoubleTest {};

TEST_F(PropsBounds, AVerticalCylinderFromTopToBottom) {
    // Radius 100, top 200, bottom 0, scale 1: the cylinder around (3000,
    // 11000) spans z -200 to 0.
    state.radius = 100;
    state.top = 200;
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 3000, 11000)};
    ASSERT_TRUE(Load(chunk, PropsNames({L"rock.mdl"})));
    Array<HGrModel> list(4);
    const float eye[3] = {1000, 11000, -500};
    const float target[3] = {1100, 11000, 0};
    // The frame gives the prop its model, and with it the radius 100 and top 200 set in state.
    Frame(eye, target, 0.1f, 1, &list);
    // Every ray points east from x 2000. The circle's near side is at x 3000 - 100 = 2900, so a
    // hit comes 900 along.
    const float east[3] = {1, 0, 0};
    static const struct {
        const char* what;
        float origin[3];
        float distance;
        bool hit;
        float after;
    } kCases[] = {
        {"through the side", {2000, 11000, -100}, 5000, true, 900},
        {"too short a start", {2000, 11000, -100}, 0.05f, false, 0.05f},
        {"short of the circle", {2000, 11000, -100}, 800, false, 800},
        {"over the top", {2000, 11000, -300}, 5000, false, 5000},
        {"under the bottom", {2000, 11000, 10}, 5000, false, 5000},
        {"beside it", {2000, 11200, -100}, 5000, false, 5000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        float distance = c.distance;
        // distance goes in as the ray's length and comes back as the hit's distance; a miss leaves
        // it as given.
        EXPECT_EQ(c.hit ? 1u : 0u, PropsIntersectBounds(context, 0, c.origin, east, &distance));
        // The hit's distance comes from the square-root estimate.
        EXPECT_NEAR(c.after, distance, c.after / 128);
    }
}
