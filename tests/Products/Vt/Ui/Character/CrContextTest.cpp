/*
 * Tests the character-creation context: the random default look it draws for every set, sex and
 * profession, the spaced profession and colour requests it sends, the rule for when a character
 * may be created, chapter changes, and items arriving into slots. Each parameterized test runs
 * once per start value, which SetUp hands to the Seams that record what is sent (s_sent) and
 * broadcast (s_heard). Start creates a context, answers its first profession request, lets time
 * pass and clears both records, so a test sees only its own traffic. Tests move the clock with
 * Advance, call CrContextPoll to let queued requests leave, and answer as the server would through
 * CrContextOnProfession and CrContextOnItemAdded.
 */
#include "CrContext.h"
#include "CrTestSupport.h"
#include "ItCli.h"
#include "ItemMsgRecord.h"
#include "Prop.h"
#include "LogLines.h"
#include "UiFrameTest.h"

namespace {

using namespace CrTest;

// Item of the tests in a context slot: 100 + the slot's equipment slot.
uint32_t ItemOfSlot(uint32_t slot) { return kItemBase + CrSlotEquipSlot(slot); }

// The fixture owns at most one context and the seams; the parameter is the start value the seams
// are built from.
class CrContextTest : public UiFrameTest, public testing::WithParamInterface<uint32_t> {
protected:
    // Built in SetUp from GetParam and reset in TearDown only after the context has been
    // destroyed.
    std::unique_ptr<Seams> seams;
    // Stays null until Start or a test creates one; TearDown destroys it only when non-null, so a
    // test that destroys it itself must set it back to nullptr.
    CCrContext* context = nullptr;

    void SetUp() override {
        UiFrameTest::SetUp();
        seams = std::make_unique<Seams>(GetParam());
    }
    void TearDown() override {
        if (context)
            CrContextDestroy(context);
        seams.reset();
        UiFrameTest::TearDown();
    }
    // A role-playing creation on chapter 3 whose first profession request
    // has been answered, with every record of the start dropped.
    void Start(uint32_t mode = 0) {
        context = CrContextCreate(0);
        // Only the kCrModePvp bit of mode matters here; every other mode starts role-playing.
        if (mode & kCrModePvp)
            CrContextStartPvp(context);
        else
            CrContextStartRoleplaying(context);
        CrContextSetChapter(context, 3);
        CrContextOnProfession(context, 1);
        // Both spacings have run out.
        Advance(600);
        // Cleared after the advance so that the creation flags, the first request and their
        // broadcasts never count in SentOf or HeardCode.
        s_sent.clear();
        s_heard.clear();
    }
    // Polls every 10 ms for ms milliseconds, answering nothing.
    void PollFor(uint32_t ms) {
        // One poll per 10 ms step, rounding up: PollFor(1000) polls 100 times, and PollFor(15)
        // polls twice and advances 20 ms.
        for (uint32_t t = 0; t < ms; t += 10) {
            Advance(10);
            CrContextPoll(context);
        }
    }
};

// Every TEST_P of this fixture runs twice, once per start value.
INSTANTIATE_TEST_SUITE_P(Starts, CrContextTest, testing::Values(kStartBelowHalf, kStartBelowWrap));

TEST_P(CrContextTest, CreateSetsTheWeaponBarAndARandomLookForEveryCombination) {
    // Sex from bit 0 of the first draw; then each default entry draws face,
    // hair style, hair colour, skin colour and body scale.
    s_random = {1, 7, 9, 4, 3, 0xF2};
    context = CrContextCreate(0);
    EXPECT_EQ(1u, context->sex);
    EXPECT_EQ(1u, context->profession);
    EXPECT_EQ(0u, context->chapter);
    // The page starts at kCrPageCount, one past every page index, before any page is set.
    EXPECT_EQ(uint32_t(kCrPageCount), context->page);
    EXPECT_EQ(kCrProfessionNone, context->pendingProfession);
    EXPECT_FALSE(CrContextCanCreate(context));
    const std::vector<Sent> flags = SentOf('F');
    // Three 'F' records leave at creation; their values are checked as numbers only.
    ASSERT_EQ(3u, flags.size());
    EXPECT_EQ(13u, flags[0].a);
    EXPECT_EQ(1u, flags[0].b);
    EXPECT_EQ(15u, flags[1].a);
    EXPECT_EQ(0u, flags[1].b);
    EXPECT_EQ(16u, flags[2].a);
    EXPECT_EQ(0u, flags[2].b);
    ASSERT_FALSE(SentOf('G').empty());
    EXPECT_EQ(1u, SentOf('G')[0].a);
    // The first entry (set 0, sex 0, profession 0): face 7 % 4, style 9 % 5,
    // hair 4 % 6, skin 3 % 5, scale (0xF2 & 15) - 8.
    const uint32_t word = context->defaults[0];
    EXPECT_EQ(3u, CrAppearanceGetField(word, kCrFieldFace));
    EXPECT_EQ(4u, CrAppearanceGetField(word, kCrFieldHairStyle));
    EXPECT_EQ(4u, CrAppearanceGetField(word, kCrFieldHairColour));
    EXPECT_EQ(3u, CrAppearanceGetField(word, kCrFieldSkin));
    EXPECT_EQ(uint32_t(-6), CrAppearanceGetField(word, kCrFieldBodyScale));
    // Every entry names its own set, sex and profession.
    for (uint32_t set = 0; set < 3; ++set)
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t p = 0; p < 11; ++p) {
                SCOPED_TRACE(testing::Message() << set << " " << sex << " " << p);
                // Entries are laid out set by set, then sex, then profession: 3 × 2 × 11 = 66
                // words, so set 2, sex 1, profession 10 is 44 + 11 + 10 = 65, the last.
                const uint32_t w = context->defaults[set * 22 + sex * 11 + p];
                EXPECT_EQ(set, CrAppearanceGetField(w, kCrFieldSet));
                EXPECT_EQ(sex, CrAppearanceGetField(w, kCrFieldSex));
                EXPECT_EQ(p, CrAppearanceGetField(w, kCrFieldProfession));
            }
}

