/*
 * Tests sequence playback on model instances: how sequence ids map to rows through a fallback
 * table, how advancing a slot handles looped, clamped and frozen rows and fires sound keys, how
 * cross-fades and timed blends weigh in, how deformer layers are added, reweighted and removed,
 * and what the sequence table queries return. Sequences() and SetNames build in-memory model data,
 * MdlPoseModel loads it, and each test either drives a bare instance or hands it to an HModel
 * through Wrap. The fixture clears recorded sound plays and the fallback table before and after
 * each test, because both are process-wide and a second fallback table asserts.
 */
#include "Mem.h"
#include "MdlDetail.h"
#include "MdlTestLog.h"
#include "MdlPoseSupport.h"
#include "SndTest.h"
#include <string>
#include <vector>

namespace {

// A name list in the loader's one-block form.
void SetNames(ModelStringList* list, const std::vector<std::wstring>& names) {
    // Counts characters with one terminator per name. For {L"s.wav"} this gives 6.
    size_t text = 0;
    for (const auto& n : names)
        text += n.size() + 1;
    const size_t pointers = names.size() * sizeof(wchar_t*);
    // One allocation holds the pointer table followed by the text, so the list is a single block.
    // Putting the pointers first keeps them at the block's aligned start.
    auto* block = static_cast<uint8_t*>(MEM_ALLOC(pointers + text * sizeof(wchar_t), 0));
    auto** table = reinterpret_cast<const wchar_t**>(block);
    auto* out = reinterpret_cast<wchar_t*>(block + pointers);
    for (size_t k = 0; k < names.size(); ++k) {
        // Each table entry points into the text area of the same block, right after the previous
        // name's terminator.
        table[k] = out;
        memcpy(out, names[k].c_str(), (names[k].size() + 1) * sizeof(wchar_t));
        out += names[k].size() + 1;
    }
    list->count = uint32_t(names.size());
    list->strings = table;
}

// Builds one sound key record. The three coordinates are stored as raw 16-bit patterns, so a
// negative value keeps its bits through the unsigned cast.
MdlSoundRecord Sound(uint32_t time, uint8_t nameIndex, uint32_t value = 0, int16_t x = 0, int16_t y = 0,
                     int16_t z = 0) {
    MdlSoundRecord s;
    s.time = time;
    s.nameIndex = nameIndex;
    s.value = value;
    s.w[0] = uint16_t(x);
    s.w[1] = uint16_t(y);
    s.w[2] = uint16_t(z);
    return s;
}

// Rows: 0 a 0-100000 loop resuming at 20000 (sound keys at the times
// given), 1 id 0x10, 2 id 0x20 of 0-100000, 3 id 0x30 empty.
MdlModelData Sequences(const std::vector<uint32_t>& soundTimes = {}) {
    // The flags tell the loader that both the track and the sound sections are present. Without
    // kMdlDataSounds the keys pushed below would not be used.
    MdlModelData d;
    d.flags = kMdlDataTracks | kMdlDataSounds;
    d.tracks = {MdlBone({0, 0, 0}, 0)};
    // The fields after the leading 0 are the id, the start and the end. valueB holds the loop
    // start that a wrap resumes at.
    MdlSequenceRecord loop{0, 0x05, 0, 100000};
    loop.valueB = 20000;
    d.sequences = {loop, {0, 0x10, 200000, 300000}, {0, 0x20, 0, 100000}, {0, 0x30, 500, 500}};
    // Every key uses name entry 0 and sound index 0, so only the key times differ.
    for (uint32_t t : soundTimes) {
        d.sounds.push_back(Sound(t, 0));
        d.soundIndices.push_back(0);
    }
    return d;
}

class MdlSeq : public MdlTexTest {
protected:
    MdlSeq() : MdlTexTest(L"MdlSeq") {}
    // Cleared before each test as well as after it, so plays or a fallback table left by an
    // earlier failure cannot leak into this test.
    void SetUp() override {
        MdlTexTest::SetUp();
        SndTestClearPlays();
        ModelResetSequenceFallbacks();
    }
    // Undoes the process-wide hooks and tables in the reverse order of use, then lets the base
    // fixture check its own state.
    void TearDown() override {
        ModelSetLinkHook(nullptr);
        ModelResetSequenceFallbacks();
        SndTestClearPlays();
        MdlMaterialSetPurgeAll();
        MdlTexTest::TearDown();
    }
    // The instance behind a handle of its own (closing it destroys it).
    static HModel Wrap(std::unique_ptr<ModelInstance> m, const std::wstring& name) {
        // Appends the terminator too (size + 1). The handle then owns the released instance.
        m->name.AddRange(name.c_str(), uint32_t(name.size() + 1));
        return HandleCreate(m.release(), "HModel", kModelHandleKey, nullptr, nullptr);
    }
    // The sound names played since the last clear.
    static std::vector<std::wstring> Played() {
        std::vector<std::wstring> out;
        for (uint32_t k = 0; k < SndTestPlayCount(); ++k)
            out.push_back(SndTestPlayAt(k)->name);
        return out;
    }
};

TEST_F(MdlSeq, MissingIdsFallBackOnceThenToTheFirstRow) {
    MdlPoseModel model(Path(L"M.mdl"), Sequences(), 1);
    ASSERT_EQ(0, model.readCode);
    // With no fallback table, an unknown id resolves to row 0.
    EXPECT_EQ(0u, ModelFindRow(&model.d, 0x1234));  // no table yet
    // Each pair maps a missing id to a substitute id.
    const ModelSequenceFallback rows[] = {{0x1234, 0x10}, {0x2000, 0x3000}, {0x20, 0x10}, {0x4000, 0xFFFFFFFF}};
    ModelSetSequenceFallbacks(4, rows);
    static const struct {
        uint32_t id, row;
    } kCases[] = {{0x1234, 1}, {0x2000, 0}, {0x4000, 0}, {0x20, 2}, {0x10, 1}, {0x9999, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.row, ModelFindRow(&model.d, c.id));
    }
    auto m = model.Instance();
    HModel h = Wrap(std::move(m), Path(L"M.mdl"));
    // A cut play through the fallback id starts row 1 at its own start, 200000.
    ModelPlaySequenceId(h, 0x1234, kModelPlayCut);
    EXPECT_EQ(1, ModelFromHandle(h)->mainSlot.sequence);
    EXPECT_EQ(200000, ModelFromHandle(h)->mainSlot.time);
    HandleClose(h);
}

TEST_F(MdlSeq, ASecondFallbackTableAsserts) {
    const ModelSequenceFallback row = {1, 2};
    ModelSetSequenceFallbacks(1, &row);
    // Only the second call dies. The exit message must name this source file.
    EXPECT_EXIT(ModelSetSequenceFallbacks(1, &row), testing::ExitedWithCode(1), "MdlSeq.cpp");
}

TEST_F(MdlSeq, ALoopWrapsToItsLoopStartAndFiresBothPieces) {
    // Keys sit on both sides of the loop start (20000) and of the 40000 landing point, so this
    // checks both the wrap and the half-open ranges.
    MdlModelData data = Sequences({5000, 25000, 39999, 40000, 95000, 99999});
    MdlPoseModel model(Path(L"M.mdl"), data, 1);
    ASSERT_EQ(0, model.readCode);
    // Each key names its own sound so that the order shows.
    SetNames(&model.d.names, {L"s.wav"});
    auto m = model.Instance(90000);
    m->name.AddRange(model.name.c_str(), uint32_t(model.name.size() + 1));
    ModelSequenceSlot& slot = m->mainSlot;
    // 90000 + 30000 passes the end (100000) by 20000, so play resumes at loop start 20000 + 20000
    // = 40000. The key at 40000 is not fired, and neither is the one at 5000, which lies before
    // the loop start.
    EXPECT_EQ(1u, ModelAdvanceSlot(m.get(), &slot, 30000));
    EXPECT_EQ(40000, slot.time);
    // [90000, 100000), then [20000, 40000): 95000, 99999, 25000, 39999.
    ASSERT_EQ(4u, SndTestPlayCount());
    EXPECT_EQ(4u, m->sounds.Count());
    EXPECT_EQ(Path(L"s.wav"), Played()[0]);
    EXPECT_TRUE(m->flags & 0x400000);
    // The test owns the bare instance, so it closes each started sound and empties the array
    // before the next advance.
    for (ModelSound& s : m->sounds)
        HandleClose(s.sound);
    m->sounds.Free();

    // Backwards past the loop start: end - (end - new) mod (end - L).
    slot.time = 30000;
    SndTestClearPlays();
    // Going back from 30000 by 40000 gives -10000. The distance from the end, 110000, is reduced
    // modulo the loop length 80000 to 30000, which puts play at 70000.
    EXPECT_EQ(1u, ModelAdvanceSlot(m.get(), &slot, -40000));
    EXPECT_EQ(100000 - 110000 % 80000, slot.time);
    for (ModelSound& s : m->sounds)
        HandleClose(s.sound);
    m->sounds.Free();
}

TEST_F(MdlSeq, ClampedRowsStopAtTheEndAndFireTheTailOnce) {
    MdlPoseModel model(Path(L"M.mdl"), Sequences({95000, 99999}), 1);
    ASSERT_EQ(0, model.readCode);
    SetNames(&model.d.names, {L"t.wav"});
    auto m = model.Instance(90000);
    m->name.AddRange(model.name.c_str(), uint32_t(model.name.size() + 1));
    // A clamped row stops at its end instead of wrapping.
    m->mainSlot.flags = kModelPlayClamp;
    EXPECT_EQ(1u, ModelAdvanceSlot(m.get(), &m->mainSlot, 30000));
    EXPECT_EQ(100000, m->mainSlot.time);
    EXPECT_EQ(2u, SndTestPlayCount());
    // Already at the end: the call returns 0 and fires no key again.
    EXPECT_EQ(0u, ModelAdvanceSlot(m.get(), &m->mainSlot, 30000));
    EXPECT_EQ(100000, m->mainSlot.time);
    EXPECT_EQ(2u, SndTestPlayCount());
    // Frozen: playing while the row has a length, time kept.
    m->mainSlot.flags = kModelPlayFrozen;
    m->mainSlot.time = 10;
    // A frozen slot reports playing (1) while the row has a length, but its time does not move.
    EXPECT_EQ(1u, ModelAdvanceSlot(m.get(), &m->mainSlot, 30000));
    EXPECT_EQ(10, m->mainSlot.time);
    m->mainSlot.sequence = 3;  // start = end
    // Row 3 starts and ends at 500, so even a frozen slot reports nothing playing.
    EXPECT_EQ(0u, ModelAdvanceSlot(m.get(), &m->mainSlot, 30000));
    for (ModelSound& s : m->sounds)
        HandleClose(s.sound);
    m->sounds.Free();
}

TEST_F(MdlSeq, SoundKeysCarryFlagsPositionAndParameters) {
    MdlModelData data = Sequences();
    // Key 0 carries a range and a position. Key 1 names entry 1, and key 2 is a plain key at 300.
    data.sounds = {Sound(100, 0, 0x42C80000, 1, 2, 3), Sound(200, 1), Sound(300, 0)};  // 100.0f as bits
    data.soundIndices = {0, 0, 0};
    MdlPoseModel model(Path(L"M.mdl"), data, 1);
    ASSERT_EQ(0, model.readCode);
    SetNames(&model.d.names, {L"a.wav"});  // key 2 names entry 1: past the list
    static const struct {
        uint32_t creation;
        uint32_t plays, flags;
    } kCases[] = {{0x20, 2, 0x801 | 0x1400}, {0x28, 2, 0x2801 | 0x1400}, {0x24, 0, 0}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.creation);
        auto m = model.Instance(0, c.creation);
        m->name.AddRange(model.name.c_str(), uint32_t(model.name.size() + 1));
        m->position[0] = 1000;
        m->scale = 2;
        m->soundParams.Add({7, 9});
        SndTestClearPlays();
        MdlTestLog log;
        // Starting from 0, an advance of 1000 covers all three keys. Key 1 is skipped, so two
        // sounds play.
        ModelAdvanceSlot(m.get(), &m->mainSlot, 1000);
        ASSERT_EQ(c.plays, SndTestPlayCount());
        if (!c.plays)
            continue;
        if (c.creation == 0x20) {  // the line is throttled: only the first time
            EXPECT_EQ(1, log.Count(L"sound key names entry 1 of 1"));
        }
        const SndTestPlay* p = SndTestPlayAt(0);
        EXPECT_EQ(c.flags, p->flags);
        EXPECT_FLOAT_EQ(100.0f, p->range);
        // (1, 2, 3) x 2 through the default axes, which turn nothing.
        EXPECT_FLOAT_EQ(1002.0f, p->position[0]);
        EXPECT_FLOAT_EQ(4.0f, p->position[1]);
        EXPECT_FLOAT_EQ(6.0f, p->position[2]);
        // The sound keeps its unscaled key offset.
        EXPECT_FLOAT_EQ(1.0f, m->sounds[0].local[0]);
        for (ModelSound& s : m->sounds)
            HandleClose(s.sound);
        m->sounds.Free();
    }
}

