#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ConstMission.h"
#include "ConstTableSwap.h"
#include "FrCodes.h"
#include "GrBuild.h"
#include "FrModel.h"
#include "Handle.h"
#include "SummaryDataWriter.h"
#include "UiCardSelect.h"
#include "UiChModel.h"
#include "UiChSelector.h"
#include <map>
#include <vector>

// The strip's portraits drawn for real on Wine's Direct3D: three characters
// on maps of three regions and a blank slot. The region backgrounds are
// solid textures of their own colour and each character is a solid column
// of another colour where its head would be; a frame of the test shows the
// picture each card was handed, so that the shot shows whether every card
// got its own.
namespace {

using namespace CtlTest;

// Background colours by content file: regions 1, 2 and 3, and the card of
// a blank slot.
const std::map<uint32_t, uint32_t> kFileColours = {
    {164406, 0xFFD02020}, {164414, 0xFF20C020}, {164418, 0xFF2020D0}, {kCharSelectorDefaultCard, 0xFF808080}};
constexpr uint32_t kCharacterColours[10] = {0xFF20E0E0, 0xFFE020E0, 0xFFE0E020, 0xFFFFFFFF, 0xFF000000,
                                            0xFFF08000, 0xFF0080F0, 0xFF80F000, 0xFF8000F0, 0xFF00F080};
constexpr uint32_t kBackgroundColours[3] = {0xD02020, 0x20C020, 0x2020D0};

HHandle TextureOfFile(uint32_t fileId, uint32_t flags) {
    auto it = kFileColours.find(fileId);
    return it == kFileColours.end() ? nullptr : GrBuildSolidTexture(it->second, flags);
}

// The characters' composites and models are plain counted objects; the
// pictures they gather are real graphics models.
struct Token : CRefObject {};
HHandle NewToken() { return HandleCreate(new Token, "HTestToken", 0, nullptr, nullptr); }
std::map<HHandle, HGrModel> s_bodies;  // a character's model -> its column
uint32_t s_made = 0;

const UiChModelServices kCharacters = {
    [](uint32_t, Vec3, HModel* model) {
        *model = NewToken();
        return NewToken();
    },
    [](HHandle, uint32_t, float*) { return true; },
    [](HHandle, uint32_t, uint32_t, uint32_t) {},
    [](HHandle) {},
    [](HHandle) {},
    [](HHandle, HModel, const uint32_t*, uint32_t) {},
    [](uint32_t, uint32_t, uint32_t, uint32_t*) { return 0u; },
    [](uint32_t) { return 0u; },
    [] { return 0u; },
    [](uint32_t) -> HModel { return nullptr; },
    [](HModel) { return 0u; },  // not loaded: the head is where a character's head stands without one
    [](HModel, Vec3, Vec3) {},
    [](HModel) { return 1.0f; },
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel, uint32_t) {},
    [](HModel) { return 0u; },
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, HModel) {},
    [](HModel, uint32_t, Array<Vec3>*) {},
    [](HModel, uint32_t, uint32_t* count, uint32_t* first) { *count = *first = 0; },
    [](HModel, uint32_t) { return 1.0f; },
    [](HModel, uint32_t, uint8_t) {},
    [](HModel model, Array<HGrModel>* gathered, float) {
        if (gathered && s_bodies.count(model))
            gathered->Add(s_bodies[model]);
    },
    [](uint32_t, const HGrModel*) { return 0.0f; },
    HandleDuplicate,
    HandleClose,
    [](HModel) { return 1.0f; },
};

// Records the picture each card is handed (a reference of its own) and
// shows them side by side; may answer that every card is on screen.
std::vector<HHandle> s_pictures;
bool s_allOnScreen = false;
uintptr_t CardsSpy(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kUiCardIsOnScreen.code && s_allOnScreen) {
        *reinterpret_cast<uint32_t*>(l) = 1;
        return 0;
    }
    if (m->code == kUiCardAdd.code) {
        s_pictures.push_back(HandleDuplicate(reinterpret_cast<const UiCardAddRecord*>(w)->material));
    } else if (m->code == kUiCardSetMaterial.code) {
        const auto* r = reinterpret_cast<const UiCardMaterialRecord*>(w);
        HandleCloseIfSet(s_pictures.at(r->index));
        s_pictures[r->index] = HandleDuplicate(r->material);
    }
    return FrDefProc(m, w, l);
}

constexpr float kCardsX = 12, kCardsY = 120;
float s_cardSide = 200, s_cardStep = 240;
uintptr_t Pictures(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodePaint.code)
        for (size_t i = 0; i < s_pictures.size(); ++i) {
            const float x = kCardsX + s_cardStep * float(i);
            FrAddModel(m->frame, {x, kCardsY, x + s_cardSide, kCardsY + s_cardSide}, s_pictures[i], {1, 1}, {0, 0}, 1,
                       nullptr);
        }
    return FrDefProc(m, w, l);
}

