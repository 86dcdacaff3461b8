/*
 * Tests form layouts: UTF-16 form files of bracketed sections hold a DefSize and control keys, and
 * are loaded into a process-wide store. A parent then applies a form by name or by table, which
 * binds its existing children to control records. Those records give each child its index, minimum
 * size, position and size. The fixture builds a property context, an event context, the test
 * procedures and a live object check, then starts the framework at 1024 x 768; teardown undoes
 * these in reverse order. The store outlives each test, so every test uses names of its own, and
 * the store-full test runs in a child process of its own.
 */
#include "FrForm.h"
#include "FileCloseWait.h"
#include "FrRect.h"
#include "FrTestProcs.h"
#include "LiveObjectCheck.h"
#include "Log.h"
#include "Str.h"
#include "TempFolderTest.h"
#include "TestChild.h"
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

#include "FrFormHashCases.inc"

using namespace FrTest;

// Log lines with their levels.
struct LevelLog {
    // The lines are static so the plain function Sink can reach them. The constructor clears them,
    // so each log counts only what was written while it lived.
    static inline std::vector<std::pair<int, std::wstring>> lines;
    static void Sink(int level, const wchar_t* text) { lines.emplace_back(level, text); }
    LevelLog() {
        lines.clear();
        LogAddSink(Sink);
    }
    ~LevelLog() { LogRemoveSink(Sink); }
    // Lines that contain text, at the level.
    int Count(const std::wstring& text, int level = 2) const {
        int n = 0;
        for (const auto& l : lines)
            n += l.first == level && l.second.find(text) != std::wstring::npos;
        return n;
    }
};

// A form file as the reader takes it: UTF-16 (little-endian) with a
// byte-order mark.
std::string Utf16(const std::wstring& text) {
    // The bytes FF FE are the little-endian mark, and each character follows as its low byte, then
    // its high byte.
    std::string bytes = "\xFF\xFE";
    for (wchar_t c : text) {
        bytes += char(c & 0xFF);
        bytes += char((c >> 8) & 0xFF);
    }
    return bytes;
}

// The framework on a bare context, and a folder for the form files. The
// store of forms lives as long as the process, so every test uses form
// names of its own.
class FrFormTest : public TempFolderTest {
protected:
    FrFormTest() : TempFolderTest(L"FrFormTest") {}
    PropContext* props = nullptr;
    EvtContext* context = nullptr;
    LiveObjectCheck live;

    void SetUp() override {
        TempFolderTest::SetUp();
        // BeforeContext runs before any context exists, so a subclass can set the default archive
        // that the forms are then read from.
        BeforeContext();
        props = PropContextCreate(kPropInteractive | kPropNoCreate);
        ExeThreadSetSlots(props);
        context = EvtContextRecordAlloc();
        PropSet(kPropSlotEventContext, context);
        // The letter at position n names procedure n, and each behaviour is reset to its defaults.
        const char names[kProcCount + 1] = "PBCQDWXY";
        for (int n = 0; n < kProcCount; ++n) {
            s_behaviour[n] = Behaviour();
            s_behaviour[n].name = names[n];
        }
        // The check starts before FrInitialize and finishes after FrShutdown, so it sees every
        // frame the framework makes during the test.
        live.Start(LiveFrameKinds());
        FrInitialize(nullptr);
        FrSetScreenSize(1024, 768);
        s_calls.clear();
    }
    void TearDown() override {
        // Hooks are cleared before shutdown, so no test's hook runs on the messages sent while
        // frames are destroyed.
        for (Behaviour& b : s_behaviour)
            b.hook = nullptr;
        FrShutdown();
        live.Finish();
        PropSet(kPropSlotEventContext, nullptr);
        EvtContextRecordFree(context);
        ExeThreadSetSlots(nullptr);
        PropContextDestroy(props);
        AfterContext();
        TempFolderTest::TearDown();
    }
    virtual void BeforeContext() {}
    virtual void AfterContext() {}

    std::wstring Write(const wchar_t* name, const std::wstring& text) {
        Make(name, Utf16(text));
        // Writes the file in the temporary folder and returns the full path the loader needs.
        return Path(name);
    }
    static FrFrame* Record(HFrame frame) { return FrGetRecord(frame); }
};

