/*
 * Tests the sound script interpreter on the mute device. Each case builds bytecode with
 * SndScriptWriter, wraps it in code and a context, runs it with SndScriptRun, and checks the
 * returned delay, the program counter, the signal and the plays seen by the test hooks. A run
 * returns the Wait's milliseconds, 100 while it only holds sounds, 500 while it waits for sounds,
 * 1 for a bad wait, and 0 once finished. Handles go into one list so that contexts close before
 * their code. The last test plays a script file through SndPlay and the timed queue.
 */
#include "SndFixture.h"
#include "SndProfileFile.h"
#include "SndScript.h"
#include "SndScriptWriter.h"
#include "File.h"
#include "LogWatch.h"
#include <set>

namespace {

// The program counter a stopped script reports.
constexpr uint32_t kStopped = 0xFFFFFFFF;

struct SndScript : SndFixture {
    std::vector<HHandle> handles;

    void SetUp() override {
        SndFixture::SetUp();
        StartMute();
    }
    void TearDown() override {
        for (HHandle h : handles)
            HandleClose(h);
        SndFixture::TearDown();
    }
    // The default name puts the script in C:\snd\, the folder its relative sound names are joined
    // to.
    HSndScriptCode Code(const SndScriptWriter& w, const wchar_t* name = L"C:\\snd\\test.snd") {
        HRiff riff = w.Open();
        HSndScriptCode code = SndScriptCodeCreate(name, riff);
        HandleClose(riff);
        handles.push_back(code);
        return code;
    }
    HSndScriptContext Context(const SndScriptWriter& w, uint32_t flags = 0,
                              const wchar_t* name = L"C:\\snd\\test.snd") {
        // Position (1, 2, 3) and range 50 are what the creator-flags test reads back from the
        // play.
        const float at[3] = {1, 2, 3};
        HSndScriptContext c = SndScriptContextCreate(Code(w, name), at, 50.0f, flags);
        handles.insert(handles.begin(), c);  // closed before its code
        return c;
    }
    static SndScriptWriter Strings() {
        // String 0 is a.wav and string 1 is b.wav, so Play(0) and Play(1) start C:\snd\a.wav and
        // C:\snd\b.wav.
        SndScriptWriter w;
        w.String(L"a.wav").String(L"b.wav");
        return w;
    }
};

}  // namespace

TEST_F(SndScript, StringTableSplitsAtZeros) {
    const struct {
        const char* what;
        std::wstring raw;
        std::vector<std::wstring> strings;
    } kCases[] = {
        {"two ended strings", std::wstring(L"a\0b\0", 4), {L"a", L"b", L""}},
        {"last one unended", std::wstring(L"a\0b", 3), {L"a", L"b"}},
        {"empty string between", std::wstring(L"a\0\0b\0", 5), {L"a", L"", L"b", L""}},
        {"no table", L"", {L""}},
    };
    // An ending zero leaves an empty string after it, and a missing table still counts as one
    // empty string.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        SndScriptWriter w;
        w.Raw(c.raw).Op(10);
        HSndScriptCode code = Code(w);
        ASSERT_EQ(c.strings.size(), SndScriptTestStringCount(code));
        for (uint32_t i = 0; i < c.strings.size(); ++i)
            EXPECT_EQ(c.strings[i], SndScriptTestString(code, i));
    }
}

TEST_F(SndScript, RunsOffItsEndThenHoldsItsSoundsAlive) {
    SndScriptWriter w = Strings();
    w.Play(0);  // no Wait, no End
    HSndScriptContext c = Context(w);
    // Returns 100 while it holds a playing sound, even though the program counter has stopped.
    EXPECT_EQ(100u, SndScriptRun(c));
    EXPECT_EQ(kStopped, SndScriptTestPc(c));
    ASSERT_EQ(1u, SndScriptTestSoundCount(c));
    EXPECT_EQ(100u, SndScriptRun(c));
    SndTestEndSound(SndScriptTestSound(c, 0));
    // Once the sound has ended, the next run drops it and returns 0.
    EXPECT_EQ(0u, SndScriptRun(c));
    EXPECT_EQ(0u, SndScriptTestSoundCount(c));
}

TEST_F(SndScript, EmptyProgramFinishesAtOnce) {
    SndScriptWriter w = Strings();
    w.hasCode = false;
    // A context without code finishes on its first run.
    EXPECT_EQ(0u, SndScriptRun(Context(w)));
}