class UiChSelectorScreen : public CtlScreen {
protected:
    void SetUp() override {
        CtlScreen::SetUp();
        services = CharSelectorRealServices();
        services.textureOfFile = TextureOfFile;
        CharSelectorSetServices(&services);
        UiChModelSetServices(&kCharacters);
        s_pictures.clear();
        s_allOnScreen = false;
        s_cardSide = 200;
        s_cardStep = 240;
    }
    void TearDown() override {
        for (HHandle h : s_pictures)
            HandleCloseIfSet(h);
        s_pictures.clear();
        for (CUiChModel* m : models)
            UiChModelRelease(m);
        for (auto& [model, body] : s_bodies)
            HandleClose(body);
        s_bodies.clear();
        CtlScreen::TearDown();
        EXPECT_EQ(0u, CharSelectorLiveEntries());
        EXPECT_EQ(0u, UiChModelLiveCount());
        UiChModelSetServices(nullptr);
        CharSelectorSetServices(nullptr);
    }
    CUiChModel* Character(uint32_t colour) {
        CUiChModel* m = UiChModelCreate();
        UiChModelAddRef(m);
        models.push_back(m);
        UiChModelSetAppearance(m, 0);
        // A column about the head's height, facing the portrait camera.
        HGrModel body = GrBuildCylinderModel(0, 0, -75, -45, 2.5f, 12, Solid(colour));
        // Placed as the model module places a character's parts.
        GrTransformPush(kGrTransformWorld);
        GrTransformIdentity(kGrTransformWorld);
        GrModelSetTransform(body, 0);
        GrTransformPop(kGrTransformWorld, 1);
        s_bodies[UiChModelGetModel(m)] = body;
        UiChModelUpdate(m, 0.02f, nullptr);
        return m;
    }

    void ShowsEveryPortrait(uint32_t count, const char* shot);

    CharSelectorServices services = {};
    std::vector<CUiChModel*> models;
};

}  // namespace

// Characters 0 to count - 1 on maps of regions 1, 2 and 3 in turn, then a
// blank slot; drawn twice (the second time the test's frame shows what the
// cards were handed); then each card's corner shows its region and its
// middle its own character.
void UiChSelectorScreen::ShowsEveryPortrait(uint32_t count, const char* shot) {
    std::vector<ConstMission::CMap> maps(3);
    for (uint32_t i = 0; i < 3; ++i)
        maps[i].backdrop = i + 1;
    ConstTableSwap swap(ConstMissionTable(), maps);

    HFrame strip = FrCreate(parent, 0, 21, CharSelectorProc, 0, L"Selector");
    FrSetRect(strip, {0, 400}, {1024, 300});
    ASSERT_TRUE(CharSelectorPortraitsEnabled(strip)) << "the device offers render targets";
    FrAddHandler(FrGetChild(strip, kCharSelectorChildCards), CardsSpy, 0);
    HFrame pictures = FrCreate(parent, 0, 22, Pictures, 0, nullptr);
    FrSetRect(pictures, {0, 0}, {1024, 400});

    std::vector<GcApi::CCharacter> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        GcApi::CCharacter& e = entries[i];
        e = {};
        const std::wstring name = L"Hero" + std::to_wstring(i);
        for (uint32_t k = 0; k < name.size(); ++k)
            e.name[k] = name[k];
        const std::vector<uint8_t> data = SummaryHeader(6, i % 3, 0, 0, 0, SummaryPacked(1, 5, 0, 0, 0), 0).bytes;
        e.dataSize = uint32_t(data.size());
        std::copy(data.begin(), data.end(), e.data);
        const CharSelectorAddRecord add = {&e, Character(kCharacterColours[i])};
        FrSend(strip, kCharSelectorAdd, &add);
    }
    const CharSelectorAddRecord blank = {nullptr, nullptr};
    FrSend(strip, kCharSelectorAdd, &blank);

    ASSERT_NO_FATAL_FAILURE(Draw(shot));
    FrClearContent(pictures);  // the pictures the cards were handed this frame
    ASSERT_NO_FATAL_FAILURE(Draw(shot));

    for (uint32_t i = 0; i <= count; ++i) {
        SCOPED_TRACE(i);
        const uint32_t x0 = uint32_t(kCardsX + s_cardStep * float(i)), y0 = uint32_t(kCardsY);
        const uint32_t inset = uint32_t(s_cardSide / 20), half = uint32_t(s_cardSide / 2);
        const uint32_t corner = At(x0 + inset, y0 + inset), middle = At(x0 + half, y0 + half);
        if (i == count) {
            EXPECT_TRUE(Near(0x808080, corner, 24)) << "a blank slot keeps the default card";
            EXPECT_TRUE(Near(0x808080, middle, 24)) << std::hex << middle;
            continue;
        }
        EXPECT_TRUE(Near(kBackgroundColours[i % 3], corner, 24)) << std::hex << corner;
        EXPECT_TRUE(Near(kCharacterColours[i] & 0xFFFFFF, middle, 24)) << std::hex << middle;
    }
    FrDestroy(pictures);
    FrDestroy(strip);
}

TEST_F(UiChSelectorScreen, EachCardShowsItsOwnPortraitOverItsRegion) {
    ShowsEveryPortrait(3, "UiChSelectorScreen");
}

TEST_F(UiChSelectorScreen, TenVisibleCardsEachKeepTheirOwnPortrait) {
    s_allOnScreen = true;
    s_cardSide = 80;
    s_cardStep = 90;
    ShowsEveryPortrait(10, "UiChSelectorScreenTen");
}
