/*
 * Tests the Direct3D 9 texture layer. It covers creating textures from data served through the
 * fixture's callbacks, uploading every mip level and cube face, and choosing formats. It also
 * covers trimming and restoring detail under a memory budget, render-target textures driven by
 * device packets, and the asserts on bad arguments. Dx9Tex refills s_data with 70 default entries
 * before each test and routes the texture callbacks to it, so an id is an index into s_data and a
 * test describes a texture by editing its entry before the first bind. Textures appear when bound
 * through Bind or requested by packet, and Find reads their record back. The budget tests work on
 * bare Dx9Texture records linked into a set by hand.
 */
#include "Dx9DeviceFixture.h"
#include "Dx9BufferLocal.h"
#include "Dx9TextureLocal.h"
#include "GrId.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Texture data as the layer would describe it, by id.
struct Data {
    // Tests use kind 2 for cube textures, which are then filled through textureCubeBlt.
    uint32_t kind = 0;
    uint32_t width = 8, height = 8, levels = 1, flags = 0;
    std::vector<uint32_t> formats = {IMG_FORMAT_ARGB_8888};
    // Counts textureDropImage calls for this id.
    uint32_t drops = 0;
    bool cursorAlpha = false;  // alpha 0x7F left of x = 16, 0x80 from there
};
// Arguments of the last textureBltImage call, plus the number of calls so far.
struct BltImage {
    uint32_t id, format, levels;
    ImgPoint point;
    ImgSize size;
    ImgRect rect;
    uint32_t calls;
};
BltImage s_bltImage;
std::vector<Data> s_data;

// Texel (x, y) of level l as ARGB: a pattern no two texels share.
uint32_t Texel(uint32_t id, uint32_t level, uint32_t x, uint32_t y) {
    // Example: Texel(5, 2, 3, 1) = 0xFF000000 | 0x50000 | 0x2000 | 0x40 | 3 = 0xFF052043. Fields
    // stay apart while x and y are below 64 and the level below 16.
    return 0xFF000000u | id << 16 | level << 12 | y << 6 | x;
}

class Dx9Tex : public Dx9DeviceFixture {
protected:
    void SetUp() override {
        Dx9DeviceFixture::SetUp();
        // textureExists answers for ids below 70, which matches this size.
        s_data.assign(70, {});
        s_bltImage = {};
        callbacks.textureGetKind = [](uint32_t id) -> uint32_t { return s_data[id].kind; };
        callbacks.textureGetInfo = [](uint32_t id, ImgSize* size, uint32_t* levels, uint32_t* flags) {
            *size = {s_data[id].width, s_data[id].height};
            *levels = s_data[id].levels;
            *flags = s_data[id].flags;
        };
        callbacks.textureGetFormat = [](uint32_t id, uint32_t n, uint32_t* format, uint32_t* bits) -> uint32_t {
            // Past the end of the candidate list, the callback answers 0 with format 23 and no
            // bits.
            if (n >= s_data[id].formats.size()) {
                *format = 23;
                *bits = 0;
                return 0;
            }
            *format = s_data[id].formats[n];
            *bits = *format == IMG_FORMAT_RGB_888 ? 24 : *format <= 1 ? 32 : 16;
            return 1;
        };
        callbacks.textureBlt = [](uint32_t id, void* bits, uint32_t format, uint32_t pitch, uint32_t level) {
            if (format != IMG_FORMAT_ARGB_8888)
                return;  // the tests read back ARGB textures only
            // Levels halve each side and stop at 1, so a 16x8 texture at level 4 is 1x1.
            uint32_t w = std::max(s_data[id].width >> level, 1u), h = std::max(s_data[id].height >> level, 1u);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t texel = Texel(id, level, x, y);
                    if (s_data[id].cursorAlpha)
                        texel = (texel & 0xFFFFFF) | (x < 16 ? 0x7Fu : 0x80u) << 24;
                    memcpy(static_cast<uint8_t*>(bits) + y * pitch + 4 * x, &texel, 4);
                }
        };
        // Writes 0xFF00FF00 over the rectangle of level 0.
        callbacks.textureBltImage = [](uint32_t id, uint8_t** levels, uint32_t format, ImgPoint point, ImgSize size,
                                       ImgRect rect, uint32_t count) {
            // The whole record is reassigned, so the call count is carried over as calls + 1.
            s_bltImage = {id, format, count, point, size, rect, s_bltImage.calls + 1};
            for (uint32_t y = rect.y0; y < rect.y1; ++y)
                for (uint32_t x = rect.x0; x < rect.x1; ++x) {
                    uint32_t green = 0xFF00FF00u;
                    // Level 0 rows are packed, size.width texels apart.
                    memcpy(levels[0] + (y * size.width + x) * 4, &green, 4);
                }
        };
        callbacks.textureCubeBlt = [](uint32_t id, uint32_t face, void* bits, uint32_t, uint32_t pitch, uint32_t level) {
            uint32_t w = std::max(s_data[id].width >> level, 1u);
            // Cube faces are square, so the width serves as the height too.
            for (uint32_t y = 0; y < w; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    // The XOR with face << 20 makes the six faces differ at the same texel.
                    uint32_t texel = Texel(id, level, x, y) ^ face << 20;
                    memcpy(static_cast<uint8_t*>(bits) + y * pitch + 4 * x, &texel, 4);
                }
        };
        callbacks.textureDropImage = [](uint32_t id) { ++s_data[id].drops; };
        callbacks.textureExists = [](uint32_t id) -> uint32_t { return id < s_data.size(); };
        ASSERT_TRUE(Make());
    }
    Dx9Texture* Find(uint32_t id) { return Dx9TextureFind(device, id); }
    // Binds id to stage 0 so it is created and counted, then unbinds it so the stages are left
    // empty.
    void Bind(uint32_t id, float priority) {
        uint32_t ids[1] = {id};
        Dx9SetStageTextures(device, 1, ids, priority);
        Dx9UnbindStageTextures(device);
    }
};