TEST_P(CrContextTest, ACombinationWithoutOptionsHasNoLook) {
    // With no hair styles the combination has nothing to draw from and its random word is 0.
    s_hairStyles = 0;
    EXPECT_EQ(0u, CrContextRandomAppearance(1, 4, 0));
    s_hairStyles = 5;
    EXPECT_NE(0u, CrContextRandomAppearance(1, 4, 0));
    // The swap replaces the skin colour range table with an empty one while none lives, which
    // again gives a word of 0.
    ConstTableSwap<ConstChar::CColorRanges> none(ConstColorSkinRangeTable(), Ranges(0));
    EXPECT_EQ(0u, CrContextRandomAppearance(1, 4, 0));
}

TEST_P(CrContextTest, FacesOfAllSetsAreNumberedOneAfterTheOther) {
    // Four faces in set 0, three in set 1, two in set 2.
    static const struct {
        uint32_t set, index, value;
    } kCases[] = {{0, 0, 0}, {0, 3, 3}, {1, 0, 4}, {1, 2, 6}, {2, 0, 7}, {2, 1, 8}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "set " << c.set << " index " << c.index);
        EXPECT_EQ(c.value, CrAppearanceIndexToValue(kCrFieldFace, c.index, c.set, 0, 4));
        EXPECT_EQ(c.index, CrAppearanceValueToIndex(kCrFieldFace, c.value, c.set, 0, 4));
    }
    // Every face of every set maps back to its index; set 0 stores indices.
    for (uint32_t set = 0; set < 3; ++set)
        for (uint32_t i = 0; i < CrAppearanceOptionCount(set, 1, 5, kCrFieldFace); ++i) {
            SCOPED_TRACE(testing::Message() << "set " << set << " face " << i);
            EXPECT_EQ(i, CrAppearanceValueToIndex(kCrFieldFace, CrAppearanceIndexToValue(kCrFieldFace, i, set, 1, 5),
                                                  set, 1, 5));
        }
    for (uint32_t field : {kCrFieldHairColour, kCrFieldHairStyle, kCrFieldSkin})
        for (uint32_t i = 0; i < 5; ++i) {
            // The other fields keep no offset: in set 0 a value equals its index.
            EXPECT_EQ(i, CrAppearanceIndexToValue(field, i, 0, 1, 5));
            EXPECT_EQ(i, CrAppearanceValueToIndex(field, i, 0, 1, 5));
        }
}