using FrForm = FrFormTest;

TEST_F(FrForm, TheClientsHash) {
    // The hash ignores case, so "dIALOG" matches the constant. The pairs from the included cases
    // are distinct strings with equal hashes, which the collision tests rely on.
    EXPECT_EQ(kHashOfEmpty, StrHashNoCaseW(L""));
    EXPECT_EQ(kHashOfDialog, StrHashNoCaseW(L"dIALOG"));
    EXPECT_EQ(kFormCollision.hash, StrHashNoCaseW(kFormCollision.a));
    EXPECT_EQ(kFormCollision.hash, StrHashNoCaseW(kFormCollision.b));
    EXPECT_EQ(kKeyCollision.hash, StrHashNoCaseW(kKeyCollision.a));
    EXPECT_EQ(kKeyCollision.hash, StrHashNoCaseW(kKeyCollision.b));
}

TEST_F(FrForm, DefSizeInAnyCaseIsTheDesignSizeAndNeverAControl) {
    FrLoadFormFile(Write(L"a.txt", L"[DefCaseForm]\r\n"
                                   L"Ctl=0,0,10,10,LT\r\n"
                                   L"dEFsIZE=300,200\r\n"
                                   L"Other=0,0,10,10,LT\r\n")
                       .c_str());
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    HFrame ctl = FrCreate(parent, 0, 1, P, 0, L"Ctl");
    HFrame def = FrCreate(parent, 0, 2, P, 0, L"DefSize");
    HFrame other = FrCreate(parent, 0, 3, P, 0, L"Other");
    // The result is the index just past the form's last control record. The records follow key
    // order, so Ctl is end - 2 and Other is end - 1.
    uint32_t end = FrSetLayoutName(parent, L"defcaseFORM");
    ASSERT_NE(0u, end);
    // Two controls: Ctl first, Other last.
    EXPECT_EQ(int32_t(end - 2), Record(ctl)->form.control);
    EXPECT_EQ(int32_t(end - 1), Record(other)->form.control);
    EXPECT_EQ(-1, Record(def)->form.control);
    // The parent measures to the design size when its procedure answers nothing.
    Vec2 size;
    FrGetMeasuredSize(&size, parent);
    EXPECT_EQ(300.0f, size.x);
    EXPECT_EQ(200.0f, size.y);
}

// Per the cases, width is needed unless L is the only horizontal anchor, and height unless T is
// the only vertical one, so R alone needs both because it is centred vertically. S measures
// against the root and needs neither.
TEST_F(FrForm, ControlsThatNeedADesignSizeSayWhich) {
    LevelLog log;
    FrLoadFormFile(Write(L"a.txt", L"[NoDefForm]\r\n"
                                   L"LeftTop=0,0,10,10,LT\r\n"
                                   L"Right=0,0,10,10,R\r\n"
                                   L"Stretch=0,0,10,10,LRT\r\n"
                                   L"Centre=0,0,10,10\r\n"
                                   L"Screen=0,0,10,10,SRB\r\n"
                                   L"TopBottom=0,0,10,10,LTB\r\n"
                                   L"Bottom=0,0,10,10,LB\r\n")
                       .c_str());
    static const struct {
        const wchar_t* key;
        int width, height;
    } kCases[] = {
        {L"LeftTop", 0, 0}, {L"Right", 1, 1},     {L"Stretch", 1, 0}, {L"Centre", 1, 1},
        {L"Screen", 0, 0},  {L"TopBottom", 0, 1}, {L"Bottom", 0, 1},
    };
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    std::vector<HFrame> children;
    for (const auto& c : kCases)
        children.push_back(FrCreate(parent, 0, int32_t(children.size()), P, 0, c.key));
    ASSERT_NE(0u, FrSetLayoutName(parent, L"NoDefForm"));
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const auto& c = kCases[i];
        SCOPED_TRACE(testing::Message() << std::string(c.key, c.key + wcslen(c.key)));
        std::wstring head = std::wstring(L"Control '") + c.key + L"' in form 'NoDefForm' requires a non-zero 'DefSize' ";
        EXPECT_EQ(c.width, log.Count(head + L"width value"));
        EXPECT_EQ(c.height, log.Count(head + L"height value"));
        // Placed all the same.
        EXPECT_LE(0, Record(children[i])->form.control);
    }
}