TEST(Dx9TextureSize, MipChainsCountAThirdMore) {
    // Expected bytes are the top level's size at the given detail, times 4/3, rounded down. For
    // example, 256x256 at 32 bits is 262144 bytes, giving 349525, and detail 1 halves both sides
    // to 65536, giving 87381. With one level, detail 3 changes nothing. At detail 4, 1024x8
    // becomes 64x1 because the height stops at 1: that is 128 bytes, giving 170.
    static const struct {
        uint32_t width, height, bits, levels, detail, bytes;
    } kCases[] = {
        {256, 256, 32, 9, 0, 349525}, {256, 256, 32, 9, 1, 87381}, {256, 256, 32, 1, 3, 262144},
        {4, 4, 4, 3, 0, 10},          {1024, 8, 16, 11, 4, 64 * 1 * 2 * 4 / 3},
    };
    for (const auto& c : kCases) {
        // The trace tag is width * 1000 + detail, for example 256001.
        SCOPED_TRACE(c.width * 1000 + c.detail);
        EXPECT_EQ(c.bytes, Dx9TextureBytes(c.width, c.height, c.bits, c.levels, c.detail));
    }
}

// The budget on records alone: no Direct3D object is needed to trim.
class Dx9TextureBudgetTest : public testing::Test {
protected:
    Dx9Device device = {};
    Dx9TextureSet* set = nullptr;
    std::vector<Dx9Texture*> made;

    void SetUp() override {
        // Records stamped with frame 1000 count as used in the current frame; one stamped 999
        // below is never trimmed.
        device.frameCounter = 1000;
        set = Dx9TextureGetSet(&device);
    }
    void TearDown() override {
        for (Dx9Texture* t : made)
            delete t;
        delete set;
    }
    Dx9Texture* Add(uint32_t detail, float priority, uint32_t flags = 0, uint32_t managed = 1) {
        auto* t = new Dx9Texture{};
        t->width = t->height = 256;
        t->bits = 32;
        t->levels = 9;
        t->detail = detail;
        t->flags = flags;
        t->managed = managed;
        t->priority = priority;
        t->countedFrame = device.frameCounter;
        t->bytes = Dx9TextureBytes(256, 256, 32, 9, detail);
        // Records more detailed than the set's level are counted in aboveDevice.
        if (detail > set->detail)
            ++set->aboveDevice;
        ListLinkConstruct(&t->link, offsetof(Dx9Texture, link));
        ListInsert(&set->list, t, kListBefore, nullptr);
        made.push_back(t);
        return t;
    }
};

TEST_F(Dx9TextureBudgetTest, TrimsTheLowestDetailFirstAndTheFarthestAmongThem) {
    Dx9Texture* near0 = Add(0, 10.0f);
    Dx9Texture* far0 = Add(0, 30.0f);
    Dx9Texture* one = Add(1, 50.0f);
    // Over by one byte: one trim is enough, and it takes the farther level-0 one.
    set->budget = 349525 * 2 + 87381 - 1;
    uint64_t used = Dx9TextureBudget(&device, 0, 349525 * 2 + 87381);
    // Of the two at detail 0, the one with priority 30 is trimmed: a larger priority value counts
    // as farther.
    EXPECT_EQ(1u, far0->detail);
    EXPECT_EQ(0u, near0->detail);
    EXPECT_EQ(1u, one->detail);
    // Use drops by 349525 - 87381, to 349525 + 87381 * 2.
    EXPECT_EQ(uint64_t(349525 + 87381 * 2), used);
    // The frame of the overflow is kept, and the restore rule below counts quiet frames from it.
    EXPECT_EQ(1000u, set->lastOverflow);
    // Far over: four trims at most, lowest level and farthest first.
    device.frameCounter = 1001;
    // Restamped so all three still count as used in the new frame.
    for (Dx9Texture* t : made)
        t->countedFrame = 1001;
    set->budget = 1;
    Dx9TextureBudget(&device, 0, 349525 + 87381 * 2);
    // Each candidate once: three trims, the one at 0 first.
    EXPECT_EQ(1u, near0->detail);
    EXPECT_EQ(2u, far0->detail);
    EXPECT_EQ(2u, one->detail);
}

TEST_F(Dx9TextureBudgetTest, TexturesOutsideTheRulesAreNeverTrimmed) {
    Dx9Texture* full = Add(0, 1.0f, 0x10);
    Dx9Texture* kept = Add(0, 1.0f, 0x20);
    Dx9Texture* target = Add(0, 1.0f, 0, 0);
    Dx9Texture* old = Add(0, 1.0f);
    // Counted in frame 999, not in the current 1000.
    old->countedFrame = 999;
    // Detail 8 of a 9-level chain is the last level, so there is nothing left to drop.
    Dx9Texture* smallest = Add(8, 1.0f);
    set->budget = 1000;
    // Far over a budget of 1000, yet no rule-breaking record is touched.
    Dx9TextureBudget(&device, 0, 5000000);
    for (Dx9Texture* t : {full, kept, target, old})
        EXPECT_EQ(0u, t->detail);
    EXPECT_EQ(8u, smallest->detail);
}

