#include "AvCharAnim.h"
#include "MdlAnim.h"
#include "AvUtil.h"
#include "CharData.h"
#include "Cps.h"
#include "GrDevice.h"
#include "GrModel.h"
#include "GrModelLocal.h"
#include "MdlArchiveTest.h"
#include "MdlFrame.h"
#include "MdlInstance.h"
#include "MdlTex.h"
#include "TryCharacterArt.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

// The try content's characters as the client's player composites and
// character views take them: put together from the generated composite
// data and model files (held in a scratch archive as the try servers store
// them), their animations found by the views' own lookup, and moving.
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
    // The two look different: their own textures and shapes.
    ASSERT_EQ(2u, looks.size());
    EXPECT_NE(looks[0], looks[1]);
}

}  // namespace
