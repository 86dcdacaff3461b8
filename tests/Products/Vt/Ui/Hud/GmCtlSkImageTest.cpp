/*
 * Tests the skill image control GmCtlSkImageProc in bar frames with its world replaced. Double
 * swaps the services, so the controlled agent, the target, character state, weapon type, inventory
 * and icon presence all come from the s_ globals each test sets. The fixture swaps the skill table
 * for Rows() and seeds the random slot. At TearDown it restores the real services and checks that
 * the texture cache went with the last image. Tests read content layers and child frames by id and
 * send messages to drive overlays. A last group checks the pure rules and the death cases.
 */
#include "UiBarTestSupport.h"
#include "AvChar.h"
#include "AvSelect.h"
#include "UiFrameTest.h"
#include "GmCtlSkEffect.h"
#include "GmCtlSkImage.h"
#include "GmCtlSkImageLocal.h"
#include "ItCli.h"
#include "ItCliLocal.h"
#include "ItemMsgRecord.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "FrContent.h"
#include "FrTime.h"
#include "GrGeosetLocal.h"
#include "GrModelLocal.h"
#include "LogLines.h"
#include "Prop.h"
#include "Random.h"
#include <cstring>
#include <memory>
#include <set>

namespace {

using namespace UiBarTest;

constexpr uint32_t kIconBase = 0x50000;  // the icon file of skill s is kIconBase + s
// Two distinct ids, so the services for the own agent and for the target can be told apart.
constexpr uint32_t kOwnAgent = 7, kTargetAgent = 9;

// The world the picture reads, as the test sets it.
std::set<uint32_t> s_present;  // icon files in the archive
// SetUp resets these to 0. The tracking tests set them and then broadcast an event so the image
// reads them again.
uint32_t s_category, s_action, s_status, s_weaponType, s_entryFlag;
uint32_t s_items;  // the inventory of every agent

// Starts from the real services and replaces each world query with a lambda over the globals
// above, so every image in these tests sees the same agents and files.
GmCtlSkImageServices Double() {
    GmCtlSkImageServices d = GmCtlSkImageRealServices();
    d.controlledAgent = [] { return kOwnAgent; };
    d.selectedOrHover = [] { return kTargetAgent; };
    d.hasView = [](uint32_t) { return 1u; };
    d.charCategory = [](uint32_t) { return s_category; };
    d.charAction = [](uint32_t) { return s_action; };
    d.charStatusBits = [](uint32_t) { return s_status; };
    d.mapEntryFlag = [] { return s_entryFlag; };
    d.weaponType = [](uint32_t) { return s_weaponType; };
    d.agentItems = [](uint32_t) { return s_items; };
    d.skillIconFile = [](uint32_t skill) { return kIconBase + skill; };
    d.fileExists = [](uint32_t file) { return s_present.count(file) != 0; };
    d.deviceSetting19 = [] { return 0x8000u; };
    return d;
}

// conditions goes into word1 and weapons into small[0]. Skill 5, Row(12, 4, 4, 1, 0x2, 0x1), is
// the only one with a target condition and a weapon mask.
ConstSkill::CSkill Row(uint32_t type, uint32_t flags, uint8_t profession, uint8_t kind, uint32_t conditions = 0,
                       uint8_t weapons = 0) {
    ConstSkill::CSkill s = {};
    s.type = type;
    s.flags = flags;
    s.profession = profession;
    s.kind = kind;
    s.word1 = conditions;
    s.small[0] = weapons;
    return s;
}

// Skills 1-6 of the tests: their type, flags (4 elite), profession, kind
// byte, target conditions and weapon mask.
std::vector<ConstSkill::CSkill> Rows() {
    // Entry 0 is an empty row, so skill ids 1–6 index the table directly. Id 7 has no row.
    return {
        {},
        Row(4, 0, 1, 0),
        Row(6, 4, 10, 2),
        Row(8, 4, 2, 3),
        Row(25, 0, 3, 0),
        Row(12, 4, 4, 1, 0x2, 0x1),
        Row(6, 0, 3, 0),
    };
}

// Image() makes a 56 x 56 bar frame with the given style and, optionally, a skill. TearDown
// destroys the children before the base tears down, so the cache check after it finds every image
// gone.
class GmCtlSkImageFixture : public UiBars {
protected:
    std::unique_ptr<ConstTableSwap<ConstSkill::CSkill>> skills;
    RandomMwc random = {};  // the animated sheets start at random frames
    void SetUp() override {
        UiBars::SetUp();
        RandomMwcSeed(&random, 1, 2);
        PropSet(kPropSlotRandom, &random);
        s_present.clear();
        s_category = s_action = s_status = s_weaponType = s_entryFlag = s_items = 0;
        *GmCtlSkImageGetServices() = Double();
        skills = std::make_unique<ConstTableSwap<ConstSkill::CSkill>>(ConstSkillTable(), Rows());
    }
    void TearDown() override {
        FrDestroyChildren(parent);
        PropSet(kPropSlotRandom, nullptr);
        UiBars::TearDown();
        // Runs after the base TearDown, by which point every image has been destroyed.
        EXPECT_FALSE(GmCtlSkImageHasTextureCache()) << "the class's use of the cache went with its last image";
        skills.reset();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
    }
    HFrame Image(uint32_t style = 0, uint32_t skill = 0) {
        HFrame f = Bar(GmCtlSkImageProc, style, {56, 56});
        if (skill)
            FrSend(f, kGmSkImageSetSkill, skill);
        return f;
    }
    static HFrame C(HFrame f, int32_t id) { return FrGetChild(f, id); }
    // Which of the children exist and show, as "id+" (shown) or "id-".
    static std::string Overlays(HFrame f, std::initializer_list<int32_t> ids) {
        std::string text;
        for (int32_t id : ids) {
            HFrame c = C(f, id);
            if (!c)
                continue;
            if (!text.empty())
                text += ' ';
            text += std::to_string(id) + (FrIsShown(c) ? "+" : "-");
        }
        return text;
    }
    // The frame cell's texture rect {left, top, right, bottom} read from the
    // second coordinate set of the picture's quad.
    static FrRect CellOf(HHandle model) {
        // Floats 5 and 6 of each vertex are the second coordinate set. Vertex 0 gives left and
        // bottom, and vertex 3 gives right and top.
        const GrGeosetData* d = GrModelFromHandle(model)->parts[0].geoset->data;
        float v0[7], v3[7];
        memcpy(v0, &d->vertices[0], sizeof v0);
        memcpy(v3, &d->vertices[3 * d->stride], sizeof v3);
        return {v0[5], v3[6], v3[5], v0[6]};
    }
    // A tracking image of skill 5 for the own agent, its weapon and target
    // requirements met (the weapon type of mask bit 0x1, the action of
    // condition 0x2).
    HFrame TrackingOwnAgentWithAllMet() {
        HFrame f = Image(kGmSkImageTracking, 5);
        FrSend(f, kGmSkImageSetAgent, kOwnAgent);
        s_category = 2;
        s_action = 1;
        s_weaponType = 2;
        // The broadcast makes the tracking image read the stubbed state again, so the values set
        // above take effect.
        FrBroadcast(kAvEventCharEventByte.code, 0, 0);
        return f;
    }
    // Asks the requirement child for its unmet flag: 1 when a requirement fails, 0 when all are
    // met.
    static uint32_t Unmet(HFrame f) {
        uint32_t unmet = 0;
        FrSend(C(f, kGmSkChildRequirement), kGmSkRequirementGetUnmet, {}, &unmet);
        return unmet;
    }
    // One time step and draw of the frame layer: timers and fades advance.
    static void Draw(uint32_t ms) {
        // Sends a time step and then a draw event straight to the frame layer, both with ms as the
        // payload; the draw gets a zeroed pair of counters.
        EvtInfo step = {0, kEvtTimeStep, 4, nullptr, nullptr};
        FrOnTimeStep(&step, &ms);
        uint32_t counters[2] = {};
        EvtInfo info = {0, kEvtDraw, 4, nullptr, counters};
        FrOnDraw(&info, &ms);
    }
};

TEST_F(GmCtlSkImageFixture, WithoutASkillTheEmptySlotIconInCellZero) {
    HFrame f = Image();
    Paint();
    const Array<HHandle>& picture = Layer(f, 5);
    ASSERT_EQ(1u, picture.Count());
    const FrRect cell = CellOf(picture[0]);
    // Cell 0 spans the 55 texels from 0.5 to 55.5 of the 256-wide atlas, half a texel in from each
    // edge of its 56-pixel cell.
    EXPECT_FLOAT_EQ(0.5f / 256, cell.x0);
    EXPECT_FLOAT_EQ(0.5f / 256, cell.y0);
    EXPECT_FLOAT_EQ(55.5f / 256, cell.x1);
    EXPECT_FLOAT_EQ(55.5f / 256, cell.y1);
    EXPECT_TRUE(GmCtlTextureCacheHolds(GmCtlSkImageTextureCache(), 0x40D57)) << "the empty-slot icon";
    EXPECT_FALSE(C(f, kGmSkChildLoading)) << "no icon, no placeholder";
}

// The frame art follows the type with coloured frames, the elite flag only
// without them.
TEST_F(GmCtlSkImageFixture, FrameArtBySkillAndStyle) {
    // Each cell's origin is column cell % 4 and row cell / 4 of 56-pixel cells, plus half a texel.
    // For cell 11 that gives x 168.5/256 and y 112.5/256. Skills 2 and 6 share type 6 yet give 11
    // and 6 under 0x1000. With style 0, skill 1 gives 0 and skill 2 gives 1. No skill gives 0.
    static const struct {
        uint32_t skill, style, cell;
    } kCases[] = {
        {1, 0x1000, 8}, {2, 0x1000, 11}, {3, 0x1000, 5}, {4, 0x1000, 2}, {5, 0x1000, 3}, {6, 0x1000, 6},
        {1, 0, 0},      {2, 0, 1},       {0, 0x1000, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " style " << c.style);
        HFrame f = Image(c.style, c.skill);
        // Marked present before the paint, so each picture draws its icon.
        s_present.insert(kIconBase + c.skill);
        Paint();
        ASSERT_EQ(1u, Layer(f, 5).Count());
        const FrRect want = GmCtlSkImageAtlasCell(c.cell);
        const FrRect got = CellOf(Layer(f, 5)[0]);
        EXPECT_FLOAT_EQ(want.x0, got.x0);
        EXPECT_FLOAT_EQ(want.y0, got.y0);
        EXPECT_FLOAT_EQ(float(56 * (c.cell % 4)) / 256 + 0.5f / 256, got.x0);
        EXPECT_FLOAT_EQ(float(56 * (c.cell / 4)) / 256 + 0.5f / 256, got.y0);
        FrDestroy(f);
    }
}

// A skill without icon art takes no cache entry and draws the empty slot's
// picture in its own frame cell (it once asked the cache for file 0).
TEST_F(GmCtlSkImageFixture, ASkillWithoutIconArtShowsTheEmptySlot) {
    // An icon file of 0 makes the picture use the empty-slot image in the skill's own cell (8 for
    // skill 1 under 0x1000), and no use of file 0 is counted.
    GmCtlSkImageGetServices()->skillIconFile = [](uint32_t) { return 0u; };
    HFrame f = Image(0x1000, 1);
    Paint();
    ASSERT_EQ(1u, Layer(f, 5).Count());
    const FrRect want = GmCtlSkImageAtlasCell(8), got = CellOf(Layer(f, 5)[0]);
    EXPECT_FLOAT_EQ(want.x0, got.x0);
    EXPECT_FLOAT_EQ(want.y0, got.y0);
    EXPECT_EQ(0u, GmCtlTextureCacheUses(GmCtlSkImageTextureCache(), 0));
}

// Use counts follow the skill. Setting the same id again keeps one use, a new id moves the use,
// and id 0 drops it while the texture stays held. The second image keeps the class alive, so
// destroying the first releases only its own use.
TEST_F(GmCtlSkImageFixture, TheIconsCacheEntryFollowsTheSkill) {
    HFrame f = Image(0, 1);
    GmCtlTextureCache* cache = GmCtlSkImageTextureCache();
    EXPECT_EQ(1u, GmCtlTextureCacheUses(cache, kIconBase + 1));
    FrSend(f, kGmSkImageSetSkill, 1);
    EXPECT_EQ(1u, GmCtlTextureCacheUses(cache, kIconBase + 1)) << "the same id again does nothing";
    FrSend(f, kGmSkImageSetSkill, 2);
    EXPECT_EQ(0u, GmCtlTextureCacheUses(cache, kIconBase + 1));
    EXPECT_EQ(1u, GmCtlTextureCacheUses(cache, kIconBase + 2));
    FrSend(f, kGmSkImageSetSkill, 0);
    EXPECT_EQ(0u, GmCtlTextureCacheUses(cache, kIconBase + 2));
    EXPECT_TRUE(GmCtlTextureCacheHolds(cache, kIconBase + 2)) << "kept loaded until a trim";
    FrSend(f, kGmSkImageSetSkill, 2);
    ASSERT_TRUE(Image()) << "a second image keeps the class and its cache";
    FrDestroy(f);
    EXPECT_EQ(0u, GmCtlTextureCacheUses(cache, kIconBase + 2)) << "released with the image";
}

// A skill id from the game server without a row is refused with a log line
// and the picture keeps its skill.
TEST_F(GmCtlSkImageFixture, ASkillWithoutARowIsRefused) {
    // Skill 2 is set first. Id 7 has no row, so after the refusal skill 2's icon still has one use
    // and icon 7 was never loaded.
    HFrame f = Image(0, 2);
    LogLines log;
    FrSend(f, kGmSkImageSetSkill, 7);
    EXPECT_EQ(1, log.Count(L"GmCtlSkImageProc(): skill 7 has no row", 2));
    EXPECT_EQ(1u, GmCtlTextureCacheUses(GmCtlSkImageTextureCache(), kIconBase + 2));
    EXPECT_FALSE(GmCtlTextureCacheHolds(GmCtlSkImageTextureCache(), kIconBase + 7));
}

// The adrenaline child exists only while current is below cost. At or above cost, or with a null
// pointer, there is no child, so Overlays gives an empty string rather than "1-".
TEST_F(GmCtlSkImageFixture, AdrenalineChildOnlyWhileTheChargeIsShort) {
    HFrame f = Image(0, 1);
    static const struct {
        const char* what;
        bool given;
        uint32_t current, cost;
        bool shown;
    } kCases[] = {
        {"{0, 100}", true, 0, 100, true},   {"{100, 100}", true, 100, 100, false},
        {"{40, 100}", true, 40, 100, true}, {"null", false, 0, 0, false},
        {"{120, 100}", true, 120, 100, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t charge[2] = {c.current, c.cost};
        FrSend(f, kGmSkImageAdrenaline, c.given ? charge : nullptr);
        EXPECT_EQ(c.shown ? "1+" : "", Overlays(f, {kGmSkChildAdrenaline}));
    }
}

// The unusable cover, the recharge clock and the active animation show
// one at a time in that order; the adrenaline shows beside the clock only.
TEST_F(GmCtlSkImageFixture, OverlaysShowByPriority) {
    // Overlays lists the children that exist in list order, with ids 1 adrenaline, 4 unusable, 9
    // active and 12 recharge. For example, "1- 9+" means the adrenaline is hidden, the animation
    // shows, and neither the cover nor the clock exists. The cover hides all the others, and a
    // remaining of 0 removes the clock child.
    HFrame f = Image(0, 1);
    const uint32_t charge[2] = {50, 100};
    const float recharge[2] = {3, 5}, done[2] = {0, 5};
    const std::initializer_list<int32_t> ids = {kGmSkChildAdrenaline, kGmSkChildUnusable, kGmSkChildActive,
                                                kGmSkChildRecharge};
    FrSend(f, kGmSkImageActive, 1);
    FrSend(f, kGmSkImageAdrenaline, charge);
    EXPECT_EQ("1- 9+", Overlays(f, ids));
    FrSend(f, kGmSkImageRecharge, recharge);
    EXPECT_EQ("1+ 9- 12+", Overlays(f, ids)) << "the clock hides the animation, keeps the adrenaline";
    FrSend(f, kGmSkImageUnusable, 1);
    EXPECT_EQ("1- 4+ 9- 12-", Overlays(f, ids));
    FrSend(f, kGmSkImageUnusable, 0);
    EXPECT_EQ("1+ 9- 12+", Overlays(f, ids));
    FrSend(f, kGmSkImageRecharge, done);
    EXPECT_EQ("1- 9+", Overlays(f, ids)) << "remaining 0 removes the clock";
    FrSend(f, kGmSkImageActive, 0);
    // With only the adrenaline left, it shows on its own.
    EXPECT_EQ("1+", Overlays(f, ids));
}

// The idle glow child exists only while the idle flag is set and neither the active animation nor
// the unusable cover is on. Each time it is removed and created again, rather than hidden.
TEST_F(GmCtlSkImageFixture, IdleGlowOnlyWithTheFlagAndNoExclusiveOverlay) {
    HFrame f = Image(0, 1);
    const uint32_t charge[2] = {50, 100};
    FrSend(f, kGmSkImageIdle, 1);
    EXPECT_TRUE(C(f, kGmSkChildIdle));
    FrSend(f, kGmSkImageAdrenaline, charge);
    EXPECT_TRUE(C(f, kGmSkChildIdle)) << "the adrenaline is no exclusive overlay";
    for (FrCode<uint32_t> code : {kGmSkImageActive, kGmSkImageUnusable}) {
        SCOPED_TRACE(code.code);
        FrSend(f, code, 1);
        EXPECT_FALSE(C(f, kGmSkChildIdle));
        FrSend(f, code, 0);
        EXPECT_TRUE(C(f, kGmSkChildIdle));
    }
    FrSend(f, kGmSkImageIdle, 0);
    EXPECT_FALSE(C(f, kGmSkChildIdle));
}

// Key 49 gives a 24 x 24 label placed at 32, 32 in the 56 x 56 image, since 56 − 24 = 32.
// kGmSkKeyNone removes the label.
TEST_F(GmCtlSkImageFixture, KeyLabelComesAndGoes) {
    HFrame f = Image(0, 1);
    FrSend(f, kGmSkImageKey, 49);
    HFrame label = C(f, kGmSkChildKey);
    ASSERT_TRUE(label);
    FrLayoutAll();
    // Docked into the top right corner at most 24 x 24.
    EXPECT_FLOAT_EQ(24, UiFrameTest::SizeOf(label).x);
    EXPECT_FLOAT_EQ(24, UiFrameTest::SizeOf(label).y);
    EXPECT_FLOAT_EQ(32, UiFrameTest::PositionOf(label).x);
    EXPECT_FLOAT_EQ(32, UiFrameTest::PositionOf(label).y);
    FrSend(f, kGmSkImageKey, kGmSkKeyNone);
    EXPECT_FALSE(C(f, kGmSkChildKey));
}

// A 0.25 s recharge keeps the clock after 0.2 s and removes it by 0.3 s, and the animation it hid
// shows again.
TEST_F(GmCtlSkImageFixture, RechargeClockRemovesItselfWhenItRunsOut) {
    HFrame f = Image(0, 1);
    FrSend(f, kGmSkImageActive, 1);
    const float recharge[2] = {0.25f, 0.25f};
    FrSend(f, kGmSkImageRecharge, recharge);
    EXPECT_EQ("9- 12+", Overlays(f, {kGmSkChildActive, kGmSkChildRecharge}));
    Run(0.2f);
    EXPECT_EQ("9- 12+", Overlays(f, {kGmSkChildActive, kGmSkChildRecharge}));
    Run(0.1f);
    EXPECT_EQ("9+", Overlays(f, {kGmSkChildActive, kGmSkChildRecharge}));
}

TEST_F(GmCtlSkImageFixture, ThePlaceholderShowsUntilTheIconArrives) {
    // Both images are painted, and only the one whose icon is present skips the placeholder. Three
    // seconds of draws leave the placeholder in place. Once the file appears, 30 draws of 100 ms
    // give it time to fade out and close.
    HFrame here = Image(0, 1), missing = Image(0, 2);
    s_present.insert(kIconBase + 1);
    Paint();
    EXPECT_FALSE(C(here, kGmSkChildLoading));
    ASSERT_TRUE(C(missing, kGmSkChildLoading));
    for (int i = 0; i < 3; ++i)
        Draw(1000);
    EXPECT_TRUE(C(missing, kGmSkChildLoading)) << "still missing after 3 s";
    s_present.insert(kIconBase + 2);
    for (int i = 0; i < 30; ++i)
        Draw(100);
    EXPECT_FALSE(C(missing, kGmSkChildLoading)) << "faded out and closed once the file came";
}

// Without state tracking the weapon requirement and the unmet cover never
// show; the kind and the target requirement still do.
TEST_F(GmCtlSkImageFixture, RequirementOverlayByStyle) {
    // The unmet answer of the requirement overlay must equal the state GmCtlSkImageState computes
    // for the same skill, agent and style. With tracking, the zeroed stub state meets neither
    // requirement of skill 5.
    static const struct {
        uint32_t style;
        SkillImageState want;
    } kCases[] = {
        {0, {1, 1, kGmSkWeaponNone, 0}},
        {kGmSkImageTracking, {1, 1, 0, 1}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.style);
        HFrame f = Image(c.style, 5);
        FrSend(f, kGmSkImageSetAgent, kOwnAgent);
        HFrame overlay = C(f, kGmSkChildRequirement);
        ASSERT_TRUE(overlay);
        uint32_t unmet = 9;
        FrSend(overlay, kGmSkRequirementGetUnmet, {}, &unmet);
        EXPECT_EQ(c.want.unmet, unmet);
        SkillImageState state = GmCtlSkImageState(5, kOwnAgent, c.style);
        EXPECT_EQ(c.want.kind, state.kind);
        EXPECT_EQ(c.want.target, state.target);
        EXPECT_EQ(c.want.weapon, state.weapon);
        EXPECT_EQ(c.want.unmet, state.unmet);
        FrDestroy(f);
    }
}

// Action 3 breaks the target condition and weapon type 5 breaks the mask, and each raises unmet.
// The selection event makes the image look again just as the character event does.
TEST_F(GmCtlSkImageFixture, TrackingFollowsTheTargetsState) {
    HFrame f = Image(kGmSkImageTracking, 5);
    FrSend(f, kGmSkImageSetAgent, kOwnAgent);
    s_weaponType = 2;  // meets mask bit 0x1
    s_category = 2;
    s_action = 1;      // meets condition 0x2
    FrBroadcast(kAvEventCharEventByte.code, 0, 0);
    ASSERT_TRUE(C(f, kGmSkChildRequirement)) << "the kind icon stays";
    EXPECT_EQ(0u, Unmet(f)) << "both met: no unmet cover";
    s_action = 3;
    FrBroadcast(kAvEventCharEventByte.code, 0, 0);
    EXPECT_EQ(1u, Unmet(f));
    s_action = 1;
    s_weaponType = 5;
    FrBroadcast(kAvEventSelection.code, 0, 0);
    EXPECT_EQ(1u, Unmet(f)) << "the wrong weapon";
}

// The weapon requirement is looked at again when the agent's main hand
// (slot 0 of its inventory) takes or loses an item; another inventory or
// another slot leaves the picture as it was.
TEST_F(GmCtlSkImageFixture, TrackingFollowsTheMainHand) {
    // s_items = 40 makes inventory 40 the agent's own. Only an event for inventory 40, slot 0,
    // re-reads the weapon. The off hand and inventory 41 leave unmet where it was, even though
    // s_weaponType has changed.
    s_items = 40;
    HFrame f = TrackingOwnAgentWithAllMet();
    ASSERT_EQ(0u, Unmet(f));
    static const struct {
        const char* name;
        bool equipped;
        ItCliEquipEvent event;
        uint32_t weapon, want;
    } kCases[] = {
        {"another inventory's main hand", true, {41, 500, 0, 1}, 5, 0},
        {"the off hand", true, {40, 500, 1, 1}, 5, 0},
        {"the main hand", true, {40, 500, 0, 1}, 5, 1},
        {"another inventory's main hand emptied", false, {41, 500, 0, 0}, 2, 1},
        {"the main hand emptied", false, {40, 500, 0, 0}, 2, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        s_weaponType = c.weapon;
        FrBroadcast(c.equipped ? kItCliEventEquipped : kItCliEventUnequipped, &c.event);
        EXPECT_EQ(c.want, Unmet(f));
    }
}

// The same with the item client announcing what the server put in the
// agent's equipment: an item in the off hand changes nothing, one in the
// main hand, or taken from it, has the requirement looked at again.
TEST_F(GmCtlSkImageFixture, TrackingFollowsTheItemClientsMainHand) {
    // The ItemClient guard installs a fresh item client context with download calls that do
    // nothing, and its destructor restores the previous one. Messages 147, 142 and 162 set up
    // inventory 40, its kEquipBag entry and items 500 and 501 before the image is made.
    constexpr uint32_t kInv = 40, kEquipBag = 100;
    struct ItemClient {
        void* before = PropGet(kPropSlotItem);
        ItemClient() {
            PropSet(kPropSlotItem, ItCliContextCreate());
            ItCliDownload& d = ItCliGetDownload();
            d.request = [](uint32_t, const uint32_t*, uint32_t) {};
            d.callWhenIdle = [](void (*)(), uint32_t) {};
            d.cancel = [](void (*)()) {};
        }
        ~ItemClient() {
            ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
            PropSet(kPropSlotItem, before);
            ItCliResetDownload();
        }
    } items;
    ItCliOnMsg147(ItemMsgRecord(ItemMsgFormat::kRecv147, {kInv, 0}).Data(), nullptr);
    ItCliOnMsg142(ItemMsgRecord(ItemMsgFormat::kRecv142, {kInv, 2, 0, kEquipBag, 9, 0}).Data(), nullptr);
    for (uint32_t item : {500u, 501u})
        ItCliOnMsg162(ItemMsgRecord(ItemMsgFormat::kRecv162, {item, 100, 1, 0, 0, 0, 0, 0, 0}).Data(), nullptr);
    s_items = kInv;
    HFrame f = TrackingOwnAgentWithAllMet();
    ASSERT_EQ(0u, Unmet(f));

    s_weaponType = 5;
    // Item 500 into bag slot 1 leaves unmet at 0 despite weapon 5. Item 501 into slot 0 re-reads
    // the weapon and gives 1. Message 150 for 501 re-reads it with weapon 2 and gives 0.
    ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 500, kEquipBag, 1}).Data(), nullptr);
    EXPECT_EQ(0u, Unmet(f)) << "the off hand";
    ItCliOnMsg141(ItemMsgRecord(ItemMsgFormat::kRecv141, {kInv, 501, kEquipBag, 0}).Data(), nullptr);
    EXPECT_EQ(1u, Unmet(f)) << "the main hand";
    s_weaponType = 2;
    ItCliOnMsg150(ItemMsgRecord(ItemMsgFormat::kRecv150, {kInv, 501}).Data(), nullptr);
    EXPECT_EQ(0u, Unmet(f)) << "the main hand emptied";
}