TEST_F(Dx9TextureBudgetTest, NothingHappensWhenTargetsFillSevenEighths) {
    Dx9Texture* t = Add(0, 1.0f);
    set->budget = 8000000;
    // Targets of 7000000 are exactly 7/8 of 8000000, and that alone stops trimming.
    Dx9TextureBudget(&device, 7000000, 5000000);
    EXPECT_EQ(0u, t->detail);
    // A zero budget trims nothing either.
    set->budget = 0;
    Dx9TextureBudget(&device, 0, 5000000);
    EXPECT_EQ(0u, t->detail);
}

TEST_F(Dx9TextureBudgetTest, RestoresOneTextureAfterSixHundredQuietFrames) {
    Dx9Texture* a = Add(2, 5.0f);
    Dx9Texture* b = Add(2, 1.0f);
    set->lastOverflow = 400;  // frame 1000: exactly 600 frames
    set->budget = uint64_t(4095) << 20;  // 64-bit sums
    Dx9TextureBudget(&device, 0, a->bytes + b->bytes);
    EXPECT_EQ(2u, a->detail);
    EXPECT_EQ(2u, b->detail);
    set->lastOverflow = 399;
    Dx9TextureBudget(&device, 0, a->bytes + b->bytes);
    EXPECT_EQ(2u, a->detail);
    EXPECT_EQ(1u, b->detail);  // the nearer one, and only one
    // Without a megabyte to spare nothing comes back.
    set->budget = 1048576 + a->bytes + b->bytes;
    Dx9TextureBudget(&device, 0, a->bytes + b->bytes);
    EXPECT_EQ(2u, a->detail);
}

TEST_F(Dx9Tex, FormatsFollowTheDeviceAndSkipWhatWineRefuses) {
    Dx9TextureSet* set = device->textures;
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->textureMask & 1u << IMG_FORMAT_ARGB_8888);
    EXPECT_FALSE(set->textureMask & 1u << IMG_FORMAT_RGB_888);  // NOTAVAILABLE is no assertion
    EXPECT_FALSE(set->textureMask & 1u << IMG_FORMAT_AL_8);
    // Where ARGB targets exist, caps bits 0x80000 and 0x100000 are set alongside.
    if (set->targetMask & 1u << IMG_FORMAT_ARGB_8888) {
        EXPECT_TRUE(device->adapter.capsFlags & 0x80000);
        EXPECT_TRUE(device->adapter.capsFlags & 0x100000);
    }
    // Querying again after these compatibility flags drops ARGB and XRGB textures, every target
    // format and caps bit 0x80000.
    device->adapter.compatFlags |= 0x8000 | 0x1000;
    Dx9QueryTextureFormats(device);
    EXPECT_FALSE(set->textureMask & 1u << IMG_FORMAT_ARGB_8888);
    EXPECT_FALSE(set->textureMask & 1u << IMG_FORMAT_XRGB_8888);
    EXPECT_EQ(0u, set->targetMask);
    EXPECT_FALSE(device->adapter.capsFlags & 0x80000);
}

TEST_F(Dx9Tex, ACandidateWineRefusesGivesWayToTheNext) {
    s_data[3].formats = {IMG_FORMAT_RGB_888, IMG_FORMAT_ARGB_8888};
    // RGB_888 is not in the texture mask, so the first candidate is passed over.
    Bind(3, 1.0f);
    ASSERT_TRUE(Find(3));
    EXPECT_EQ(uint32_t(IMG_FORMAT_ARGB_8888), Find(3)->format);
    EXPECT_EQ(32u, Find(3)->bits);
}

TEST_F(Dx9Tex, FormatsWithoutADirect3DFormatGetThePlaceholder) {
    for (uint32_t format : {IMG_FORMAT_AL_8, IMG_FORMAT_P_8, IMG_FORMAT_DXTA}) {
        SCOPED_TRACE(format);
        // Each format gets its own id, so every bind creates a new record.
        uint32_t id = 10 + format;
        s_data[id].formats = {format};
        s_data[id].width = s_data[id].height = 64;
        Bind(id, 1.0f);
        Dx9Texture* t = Find(id);
        ASSERT_TRUE(t && t->texture);
        D3DSURFACE_DESC desc = {};
        static_cast<IDirect3DTexture9*>(t->texture)->GetLevelDesc(0, &desc);
        // Whatever the source size, the placeholder is a one-level 4x4 A4R4G4B4 texture.
        EXPECT_EQ(D3DFMT_A4R4G4B4, desc.Format);
        EXPECT_EQ(4u, desc.Width);
        EXPECT_EQ(4u, desc.Height);
        EXPECT_EQ(1u, t->texture->GetLevelCount());
    }
}

TEST_F(Dx9Tex, EveryLevelIsUploadedPixelForPixel) {
    s_data[5].width = 16;
    s_data[5].height = 8;
    s_data[5].levels = 5;
    s_data[5].flags = 0x20000;
    Bind(5, 1.0f);
    Dx9Texture* t = Find(5);
    ASSERT_TRUE(t && t->texture);
    auto* texture = static_cast<IDirect3DTexture9*>(t->texture);
    // Level 4 of 16x8 is 1x1. Each texel must equal the pattern for its id, level and position.
    for (uint32_t level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY)));
        uint32_t w = std::max(16u >> level, 1u), h = std::max(8u >> level, 1u);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) {
                uint32_t texel;
                memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
                wrong += texel != Texel(5, level, x, y);
            }
        texture->UnlockRect(level);
        EXPECT_EQ(0u, wrong);
    }
    // The source image is dropped once, after the upload.
    EXPECT_EQ(1u, s_data[5].drops);
    ASSERT_FALSE(resident.empty());
    // The fixture's resident list ends with this texture.
    EXPECT_EQ(uint32_t(kGrIdTexture), resident.back().type);
    EXPECT_EQ(5u, resident.back().id);
}

