/*
 * Drives the real stylist window, GmHairStyleProc, with test services and a doll proc that records
 * messages, and checks the pickers, size slider, cost text, Apply button and confirmation box
 * through the window's children. The services answer from Fake through s_fake: the current look
 * word, credit counters, a debug flag and queued random numbers, plus lists that collect sent
 * words and sounds. DollRecorder keeps each doll frame's last word and per-slot items in s_dolls,
 * where the tests read what a preview shows. A few tests call the appearance helpers directly over
 * tables of cases.
 */
#include "FrCodes.h"
#include "GmSocialTestSupport.h"
#include "ChCliHero.h"
#include "CtlButton.h"
#include "CtlSlider.h"
#include "CtlTextMl.h"
#include "CtlView.h"
#include "DlgMsg.h"
#include "GmHairStyle.h"
#include <map>
#include <string>
#include <vector>

// The stylist window over a character, an account and a doll of the
// test's own.
namespace {

using namespace GmSocialTest;

enum : uint32_t { kFace = 0, kColour = 1, kStyle = 2, kProfession = 3, kSize = 5, kSex = 6, kSkin = 7 };

uint32_t With(uint32_t word, uint32_t field, uint32_t value) {
    return (word & ~ChCliAppearanceSet(field, 0xFFFFFFFFu)) | ChCliAppearanceSet(field, value);
}
uint32_t Field(uint32_t word, uint32_t field) { return ChCliAppearanceGet(field, word); }

struct Look {
    uint32_t face, colour, style, profession, size, sex, skin;
    uint32_t Word() const {
        uint32_t w = 0;
        w = With(w, kFace, face);
        w = With(w, kColour, colour);
        w = With(w, kStyle, style);
        w = With(w, kProfession, profession);
        // The size is stored as size - 8 before With encodes it, so size 10 goes in as 2 and size
        // 8 as 0.
        w = With(w, kSize, size - 8);
        w = With(w, kSex, sex);
        w = With(w, kSkin, skin);
        return w;
    }
};

struct Fake {
    uint32_t word = 0;
    std::map<uint32_t, uint32_t> credits;
    uint32_t debug = 0;
    std::vector<uint32_t> sent, sounds;
    // Handed out in order from nextRandom; at() throws once a test asks for more than it queued.
    std::vector<uint32_t> randoms;
    size_t nextRandom = 0;
};
Fake* s_fake = nullptr;

// Choices per variant: sex 0 has more faces and styles than sex 1.
uint32_t Limit(uint32_t field, uint32_t variant, uint32_t, uint32_t sex) {
    // Indexed by variant 0..2 and, for faces and styles, by sex. Summed over the variants, sex 0
    // has 4 + 3 + 2 = 9 faces and 6 + 4 + 2 = 12 styles, and sex 1 has 5 of each; colours total 6
    // and skins 5.
    static const uint32_t kFaces[2][3] = {{4, 3, 2}, {2, 2, 1}};
    static const uint32_t kStyles[2][3] = {{6, 4, 2}, {3, 1, 1}};
    static const uint32_t kColours[3] = {3, 2, 1};
    static const uint32_t kSkins[3] = {2, 2, 1};
    switch (field) {
    case 0: return kFaces[sex & 1][variant];
    case 1: return kColours[variant];
    case 2: return kStyles[sex & 1][variant];
    case 7: return kSkins[variant];
    default: return 0;
    }
}

// Lambdas that touch s_fake need SetUp to have run; slot s reports item 100 + s as shown, and
// types 45 and 16 map to slots 6 and 5, all others to 9.
const GmStylistServices kDoubles = {
    [] { return s_fake->word; },
    Limit,
    [](uint32_t, uint32_t sex) { return sex ? 5u : 12u; },
    [](uint32_t) { return 6u; },
    [](uint32_t) { return 5u; },
    [](uint32_t counter) { return s_fake->credits[counter]; },
    [] { return s_fake->debug; },
    [](uint32_t word) { s_fake->sent.push_back(word); },
    [] { return s_fake->randoms.at(s_fake->nextRandom++); },
    [](uint32_t file) { s_fake->sounds.push_back(file); },
    [](uint32_t slot, uint32_t* shown) {
        *shown = 1;
        return 100 + slot;
    },
    [](uint32_t type) { return type == 45 ? 6u : type == 16 ? 5u : 9u; },
};

// What each preview's doll was told last.
struct Doll {
    uint32_t word = 0;
    std::map<uint32_t, uint32_t> items;
};
std::map<HFrame, Doll> s_dolls;
// operator[] makes a record on a frame's first message, and destroy erases it, so s_dolls holds
// only dolls still alive; every message still goes to FrDefProc.
uintptr_t DollRecorder(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kGmDollSetWord.code)
        s_dolls[m->frame].word = uint32_t(w);
    else if (m->code == kGmDollSetItem.code) {
        auto* item = reinterpret_cast<const GmDollItem*>(w);
        s_dolls[m->frame].items[item->slot] = item->item;
    } else if (m->code == kFrCodeDestroy.code)
        s_dolls.erase(m->frame);
    return FrDefProc(m, w, l);
}

