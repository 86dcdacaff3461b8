/*
 * Writes small model files for the per-frame tests and supplies their fixture.
 * MdlFrameGeometryBytes builds the geometry chunk and MdlFrameLinkRow and MdlFrameData build the
 * model data; MdlFrameTest::Write packs them with a texture name table into one RIFF container in
 * the test archive. The fixture resets the model cache, global time, view and wind around each
 * test, because these are shared by all instances.
 */
#pragma once
#include "MdlFrame.h"
#include "MdlPoseSupport.h"
#include "MdlRiffWriter.h"
#include "MdlTestLog.h"
#include <map>
#include <string>

// Model files written into the test's archive for the per-frame calls:
// one geoset (its far flag optional), a visibility action list or none,
// and the model data given.
struct MdlFrameGeometry {
    // Written as the single geoset's marked value.
    bool farGeoset = false;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> actions;  // per list: {type, index}
};

inline MdlBytes MdlFrameGeometryBytes(const MdlFrameGeometry& shape) {
    MdlWorkingGeoset geoset = MdlTriangleGeoset();
    geoset.marked = shape.farGeoset ? 1 : 0;
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    w.geosetCount = 1;
    // An empty actions vector writes no visibility section and leaves its flag clear; otherwise
    // each list is its action count followed by type and index pairs, and visibilityCount is the
    // number of lists.
    if (!shape.actions.empty()) {
        w.shipped.flags |= kMdlGeoVisibility;
        for (const auto& list : shape.actions) {
            w.shipped.visibility.U32(uint32_t(list.size()));
            for (auto [type, index] : list)
                w.shipped.visibility.U32(type).U32(index);
        }
        w.visibilityCount = uint32_t(shape.actions.size());
    }
    return MdlWorkingGeometryBytes(w);
}

inline std::vector<uint8_t> MdlFrameLinkRow(uint32_t key, Vec3 at = {0, 0, 0}) {
    // A 24-byte row: the key in bytes 0-3, the position in bytes 4-15, and zeros after.
    std::vector<uint8_t> row(24, 0);
    memcpy(row.data(), &key, 4);
    memcpy(row.data() + 4, &at, 12);
    return row;
}

// One bone carrying the link rows given, rows 0-100000 (id 1) and
// 200000-300000 (id 2).
inline MdlModelData MdlFrameData(const std::vector<std::vector<uint8_t>>& links = {}) {
    MdlModelData d;
    // The links flag is set only when rows are given, and the bone's second argument carries the
    // row count shifted left by 8.
    d.flags = kMdlDataTracks | (links.empty() ? 0u : uint32_t(kMdlDataLinks));
    d.tracks = {MdlBone({0, 0, 0}, uint32_t(links.size()) << 8)};
    d.sequences = {{0, 1, 0, 100000}, {0, 2, 200000, 300000}};
    d.links = links;
    return d;
}

class MdlFrameTest : public MdlTexTest {
protected:
    explicit MdlFrameTest(const wchar_t* name) : MdlTexTest(name) {}
    void SetUp() override {
        MdlTexTest::SetUp();
        ModelCacheSetKeep(0);
        ModelSetGlobalTime(0);
        ModelViewChanged(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        ModelSetGlobalTime(0);
        // Wind and global time are global state, so they are put back before the next test runs.
        ModelSetWind(Vec3{0, 0, 0});
        ModelCacheSetKeep(0);
        ModelCacheFlush();
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    void Write(const wchar_t* name, const MdlModelData& data, const MdlFrameGeometry& geometry = {},
               const std::vector<std::wstring>& names = {}) {
        // Chunk 4000 is the geometry, 4001 the model data and 4005 a single texture name; 4006 is
        // added only when names are passed.
        std::map<uint32_t, MdlBytes> chunks = {
            {4000, MdlFrameGeometryBytes(geometry)}, {4001, MdlWorkingData(data)}, {4005, MdlRiffNames({L"t.dds"})}};
        if (!names.empty())
            chunks[4006] = MdlRiffNames(names);
        MdlBytes bytes = MdlRiffContainer(chunks);
        Make(name, std::string(bytes.bytes.begin(), bytes.bytes.end()));
    }
    HModel Create(const wchar_t* name, Vec3 at = {0, 0, 0}, uint32_t flags = 0x20) {
        MdlTestLog quiet;
        return ModelCreate(Path(name).c_str(), at, flags, nullptr);
    }
    static bool PartShown(HGrModel model, uint32_t part) {
        // A part counts as shown when its enabled field is non-zero.
        return GrModelFromHandle(model)->parts[part].enabled != 0;
    }
};