// The placement's questions, asked directly with the values of the cases.
struct Query {
    // The parent's offset, which shifts screen-anchored controls.
    int32_t offset[2];
    // The parent's size.
    int32_t parent[2];
    // The frame's own size, used by centring.
    int32_t own[2];
};

TEST_F(FrForm, PositionsAndSizesFromTheControl) {
    // 1000 / 0.9 is about 1111.1 and 700 / 0.9 about 777.8.
    FrSetScreenSize(1000, 700);  // the root: about 1111.1 x 777.8 units, 1111 x 778 rounded
    FrLoadFormFile(Write(L"a.txt", L"[QueryForm]\r\n"
                                   L"DefSize=400,300\r\n"
                                   L"Centred=0,0,101,60\r\n"
                                   L"Stretched=0,0,10,20,LrTb\r\n"
                                   L"Short=7\r\n"
                                   L"Screen=10,20,30,40,sRB\r\n"
                                   L"ScreenStretch=0,0,50,60,SLRTB\r\n"
                                   L"Noise=5,6,7,8,x?L9t!,3,4\r\n"
                                   L"Corner=5,6,7,8,RB\r\n")
                       .c_str());
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    const wchar_t* names[] = {L"Centred", L"Stretched", L"Short", L"Screen", L"ScreenStretch", L"Noise", L"Corner"};
    std::vector<FrFrame*> f;
    for (const wchar_t* name : names)
        f.push_back(Record(FrCreate(parent, 0, int32_t(f.size()), P, 0, name)));
    ASSERT_NE(0u, FrSetLayoutName(parent, L"QueryForm"));

    static const struct {
        int frame;
        Query q;
        int32_t x, y, w, h;
    } kCases[] = {
        // x + pw/2 + w/2 - FW/2 - ow/2, each half truncated: 0 + 400 + 50 - 200 - 50.
        {0, {{0, 0}, {801, 301}, {100, 61}}, 200, 0 + 150 + 30 - 150 - 30, 101, 60},
        // max(1, 300 - 400 + 10) wide; 500 - 300 + 20 high.
        {1, {{0, 0}, {300, 500}, {1, 1}}, 0, 0, 1, 220},
        // Missing values are 0, and no anchors centre: 7 + 50 + 0 - 200 - 5.
        {2, {{0, 0}, {100, 100}, {10, 10}}, 7 + 50 - 200 - 5, 50 - 150 - 5, 0, 0},
        // Against the root (1111 x 778), less the parent's offset {100, 50}.
        {3, {{100, 50}, {500, 500}, {30, 40}}, 1111 - 400 + 10 + 30 - 30 - 100, 778 - 300 + 20 + 40 - 40 - 50, 30, 40},
        {4, {{100, 50}, {500, 500}, {761, 538}}, -100, -50, 1111 - 400 + 50, 778 - 300 + 60},
        // Only L and T of "x?L9t!" count.
        {5, {{0, 0}, {900, 900}, {7, 8}}, 5, 6, 7, 8},
        // R and B alone keep the distances to the right and bottom edges.
        {6, {{0, 0}, {500, 400}, {7, 8}}, 500 - 400 + 5 + 7 - 7, 400 - 300 + 6 + 8 - 8, 7, 8},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.frame);
        int32_t position[2], size[2];
        // Position needs the offset and both sizes; size needs only the parent's size.
        FrFormGetPosition(f[c.frame], c.q.offset, c.q.parent, c.q.own, position);
        FrFormGetSize(f[c.frame], c.q.parent, size);
        EXPECT_EQ(c.x, position[0]);
        EXPECT_EQ(c.y, position[1]);
        EXPECT_EQ(c.w, size[0]);
        EXPECT_EQ(c.h, size[1]);
    }
    // A window 1 pixel wide and 65,535 high: the root is 792 units wide and
    // about 51.9 million high, held to the largest size that rounds.
    FrSetScreenSize(1, 65535);
    int32_t size[2];
    const int32_t anyParent[2] = {500, 500};
    FrFormGetSize(f[4], anyParent, size);
    EXPECT_EQ(792 - 400 + 50, size[0]);
    // With the clamped root height, 4194303 - 300 + 60 gives 4194063.
    EXPECT_EQ(4194303 - 300 + 60, size[1]);
    // The screen is restored before the minimum-size checks and for the tests after this one.
    FrSetScreenSize(1024, 768);
    uint32_t w, h;
    // The minimum size comes from the sixth and seventh values: Noise ends in 3,4, and Short has
    // none, so it gets 0, 0.
    FrFormGetMinSize(f[5], &w, &h);
    EXPECT_EQ(3u, w);
    EXPECT_EQ(4u, h);
    FrFormGetMinSize(f[2], &w, &h);
    EXPECT_EQ(0u, w);
    EXPECT_EQ(0u, h);
}