TEST_F(MdlSeq, CrossFadesStartOnlyWhenTheRunningOneWeighsLittle) {
    MdlPoseModel model(Path(L"M.mdl"), Sequences(), 1);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(1000), model.name);
    ModelInstance* m = ModelFromHandle(h);
    // Switching rows moves the running row 0 into the blend slot and starts a 20000-unit fade.
    ModelPlaySequence(h, 1, 0);
    EXPECT_EQ(0, m->blendSlot.sequence);
    EXPECT_EQ(20000, m->fadeTotal);
    // The old row weighs 1 - 5000 / 20000 = 0.75.
    EXPECT_FLOAT_EQ(0.75f, ModelAdvanceSequences(m, 5000));  // 0.05 s into 0.2 s
    // The old row still weighs 0.75, so the main row switches to 2 while the fade and its elapsed
    // time carry on.
    ModelPlaySequence(h, 2, 0);
    EXPECT_EQ(0, m->blendSlot.sequence);  // not restarted
    EXPECT_EQ(5000, m->fadeElapsed);
    EXPECT_EQ(2, m->mainSlot.sequence);
    // Elapsed time reaches 15000, so the blend weighs 1 - 15000 / 20000 = 0.25.
    EXPECT_FLOAT_EQ(0.25f, ModelAdvanceSequences(m, 10000));
    ModelPlaySequence(h, 1, 0);  // weighs 0.25: a new cross-fade from row 2
    EXPECT_EQ(2, m->blendSlot.sequence);
    EXPECT_EQ(0, m->fadeElapsed);
    // Cut: no cross-fade at all.
    ModelPlaySequence(h, 2, kModelPlayCut);
    EXPECT_EQ(0, m->fadeTotal);
    // Keep on the row already playing: only the flags change.
    m->mainSlot.time = 777;
    // kModelPlayKeep on the row already in the main slot leaves its time alone and only replaces
    // its flags.
    ModelPlaySequence(h, 2, kModelPlayKeep | kModelPlayClamp);
    EXPECT_EQ(777, m->mainSlot.time);
    EXPECT_EQ(kModelPlayKeep | kModelPlayClamp, m->mainSlot.flags);
    // At the end.
    ModelPlaySequence(h, 1, kModelPlayAtEnd | kModelPlayCut);
    EXPECT_EQ(300000, m->mainSlot.time);
    HandleClose(h);
}