const Look kPlayer = {2, 1, 7, 3, 10, 0, 3};

class GmHairStyle : public GmTextControls {
protected:
    Fake fake;
    HFrame window = 0;

    void SetUp() override {
        GmTextControls::SetUp();
        s_fake = &fake;
        fake.word = kPlayer.Word();
        // Two credits on counter 101 and one on 102, unless a test replaces them before Open.
        fake.credits = {{101, 2}, {102, 1}};
        s_dolls.clear();
        GmStylistSetServices(&kDoubles);
        GmAppearanceSetDollProc(DollRecorder);
    }
    void TearDown() override {
        // The window goes first, so it is gone before the hooks are removed and s_fake is cleared.
        if (window && FrIsValid(window))
            FrDestroy(window);
        GmAppearanceSetDollProc(nullptr);
        GmStylistSetServices(nullptr);
        s_fake = nullptr;
        GmTextControls::TearDown();
    }
    HFrame Open() {
        window = FrCreate(parent, 0x20, 3, GmHairStyleProc, 0, nullptr);
        FrSetRect(window, {100, 100}, {600, 600});
        FrLayoutAll();
        return window;
    }
    HFrame Child(int32_t id) const { return FrGetChild(window, id); }
    uint32_t Selected(int32_t picker) const {
        uint32_t selected = 0;
        FrSend(Child(picker), kGmPickerGetSelected, {}, &selected);
        return selected;
    }
    int32_t SliderValue() const {
        int32_t value = -1;
        FrSend(Child(kGmHairSizeSlider), kCtlSliderGetValue, &value);
        return value;
    }
    bool CostShown() const { return FrIsShown(Child(kGmHairCost)) != 0; }
    bool ApplyEnabled() const { return FrIsEnabled(Child(kGmHairApply)) != 0; }
    Words CostText() const { return SourceOf(Child(kGmHairCost), kCtlTextMlGetSource.code); }
    void Size(uint32_t value) { FrNotify(Child(kGmHairSizeSlider), kCtlSliderNotifyChanged, value); }
    // The box state is set before the parent is notified, so the window sees a box that already
    // matches the notification.
    void Check(int32_t box, bool on) {
        FrSend(Child(box), kCtlBtnSetChecked, on ? 1 : 0);
        FrNotifyParent(Child(box), on ? kCtlBtnNotifyChecked.code : kCtlBtnNotifyUnchecked.code, 0, 0);
    }
    void Pick(int32_t picker, uint32_t index) { FrNotify(Child(picker), kGmPickerNotifyChosen, index); }
    void Press(int32_t button) { FrNotify(Child(button), kCtlBtnNotifyClicked); }
    HFrame Box() const { return Child(kGmHairBox); }
    Words BoxText() const { return SourceOf(CtlViewGetContent(FrGetChild(Box(), kDlgMsgChildText)), kCtlTextMlGetSource.code); }
    uint32_t PreviewWord() const { return s_dolls[Child(kGmHairPreview)].word; }
};