TEST_F(FrForm, UnknownNameLeavesTheFormAndKnownOneBindsExistingChildren) {
    FrLoadFormFile(Write(L"a.txt", L"[BindForm]\r\nDefSize=100,100\r\nFirst=0,0,10,10,LT\r\nLater=0,0,10,10,LT\r\n")
                       .c_str());
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    HFrame first = FrCreate(parent, 0, 1, P, 0, L"first");
    uint32_t end = FrSetLayoutName(parent, L"BindForm");
    ASSERT_NE(0u, end);
    uint32_t hash = Record(parent)->form.formHash;
    // The stored hash matches the upper-case spelling because the hash ignores case.
    EXPECT_EQ(StrHashNoCaseW(L"BINDFORM"), hash);
    EXPECT_EQ(int32_t(end - 2), Record(first)->form.control);

    // An unknown name answers 0 and leaves the form already applied in place.
    EXPECT_EQ(0u, FrSetLayoutName(parent, L"NoSuchBindForm"));
    EXPECT_EQ(hash, Record(parent)->form.formHash);
    // A child made after the form was applied is not bound, nor is a new
    // frame under a bound one.
    HFrame later = FrCreate(parent, 0, 2, P, 0, L"Later");
    HFrame grandchild = FrCreate(first, 0, 1, P, 0, L"First");
    EXPECT_EQ(-1, Record(later)->form.control);
    EXPECT_EQ(-1, Record(grandchild)->form.control);
    // Applying the form again binds the children present now. The answer stays end because the
    // form's records keep their places in the store.
    EXPECT_EQ(end, FrSetLayoutName(parent, L"bindform"));
    EXPECT_EQ(int32_t(end - 1), Record(later)->form.control);
}

TEST_F(FrForm, TableFormsBindByChildIdAndKeepTheFirstTable) {
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    HFrame five = FrCreate(parent, 0, 5, P, 0, nullptr);
    HFrame six = FrCreate(parent, 0, 6, P, 0, L"Named");
    const int32_t design[2] = {200, 100};
    const FrFormTableRecord first[] = {
        {5, 1, 2, 30, 40, kFrFormLeft | kFrFormTop, 11, 12},
        {7, 1, 2, 30, 40, kFrFormLeft | kFrFormTop, 0, 0},
    };
    uint32_t end = FrSetLayoutTable(parent, L"TableForm", design, 2, first);
    ASSERT_NE(0u, end);
    EXPECT_EQ(int32_t(end - 2), Record(five)->form.control);
    // Tables bind by child id, so a name does not bind six.
    EXPECT_EQ(-1, Record(six)->form.control);
    Vec2 minimum;
    FrGetMinSize(&minimum, five);
    EXPECT_EQ(11.0f, minimum.x);
    EXPECT_EQ(12.0f, minimum.y);

    // The second table of the name is only applied.
    const int32_t otherDesign[2] = {999, 999};
    const FrFormTableRecord second[] = {{6, 0, 0, 5, 5, 0, 77, 78}};
    HFrame other = FrCreate(0, 0, 2, Q, 0, nullptr);
    HFrame otherFive = FrCreate(other, 0, 5, P, 0, nullptr);
    HFrame otherSix = FrCreate(other, 0, 6, P, 0, nullptr);
    // The name matches the first table regardless of case, so other gets the first table: five is
    // bound, six is not, and the design size is 200 x 100, not 999.
    EXPECT_EQ(end, FrSetLayoutTable(other, L"tableFORM", otherDesign, 1, second));
    EXPECT_EQ(int32_t(end - 2), Record(otherFive)->form.control);
    EXPECT_EQ(-1, Record(otherSix)->form.control);
    Vec2 size;
    FrGetMeasuredSize(&size, other);
    EXPECT_EQ(200.0f, size.x);
    EXPECT_EQ(100.0f, size.y);
}

