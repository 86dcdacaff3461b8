/*
 * The back end's per-model callbacks: each resolves the id to its model, reads the part's records
 * through GrModelGetPartTransforms (which applies a pending palette update first) or the model's
 * bump or texture transforms, and converts them into one of the static output arrays below,
 * handing back a pointer into it. Because the arrays are shared and reused, the caller must use or
 * copy an output before the same callback runs again.
 */
#include "EdError.h"
#include "GrModelLocal.h"
#include "GrView.h"
#include "GrViewLocal.h"
#include <cstring>

// Output arrays of the callbacks: they grow as needed and keep their
// storage, so that a steady frame allocates nothing. Each stays valid until
// its callback runs again.
struct Plane4 {
    float v[4];
};
struct Matrix4 {
    float m[4][4];
};
struct Matrix12 {
    float v[12];
};
static Array<Plane4> s_depthPlanes{16};
static Array<Matrix4> s_deviceMatrices{64};
static Array<Matrix12> s_partMatrices{64};
static Array<Plane4> s_bumpMatrices{64};
static Array<Matrix4> s_textureMatrices{64};

static GrModel* ModelOf(uint32_t modelId) { return static_cast<GrModel*>(GrIdDeref(kGrIdModel, modelId)); }

// Grows an output array to at least count entries; what lay there stays.
template <class T>
static void Reserve(Array<T>* array, uint32_t count) {
    // Grows only by the shortfall and never shrinks, so entries past this call's count, and
    // entries the loops skip, keep what earlier calls wrote.
    if (array->count < count)
        array->Grow(count - array->count);
}

uint32_t DdiGetModelTag(uint32_t modelId) { return ModelOf(modelId)->tag; }

uint32_t DdiGetPartDepthPlanes(uint32_t viewId, uint32_t modelId, uint32_t part, const float (**planes)[4]) {
    ASSERT(planes);
    auto* view = static_cast<GrView*>(GrIdDeref(kGrIdView, viewId));
    uint32_t count;
    const GrXform* records;
    GrModelGetPartTransforms(ModelOf(modelId), part, &count, &records);
    GrXform clip;
    // Row 2 of projection times view is a plane in world space; the loop below re-expresses it in
    // each record's local space.
    GrMatrixMultiply(&clip, &view->projection, &view->view);
    const float* d = clip.m[2];
    Reserve(&s_depthPlanes, count);
    for (uint32_t i = 0; i < count; ++i) {
        const float(*t)[4] = records[i].m;
        float* out = s_depthPlanes[i].v;
        for (int c = 0; c < 4; ++c)
            out[c] = d[0] * t[0][c] + d[1] * t[1][c] + d[2] * t[2][c];
        out[3] += d[3];
    }
    *planes = reinterpret_cast<const float(*)[4]>(s_depthPlanes.data);
    return count;
}

uint32_t DdiGetPartTransforms(uint32_t modelId, uint32_t part, const GrXform** records) {
    ASSERT(records);
    uint32_t count;
    GrModelGetPartTransforms(ModelOf(modelId), part, &count, records);
    return count;
}

void DdiGetPartDeviceMatrices(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[4][4]) {
    ASSERT(count && matrices);
    const GrXform* records;
    GrModelGetPartTransforms(ModelOf(modelId), part, count, &records);
    // Every record converts to a device matrix, one per group record or extra, in record order.
    Reserve(&s_deviceMatrices, *count);
    for (uint32_t i = 0; i < *count; ++i)
        GrXformToDeviceMatrix(&records[i], s_deviceMatrices[i].m);
    *matrices = reinterpret_cast<const float(*)[4][4]>(s_deviceMatrices.data);
}

void DdiGetPartMatrices(uint32_t modelId, uint32_t part, uint32_t* count, const float (**matrices)[12]) {
    ASSERT(count && matrices);
    const GrXform* records;
    GrModelGetPartTransforms(ModelOf(modelId), part, count, &records);
    Reserve(&s_partMatrices, *count);
    // Copies the record's first 12 floats (three rows of four) unchanged; the flags stay behind.
    for (uint32_t i = 0; i < *count; ++i)
        memcpy(s_partMatrices[i].v, records[i].m, sizeof(Matrix12));
    *matrices = reinterpret_cast<const float(*)[12]>(s_partMatrices.data);
}

void DdiGetBumpMatrices(uint32_t modelId, uint32_t count, const int32_t* stageValues, const float (**matrices)[4]) {
    ASSERT((stageValues || !count) && matrices);
    const GrModel* model = ModelOf(modelId);
    Reserve(&s_bumpMatrices, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (stageValues[i] == -1)
            continue;
        // Only the low byte counts: a stage value of 0x105 picks bump transform 5.
        uint32_t index = uint32_t(stageValues[i]) & 0xFF;
        ASSERT(index < model->bumpTransforms.count);
        const float(*m)[4] = model->bumpTransforms[index].m;
        float* out = s_bumpMatrices[i].v;
        out[0] = m[0][0];
        out[1] = m[1][0];
        out[2] = m[0][1];
        out[3] = m[1][1];
    }
    *matrices = reinterpret_cast<const float(*)[4]>(s_bumpMatrices.data);
}

void DdiGetTextureMatrices(uint32_t modelId, uint32_t count, const int32_t* stageValues, const uint32_t* flags3d,
                           const float (**matrices)[4][4]) {
    ASSERT((stageValues || !count) && (flags3d || !count) && matrices);
    const GrModel* model = ModelOf(modelId);
    Reserve(&s_textureMatrices, count);
    for (uint32_t i = 0; i < count; ++i) {
        if (stageValues[i] == -1)
            continue;
        uint32_t index = uint32_t(stageValues[i]) & 0xFF;
        ASSERT(index < model->textureTransforms.count);
        // The stage's 3-D flag chooses the full device form; otherwise the same record goes
        // through the 2-D texture conversion.
        if (flags3d[i])
            GrXformToDeviceMatrix(&model->textureTransforms[index], s_textureMatrices[i].m);
        else
            GrXformToDeviceTexMatrix(&model->textureTransforms[index], s_textureMatrices[i].m);
    }
    *matrices = reinterpret_cast<const float(*)[4][4]>(s_textureMatrices.data);
}