TEST_P(CrContextTest, ProfessionClicksFasterThanTheSpacingSendOnlyTheLast) {
    Start();
    // The player clicks four professions 10 ms apart, the first at once.
    CrContextQueueProfession(context, 2);
    // With nothing outstanding and the spacings past, the first click is sent at once.
    ASSERT_EQ(1u, SentOf('P').size());
    const uint32_t first = SentOf('P')[0].at;
    for (uint32_t p : {3u, 4u, 5u}) {
        Advance(10);
        // Each later click only replaces the one waiting profession, so 3 and 4 are overwritten by
        // 5.
        CrContextQueueProfession(context, p);
        CrContextPoll(context);
    }
    // The first is still outstanding: nothing more leaves, however long.
    PollFor(1000);
    ASSERT_EQ(1u, SentOf('P').size());
    EXPECT_FALSE(CrContextCanCreate(context));
    CrContextOnProfession(context, 2);
    const uint32_t answered = s_ms - s_start;
    PollFor(200);
    const std::vector<Sent> p = SentOf('P');
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ(2u, p[0].b);
    EXPECT_EQ(5u, p[1].b);  // only the last click
    EXPECT_EQ(3u, p[1].a);  // the chapter
    // The waiting click leaves only after the answer and after the spacing counted from the first
    // send.
    EXPECT_GE(p[1].at, answered);
    EXPECT_GE(p[1].at - first, kCrProfessionSpacingMs);
}

TEST_P(CrContextTest, ProfessionClicksAfterAnAnswerWaitTheSpacing) {
    Start();
    CrContextQueueProfession(context, 2);
    Advance(5);
    CrContextOnProfession(context, 2);
    Advance(5);
    // The answer came 5 ms after the request, so the click at 10 ms falls inside the spacing and
    // waits as pendingProfession.
    CrContextQueueProfession(context, 6);  // 10 ms after the request: queued
    EXPECT_EQ(6u, context->pendingProfession);
    CrContextPoll(context);
    PollFor(40);  // 40 ms after the click
    ASSERT_EQ(1u, SentOf('P').size());
    PollFor(10);  // 50 ms
    const std::vector<Sent> p = SentOf('P');
    ASSERT_EQ(2u, p.size());
    EXPECT_EQ(6u, p[1].b);
    // The second request leaves 60 ms after the first was sent, not 60 ms after the click.
    EXPECT_EQ(p[0].at + 60, p[1].at);
}

TEST_P(CrContextTest, AProfessionRequestDyesTheNewOutfitAgain) {
    Start();
    CrContextQueueProfession(context, 4);
    // Profession first, then each slot that maps to an equipment slot.
    ASSERT_GE(s_sent.size(), 8u);
    EXPECT_EQ('P', s_sent[0].kind);
    // The equipment slot of each of the first seven context slots, in slot order; the same mapping
    // is checked item by item in ItemsFindTheirSlotsByEquipmentSlot.
    static const uint32_t kEquip[] = {4, 2, 3, 6, 5, 0, 1};
    for (uint32_t i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ('D', s_sent[1 + i].kind);
        EXPECT_EQ(kEquip[i], s_sent[1 + i].a);
        EXPECT_EQ(context->slotColours[i].colour, s_sent[1 + i].b);
    }
}

TEST_P(CrContextTest, ThePvpChapterOfAProfessionRequestIsZero) {
    Start(kCrModePvp);
    Advance(100);
    CrContextQueueProfession(context, 3);
    ASSERT_EQ(1u, SentOf('P').size());
    // In pvp the request carries chapter 0 even though Start set chapter 3.
    EXPECT_EQ(0u, SentOf('P')[0].a);
}

