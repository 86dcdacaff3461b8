#include "GmDamage.h"
#include "GmEffectFloater.h"
#include "GmHelpGuide.h"
#include "UiIcon.h"
#include "UiIconLocal.h"
#include "GrBuild.h"
#include "UiOptionsTestSupport.h"
#include "ConstSkill.h"
#include "ConstTableSwap.h"
#include "FrBroadcast.h"
#include "FrContent.h"
#include "FrText.h"
#include "FrMouse.h"
#include "FrTip.h"
#include "LogLines.h"
#include <optional>

namespace {

std::vector<ConstSkill::CSkill> SkillRows() {
    std::vector<ConstSkill::CSkill> rows(40);
    for (uint32_t i = 0; i < rows.size(); ++i)
        rows[i].id = i, rows[i].nameId = 1000 + i, rows[i].values3[0] = 0x60000 + i;
    return rows;
}

// Skill icons: a solid colour stands in for each.
HGrTexture SolidIcon(const wchar_t*, uint32_t) { return GrBuildSolidTextureDefault(0xFF2080E0u); }

struct GmDamageWindow : UiOptionsFixture {
    HFrame monitor = 0;
    std::optional<ConstTableSwap<ConstSkill::CSkill>> skills;
    void SetUp() override {
        UiOptionsFixture::SetUp();
        skills.emplace(ConstSkillTable(), SkillRows());
        GmHelpGuideCreateHistory();
        UiIconGetServices()->grTextureLoad = SolidIcon;
        monitor = FrCreate(0, 0, 14, GmDamageMonitorProc, 0, nullptr);
    }
    void TearDown() override {
        if (FrIsValid(monitor))
            FrDestroy(monitor);
        GmHelpGuideDestroyHistory();
        skills.reset();
        UiIconExit();  // the icon cache and the cells' frame sheet
        *UiIconGetServices() = UiIconRealServices();
        UiOptionsFixture::TearDown();
    }
    void Size(float height) {
        FrSetRect(monitor, {100, 500}, {300, height});
        FrLayoutAll();
    }
    float EntryHeight() const { return FrGetFontHeight(monitor) * 0.5f + 32.0f; }
    static void Hit(uint32_t amount, uint32_t skill) {
        const AvCharDamageEvent h{amount, skill};
        FrBroadcast(kAvEventDamageTaken, &h);
    }
    std::vector<HFrame> Entries() const {
        std::vector<HFrame> out;
        HFrame list = FrGetChild(monitor, kGmDamageChildList);
        for (HFrame e = FrGetChildByOrder(list, kFrFirstChild, 0); e; e = FrGetChildByOrder(list, kFrNextChild, e))
            out.push_back(e);
        return out;
    }
    static GmDamageHit HitOf(HFrame e) {
        GmDamageHit h{};
        FrSend(e, kGmDamageEntryGetHit, {}, &h);
        return h;
    }
    static uint32_t CountOf(HFrame e) {
        uint32_t n = 0;
        FrSend(e, kGmDamageEntryGetCount, {}, &n);
        return n;
    }
    void Steps(int n, uint32_t ms) {
        for (int i = 0; i < n; ++i)
            Draw(ms);
    }
};

// Hits of one skill inside the shown time add up in one entry; the count
// text shows from the second hit.
TEST_F(GmDamageWindow, RepeatedSkillAddsUpInOneEntry) {
    Size(5 * EntryHeight());
    Hit(10, 7);
    Steps(10, 100);
    Hit(15, 7);
    Steps(10, 100);
    Hit(20, 7);
    std::vector<HFrame> entries = Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(45u, HitOf(entries[0]).amount);
    EXPECT_EQ(7u, HitOf(entries[0]).skill);
    EXPECT_EQ(3u, CountOf(entries[0]));
    EXPECT_TRUE(FrIsShown(FrGetChild(entries[0], kGmDamageChildCount)));
    // Skill 0 changes nothing; a skill without a row is refused and logged.
    LogLines log;
    Hit(99, 0);
    Hit(99, 40);
    EXPECT_EQ(1, log.Count(L"GmDamageMonitorProc(): skill 40 has no row", 2));
    ASSERT_EQ(1u, Entries().size());
    EXPECT_EQ(45u, HitOf(Entries()[0]).amount);
    EXPECT_EQ(3u, CountOf(Entries()[0]));
}

// Every hit's skill is one the help guide remembers; skill 0 and a skill
// without a row are not.
TEST_F(GmDamageWindow, HitsNoteTheirSkillsForTheHelpGuide) {
    Size(5 * EntryHeight());
    Hit(10, 7);
    Hit(3, 0);
    Hit(3, 40);
    Hit(4, 9);
    Hit(1, 7);
    std::vector<uint32_t> noted;
    uint32_t cursor = 0, skill = 0;
    while (GmHelpGuideNextSkill(&cursor, &skill))
        noted.push_back(skill);
    EXPECT_EQ((std::vector<uint32_t>{7, 9}), noted);
}

// A full window hands the oldest entry to a new skill, which starts again
// with count 1.
TEST_F(GmDamageWindow, FullWindowReplacesTheOldest) {
    Size(2 * EntryHeight() + 1.0f);
    Hit(5, 3);
    Hit(5, 3);
    Steps(5, 100);
    Hit(6, 4);
    Steps(5, 100);
    ASSERT_EQ(2u, Entries().size());
    Hit(7, 5);
    std::vector<HFrame> entries = Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(5u, HitOf(entries[0]).skill);
    EXPECT_EQ(7u, HitOf(entries[0]).amount);
    EXPECT_EQ(1u, CountOf(entries[0]));
    EXPECT_FALSE(FrIsShown(FrGetChild(entries[0], kGmDamageChildCount)));
    EXPECT_EQ(4u, HitOf(entries[1]).skill);
}

// Past the shown time an entry fades out and becomes free; the next skill
// takes it before any new entry is made.
TEST_F(GmDamageWindow, FadedEntryIsReused) {
    Size(5 * EntryHeight());
    Hit(5, 3);
    HFrame entry = Entries().at(0);
    Steps(45, 100);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(entry));
    EXPECT_EQ(3u, HitOf(entry).skill);
    Steps(20, 100);
    EXPECT_LT(FrGetAlpha(entry), 0.05f);
    EXPECT_EQ(0u, HitOf(entry).skill);
    Hit(8, 9);
    ASSERT_EQ(1u, Entries().size());
    EXPECT_EQ(9u, HitOf(entry).skill);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(entry));
}