TEST_F(GmCtlSkImageFixture, CaptureFlashGoesAfterThreeSeconds) {
    HFrame f = Image(0, 1);
    FrSend(f, kGmSkImageCapture);
    ASSERT_TRUE(C(f, kGmSkChildCapture));
    // 28 draws of 100 ms keep the flash. Five more, 3.3 s in all, remove it.
    for (int i = 0; i < 28; ++i)
        Draw(100);
    EXPECT_TRUE(C(f, kGmSkChildCapture));
    for (int i = 0; i < 5; ++i)
        Draw(100);
    EXPECT_FALSE(C(f, kGmSkChildCapture));
}

TEST_F(GmCtlSkImageFixture, CloneOfThePictureForTheCaller) {
    HFrame f = Image(0, 1);
    GmSkImageModelOut out = {};
    // The clone is a new handle that the caller closes. Its rect here spans 0 to 1.
    FrSend(f, kGmSkImageCloneModel, {}, &out);
    ASSERT_TRUE(out.model);
    EXPECT_FLOAT_EQ(1.0f, out.rect.x1);
    EXPECT_FLOAT_EQ(1.0f, out.rect.y1);
    EXPECT_EQ(0.0f, out.rect.x0);
    HandleClose(out.model);
}

// ---- the rules over the constant record ----