TEST_P(CrContextTest, ColoursOfThreeSlotsLeaveOneAtOnceThenOneEvery500Ms) {
    Start();
    Advance(600);  // the profession request's dyes are long past
    // Three slots within 200 ms: the first leaves at once.
    CrContextSetColour(context, 0, 11);
    Advance(50);
    CrContextOnItemAdded(context, ItemOfSlot(0));  // the dyed head
    Advance(50);
    CrContextSetColour(context, 1, 12);
    Advance(100);
    CrContextSetColour(context, 2, 13);
    EXPECT_TRUE(CrContextSlotBusy(context, 1));
    EXPECT_TRUE(CrContextSlotBusy(context, 2));
    EXPECT_FALSE(CrContextCanCreate(context));
    // Each answer comes 50 ms after its request.
    uint32_t answered = 1;
    for (uint32_t t = 0; t < 2000; t += 10) {
        Advance(10);
        CrContextPoll(context);
        const std::vector<Sent> d = SentOf('D');
        // Answers the newest dye once 50 ms have passed since it was sent, using its equipment
        // slot to name the item.
        if (d.size() > answered && s_ms - s_start >= d.back().at + 50) {
            CrContextOnItemAdded(context, kItemBase + d.back().a);
            ++answered;
        }
    }
    const std::vector<Sent> d = SentOf('D');
    ASSERT_EQ(3u, d.size());
    EXPECT_EQ(4u, d[0].a);
    EXPECT_EQ(11u, d[0].b);
    EXPECT_EQ(2u, d[1].a);
    EXPECT_EQ(12u, d[1].b);
    EXPECT_EQ(3u, d[2].a);
    EXPECT_EQ(13u, d[2].b);
    // The queue restamped at the last change; one every 500 ms after it.
    EXPECT_EQ(d[0].at + 200 + 500, d[1].at);
    EXPECT_EQ(d[1].at + 500, d[2].at);
    for (uint32_t s = 0; s < 3; ++s)
        EXPECT_FALSE(CrContextSlotBusy(context, s));
    // One bit per dyed slot: slots 0, 1 and 2 give 0x7.
    EXPECT_EQ(0x7u, context->changedSlots);
}

TEST_P(CrContextTest, ThePvpColourOfAnEmptySlotIsKeptButNotSent) {
    Start(kCrModePvp);
    Advance(600);
    // Slot 3 maps to equipment slot 6, which holds nothing yet in pvp: the colour is stored,
    // nothing is sent and the slot is not busy.
    CrContextSetColour(context, 3, 5);
    EXPECT_TRUE(SentOf('D').empty());
    EXPECT_EQ(5u, CrContextGetSlotColour(context, 3));
    EXPECT_FALSE(CrContextSlotBusy(context, 3));
    s_equipped[6] = ItemOfSlot(3);  // hands
    // Once equipment slot 6 holds the slot's item, the same kind of change sends a dye for
    // equipment slot 6.
    CrContextSetColour(context, 3, 6);
    ASSERT_EQ(1u, SentOf('D').size());
    EXPECT_EQ(6u, SentOf('D')[0].a);
}