TEST_F(GmHairStyle, OpeningShowsTheCurrentLook) {
    Open();
    EXPECT_EQ(7u, Selected(kGmHairStylePicker));
    EXPECT_EQ(1u, Selected(kGmHairColourPicker));
    EXPECT_EQ(2u, Selected(kGmHairFacePicker));
    EXPECT_EQ(3u, Selected(kGmHairSkinPicker));
    EXPECT_EQ(10, SliderValue());
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(ApplyEnabled());
    // The numeric arguments 2 and 1 follow the counts on counters 101 and 102; with no credits the
    // next test gets 0 and 0 under another text id.
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(87540, 1, 2u, 2, 1u, 0)), SourceOf(Child(kGmHairInfo), kCtlTextMlGetSource.code));
    // The pickers offer every choice of the character's sex.
    EXPECT_TRUE(GmAppearancePickerGetItem(Child(kGmHairFacePicker), 8));
    EXPECT_FALSE(GmAppearancePickerGetItem(Child(kGmHairFacePicker), 9));
    EXPECT_TRUE(GmAppearancePickerGetItem(Child(kGmHairStylePicker), 11));
    EXPECT_FALSE(GmAppearancePickerGetItem(Child(kGmHairStylePicker), 12));
    EXPECT_EQ(kPlayer.Word(), PreviewWord());
}

TEST_F(GmHairStyle, NoCreditsAtAllShowTheOtherInfoText) {
    fake.credits = {};
    Open();
    EXPECT_EQ(WordsOf(TextEncodeStringArgs(87739, 1, 0u, 2, 0u, 0)), SourceOf(Child(kGmHairInfo), kCtlTextMlGetSource.code));
}

TEST_F(GmHairStyle, SizeAloneShowsTheCost) {
    Open();
    Size(12);
    EXPECT_TRUE(CostShown());
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_EQ(WordsOf(TextEncodeString(87541)), CostText());
    // The stored size is 12 - 8 = 4, and (4 - 8) & 15 wraps back to 12.
    EXPECT_EQ(12u, (Field(PreviewWord(), kSize) - 8) & 15);
    Size(10);
    // Going back to the original size hides the cost again, so cost and Apply follow whether the
    // look differs, not whether anything was touched.
    EXPECT_FALSE(CostShown());
    EXPECT_FALSE(ApplyEnabled());
}

// The other sex has fewer faces and styles: every choice is clamped into
// the new limits, and Apply is offered even with nothing else changed.
TEST_F(GmHairStyle, GenderBoxReclampsEveryChoice) {
    Open();
    Check(kGmHairGender, true);
    EXPECT_EQ(4u, Selected(kGmHairStylePicker));  // 7 is past the 5 styles
    EXPECT_EQ(2u, Selected(kGmHairFacePicker));   // within the 5 faces
    EXPECT_TRUE(GmAppearancePickerGetItem(Child(kGmHairFacePicker), 4));
    EXPECT_FALSE(GmAppearancePickerGetItem(Child(kGmHairFacePicker), 5));
    EXPECT_TRUE(ApplyEnabled());
    EXPECT_TRUE(CostShown());
    EXPECT_EQ(WordsOf(TextEncodeString(87542)), CostText());
    EXPECT_EQ(1u, Field(PreviewWord(), kSex));
    Check(kGmHairGender, false);
    EXPECT_EQ(4u, Selected(kGmHairStylePicker));
    EXPECT_EQ(0u, Field(PreviewWord(), kSex));
}

