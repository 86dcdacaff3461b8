/*
 * Tests the adapter around an external pathfinding kit that is loaded as a library, and the map
 * chunk that reaches it through the map facade. PeImport turns mesh text into a PeObject,
 * PeHasMesh reports whether the kit accepted it, PeQueryHeight, PeMove and PeFindPath answer from
 * that mesh, and PeDestroy releases it. KitProbe loads the same library a second time to read back
 * what the kit was last asked. PeWithoutKit and PeMap point the kit folder elsewhere with
 * PeTestSetKitFolder and reset it in TearDown, so that later tests find the kit again.
 */
#include "LogWatch.h"
#include "MapFileWriter.h"
#include "OsLibrary.h"
#include "Path.h"
#include "PathTestMaps.h"
#include "Pe.h"
#include "PeKit.h"
#include <cmath>
#include <string>
#include <vector>

// The stand-in kit sits beside this executable. Its mesh: two squares side
// by side (cells 0 and 1, heights 25 and 40) and a third square on top of
// the right one (cell 2, height 10); the square above the left one is off
// the mesh, so the L's inner sides block.
static const char kMesh[] =
    "tok\n"
    "cell 25 4 0 0 100 0 100 100 0 100\n"
    "cell 40 4 100 0 200 0 200 100 100 100\n"
    "cell 10 4 100 100 200 100 200 200 100 200\n"
    "end\n";

// One cell: a square of 1000 with two corners cut, so that two edges
// slant: from (1000, 300) to (0, 1000), and from (0, 300) to (300, 0).
static const char kSlantMesh[] =
    "tok\n"
    "cell 0 5 300 0 1000 0 1000 300 0 1000 0 300\n"
    "end\n";

// Mesh text goes in as bytes with its length passed separately; callers pass sizeof minus one so
// the terminating NUL is not part of the mesh.
static const uint8_t* Bytes(const char* s) {
    return reinterpret_cast<const uint8_t*>(s);
}

// Plane 0 and no trapezoid, which is what every adapter record is checked to carry.
static MapPlanePos Pos(float x, float y) {
    return MapPlanePos{x, y, 0, nullptr};
}

// The kit's own record of what it was asked, through its test exports.
struct KitProbe {
    // Stays null if the load fails, and then both function pointers stay null, so tests that
    // assert on them stop at once.
    OsLibrary* library = nullptr;
    void (*lastPoint)(IPathKit::Point*) = nullptr;
    int32_t (*lastShape)(int32_t*, int32_t) = nullptr;
    KitProbe() {
        wchar_t folder[260], path[260];
        PathGetProgramDir(folder, 260);
        PathJoin(path, folder, L"PathEngine.dll", 260);
        uint32_t error = 0;
        // The check callback returns true for every call, so the callback itself never rejects the
        // file.
        library = OsLibraryLoadChecked(
            path, [](void*, const void*, uint32_t) { return true; }, nullptr, &error);
        if (library) {
            lastPoint = reinterpret_cast<void (*)(IPathKit::Point*)>(OsLibraryGetProc(library, "PathKitTestLastPoint"));
            lastShape =
                reinterpret_cast<int32_t (*)(int32_t*, int32_t)>(OsLibraryGetProc(library, "PathKitTestLastShape"));
        }
    }
    // Frees the library only if this probe loaded it.
    ~KitProbe() {
        if (library)
            OsLibraryFree(library);
    }
};

class PeAdapter : public testing::Test {
protected:
    PeObject* pe = nullptr;
    void SetUp() override {
        // sizeof minus one leaves the NUL out of the mesh bytes.
        pe = PeImport(uint32_t(sizeof(kMesh) - 1), Bytes(kMesh));
        ASSERT_NE(nullptr, pe);
        // If this assertion fails, TearDown still destroys pe because it is not null.
        ASSERT_EQ(1u, PeHasMesh(pe));
    }
    void TearDown() override {
        if (pe)
            PeDestroy(pe);
    }
};

