#pragma once
#include "GrFvf.h"
#include "MdlFileWriter.h"
#include "MdlFvf.h"
#include "Riff.h"
#include <cstring>
#include <map>
#include <string>
#include <vector>

// A model file container of the given kind holding the chunks given, in
// id order, written through the engine's own chunk writer.
inline MdlBytes MdlRiffContainer(const std::map<uint32_t, MdlBytes>& chunks, uint32_t kind = 2) {
    HRiff riff = RiffCreate(kind);
    for (const auto& [id, bytes] : chunks) {
        Array<uint8_t>* out = RiffBeginChunk(riff, id);
        memcpy(out->Grow(bytes.Size()), bytes.bytes.data(), bytes.Size());
        RiffEndChunk(riff, id);
    }
    Array<uint8_t> all;
    RiffWrite(riff, &all);
    HandleClose(riff);
    MdlBytes b;
    b.Raw(all.Data(), all.Count());
    return b;
}

// A working file's name list: u32 count, then each name.
inline MdlBytes MdlRiffNames(const std::vector<std::wstring>& names) {
    MdlBytes b;
    b.U32(uint32_t(names.size()));
    for (const auto& n : names)
        b.Wide(n.c_str());
    return b;
}

// One triangle of zeroed vertices of model code 0x17 (position, group,
// normal, one coordinate set: 36 bytes each), its one group on bone 0.
inline MdlWorkingGeoset MdlTriangleGeoset(uint32_t material = 0) {
    MdlWorkingGeoset g;
    g.material = material;
    g.levels[0] = {0, 1, 2};
    g.vertexCount = 3;
    g.modelCode = 0x0017;
    g.vertices.assign(3 * 36, 0);
    g.groups = {1};
    g.palette = {0};
    return g;
}

// A whole model file of one upright triangle 40 units wide and 80 high, its
// foot at the origin (z grows downwards), with one sequence and the
// texture "t.dds": a stand-in for a character where only its outline
// matters (shadows).
inline std::string MdlUprightTriangleFile() {
    MdlWorkingGeoset g = MdlTriangleGeoset();
    const float corners[3][3] = {{-20, 0, 0}, {20, 0, 0}, {0, 0, -80}};
    for (int v = 0; v < 3; ++v)
        memcpy(g.vertices.data() + 36 * v, corners[v], sizeof corners[v]);
    MdlWorkingGeometry w;
    w.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA a;
    a.stageCount = 1;
    w.shipped.materialsA.push_back(a);
    w.shipped.stagesA.push_back(MdlStageA());
    w.shipped.geosets.Add(MdlWorkingGeosetBytes(g));
    w.geosetCount = 1;
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, 20, 80, 0}, {1, 40, 0, 0}};
    MdlBytes bytes = MdlRiffContainer(
        {{4000, MdlWorkingGeometryBytes(w)}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({L"t.dds"})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

// A box between the corners lo and hi whose vertices follow one bone, its
// faces' texture coordinates spanning the rectangle uv (u0, v0, u1, v1).
struct MdlBox {
    float lo[3], hi[3];
    uint32_t bone = 0;
    float uv[4] = {0, 0, 1, 1};
};

// Boxes of 24 vertices each (four a face, each face with its own normal) in
// one geoset, one bone group per box, drawn with the file's first texture
// under the light.
inline MdlBytes MdlBoxesGeometry(const std::vector<MdlBox>& boxes) {
    const uint32_t code = kMdlFvfPosition | kMdlFvfGroup | kMdlFvfNormal | kMdlFvfTexcoord0;
    const GrFvf engine = MdlFvfToEngine(code);
    const uint32_t stride = GrFvfStride(engine);
    MdlWorkingGeoset geoset;
    geoset.modelCode = code;
    geoset.vertexCount = uint32_t(24 * boxes.size());
    geoset.vertices.assign(geoset.vertexCount * stride, 0);
    uint32_t v = 0;
    for (uint32_t group = 0; group < boxes.size(); ++group) {
        const MdlBox& box = boxes[group];
        for (uint32_t axis = 0; axis < 3; ++axis)
            for (int side = 0; side < 2; ++side) {
                const uint32_t u = (axis + 1) % 3, w = (axis + 2) % 3;
                for (uint32_t corner = 0; corner < 4; ++corner, ++v) {
                    float p[3], n[3] = {0, 0, 0};
                    p[axis] = side ? box.hi[axis] : box.lo[axis];
                    p[u] = corner & 1 ? box.hi[u] : box.lo[u];
                    p[w] = corner & 2 ? box.hi[w] : box.lo[w];
                    n[axis] = side ? 1.0f : -1.0f;
                    const float uv[2] = {corner & 1 ? box.uv[2] : box.uv[0], corner & 2 ? box.uv[3] : box.uv[1]};
                    uint8_t* at = &geoset.vertices[v * stride];
                    memcpy(at + GrFvfOffset(engine, GR_FVF_POSITION), p, 12);
                    memcpy(at + GrFvfOffset(engine, GR_FVF_MATRIX_INDEX), &group, 4);
                    memcpy(at + GrFvfOffset(engine, GR_FVF_NORMAL), n, 12);
                    memcpy(at + GrFvfOffset(engine, GrFvfTexcoord(0)), uv, 8);
                }
                // Both windings: the box shows whichever way faces are culled.
                const uint16_t b = uint16_t(v - 4);
                for (uint16_t i : {0, 1, 2, 2, 1, 3, 0, 2, 1, 1, 2, 3})
                    geoset.levels[0].push_back(uint16_t(b + i));
            }
        geoset.groups.push_back(1);
        geoset.palette.push_back(box.bone);
    }
    MdlWorkingGeometry g;
    g.shipped.flags = kMdlGeoGeosets;
    MdlMaterialA material;
    material.stageCount = 1;
    g.shipped.materialsA.push_back(material);
    MdlStageA stage;
    stage.flags = 0x0A;  // the file's texture source and lit colour: the texture under the light
    g.shipped.stagesA.push_back(stage);
    g.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    g.geosetCount = 1;
    return MdlWorkingGeometryBytes(g);
}

// One box between the corners lo and hi on bone 0, each face's texture
// coordinates spanning 0 to 1.
inline MdlBytes MdlBoxGeometry(const float (&lo)[3], const float (&hi)[3]) {
    MdlBox box;
    memcpy(box.lo, lo, sizeof box.lo);
    memcpy(box.hi, hi, sizeof box.hi);
    return MdlBoxesGeometry({box});
}