// The animation debug display: while it shows, each sequence a model
// starts writes one line with the model's file, the sequence's id and its
// row (a kept row that only takes new flags starts nothing); hidden again,
// nothing is written.
TEST_F(MdlSeq, TheAnimationDebugDisplayLogsEachStartedSequence) {
    MdlPoseModel model(Path(L"M.mdl"), Sequences(), 1);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(1000), L"Creature.mdl");
    ASSERT_FALSE(ModelIsAnimDebugShown());
    // The display state is process-wide, so this guard hides it again even when an assertion
    // leaves the test early.
    struct Hide {
        ~Hide() {
            if (ModelIsAnimDebugShown())
                ModelToggleAnimDebug();
        }
    } hide;
    {
        MdlTestLog log;
        ModelToggleAnimDebug();
        EXPECT_TRUE(ModelIsAnimDebugShown());
        ModelPlaySequence(h, 2, kModelPlayCut);
        // This call only changes flags on the kept row 2, so it logs nothing.
        ModelPlaySequence(h, 2, kModelPlayKeep | kModelPlayClamp);
        // The id 0x10 resolves to row 1, which gives the second expected line.
        ModelPlaySequenceId(h, 0x10, 0);
        const std::vector<std::wstring> want = {L"Model Creature.mdl plays sequence 0x00000020 (row 2)",
                                                L"Model Creature.mdl plays sequence 0x00000010 (row 1)"};
        std::vector<std::wstring> got;
        // Only lines containing "plays sequence" are compared, so any other log output is ignored.
        for (const auto& line : log.Lines()) {
            if (line.text.find(L"plays sequence") != std::wstring::npos) {
                EXPECT_EQ(0, line.level);
                got.push_back(line.text);
            }
        }
        EXPECT_EQ(want, got);
    }
    {
        MdlTestLog log;
        ModelToggleAnimDebug();
        EXPECT_FALSE(ModelIsAnimDebugShown());
        ModelPlaySequence(h, 1, kModelPlayCut);
        EXPECT_EQ(0, log.Count(L"plays sequence"));
    }
    HandleClose(h);
}