TEST_F(PeAdapter, HeightRoundsThePointAndNegatesTheMeshHeight) {
    KitProbe probe;
    ASSERT_TRUE(probe.lastPoint);
    static const struct {
        float x, y;
        int32_t kx, ky;
        float altitude;  // the cell's height, positive up, turned to negative up
    } kCases[] = {
        {150.4f, 49.6f, 150, 50, -40},
        {10.6f, 10.4f, 11, 10, -25},
        {120.2f, 199.7f, 120, 200, -10},
        {-0.4f, 0.3f, 0, 0, -25},
    };
    // Rounding comes before the cell lookup. (150.4, 49.6) becomes (150, 50) in cell 1, height 40,
    // so the answer is -40. (-0.4, 0.3) becomes (0, 0), the corner of cell 0, and gives -25 even
    // though x -0.4 itself lies west of the mesh.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        // Preset so the test can see the query overwrite it.
        float altitude = 1234;
        const MapPlanePos p = Pos(c.x, c.y);
        EXPECT_EQ(1u, PeQueryHeight(pe, &p, &altitude));
        EXPECT_EQ(c.altitude, altitude);
        IPathKit::Point asked{};
        probe.lastPoint(&asked);
        EXPECT_EQ(c.kx, asked.x);
        EXPECT_EQ(c.ky, asked.y);
        // Every case asks the kit at z 50000, whatever the point.
        EXPECT_EQ(50000, asked.z);
    }
}

TEST_F(PeAdapter, OffTheMeshIsNotFoundAtAltitudeZero) {
    // (50, 150) is the square above cell 0, which is not on the mesh; (-10, 50) is west of cell 0
    // and (250, 50) east of cell 1.
    for (const MapPlanePos& p : {Pos(50, 150), Pos(-10, 50), Pos(250, 50)}) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        float altitude = 1234;
        // A failed query still writes zero over the preset 1234.
        EXPECT_EQ(0u, PeQueryHeight(pe, &p, &altitude));
        EXPECT_EQ(0, altitude);
    }
}

TEST_F(PeAdapter, AgentShapeIsTheHexagonInOrder) {
    KitProbe probe;
    ASSERT_TRUE(probe.lastShape);
    int32_t corners[16] = {};
    // The export returns the count of integers written: 12, that is six x, y corners.
    ASSERT_EQ(12, probe.lastShape(corners, 16));
    const std::vector<int32_t> expected = {0, 10, 10, 3, 10, -3, 0, -10, -10, -3, -10, 3};
    EXPECT_EQ(expected, std::vector<int32_t>(corners, corners + 12));
}

// A nonzero stop ends the move at the first contact; zero lets it slide along the edge it meets.
struct MoveCase {
    const char* name;
    MapPlanePos start;
    float move[2];
    uint32_t stop;
    std::vector<MapPlanePos> expected;
};

// Contacts and slides worked by hand on the mesh above: the top edge of
// cell 0 is y = 100 from x 0 to 100.
TEST_F(PeAdapter, MovesStopOrSlideAtTheFirstEdge) {
    // In "free into the next cell" the line crosses the shared edge x 100 without a contact, so
    // even with stop set the target (150.4, 80) comes back, with x as 150. In "stop at the
    // contact" the target (50, 150) is off the mesh, so the move ends on y 100.
    const MoveCase kCases[] = {
        {"free: the target alone", Pos(50, 50), {30, 20}, 0, {Pos(80, 70)}},
        {"free into the next cell", Pos(50, 50), {100.4f, 30}, 1, {Pos(150, 80)}},
        {"stop at the contact", Pos(50, 50), {0, 100}, 1, {Pos(50, 100)}},
        // t = 90 / 100 along (33, 100): x = 39.7, cut to 39.
        {"contact cut to integers", Pos(10, 10), {33, 100}, 1, {Pos(39, 100)}},
        // Contact (70, 100); what is left, (20, 50), along the edge is (20, 0).
        {"slide along the edge", Pos(50, 50), {40, 100}, 0, {Pos(70, 100), Pos(90, 100)}},
        // Contact (20, 100); the slide west by 30 meets the west edge at
        // (0, 100), and the second contact ends the move.
        {"two rounds at most", Pos(50, 50), {-60, 100}, 0, {Pos(20, 100), Pos(0, 100)}},
    };
    for (const MoveCase& c : kCases) {
        SCOPED_TRACE(c.name);
        MapPlanePos out[4];
        uint32_t count = 99;
        // PeMove returns nothing and reports through count, which starts at 99 so that a missing
        // write shows.
        PeMove(pe, &c.start, c.move, c.stop, 4, &count, out);
        ASSERT_EQ(c.expected.size(), count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expected[i].x, out[i].x);
            EXPECT_EQ(c.expected[i].y, out[i].y);
            EXPECT_EQ(0u, out[i].plane);
            EXPECT_EQ(nullptr, out[i].trapezoid);
        }
    }
}