TEST_F(Dx9Tex, ACubeIsUploadedFaceByFace) {
    s_data[6].kind = 2;
    s_data[6].width = 8;
    s_data[6].levels = 4;
    Bind(6, 1.0f);
    Dx9Texture* t = Find(6);
    ASSERT_TRUE(t && t->texture);
    // Caps bit 0x1 decides whether the cube keeps its mips; the last cube test clears it and gets
    // one level.
    uint32_t levels = (device->adapter.capsFlags & 0x1) ? 4 : 1;
    EXPECT_EQ(levels, t->texture->GetLevelCount());
    auto* cube = static_cast<IDirect3DCubeTexture9*>(t->texture);
    for (uint32_t face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY)));
        uint32_t texel;
        // Reads texel (5, 3) of level 0 on each face.
        memcpy(&texel, static_cast<uint8_t*>(locked.pBits) + 3 * locked.Pitch + 4 * 5, 4);
        cube->UnlockRect(D3DCUBEMAP_FACES(face), 0);
        EXPECT_EQ(Texel(6, 0, 5, 3) ^ face << 20, texel);
    }
}

TEST_F(Dx9Tex, TwoBindingsInAFrameKeepTheNearerPriorityAndCountOnce) {
    s_data[7].width = s_data[7].height = 256;
    s_data[7].levels = 9;
    device->textureBytes = 0;
    Bind(7, 30.0f);
    // The second bind in the same frame keeps the lower priority value 10 and does not count the
    // bytes again, so 349525 is counted once.
    Bind(7, 10.0f);
    Dx9Texture* t = Find(7);
    ASSERT_TRUE(t);
    EXPECT_EQ(10.0f, t->priority);
    EXPECT_EQ(349525u, device->textureBytes);
}

TEST_F(Dx9Tex, RequestedBitsNameTextureIds) {
    struct {
        GrPacketWantedRecord record;
        uint32_t words[3];
    } packet = {{{sizeof packet, kGrPacketWantedTextures}, 3}, {0x4, 0, 0x1}};  // ids 2 and 64
    Bind(2, 5.0f);
    // A frame later, so both stamps show the request counted the textures.
    device->frameCounter += 1;
    EXPECT_EQ(kGrResultDone, Dx9TexturesRequest(device, &packet.record.header));
    ASSERT_TRUE(Find(2) && Find(64));
    EXPECT_EQ(nullptr, Find(1));
    EXPECT_EQ(5.0f, Find(2)->priority);  // the request leaves the priority
    EXPECT_EQ(device->frameCounter, Find(64)->countedFrame);
    EXPECT_EQ(device->frameCounter, Find(2)->countedFrame);
}

TEST_F(Dx9Tex, StagesUnbindFromTheTopAndSetOnlyWhatChanged) {
    uint32_t three[3] = {1, 2, 3};
    Dx9SetStageTextures(device, 3, three, 1.0f);
    IDirect3DBaseTexture9* bound = nullptr;
    // Stage 2 holds texture 3.
    device->d3dDevice->GetTexture(2, &bound);
    EXPECT_EQ(Find(3)->texture, bound);
    // GetTexture adds a reference, which is released here.
    if (bound)
        bound->Release();
    uint32_t one[1] = {1};
    // Setting a single stage unbinds the stages above it, and stage 1 reads back as kGrIdNone.
    Dx9SetStageTextures(device, 1, one, 1.0f);
    device->d3dDevice->GetTexture(2, &bound);
    EXPECT_EQ(nullptr, bound);
    EXPECT_EQ(kGrIdNone, device->textures->stages[1]);
    EXPECT_EQ(1u, device->textures->stages[0]);
    Dx9UnbindStageTextures(device);
}

TEST_F(Dx9Tex, ReleaseDestroysTheRecord) {
    Bind(4, 1.0f);
    ASSERT_TRUE(Find(4));
    EXPECT_EQ(kGrResultDone, Dx9TextureRelease(device, 4));
    EXPECT_EQ(nullptr, Find(4));
    // Starting at 1 shows that both dimensions are written as zero for an unknown id.
    uint32_t w = 1, h = 1;
    Dx9TextureGetDimensions(device, 4, &w, &h);
    EXPECT_EQ(0u, w + h);
}

TEST_F(Dx9Tex, AnUpdateWhileLostDestroysTheCopy) {
    Bind(4, 1.0f);
    device->lost = 1;
    // The record names id 4 with a 4x4 rectangle at 0, 0.
    GrPacketTextureChangedRecord record = {{sizeof record, kGrPacketTextureChanged}, 4, 0, 0, 4, 4};
    EXPECT_EQ(kGrResultDone, Dx9TextureUpdate(device, &record.header));
    EXPECT_EQ(nullptr, Find(4));
    device->lost = 0;
}