TEST_F(SndScript, RunStopsAfterFourHundredNinetyNineInstructions) {
    // 1 and 2 push, 3..498 change nothing, 499 signals with the top (6),
    // 500 would signal with 5.
    SndScriptWriter w;
    w.Push(5).Push(6);
    for (int i = 3; i <= 498; ++i)
        w.Op(36);
    w.Op(29).Op(29);
    HSndScriptContext c = Context(w);
    // Hitting the instruction limit counts as finished: 0 and the stopped program counter.
    EXPECT_EQ(0u, SndScriptRun(c));
    EXPECT_EQ(kStopped, SndScriptTestPc(c));
    EXPECT_EQ(6, SndScriptGetSignal(c));
    // PollSignal reports a new signal once and then 0 until the next one.
    EXPECT_EQ(1u, SndScriptPollSignal(c));
    EXPECT_EQ(0u, SndScriptPollSignal(c));
    // Running a stopped script leaves the signal as it was.
    SndScriptRun(c);
    EXPECT_EQ(6, SndScriptGetSignal(c));
}

TEST_F(SndScript, LoopWithoutWaitIsStopped) {
    SndScriptWriter w;
    // An endless jump to the start with no wait, so only the instruction limit stops it.
    w.Jump(9, 0);
    HSndScriptContext c = Context(w);
    EXPECT_EQ(0u, SndScriptRun(c));
    EXPECT_EQ(kStopped, SndScriptTestPc(c));
}

TEST_F(SndScript, BadStackAndLocalAccessStopsAfterTheInstruction) {
    SndScriptWriter full;
    // 33 pushes overflow the stack, so it holds at most 32 entries.
    for (int i = 0; i < 33; ++i)
        full.Push(1);
    full.Signal(9);
    SndScriptWriter empty;
    empty.Op(29).Signal(9);  // signals the bottom entry (0), then stops
    SndScriptWriter local;
    // Local 32 is out of range, so locals run from 0 to 31.
    local.Push(4).Local(1, 32).Signal(9);
    SndScriptWriter ranged;
    ranged.Push(101).Op(15).Signal(9);  // volume 1.01
    SndScriptWriter opcode;
    opcode.Op(48).Signal(9);
    SndScriptWriter operand;
    operand.Op(2).Op(1);  // the constant runs past the end of the code
    const struct {
        const char* what;
        const SndScriptWriter* w;
        int32_t signal;
    } kCases[] = {
        {"push on a full stack", &full, -1}, {"pop from an empty stack", &empty, 0},
        {"local 32", &local, -1},           {"volume out of range", &ranged, -1},
        {"opcode 48", &opcode, -1},         {"operand past the end", &operand, -1},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        HSndScriptContext ctx = Context(*c.w);
        EXPECT_EQ(0u, SndScriptRun(ctx));
        EXPECT_EQ(kStopped, SndScriptTestPc(ctx));
        // -1 is the signal before any has been given, so the Signal after the bad instruction
        // never ran.
        EXPECT_EQ(c.signal, SndScriptGetSignal(ctx));
    }
}

TEST_F(SndScript, WaitOutsideItsRangeStopsAndReturnsOne) {
    // 300000 is accepted in the next test, so waits from 1 to 300000 ms are valid; 0, negatives
    // and anything larger stop the script.
    for (int32_t ms : {0, -1, 300001, 0x7FFFFFFF}) {
        SCOPED_TRACE(ms);
        SndScriptWriter w;
        w.Wait(ms).Signal(9);
        HSndScriptContext c = Context(w);
        // Stopping on a bad wait returns 1, not 0.
        EXPECT_EQ(1u, SndScriptRun(c));
        EXPECT_EQ(kStopped, SndScriptTestPc(c));
        // A further run does not go on to the Signal.
        SndScriptRun(c);
        EXPECT_EQ(-1, SndScriptGetSignal(c));
    }
}

TEST_F(SndScript, WaitResumesAtTheNextInstruction) {
    SndScriptWriter w;
    w.Push(5).Wait(300000).Op(29);
    HSndScriptContext c = Context(w);
    EXPECT_EQ(300000u, SndScriptRun(c));
    EXPECT_EQ(-1, SndScriptGetSignal(c));
    // The second run resumes after the Wait and signals the 5 pushed before it, so the stack
    // survives the wait.
    EXPECT_EQ(0u, SndScriptRun(c));
    EXPECT_EQ(5, SndScriptGetSignal(c));
}