TEST_F(PeAdapter, MoveRecordsNeverExceedMaxCount) {
    MapPlanePos out[2] = {Pos(-1, -1), Pos(-1, -1)};
    uint32_t count = 99;
    const MapPlanePos start = Pos(50, 50);
    const float move[2] = {40, 100};
    // maxCount 1 on a sliding move that would give two records: only the contact (70, 100) is
    // written.
    PeMove(pe, &start, move, 0, 1, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(70, out[0].x);
    EXPECT_EQ(-1, out[1].x);  // untouched
}

TEST_F(PeAdapter, MoveFromOffTheMeshGivesNothing) {
    MapPlanePos out[4];
    uint32_t count = 99;
    const MapPlanePos start = Pos(50, 150);
    const float move[2] = {10, 0};
    PeMove(pe, &start, move, 0, 4, &count, out);
    // Starting off the mesh still writes a count, and that count is zero.
    EXPECT_EQ(0u, count);
}

// Side of a point against the slanted edge: +1 beyond it.
static int SlantSide(float x, float y) {
    // A cross product against the edge from (1000, 300) to (0, 1000), in double. The far end (0,
    // 1000) gives 700 * -1000 + 1000 * 700 = 0, and (500, 300) inside gives -350000, so inside is
    // negative.
    const double s = (x - 1000.0) * (1000.0 - 300.0) - (0.0 - 1000.0) * (y - 300.0);
    return s > 0 ? 1 : s < 0 ? -1 : 0;
}

TEST(PeAdapterSlant, ContactsAndSlidesStayOnTheMoversSide) {
    PeObject* pe = PeImport(uint32_t(sizeof(kSlantMesh) - 1), Bytes(kSlantMesh));
    ASSERT_NE(nullptr, pe);
    static const struct {
        float x, y, dx, dy;
    } kCases[] = {
        {500, 300, 0, 1000},  {500, 300, 7, 900}, {150, 200, 333, 977}, {900, 50, -11, 1003},
        {300, 500, 501, 401}, {310, 10, 3, 1500},  {700, 200, 200, 300}, {450, 450, -13, 771},
    };
    // stop 1 gives the contact alone; stop 0 adds the slide along the slanted edge.
    for (uint32_t stop = 0; stop < 2; ++stop) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(testing::Message()
                         << c.x << ", " << c.y << " by " << c.dx << ", " << c.dy << " stop " << stop);
            const MapPlanePos start = Pos(c.x, c.y);
            const float move[2] = {c.dx, c.dy};
            MapPlanePos out[4];
            uint32_t count = 0;
            PeMove(pe, &start, move, stop, 4, &count, out);
            ASSERT_EQ(stop ? 1u : 2u, count);  // every case meets the edge once
            for (uint32_t i = 0; i < count; ++i) {
                // No record may lie beyond the slanted edge, and each record must still be on the
                // mesh for a height query.
                EXPECT_LE(SlantSide(out[i].x, out[i].y), 0) << "record " << i;
                float altitude;
                EXPECT_EQ(1u, PeQueryHeight(pe, &out[i], &altitude)) << "record " << i;
            }
        }
    }
    PeDestroy(pe);
}