TEST_F(Dx9Tex, DetailSkipsTopLevelsOfLargeManagedTexturesOnly) {
    s_data[8].width = s_data[8].height = 64;
    s_data[8].levels = 7;
    s_data[9] = s_data[8];
    s_data[9].flags = 0x8;
    s_data[11].width = s_data[11].height = 4;
    s_data[11].levels = 3;
    s_data[12] = s_data[8];
    s_data[12].flags = 0x10;
    // Detail 2 skips two top levels of texture 8, and flag 0x8 limits texture 9 to one. The 4x4
    // texture and the one flagged 0x10 keep every level.
    Dx9TextureSetDetail(device, 2);
    for (uint32_t id : {8, 9, 11, 12})
        Bind(id, 1.0f);
    EXPECT_EQ(2u, Find(8)->detail);
    EXPECT_EQ(1u, Find(9)->detail);
    EXPECT_EQ(0u, Find(11)->detail);
    EXPECT_EQ(0u, Find(12)->detail);
    // The Direct3D texture's LOD of 2 matches the two skipped levels.
    EXPECT_EQ(2u, Find(8)->texture->GetLOD());
}


// Render-target textures: packets 18, 3, 16 and 0 through the device.
class Dx9TexTarget : public Dx9Tex {
protected:
    static constexpr uint32_t kTarget = 30;
    void SetUp() override {
        Dx9Tex::SetUp();
        // Render targets are marked with flag 0x10000, as in the order test.
        s_data[kTarget].flags = 0x10000;
        s_data[kTarget].width = s_data[kTarget].height = 64;  // the back buffer's size
    }
    uint32_t Run(GrPacket* header) { return Dx9DeviceExecute(device, header); }
    uint32_t Target(uint32_t id, uint32_t withDepth) {
        GrPacketRenderTargetRecord record = {{sizeof record, kGrPacketRenderTarget}, id, withDepth};
        return Run(&record.header);
    }
    uint32_t Clear(uint32_t flags, uint32_t colour) {
        GrPacketClearRecord record = {{sizeof record, kGrPacketClear}, flags, colour};
        return Run(&record.header);
    }
    static inline std::vector<uint32_t> s_pixels;
    // Keeps only the source pixels, row by row, and ignores the destination arguments; other
    // formats leave the list empty.
    static void Capture(ImgFormat, ImgSize, void*, const void* source, uint32_t pitch, ImgFormat format, ImgSize size) {
        s_pixels.clear();
        if (format != IMG_FORMAT_ARGB_8888)
            return;
        for (uint32_t y = 0; y < size.height; ++y)
            for (uint32_t x = 0; x < size.width; ++x) {
                uint32_t p;
                memcpy(&p, static_cast<const uint8_t*>(source) + y * pitch + 4 * x, 4);
                s_pixels.push_back(p);
            }
    }
    uint32_t ReadBack() {
        s_pixels.clear();
        GrPacketReadPixelsRecord record = {{sizeof record, kGrPacketReadPixels}, Capture, IMG_FORMAT_ARGB_8888, 1, 1,
                                           nullptr};
        return Run(&record.header);
    }
    std::vector<uint32_t> TexturePixels(uint32_t id) {
        uint32_t format, w, h;
        IDirect3DSurface9* surface = nullptr;
        EXPECT_EQ(kGrResultDone, Dx9TextureAcquireSurface(device, id, true, true, &format, &w, &h, &surface));
        std::vector<uint32_t> out;
        // Without a surface the list stays empty, and the caller's comparison fails.
        if (!surface)
            return out;
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t p;
                    memcpy(&p, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + 4 * x, 4);
                    out.push_back(p);
                }
            surface->UnlockRect();
        }
        // The acquired surface is released after reading.
        surface->Release();
        return out;
    }
    bool TargetsAvailable() { return device->textures->targetMask & 1u << IMG_FORMAT_ARGB_8888; }
};

TEST_F(Dx9TexTarget, AClearIntoATextureReadsBack) {
    ASSERT_TRUE(TargetsAvailable());
    ASSERT_EQ(kGrResultDone, Target(kTarget, 1));
    EXPECT_EQ(kTarget, device->renderTarget);
    // The target is created in the default pool with render-target usage.
    EXPECT_EQ(D3DPOOL_DEFAULT, Dx9Proxy::Answers().textureTries.back().pool);
    EXPECT_EQ(DWORD(D3DUSAGE_RENDERTARGET), Dx9Proxy::Answers().textureTries.back().usage);
    ASSERT_EQ(kGrResultDone, Clear(3, 0xFF204080));
    Dx9DeviceEndScene(device);
    ASSERT_EQ(kGrResultDone, ReadBack());
    ASSERT_EQ(64u * 64u, s_pixels.size());
    // Every one of the 64x64 pixels holds the clear colour.
    EXPECT_EQ(std::vector<uint32_t>(64 * 64, 0xFF204080), s_pixels);
    EXPECT_EQ(kGrResultDone, Target(kGrIdNone, 0));
}

