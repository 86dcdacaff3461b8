/*
 * Helpers shared by the material and model tests: Texture fills a 4 x 4 RGB 565 image and makes a
 * texture of it, and Handles passes each handle back unchanged while recording the non-null ones,
 * so CloseAll can also empty it early.
 */
#pragma once
#include "GrImage.h"
#include "GrTex2d.h"
#include "GrTexCube.h"
#include "Handle.h"
#include <cstring>
#include <vector>

namespace GrMatTest {

// A ready 4 x 4 texture; flags as GrTextureCreate takes them.
inline HGrTexture Texture(uint32_t flags = 0) {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_RGB_565, {4, 4}, 1, nullptr);
    // 32 bytes cover the whole level: 16 pixels at two bytes each.
    memset(image[0], 0x11, 32);
    return GrTextureCreate(image, IMG_FORMAT_RGB_565, {4, 4}, 1, flags | 0x1);
}

inline HGrTexture Cube() {
    ImgBuffer faces[6];
    for (ImgBuffer& face : faces) {
        face = GrImageAlloc(IMG_FORMAT_DXT1, {4, 4}, 0, nullptr);
        memset(face[0], 0, 8);
    }
    return GrTextureCubeCreate(faces, IMG_FORMAT_DXT1, {4, 4}, 1, 1);
}

// Handles closed when the test ends, last first.
struct Handles {
    std::vector<HHandle> list;
    HHandle operator()(HHandle h) {
        if (h)
            list.push_back(h);
        return h;
    }
    void CloseAll() {
        for (size_t i = list.size(); i-- > 0;)
            HandleClose(list[i]);
        list.clear();
    }
    ~Handles() { CloseAll(); }
};

}  // namespace GrMatTest