TEST_F(GmHairStyle, ChoicesWrapAndClamp) {
    static const struct {
        const char* what;
        uint32_t chosen, shown;
    } kCases[] = {
        {"the highest", 8, 8},
        {"one past the highest wraps to 0", 9, 0},
        {"further stops at the highest", 10, 8},
        {"a step below 0", 0xFFFFFFFFu, 8},
    };
    // One window serves every case, so each pick follows the previous one; 0xFFFFFFFF is one step
    // below 0 in unsigned terms.
    Open();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        Pick(kGmHairFacePicker, c.chosen);
        EXPECT_EQ(c.shown, Selected(kGmHairFacePicker));
        EXPECT_EQ(c.shown, Field(PreviewWord(), kFace));
    }
}

// The credit is chosen when Apply is pressed, and nothing is sent before
// the box is confirmed.
TEST_F(GmHairStyle, ApplyAsksForTheRightCredit) {
    static const struct {
        const char* what;
        uint32_t look, sex, debug;
        bool gender;
        uint32_t text;
    } kCases[] = {
        {"a change of look", 2, 1, 0, false, 87543},
        {"the gender box needs the other credit", 2, 1, 0, true, 87544},
        {"no look credit left", 0, 1, 0, false, 87544},
        {"no credit at all", 0, 0, 0, false, 87741},
        {"no credit in debug mode", 0, 0, 1, false, 87544},
        {"gender without its credit", 1, 0, 0, true, 87741},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh window with its own credits; size 13 differs from the player's
        // 10, so there is a change to apply.
        fake.credits = {{101, c.look}, {102, c.sex}};
        fake.debug = c.debug;
        Open();
        Size(13);
        if (c.gender)
            Check(kGmHairGender, true);
        Press(kGmHairApply);
        ASSERT_TRUE(Box());
        EXPECT_EQ(WordsOf(TextEncodeString(c.text)), BoxText());
        EXPECT_TRUE(fake.sent.empty());
        FrDestroy(window);
    }
}

TEST_F(GmHairStyle, ConfirmationSendsTheBuiltWord) {
    fake.credits = {{101, 0}, {102, 1}};
    Open();
    // Look credit 0 and sex credit 1. The gender box drops style 6 to 4 under sex 1's 5 styles,
    // while colour 4 fits within the 6 colours.
    Pick(kGmHairStylePicker, 6);
    Pick(kGmHairColourPicker, 4);
    Check(kGmHairGender, true);
    Check(kGmHairHelm, true);
    Size(3);
    EXPECT_EQ(WordsOf(TextEncodeString(87542)), CostText());
    Press(kGmHairApply);
    EXPECT_EQ(WordsOf(TextEncodeString(87544)), BoxText());
    EXPECT_TRUE(fake.sent.empty());
    // Button 6 of the box confirms, and only then is the word sent.
    FrNotify(Box(), kDlgMsgNotifyButton6);
    // Only the look: the fields chosen, the sex inverted, nothing of the
    // equipment the preview wore.
    Look want = kPlayer;
    want.style = 4;  // clamped by the other sex's 5 styles
    want.colour = 4;
    want.size = 3;
    want.sex = 1;
    EXPECT_EQ(std::vector<uint32_t>{want.Word()}, fake.sent);
    EXPECT_EQ(std::vector<uint32_t>{144759}, fake.sounds);
    EXPECT_FALSE(FrIsValid(window));
}

TEST_F(GmHairStyle, RandomNeverChangesTheSize) {
    // Consumed in picker order face, colour, style, skin, each modulo that picker's count: 13 % 9
    // = 4, 8 % 6 = 2, 20 % 12 = 8, 7 % 5 = 2.
    fake.randoms = {13, 8, 20, 7};
    Open();
    Size(4);
    Press(kGmHairRandom);
    EXPECT_EQ(13u % 9, Selected(kGmHairFacePicker));
    EXPECT_EQ(8u % 6, Selected(kGmHairColourPicker));
    EXPECT_EQ(20u % 12, Selected(kGmHairStylePicker));
    EXPECT_EQ(7u % 5, Selected(kGmHairSkinPicker));
    EXPECT_EQ(4, SliderValue());
    EXPECT_EQ(4u, (Field(PreviewWord(), kSize) - 8) & 15);
}