TEST_F(Dx9TexTarget, DepthComesWithTheFlagAndFitsTheTexture) {
    ASSERT_TRUE(TargetsAvailable());
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(kGrResultDone, Target(kTarget, 1));
    ASSERT_TRUE(SUCCEEDED(device->d3dDevice->GetDepthStencilSurface(&depth)));
    D3DSURFACE_DESC desc = {};
    depth->GetDesc(&desc);
    depth->Release();
    // The depth surface in use is at least as large as the 64-texel target.
    EXPECT_GE(desc.Width, 64u);
    EXPECT_EQ(0u, device->noDepth);
    // Larger than the back buffer: a surface of its own.
    s_data[31] = s_data[kTarget];
    s_data[31].width = s_data[31].height = 128;
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
    ASSERT_EQ(kGrResultDone, Target(31, 1));
    ASSERT_TRUE(device->bigDepth);
    EXPECT_GE(device->bigDepthWidth, 128u);
    EXPECT_GE(device->bigDepthHeight, 128u);
    depth = nullptr;
    device->d3dDevice->GetDepthStencilSurface(&depth);
    EXPECT_EQ(device->bigDepth, depth);
    if (depth)
        depth->Release();
    // No video memory for a larger one: 8, and the target stays.
    s_data[35] = s_data[31];
    s_data[35].width = s_data[35].height = 256;
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
    Dx9Proxy::Answers().failDepths = 1;
    // One failed depth creation makes the bind fail with out-of-video-memory and leaves no target
    // bound.
    EXPECT_EQ(kGrResultOutOfVideoMemory, Target(35, 1));
    EXPECT_EQ(kGrIdNone, device->renderTarget);
    // Without the flag: no depth, every pixel passes, nothing is written.
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
    ASSERT_EQ(kGrResultDone, Target(kTarget, 0));
    EXPECT_EQ(1u, device->noDepth);
    DWORD func = 0, write = 1;
    device->d3dDevice->GetRenderState(D3DRS_ZFUNC, &func);
    device->d3dDevice->GetRenderState(D3DRS_ZWRITEENABLE, &write);
    EXPECT_EQ(DWORD(D3DCMP_ALWAYS), func);
    EXPECT_EQ(0u, write);
    // A non-null sentinel shows that the call writes null rather than leaving the pointer as it
    // was.
    depth = reinterpret_cast<IDirect3DSurface9*>(1);
    device->d3dDevice->GetDepthStencilSurface(&depth);
    EXPECT_EQ(nullptr, depth);
    // Compatibility flag 0x800000 binds depth all the same.
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
    device->adapter.compatFlags |= 0x800000;
    ASSERT_EQ(kGrResultDone, Target(kTarget, 0));
    EXPECT_EQ(0u, device->noDepth);
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
}

TEST_F(Dx9TexTarget, CopyToTextureTakesTheBackBufferOfItsSize) {
    ASSERT_TRUE(TargetsAvailable());
    // Clear flag 1 fills the 64x64 back buffer.
    ASSERT_EQ(kGrResultDone, Clear(1, 0xFF10A030));
    GrPacketIdRecord copy = {{sizeof copy, kGrPacketCopyToTexture}, kTarget};
    ASSERT_EQ(kGrResultDone, Run(&copy.header));
    EXPECT_EQ(std::vector<uint32_t>(64 * 64, 0xFF10A030), TexturePixels(kTarget));
    s_data[32] = s_data[kTarget];
    s_data[32].width = 32;
    GrPacketIdRecord other = {{sizeof other, kGrPacketCopyToTexture}, 32};
    // A 32-wide texture does not match the back buffer, so the copy is unsupported.
    EXPECT_EQ(kGrResultUnsupported, Run(&other.header));
}

TEST_F(Dx9TexTarget, ARenderTargetIsTriedAgainAfterMakingRoom) {
    ASSERT_TRUE(TargetsAvailable());
    s_data[1].formats = {IMG_FORMAT_ARGB_8888};
    // An index buffer is allocated so there is something to free when video memory runs short.
    ASSERT_TRUE(Dx9BufferAlloc(Dx9BufferGetManager(device), device, kDx9BufferIndex, 2, 3, false));
    auto& a = Dx9Proxy::Answers();
    // The first texture creation fails, and the second try follows one eviction.
    a.failTextures = 1;
    a.evictions = 0;
    a.textureTries.clear();
    ASSERT_EQ(kGrResultDone, Target(kTarget, 1));
    EXPECT_EQ(2u, a.textureTries.size());
    EXPECT_EQ(1u, a.evictions);
    EXPECT_EQ(nullptr, device->buffers);  // outside a draw batch the buffers made room too
    ASSERT_TRUE(Find(kTarget)->texture);
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
    // Inside a draw batch the buffers stay.
    s_data[34] = s_data[kTarget];
    ASSERT_TRUE(Dx9BufferAlloc(Dx9BufferGetManager(device), device, kDx9BufferIndex, 2, 3, false));
    a.failTextures = 1;
    a.textureTries.clear();
    // With drawBatch set, the retry frees no buffers.
    device->drawBatch = 1;
    uint32_t ids[1] = {34};
    Dx9SetStageTextures(device, 1, ids, 1.0f);
    Dx9UnbindStageTextures(device);
    device->drawBatch = 0;
    EXPECT_EQ(2u, a.textureTries.size());
    EXPECT_NE(nullptr, device->buffers);
    EXPECT_TRUE(Find(34)->texture);
    // A managed texture is not tried again.
    a.failTextures = 1;
    a.textureTries.clear();
    // Texture 33 has no target flag and fails its single try, leaving its record without a
    // Direct3D texture.
    Bind(33, 1.0f);
    EXPECT_EQ(1u, a.textureTries.size());
    EXPECT_EQ(nullptr, Find(33)->texture);
}

