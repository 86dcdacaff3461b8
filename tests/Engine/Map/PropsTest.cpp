/*
 * Tests the props context through the model double. Load reads a bloated chunk of prop records
 * under a name list, and Frame sets the view and steps the props. The double's state records which
 * models were made, what was set on them and what each step gave. Models are only made during a
 * frame, so sequences, tints and callbacks given earlier are stored and applied once the model
 * exists. The tests cover placement in cells, shared model records, keyed props, view range,
 * always-drawn props, animation keys, fading, debug modes and texture slots.
 */
#include "Map.h"
#include "PropsModelDouble.h"
#include <cmath>
#include <tuple>
#include <limits>

// Prop records, their models and the per-frame step, over the model
// double. The map is {0, 0, 12288, 12288}: 8 x 8 cells of 1536 units.

namespace {

// rock.mdl and ROCK.MDL differ only in case and share one model record.
const std::wstring kNames = PropsNames({L"rock.mdl", L"ROCK.MDL", L"hut.mdl"});
const float kEye[3] = {1000, 11000, -500};
const float kTarget[3] = {1100, 11000, 0};

// Collects, in order, the steps the double logged for one model and returns how many there are.
uint32_t Steps(const PropsDoubleState& s, uintptr_t model, std::vector<float>* out) {
    for (const auto& [m, step] : s.steps)
        if (m == model)
            out->push_back(step);
    return uint32_t(out->size());
}

}  // namespace

class Props : public PropsDoubleTest {};

TEST_F(Props, ARadiusOfZeroPlacesWith200UntilTheModelTellsItsOwn) {
    // At x = 1436 a circle of 200 reaches into column 1; one of 20 stays in
    // column 0.
    PropsBloated chunk;
    // Name 0, flags 0, scale 2. Placed with 200 before any model exists, 1436 + 200 = 1636 lies in
    // column 1 of the 1536-wide cells, so cellRect[2] is 2, one past the last column.
    chunk.props = {PropsDoubleProp(0, 1436, 11000, 0, 2)};
    ASSERT_TRUE(Load(chunk, kNames));
    const IProps::Prop* prop = context->props[0];
    EXPECT_EQ(0, prop->entry.cellRect[0]);
    EXPECT_EQ(2, prop->entry.cellRect[2]);
    // From now on the double's models report radius 10. The frame makes the model and places the
    // prop again with 10 x 2 = 20, and 1456 stays in column 0.
    state.radius = 10;
    Array<HGrModel> list(8);
    Frame(kEye, kTarget, 0.1f, 1, &list);
    ASSERT_TRUE(prop->model);
    EXPECT_EQ(1, prop->entry.cellRect[2]);  // 10 x 2
    EXPECT_EQ(2.0f, state.scales[uintptr_t(prop->model)]);
}

TEST_F(Props, OneModelRecordPerFileReadOnce) {
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1000, 11000), PropsDoubleProp(1, 1200, 11000), PropsDoubleProp(2, 1400, 11000)};
    ASSERT_TRUE(Load(chunk, kNames));
    EXPECT_EQ(context->props[0]->modelRecord, context->props[1]->modelRecord);  // names differ in case only
    EXPECT_NE(context->props[0]->modelRecord, context->props[2]->modelRecord);
    Array<HGrModel> list(8);
    Frame(kEye, kTarget, 0.1f, 1, &list);
    // Three props give three models but only two records, so bounds are read once per record, for
    // props 0 and 2.
    ASSERT_EQ(3u, state.created);
    const std::vector<uintptr_t> expected = {uintptr_t(context->props[0]->model),
                                             uintptr_t(context->props[2]->model)};
    EXPECT_EQ(expected, state.boundsRead);
    // A shared record keeps the spelling of the first name that uses it.
    EXPECT_STREQ(L"rock.mdl", PropsGetModelName(context, 1));
}