TEST_F(SndScript, WaitForSoundsRepeatsUntilTheyEnd) {
    SndScriptWriter w = Strings();
    w.Play(0).Op(27).Signal(3);
    HSndScriptContext c = Context(w);
    // Op(27) returns 500 on each run while the played sound lasts.
    EXPECT_EQ(500u, SndScriptRun(c));
    EXPECT_EQ(500u, SndScriptRun(c));
    EXPECT_EQ(-1, SndScriptGetSignal(c));
    SndTestEndSound(SndScriptTestSound(c, 0));
    EXPECT_EQ(0u, SndScriptRun(c));
    EXPECT_EQ(3, SndScriptGetSignal(c));
}

TEST_F(SndScript, ThreeDModeBitsAndPan) {
    const struct {
        const char* what;
        bool pan;
        int32_t mode;
        uint32_t bits;
    } kCases[] = {
        {"mode 1", false, 1, 0x1400}, {"mode 2", false, 2, 0x1C00}, {"mode 0", false, 0, 0},
        {"mode 1 after pan", true, 1, 0}, {"mode 3", false, 3, 0},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(k.what);
        SndTestClearPlays();
        SndScriptWriter w = Strings();
        if (k.pan)
            w.Push(-50).Op(14);
        w.Push(k.mode).Op(17).Play(0);
        SndScriptRun(Context(w));
        const SndTestPlay* play = SndTestFindPlay(L"C:\\snd\\a.wav");
        ASSERT_TRUE(play);
        EXPECT_EQ(k.bits, play->flags & 0x1C00);
        // After a pan, mode 1 sets no mode bits and 0x100 is set instead; mode 3 is ignored like
        // mode 0.
        EXPECT_EQ(k.pan ? 0x100u : 0u, play->flags & 0x100);
    }
}

TEST_F(SndScript, LoopZeroLoopsForeverUnlessTheCreatorIsHandleless) {
    const struct {
        uint32_t creator;
        int32_t n;
        uint32_t bits;
    } kCases[] = {
        {0, 0, 0x10}, {0x80000000, 0, 0}, {0, 2500, 0x4000}, {0x80000000, 2500, 0x4000},
    };
    for (const auto& k : kCases) {
        SCOPED_TRACE(testing::Message() << k.creator << " " << k.n);
        SndTestClearPlays();
        SndScriptWriter w = Strings();
        w.Push(k.n).Op(19).Play(0);
        HSndScriptContext c = Context(w, k.creator);
        SndScriptRun(c);
        const SndTestPlay* play = SndTestFindPlay(L"C:\\snd\\a.wav");
        ASSERT_TRUE(play);
        // Loop 0 sets 0x10 only for a creator that has a handle; 2500 sets 0x4000 for either
        // creator, and loopMs keeps the value pushed.
        EXPECT_EQ(k.bits, play->flags & 0x4010);
        EXPECT_EQ(uint32_t(k.n), SndScriptTestPlay(c)->loopMs);
    }
}

TEST_F(SndScript, CreatorFlagsAreMaskedAndPlaysStartFromThem) {
    SndScriptWriter w = Strings();
    w.Push(50).Op(15).Play(0).Play(1);
    // Every flag except kSndFlagNoHandle is set, to see which ones survive the mask.
    HSndScriptContext c = Context(w, 0xFFFFFFFF & ~uint32_t(kSndFlagNoHandle));
    SndScriptRun(c);
    const SndTestPlay* first = SndTestFindPlay(L"C:\\snd\\a.wav");
    const SndTestPlay* second = SndTestFindPlay(L"C:\\snd\\b.wav");
    ASSERT_TRUE(first && second);
    // Both plays keep the masked creator bits 0x8001A000 and 1; only the first has 0x80.
    EXPECT_EQ(0x8001A000u | 1 | 0x80, first->flags);
    EXPECT_EQ(0x8001A000u | 1, second->flags);  // the volume flag went with the Play
    EXPECT_FLOAT_EQ(1, first->position[0]);
    EXPECT_FLOAT_EQ(50, first->range);
}