TEST_F(Dx9TexTarget, TheCursorComesFromTheTexturesAlpha) {
    if (!(device->adapter.capsFlags & 0x40))
        GTEST_SKIP() << "no hardware device";
    s_data[20].width = s_data[20].height = 64;
    s_data[20].levels = 2;
    s_data[20].cursorAlpha = true;
    GrPacketCursorRecord record = {{sizeof record, kGrPacketCursor}, 20, 0, 0};
    ASSERT_EQ(kGrResultDone, Run(&record.header));
    ASSERT_TRUE(device->cursor);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(static_cast<HICON>(device->cursor), &info));
    BITMAP bitmap = {};
    ASSERT_TRUE(GetObjectW(info.hbmMask, sizeof bitmap, &bitmap));
    // The 32-pixel cursor matches level 1 of the 64-texel texture, whose first 16 columns carry
    // alpha 0x7F; those become transparent and 0x80 opaque.
    EXPECT_EQ(32, bitmap.bmWidth);
    std::vector<uint8_t> mask(size_t(bitmap.bmWidthBytes) * bitmap.bmHeight);
    GetBitmapBits(info.hbmMask, LONG(mask.size()), mask.data());
    // Each row: 16 transparent pixels (mask bits set), then 16 opaque.
    for (uint32_t row = 0; row < 32; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(0xFF, mask[row * bitmap.bmWidthBytes]);
        EXPECT_EQ(0xFF, mask[row * bitmap.bmWidthBytes + 1]);
        EXPECT_EQ(0x00, mask[row * bitmap.bmWidthBytes + 2]);
        EXPECT_EQ(0x00, mask[row * bitmap.bmWidthBytes + 3]);
    }
    DeleteObject(info.hbmMask);
    if (info.hbmColor)
        DeleteObject(info.hbmColor);
}

TEST_F(Dx9TexTarget, TheEndOfAFrameCountsTextureAndTargetBytes) {
    s_data[7].width = s_data[7].height = 256;
    s_data[7].levels = 9;
    device->textureBytes = 0;
    Bind(7, 1.0f);
    memset(perf, 0, sizeof perf);
    ASSERT_EQ(kGrResultDone, EndFrame());
    EXPECT_EQ(349525u, perf[16]);
    // Bytes per back-buffer pixel are 2 for the two 16-bit formats and 4 otherwise.
    uint32_t pixel = device->backBufferFormat == D3DFMT_R5G6B5 || device->backBufferFormat == D3DFMT_X1R5G5B5 ? 2 : 4;
    // Target bytes add three 64x64 surfaces at that depth to the texture bytes.
    EXPECT_EQ(349525u + 64 * 64 * pixel * 3, perf[17]);
    // The frame's texture byte count is zeroed once it is reported.
    EXPECT_EQ(0u, device->textureBytes);
}

TEST_F(Dx9TexTarget, AResetRemakesDefaultPoolTexturesWithTheirContents) {
    ASSERT_TRUE(TargetsAvailable());
    ASSERT_EQ(kGrResultDone, Target(kTarget, 1));
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
    Bind(5, 1.0f);
    IDirect3DBaseTexture9* managed = Find(5)->texture;
    GrPacket reset = {sizeof reset, kGrPacketReset};
    // The reset packet remakes the default-pool target, and its last creation try is in the
    // default pool.
    ASSERT_EQ(kGrResultDone, Run(&reset));
    EXPECT_TRUE(Find(kTarget)->texture);
    EXPECT_EQ(managed, Find(5)->texture);  // the managed pool survives
    EXPECT_EQ(D3DPOOL_DEFAULT, Dx9Proxy::Answers().textureTries.back().pool);
}

TEST(Dx9TextureOrder, TargetsThenHighPriorityThenTheLarger) {
    Dx9Texture target = {}, high = {}, large = {}, small = {};
    target.flags = 0x10000;
    target.bytes = 1;
    high.flags = 0x200;
    high.bytes = 2;
    large.bytes = 100;
    small.bytes = 10;
    std::vector<Dx9Texture*> order = {&small, &large, &high, &target};
    // Targets with flag 0x10000 come first, then flag 0x200, then the rest by bytes, larger first:
    // 100 before 10.
    std::sort(order.begin(), order.end(), Dx9TextureRecreateOrder);
    EXPECT_EQ((std::vector<Dx9Texture*>{&target, &high, &large, &small}), order);
}

TEST_F(Dx9Tex, ARectangleUpdateIsClampedAndReachesEveryLevel) {
    s_data[5].width = 16;
    s_data[5].height = 8;
    s_data[5].levels = 3;
    Bind(5, 1.0f);
    // The rectangle (2, 3) to (100, 100) on a 16x8 texture clamps to (2, 3) to (16, 8).
    GrPacketTextureChangedRecord record = {{sizeof record, kGrPacketTextureChanged}, 5, 2, 3, 100, 100};
    ASSERT_EQ(kGrResultDone, Dx9TextureUpdate(device, &record.header));
    ASSERT_EQ(1u, s_bltImage.calls);
    EXPECT_EQ(3u, s_bltImage.levels);
    EXPECT_EQ(2u, s_bltImage.rect.x0);
    EXPECT_EQ(3u, s_bltImage.rect.y0);
    EXPECT_EQ(16u, s_bltImage.rect.x1);
    EXPECT_EQ(8u, s_bltImage.rect.y1);
    auto* texture = static_cast<IDirect3DTexture9*>(Find(5)->texture);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    uint32_t inside, outside;
    // Texel (5, 4) lies inside the rectangle and (5, 1) above it.
    memcpy(&inside, static_cast<uint8_t*>(locked.pBits) + 4 * locked.Pitch + 4 * 5, 4);
    memcpy(&outside, static_cast<uint8_t*>(locked.pBits) + 1 * locked.Pitch + 4 * 5, 4);
    texture->UnlockRect(0);
    EXPECT_EQ(0xFF00FF00u, inside);
    EXPECT_EQ(Texel(5, 0, 5, 1), outside);
    // An empty rectangle after clamping changes nothing.
    GrPacketTextureChangedRecord empty = {{sizeof empty, kGrPacketTextureChanged}, 5, 16, 0, 40, 4};
    ASSERT_EQ(kGrResultDone, Dx9TextureUpdate(device, &empty.header));
    EXPECT_EQ(1u, s_bltImage.calls);
}