// Contacts cut to integers beyond the lower edge, and slides rounded
// beyond the upper one, each put back one unit (MakePeMoveCases.py).
TEST(PeAdapterSlant, PutBacksMatchTheWorkedMoves) {
    static const struct {
        int32_t x, y, dx, dy;
        int32_t contactX, contactY, slideX, slideY;
    } kCases[] = {
#include "PeMoveCases.inc"
    };
    PeObject* pe = PeImport(uint32_t(sizeof(kSlantMesh) - 1), Bytes(kSlantMesh));
    ASSERT_NE(nullptr, pe);
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " by " << c.dx << ", " << c.dy);
        const MapPlanePos start = Pos(float(c.x), float(c.y));
        const float move[2] = {float(c.dx), float(c.dy)};
        MapPlanePos out[4];
        uint32_t count = 0;
        // The same move runs with stop and then without, and the contact must match in both runs.
        PeMove(pe, &start, move, 1, 4, &count, out);
        ASSERT_EQ(1u, count);
        EXPECT_EQ(float(c.contactX), out[0].x);
        EXPECT_EQ(float(c.contactY), out[0].y);
        PeMove(pe, &start, move, 0, 4, &count, out);
        ASSERT_EQ(2u, count);
        EXPECT_EQ(float(c.contactX), out[0].x);
        EXPECT_EQ(float(c.contactY), out[0].y);
        EXPECT_EQ(float(c.slideX), out[1].x);
        EXPECT_EQ(float(c.slideY), out[1].y);
    }
    PeDestroy(pe);
}

// Breadth first through the middles of the shared edges: (100, 50)
// between cells 0 and 1, (150, 100) between cells 1 and 2.
TEST_F(PeAdapter, PathsAreCutToMaxCountAndRefinedOnRequest) {
    // The start lies in cell 0 and the goal in cell 2, so the path must pass through cell 1.
    const MapPlanePos start = Pos(50, 50), goal = Pos(150, 150);
    static const struct {
        const char* name;
        uint32_t refine, maxCount;
        std::vector<std::pair<float, float>> expected;
    } kCases[] = {
        {"whole", 0, 8, {{50, 50}, {100, 50}, {150, 100}, {150, 150}}},
        {"cut", 0, 2, {{50, 50}, {100, 50}}},
        // The refinement drops the middle of the first edge: (50, 50) sees
        // (150, 100) but not the goal past the corner at (100, 100).
        {"refined", 1, 8, {{50, 50}, {150, 100}, {150, 150}}},
        {"refined and cut", 1, 1, {{50, 50}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        MapPlanePos out[8];
        uint32_t count = 99;
        // maxCount keeps the first points counted from the start; refinement is applied before the
        // cut, as "refined and cut" keeps only the start.
        PeFindPath(pe, &start, &goal, c.refine, c.maxCount, &count, out);
        ASSERT_EQ(c.expected.size(), count);
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(c.expected[i].first, out[i].x);
            EXPECT_EQ(c.expected[i].second, out[i].y);
            EXPECT_EQ(0u, out[i].plane);
        }
    }
}

TEST_F(PeAdapter, PathWithAnEndOffTheMeshIsEmpty) {
    MapPlanePos out[8];
    // Either end off the mesh, start or goal, gives an empty path.
    for (const auto& ends : {std::pair{Pos(50, 50), Pos(50, 150)}, std::pair{Pos(50, 150), Pos(50, 50)}}) {
        uint32_t count = 99;
        PeFindPath(pe, &ends.first, &ends.second, 1, 8, &count, out);
        EXPECT_EQ(0u, count);
    }
}

TEST(PeAdapterKit, KitErrorsAreLoggedAndRefuseTheMesh) {
    LogWatch log;
    // One mesh lacks the leading token, one has a cell with only two corners, one has no closing
    // token; each gives its own message, logged once.
    static const char* const kBad[] = {"garbage", "tok cell 5 2 0 0 1 1 end", "tok cell 5 3 0 0 9 0 0 9"};
    for (const char* bad : kBad) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(nullptr, PeImport(uint32_t(strlen(bad)), Bytes(bad)));
    }
    EXPECT_EQ(1, log.Count(L"Path error (NonFatal): mesh data does not begin with 'tok'"));
    EXPECT_EQ(1, log.Count(L"Path error (NonFatal): bad cell in mesh data"));
    EXPECT_EQ(1, log.Count(L"Path error (NonFatal): mesh data ends without 'end'"));
    // The kit goes on: a good mesh loads after the errors.
    PeObject* pe = PeImport(uint32_t(sizeof(kMesh) - 1), Bytes(kMesh));
    ASSERT_NE(nullptr, pe);
    EXPECT_EQ(1u, PeHasMesh(pe));
    PeDestroy(pe);
}