// A profession-3, sex-0 character with style 7: the colour previews show
// style 3 so that the colour can be seen; the style previews show their
// own styles and the large preview keeps 7.
TEST_F(GmHairStyle, ColourPreviewsShowAStyleThatShowsTheColour) {
    Open();
    for (uint32_t colour = 0; colour < 6; ++colour) {
        SCOPED_TRACE(colour);
        uint32_t word = s_dolls[GmAppearancePickerGetItem(Child(kGmHairColourPicker), colour)].word;
        EXPECT_EQ(3u, Field(word, kStyle));
        EXPECT_EQ(colour, Field(word, kColour));
    }
    for (uint32_t style : {0u, 7u, 11u})
        EXPECT_EQ(style, Field(s_dolls[GmAppearancePickerGetItem(Child(kGmHairStylePicker), style)].word, kStyle));
    EXPECT_EQ(7u, Field(s_dolls[GmAppearancePickerGetItem(Child(kGmHairFacePicker), 0)].word, kStyle));
    EXPECT_EQ(7u, Field(PreviewWord(), kStyle));
}

TEST_F(GmHairStyle, ColourPreviewStyleTable) {
    static const struct {
        uint32_t profession, sex, style, shown;
    } kCases[] = {
        {4, 0, 19, 15}, {4, 1, 19, 19}, {3, 0, 0, 3},  {3, 0, 8, 3},   {3, 0, 9, 9},  {3, 1, 4, 3},
        {1, 0, 21, 3},  {1, 1, 20, 10}, {2, 0, 20, 4}, {2, 1, 22, 2},  {10, 0, 1, 0}, {10, 1, 6, 3},
        {8, 0, 2, 3},   {9, 0, 3, 2},   {9, 1, 3, 3},  {5, 0, 19, 19},
    };
    // Each row gives profession, sex and current style, then the style the colour previews must
    // use.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.profession << "/" << c.sex << "/" << c.style);
        EXPECT_EQ(c.shown, GmAppearanceColourPreviewStyle(c.profession, c.sex, c.style));
    }
}

// While the helm box is unchecked the large preview empties the slots of
// headgear types 45 and 16; checking it shows them.
TEST_F(GmHairStyle, HelmBoxShowsTheHeadgear) {
    Open();
    auto& items = s_dolls[Child(kGmHairPreview)].items;
    EXPECT_EQ(0u, items[6]);
    EXPECT_EQ(0u, items[5]);
    // Slot s holds item 100 + s; slot 4 is shown throughout, and only slots 6 and 5, where types
    // 45 and 16 map, follow the helm box.
    EXPECT_EQ(104u, items[4]);
    Check(kGmHairHelm, true);
    EXPECT_EQ(106u, items[6]);
    EXPECT_EQ(105u, items[5]);
    Check(kGmHairHelm, false);
    EXPECT_EQ(0u, items[6]);
}

TEST_F(GmHairStyle, WordBuildReplacesOnlyFieldsInRange) {
    // Arguments go in the order style, colour, skin, face, size, flip. The build starts from the
    // current word, the player's here, so each refused value (style 64, colour, skin or face 32,
    // size 16) keeps the player's field; flip 1 inverts sex.
    static const struct {
        const char* what;
        uint32_t style, colour, skin, face, size, flip;
        Look want;
    } kCases[] = {
        {"all in range", 20, 9, 4, 5, 15, 0, {5, 9, 20, 3, 15, 0, 4}},
        {"all out of range", 64, 32, 32, 32, 16, 0, kPlayer},
        {"sex flipped", 64, 32, 32, 32, 16, 1, {2, 1, 7, 3, 10, 1, 3}},
        {"size 8 stores 0", 64, 32, 32, 32, 8, 0, {2, 1, 7, 3, 8, 0, 3}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.want.Word(), GmAppearanceWordBuild(c.style, c.colour, c.skin, c.face, c.size, c.flip));
    }
}

}  // namespace