TEST_F(Dx9Tex, CompatibilityFlagsSkipCandidates) {
    // DXT1 for a texture with alpha only without flag 0x200000.
    s_data[40].formats = {IMG_FORMAT_DXT1, IMG_FORMAT_ARGB_8888};
    s_data[40].flags = 0x80;
    s_data[41] = s_data[40];
    if (!(device->textures->textureMask & 1u << IMG_FORMAT_DXT1))
        GTEST_SKIP() << "no DXT1";
    Bind(40, 1.0f);
    EXPECT_EQ(uint32_t(IMG_FORMAT_DXT1), Find(40)->format);
    device->adapter.compatFlags |= 0x200000;
    Bind(41, 1.0f);
    EXPECT_EQ(uint32_t(IMG_FORMAT_ARGB_8888), Find(41)->format);
}

TEST_F(Dx9Tex, SixteenBitTargetsNeedASixteenBitBackBufferUnderFlag4) {
    uint32_t rt = device->textures->targetMask;
    if (!(rt & 1u << IMG_FORMAT_RGB_565) || !(rt & 1u << IMG_FORMAT_ARGB_8888))
        GTEST_SKIP() << "no 16-bit render targets";
    for (uint32_t id : {42u, 43u, 44u}) {
        s_data[id].formats = {IMG_FORMAT_RGB_565, IMG_FORMAT_ARGB_8888};
        s_data[id].flags = 0x10000;
    }
    Bind(42, 1.0f);
    EXPECT_EQ(uint32_t(IMG_FORMAT_RGB_565), Find(42)->format);
    device->adapter.compatFlags |= 0x4;
    // Under flag 0x4, the 565 candidate needs a 16-bit back buffer, so with X8R8G8B8 the ARGB one
    // is taken.
    device->backBufferFormat = D3DFMT_X8R8G8B8;
    Bind(43, 1.0f);
    EXPECT_EQ(uint32_t(IMG_FORMAT_ARGB_8888), Find(43)->format);
    device->backBufferFormat = D3DFMT_R5G6B5;
    Bind(44, 1.0f);
    EXPECT_EQ(uint32_t(IMG_FORMAT_RGB_565), Find(44)->format);
}

TEST_F(Dx9Tex, HighPriorityTexturesArePreloaded) {
    s_data[45].flags = 0x200;
    Bind(45, 1.0f);
    ASSERT_TRUE(Find(45)->texture);
    // Flag 0x200 gives the Direct3D texture priority 1.
    EXPECT_EQ(1u, Find(45)->texture->GetPriority());
}

TEST_F(Dx9Tex, ACubeWithoutCubeMipFilteringGetsOneLevel) {
    // Clearing caps bit 0x1 leaves cubes with one level.
    device->adapter.capsFlags &= ~0x1u;
    s_data[46].kind = 2;
    s_data[46].width = 16;
    s_data[46].levels = 5;
    Bind(46, 1.0f);
    ASSERT_TRUE(Find(46)->texture);
    EXPECT_EQ(1u, Find(46)->texture->GetLevelCount());
}

// Writes each log line to stderr and flushes it at once, so the line is out before the child dies.
void LogToStderr(int, const wchar_t* text) {
    fputws(text, stderr);
    fflush(stderr);
}

using Dx9TexTargetDeathTest = Dx9TexTarget;

TEST_F(Dx9TexTargetDeathTest, ADepthClearWithoutDepthAsserts) {
    ASSERT_TRUE(TargetsAvailable());
    ASSERT_EQ(kGrResultDone, Target(kTarget, 0));
    // Clear flag 2 with a target bound without depth asserts in the device code.
    EXPECT_DEATH(Clear(2, 0), "Dx9Dev.cpp");
    ASSERT_EQ(kGrResultDone, Target(kGrIdNone, 0));
}

TEST_F(Dx9TexTargetDeathTest, ATargetWithoutATargetFormatAsserts) {
    s_data[47].formats = {IMG_FORMAT_AL_8};
    s_data[47].flags = 0x10000;
    // The child's log line reaches stderr ahead of the assertion's report.
    LogAddSink(LogToStderr);
    EXPECT_DEATH(Bind(47, 1.0f), "Format 10, BB format .*\\s*Assertion: \\s+\\S*Dx9Texture\\.cpp");
    LogRemoveSink(LogToStderr);
}

// Both check their arguments before the device is touched: a bare record
// serves, and the child that each check starts makes no Direct3D device.
TEST(Dx9TexDeathTest, MoreThanSevenStagesAssert) {
    Dx9Device bare = {};
    uint32_t ids[8] = {};
    // Eight stage ids are one more than the seven allowed.
    EXPECT_DEATH(Dx9SetStageTextures(&bare, 8, ids, 1.0f), "Dx9Texture.cpp");
}

TEST(Dx9TexDeathTest, ReleasingTheCurrentRenderTargetAsserts) {
    Dx9Device bare = {};
    // Id 4 is the bare device's current render target.
    bare.renderTarget = 4;
    EXPECT_DEATH(Dx9TextureRelease(&bare, 4), "Dx9Texture.cpp");
}

}  // namespace