TEST_F(SndScript, EnvelopePointsNeverGoBackInTime) {
    SndScriptWriter w;
    // A volume point at 100 ms, then one at 50 ms that is dropped because it goes back in time;
    // the first point is also copied to time 0.
    w.Push(100).Push(-500).Op(20).Push(50).Push(-900).Op(20).Push(0).Push(150).Op(22);
    HSndScriptContext c = Context(w);
    SndScriptRun(c);
    const SndPlayParams* p = SndScriptTestPlay(c);
    ASSERT_EQ(2u, p->volumeEnv.points.count);
    EXPECT_EQ(-500, p->volumeEnv.points[0].mb);
    EXPECT_EQ(0u, p->volumeEnv.points[0].timeMs);
    EXPECT_EQ(-500, p->volumeEnv.points[1].mb);
    EXPECT_EQ(100u, p->volumeEnv.points[1].timeMs);
    ASSERT_EQ(1u, p->pitchEnv.points.count);  // at time 0: nothing put in front
    EXPECT_FLOAT_EQ(1.5f, p->pitchEnv.points[0].ratio);
    // Both envelopes set their flag bits on the play record.
    EXPECT_EQ(0x80080u | 0x100200u, p->flags & (0x80080u | 0x100200u));
}

TEST_F(SndScript, RandomChoiceNeverRepeatsThePrevious) {
    SndScriptWriter w;
    w.Push(2).Push(3).Push(1).Op(39).Op(29);  // previous 2, y 3, x 1
    HSndScriptContext c = Context(w);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        SndScriptReset(c);
        SndScriptRun(c);
        seen.insert(SndScriptGetSignal(c));
    }
    // Of 1 to 3 with 2 excluded, only 1 and 3 turn up in 200 runs.
    EXPECT_EQ((std::set<int32_t>{1, 3}), seen);
}

TEST_F(SndScript, RandomBetweenTakesEitherOrder) {
    SndScriptWriter w;
    // The lower bound is pushed second and the range is still -5 to -3 inclusive.
    w.Push(-3).Push(-5).Op(12).Op(29);
    HSndScriptContext c = Context(w);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        SndScriptReset(c);
        SndScriptRun(c);
        seen.insert(SndScriptGetSignal(c));
    }
    EXPECT_EQ((std::set<int32_t>{-5, -4, -3}), seen);
}

TEST_F(SndScript, ArithmeticAndJumps) {
    // local0 = 0; do { local0 += 3 } while (local0 < 10); signal local0 * ...
    SndScriptWriter w;
    w.Push(0).Local(1, 0).Op(3);
    uint16_t loop = w.Here();
    w.Local(0, 0).Push(3).Op(4).Local(1, 0).Push(10).Op(6).Jump(8, loop);
    w.Local(0, 0).Push(12).Op(28).Jump(7, 0x7FFF);  // 12 == 12: no jump
    w.Local(0, 0).Push(2).Op(5).Op(29);            // 12 - 2
    HSndScriptContext c = Context(w);
    EXPECT_EQ(0u, SndScriptRun(c));
    // local0 goes 3, 6, 9, 12; the loop exits at 12, and 12 − 2 = 10 is signalled.
    EXPECT_EQ(10, SndScriptGetSignal(c));
}

TEST_F(SndScript, VariablesOfTheContextAndTheSystem) {
    SndScriptWriter w;
    w.Push(7).Push(11).Op(44);        // var 11 = 7
    w.Push(11).Op(45).Push(0x1234).Op(46);  // global 0x1234 = var 11
    w.Push(99).Op(45).Op(29);          // unset: 0
    HSndScriptContext c = Context(w);
    SndScriptRun(c);
    // The system variable kept the value after the context's run.
    EXPECT_EQ(7, SndGetVar(0x1234));
    EXPECT_EQ(0, SndScriptGetSignal(c));
}

TEST_F(SndScript, ResetKeepsVariablesPlayRecordAndSignal) {
    SndScriptWriter w = Strings();
    w.Push(11).Op(45).Push(100).Op(4).Op(29);  // signal = var 11 + 100
    w.Push(7).Push(11).Op(44).Push(250).Op(43).Play(0).Wait(1000);
    HSndScriptContext c = Context(w);
    // The first run signals 100 because var 11 still reads 0; it then sets var 11 to 7, plays and
    // waits.
    EXPECT_EQ(1000u, SndScriptRun(c));
    EXPECT_EQ(100, SndScriptGetSignal(c));
    // The duplicate keeps the sound reachable after Reset drops the script's own handle.
    HSound first = HandleDuplicate(SndScriptTestSound(c, 0));
    handles.push_back(first);
    SndScriptReset(c);
    EXPECT_EQ(0u, SndScriptTestPc(c));
    EXPECT_EQ(0u, SndScriptTestSoundCount(c));
    EXPECT_TRUE(SndIsActive(first));  // closing the script's handle lets a one-shot play out
    EXPECT_EQ(100, SndScriptGetSignal(c));
    EXPECT_FLOAT_EQ(3000.0f, SndScriptTestPlay(c)->range);
    SndScriptRun(c);
    // Reset kept var 11 at 7, so the rerun signals 107.
    EXPECT_EQ(107, SndScriptGetSignal(c));
}