TEST_F(MdlSeq, BlendEnvelopeAndLoopSeam) {
    static const struct {
        int32_t c, total, in, out;
        float want;
    } kEnvelope[] = {{25, 100, 50, 20, 0.5f}, {90, 100, 50, 20, 0.5f}, {60, 100, 50, 20, 1.0f}, {0, 100, 50, 20, 0}};
    for (const auto& e : kEnvelope) {
        SCOPED_TRACE(e.c);
        EXPECT_FLOAT_EQ(e.want, ModelEnvelope(e.c, e.total, e.in, e.out));
    }
    MdlPoseModel model(Path(L"M.mdl"), Sequences(), 1);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(0), model.name);
    ModelInstance* m = ModelFromHandle(h);
    m->mainSlot = {0, 0, 2};
    // Near the start of a plain loop the row's end is blended in.
    EXPECT_FLOAT_EQ(0.25f, ModelAdvanceSequences(m, 5000));
    EXPECT_EQ(100000, m->blendSlot.time);
    m->mainSlot.time = 92000;
    EXPECT_FLOAT_EQ(0.15f, ModelAdvanceSequences(m, 1000));  // 0.5 - 7000 x 0.00005
    // Near the end the other side of the seam is blended in: the row's start, 0.
    EXPECT_EQ(0, m->blendSlot.time);
    // Play goes from 93000 back to 50000, more than 10000 from either seam, so the weight is 0.
    EXPECT_FLOAT_EQ(0.0f, ModelAdvanceSequences(m, -43000));  // the middle: nothing blended

    // An envelope of 1 s rising over 0.2 s with weight 0.5.
    ModelBlendSequence(h, 1, 0.5f, 1.0f, 0.2f, 0.6f, 0.5f);
    EXPECT_EQ(250000, m->blendSlot.time);
    // This flag bit is set while the timed blend runs. It is cleared once the blend is over.
    EXPECT_TRUE(m->flags & 0x10000);
    EXPECT_FLOAT_EQ(0.25f, ModelAdvanceSequences(m, 10000));  // half way up, x 0.5
    ModelBlendSequence(h, 2, 0, 1.0f, 0.1f, 0.1f, 1.0f);      // ignored while it runs
    EXPECT_EQ(1, m->blendSlot.sequence);
    // The envelope is now at 30000, on its plateau, so the weight is 1.0 x 0.5.
    EXPECT_FLOAT_EQ(0.5f, ModelAdvanceSequences(m, 20000));
    // 130000 passes the 100000 envelope, so the blend ends.
    EXPECT_FLOAT_EQ(0.0f, ModelAdvanceSequences(m, 100000));  // over
    EXPECT_FALSE(m->flags & 0x10000);
    // The fades may fill the whole envelope.
    ModelBlendSequence(h, 1, 0, 1.2f, 0.6f, 0.6f, 1.0f);
    // Fades of 0.6 s + 0.6 s exactly fill the 1.2 s envelope, so 120000 is accepted.
    EXPECT_EQ(120000, m->fadeTotal);
    HandleClose(h);
}