TEST(PeAdapterKit, ImportWithoutDataHasNoMesh) {
    // No data still yields an object, just one without a mesh; a null object also reports no mesh.
    PeObject* pe = PeImport(0, nullptr);
    ASSERT_NE(nullptr, pe);
    EXPECT_EQ(0u, PeHasMesh(pe));
    PeDestroy(pe);
    EXPECT_EQ(0u, PeHasMesh(nullptr));
}

TEST(PeAdapterKit, BloatCopiesOnlyTheBloatedForm) {
    // PeBloat reports success for forms 0 to 2, but only form 2 copies the bytes; the others leave
    // out empty.
    for (uint32_t form = 0; form < 3; ++form) {
        SCOPED_TRACE(form);
        Array<uint8_t> out;
        EXPECT_EQ(1u, PeBloat(form, uint32_t(sizeof(kMesh) - 1), Bytes(kMesh), &out));
        if (form == 2)
            EXPECT_EQ(std::string(kMesh), std::string(reinterpret_cast<const char*>(out.Data()), out.Count()));
        else
            EXPECT_EQ(0u, out.Count());
    }
}

// Every answer without the kit: the folder it is loaded from has none.
class PeWithoutKit : public testing::Test {
protected:
    void SetUp() override {
        wchar_t folder[260];
        PathGetProgramDir(folder, 260);
        // Points the kit lookup at a subfolder that holds no kit.
        PeTestSetKitFolder((std::wstring(folder) + L"NoKitHere\\").c_str());
    }
    // Null returns the lookup to its default folder.
    void TearDown() override { PeTestSetKitFolder(nullptr); }
};

TEST_F(PeWithoutKit, EveryOperationFailsSoft) {
    PeObject* pe = PeImport(uint32_t(sizeof(kMesh) - 1), Bytes(kMesh));
    ASSERT_NE(nullptr, pe);
    EXPECT_EQ(0u, PeHasMesh(pe));
    float altitude = 1234;
    const MapPlanePos a = Pos(50, 50), b = Pos(150, 150);
    EXPECT_EQ(0u, PeQueryHeight(pe, &a, &altitude));
    EXPECT_EQ(0, altitude);
    MapPlanePos out[4];
    uint32_t count = 99;
    PeFindPath(pe, &a, &b, 1, 4, &count, out);
    EXPECT_EQ(0u, count);
    count = 99;
    const float move[2] = {10, 10};
    PeMove(pe, &a, move, 0, 4, &count, out);
    EXPECT_EQ(0u, count);
    PeDestroy(pe);
}

// A folder whose joined path would not fit is not cut to another file's
// path: nothing is loaded.
TEST_F(PeWithoutKit, AFolderTooLongLoadsNothing) {
    LogWatch log;
    wchar_t folder[260];
    PathGetProgramDir(folder, 260);
    // The program's folder padded with "." steps stays the same folder.
    std::wstring padded = folder;
    // 14 is the length of "PathEngine.dll"; padding stops once folder plus file name reaches 262
    // characters, more than a 260-character buffer holds with its NUL. A 100-character folder is
    // padded to 248.
    while (padded.size() + 14 < 262)
        padded += L".\\";
    PeTestSetKitFolder(padded.c_str());
    PeObject* pe = PeImport(uint32_t(sizeof(kMesh) - 1), Bytes(kMesh));
    ASSERT_NE(nullptr, pe);
    EXPECT_EQ(0u, PeHasMesh(pe));
    // The import still returns an object; the long path only costs the mesh and one log line.
    EXPECT_EQ(1, log.Count(L"PeCreate(): the kit's path is too long"));
    PeDestroy(pe);
}

// The map's PathEngine chunk and its facade.
class PeMap : public PathMapTest {
protected:
    // The map carries both the path chunk, with the L map, and the PathEngine chunk, with the mesh
    // text.
    void LoadBoth(const char* mesh) {
        MapFileWriter file = MapMinimalClientFile();
        file.Add(MapTestId(8, 2), PathChunkOf({PathLMap()}).Bytes());
        file.Add(MapTestId(22, 2), std::string(mesh));
        const std::string bytes = file.Bytes();
        MsProgress progress;
        MsProgressInit(&progress, nullptr, nullptr);
        MapRecord* map =
            MapFileLoad(0, L"pe", 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()), &progress);
        ASSERT_TRUE(map);
        MapSetCurrent(map);
    }
    static PeObject* Adapter() {
        // The map record keeps the adapter as an untyped pathEngine pointer.
        return static_cast<PeObject*>(static_cast<MapRecord*>(PropGet(kPropSlotMap))->pathEngine);
    }
    void TearDown() override {
        // The folder is reset first, then the base TearDown clears the current map.
        PeTestSetKitFolder(nullptr);
        PathMapTest::TearDown();
    }
};