TEST_F(FrForm, CollidingNamesKeepTheFirst) {
    LevelLog log;
    FrLoadFormFile(Write(L"a.txt", L"[CaseFold]\r\nDefSize=10,20\r\n").c_str());
    // The second file repeats CaseFold in capitals, holds two different form names that hash
    // alike, and a form with two keys that hash alike. Each later entry is logged and dropped.
    std::wstring second = std::wstring(L"[CASEFOLD]\r\nDefSize=30,40\r\n") + L"[" + kFormCollision.a +
                          L"]\r\nDefSize=50,60\r\n[" + kFormCollision.b + L"]\r\nDefSize=70,80\r\n[KeyClash]\r\n" +
                          L"DefSize=100,100\r\n" + kKeyCollision.a + L"=0,0,10,10,LT,7,8\r\n" + kKeyCollision.b +
                          L"=0,0,10,10,LT,9,9\r\n";
    FrLoadFormFile(Write(L"b.txt", second).c_str());
    EXPECT_EQ(1, log.Count(L"Frame: Form 'CASEFOLD' hashes to same value as an existing form."));
    EXPECT_EQ(1, log.Count(std::wstring(L"Frame: Form '") + kFormCollision.b +
                           L"' hashes to same value as an existing form."));
    EXPECT_EQ(1, log.Count(std::wstring(L"Frame: Control key '") + kKeyCollision.b +
                           L"' in form 'KeyClash' hashes to the same value as another key in the same section."));

    static const struct {
        const wchar_t* name;
        float w, h;
    } kKept[] = {{L"casefold", 10, 20}, {kFormCollision.b, 50, 60}};
    // Looking up the second colliding name finds the first one's form, which is why its size is 50
    // x 60.
    for (const auto& k : kKept) {
        HFrame frame = FrCreate(0, 0, 9, Q, 0, nullptr);
        // The answer is the index past the form's last control: 0 for a form
        // without controls when the store holds no control yet (as when
        // this test runs first). The design size shows the form applied.
        FrSetLayoutName(frame, k.name);
        Vec2 size;
        FrGetMeasuredSize(&size, frame);
        EXPECT_EQ(k.w, size.x);
        EXPECT_EQ(k.h, size.y);
        FrDestroy(frame);
    }
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    // The child carries the second key's name but binds to the first key's record, so it gets 7 x
    // 8 rather than 9 x 9.
    HFrame child = FrCreate(parent, 0, 1, P, 0, kKeyCollision.b);
    uint32_t end = FrSetLayoutName(parent, L"KeyClash");
    // One record: the first key's.
    EXPECT_EQ(int32_t(end - 1), Record(child)->form.control);
    Vec2 minimum;
    FrGetMinSize(&minimum, child);
    EXPECT_EQ(7.0f, minimum.x);
    EXPECT_EQ(8.0f, minimum.y);
}