TEST_P(CrContextTest, CreateNeedsANameAndNothingOutstandingOrQueued) {
    Start();
    Advance(600);
    EXPECT_FALSE(CrContextCanCreate(context));
    CrContextSetNameLength(context, 1);
    EXPECT_TRUE(CrContextCanCreate(context));
    EXPECT_TRUE(HeardCode(kCrEvtCreateRule.code));

    // make leaves one request outstanding or queued; clear answers it, after letting a queued one
    // leave.
    struct Step {
        const char* what;
        void (*make)(CCrContext*);
        void (*clear)(CCrContext*);
    };
    static const Step kSteps[] = {
        {"profession outstanding", [](CCrContext* c) { CrContextQueueProfession(c, 2); },
         [](CCrContext* c) { CrContextOnProfession(c, 2); }},
        {"profession queued",
         [](CCrContext* c) {
             CrContextQueueProfession(c, 3);
             CrContextOnProfession(c, 3);
             // Asked right after an answer, inside the spacing, so 4 waits queued behind it.
             CrContextQueueProfession(c, 4);
         },
         [](CCrContext* c) {
             // 50 ms more passes the spacing, so the poll sends 4, which is then answered.
             Advance(50);
             CrContextPoll(c);
             CrContextOnProfession(c, 4);
         }},
        {"colour outstanding", [](CCrContext* c) { CrContextSetColour(c, 1, 3); },
         [](CCrContext* c) { CrContextOnItemAdded(c, ItemOfSlot(1)); }},
        {"colour queued",
         [](CCrContext* c) {
             CrContextSetColour(c, 2, 3);
             CrContextOnItemAdded(c, ItemOfSlot(2));
             // The dye for slot 4 follows an answered one inside the 500 ms spacing and stays
             // queued until the poll after Advance(500).
             CrContextSetColour(c, 4, 3);
         },
         [](CCrContext* c) {
             Advance(500);
             CrContextPoll(c);
             CrContextOnItemAdded(c, ItemOfSlot(4));
         }},
    };
    for (const Step& step : kSteps) {
        SCOPED_TRACE(step.what);
        // Each step starts with every spacing long past, so its first request leaves at once.
        Advance(600);
        s_heard.clear();
        step.make(context);
        EXPECT_FALSE(CrContextCanCreate(context));
        EXPECT_TRUE(HeardCode(kCrEvtCreateRule.code));
        s_heard.clear();
        step.clear(context);
        EXPECT_TRUE(CrContextCanCreate(context));
        EXPECT_TRUE(HeardCode(kCrEvtCreateRule.code));
    }
    CrContextSetNameLength(context, 0);
    EXPECT_FALSE(CrContextCanCreate(context));
}

TEST_P(CrContextTest, AChapterThatExcludesTheProfessionSwitchesToProfessionOne) {
    static const struct {
        uint32_t profession, chapter, requested;
    } kCases[] = {{9, 1, 1}, {9, 3, 9}, {7, 2, 7}, {7, 3, 1}, {10, 2, 1}, {4, 2, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "profession " << c.profession << " chapter " << c.chapter);
        Start();
        Advance(100);
        CrContextQueueProfession(context, c.profession);
        CrContextOnProfession(context, c.profession);
        Advance(100);
        s_sent.clear();
        s_heard.clear();
        CrContextSetChapter(context, c.chapter);
        const std::vector<Sent> p = SentOf('P');
        ASSERT_EQ(1u, p.size());
        EXPECT_EQ(c.chapter, p[0].a);
        EXPECT_EQ(c.requested, p[0].b);
        // The set follows the chapter one lower: chapter 3 is set 2.
        EXPECT_EQ(c.chapter - 1, context->set);
        EXPECT_EQ(c.chapter - 1, CrContextGetField(context, kCrFieldSet));
        EXPECT_TRUE(HeardCode(kCrEvtChapter.code));
        // Destroyed and nulled so the next Start begins fresh and TearDown does not destroy it
        // twice.
        CrContextDestroy(context);
        context = nullptr;
    }
}

TEST_P(CrContextTest, AChapterChangeWhileWaitingRequestsLater) {
    Start();
    CrContextQueueProfession(context, 9);
    // Chapter 1 excludes 9 while its request is still unanswered, so profession 1 waits instead of
    // leaving.
    CrContextSetChapter(context, 1);  // the request for 9 is outstanding
    EXPECT_EQ(1u, context->pendingProfession);
    ASSERT_EQ(1u, SentOf('P').size());
    CrContextOnProfession(context, 9);
    // After the answer, 60 ms of polling passes the spacing and the waiting 1 is sent.
    PollFor(60);
    ASSERT_EQ(2u, SentOf('P').size());
    EXPECT_EQ(1u, SentOf('P')[1].b);
    // Back to no chapter drops a waiting profession.
    CrContextOnProfession(context, 1);
    CrContextQueueProfession(context, 2);
    CrContextQueueProfession(context, 3);
    CrContextSetChapter(context, 0);
    EXPECT_EQ(kCrProfessionNone, context->pendingProfession);
}