TEST_F(GmCtlSkImageFixture, BarColourAndKind) {
    // With no skill the colour is white and the kind kGmSkKindNone. Skill 1 gives a different
    // colour under style 0 than under 0x1000, while the kind depends only on the skill. Skills 4
    // and 5 share a colour but not a kind.
    static const struct {
        uint32_t skill, style, colour, kind;
    } kCases[] = {
        {0, 0x1000, 0xFFFFFFFF, kGmSkKindNone}, {1, 0, 0xFFC3C1BB, 4},      {1, 0x1000, 0xFFE93DB5, 4},
        {2, 0x1000, 0xFFBE9F49, 2},             {6, 0x1000, 0xFFA8D438, 3}, {3, 0x1000, 0xFFDFB13E, 0},
        {4, 0x1000, 0xFF4E9C49, 5},             {5, 0x1000, 0xFF4E9C49, 1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " style " << c.style);
        EXPECT_EQ(c.colour, GmCtlSkImageBarColor(c.skill, c.style));
        EXPECT_EQ(c.kind, GmCtlSkImageKind(c.skill));
    }
}

// Geoset g maps to cell kCells[g]. Cell 6 lies at column 6 % 4 = 2 and row 6 / 4 = 1, so x0 is
// (112 + 0.5)/256 and x1 is (112.5 + 55)/256.
TEST(GmCtlSkImageRules, AtlasCellsAndGeosets) {
    static const uint32_t kCells[12] = {4, 5, 6, 7, 8, 9, 2, 3, 0, 1, 10, 11};
    for (uint32_t g = 0; g < 12; ++g)
        EXPECT_EQ(kCells[g], GmCtlSkImageGeosetCell(g)) << g;
    const FrRect c = GmCtlSkImageAtlasCell(6);  // column 2, row 1
    EXPECT_FLOAT_EQ(112.5f / 256, c.x0);
    EXPECT_FLOAT_EQ(56.5f / 256, c.y0);
    EXPECT_FLOAT_EQ(167.5f / 256, c.x1);
    EXPECT_FLOAT_EQ(111.5f / 256, c.y1);
}