// Within one file too: the second spelling of a form's name is skipped
// whole, design size and controls, and the first keeps everything it has.
TEST_F(FrForm, HeadersDifferingInCaseInOneFileKeepTheFirst) {
    LevelLog log;
    FrLoadFormFile(Write(L"a.txt", L"[OneFile]\r\nDefSize=10,20\r\nKept=1,2,3,4,LT\r\n"
                                   L"[ONEFILE]\r\nDefSize=30,40\r\nDropped=5,6,7,8,LT\r\n")
                       .c_str());
    EXPECT_EQ(1, log.Count(L"Frame: Form 'ONEFILE' hashes to same value as an existing form."));
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    HFrame kept = FrCreate(parent, 0, 1, P, 0, L"Kept");
    HFrame dropped = FrCreate(parent, 0, 2, P, 0, L"Dropped");
    uint32_t end = FrSetLayoutName(parent, L"onefile");
    ASSERT_NE(0u, end);
    EXPECT_EQ(int32_t(end - 1), Record(kept)->form.control);  // the form's one control
    EXPECT_EQ(-1, Record(dropped)->form.control);
    Vec2 size;
    FrGetMeasuredSize(&size, parent);
    EXPECT_EQ(10.0f, size.x);
    EXPECT_EQ(20.0f, size.y);
    FrDestroy(parent);
}

TEST_F(FrForm, UnreadableFilesAddNothing) {
    LevelLog log;
    std::wstring missing = Path(L"missing.txt");
    FrLoadFormFile(missing.c_str());
    // The log names the full path of the missing file.
    EXPECT_EQ(1, log.Count(L"Frame: Failed to load form file " + missing));
    // An id name with no archive to read it from: shown as the id.
    wchar_t name[4];
    // This fixture sets no default archive. The log shows the id in hexadecimal: 96338 is 0x17852.
    FileIdToName(96338, name);
    FrLoadFormFile(name);
    EXPECT_EQ(1, log.Count(L"Frame: Failed to load form file 0x017852"));
}

TEST_F(FrForm, BoundFrameHangsFromTheParentsTopEdge) {
    FrLoadFormFile(Write(L"a.txt", L"[HangForm]\r\nDefSize=400,300\r\nTopped=20,0,50,30,LT\r\nLower=20,40,50,30,LT\r\n")
                       .c_str());
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    HFrame topped = FrCreate(parent, 0, 1, P, 0, L"Topped");
    HFrame lower = FrCreate(parent, 0, 2, P, 0, L"Lower");
    // The parent's rectangle runs from y 50 to 350, with y growing upward.
    FrSetRect(parent, {100, 50}, {400, 300});
    ASSERT_NE(0u, FrSetLayoutName(parent, L"HangForm"));
    FrLayoutAll();
    const FrRect& t = Record(topped)->rect.frame;
    // 100 + 20 across, and 50 wide to 170.
    EXPECT_FLOAT_EQ(120, t.x0);
    EXPECT_FLOAT_EQ(350, t.y1);  // the parent's client top edge
    EXPECT_FLOAT_EQ(320, t.y0);
    EXPECT_FLOAT_EQ(170, t.x1);
    const FrRect& l = Record(lower)->rect.frame;
    // Forty units down from the top edge: 350 - 40 = 310, and 30 high gives 280.
    EXPECT_FLOAT_EQ(310, l.y1);
    EXPECT_FLOAT_EQ(280, l.y0);
}

// The user interface's forms come from content file 96337. The default
// archive is set before the test's event context exists.
class FrFormArchive : public FrFormTest {
protected:
    HArchive archive = 0;
    void BeforeContext() override {
        // The archive must be the default before the context is built, and the form is written
        // into it as content file 96337.
        archive = FileArchiveOpen(Path(L"Vt.dat").c_str(), kFileWrite, nullptr, nullptr);
        ASSERT_TRUE(archive);
        FileArchiveSetDefault(archive);
        wchar_t name[3];
        FileIdToName(96337, name);
        HFile file = FileOpen(name, kFileWrite, nullptr);
        ASSERT_TRUE(file);
        std::string text = Utf16(L"[ArchiveForm]\r\nDefSize=64,32\r\nInside=1,2,3,4,LT\r\n");
        FileWrite(file, text.data(), uint32_t(text.size()));
        HandleClose(file);
    }
    void AfterContext() override {
        // The archive is closed after the contexts are gone, and only if it was opened.
        if (archive)
            CloseFileAndWait(archive);
    }
};

