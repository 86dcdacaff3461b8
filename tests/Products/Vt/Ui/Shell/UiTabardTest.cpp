/*
 * Tests the tabard frames and their shared picture registry, with doubles for the four services:
 * the own guild's cape, the painter, a texture source and a device check. Painted records each key
 * it is asked to paint and returns a fresh one-texture material, so tests count paints through
 * s_painted. Tabard creates a frame with design word 3 and lays it out. IdOf reads the frame's
 * registry id through kUiTabardGetId and returns ~0u if nothing was written. The tests cover
 * sharing and reference counts, key contents, id reuse, own-guild updates, masked fallback and the
 * sizing arithmetic.
 */
#include "../../../../Engine/Controls/CtlTestSupport.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "GrMaterial.h"
#include "GrTex2d.h"
#include "UiTabard.h"
#include "UiTabardLocal.h"
#include <vector>

namespace {

using namespace CtlTest;

const uint32_t kDesignA[7] = {0xFF102030, 0xFF405060, 0xFF708090, 2, 5, 17, 1};
const uint32_t kDesignB[7] = {0xFF000000, 0xFFFFFFFF, 0xFF808080, 1, 3, 9, 0};

// The own guild's cape and the materials made, as the doubles saw them.
const uint32_t* s_ownCape = nullptr;
std::vector<UiTabardKey> s_painted;

HGrMaterial Painted(const UiTabardKey* key) {
    s_painted.push_back(*key);
    HGrTexture white = GrTextureCreateWhiteDxt1(0);
    const uint32_t op = 7;
    HGrMaterial material = GrMaterialCreate(1, &white, &op, nullptr, nullptr, nullptr, 0, 0);
    HandleClose(white);
    return material;
}
// The device double gives this answer for every material; MaskedMaterialFallsBackToOneLayer sets
// it to 0 to make the device refuse.
uint32_t s_deviceTakes = 1;
const UiTabardServices kDoubles = {
    [] { return s_ownCape; },
    Painted,
    [] { return GrTextureCreateWhiteDxt1(0); },
    [](HGrMaterial) { return s_deviceTakes; },
};

class UiTabard : public CtlControls {
protected:
    void SetUp() override {
        CtlControls::SetUp();
        s_ownCape = nullptr;
        s_painted.clear();
        s_deviceTakes = 1;
        *UiTabardGetServices() = kDoubles;
    }
    void TearDown() override {
        *UiTabardGetServices() = UiTabardRealServices();
        CtlControls::TearDown();
    }
    HFrame Tabard(const uint32_t* design, uint32_t style = 0, float x0 = 100, float width = 40) {
        // The design goes to FrCreate by address, and d goes out of scope when Tabard returns.
        const UiTabardDesign d = {3, design};
        HFrame f = FrCreate(parent, style, -1, UiTabardProc, uintptr_t(&d), nullptr);
        FrSetRect(f, {x0, 350}, {width, 80});
        FrLayoutAll();
        return f;
    }
    static uint32_t IdOf(HFrame f) {
        uint32_t id = ~0u;
        FrSend(f, kUiTabardGetId, &id);
        return id;
    }
};

TEST_F(UiTabard, FramesOfOneDesignShareOnePicture) {
    HFrame a = Tabard(kDesignA), b = Tabard(kDesignA, 0, 200);
    const uint32_t id = IdOf(a);
    ASSERT_NE(0u, id);
    EXPECT_EQ(id, IdOf(b));
    // Two frames with one key share one node with two references. Destroying a drops the count to
    // 1, and destroying b drops it to 0.
    EXPECT_EQ(2u, UiTabardReferences(id));
    Paint();
    EXPECT_EQ(1u, s_painted.size()) << "one design is painted once";
    EXPECT_EQ(1u, Layer(a, kUiTabardLayer).Count());
    EXPECT_EQ(1u, Layer(b, kUiTabardLayer).Count());
    FrDestroy(a);
    EXPECT_EQ(1u, UiTabardReferences(id));
    // The material is still reachable while one frame remains, and the test closes the handle it
    // was given.
    HGrMaterial kept = UiTabardGetMaterial(id);
    EXPECT_TRUE(kept);
    HandleCloseIfSet(kept);
    FrDestroy(b);
    EXPECT_EQ(0u, UiTabardReferences(id));
}

TEST_F(UiTabard, SettingTheDesignShownKeepsTheNode) {
    HFrame a = Tabard(kDesignA);
    const uint32_t id = IdOf(a);
    Paint();
    const UiTabardDesign again = {3, kDesignA};
    // Resending the design already shown keeps the same id with one reference, and the next Paint
    // does not repaint. Sending a different design leaves the old node with no references.
    FrSend(a, kUiTabardSetDesign, &again);
    EXPECT_EQ(id, IdOf(a));
    EXPECT_EQ(1u, UiTabardReferences(id));
    Paint();
    EXPECT_EQ(1u, s_painted.size()) << "the node and its material survived";
    const UiTabardDesign other = {3, kDesignB};
    FrSend(a, kUiTabardSetDesign, &other);
    EXPECT_EQ(0u, UiTabardReferences(id));
    FrDestroy(a);
}

TEST_F(UiTabard, KeysCarryTheDesignAndTheOptions) {
    struct Case {
        const char* what;
        const uint32_t* design;
        uint32_t style, options;
    } cases[] = {
        {"a design", kDesignA, 0, 0},
        {"the painter's default", nullptr, 0, kUiTabardKeyNoDesign},
        {"masked in full detail", kDesignB, kUiTabardMasked | kUiTabardFullDetail,
         kUiTabardKeyMasked | kUiTabardKeyFullDetail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HFrame f = Tabard(c.design, c.style);
        const UiTabardKey* key = UiTabardGetKey(IdOf(f));
        // Every key carries designWord 3 from Tabard. With no design, all seven words are zero and
        // kUiTabardKeyNoDesign is set. The style flags kUiTabardMasked and kUiTabardFullDetail
        // appear as their matching key options.
        EXPECT_EQ(3u, key->designWord);
        EXPECT_EQ(c.options, key->options);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(c.design ? c.design[i] : 0u, key->design[i]) << i;
        FrDestroy(f);
    }
}

TEST_F(UiTabard, FreedIdsComeBackFirstAndZeroNever) {
    UiTabardKey keys[5] = {};
    for (uint32_t i = 0; i < 5; ++i)
        keys[i].designWord = i + 1;
    // The keys differ in designWord, so each acquire makes its own node instead of sharing one.
    const uint32_t a = UiTabardAcquire(&keys[0]), b = UiTabardAcquire(&keys[1]), c = UiTabardAcquire(&keys[2]);
    EXPECT_NE(0u, a);
    EXPECT_NE(0u, b);
    EXPECT_NE(0u, c);
    UiTabardRelease(b);
    // The released id b is handed out again before any new id, and the id that follows must differ
    // from all three live ones.
    EXPECT_EQ(b, UiTabardAcquire(&keys[3]));
    const uint32_t e = UiTabardAcquire(&keys[4]);
    EXPECT_NE(0u, e);
    EXPECT_NE(a, e);
    EXPECT_NE(c, e);
    EXPECT_NE(b, e);
    for (uint32_t id : {a, b, c, e})
        UiTabardRelease(id);
}

TEST_F(UiTabard, OwnGuildFollowsTheCapeAndKeepsItWithoutOne) {
    s_ownCape = kDesignA;
    // The own-guild frame takes its design from the cape double, so designWord stays 0 and the
    // words match kDesignA. After the guild notice broadcast it picks up kDesignB. When the notice
    // arrives with no cape, the frame keeps its last id.
    HFrame own = Tabard(nullptr, kUiTabardOwnGuild);
    const uint32_t first = IdOf(own);
    EXPECT_EQ(0u, UiTabardGetKey(first)->designWord);
    EXPECT_EQ(kDesignA[5], UiTabardGetKey(first)->design[5]);
    s_ownCape = kDesignB;
    FrBroadcast(kGuCliEventNotice.code, 0, 0);
    const uint32_t second = IdOf(own);
    EXPECT_EQ(kDesignB[5], UiTabardGetKey(second)->design[5]);
    s_ownCape = nullptr;
    FrBroadcast(kGuCliEventNotice.code, 0, 0);
    EXPECT_EQ(second, IdOf(own));
    FrDestroy(own);
}

TEST_F(UiTabard, MaskedMaterialFallsBackToOneLayer) {
    struct Case {
        const char* what;
        uint32_t masked, deviceTakes, layers;
    } cases[] = {
        {"masked, taken", 1, 1, 2},
        {"masked, refused", 1, 0, 1},
        {"plain", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_deviceTakes = c.deviceTakes;
        HGrTexture texture = GrTextureCreateWhiteDxt1(0);
        // A masked material keeps two texture layers only when the device double takes it; refused
        // or plain ones end with a single layer.
        HGrMaterial material = UiTabardMaterialOf(texture, c.masked);
        HandleClose(texture);
        ASSERT_TRUE(material);
        EXPECT_EQ(c.layers, GrMaterialFromHandle(material)->textureSet->views.Count());
        HandleClose(material);
    }
}

TEST(UiTabardSize, NaturalSizeAndPicturePlace) {
    struct Size {
        Vec2 available, natural;
    } sizes[] = {
        {{40, 200}, {40, 80}},
        {{100, 60}, {30, 60}},
        {{200, 500}, {64, 128}},
    };
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.available.x << " x " << s.available.y);
        Vec2 size = {0, 0};
        // Natural size keeps a 1:2 width to height shape. 40 x 200 gives 40 x 80, limited by
        // width. 100 x 60 gives 30 x 60, limited by height. 200 x 500 gives 64 x 128 rather than
        // 200 x 400.
        UiTabardNaturalSize(s.available, &size);
        EXPECT_FLOAT_EQ(s.natural.x, size.x);
        EXPECT_FLOAT_EQ(s.natural.y, size.y);
    }
    struct Place {
        float width, height;
        FrRect rect;
    } places[] = {
        {40, 80, {0, 0, 40, 80}},
        {100, 60, {35, 0, 65, 60}},
        {40, 200, {0, 60, 40, 140}},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(testing::Message() << p.width << " x " << p.height);
        FrRect rect = {};
        // The picture rect centres the natural picture in the frame. 100 x 60 puts a 30 wide
        // picture at x 35..65, and 40 x 200 puts a 40 x 80 picture at y 60..140.
        UiTabardPictureRect(p.width, p.height, &rect);
        EXPECT_FLOAT_EQ(p.rect.x0, rect.x0);
        EXPECT_FLOAT_EQ(p.rect.y0, rect.y0);
        EXPECT_FLOAT_EQ(p.rect.x1, rect.x1);
        EXPECT_FLOAT_EQ(p.rect.y1, rect.y1);
    }
}

}  // namespace
