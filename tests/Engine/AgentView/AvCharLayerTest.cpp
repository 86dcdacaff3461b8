#include "AvApi.h"
#include "AvCharAnim.h"
#include "AvCharScript.h"
#include "AvCharTestSupport.h"
#include "AvManager.h"
#include "AvModelSupport.h"
#include "SndApi.h"
#include <gtest/gtest.h>
#include <cmath>

// Layers a character's model blends over its body by key, and the mouth
// layer that follows the level of the character's speech.

namespace {

constexpr uint32_t kBrow = 0x77;

class AvCharLayer : public AvCharTest {
protected:
    AvModelFiles files;
    HModel model = nullptr;
    static inline bool speaking = false;
    static inline float level = 0;
    static inline uint32_t levelReads = 0;

    void SetUp() override {
        speaking = false;
        level = 0;
        levelReads = 0;
        AvCharTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(files.Begin(L"AvCharLayer"));
        AvManagerUsePartition(false);
        AvCharGetPlugins().speechLevel = [](AvCharView*, float* out) {
            ++levelReads;
            *out = level;
            return speaking;
        };
    }
    void TearDown() override {
        for (AgentId a : made_)
            if (AvGetCharView(a))
                AvDestroyCharView(a);
        made_.clear();
        HandleCloseIfSet(model);
        model = nullptr;
        AvManagerShutdown();
        files.End();
        AvCharTest::TearDown();
    }
    // A character whose model has a body sequence, the mouth layer (two
    // bones) and a brow layer (one bone).
    AvCharView* Speaker(AgentId id) {
        MdlModelData data;
        data.flags = kMdlDataTracks | kMdlDataDeformers;
        data.tracks = {MdlBoneTrack(), MdlBoneTrack(), MdlBoneTrack()};
        // Rows sorted by key, as model files keep them.
        data.sequences = {{0, 1, 0, 100000}, {0, kBrow, 0, 50000}, {0, kAvLipSyncKey, 0, 100000}};
        MdlDeformer mouth;
        mouth.sequenceId = kAvLipSyncKey;
        mouth.bones = {1, 2};
        MdlDeformer brow;
        brow.sequenceId = kBrow;
        brow.bones = {3};
        data.deformers = {mouth, brow};
        model = files.Create(L"speaker.mdl", data);
        EXPECT_TRUE(model && ModelIsLoaded(model));
        AvCharView* v = Char(id, 0, 0);
        EXPECT_TRUE(v);
        if (v && model)
            AvViewSetModel(v, model);
        return v;
    }
    // The weights of the layer's slots, and whether each has the flags.
    static std::vector<float> Weights(HModel m, uint32_t key, uint8_t flags) {
        std::vector<float> out;
        ModelInstance* instance = ModelFromHandle(m);
        uint32_t count = 0, first = 0;
        ModelGetSequence(m, key, &count, &first);
        for (const ModelSequenceSlot& s : instance->deformers)
            if (count && s.sequence == int32_t(first)) {
                EXPECT_EQ(flags, s.flags) << std::hex << key;
                out.push_back(s.weight);
            }
        return out;
    }
};

}  // namespace

TEST_F(AvCharLayer, LayersPlayStopAndReweightByKey) {
    AvCharView* v = Speaker(5);
    ASSERT_TRUE(v && model);
    constexpr uint8_t kOnce = kModelPlayClamp;
    constexpr uint8_t kHeld = kModelPlayClamp | kModelPlayFrozen;
    // Once: full weight, held at its end; otherwise held in its pose.
    AvCharPlayLayer(v, kBrow, true);
    AvCharPlayLayer(v, kAvLipSyncKey, false);
    EXPECT_EQ(std::vector<float>({1.0f}), Weights(model, kBrow, kOnce));
    EXPECT_EQ(std::vector<float>({1.0f, 1.0f}), Weights(model, kAvLipSyncKey, kHeld));
    AvCharSetLayerWeight(v, kBrow, 0.25f);
    EXPECT_EQ(std::vector<float>({0.25f}), Weights(model, kBrow, kOnce));
    EXPECT_EQ(std::vector<float>({1.0f, 1.0f}), Weights(model, kAvLipSyncKey, kHeld));
    AvCharStopLayer(v, kBrow);
    EXPECT_TRUE(Weights(model, kBrow, kOnce).empty());
    EXPECT_EQ(std::vector<float>({1.0f, 1.0f}), Weights(model, kAvLipSyncKey, kHeld));

    // The same through the agent views' calls, which name the agent.
    AvPlayLayer(5, kBrow, 0.5f, 1);
    EXPECT_EQ(std::vector<float>({0.5f}), Weights(model, kBrow, kOnce));
    AvSetLayerWeight(5, kAvLipSyncKey, 0.75f);
    EXPECT_EQ(std::vector<float>({0.75f, 0.75f}), Weights(model, kAvLipSyncKey, kHeld));
    AvStopLayer(5, kAvLipSyncKey);
    EXPECT_TRUE(Weights(model, kAvLipSyncKey, kHeld).empty());
    EXPECT_EQ(std::vector<float>({0.5f}), Weights(model, kBrow, kOnce));
    AvPlayLayer(5, kAvLipSyncKey, 1.0f, 0);
    EXPECT_EQ(std::vector<float>({1.0f, 1.0f}), Weights(model, kAvLipSyncKey, kHeld));
}