TEST_F(FrFormArchive, LoadsFromTheContentFile) {
    wchar_t name[3];
    FileIdToName(96337, name);
    FrLoadFormFile(name);
    HFrame parent = FrCreate(0, 0, 1, Q, 0, nullptr);
    HFrame inside = FrCreate(parent, 0, 1, P, 0, L"Inside");
    uint32_t end = FrSetLayoutName(parent, L"ArchiveForm");
    ASSERT_NE(0u, end);
    EXPECT_EQ(int32_t(end - 1), Record(inside)->form.control);
    Vec2 size;
    FrGetMeasuredSize(&size, parent);
    EXPECT_EQ(64.0f, size.x);
    EXPECT_EQ(32.0f, size.y);
}

// The control table indexes in 16 bits: a store that would pass 65,535
// records stops there. Run in a process of its own, whose store is empty.
std::wstring Sections(const wchar_t* prefix, int sections, int keys) {
    // Each section is named by the prefix and its index, with a DefSize and keys K0 upward, one
    // record each.
    std::wstring text;
    for (int s = 0; s < sections; ++s) {
        text += L"[" + std::wstring(prefix) + std::to_wstring(s) + L"]\r\nDefSize=10,10\r\n";
        for (int k = 0; k < keys; ++k)
            text += L"K" + std::to_wstring(k) + L"=0,0,1,1,LT\r\n";
    }
    return text;
}

bool WriteForms(const std::wstring& path, const std::wstring& text) {
    std::string bytes = Utf16(text);
    // Writes straight to the path, since the child process has no temporary-folder fixture.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD done = 0;
    WriteFile(h, bytes.data(), DWORD(bytes.size()), &done, nullptr);
    CloseHandle(h);
    // Succeeds only when every byte was written.
    return done == bytes.size();
}

TEST_CHILD(FormStoreFull) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring base = std::wstring(temp) + L"FrFormFull" + std::to_wstring(GetCurrentProcessId());
    std::wstring one = base + L"a.txt", two = base + L"b.txt";
    // 400 forms of 100 controls, then 300 more: the 256th of those is cut
    // after 35 controls (65,535 in all).
    if (!WriteForms(one, Sections(L"F", 400, 100)) || !WriteForms(two, Sections(L"G", 300, 100)))
        return 100;
    PropContext* props = PropContextCreate(kPropInteractive | kPropNoCreate);
    ExeThreadSetSlots(props);
    EvtContext* context = EvtContextRecordAlloc();
    PropSet(kPropSlotEventContext, context);
    FrInitialize(nullptr);
    LevelLog log;
    FrLoadFormFile(one.c_str());
    FrLoadFormFile(two.c_str());
    DeleteFileW(one.c_str());
    DeleteFileW(two.c_str());
    int failed = 0;
    // The 400 F forms take 40,000 records, so G254 ends at 40,000 + 255 x 100 = 65,500. G255 holds
    // only 35 controls, reaching 65,535, and G256 was never added.
    if (FrSetLayoutName(0, L"F0") != 100)
        failed |= 1;
    if (FrSetLayoutName(0, L"G254") != 65500)
        failed |= 2;
    if (FrSetLayoutName(0, L"G255") != 65535)
        failed |= 4;
    if (FrSetLayoutName(0, L"G256") != 0)
        failed |= 8;
    if (log.Count(L"FrLoadFormFile(): the form store holds 65535 control records") != 1)
        failed |= 16;
    // Tables are held to the same limit, and a full store keeps its forms.
    const int32_t design[2] = {1, 1};
    const FrFormTableRecord record = {1, 0, 0, 1, 1, 0, 0, 0};
    // The full store refuses a table too, logging it once, and the earlier forms still answer,
    // F399 at 40,000.
    if (FrSetLayoutTable(0, L"LateTable", design, 1, &record) != 0)
        failed |= 32;
    if (log.Count(L"FrSetLayoutTable(): the form store holds 65535 control records") != 1)
        failed |= 64;
    if (FrSetLayoutName(0, L"F399") != 40000)
        failed |= 128;
    FrShutdown();
    PropSet(kPropSlotEventContext, nullptr);
    EvtContextRecordFree(context);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
    return failed;
}

TEST(FrFormStore, StopsAddingControlsAtTheIndexLimit) {
    // The child's exit code is the failure bits, so 0 means every check passed.
    EXPECT_EQ(0u, TestRunChild("FormStoreFull", 300000));
}

}  // namespace
