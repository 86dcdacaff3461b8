#include "AvCharAnim.h"
#include "MdlAnim.h"
#include "AvUtil.h"
#include "CharData.h"
#include "Cps.h"
#include "ConstComposite.h"
#include "CpsLocal.h"
#include "GrDevice.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "MdlArchiveTest.h"
#include "MdlFrame.h"
#include "MdlInstance.h"
#include "MdlTex.h"
#include "TryCharacterArt.h"
#include "TryOutfit.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

// The try content's characters as the client's player composites and
// character views take them: put together from the generated composite
// data and model files (held in a scratch archive as the try servers store
// them), their animations found by the views' own lookup, and moving; and
// dressed in the creation outfit's pieces.
namespace {

class TryCharacterArt : public MdlArchiveTest {
protected:
    HGrDevice device = nullptr;
    TryCharacterArt() : MdlArchiveTest(L"TryCharacterArt") {}
    void SetUp() override {
        MdlArchiveTest::SetUp();
        // No frame is drawn here to make the textures' materials ready.
        ModelPushSkipMaterialWait(1);
        device = GrDeviceCreate(2, 0, nullptr);
        ASSERT_TRUE(device);
        std::vector<TryContentFile> files;
        TryAddCharacterArt(&files);
        TryAddOutfitArt(&files);
        for (const TryContentFile& f : files)
            Put(f.id, f.stream, f.bytes);
        const std::string data = TryCompositeData();
        ASSERT_TRUE(CpsDataParse(data.data(), uint32_t(data.size())));
    }
    void TearDown() override {
        ModelPushSkipMaterialWait(0);
        CpsShutdown();
        CpsDataFree();
        AvCharAnimReleaseAll();
        ModelCacheFlush();
        if (device)
            HandleClose(device);
        MdlArchiveTest::TearDown();
    }
    // The bone matrices the pose handed to the graphics model.
    static std::vector<float> Pose(HModel model, float seconds) {
        Array<HGrModel> gathered;
        ModelUpdateAnimation(model, &gathered, seconds, 0);
        std::vector<float> out;
        for (HGrModel g : gathered)
            for (const GrXform& x : GrModelFromHandle(g)->palette.records)
                out.insert(out.end(), &x.m[0][0], &x.m[0][0] + sizeof x.m / sizeof(float));
        return out;
    }
};

// The animation kinds a character plays standing, walking and running,
// unarmed (selector 0).
constexpr uint32_t kIdle = 2, kWalk = 17, kRun = 24;

TEST_F(TryCharacterArt, EachProfessionIsPutTogetherAndMovesItsLimbs) {
    std::vector<std::wstring> looks;
    for (uint32_t profession : kTryCharacterProfessions) {
        SCOPED_TRACE(profession);
        const uint32_t word = CharDataAppearanceSet(kCpsAppearProfession, profession) |
                              CharDataAppearanceSet(kCpsAppearFace, 1);
        HModel model = nullptr;
        HHandle composite =
            CpsCreatePlayer(kCpsCreateSkeleton2 | kCpsCreateFlags272, 0, word, {0, 0, 0}, &model, nullptr);
        ASSERT_TRUE(composite);
        CpsUpdate();
        EXPECT_EQ(0u, CpsRefreshCount());
        ASSERT_TRUE(ModelIsLoaded(model));
        // The parts are combined into one geometry with its texture, the
        // profession's own.
        const ModelGeometry* g = ModelFromHandle(model)->geometry;
        ASSERT_EQ(1u, g->geosets.Count());
        ASSERT_EQ(1u, g->textures.count);
        looks.push_back(std::wstring(g->textures.strings[0]) + L"/" + std::to_wstring(g->geosets[0].head[4]));

        // The views find an idle, a walk and a run, each its own.
        AvCharAnimSet* set = AvCharAnimAcquire(model, false);
        int32_t rows[3] = {-1, -1, -1};
        const uint32_t kinds[3] = {kIdle, kWalk, kRun};
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t key = 0;
            EXPECT_TRUE(AvCharAnimLookup(set, 0, kinds[k], &key, &rows[k])) << kinds[k];
        }
        AvCharAnimRelease(set);
        EXPECT_TRUE(rows[0] >= 0 && rows[1] >= 0 && rows[2] >= 0);
        EXPECT_TRUE(rows[0] != rows[1] && rows[1] != rows[2] && rows[0] != rows[2]);

        // Each of them moves the bones: the pose a tenth of a second on
        // differs.
        for (int32_t row : rows) {
            if (row < 0)
                continue;
            SCOPED_TRACE(row);
            ModelPlaySequence(model, uint32_t(row), 0);
            const std::vector<float> before = Pose(model, 0.05f);
            const std::vector<float> after = Pose(model, 0.1f);
            ASSERT_FALSE(before.empty());
            EXPECT_NE(before, after);
        }
        HandleClose(model);
        HandleClose(composite);
    }
    // Each looks different from every other: its own texture and shapes.
    for (size_t a = 0; a < looks.size(); ++a)
        for (size_t b = a + 1; b < looks.size(); ++b)
            EXPECT_NE(looks[a], looks[b]) << kTryCharacterProfessions[a] << " and " << kTryCharacterProfessions[b];
}

