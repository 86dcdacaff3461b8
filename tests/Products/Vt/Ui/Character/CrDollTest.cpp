/*
 * Tests the creation doll's dressing of the pre-game scene, run once for each start value given at
 * the suite's instantiation. Wear sets what the fixture reports as equipped and, unless told
 * otherwise, adds 5000 + item to the present files. Each test then opens the screen and drives
 * pages, flags, colours, frames and broadcasts. Shown reads back the scene messages the fixture
 * records as (item, equipment slot) pairs.
 */
#include "CrDoll.h"
#include "CrDownload.h"
#include "CrRootTestSupport.h"
#include "GrTex2d.h"
#include "LogLines.h"
#include <algorithm>
#include <set>

namespace {

using namespace CrTest;

class CrDoll : public CrRootTest {
protected:
    // Items whose files are there, worn in equipment slots.
    static void Wear(uint32_t equipSlot, uint32_t item, bool present = true) {
        // Only the fixture's tables change here; the doll sees the new item at its next look, such
        // as Open, GoTo, a frame or a broadcast.
        s_equipped[equipSlot] = item;
        if (present)
            s_present.insert(5000 + item);
    }
    // The item the scene was told last for the equipment slot (~0: none).
    static uint32_t Shown(uint32_t equipSlot) {
        // Walks from the newest entry back, so the last message wins: after (0, 2) then (kItemBase
        // + 2, 2), slot 2 reads kItemBase + 2. ~0 keeps "never told" apart from 0, "told to show
        // nothing".
        for (size_t i = s_sceneItems.size(); i-- > 0;)
            if (s_sceneItems[i].second == equipSlot)
                return s_sceneItems[i].first;
        return ~0u;
    }
    HFrame Doll() const { return Child(kCharCreateDoll); }
    void Frame() {
        float seconds = 0.02f;
        // One draw update of 0.02 seconds, the tick in which the tests below expect the doll to
        // pick up files that have arrived.
        FrSendToFrame(FrGetRecord(Doll()), kFrCodeDrawUpdate, uintptr_t(&seconds), 0);
    }
    bool Icon(uint32_t equipSlot) const {
        float x = 0;
        HFrame indicator = FrGetChild(Doll(), kCrDollDownload);
        // An icon that is still placed but whose frame (child slot + 1) is being destroyed counts
        // as gone, so a fading icon reads false.
        return CrDownloadIconX(indicator, equipSlot, &x) && FrGetChild(indicator, int32_t(equipSlot) + 1) &&
               !FrIsDestroying(FrGetChild(indicator, int32_t(equipSlot) + 1));
    }
};

INSTANTIATE_TEST_SUITE_P(Starts, CrDoll, testing::Values(kStartBelowHalf, kStartBelowWrap));

TEST_P(CrDoll, WeaponsShowOnlyOnTheBodyPage) {
    Wear(0, kItemBase + 0);
    Wear(1, kItemBase + 1);
    Wear(2, kItemBase + 2);
    Open();
    static const struct {
        uint32_t page;
        bool weapons;
    } kPages[] = {{kCrPageAppearance, false}, {kCrPageBody, true}, {kCrPageName, false}, {kCrPageBody, true}};
    for (const auto& p : kPages) {
        SCOPED_TRACE(p.page);
        GoTo(p.page);
        // Off the body page the weapon slots 0 and 1 are sent 0, an empty slot, while the torso
        // stays.
        EXPECT_EQ(p.weapons ? kItemBase + 0 : 0u, Shown(0));
        EXPECT_EQ(p.weapons ? kItemBase + 1 : 0u, Shown(1));
        EXPECT_EQ(kItemBase + 2, Shown(2)) << "the torso on every page";
    }
}

TEST_P(CrDoll, HeadgearShowsOnlyOnTheBodyPageWhileShown) {
    Wear(4, kItemBase + 4);
    Open();
    GoTo(kCrPageBody);
    // Headgear stays at 0 on the body page until the show-headgear flag is set, and drops back to
    // 0 on the name page or when the flag clears.
    EXPECT_EQ(0u, Shown(4));
    CrContextSetFlags(Context(), kCrModeShowHeadgear);
    EXPECT_EQ(kItemBase + 4, Shown(4));
    GoTo(kCrPageName);
    EXPECT_EQ(0u, Shown(4));
    GoTo(kCrPageBody);
    EXPECT_EQ(kItemBase + 4, Shown(4));
    CrContextClearFlags(Context(), kCrModeShowHeadgear);
    EXPECT_EQ(0u, Shown(4));
}

TEST_P(CrDoll, AColourChangeShowsNothingNewUntilTheServerSendsTheDyedItem) {
    Open();
    GoTo(kCrPageBody);
    EXPECT_EQ(0u, Shown(2));
    CrContextSetColour(Context(), 1, 3);  // the torso, equipment slot 2
    // Colour slot 1 maps to equipment slot 2. Clearing the record next lets the test see that
    // re-entering the body page sends nothing for the busy slot.
    ASSERT_TRUE(CrContextSlotBusy(Context(), 1));
    Wear(2, kItemBase + 2);
    s_sceneItems.clear();
    GoTo(kCrPageName);
    GoTo(kCrPageBody);
    EXPECT_EQ(~0u, Shown(2)) << "a busy slot is left as it is";
    const uint32_t added = kItemBase + 2;
    // Announcing the dyed item ends the wait, and only then is slot 2 dressed with it.
    FrBroadcast(kItCliEventDeleteOther, &added);
    EXPECT_EQ(kItemBase + 2, Shown(2));
}

TEST_P(CrDoll, AnItemStillDownloadingShowsAnIconThenTheItemOnTheFirstFrameAfter) {
    Wear(3, kItemBase + 3, false);  // the legs
    Open();
    GoTo(kCrPageAppearance);
    EXPECT_EQ(0u, Shown(3));
    EXPECT_TRUE(Icon(3));
    // The missing files are asked for as soon as the item is looked at, under the same 5000 + item
    // key.
    EXPECT_NE(s_asked.end(), std::find(s_asked.begin(), s_asked.end(), 5000 + kItemBase + 3));
    Frame();
    Frame();
    EXPECT_EQ(0u, Shown(3)) << "nothing while its files are on their way";
    EXPECT_TRUE(Icon(3));
    s_present.insert(5000 + kItemBase + 3);
    // With the files now present, a single frame is enough to dress the legs.
    Frame();
    EXPECT_EQ(kItemBase + 3, Shown(3));
    // The finished icon fades out and goes.
    for (int i = 0; i < 4; ++i)
        FrContentUpdate(0.5f);
    // Four updates of half a second, two seconds in all, let the finished icon fade and be
    // destroyed.
    EXPECT_FALSE(Icon(3));
}

TEST_P(CrDoll, AnItemTheItemClientDoesNotKnowIsLoggedAndNotShown) {
    Wear(3, kItemBase + 3);
    Open();
    GoTo(kCrPageBody);
    EXPECT_EQ(kItemBase + 3, Shown(3));
    // The server puts an item of its own there that the client never heard of.
    Wear(3, 4242);
    LogLines log;
    const uint32_t added = kItemBase + 3;
    FrBroadcast(kItCliEventDeleteOther, &added);
    EXPECT_EQ(1, log.Count(L"Invalid item id 4242 set on slot 3", 2));
    EXPECT_EQ(0u, Shown(3));
}

TEST_P(CrDoll, TheSceneTakesEveryAppearanceChange) {
    Open();
    GoTo(kCrPageAppearance);
    CrContextSetField(Context(), kCrFieldSkin, 1);
    // A new sex undresses the character before it is dressed again.
    s_sceneItems.clear();
    // Flipping the sex first sends 0 for all nine slots, then the current appearance word.
    CrContextSetSex(Context(), 1 - Context()->sex);
    for (uint32_t e = 0; e < 9; ++e)
        EXPECT_EQ(0u, Shown(e)) << e;
    ASSERT_FALSE(s_sceneWords.empty());
    EXPECT_EQ(CrContextGetAppearance(Context()), s_sceneWords.back());
    CrContextSetField(Context(), kCrFieldSkin, 2);
    EXPECT_EQ(CrContextGetAppearance(Context()), s_sceneWords.back());
}

// Textures load without the per-frame limit while a doll exists, and
// under it again once the doll is gone.
TEST_P(CrDoll, TexturesLoadWithoutTheFrameLimitWhileTheDollLives) {
    // Starts from a budget of 1, so that the 0 seen while the doll lives and the 1 seen after it
    // is destroyed both come from the doll.
    GrTextureSetWorkBudget(1);
    Open();
    GoTo(kCrPageAppearance);
    ASSERT_TRUE(Doll());
    EXPECT_EQ(0u, GrTextureGetWorkBudget());
    FrDestroy(root);
    // Clears the fixture's handle to the frame that was just destroyed.
    root = 0;
    EXPECT_EQ(1u, GrTextureGetWorkBudget());
}

}  // namespace