TEST_F(SndScript, StopStopsEverySoundWithItsFade) {
    SndScriptWriter w = Strings();
    w.Play(0).Play(1).Wait(1000);
    HSndScriptContext c = Context(w);
    SndScriptRun(c);
    ASSERT_EQ(2u, SndScriptTestSoundCount(c));
    HSound a = HandleDuplicate(SndScriptTestSound(c, 0));
    HSound b = HandleDuplicate(SndScriptTestSound(c, 1));
    handles.push_back(a);
    handles.push_back(b);
    uint32_t fadesBefore = SndTestFadeCount();
    SndScriptStop(c, 300);
    EXPECT_FALSE(SndIsActive(a));
    EXPECT_FALSE(SndIsActive(b));
    // One fade per sound, each with the 300 ms given to Stop.
    ASSERT_EQ(fadesBefore + 2, SndTestFadeCount());
    int32_t mb;
    uint32_t ms;
    SndTestFadeAt(fadesBefore, &mb, &ms);
    EXPECT_EQ(300u, ms);
    EXPECT_EQ(kStopped, SndScriptTestPc(c));
    // A stopped script returns 0 from then on.
    EXPECT_EQ(0u, SndScriptRun(c));
}

TEST_F(SndScript, BadStringIndexFailsThePlayAndStops) {
    SndScriptWriter w = Strings();
    // The table holds only two strings, so string 5 fails the Play.
    w.Play(5).Signal(1);
    HSndScriptContext c = Context(w);
    EXPECT_EQ(0u, SndScriptRun(c));
    EXPECT_EQ(-1, SndScriptGetSignal(c));
    EXPECT_EQ(0u, SndTestPlayCount());
}

TEST_F(SndScript, NamesOutsideTheScriptsFolderAreNotPlayed) {
    // Parent steps, drive letters, UNC, rooted paths and a bare .. are refused; dots inside a name
    // are accepted.
    const wchar_t* kBad[] = {L"..\\x.wav", L"a\\..\\x.wav", L"a/../x.wav", L"c:\\x.wav", L"c:x.wav",
                             L"\\\\server\\share\\x.wav", L"\\x.wav", L"/x.wav", L".."};
    for (const wchar_t* name : kBad) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        LogWatch log;
        SndScriptWriter w;
        w.String(name).Play(0).Signal(1);
        HSndScriptContext c = Context(w);
        SndScriptRun(c);
        EXPECT_EQ(-1, SndScriptGetSignal(c));  // the Play failed and stopped the script
        EXPECT_EQ(0u, SndTestPlayCount());
        // Each refused name logs one message that mentions SndScriptRun().
        EXPECT_EQ(1, log.Count(L"SndScriptRun()"));
    }
    const wchar_t* kGood[] = {L"sub\\x.wav", L"x..y.wav", L"..x.wav"};
    for (const wchar_t* name : kGood) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        SndTestClearPlays();
        SndScriptWriter w;
        w.String(name).Play(0);
        SndScriptRun(Context(w));
        ASSERT_EQ(1u, SndTestPlayCount());
        // An accepted name is joined to the script's folder as written.
        EXPECT_EQ(L"C:\\snd\\" + std::wstring(name), SndTestPlayAt(0)->name);
    }
}

TEST_F(SndScript, FileIdScriptsUseTheirStringsUnchanged) {
    wchar_t idName[8];
    FileIdStreamToName(1234, 0, idName);
    wchar_t child[8];
    FileIdStreamToName(1235, 0, child);
    SndScriptWriter w;
    // Under a file-id name the string is played as written, not joined to a folder.
    w.String(child).Play(0);
    SndScriptRun(Context(w, 0, idName));
    ASSERT_EQ(1u, SndTestPlayCount());
    EXPECT_STREQ(child, SndTestPlayAt(0)->name);
}

