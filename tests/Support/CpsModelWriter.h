#pragma once
#include "DdsFileWriter.h"
#include "MdlFileWriter.h"
#include "MdlRiffWriter.h"
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// Model files as the archive keeps them: the shipped stream 0 (whose
// presence is what "the file exists" asks) and the working stream 2.
// madeOfParts: a skeleton whose geometry is combined from parts.
inline std::string CpsTestModel(const std::vector<uint32_t>& linkKeys = {}, float height = 72.0f,
                                uint32_t geometryFlags = 0, bool madeOfParts = false) {
    MdlWorkingGeoset s = MdlTriangleGeoset();
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    w.shipped.flagWord = geometryFlags;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(s));
    w.geosetCount = 1;
    MdlModelData d;
    // Header flag 0x1: a skeleton made of parts.
    d.flags = kMdlDataTracks | (linkKeys.empty() ? 0u : uint32_t(kMdlDataLinks)) | (madeOfParts ? 0x1u : 0u);
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    // Bounds record 0: radius, then the two heights whose difference is
    // the body's height.
    d.bounds = {{0, 36.0f, height, 0.0f}};
    for (uint32_t key : linkKeys) {
        std::vector<uint8_t> link(24, 0);
        memcpy(link.data(), &key, 4);
        d.links.push_back(link);
    }
    MdlBytes bytes = MdlRiffContainer(
        {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

inline std::string CpsTestDds(uint32_t width, uint32_t height, uint32_t levels) {
    return DdsWhiteDxt1(width, height, levels);
}