TEST_P(CrContextTest, EachCombinationKeepsItsOwnLook) {
    Start();
    CrContextSetSex(context, 0);
    CrContextSetField(context, kCrFieldFace, 1);
    CrContextSetField(context, kCrFieldBodyScale, uint32_t(-3));
    const uint32_t first = CrContextGetAppearance(context);
    CrContextSetSex(context, 1);
    CrContextSetField(context, kCrFieldFace, 0);
    // Role-playing chapter 3 is set 2; with sex 1 and profession 1, index 0 stores value 7.
    EXPECT_EQ(CrAppearanceIndexToValue(kCrFieldFace, 0, 2, 1, 1), CrContextGetField(context, kCrFieldFace));
    CrContextSetSex(context, 0);
    // Switching back to sex 0 returns that combination's own word, untouched by the sex 1 edits.
    EXPECT_EQ(first, CrContextGetAppearance(context));
    EXPECT_EQ(uint32_t(-3), CrContextGetField(context, kCrFieldBodyScale));
    // Another profession has its own entry; the first comes back with it.
    CrContextQueueProfession(context, 9);
    CrContextOnProfession(context, 9);
    CrContextSetField(context, kCrFieldBodyScale, 7);
    EXPECT_NE(first, CrContextGetAppearance(context));
    Advance(100);
    CrContextQueueProfession(context, 1);
    CrContextOnProfession(context, 1);
    EXPECT_EQ(first, CrContextGetAppearance(context));
    // Set 2's face numbers follow sets 0 and 1.
    EXPECT_EQ(CrAppearanceIndexToValue(kCrFieldFace, 1, 2, 0, 1), 4u + 3u + 1u);
    EXPECT_EQ(8u, CrContextGetField(context, kCrFieldFace));
}

TEST_P(CrContextTest, AFieldChangeIsBroadcastOnlyWhenTheWordChanges) {
    Start();
    CrContextSetField(context, kCrFieldSkin, 2);
    ASSERT_FALSE(s_heard.empty());
    EXPECT_EQ(kCrEvtField.code, s_heard.back().code);
    EXPECT_EQ(uintptr_t(kCrFieldSkin), s_heard.back().wparam);
    s_heard.clear();
    CrContextSetField(context, kCrFieldSkin, 2);
    EXPECT_FALSE(HeardCode(kCrEvtField.code));
}

TEST_P(CrContextTest, TheProfessionPagePlaysTheProfessionsTheme) {
    Start();
    CrContextSetPage(context, kCrPageProfession);
    ASSERT_EQ(1u, SentOf('M').size());
    EXPECT_EQ(4u, SentOf('M')[0].a);
    // The values of the 'M' record are checked as numbers only.
    EXPECT_EQ(0xBD8403A2u, SentOf('M')[0].b);
    EXPECT_TRUE(HeardCode(kCrEvtPage.code));
    Advance(100);
    CrContextQueueProfession(context, 10);
    CrContextOnProfession(context, 10);
    ASSERT_EQ(2u, SentOf('M').size());
    EXPECT_EQ(0xBEC4444Du, SentOf('M')[1].b);
    // Other pages leave the music alone.
    CrContextSetPage(context, kCrPageSex);
    Advance(100);
    CrContextQueueProfession(context, 3);
    CrContextOnProfession(context, 3);
    EXPECT_EQ(2u, SentOf('M').size());
    // Profession 0 has no theme; each other profession has its own value.
    static const uint32_t kThemes[11] = {0,          0xBD8403A2, 0xBFC032E8, 0x84342CB6, 0x4362D1C8, 0xC7B94686,
                                         0x57339EEC, 0xA068CDB1, 0xD22A5138, 0xBD6A64DC, 0xBEC4444D};
    for (uint32_t p = 0; p < 11; ++p)
        EXPECT_EQ(kThemes[p], CrProfessionTheme(p)) << p;
}