TEST_F(SndScript, CategoryGivesTypeAndTheFirstPlayItsThreeDMode) {
    SndTestFolder folder(L"VtSndScript");
    // fx has type 4 and 3D mode 2; tune has type 3.
    std::wstring path = folder.WriteText(L"cat.ini", L"[fx]\r\nSoundType=4\r\n3DMode=2\r\n[tune]\r\nSoundType=3\r\n");
    SndCategoryLoadFile(path.c_str());
    SndScriptWriter w = Strings();
    w.Push(int32_t(SndCategoryMakeId(L"fx"))).Op(24).Play(0).Play(1);
    HSndScriptContext c = Context(w);
    SndScriptRun(c);
    const SndTestPlay* first = SndTestFindPlay(L"C:\\snd\\a.wav");
    const SndTestPlay* second = SndTestFindPlay(L"C:\\snd\\b.wav");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(0x1C00u, first->flags & 0x1C00);
    EXPECT_EQ(4u, first->flags & 0xF);
    EXPECT_EQ(0x40000u, first->flags & 0x40000);
    EXPECT_EQ(0u, second->flags & 0x1C00);  // taken once per context

    // A music-type record starts music instead of a sound.
    SndTestClearPlays();
    SndScriptWriter m = Strings();
    m.Push(int32_t(SndCategoryMakeId(L"tune"))).Op(24).Play(0);
    HSndScriptContext music = Context(m);
    SndScriptRun(music);
    // The tune category starts music, so the context holds no sound and nothing reaches the play
    // list.
    EXPECT_TRUE(SndScriptTestHasMusic(music));
    EXPECT_EQ(0u, SndScriptTestSoundCount(music));
    EXPECT_EQ(0u, SndTestPlayCount());
}

TEST_F(SndScript, CategoryFadeTakesOnlyTheFiveGroups) {
    // Every group starts at full volume, so an untouched group reads 0 mB.
    for (uint32_t g = 0; g < kSndCategoryCount; ++g)
        SndSetCategoryVolume(g, 1.0f);
    SndScriptWriter w;
    w.Push(0).Push(50).Push(1).Op(41);    // effects to 0.5 at once
    w.Push(0).Push(150).Push(2).Op(41);   // interface: the level clamps to 1.0
    w.Push(0).Push(10).Push(5).Op(41);    // no such group
    w.Push(0).Push(10).Push(-1).Op(41);
    SndScriptRun(Context(w));
    // A second of frames lets the changes take effect.
    Frame(1000);
    EXPECT_EQ(SndGainToMb(0.5f), SndCategoryGetMb(kSndCatEffect));
    EXPECT_EQ(0, SndCategoryGetMb(kSndCatInterface));
    EXPECT_EQ(0, SndCategoryGetMb(kSndCatBackground));
    EXPECT_EQ(0, SndCategoryGetMb(kSndCatDialog));
}

// The whole path: a script file played by name runs on the timed queue and
// resumes after its Wait.
TEST_F(SndScript, ScriptFilePlaysThroughTheFrontEnd) {
    SndTestFolder folder(L"VtSndScriptFile");
    SndScriptWriter w = Strings();
    w.Play(0).Wait(300000).Play(1).Wait(1000);
    std::vector<uint8_t> bytes = w.Bytes();
    std::wstring path = folder.WriteBytes(L"door.snd", bytes.data(), bytes.size());
    SndTestSetStandInData(false);
    HSound h = SndPlay(path.c_str(), 0);
    handles.push_back(h);
    std::wstring a = folder.dir + L"a.wav", b = folder.dir + L"b.wav";
    for (int i = 0; i < 20000 && !SndTestFindPlay(a.c_str()); ++i) {
        Frame(10);
        Sleep(1);  // the file is read on another thread
    }
    ASSERT_TRUE(SndTestFindPlay(a.c_str()));
    EXPECT_TRUE(SndIsActive(h));
    EXPECT_EQ(1u, SndGetStat(2));
    // ms is the fixture's clock; 10 ms before the 300000 ms wait ends, b.wav must not have
    // started, and 200 ms later it must have.
    uint32_t started = ms;
    ms = started + 299990;
    Frame(0);
    EXPECT_FALSE(SndTestFindPlay(b.c_str()));
    Frame(200);
    EXPECT_TRUE(SndTestFindPlay(b.c_str()));
    SndStop(h, 0);
    // Stopping with no fade ends the script handle at once.
    EXPECT_FALSE(SndIsActive(h));
    EXPECT_EQ(0u, SndGetStat(2));
}