// The creation outfit on the bodies: for each profession with a body and
// either sex, each of its five pieces is taken by the player composite (its
// record fits the profession) into the item part of its class, and once
// the composite is rebuilt the pieces' geometry for that sex takes the
// place of the body parts they cover, the face alone staying.
TEST_F(TryCharacterArt, EachOutfitPieceTakesThePlaceOfTheBodyPartItCovers) {
    for (uint32_t look = 0; look < std::size(kTryCharacterProfessions); ++look)
        for (uint32_t sex = 0; sex < 2; ++sex) {
            SCOPED_TRACE(testing::Message() << "look " << look << ", sex " << sex);
            const uint32_t word = CharDataAppearanceSet(kCpsAppearProfession, kTryCharacterProfessions[look]) |
                                  CharDataAppearanceSet(kCpsAppearFace, 1) | CharDataAppearanceSet(kCpsAppearSex, sex);
            HModel model = nullptr;
            HHandle composite =
                CpsCreatePlayer(kCpsCreateSkeleton2 | kCpsCreateFlags272, 0, word, {0, 0, 0}, &model, nullptr);
            ASSERT_TRUE(composite);
            CpsUpdate();
            CICompositePlayer* player = CpsPlayerOf(composite);
            ASSERT_TRUE(player);
            ASSERT_EQ(sex, player->sex);
            const std::vector<uint32_t> bare(player->geometryIds, player->geometryIds + player->geometryCount);
            ASSERT_EQ(6u, bare.size()) << "face, hair, torso, arms, legs, boots";
            // Dyed: the dye word names an entry of the item colour table.
            for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
                CpsSetPlayerCompositeItem(composite, TryOutfitCompositeId(look, piece), 1, 1);
            CpsUpdate();
            EXPECT_EQ(0u, CpsRefreshCount());
            for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece) {
                const uint32_t component = ConstCompositeValue(kTryOutfitClasses[piece]);
                EXPECT_EQ(TryOutfitCompositeId(look, piece), player->itemParts[component].id) << piece;
            }
            const std::vector<uint32_t> dressed(player->geometryIds, player->geometryIds + player->geometryCount);
            ASSERT_EQ(bare.size(), dressed.size());
            EXPECT_EQ(bare[0], dressed[0]) << "the face stays";
            for (uint32_t piece = 0; piece < kTryOutfitPieces; ++piece)
                EXPECT_NE(dressed.end(), std::find(dressed.begin(), dressed.end(), TryOutfitModelId(look, piece, sex)))
                    << piece;
            HandleClose(model);
            HandleClose(composite);
        }
}

}  // namespace
