#pragma once
#include "FrModel.h"
#include "GrId.h"
#include "GrMaterial.h"
#include "Handle.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>

// Shader ids come from one process-wide table whose freed ids are handed
// out again last freed first, so the ids that shaders get depend on what
// the process drew before. Drawing that only looks right for one order of
// ids shows up in whichever test happens to run after the one that left
// them so. This leaves `count` freed ids on top of the table, highest on
// top: the shaders made next take falling ids, the later one the lower id.
inline void GrTestStackFallingShaderIds(uint32_t count) {
    HGrTexture texture = FrModelBuildPatternTexture(0xFFFFFFFFu, ~0u);
    ASSERT_TRUE(texture);
    // Transforms that no real material uses make keys of their own, so
    // every material here interns a shader nobody else holds.
    std::vector<uint32_t> ids;
    std::vector<HGrMaterial> materials;
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t op = 3, stageFlags = 0x800;
        const int32_t coordSet = 0, transform = int32_t(7000 + k);
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, &stageFlags, &coordSet, &transform, 0x3e0, 0);
        ASSERT_TRUE(material);
        GrMaterialInfo info = {};
        GrMaterialGetInfo(material, &info);
        materials.push_back(material);
        ids.push_back(info.shaderId);
    }
    HandleClose(texture);
    // Freed lowest first, so the highest is handed out first.
    std::vector<uint32_t> order(count);
    for (uint32_t k = 0; k < count; ++k)
        order[k] = k;
    std::sort(order.begin(), order.end(), [&ids](uint32_t a, uint32_t b) { return ids[a] < ids[b]; });
    for (uint32_t k : order) {
        HandleClose(materials[k]);
        EXPECT_FALSE(GrIdIsLive(kGrIdShader, ids[k])) << "shader " << ids[k] << " is held elsewhere";
    }
}
