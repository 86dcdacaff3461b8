#include "Dx9DeviceFixture.h"
#include "Dx9TextureLocal.h"
#include "GrId.h"
#include <gtest/gtest.h>
#include <cstring>
#include <vector>

namespace {

// Texture data as the layer would describe it, by id.
struct Data {
    uint32_t kind = 0;
    uint32_t width = 8, height = 8, levels = 1, flags = 0;
    std::vector<uint32_t> formats = {IMG_FORMAT_ARGB_8888};
    uint32_t drops = 0;
};
std::vector<Data> s_data;

// Texel (x, y) of level l as ARGB: a pattern no two texels share.
uint32_t Texel(uint32_t id, uint32_t level, uint32_t x, uint32_t y) {
    return 0xFF000000u | id << 16 | level << 12 | y << 6 | x;
}

class Dx9Tex : public Dx9DeviceFixture {
protected:
    void SetUp() override {
        Dx9DeviceFixture::SetUp();
        s_data.assign(70, {});
        callbacks.textureGetKind = [](uint32_t id) -> uint32_t { return s_data[id].kind; };
        callbacks.textureGetInfo = [](uint32_t id, ImgSize* size, uint32_t* levels, uint32_t* flags) {
            *size = {s_data[id].width, s_data[id].height};
            *levels = s_data[id].levels;
            *flags = s_data[id].flags;
        };
        callbacks.textureGetFormat = [](uint32_t id, uint32_t n, uint32_t* format, uint32_t* bits) -> uint32_t {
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
            ASSERT_EQ(uint32_t(IMG_FORMAT_ARGB_8888), format);
            uint32_t w = std::max(s_data[id].width >> level, 1u), h = std::max(s_data[id].height >> level, 1u);
            for (uint32_t y = 0; y < h; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t texel = Texel(id, level, x, y);
                    memcpy(static_cast<uint8_t*>(bits) + y * pitch + 4 * x, &texel, 4);
                }
        };
        callbacks.textureCubeBlt = [](uint32_t id, uint32_t face, void* bits, uint32_t, uint32_t pitch, uint32_t level) {
            uint32_t w = std::max(s_data[id].width >> level, 1u);
            for (uint32_t y = 0; y < w; ++y)
                for (uint32_t x = 0; x < w; ++x) {
                    uint32_t texel = Texel(id, level, x, y) ^ face << 20;
                    memcpy(static_cast<uint8_t*>(bits) + y * pitch + 4 * x, &texel, 4);
                }
        };
        callbacks.textureDropImage = [](uint32_t id) { ++s_data[id].drops; };
        ASSERT_TRUE(Make());
    }
    Dx9Texture* Find(uint32_t id) { return Dx9TextureFind(device, id); }
    void Bind(uint32_t id, float priority) {
        uint32_t ids[1] = {id};
        Dx9SetStageTextures(device, 1, ids, priority);
        Dx9UnbindStageTextures(device);
    }
};

TEST(Dx9TextureSize, MipChainsCountAThirdMore) {
    static const struct {
        uint32_t width, height, bits, levels, detail, bytes;
    } kCases[] = {
        {256, 256, 32, 9, 0, 349525}, {256, 256, 32, 9, 1, 87381}, {256, 256, 32, 1, 3, 262144},
        {4, 4, 4, 3, 0, 10},          {1024, 8, 16, 11, 4, 64 * 1 * 2 * 4 / 3},
    };
    for (const auto& c : kCases) {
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
    EXPECT_EQ(1u, far0->detail);
    EXPECT_EQ(0u, near0->detail);
    EXPECT_EQ(1u, one->detail);
    EXPECT_EQ(uint64_t(349525 + 87381 * 2), used);
    EXPECT_EQ(1000u, set->lastOverflow);
    // Far over: four trims at most, lowest level and farthest first.
    device.frameCounter = 1001;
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
    old->countedFrame = 999;
    Dx9Texture* smallest = Add(8, 1.0f);
    set->budget = 1000;
    Dx9TextureBudget(&device, 0, 5000000);
    for (Dx9Texture* t : {full, kept, target, old})
        EXPECT_EQ(0u, t->detail);
    EXPECT_EQ(8u, smallest->detail);
}

TEST_F(Dx9TextureBudgetTest, NothingHappensWhenTargetsFillSevenEighths) {
    Dx9Texture* t = Add(0, 1.0f);
    set->budget = 8000000;
    Dx9TextureBudget(&device, 7000000, 5000000);
    EXPECT_EQ(0u, t->detail);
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
    if (set->targetMask & 1u << IMG_FORMAT_ARGB_8888) {
        EXPECT_TRUE(device->adapter.capsFlags & 0x80000);
        EXPECT_TRUE(device->adapter.capsFlags & 0x100000);
    }
    device->adapter.compatFlags |= 0x8000 | 0x1000;
    Dx9QueryTextureFormats(device);
    EXPECT_FALSE(set->textureMask & 1u << IMG_FORMAT_ARGB_8888);
    EXPECT_FALSE(set->textureMask & 1u << IMG_FORMAT_XRGB_8888);
    EXPECT_EQ(0u, set->targetMask);
    EXPECT_FALSE(device->adapter.capsFlags & 0x80000);
}

TEST_F(Dx9Tex, ACandidateWineRefusesGivesWayToTheNext) {
    s_data[3].formats = {IMG_FORMAT_RGB_888, IMG_FORMAT_ARGB_8888};
    Bind(3, 1.0f);
    ASSERT_TRUE(Find(3));
    EXPECT_EQ(uint32_t(IMG_FORMAT_ARGB_8888), Find(3)->format);
    EXPECT_EQ(32u, Find(3)->bits);
}

TEST_F(Dx9Tex, FormatsWithoutADirect3DFormatGetThePlaceholder) {
    for (uint32_t format : {IMG_FORMAT_AL_8, IMG_FORMAT_P_8, IMG_FORMAT_DXTA}) {
        SCOPED_TRACE(format);
        uint32_t id = 10 + format;
        s_data[id].formats = {format};
        s_data[id].width = s_data[id].height = 64;
        Bind(id, 1.0f);
        Dx9Texture* t = Find(id);
        ASSERT_TRUE(t && t->texture);
        D3DSURFACE_DESC desc = {};
        static_cast<IDirect3DTexture9*>(t->texture)->GetLevelDesc(0, &desc);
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
    EXPECT_EQ(1u, s_data[5].drops);
    ASSERT_FALSE(resident.empty());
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
    uint32_t levels = (device->adapter.capsFlags & 0x1) ? 4 : 1;
    EXPECT_EQ(levels, t->texture->GetLevelCount());
    auto* cube = static_cast<IDirect3DCubeTexture9*>(t->texture);
    for (uint32_t face = 0; face < 6; ++face) {
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(cube->LockRect(D3DCUBEMAP_FACES(face), 0, &locked, nullptr, D3DLOCK_READONLY)));
        uint32_t texel;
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
    device->d3dDevice->GetTexture(2, &bound);
    EXPECT_EQ(Find(3)->texture, bound);
    if (bound)
        bound->Release();
    uint32_t one[1] = {1};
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
    uint32_t w = 1, h = 1;
    Dx9TextureGetDimensions(device, 4, &w, &h);
    EXPECT_EQ(0u, w + h);
}

TEST_F(Dx9Tex, AnUpdateWhileLostDestroysTheCopy) {
    Bind(4, 1.0f);
    device->lost = 1;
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
    Dx9TextureSetDetail(device, 2);
    for (uint32_t id : {8, 9, 11, 12})
        Bind(id, 1.0f);
    EXPECT_EQ(2u, Find(8)->detail);
    EXPECT_EQ(1u, Find(9)->detail);
    EXPECT_EQ(0u, Find(11)->detail);
    EXPECT_EQ(0u, Find(12)->detail);
    EXPECT_EQ(2u, Find(8)->texture->GetLOD());
}

using Dx9TexDeathTest = Dx9Tex;

TEST_F(Dx9TexDeathTest, MoreThanSevenStagesAssert) {
    uint32_t ids[8] = {};
    EXPECT_DEATH(Dx9SetStageTextures(device, 8, ids, 1.0f), "Dx9Texture.cpp");
}

TEST_F(Dx9TexDeathTest, ReleasingTheCurrentRenderTargetAsserts) {
    device->renderTarget = 4;
    EXPECT_DEATH(Dx9TextureRelease(device, 4), "Dx9Texture.cpp");
    device->renderTarget = kGrIdNone;
}

}  // namespace