TEST_F(Props, KeysPinPropsAndUnknownKeysNameNone) {
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1000, 11000), PropsDoubleProp(0, 1100, 11000, kPropKeyNoPin),
                   PropsDoubleProp(0, 1200, 11000), PropsDoubleProp(0, 1300, 11000, kPropAlwaysDrawn)};
    // Key 40 pins prop 0 and key 41 names prop 1, which carries kPropKeyNoPin.
    chunk.keys = {{40, 0}, {41, 1}};
    ASSERT_TRUE(Load(chunk, kNames));
    // A key with no entry gives -1.
    EXPECT_EQ(-1, PropsFindByKey(context, 42));
    EXPECT_EQ(0, PropsFindByKey(context, 40));
    EXPECT_EQ(1, PropsFindByKey(context, 41));
    static const struct {
        uint32_t flags;
        bool unlimited;
    } kExpected[] = {{kPropKeyed, true}, {kPropKeyNoPin, false}, {0, false}, {kPropAlwaysDrawn, true}};
    Array<HGrModel> list(8);
    Frame(kEye, kTarget, 0.1f, 1, &list);
    const float inf = std::numeric_limits<float>::infinity();
    // A keyed prop gains kPropKeyed and an infinite limit on its model, as an always-drawn one
    // does. kPropKeyNoPin keeps its flag and gets no limit.
    for (uint32_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const IProps::Prop* prop = context->props[i];
        EXPECT_EQ(kExpected[i].flags, prop->flags);
        ASSERT_TRUE(prop->model);
        EXPECT_EQ(kExpected[i].unlimited, state.limits.count(uintptr_t(prop->model)) == 1);
        if (kExpected[i].unlimited)
            EXPECT_EQ(inf, state.limits[uintptr_t(prop->model)]);
    }
    Array<PropsEntry> entries(4);
    PropsEnumerate(context, &entries);
    ASSERT_EQ(4u, entries.Count());
    // Entries carry each prop's key, -1 for a prop without one, and its index.
    EXPECT_EQ(40, entries[0].key);
    EXPECT_EQ(-1, entries[2].key);
    EXPECT_EQ(3u, entries[3].index);
}

TEST_F(Props, TheViewReachesTheNearerOfItsRangeAndTheLimit) {
    // Factor 1 gives the 21504 limit, which is 14 cells of 1536.
    PropsSetRangeFactor(1);
    ASSERT_TRUE(Load(PropsBloated{}, kNames));
    static const struct {
        float range;
        uint32_t cells;
    } kCases[] = {
        {3000, 2}, {1536, 1}, {100000, 14}, {21504, 14},  // 21504 / 1536 = 14
        {-5, 0}, {std::nanf(""), 14},  // the environment's numbers: none below 0, no number the limit
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.range);
        // cellRadius counts cells of 1536 for the nearer of range and limit. 3000 gives 2, 1536
        // gives exactly 1, and anything past 21504 gives 14; a negative range gives 0 and NaN
        // gives the limit.
        PropsSetView(context, kEye, kTarget, c.range);
        EXPECT_EQ(c.cells, context->partition.cellRadius);
    }
}

TEST_F(Props, TheRangeFactorReachesOnlyContextsMadeLater) {
    const float rect[4] = {0, 0, 12288, 12288};
    PropsSetRangeFactor(1);
    PropsContext* before = PropsCreate(rect);
    PropsSetRangeFactor(2);
    PropsContext* after = PropsCreate(rect);
    PropsSetRangeFactor(0);  // taken as 1
    PropsContext* zero = PropsCreate(rect);
    // The factor is global, so it is set back to 1 for the tests that follow.
    PropsSetRangeFactor(1);
    EXPECT_EQ(21504.0f, before->viewRangeLimit);
    EXPECT_EQ(36864.0f, after->viewRangeLimit);  // 43008 held to 36864
    EXPECT_EQ(21504.0f, zero->viewRangeLimit);
    PropsSetView(before, kEye, kTarget, 100000);
    PropsSetView(after, kEye, kTarget, 100000);
    // 100000 is past both limits: 21504 / 1536 = 14 cells and 36864 / 1536 = 24.
    EXPECT_EQ(14u, before->partition.cellRadius);
    EXPECT_EQ(24u, after->partition.cellRadius);
    for (PropsContext* c : {before, after, zero})
        PropsDestroy(c);
}