TEST_F(PeMap, WithoutTheKitTheChunkLoadsAndThePathMapsAnswer) {
    wchar_t folder[260];
    PathGetProgramDir(folder, 260);
    PeTestSetKitFolder((std::wstring(folder) + L"NoKitHere\\").c_str());
    LoadBoth(kMesh);
    ASSERT_NE(nullptr, Adapter());
    EXPECT_EQ(0u, PeHasMesh(Adapter()));
    // The path maps' own answer round the L's inner corner.
    MapPlanePos out[8];
    uint32_t count = 0;
    MapPlanePos start = PathPos(250, 50), goal = PathPos(50, 250);
    // With no kit mesh the facade answers from the L path map: the inner corner (100, 100) and
    // then the goal, and its points carry a trapezoid.
    MapFindPath(&start, &goal, 1000, 8, &count, out);
    ASSERT_EQ(2u, count);
    EXPECT_NEAR(100, out[0].x, 1e-4);
    EXPECT_NEAR(100, out[0].y, 1e-4);
    EXPECT_NE(nullptr, out[0].trapezoid);
}

TEST_F(PeMap, WithAMeshTheKitAnswersTheFacade) {
    LoadBoth(kMesh);
    ASSERT_EQ(1u, PeHasMesh(Adapter()));
    float altitude = 0, normal[3] = {1, 1, 1};
    // (150, 50) is in cell 1, height 40; the normal comes back as (0, 0, -1), matching heights
    // given as negative up.
    EXPECT_EQ(1u, MapQueryAltitude(PathPos(150, 50), &altitude, 5, normal));
    EXPECT_EQ(-40, altitude);
    EXPECT_EQ(0, normal[0]);
    EXPECT_EQ(0, normal[1]);
    EXPECT_EQ(-1, normal[2]);
    // Off the mesh the altitude is zeroed, and a null normal is accepted.
    EXPECT_EQ(0u, MapQueryAltitude(PathPos(50, 150), &altitude, 5, nullptr));
    EXPECT_EQ(0, altitude);

    MapPlanePos out[8];
    uint32_t count = 0;
    MapPlanePos start = PathPos(50, 50), goal = PathPos(150, 150);
    MapFindPath(&start, &goal, 1000, 8, &count, out);
    // The facade asks for an unrefined path, so its four points match the adapter's "whole" case.
    ASSERT_EQ(4u, count);  // unrefined: through both edge middles
    EXPECT_EQ(100, out[1].x);
    EXPECT_EQ(50, out[1].y);

    const float move[2] = {0, 100};
    // A straight trace stops at the contact on y 100, and count is rewritten from 4 to 1.
    MapTraceMove(&start, move, kPathWalkStraight, 8, &count, out);
    ASSERT_EQ(1u, count);
    EXPECT_EQ(50, out[0].x);
    EXPECT_EQ(100, out[0].y);
}

TEST_F(PeMap, ABadMeshFailsTheLoad) {
    LogWatch log;
    MapFileWriter file = MapMinimalClientFile();
    file.Add(MapTestId(22, 2), std::string("not a mesh"));
    const std::string bytes = file.Bytes();
    MsProgress progress;
    MsProgressInit(&progress, nullptr, nullptr);
    EXPECT_EQ(nullptr, MapFileLoad(0, L"pe", 0, uint32_t(bytes.size()), reinterpret_cast<const uint8_t*>(bytes.data()),
                                   &progress));
    EXPECT_EQ(1, log.Count(L"Path error (NonFatal): mesh data does not begin with 'tok'"));
    // A bad mesh fails the whole map load, and the log names the chunk that failed.
    EXPECT_EQ(1, log.Count(L"chunk 'PathEngine Bloated Data'"));
}
