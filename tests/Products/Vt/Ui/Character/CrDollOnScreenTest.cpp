#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "Cps.h"
#include "CrDoll.h"
#include "CrTestSupport.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "GmDoll.h"
#include "GrTex2d.h"
#include "MdlApi.h"
#include "MdlFrame.h"
#include "MdlRiffWriter.h"
#include "MdlTex.h"
#include "UiLooksAllTexts.h"
#include <cstring>
#include <map>
#include <string>

// The creation doll dressing the pre-game scene's character on Wine's
// Direct3D: a stand-in scene shows each outfit slot the doll sends it as a
// figure of its own, the item's model file (a box whose texture colour is
// the item's dye). The outfit first, then the torso and legs dyed by the
// server's new items; saved as "CrDollOnScreen-<name>.png" to be looked at.
namespace {

using namespace CtlTest;
using namespace CrTest;

// The outfit by equipment slot, left to right in the scene: head, torso,
// legs, hands, feet. Items 100 + slot are undyed; 200 + slot the server's
// dyed ones.
constexpr uint32_t kSlots[5] = {4, 2, 3, 6, 5};
constexpr uint32_t kGrey = 0x909090, kRed = 0xD02020, kBlue = 0x2040D0;
const std::map<uint32_t, uint32_t> kItemColours = {{104, kGrey}, {102, kGrey}, {103, kGrey}, {106, kGrey},
                                                   {105, kGrey}, {202, kRed},  {203, kBlue}};
uint32_t FileOf(uint32_t item) { return 0x3400 + item * 2; }

std::wstring NameOf(uint32_t id) {
    wchar_t name[8] = {};
    FileIdToName(id, name);
    return name;
}

// A box 16 wide, 4 deep and 64 tall, drawn in the texture of the file.
std::string BoxFile(uint32_t texture) {
    MdlBytes geometry = MdlBoxGeometry({-8, -2, -64}, {8, 2, 0});
    MdlModelData d;
    d.flags = kMdlDataTracks;
    d.tracks = {MdlBoneTrack{}};
    d.sequences = {{0, 1, 0, 100000}};
    d.bounds = {{0, 36.0f, 64.0f, 0.0f}};
    MdlBytes bytes = MdlRiffContainer(
        {{4000, geometry}, {4001, MdlWorkingData(d)}, {4005, MdlRiffNames({NameOf(texture)})}});
    return std::string(bytes.bytes.begin(), bytes.bytes.end());
}

uint32_t s_equipped[9];
CrServices s_services;
const CrDollServices kDollItems = {
    [](uint32_t item) { return kItemColours.count(item) != 0; },
    [](uint32_t item, Array<uint32_t>* files) { files->Add(FileOf(item)); },
    [](uint32_t) { return true; },
    [](uint32_t) { return 1u; },
};

// The stand-in scene: a doll view per outfit slot, showing the item's
// figure the doll sends for that slot (code 75), or nothing.
uintptr_t SceneProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == 75)
        for (uint32_t i = 0; i < 5; ++i) {
            if (kSlots[i] != l)
                continue;
            HFrame figure = FrGetChild(m->frame, int32_t(i));
            if (!w) {
                FrSend(figure, kGmDollSetModel);
                break;
            }
            HHandle composite = CpsCreateComposite(FileOf(uint32_t(w)), 0, {0, 0, 0}, nullptr, nullptr);
            EXPECT_TRUE(composite);
            FrSend(figure, kGmDollSetModel, &composite);
            HandleCloseIfSet(composite);
        }
    return FrDefProc(m, w, l);
}

constexpr float kFigureX = 40, kFigureStep = 190, kFigureY = 200;
constexpr Vec2 kFigureSize = {160, 320};