// Each mask gives one weapon: single bits map directly (0x2 to 1, 0x8 to 2) and mask 0 gives 9.
// Mixed masks show precedence, for example 0x3 gives 0 as 0x1 does and 0xC0 gives 7 as 0x40 does.
// Item types map to a single mask bit, or to 0 for the types with none.
TEST(GmCtlSkImageRules, WeaponOfMaskAndItemType) {
    static const struct {
        uint32_t mask, weapon;
    } kMasks[] = {{0xB9, 4}, {0xFF, 4}, {0x46, 5}, {0x47, 5}, {0x1, 0}, {0x3, 0}, {0x2, 1},
                  {0x8, 2},  {0x10, 3}, {0x20, 6}, {0x40, 7}, {0x80, 8}, {0xC0, 7}, {0, 9}};
    for (const auto& c : kMasks)
        EXPECT_EQ(c.weapon, GmCtlSkImageWeaponOfMask(c.mask)) << c.mask;
    static const struct {
        uint32_t type, bit;
    } kTypes[] = {{2, 0x1},  {5, 0x2},  {15, 0x10}, {22, 0x4}, {26, 0x4}, {27, 0x80},
                  {32, 0x8}, {35, 0x20}, {36, 0x40}, {0, 0},    {24, 0},   {12, 0}};
    for (const auto& c : kTypes)
        EXPECT_EQ(c.bit, GmCtlSkImageWeaponBit(c.type)) << c.type;
}