// The calls of cinematic scripts: model sequences by agent, played once or
// held, placed at a fraction of their length, and the view's radius.
TEST_F(AvCharLayer, ScriptSequencesPlayAndTakeTheirPosition) {
    AvCharView* v = Speaker(7);
    ASSERT_TRUE(v && model);
    constexpr uint8_t kOnce = kModelPlayClamp;
    constexpr uint8_t kHeld = kModelPlayClamp | kModelPlayFrozen;
    AvCharPlaySequence(7, kBrow, 1);
    EXPECT_EQ(std::vector<float>({1.0f}), Weights(model, kBrow, kOnce));
    AvCharPlaySequence(7, kAvLipSyncKey, 0);
    EXPECT_EQ(std::vector<float>({1.0f, 1.0f}), Weights(model, kAvLipSyncKey, kHeld));
    // The brow runs from 0 to 50000.
    static const struct { float fraction; int32_t time; } kCases[] = {
        {0.5f, 25000}, {0.0f, 0}, {1.0f, 50000}, {1.7f, 50000}, {-2.0f, 0}, {0.1f, 5000},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.fraction);
        AvCharSetSequencePosition(7, kBrow, c.fraction);
        uint32_t count = 0, first = 0;
        ModelGetSequence(model, kBrow, &count, &first);
        bool placed = false;
        for (const ModelSequenceSlot& s : ModelFromHandle(model)->deformers)
            if (s.sequence == int32_t(first)) {
                EXPECT_EQ(c.time, s.time);
                placed = true;
            }
        EXPECT_TRUE(placed);
    }
    AvCharStopSequence(7, kBrow);
    EXPECT_TRUE(Weights(model, kBrow, kOnce).empty());
    // Agents without a view are ignored.
    AvCharPlaySequence(99, kBrow, 1);
    AvCharSetSequencePosition(99, kBrow, 0.5f);
    EXPECT_EQ(0.0f, AvGetRadius(99));
    v->bounds[1].radius = 35;
    EXPECT_EQ(35.0f, AvGetRadius(7));
}

TEST_F(AvCharLayer, TheMouthFollowsTheSpeechUntilItEnds) {
    AvCharView* v = Speaker(6);
    ASSERT_TRUE(v && model);
    speaking = true;
    AvCharPlaySound(v, L"speech.wav", kSndFlagMetering);
    ASSERT_TRUE(v->speechSound);
    // Silent until a frame reads the level.
    EXPECT_EQ(std::vector<float>({0.0f, 0.0f}), Weights(model, kAvLipSyncKey, kModelPlayClamp | kModelPlayFrozen));
    const struct {
        float level, weight;
    } kCases[] = {{0.4f, 0.4f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {2.5f, 1.0f}, {NAN, 0.0f}, {0.9f, 0.9f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.level);
        level = c.level;
        const uint32_t reads = levelReads;
        Frame();
        EXPECT_LT(reads, levelReads);
        EXPECT_EQ(std::vector<float>({c.weight, c.weight}),
                  Weights(model, kAvLipSyncKey, kModelPlayClamp | kModelPlayFrozen));
    }
    // The speech ends: the mouth layer stops and the sound is let go.
    speaking = false;
    Frame();
    EXPECT_TRUE(Weights(model, kAvLipSyncKey, 0).empty());
    EXPECT_FALSE(v->speechSound);
    // Without a speech nothing more is asked of the sound.
    const uint32_t reads = levelReads;
    Frame();
    EXPECT_EQ(reads, levelReads);
}

TEST_F(AvCharLayer, ASoundThatIsNoSpeechMovesNoMouth) {
    AvCharView* v = Speaker(7);
    ASSERT_TRUE(v && model);
    speaking = true;
    level = 0.5f;
    AvCharPlaySound(v, L"step.wav", 0);
    Frame();
    EXPECT_FALSE(v->speechSound);
    EXPECT_TRUE(Weights(model, kAvLipSyncKey, 0).empty());
    EXPECT_EQ(0u, levelReads);
}

TEST_F(AvCharLayer, ASpeechTheCallerPlaysMovesTheMouthUntilItIsStopped) {
    AvCharView* v = Speaker(8);
    ASSERT_TRUE(v && model);
    HHandle line = SndPlay(L"line.wav", 0);
    ASSERT_TRUE(line);
    speaking = true;
    AvSetSpeechSound(8, line);
    ASSERT_TRUE(v->speechSound);
    EXPECT_EQ(std::vector<float>({0.0f, 0.0f}), Weights(model, kAvLipSyncKey, kModelPlayClamp | kModelPlayFrozen));
    level = 0.5f;
    Frame();
    EXPECT_EQ(std::vector<float>({0.5f, 0.5f}), Weights(model, kAvLipSyncKey, kModelPlayClamp | kModelPlayFrozen));
    // Stopped while it still plays: the mouth stops, the view lets go.
    AvStopSpeech(8);
    EXPECT_TRUE(Weights(model, kAvLipSyncKey, 0).empty());
    EXPECT_FALSE(v->speechSound);
    const uint32_t reads = levelReads;
    Frame();
    EXPECT_EQ(reads, levelReads);
    // A null sound stops a running speech as well.
    AvSetSpeechSound(8, line);
    ASSERT_TRUE(v->speechSound);
    AvSetSpeechSound(8, nullptr);
    EXPECT_FALSE(v->speechSound);
    EXPECT_TRUE(Weights(model, kAvLipSyncKey, 0).empty());
    HandleClose(line);
}