TEST(MdlSeqDeathTest, BlendFadesLongerThanTheEnvelopeAssert) {
    // Fades of 0.6 s + 0.6 s exceed the 1.0 s envelope. A null handle is passed because the call
    // is expected to die.
    EXPECT_EXIT(ModelBlendSequence(nullptr, 0, 0, 1.0f, 0.6f, 0.6f, 1.0f), testing::ExitedWithCode(1), "MdlSeq.cpp");
}

TEST_F(MdlSeq, DeformersAreAddedOnceSortedByBone) {
    MdlModelData data = Sequences();
    data.flags |= kMdlDataDeformers;
    data.tracks = {MdlBone({0, 0, 0}, 0), MdlBone({0, 0, 0}, 0), MdlBone({0, 0, 0}, 0)};
    MdlDeformer def;
    def.sequenceId = 0x20;
    // Bone numbers count from 1, so 3 and 1 become slots for bones 2 and 0. The slots are kept in
    // bone order.
    def.bones = {3, 1};
    data.deformers = {def};
    MdlPoseModel model(Path(L"M.mdl"), data, 3);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(0), Path(L"M.mdl"));
    ModelInstance* m = ModelFromHandle(h);
    ModelAddDeformers(h, 0x20, 0, 2.0f);
    // The layers already exist, so the second call adds nothing. The weight 2.0 from the first
    // call was clamped to 1.0.
    ModelAddDeformers(h, 0x20, 0, 0.5f);
    ASSERT_EQ(2u, m->deformers.Count());
    EXPECT_EQ(0, m->deformers[0].bone);
    EXPECT_EQ(2, m->deformers[1].bone);
    EXPECT_FLOAT_EQ(1.0f, m->deformers[0].weight);  // clamped, and kept by the second call
    ModelSetDeformerPhase(h, 0x20, 0.25f);
    // Phase 0.25 of row 2 (0-100000) gives 25000.
    EXPECT_EQ(25000, m->deformers[1].time);
    // Adding again with kModelPlayKeep keeps the time and replaces only the flags.
    ModelAddDeformers(h, 0x20, kModelPlayKeep, 1.0f);
    EXPECT_EQ(25000, m->deformers[1].time);
    EXPECT_EQ(kModelPlayKeep, m->deformers[1].flags);
    MdlTestLog log;
    ModelAddDeformers(h, 0x77, 0, 1.0f);
    // Id 0x10 exists but has no deformers. Its log line differs from the one for the unknown 0x77,
    // and both are expected at level 0.
    ModelAddDeformers(h, 0x10, 0, 1.0f);
    const std::wstring shown = Path(L"M.mdl");
    EXPECT_EQ(1, log.Count((L"model " + shown + L" has no deformers for sequence 0x77").c_str(), 0));
    EXPECT_EQ(1, log.Count((L"model " + shown + L" has no deformers for sequence 0x10:0").c_str(), 0));
    // A clamped deformer ends with its row and goes.
    m->deformers[0].flags = kModelPlayClamp;
    // 200000 more puts the clamped layer at its row's end, where it stays for now.
    ModelAdvanceSequences(m, 200000);
    EXPECT_EQ(2u, m->deformers.Count());  // stopped at the end, still there
    // One more unit past the end drops the clamped layer.
    ModelAdvanceSequences(m, 1);
    EXPECT_EQ(1u, m->deformers.Count());
    ModelRemoveDeformers(h, 0x20);
    EXPECT_EQ(0u, m->deformers.Count());
    HandleClose(h);
}

