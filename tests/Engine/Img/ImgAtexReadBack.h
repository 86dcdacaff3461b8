#pragma once
#include "ImgAtex.h"
#include "ImgMem.h"
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>

// Reads a texture file back through the reader into a fresh image; a file
// the probe refuses fails the test and leaves the image null.
struct AtexReadBack {
    ImgBuffer image = nullptr;
    ImgFormat format = IMG_FORMAT_COUNT;
    ImgSize size = {};
    uint32_t levels = 0;
    explicit AtexReadBack(const std::vector<uint8_t>& file) {
        if (!ImgAtexProbe(file.data(), uint32_t(file.size()), &format, &size, &levels)) {
            ADD_FAILURE() << "not a texture file";
            return;
        }
        image = ImgAlloc(format, size, 0);
        ImgAtexRead(file.data(), uint32_t(file.size()), format, size, levels, image, nullptr);
    }
    ~AtexReadBack() { ImgFree(image); }
    AtexReadBack(const AtexReadBack&) = delete;
    AtexReadBack& operator=(const AtexReadBack&) = delete;
    const uint32_t* Words(uint32_t level) const { return reinterpret_cast<const uint32_t*>(image[level]); }
};
