/*
 * Draws two tabard frames built from one design and checks their pixels. The painter service is
 * replaced by a double that counts its calls and hands out handles to a single solid cape-colour
 * material. SetUp installs the doubles after the base setup, and TearDown restores the real
 * services before the base teardown.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "Handle.h"
#include "UiTabard.h"
#include "UiTabardLocal.h"

// Two tabards of one design side by side on Wine's Direct3D: the same
// picture, one at its natural 40 x 80 and one limited by its height.
namespace {

using namespace CtlTest;

constexpr uint32_t kCape = 0x30C060;
HGrMaterial s_cape = nullptr;
uint32_t s_painted = 0;

HGrMaterial Painted(const UiTabardKey*) {
    ++s_painted;
    // Each call gets its own duplicated handle to the one material.
    return static_cast<HGrMaterial>(HandleDuplicate(s_cape));
}
const UiTabardServices kDoubles = {[]() -> const uint32_t* { return nullptr; }, Painted,
                                   []() -> HGrTexture { return nullptr; }, [](HGrMaterial) { return 1u; }};

class UiTabardScreen : public CtlScreen {
protected:
    void SetUp() override {
        CtlScreen::SetUp();
        s_cape = Solid(0xFF000000u | kCape);
        s_painted = 0;
        *UiTabardGetServices() = kDoubles;
    }
    void TearDown() override {
        *UiTabardGetServices() = UiTabardRealServices();
        s_cape = nullptr;
        CtlScreen::TearDown();
    }
};

TEST_F(UiTabardScreen, OneDesignTwoFrames) {
    const uint32_t design[7] = {1, 2, 3, 4, 5, 6, 7};
    const UiTabardDesign d = {0, design};
    HFrame natural = FrCreate(parent, 0, 1, UiTabardProc, uintptr_t(&d), nullptr);
    Vec2 size = {0, 0};
    FrMeasure(&size, natural, {40, 200});
    FrSetRect(natural, {100, 300}, size);
    HFrame limited = FrCreate(parent, 0, 2, UiTabardProc, uintptr_t(&d), nullptr);
    FrSetRect(limited, {300, 300}, {100, 60});
    ASSERT_NO_FATAL_FAILURE(Draw("UiTabardScreen"));
    EXPECT_EQ(1u, s_painted);
    // Points just inside each picture's corners expect the cape colour, and points beside them
    // expect black. The natural frame's picture spans 100..140 by 300..380. The limited frame's 30
    // x 60 picture is centred in its 100 wide rect, so it spans 335..365 by 300..360.
    static const struct {
        uint32_t x, y;
        bool cape;
    } kPoints[] = {
        {101, 301, true}, {138, 378, true}, {142, 340, false}, {120, 383, false},
        {336, 301, true}, {364, 358, true}, {332, 330, false}, {368, 330, false},
    };
    for (const auto& p : kPoints) {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_TRUE(Near(p.cape ? kCape : 0, At(p.x, p.y))) << std::hex << At(p.x, p.y);
    }
    FrDestroy(natural);
    FrDestroy(limited);
}

}  // namespace