TEST_F(MdlSeq, ALayerIsReweightedWithoutRestarting) {
    MdlModelData data = Sequences();
    data.flags |= kMdlDataDeformers;
    data.tracks = {MdlBone({0, 0, 0}, 0), MdlBone({0, 0, 0}, 0), MdlBone({0, 0, 0}, 0)};
    MdlDeformer mouth;
    mouth.sequenceId = 0x20;
    mouth.bones = {3, 1};
    MdlDeformer brow;
    brow.sequenceId = 0x10;
    brow.bones = {2};
    data.deformers = {mouth, brow};
    MdlPoseModel model(Path(L"M.mdl"), data, 3);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(0), Path(L"M.mdl"));
    ModelInstance* m = ModelFromHandle(h);
    ModelAddDeformers(h, 0x20, kModelPlayClamp | kModelPlayFrozen, 1.0f);
    ModelAddDeformers(h, 0x10, 0, 0.5f);
    // Two bones for 0x20 plus one for 0x10 make 3 layers.
    ASSERT_EQ(3u, m->deformers.Count());
    ModelSetDeformerPhase(h, 0x20, 0.25f);
    const struct {
        float given, stored;
    } cases[] = {{0.3f, 0.3f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.5f, 0.0f}, {7.0f, 1.0f}, {NAN, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        ModelSetDeformerWeight(h, 0x20, c.given);
        for (const ModelSequenceSlot& s : m->deformers) {
            if (s.sequence == 2) {
                EXPECT_EQ(c.stored, s.weight);
                EXPECT_EQ(25000, s.time);  // the layer plays on where it was
                EXPECT_EQ(kModelPlayClamp | kModelPlayFrozen, s.flags);
            } else {
                EXPECT_EQ(0.5f, s.weight);  // another layer keeps its weight
            }
        }
    }
    // A sequence the model lacks, or one without layers playing, changes nothing.
    ModelSetDeformerWeight(h, 0x77, 0.9f);
    // Id 0x05 exists (row 0) but has no layers playing.
    ModelSetDeformerWeight(h, 0x05, 0.9f);
    for (const ModelSequenceSlot& s : m->deformers)
        EXPECT_EQ(s.sequence == 2 ? 0.0f : 0.5f, s.weight);
    // Reweighting after a stop brings nothing back.
    ModelRemoveDeformers(h, 0x20);
    ModelSetDeformerWeight(h, 0x20, 1.0f);
    ASSERT_EQ(1u, m->deformers.Count());
    EXPECT_EQ(1, m->deformers[0].sequence);
    HandleClose(h);
}