// The new icon pops in and wobbles about its rest place.
TEST_F(GmDamageWindow, IconFloaterRecord) {
    Size(5 * EntryHeight());
    Hit(5, 3);
    HFrame icon = FrGetChild(Entries().at(0), kGmDamageChildIcon);
    ASSERT_TRUE(icon);
    const GmEffectFloaterRecord* r = GmEffectFloaterGetRecord(icon);
    ASSERT_TRUE(r);
    EXPECT_NE(0u, r->model) << "the skill's icon as a model";
    EXPECT_TRUE(FrHasTip(icon)) << "the skill tooltip";
    EXPECT_EQ(16u, FrMouseGetFlags(icon));
    ASSERT_EQ(1u, r->tracks[0].count);
    EXPECT_FLOAT_EQ(1.0f, r->tracks[0].keys[0].value[0]);
    ASSERT_EQ(3u, r->tracks[2].count);
    static const float kSizes[3] = {8, 48, 32}, kTimes[3] = {0, 0.05f, 0.1f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(kSizes[k], r->tracks[2].keys[k].value[0]);
        EXPECT_FLOAT_EQ(kTimes[k], r->tracks[2].keys[k].time);
    }
    ASSERT_EQ(10u, r->tracks[1].count);
    for (uint32_t k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const GmEffectFloaterKey& key = r->tracks[1].keys[k];
        EXPECT_FLOAT_EQ(k ? 0.05f : 0.0f, key.time);
        EXPECT_EQ(k ? 2u : 0u, key.kind);
    }
    // Each further offset swings to the other side, scaled by 0.75 to 1.2.
    for (int axis = 0; axis < 2; ++axis) {
        float first = r->tracks[1].keys[0].value[axis] - 16.0f;
        EXPECT_GE(first, -16.0f);
        EXPECT_LE(first, 15.0f);
        for (uint32_t k = 1; k < 10; ++k) {
            float before = r->tracks[1].keys[k - 1].value[axis] - 16.0f;
            float now = r->tracks[1].keys[k].value[axis] - 16.0f;
            if (before == 0.0f) {
                EXPECT_FLOAT_EQ(0.0f, now);
                continue;
            }
            float ratio = -now / before;
            EXPECT_GE(ratio, 0.75f - 1e-5f);
            EXPECT_LE(ratio, 1.2f + 1e-5f);
        }
    }
}

}  // namespace

namespace {

// The input event carries the point as fractions of the screen.
void MoveMouse(Vec2 p) {
    Vec2 screen;
    FrGetScreenSize(&screen);
    EvtMouseInfo m = {5, 0, p.x / screen.x, p.y / screen.y, 0, 0};
    EvtInfo info = {0, kEvtMouseMove, sizeof m, nullptr, nullptr};
    FrOnInputEvent(&info, &m);
}

// The mouse over the icon keeps the entry up past the shown time; once it
// leaves the entry fades.
TEST_F(GmDamageWindow, HoverKeepsTheEntryVisible) {
    Size(5 * EntryHeight());
    Hit(5, 3);
    HFrame entry = Entries().at(0);
    HFrame icon = FrGetChild(entry, kGmDamageChildIcon);
    FrLayoutAll();
    // The icon's centre on the screen: its place summed up the parents.
    Vec2 centre{16.0f, 16.0f};
    for (HFrame f = icon; f; f = FrGetParent(f)) {
        Vec2 p{};
        FrGetPlacementInfo(f, &p, nullptr, nullptr, nullptr);
        centre.x += p.x, centre.y += p.y;
    }
    MoveMouse(centre);
    Draw(100);
    MoveMouse(centre);
    ASSERT_EQ(icon, FrGetHoverFrame()) << centre.x << " " << centre.y;
    Steps(70, 100);
    EXPECT_FLOAT_EQ(1.0f, FrGetAlpha(entry));
    EXPECT_EQ(3u, HitOf(entry).skill);
    MoveMouse({5, 5});
    Steps(10, 100);
    EXPECT_LT(FrGetAlpha(entry), 0.05f);
    EXPECT_EQ(0u, HitOf(entry).skill);
}

}  // namespace
