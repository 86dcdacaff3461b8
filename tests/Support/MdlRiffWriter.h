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

// One corner of a box's face: each face has four corners of its own, with
// the face's normal and its texture coordinates.
struct MdlBoxCorner {
    float p[3], n[3], uv[2];
};

// The 24 corners of a box (four a face) and its triangles, each face in
// both windings so that the box shows whichever way faces are culled;
// indices count from first.
inline void MdlBoxFaces(const MdlBox& box, uint16_t first, std::vector<MdlBoxCorner>* corners,
                        std::vector<uint16_t>* indices) {
    for (uint32_t axis = 0; axis < 3; ++axis)
        for (int side = 0; side < 2; ++side) {
            const uint32_t u = (axis + 1) % 3, w = (axis + 2) % 3;
            const uint16_t b = uint16_t(first + corners->size());
            for (uint32_t corner = 0; corner < 4; ++corner) {
                MdlBoxCorner c = {};
                c.p[axis] = side ? box.hi[axis] : box.lo[axis];
                c.p[u] = corner & 1 ? box.hi[u] : box.lo[u];
                c.p[w] = corner & 2 ? box.hi[w] : box.lo[w];
                c.n[axis] = side ? 1.0f : -1.0f;
                c.uv[0] = corner & 1 ? box.uv[2] : box.uv[0];
                c.uv[1] = corner & 2 ? box.uv[3] : box.uv[1];
                corners->push_back(c);
            }
            for (uint16_t i : {0, 1, 2, 2, 1, 3, 0, 2, 1, 1, 2, 3})
                indices->push_back(uint16_t(b + i));
        }
}

// The one stage material of the box geometries: the file's first texture
// under the light.
inline void MdlBoxMaterial(std::vector<MdlMaterialA>* materials, std::vector<MdlStageA>* stages) {
    MdlMaterialA material;
    material.stageCount = 1;
    materials->push_back(material);
    MdlStageA stage;
    stage.flags = 0x0A;  // the file's texture source and lit colour: the texture under the light
    stages->push_back(stage);
}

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
        std::vector<MdlBoxCorner> corners;
        MdlBoxFaces(boxes[group], uint16_t(v), &corners, &geoset.levels[0]);
        for (const MdlBoxCorner& c : corners) {
            uint8_t* at = &geoset.vertices[v++ * stride];
            memcpy(at + GrFvfOffset(engine, GR_FVF_POSITION), c.p, 12);
            memcpy(at + GrFvfOffset(engine, GR_FVF_MATRIX_INDEX), &group, 4);
            memcpy(at + GrFvfOffset(engine, GR_FVF_NORMAL), c.n, 12);
            memcpy(at + GrFvfOffset(engine, GrFvfTexcoord(0)), c.uv, 8);
        }
        geoset.groups.push_back(1);
        geoset.palette.push_back(boxes[group].bone);
    }
    MdlWorkingGeometry g;
    g.shipped.flags = kMdlGeoGeosets;
    MdlBoxMaterial(&g.shipped.materialsA, &g.shipped.stagesA);
    g.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
    g.geosetCount = 1;
    return MdlWorkingGeometryBytes(g);
}