TEST_F(Props, AnAlwaysDrawnPropIsListedEveryFrameAndOnceInTheCellsTwice) {
    // One far beyond the view's reach, one beside the eye.
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 11000, 1000, kPropAlwaysDrawn),
                   PropsDoubleProp(2, 1200, 11000, kPropAlwaysDrawn)};
    ASSERT_TRUE(Load(chunk, kNames));
    Array<HGrModel> list(8);
    // Before any model exists, both always-drawn props are listed, in visible and in second,
    // although range 3000 does not reach the far one.
    PropsSetView(context, kEye, kTarget, 3000);
    ASSERT_EQ(2u, context->visible.Count());
    ASSERT_EQ(2u, context->second.Count());
    // Key 7 makes both models.
    PropsAnimate(context, 0, 0.5f, 7, &list, nullptr);
    const uintptr_t distant = uintptr_t(context->props[0]->model), nearby = uintptr_t(context->props[1]->model);
    // Made now, the nearby one also stands in its cell from now on.
    PropsSetView(context, kEye, kTarget, 3000);
    ASSERT_EQ(3u, context->visible.Count());
    EXPECT_EQ(context->props[1], context->visible[0]);
    list.Clear();
    // steps is cleared so that only key 8's steps are compared.
    state.steps.clear();
    PropsAnimate(context, 0, 0.5f, 8, &list, nullptr);
    // Key 8: factors (8 mod 7 + i) mod 7 = 1.04, 1.01, 1.05 for walk places 0, 1, 2.
    const std::vector<std::pair<uintptr_t, float>> expected = {
        {nearby, 0.5f * 1.04f}, {distant, 0.5f * 1.01f}, {nearby, 0}};
    // The nearby prop is walked twice, and its second step in the same frame is 0.
    EXPECT_EQ(expected, state.steps);
    const std::vector<HGrModel> parts(list.begin(), list.end());
    EXPECT_EQ((std::vector<HGrModel>{HGrModel(PropsDoublePart(nearby)), HGrModel(PropsDoublePart(distant)),
                                     HGrModel(PropsDoublePart(nearby))}),
              parts);
}

TEST_F(Props, TheSameKeyAdvancesByNothing) {
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1200, 11000)};
    ASSERT_TRUE(Load(chunk, kNames));
    Array<HGrModel> list(8);
    Frame(kEye, kTarget, 0.25f, 3, &list);
    // The same key again gives a step of 0.
    Frame(kEye, kTarget, 0.25f, 3, &list);
    Frame(kEye, kTarget, 0.25f, 4, &list);
    // The reflection's step advances by the bare time step, in mode 2.
    PropsAnimate(context, 1, 0.25f, 5, &list, nullptr);
    // Key 5 repeated gives 0 in mode 2 as well.
    PropsAnimate(context, 1, 0.25f, 5, &list, nullptr);
    std::vector<float> steps;
    Steps(state, uintptr_t(context->props[0]->model), &steps);
    // Key 3 at place 0: factor 1.05; key 4: 1.02.
    EXPECT_EQ((std::vector<float>{0.25f * 1.05f, 0, 0.25f * 1.02f, 0.25f, 0}), steps);
    // The three frames ran in mode 0, and the two PropsAnimate calls with 1 ran in mode 2.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 2, 2}), state.modes);
}

