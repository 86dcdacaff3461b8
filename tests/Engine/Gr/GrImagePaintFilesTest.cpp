/*
 * Writes one grey 4 x 2 image with the DCX, PCX and PSD writers and reads each result back through
 * GrImageRead, which has to recognise the format from the bytes alone.
 */
#include "GrImage.h"
#include "ImgPcx.h"
#include "ImgPsd.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

// DCX, PCX and PSD bytes are recognised by content; a DCX file's pages
// come back as the levels of one image.
TEST(GrImagePaintFiles, ReadsDcxPcxAndPsdByContent) {
    ImgBuffer grey = ImgAlloc(IMG_FORMAT_L_8, {4, 2}, 0);
    // Level k is filled with 10 + k, so the first byte of each read level shows which page it came
    // from.
    for (uint32_t k = 0; k < 3; ++k)
        memset(grey[k], int(10 + k), size_t(ImgCalcLevelBytes(IMG_FORMAT_L_8, {4, 2}, k)));
    struct Case {
        const char* name;
        int (*write)(ImgBuffer, const uint32_t*, ImgFormat, ImgSize, uint32_t, Array<uint8_t>*);
        uint32_t levels;
    } cases[] = {{"dcx", ImgDcxWrite, 3}, {"pcx", ImgPcxWrite, 1}, {"psd", ImgPsdWrite, 1}};
    // Only the DCX case writes three levels; each file must read back with as many levels as were
    // written.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Array<uint8_t> file;
        ASSERT_EQ(1, c.write(grey, nullptr, IMG_FORMAT_L_8, {4, 2}, c.levels, &file));
        ImgBuffer image = nullptr;
        ImgFormat format = IMG_FORMAT_COUNT;
        ImgSize size = {};
        uint32_t levels = 0;
        ASSERT_EQ(1, GrImageRead(file.Count(), file.Data(), &image, nullptr, &format, &size, &levels));
        EXPECT_EQ(IMG_FORMAT_L_8, format);
        EXPECT_EQ(4u, size.width);
        EXPECT_EQ(2u, size.height);
        EXPECT_EQ(c.levels, levels);
        for (uint32_t k = 0; k < levels; ++k)
            EXPECT_EQ(10 + k, image[k][0]) << k;
        GrImageFree(image);
    }
    ImgFree(grey);
}