// The same boxes as a file ships them (chunk 3000), which the client grows
// into the working geometry when it first loads the file: one geoset, its
// vertices in runs of one bone group per box. A texture slot (1 to 6, 0 for
// none) draws them with the instance's texture in that slot, where it has
// one, in place of the file's first texture.
inline MdlBytes MdlShippedBoxesGeometry(const std::vector<MdlBox>& boxes, uint8_t textureSlot = 0) {
    MdlShippedGeoset geoset;
    geoset.texSets = 1;
    for (const MdlBox& box : boxes) {
        std::vector<MdlBoxCorner> corners;
        MdlBoxFaces(box, uint16_t(geoset.positions.size() / 3), &corners, &geoset.indices);
        for (const MdlBoxCorner& c : corners) {
            geoset.positions.insert(geoset.positions.end(), c.p, c.p + 3);
            geoset.normals.insert(geoset.normals.end(), c.n, c.n + 3);
            geoset.uv.insert(geoset.uv.end(), c.uv, c.uv + 2);
        }
        geoset.groupCounts.push_back(24);
        geoset.groupValues.push_back(1);
        geoset.palette.push_back(uint8_t(box.bone));
    }
    MdlGeometry g;
    g.flags = kMdlGeoGeosets | 0x0001;  // every vertex carries its group, one box or many
    MdlBoxMaterial(&g.materialsA, &g.stagesA);
    if (textureSlot) {
        g.slotFlag = 1;
        g.stagesA[0].slot = textureSlot;
    }
    g.geosets.U32(1).Add(MdlShippedGeosetBytes(geoset));
    return MdlShippedGeometry(g);
}

// A shipped name list (chunks 3003, 3004, 3008, 3009): u32 1, then the
// working list.
inline MdlBytes MdlShippedNames(const std::vector<std::wstring>& names) {
    return MdlBytes().U32(1).Add(MdlRiffNames(names));
}

// A point of a model's pathing outline, in the model's own coordinates:
// flags bit 1 ends a chain (a chain is open: a loop repeats its first
// point), bit 0 marks a lone point; group 0 puts the walls on the ground's
// path map, a group n > 0 on the model's own walkable plane n.
struct MdlOutlinePoint {
    uint8_t group = 0, flags = 0, portal = 0, second = 0;
    float x = 0, y = 0, z = 0;
};

// The outline chunk as shipped (3002), kept as it is in the collision
// stream's 4004: u32 2, u32 count, 16 bytes a point.
inline MdlBytes MdlOutlineChunk(const std::vector<MdlOutlinePoint>& points) {
    MdlBytes b;
    b.U32(2).U32(uint32_t(points.size()));
    for (const MdlOutlinePoint& p : points)
        b.U8(p.group).U8(p.flags).U8(p.portal).U8(p.second).F32(p.x).F32(p.y).F32(p.z);
    return b;
}

// A closed chain round the foot of a box standing on z = 0 (z grows
// downwards): its four corners, then the first again, ending the chain.
inline std::vector<MdlOutlinePoint> MdlBoxFootOutline(const float (&lo)[3], const float (&hi)[3]) {
    std::vector<MdlOutlinePoint> out;
    const float corners[5][2] = {{lo[0], lo[1]}, {hi[0], lo[1]}, {hi[0], hi[1]}, {lo[0], hi[1]}, {lo[0], lo[1]}};
    for (const auto& c : corners) {
        MdlOutlinePoint p;
        p.x = c[0];
        p.y = c[1];
        out.push_back(p);
    }
    out.back().flags = 2;
    return out;
}

// A whole model file of boxes as shipped (container kind 2): the geometry,
// model data of one still bone and one sequence with the bounds given, the
// texture names and, when given, the pathing outline.
inline MdlBytes MdlShippedBoxesFile(const std::vector<MdlBox>& boxes, const std::vector<std::wstring>& textures,
                                    const std::vector<MdlBoundsRecord>& bounds,
                                    const std::vector<MdlOutlinePoint>& outline = {}) {
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack()};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = bounds;
    std::map<uint32_t, MdlBytes> chunks = {
        {3000, MdlShippedBoxesGeometry(boxes)}, {3001, MdlShippedData(d)}, {3003, MdlShippedNames(textures)}};
    if (!outline.empty())
        chunks[3002] = MdlOutlineChunk(outline);
    return MdlRiffContainer(chunks);
}

// One box between the corners lo and hi on bone 0, each face's texture
// coordinates spanning 0 to 1.
inline MdlBytes MdlBoxGeometry(const float (&lo)[3], const float (&hi)[3]) {
    MdlBox box;
    memcpy(box.lo, lo, sizeof box.lo);
    memcpy(box.hi, hi, sizeof box.hi);
    return MdlBoxesGeometry({box});
}