class CrDollOnScreen : public CtlScreenOn<UiTest::UiLooksAllTexts> {
protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> held;
    std::unique_ptr<Seams> seams;
    CCrContext* context = nullptr;
    HFrame scene = 0, doll = 0;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder = std::wstring(temp) + L"CrDollOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        for (const auto& [item, colour] : kItemColours) {
            const uint32_t c = colour;
            ArchiveStreamPut(FileOf(item), 0, "shipped");
            ArchiveStreamPut(FileOf(item), 2, BoxFile(FileOf(item) + 1));
            ArchiveStreamPut(FileOf(item) + 1, 0, DdsSolidBlocksDxt1(8, 8, [c](uint32_t, uint32_t) { return c; }));
        }
        CtlScreenOn::SetUp();
        MdlTexCreateDefaults();
        ModelCacheSetKeep(0);
        for (const auto& [item, colour] : kItemColours) {
            HHandle texture = GrTextureLoad(NameOf(FileOf(item) + 1).c_str(), 0);
            ASSERT_TRUE(texture);
            GrTextureMakeReady(texture);
            held.push_back(texture);
        }
        seams = std::make_unique<Seams>(kStartBelowHalf);
        std::memset(s_equipped, 0, sizeof s_equipped);
        for (uint32_t e : kSlots)
            s_equipped[e] = 100 + e;
        s_services = *CrGetServices();
        s_services.equippedItem = [](uint32_t e) { return e < 9 ? s_equipped[e] : 0u; };
        s_services.itemEquipSlot = [](uint32_t item) { return kItemColours.count(item) ? item % 100 : 9u; };
        CrSetServices(&s_services);
        CrDollSetServices(&kDollItems);
        scene = FrCreate(parent, 0, 5, SceneProc, 0, nullptr);
        FrSetRect(scene, {0, 0}, {float(kScreenWidth), float(kScreenHeight)});
        for (uint32_t i = 0; i < 5; ++i) {
            HFrame figure = FrCreate(scene, 0, int32_t(i), GmDollProc, 0, nullptr);
            FrSetRect(figure, {kFigureX + kFigureStep * float(i), kFigureY}, kFigureSize);
        }
        context = CrContextCreate(scene);
        CrContextStartRoleplaying(context);
        CrContextOnProfession(context, 1);
        CrContextSetFlags(context, kCrModeShowHeadgear);
        CrContextSetPage(context, kCrPageBody);
    }
    void TearDown() override {
        if (doll)
            FrDestroy(doll);
        if (scene)
            FrDestroy(scene);
        if (context)
            CrContextDestroy(context);
        CrDollSetServices(nullptr);
        seams.reset();
        CpsShutdown();
        for (HHandle h : held)
            HandleClose(h);
        held.clear();
        ModelCacheFlush();
        MdlTexFreeDefaults();
        CtlScreenOn::TearDown();
        EXPECT_EQ(0u, GmDollLiveCount());
        FileArchiveSetDefault(nullptr);
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    void Show(const char* name) {
        for (int i = 0; i < 4; ++i)
            Draw(name, 0.25f);
    }
    // Lit pixels of figure i that have the colour's hue.
    uint32_t Count(uint32_t i, uint32_t colour) const {
        const uint32_t x0 = uint32_t(kFigureX + kFigureStep * float(i)), y0 = uint32_t(kFigureY);
        uint32_t n = 0;
        for (uint32_t y = y0; y < y0 + uint32_t(kFigureSize.y); ++y)
            for (uint32_t x = x0; x < x0 + uint32_t(kFigureSize.x); ++x)
                n += SameHue(colour, At(x, y));
        return n;
    }
    static bool SameHue(uint32_t want, uint32_t got) {
        if (Bright(got) < 40)
            return false;
        const uint32_t spread = Bright(got) - std::min({Red(got), Green(got), Blue(got)});
        if (want == kGrey)
            return spread * 5 < Bright(got);
        for (uint32_t shift : {0u, 8u, 16u}) {
            const bool strong = (want >> shift & 0xFF) > 0x80;
            if (strong != ((got >> shift & 0xFF) * 2 > Bright(got)))
                return false;
        }
        return true;
    }
};

// The doll shows the outfit on the body page, head included while the
// player shows headgear; a colour change shows nothing new until the
// server sends the dyed item, which then takes the slot's place.
TEST_F(CrDollOnScreen, TheOutfitThenTheServersDyedItems) {
    doll = FrCreate(parent, 0, 4, CrDollProc, uintptr_t(context), L"Doll");
    Show("CrDollOnScreen-Outfit");
    for (uint32_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(Count(i, kGrey), 200u) << "the undyed item";
    }
    CrContextSetColour(context, 1, 3);  // the torso
    CrContextSetColour(context, 2, 5);  // the legs: waits its turn
    Show("CrDollOnScreen-Asked");
    EXPECT_GT(Count(1, kGrey), 200u) << "nothing new before the server answers";
    s_equipped[2] = 202;
    CrContextOnItemAdded(context, 202);
    Advance(600);
    CrContextPoll(context);
    s_equipped[3] = 203;
    CrContextOnItemAdded(context, 203);
    Show("CrDollOnScreen-Dyed");
    static const struct {
        uint32_t figure, colour;
    } kDyed[] = {{0, kGrey}, {1, kRed}, {2, kBlue}, {3, kGrey}, {4, kGrey}};
    for (const auto& d : kDyed) {
        SCOPED_TRACE(d.figure);
        EXPECT_GT(Count(d.figure, d.colour), 200u);
    }
    EXPECT_EQ(0u, Count(1, kGrey)) << "the undyed torso is gone";
}

}  // namespace