TEST_F(Props, ABlockingPropFadesAfterItsDelayAndComesBack) {
    // The eye looks east along y = 11000 across a prop of radius 100 and
    // top 200 (it can block); the double's graphics models are hit while
    // blocking is set.
    state.radius = 100;
    state.top = 200;
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 3000, 11000)};
    ASSERT_TRUE(Load(chunk, kNames));
    // Going from z -300 to z 0 at x 5000, the line of sight is at z -150 over x 3000. That is
    // inside the prop's span of -200 to 0.
    const float eye[3] = {1000, 11000, -300};
    const float target[3] = {5000, 11000, 0};
    const IProps::Prop* prop = context->props[0];
    Array<HGrModel> list(8);
    static const struct {
        bool blocking;
        float dt;
        float opacity;
        float delay;
        int detail;  // the last level given, -1 none yet
    } kSteps[] = {
        {true, 1.0f, 1.0f, 0.5f, -1},   // the delay runs first
        {true, 0.5f, 1.0f, 0.0f, -1},
        {true, 0.3f, 0.4f, 0.0f, 102},  // then 2 a second
        {true, 0.1f, 0.2f, 0.0f, 51},   // 0.4 s after the delay: the floor
        {true, 0.5f, 0.2f, 0.0f, 51},
        {false, 0.25f, 0.2f, 0.25f, 51},  // free again: half a second's wait
        {false, 0.25f, 0.2f, 0.5f, 51},
        {false, 0.1f, 0.6f, 0.5f, 153},  // then 4 a second
        {false, 0.1f, 1.0f, 1.5f, 255},  // whole again within 0.2 s, the delay back
        {false, 0.1f, 1.0f, 1.5f, 255},
    };
    uint32_t key = 1;
    // The delay starts at 1.5 and is used up by steps of 1.0 and 0.5. A step of 0.3 at 2 a second
    // then takes opacity from 1.0 to 0.4, and 0.1 more reaches the 0.2 floor.
    for (const auto& s : kSteps) {
        SCOPED_TRACE(key);
        state.blocking = s.blocking;
        Frame(eye, target, s.dt, key++, &list);
        EXPECT_NEAR(s.opacity, prop->opacity, 1e-6);
        EXPECT_NEAR(s.delay, prop->fadeDelay, 1e-6);
        // Each detail level is the opacity times 255: 0.4 gives 102, 0.2 gives 51 and 0.6 gives
        // 153.
        const auto found = state.details.find(uintptr_t(prop->model));
        EXPECT_EQ(s.detail, found == state.details.end() ? -1 : int(found->second));
    }
}

TEST_F(Props, PropsThatCannotBlockKeepTheirOpacity) {
    state.blocking = true;
    const float eye[3] = {1000, 11000, -300};
    const float target[3] = {5000, 11000, 0};
    static const struct {
        const char* what;
        float top;
        uint32_t dataFlags;
        bool fade;
        float x, y;  // where the prop stands
    } kCases[] = {
        {"low", 36, 0, true, 3000, 11000},
        {"flagged 0x40", 200, 0x40, true, 3000, 11000},
        {"fades off", 200, 0, false, 3000, 11000},
        {"off the line of sight", 200, 0, true, 3000, 10000},
    };
    // Every case would block but for one setting: a top of 36, data flag 0x40, fading off, or a
    // prop standing at y 10000, away from the line of sight.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        state.top = c.top;
        state.dataFlags = c.dataFlags;
        state.radius = 100;
        PropsBloated chunk;
        chunk.props = {PropsDoubleProp(0, c.x, c.y)};
        ASSERT_TRUE(Load(chunk, kNames));
        // Fading is set per context, so it is set after each Load.
        PropsSetFade(context, c.fade);
        Array<HGrModel> list(8);
        for (uint32_t key = 1; key < 5; ++key)
            Frame(eye, target, 1.0f, key, &list);
        EXPECT_EQ(1.0f, context->props[0]->opacity);
        // Each case loads a new context, so the old one is destroyed and the pointer cleared
        // before the next Load.
        PropsDestroy(context);
        context = nullptr;
    }
}

TEST_F(Props, DebugModesCycleFromSixThroughZero) {
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1000, 11000), PropsDoubleProp(0, 1100, 11000, kPropNoOutline),
                   PropsDoubleProp(0, 1200, 11000, kPropDebugMark)};
    ASSERT_TRUE(Load(chunk, kNames));
    Array<HGrModel> list(8);
    // The models exist after the first frame, so each mode change reaches them.
    Frame(kEye, kTarget, 0.1f, 1, &list);
    static const struct {
        uint32_t previous;
        uint32_t highlights[3];
        int textureDisplay;  // of every prop, -1 none given yet
    } kModes[] = {
        {6, {2, 0, 2}, -1}, {0, {1, 1, 0}, -1}, {1, {3, 0, 0}, -1}, {2, {9, 9, 9}, -1},
        {3, {10, 10, 10}, -1}, {4, {0, 0, 0}, 2}, {5, {0, 0, 0}, 0}, {6, {2, 0, 2}, 0},
    };
    for (const auto& m : kModes) {
        SCOPED_TRACE(m.previous);
        // PropsCycleDebugMode returns the mode it left; from 6 the cycle goes 0, 1 and on to 6.
        EXPECT_EQ(m.previous, PropsCycleDebugMode(context));
        for (uint32_t i = 0; i < 3; ++i) {
            const uintptr_t model = uintptr_t(context->props[i]->model);
            // Highlights differ by mode and by the kPropNoOutline and kPropDebugMark flags. The
            // texture display is set only on entering mode 5 (2) and mode 6 (0), and then keeps 0.
            EXPECT_EQ(m.highlights[i], state.highlights[model]);
            const auto found = state.textureDisplays.find(model);
            EXPECT_EQ(m.textureDisplay, found == state.textureDisplays.end() ? -1 : int(found->second));
        }
    }
}