TEST_P(CrContextTest, AProfessionAnswerOutsideTheProfessionsIsLoggedAndIgnored) {
    Start();
    CrContextQueueProfession(context, 2);
    LogLines log;
    s_heard.clear();
    // 11 lies outside professions 0 to 10: one log line, the profession stays 1, the wait for
    // profession 2 goes on and nothing is broadcast.
    CrContextOnProfession(context, 11);
    EXPECT_EQ(1, log.Count(L"CrContextOnProfession(): profession 11", 2));
    EXPECT_EQ(1u, context->profession);
    EXPECT_EQ(1u, context->waiting);
    EXPECT_TRUE(s_heard.empty());
    // Any profession the server sets is its decision, asked for or not.
    CrContextOnProfession(context, 8);
    EXPECT_EQ(8u, context->profession);
    EXPECT_EQ(0u, context->waiting);
}

TEST_P(CrContextTest, AnswersWithNothingOutstandingEndNoWait) {
    Start();
    EXPECT_EQ(0u, context->waiting);
    // None of these answers follows a request, so waiting stays 0; 4242 fills no slot, and
    // removing it changes nothing.
    CrContextOnProfession(context, 5);
    CrContextOnItemAdded(context, ItemOfSlot(1));
    CrContextOnItemRemoved(context, ItemOfSlot(1));
    CrContextOnItemRemoved(context, 4242);
    EXPECT_EQ(0u, context->waiting);
    EXPECT_EQ(0u, context->slotItems[1]);
    LogLines log;
    // Item 0 names no item and is logged.
    CrContextOnItemAdded(context, 0);
    EXPECT_EQ(1, log.Count(L"CrContextOnItemAdded(): item 0", 2));
    // A request sent afterwards still begins its own wait.
    CrContextSetColour(context, 0, 4);
    EXPECT_EQ(1u, context->waiting);
}

TEST_P(CrContextTest, ItemsFindTheirSlotsByEquipmentSlot) {
    Start();
    static const struct {
        uint32_t equip;
        int32_t slot;
    } kCases[] = {{4, 0}, {2, 1}, {3, 2}, {6, 3}, {5, 4}, {0, 5}, {1, 6}, {7, -1}, {8, -1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.equip);
        s_heard.clear();
        CrContextOnItemAdded(context, kItemBase + c.equip);
        if (c.slot < 0) {
            EXPECT_FALSE(HeardCode(kCrEvtSlotItem.code));
            continue;
        }
        EXPECT_EQ(kItemBase + c.equip, context->slotItems[c.slot]);
        ASSERT_TRUE(HeardCode(kCrEvtSlotItem.code));
        EXPECT_EQ(uintptr_t(c.slot), s_heard.back().wparam);
        s_heard.clear();
        CrContextOnItemRemoved(context, kItemBase + c.equip);
        EXPECT_EQ(0u, context->slotItems[c.slot]);
        EXPECT_TRUE(HeardCode(kCrEvtSlotItem.code));
    }
    // The icon number for each equipment slot 0 to 8; 9 gets 8 as well. Checked as numbers only.
    static const uint32_t kIcons[9] = {8, 8, 2, 3, 4, 5, 6, 2, 2};
    for (uint32_t e = 0; e < 9; ++e)
        EXPECT_EQ(kIcons[e], CrSlotDownloadIcon(e)) << e;
    EXPECT_EQ(8u, CrSlotDownloadIcon(9));
}

TEST_P(CrContextTest, NothingLeavesOnceTheCharacterIsSent) {
    Start();
    Advance(600);
    // Set directly, so every later request is held back while the queue still takes changes.
    context->finished = 1;
    CrContextQueueProfession(context, 2);
    CrContextSetColour(context, 1, 4);
    PollFor(2000);
    EXPECT_TRUE(SentOf('P').empty());
    EXPECT_TRUE(SentOf('D').empty());
}

