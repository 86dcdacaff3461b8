#pragma once
#include "FrLocal.h"
#include "GrDdi.h"
#include "GrMaterial.h"
#include "GrModelLocal.h"
#include <gtest/gtest.h>
#include <vector>

namespace CtlTest {

// The colour of a flat model's one texture, as the back end reads its
// first texel.
inline uint32_t SolidColourOf(HHandle model) {
    GrModel* m = GrModelFromHandle(model);
    EXPECT_EQ(1u, m->parts.Count());
    GrMaterialInfo info = {};
    GrMaterialGetInfo(m->parts[0].material, &info);
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    DdiMaterialGetTextureIds(info.textureSetId, &count, &ids);
    EXPECT_EQ(1u, count);
    if (count != 1)
        return 0;
    uint32_t pixels[16] = {};
    GrDdiGetCallbacks()->textureBlt(ids[0], pixels, IMG_FORMAT_ARGB_8888, 16, 0);
    return pixels[0];
}

// The colours of the flat models in one layer of a frame, in order.
inline std::vector<uint32_t> LayerColours(HFrame f, uint32_t layer) {
    std::vector<uint32_t> out;
    for (HHandle model : FrGetRecord(f)->content.layers[layer])
        out.push_back(SolidColourOf(model));
    return out;
}

}  // namespace CtlTest

namespace CtlTest {

// The texture keeps each channel to within one step.
inline void ExpectColoursNear(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int(want[i] >> shift & 0xff), b = int(got[i] >> shift & 0xff);
            EXPECT_LE(a > b ? a - b : b - a, 1) << std::hex << want[i] << " " << got[i];
        }
}

}  // namespace CtlTest