TEST_F(Props, SequencesWaitForTheModel) {
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1000, 11000, kPropModelFlag40)};
    ASSERT_TRUE(Load(chunk, kNames));
    // Before a frame the prop has no model, so the sequence is only stored and no model name is
    // given.
    PropsPlaySequence(context, 0, 0x77, 2);
    EXPECT_TRUE(state.sequences.empty());
    EXPECT_EQ(nullptr, PropsGetModelName(context, 0));
    Array<HGrModel> list(8);
    // The frame makes the model with create flag 0x40 and plays the stored sequence on it.
    Frame(kEye, kTarget, 0.1f, 1, &list);
    const uintptr_t model = uintptr_t(context->props[0]->model);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0x77, 2}), state.sequences[model]);
    EXPECT_EQ(std::vector<uint32_t>{0x40}, state.createFlags);
    // Once the model exists, a sequence is played at once.
    PropsPlaySequence(context, 0, 0x78, 0);
    EXPECT_EQ((std::pair<uint32_t, uint32_t>{0x78, 0}), state.sequences[model]);
}

TEST(PropsDeathTest, AnIndexPastTheProps) {
    const float rect[4] = {0, 0, 3072, 3072};
    // A context with no props, so index 0 lies past the end.
    PropsContext* context = PropsCreate(rect);
    // The call exits with code 1 and names PropsApi.cpp in its output.
    EXPECT_EXIT(PropsPlaySequence(context, 0, 1, 0), testing::ExitedWithCode(1), "PropsApi.cpp");
    PropsDestroy(context);
}

TEST_F(Props, ModelsGetTheirSlotTexturesAndTheSharedOneFollows) {
    state.cube = 0xC000;
    state.shared = 0x5000;
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1000, 11000, kPropCubeTexture | kPropSharedTexture),
                   PropsDoubleProp(2, 1200, 11000)};
    // Override record {0, 3} gives prop 0 name 3, skin.dds, which the double loads once.
    chunk.overrides = std::vector<PropsOverrideRecord>{{0, 3}};
    ASSERT_TRUE(Load(chunk, PropsNames({L"rock.mdl", L"ROCK.MDL", L"hut.mdl", L"skin.dds"})));
    Array<HGrModel> list(8), second(8);
    PropsSetView(context, kEye, kTarget, 20000);
    PropsAnimate(context, 0, 0.1f, 1, &list, &second);
    ASSERT_EQ(2u, state.createTextures.size());
    // Prop 0's six slots: slot 3 holds the override texture, slot 4 the cube texture and slot 5
    // the shared one. Prop 1 gets none.
    EXPECT_EQ((std::vector<uintptr_t>{0, 0, 0, 0x9000, 0xC000, 0x5000}), state.createTextures[0]);
    EXPECT_EQ((std::vector<uintptr_t>{0, 0, 0, 0, 0, 0}), state.createTextures[1]);
    EXPECT_EQ(std::vector<std::wstring>{L"skin.dds"}, state.loaded);
    // Only the prop with flag 0x40 goes to the second list too.
    const uintptr_t model = uintptr_t(context->props[0]->model);
    ASSERT_EQ(1u, second.Count());
    EXPECT_EQ(HGrModel(PropsDoublePart(model)), second[0]);
    EXPECT_EQ(2u, list.Count());
    // The same shared texture next frame changes nothing; a new one goes to
    // slot 5 of that prop's model.
    PropsAnimate(context, 0, 0.1f, 2, &list, nullptr);
    // A shared texture equal to the one already held sets nothing.
    EXPECT_TRUE(state.slot5.empty());
    state.shared = 0x5001;
    PropsAnimate(context, 0, 0.1f, 3, &list, nullptr);
    EXPECT_EQ((std::vector<std::pair<uintptr_t, uintptr_t>>{{model, 0x5001}}), state.slot5);
}