TEST_P(CrContextTest, TheModeFlagsAreBroadcastWhenTheyChange) {
    Start();
    CrContextSetFlags(context, kCrModeShowHeadgear);
    EXPECT_TRUE(HeardCode(kCrEvtFlags.code));
    s_heard.clear();
    CrContextSetFlags(context, kCrModeShowHeadgear);
    EXPECT_FALSE(HeardCode(kCrEvtFlags.code));
    CrContextClearFlags(context, kCrModeShowHeadgear);
    EXPECT_TRUE(HeardCode(kCrEvtFlags.code));
    EXPECT_EQ(0u, context->mode);
}

// Death tests need nothing but the statement: no frames, no seams.
TEST(CrContextDeathTest, APageBeyondTheLastIsABug) {
    // A zeroed context with no fixture: each call below must end the process with code 1 and a
    // message naming CrContext.cpp.
    CCrContext c = {};
    // Page 6 lies beyond the last page.
    EXPECT_EXIT(CrContextSetPage(&c, 6), testing::ExitedWithCode(1), "CrContext.cpp");
}

TEST(CrContextDeathTest, AFieldTheContextOwnsIsABug) {
    CCrContext c = {};
    // The profession field is set through the profession calls, not CrContextSetField.
    EXPECT_EXIT(CrContextSetField(&c, kCrFieldProfession, 1), testing::ExitedWithCode(1), "CrContext.cpp");
}

TEST(CrContextDeathTest, ASlotBeyondTheNinthIsABug) {
    CCrContext c = {};
    // Slots run 0 to 8.
    EXPECT_EXIT(CrContextSlotBusy(&c, 9), testing::ExitedWithCode(1), "CrContext.cpp");
}

// The server announces an item (the item client's event) by an id it
// chooses: one the item client does not hold goes into no slot, with a log
// line, and ends the wait as any answer does. The item client's own lookup
// is asked, with its context of this test.
TEST_P(CrContextTest, AnItemTheItemClientDoesNotHoldGoesIntoNoSlot) {
    // Creates an item client context only when none is registered under kPropSlotItem, and
    // destroys it at the end only in that case.
    const bool own = PropGet(kPropSlotItem) == nullptr;
    if (own)
        PropSet(kPropSlotItem, ItCliContextCreate());
    Start();
    // Chooses a colour different from the current one so the change makes a request and the slot
    // becomes busy.
    CrContextSetColour(context, 1, CrContextGetSlotColour(context, 1) == 2 ? 3 : 2);
    ASSERT_TRUE(CrContextSlotBusy(context, 1));
    const CrServices* seam = CrGetServices();
    CrServices mixed = *seam;
    // With the test services removed, CrGetServices gives the ones that are not the test's, whose
    // item lookup is copied into mixed; every other service stays the test's.
    CrSetServices(nullptr);
    mixed.itemEquipSlot = CrGetServices()->itemEquipSlot;
    CrSetServices(&mixed);
    // Item 7 is held by the item client but lies in no bag, so it has no equipment slot.
    ItCliTestPutItem(7, {0x1234, 4, 0, 0, 0, 0});  // held, in no bag
    LogLines log;
    CrContextOnItemAdded(context, 4242);
    CrContextOnItemAdded(context, 7);
    // mixed is a local; the test services go back before any check.
    CrSetServices(seam);
    for (uint32_t slot = 0; slot < kCrSlotCount; ++slot)
        EXPECT_EQ(0u, context->slotItems[slot]) << slot;
    // Neither item matched slot 1, so its dye stays outstanding even though the wait ended.
    EXPECT_TRUE(CrContextSlotBusy(context, 1)) << "no answer for the slot";
    EXPECT_FALSE(context->waiting);
    EXPECT_EQ(1, log.Count(L"item 4242 from the server is not known", 2));
    if (own) {
        ItCliContextDestroy(static_cast<ItCliContext*>(PropGet(kPropSlotItem)));
        PropSet(kPropSlotItem, nullptr);
    }
}

}  // namespace