// What only a caller's bug can cause: the framework and one image, nothing
// drawn.
struct GmCtlSkImageDeath : UiFrameTest {
    HFrame image = 0;
    // Only the framework base and one image under the root, with the doubled services; TearDown
    // restores the real ones.
    void SetUp() override {
        UiFrameTest::SetUp();
        *GmCtlSkImageGetServices() = Double();
        image = FrCreate(0, 0, 1, GmCtlSkImageProc, 0, nullptr);
    }
    void TearDown() override {
        UiFrameTest::TearDown();
        *GmCtlSkImageGetServices() = GmCtlSkImageRealServices();
    }
};
using GmCtlSkImageDeathTest = GmCtlSkImageDeath;

TEST_F(GmCtlSkImageDeathTest, KeyCodeAboveTheTable) {
    // Code 118 is past the key table and aborts with a message naming the source file.
    EXPECT_DEATH(FrSend(image, kGmSkImageKey, 118), "GmCtlSkImage\\.cpp");
}

TEST_F(GmCtlSkImageDeathTest, ClearingTheAdrenalineTimer) {
    // A null payload for the adrenaline timer aborts with "not supported".
    EXPECT_DEATH(FrSend(image, kGmSkImageAdrenalineTime, nullptr), "not supported");
}

}  // namespace