namespace {
std::vector<std::tuple<uintptr_t, uintptr_t, uint32_t>> g_callbacks;
void RecordCallback(HGrTexture texture, uintptr_t user, uint32_t fromSlot2) {
    g_callbacks.push_back({uintptr_t(texture), user, fromSlot2});
}
}  // namespace

TEST_F(Props, TintsAndCallbacksWorkOnSlotTwoElseSlotOne) {
    g_callbacks.clear();
    PropsBloated chunk;
    chunk.props = {PropsDoubleProp(0, 1000, 11000), PropsDoubleProp(0, 1200, 11000)};
    ASSERT_TRUE(Load(chunk, kNames));
    // The tint's four values reach the double unchanged.
    const float red[4] = {1, 0.5f, 0, 2};
    const float blue[4] = {0, 0, 1, 2};
    // Before the model: stored only. Prop 1 gets both; its model applies
    // the callback alone.
    PropsSetTint(context, 1, 3, red);
    PropsSetCallback(context, 1, 41, RecordCallback);
    EXPECT_TRUE(state.adjusted.empty());
    EXPECT_TRUE(g_callbacks.empty());
    // From now on the double's models report texture 0x7002 in slot 2 and 0x7001 in slot 1.
    state.slotTextures = {{2, 0x7002}, {1, 0x7001}};
    Array<HGrModel> list(8);
    Frame(kEye, kTarget, 0.1f, 1, &list);
    EXPECT_TRUE(state.adjusted.empty());
    using Call = std::tuple<uintptr_t, uintptr_t, uint32_t>;
    // Prop 1's callback ran on slot 2's texture with fromSlot2 set to 1.
    EXPECT_EQ((std::vector<Call>{{0x7002, 41, 1}}), g_callbacks);
    // A tint: slot 2's texture, slot 2 given back first.
    state.restored.clear();
    PropsSetTint(context, 0, 3, red);
    EXPECT_EQ((std::vector<std::pair<uintptr_t, uint32_t>>{{0x7002, 3}}), state.adjusted);
    EXPECT_EQ((std::vector<float>{1, 0.5f, 0, 2}), state.adjustParameters);
    EXPECT_EQ(std::vector<uint32_t>{2}, state.restored);
    PropsSetTint(context, 0, 3, red);  // the same entry: nothing to do
    EXPECT_EQ(1u, state.adjusted.size());
    // Without a slot 2 texture the step takes slot 1's.
    state.slotTextures.erase(2);
    PropsSetTint(context, 0, 4, blue);
    EXPECT_EQ((std::pair<uintptr_t, uint32_t>{0x7001, 4}), state.adjusted.back());
    // Tint 4 gives back slot 2 and then slot 1, then adjusts slot 1's texture.
    EXPECT_EQ((std::vector<uint32_t>{2, 2, 1}), state.restored);
    // The tint table holds an entry 0 plus one entry each for red and blue.
    EXPECT_EQ(2u, context->tints.Count() - 1);
    // A callback runs whenever it is set; user value 0 clears it, and the
    // step then only gives the slot back.
    PropsSetCallback(context, 0, 41, RecordCallback);
    PropsSetCallback(context, 0, 41, RecordCallback);
    PropsSetCallback(context, 0, 0, nullptr);
    // Both calls with user 41 ran on slot 1 with fromSlot2 0; the clearing call ran none.
    EXPECT_EQ((std::vector<Call>{{0x7002, 41, 1}, {0x7001, 41, 0}, {0x7001, 41, 0}}), g_callbacks);
    EXPECT_EQ(0u, context->props[0]->callback);
    EXPECT_EQ(2u, context->callbacks.Count());  // entry 0 and user 41's
    // No texture in either slot: nothing is called.
    state.slotTextures.clear();
    PropsSetCallback(context, 0, 41, RecordCallback);
    EXPECT_EQ(3u, g_callbacks.size());
}