TEST_F(MdlSeq, ADeformerOfADroppedBoneIsSkipped) {
    MdlModelData data = Sequences();
    data.flags |= kMdlDataDeformers;
    data.tracks = {MdlBone({0, 0, 0}, 0), MdlBone({0, 0, 0}, 0), MdlBone({0, 0, 0}, 0)};
    MdlDeformer def;
    def.sequenceId = 0x20;
    def.bones = {1, 2};
    data.deformers = {def};
    MdlPoseModel model(Path(L"M.mdl"), data, 3);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(0), Path(L"M.mdl"));
    ModelInstance* m = ModelFromHandle(h);
    // What a combined skeleton leaves of a bone it dropped: number 0.
    ASSERT_EQ(1u, m->data->deformers.Count());
    // Zeroes the first bone number inside the stored deformer record, which is what a bone dropped
    // by a combined skeleton looks like.
    memset(const_cast<uint8_t*>(m->data->deformers[0]) + 16, 0, 4);
    ModelAddDeformers(h, 0x20, 0, 1.0f);
    ASSERT_EQ(1u, m->deformers.Count());
    // Only bone number 2 remains, so its slot is bone 1.
    EXPECT_EQ(1, m->deformers[0].bone);
    HandleClose(h);
}

TEST_F(MdlSeq, QueriesOfTheSequenceTable) {
    MdlModelData data = Sequences();
    data.sequences[2].valueA = 0xABCD;
    data.flags |= kMdlDataEvents;
    data.events = {{1000, 7}, {2000, 9}};
    data.sequences[1].firstEvent = 0;
    data.sequences[1].endEvent = 2;
    MdlPoseModel model(Path(L"M.mdl"), data, 1);
    ASSERT_EQ(0, model.readCode);
    HModel h = Wrap(model.Instance(0), Path(L"M.mdl"));
    uint32_t info[3] = {};
    // The row's id, its length in seconds stored as float bits, and valueA.
    ModelGetSequenceInfo(h, 2, info);
    EXPECT_EQ(0x20u, info[0]);
    float seconds;
    memcpy(&seconds, &info[1], 4);
    // Row 2 spans 100000 units, which reads back as 1.0 s.
    EXPECT_FLOAT_EQ(1.0f, seconds);
    EXPECT_EQ(0xABCDu, info[2]);
    MdlTestLog log;
    // There are only rows 0-3. The bad row is logged at level 2 and the info falls back to row 0,
    // whose id is 0x05.
    ModelGetSequenceInfo(h, 4, info);
    EXPECT_EQ(1, log.Count((L"Attempt to query invalid sequence 4 on model " + Path(L"M.mdl")).c_str(), 2));
    EXPECT_EQ(0x05u, info[0]);
    Array<uint32_t> ids;
    ids.Add(99);
    // The ids are appended after the 99 already in the array: 1 + 4 = 5 entries.
    ModelGetSequenceIds(h, &ids);
    ASSERT_EQ(5u, ids.Count());
    EXPECT_EQ(0x30u, ids[4]);
    uint32_t count = 0, first = 0;
    ModelGetSequence(h, 0x20, &count, &first);
    EXPECT_EQ(1u, count);
    EXPECT_EQ(2u, first);
    // For an absent id the count is 0, and first is 2: the row before which 0x11 falls among the
    // ascending ids.
    ModelGetSequence(h, 0x11, &count, &first);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(2u, first);
    const IMdl::CEvent* events = ModelGetSequenceEvents(h, 1, &count);
    ASSERT_EQ(2u, count);
    EXPECT_EQ(9, events[1].value);
    // An out-of-range row yields null and a zero count.
    EXPECT_EQ(nullptr, ModelGetSequenceEvents(h, 4, &count));
    EXPECT_EQ(0u, count);
    HandleClose(h);
}

}  // namespace
