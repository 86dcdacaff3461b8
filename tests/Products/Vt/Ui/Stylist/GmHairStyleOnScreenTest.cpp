/*
 * Draws the real stylist window, GmHairStyleProc, onto the screen fixture and checks the saved
 * picture pixel by pixel. SetUp writes two ring textures into a fresh archive in a per-process
 * temp folder, serves a string file, preloads the rings and installs the stylist services and a
 * doll proc. TearDown undoes these and deletes the folder. The doll proc keeps each doll frame's
 * last look word in s_words and fills the frame with LookColour of that word. That way the test
 * can compare a picker item's middle pixel with the colour of the word its doll got, and read the
 * rings along its edges.
 */
#include "../../../../Engine/Controls/CtlScreenFixture.h"
#include "ArchiveStreamIo.h"
#include "ChCliHero.h"
#include "DdsFileWriter.h"
#include "File.h"
#include "FileCloseWait.h"
#include "FrCodes.h"
#include "FrModel.h"
#include "FrForm.h"
#include <iterator>
#include "FrContent.h"
#include "FrLocal.h"
#include "FrTimer.h"
#include "GmHairStyle.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <map>
#include <tuple>
#include <new>
#include <string>
#include <vector>

// The stylist drawn on Wine's Direct3D and saved as "GmHairStyleOnScreen.png"
// to be looked at: the large preview and the four pickers of small
// previews, each choice framed, the current one in the selected frame. The
// previews' dolls are a stand-in that fills its frame with a colour of the
// look it was given, so that each choice shows as its own colour.
namespace {

using namespace CtlTest;

constexpr uint32_t kStringFile = 7143, kStrings = 90000;
constexpr uint32_t kPlainFrame = 144524, kSelectedFrame = 257163;
constexpr uint32_t kPlainColour = 0x505050, kSelectedColour = 0xF0E020;

// Field reads one appearance field out of a word. With replaces one: it clears every bit that
// ChCliAppearanceSet fills for that field when given all ones, then ORs in the new value's
// encoding, leaving the other fields as they were.
uint32_t Field(uint32_t word, uint32_t field) { return ChCliAppearanceGet(field, word); }
uint32_t With(uint32_t word, uint32_t field, uint32_t value) {
    return (word & ~ChCliAppearanceSet(field, 0xFFFFFFFFu)) | ChCliAppearanceSet(field, value);
}

// The player: face 2, hair colour 1, style 3, profession 3, size 10, sex 0, skin 1.
uint32_t PlayerWord() {
    // Built field by field from an empty word; sex is never written, so it stays 0, and the size
    // field is written as 2.
    uint32_t w = 0;
    w = With(w, kGmLookFace, 2);
    w = With(w, kGmLookHairColour, 1);
    w = With(w, kGmLookHairStyle, 3);
    w = With(w, kGmLookProfession, 3);
    w = With(w, kGmLookSize, 2);
    w = With(w, kGmLookSkinColour, 1);
    return w;
}

// A colour per look: every field the pickers change moves it.
uint32_t LookColour(uint32_t word) {
    // Each channel is 40 plus a sum modulo 200, so it lies in 40..239, and alpha is always 0xFF.
    // For the player (style 3, hair colour 1, face 2, skin 1): r = 40 + 201 % 200 = 41, g = 40 +
    // 117 = 157, b = 40 + 168 = 208, giving 0xFF299DD0.
    const uint32_t style = Field(word, kGmLookHairStyle), colour = Field(word, kGmLookHairColour);
    const uint32_t face = Field(word, kGmLookFace), skin = Field(word, kGmLookSkinColour);
    const uint32_t r = 40 + (style * 37 + skin * 90) % 200, g = 40 + (colour * 71 + face * 23) % 200;
    const uint32_t b = 40 + (face * 53 + style * 11 + skin * 29) % 200;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

uint32_t Limit(uint32_t field, uint32_t, uint32_t, uint32_t) {
    switch (field) {
    case kGmLookFace: return 4;
    case kGmLookHairColour: return 3;
    case kGmLookHairStyle: return 5;
    case kGmLookSkinColour: return 3;
    default: return 0;
    }
}

// The current look is always PlayerWord and only counter 101 reports 1. The equipment lookup
// reports item 0 with shown set to 0 for every slot, every type maps to 9, and the one-argument
// lambdas that return nothing discard what they get.
const GmStylistServices kDoubles = {
    [] { return PlayerWord(); },
    Limit,
    [](uint32_t, uint32_t) { return 5u; },
    [](uint32_t) { return 3u; },
    [](uint32_t) { return 3u; },
    [](uint32_t counter) { return counter == 101 ? 1u : 0u; },
    [] { return 0u; },
    [](uint32_t) {},
    [] { return 0u; },
    [](uint32_t) {},
    [](uint32_t, uint32_t* shown) {
        *shown = 0;
        return 0u;
    },
    [](uint32_t) { return 9u; },
};

// The doll proc is static, so it reaches the fixture's LookMaterial through s_fixture; s_words
// maps each doll frame to the last word it was sent and is cleared in SetUp.
class GmHairStyleOnScreen;
GmHairStyleOnScreen* s_fixture = nullptr;
std::map<HFrame, uint32_t> s_words;

class GmHairStyleOnScreen : public CtlScreen {
public:
    HGrMaterial LookMaterial(uint32_t word) { return Solid(LookColour(word)); }

protected:
    std::wstring folder;
    HArchive archive = nullptr;
    std::vector<HHandle> preloaded;
    HFrame window = 0;

    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps parallel runs out of each other's folder; Vt.dat is deleted before
        // being opened for writing, and ASSERT ends SetUp if the open fails.
        folder = std::wstring(temp) + L"GmHairStyleOnScreen" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        CreateDirectoryW(folder.c_str(), nullptr);
        DeleteFileW((folder + L"Vt.dat").c_str());
        archive = FileArchiveOpen((folder + L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        // The two frames: a ring around a clear middle, the selected one
        // wide enough to show inside the preview it is grown around.
        for (auto [file, colour, ring] : {std::tuple<uint32_t, uint32_t, uint32_t>{kPlainFrame, kPlainColour, 4},
                                          std::tuple<uint32_t, uint32_t, uint32_t>{kSelectedFrame, kSelectedColour, 16}}) {
            // A pixel is opaque ring colour when it lies within ring pixels of any edge, else 0,
            // fully transparent. With ring 4 the clear middle is 56 by 56; with ring 16 it is only
            // 32 by 32.
            std::vector<uint32_t> pixels(64 * 64);
            for (uint32_t y = 0; y < 64; ++y)
                for (uint32_t x = 0; x < 64; ++x)
                    pixels[y * 64 + x] = x < ring || y < ring || x >= 64 - ring || y >= 64 - ring ? 0xFF000000u | colour : 0u;
            ArchiveStreamPut(file, 0, DdsArgb8888(64, 64, pixels.data()));
        }
        CtlScreen::SetUp();
        s_fixture = this;
        s_words.clear();
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        TestTextFile::ServeOneFile(kStringFile, kStrings);
        static const std::string bytes = [] {
            const std::map<uint32_t, std::wstring> texts = {{8, L"%str1%"}};
            StringFileWriter writer;
            for (uint32_t id = 0; id < kStrings; ++id) {
                auto it = texts.find(id);
                if (it != texts.end())
                    writer.Packed(it->second);
                else
                    writer.Empty();
            }
            return writer.Bytes();
        }();
        TestTextFile::s_file = {bytes, true};
        TextCacheTick(32);
        // Each ring texture is loaded under four flag values and made ready now, so drawing finds
        // it loaded; the handles are kept until TearDown closes them.
        for (uint32_t file : {kPlainFrame, kSelectedFrame})
            for (uint32_t flags : {0x30u, 0x10u, 0x0u, 18u}) {
                wchar_t name[8] = {};
                FileIdToName(file, name);
                HHandle t = GrTextureLoad(name, flags);
                GrTextureMakeReady(t);
                preloaded.push_back(t);
            }
        GmStylistSetServices(&kDoubles);
        GmAppearanceSetDollProc(StandInDoll);
    }
    void TearDown() override {
        if (window && FrIsValid(window))
            FrDestroy(window);
        GmAppearanceSetDollProc(nullptr);
        GmStylistSetServices(nullptr);
        for (HHandle t : preloaded)
            HandleClose(t);
        preloaded.clear();
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
        s_fixture = nullptr;
        CtlScreen::TearDown();
        TextCacheSetFileOps(nullptr);
        // The archive is closed and waited on before Vt.dat is deleted; RemoveDirectoryW only
        // succeeds on an empty folder.
        if (archive)
            CloseFileAndWait(archive);
        DeleteFileW((folder + L"Vt.dat").c_str());
        RemoveDirectoryW(folder.c_str());
    }
    // The doll stand-in: its frame filled with the colour of the last look
    // it was given.
    static uintptr_t StandInDoll(const FrMessage* m, uintptr_t w, uintptr_t l) {
        // Recording a new word also clears the frame's content, so the next paint adds a model in
        // the new colour rather than keeping the old one.
        if (m->code == kGmDollSetWord.code) {
            s_words[m->frame] = uint32_t(w);
            FrClearContent(m->frame);
        } else if (m->code == kFrCodeDestroy.code) {
            s_words.erase(m->frame);
        } else if (m->code == kFrCodePaint.code) {
            // A model is added only for paints with layer bit 1 set and only for a frame that
            // already has a word; every message still falls through to FrDefProc.
            const auto* p = reinterpret_cast<const FrPaintInfo*>(w);
            auto it = s_words.find(m->frame);
            if ((p->layers & 1) && it != s_words.end())
                FrAddModel(m->frame, p->own, s_fixture->LookMaterial(it->second), {1, 1}, {0, 0}, 0, nullptr);
        }
        return FrDefProc(m, w, l);
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    // The frame's rect in root coordinates {x0, y0, x1, y1}.
    static FrRect OnRoot(HFrame f) {
        // The frame's origin and its far corner are both mapped; min and max put them in order
        // whichever way the axes run, so x0 <= x1 and y0 <= y1.
        Vec2 size = {0, 0}, a = {0, 0}, b = {0, 0};
        FrGetPlacementInfo(f, nullptr, &size, nullptr, nullptr);
        FrScreenToFrame(&a, f, {0, 0}, 0);
        FrScreenToFrame(&b, f, size, 0);
        return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
    }
    uint32_t Middle(const FrRect& r) const { return At(uint32_t((r.x0 + r.x1) / 2), uint32_t((r.y0 + r.y1) / 2)); }
    // How many pixels along the rect's edge band carry the colour.
    uint32_t EdgeCount(const FrRect& r, uint32_t colour) const {
        uint32_t n = 0;
        // Samples every x strictly inside the rect on two rows, one row in from the top and one in
        // from the bottom (y1 - 2, as y1 lies past the last row). Each sample within 30 of the
        // colour counts once, so a full ring on an item 100 pixels wide gives 2 × 98 = 196.
        for (uint32_t x = uint32_t(r.x0) + 1; x + 1 < uint32_t(r.x1); ++x)
            for (uint32_t y : {uint32_t(r.y0) + 1, uint32_t(r.y1) - 2})
                n += Near(colour, At(x, y), 30);
        return n;
    }
};

}  // namespace

TEST_F(GmHairStyleOnScreen, PreviewAndPickersWithTheCurrentChoiceFramed) {
    // The window's forms: the preview at the left, the pickers with their
    // labels down the right, the size slider, the texts and the buttons
    // below; each picker's row of previews fills the picker.
    constexpr uint32_t kLT = kFrFormLeft | kFrFormTop, kAll = kLT | kFrFormRight | kFrFormBottom;
    static const FrFormTableRecord kWindow[] = {
        {kGmHairPreview, 10, 10, 300, 560, kLT, 0, 0},       {kGmHairStyleLabel, 330, 10, 200, 20, kLT, 0, 0},
        {kGmHairStylePicker, 330, 32, 540, 96, kLT, 0, 0},   {kGmHairColourLabel, 330, 138, 200, 20, kLT, 0, 0},
        {kGmHairColourPicker, 330, 160, 540, 96, kLT, 0, 0}, {kGmHairFaceLabel, 330, 266, 200, 20, kLT, 0, 0},
        {kGmHairFacePicker, 330, 288, 540, 96, kLT, 0, 0},   {kGmHairSkinPicker, 330, 400, 540, 96, kLT, 0, 0},
        {kGmHairScaleLabel, 330, 510, 200, 20, kLT, 0, 0},   {kGmHairSizeSlider, 330, 532, 300, 24, kLT, 0, 0},
        {kGmHairInfo, 330, 570, 540, 36, kLT, 0, 0},         {kGmHairCost, 330, 610, 540, 20, kLT, 0, 0},
        {kGmHairGender, 10, 590, 150, 20, kLT, 0, 0},        {kGmHairHelm, 170, 590, 150, 20, kLT, 0, 0},
        {kGmHairRandom, 330, 640, 140, 28, kLT, 0, 0},       {kGmHairApply, 560, 640, 140, 28, kLT, 0, 0},
        {kGmHairCancel, 720, 640, 140, 28, kLT, 0, 0},
    };
    static const FrFormTableRecord kOptions[] = {{0, 0, 0, 540, 96, kAll, 0, 0}};
    const int32_t windowSize[2] = {900, 700}, optionsSize[2] = {540, 96};
    // The two layout tables are set by name through a scratch frame, which is destroyed before the
    // stylist window is created.
    HFrame scratch = FrCreate(parent, 0, 99, FrDefProc, 0, nullptr);
    FrSetLayoutTable(scratch, L"GmView-Hair", windowSize, std::size(kWindow), kWindow);
    FrSetLayoutTable(scratch, L"GmView-StylistOptions", optionsSize, std::size(kOptions), kOptions);
    FrDestroy(scratch);
    window = FrCreate(parent, 0x20, 3, GmHairStyleProc, 0, nullptr);
    FrSetRect(window, {40, 20}, {900, 700});
    // Forty rounds of layout, text-cache ticks and 0.05 s of timers and content updates let text
    // and content settle before the picture is drawn.
    for (int i = 0; i < 40; ++i) {
        FrLayoutAll();
        TextCacheTick(16);
        FrTimerRun(0.05f);
        FrContentUpdate(0.05f);
    }
    Draw("GmHairStyleOnScreen");

    const uint32_t player = PlayerWord();
    const FrRect preview = OnRoot(Child(kGmHairPreview));
    EXPECT_TRUE(Near(LookColour(player) & 0xFFFFFF, Middle(preview), 12)) << std::hex << Middle(preview);
    static const struct {
        int32_t picker;
        uint32_t field, current, count;
    } kPickers[] = {
        {kGmHairStylePicker, kGmLookHairStyle, 3, 5},
        {kGmHairColourPicker, kGmLookHairColour, 1, 3},
        {kGmHairFacePicker, kGmLookFace, 2, 4},
        {kGmHairSkinPicker, kGmLookSkinColour, 1, 3},
    };
    // current is the player's own value of each field (style 3, colour 1, face 2, skin 1), and
    // count is the number of choices Limit gives for that field.
    for (const auto& p : kPickers) {
        SCOPED_TRACE(p.picker);
        for (uint32_t i = 0; i < p.count; ++i) {
            SCOPED_TRACE(i);
            HFrame item = GmAppearancePickerGetItem(Child(p.picker), i);
            ASSERT_TRUE(item);
            const FrRect r = OnRoot(item);
            ASSERT_GT(r.x1 - r.x0, 20.0f);
            // The choice's own look fills the middle.
            EXPECT_TRUE(Near(LookColour(s_words[item]) & 0xFFFFFF, Middle(r), 12)) << std::hex << Middle(r);
            EXPECT_EQ(i, Field(s_words[item], p.field));
            const bool current = i == p.current;
            // More than 20 edge samples in a colour marks that ring: only the current choice may
            // carry the selected ring, and every other choice the plain one.
            EXPECT_EQ(current, EdgeCount(r, kSelectedColour) > 20) << "the selected frame";
            EXPECT_EQ(!current, EdgeCount(r, kPlainColour) > 20) << "the plain frame";
        }
    }
}
