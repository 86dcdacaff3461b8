#pragma once
#include "File.h"
#include "GrBuild.h"
#include "GrModelLocal.h"
#include "GrTransform.h"
#include "MdlAnim.h"
#include "MdlBuild.h"
#include "MdlFileWriter.h"
#include "MdlTexTestSupport.h"
#include <cstring>
#include <memory>
#include <vector>

// Keys of three or four floats a key, as the working chunk stores them.
inline MdlKeys MdlFloatKeys(const std::vector<uint32_t>& times, const std::vector<float>& values) {
    MdlKeys k;
    k.times = times;
    k.values.resize(values.size() * 4);
    memcpy(k.values.data(), values.data(), k.values.size());
    return k;
}

inline MdlBoneTrack MdlBone(Vec3 pivot, uint32_t flags, const MdlKeys& positions = {},
                            const std::vector<uint32_t>& rotationTimes = {}, const std::vector<float>& rotations = {},
                            const MdlKeys& scales = {}) {
    MdlBoneTrack t;
    t.pivot[0] = pivot.x;
    t.pivot[1] = pivot.y;
    t.pivot[2] = pivot.z;
    t.flags = flags;
    t.positions = positions;
    t.rotationTimes = rotationTimes;
    t.rotations = rotations;
    t.scales = scales;
    return t;
}

// A geometry of one geoset whose palette has room for the bones given, and
// the model data read from the working chunk written from data.
struct MdlPoseModel {
    ModelGeometry g;
    ModelData d;
    std::wstring name;
    int readCode = -1;

    MdlPoseModel(std::wstring modelName, const MdlModelData& data, uint32_t bones) : name(std::move(modelName)) {
        MdlWorkingGeoset geoset;
        geoset.levels[0] = {0, 1, 2};
        geoset.vertexCount = 3;
        geoset.modelCode = 0x0017;  // position, group, normal, one set
        geoset.vertices.assign(3 * 36, 0);
        for (uint32_t b = 0; b < bones; ++b) {
            geoset.groups.push_back(1);
            geoset.palette.push_back(b);
        }
        MdlWorkingGeometry w;
        w.shipped.flags = kMdlGeoGeosets;
        MdlMaterialA a;
        a.stageCount = 1;
        w.shipped.materialsA.push_back(a);
        w.shipped.stagesA.push_back(MdlStageA());
        w.shipped.geosets.Add(MdlWorkingGeosetBytes(geoset));
        w.geosetCount = 1;
        MdlBytes chunk = MdlWorkingGeometryBytes(w);
        g.textures.count = 1;
        EXPECT_EQ(0, ModelReadGeometry(&g, chunk.bytes.data(), chunk.Size()));
        g.textures = {};
        g.builtTextures.Make(1);
        g.builtTextures[0] = GrBuildSolidTextureDefault(0xFF808080);
        g.name = name.c_str();
        MdlBytes bytes = MdlWorkingData(data);
        readCode = ModelReadData(&d, bytes.bytes.data(), bytes.Size());
    }
    ~MdlPoseModel() {
        ModelGeometryDestroy(&g);
        ModelDataDestroy(&d);
    }
    // Row 1 plays from the animation file `a`, read into `anim`; the caller
    // ends it with DropAnimationFile before the model goes.
    void UseAnimationFile(ModelData* anim, const MdlModelData& a) {
        MdlBytes bytes = MdlWorkingData(a);
        EXPECT_EQ(0, ModelReadData(anim, bytes.bytes.data(), bytes.Size()));
        d.animEntries.Make(1);
        d.animEntries[0] = anim;
        d.sequences[1].source = 1;
    }
    void DropAnimationFile(ModelData* anim) {
        d.animEntries.Free();
        ModelDataDestroy(anim);
    }
    // A built instance playing row 0 at time t.
    std::unique_ptr<ModelInstance> Instance(int32_t t = 0, uint32_t creationFlags = 0x20) {
        const float at[3] = {0, 0, 0};
        auto m = std::make_unique<ModelInstance>(&g, &d, at, creationFlags);
        MdlBuildInstance(m.get());
        m->mainSlot = {0, t, 0};
        return m;
    }
};

// Poses on a fresh slot 2 holding the instance's world transform.
inline void MdlPoseOnWorld(ModelInstance* m, float w) {
    GrTransformPush(kGrTransformWorld);
    GrTransformIdentity(kGrTransformWorld);
    ModelLoadWorld(m);
    ModelPose(m, w);
    GrTransformPop(kGrTransformWorld, 1);
}

inline const GrXform* MdlBoneMatrix(const ModelInstance* m, uint32_t k) {
    return GrModelGetPaletteRecord(GrModelFromHandle(m->grModel), k);
}
