/*
 * Tests the UiCtlInstance template, which ties one C++ object to a frame through the word a
 * message points to. Create makes the object, sets its frame and calls OnCreate; destroy calls
 * OnDestroy, runs the destructor and clears the word; each listed code reaches its virtual slot
 * and then the procedure below. The fixture mostly drives the template directly, with hand-built
 * messages whose word is its own `slot` member, over a frame whose chain is B alone. What arrives
 * is recorded in s_log and compared line by line. Further tests cover inset answers, the path
 * through the real framework, freeing, the class's table layout and misuse that ends the process.
 */
#include "FrCodes.h"
#include "UiCtlInstance.h"
#include "../../../../Engine/Frame/FrTestProcs.h"
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace FrTest;

// What reached the class and the procedures below it, in order.
std::vector<std::string> s_log;
// Counts LogWindow constructions since SetUp, so a recreated frame can be shown to get a new
// object.
int s_constructed = 0;

// Lowercase hex with no prefix or padding, so 0x1005 becomes "1005"; the expected log lines are
// built the same way.
std::string Hex(uintptr_t v) {
    char text[24];
    snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(v));
    return text;
}

void Slot(int slot, const std::string& args) { s_log.push_back("slot " + std::to_string(slot) + args); }
// Both overloads prefix " w" whatever argument they format, so a slot's line names no parameter.
std::string W(const void* w) { return " w" + Hex(uintptr_t(w)); }
std::string W(uintptr_t w) { return " w" + Hex(w); }

// Overrides every slot, the reserved ones too, and writes down what it got.
class LogWindow : public UiClassWindow {
public:
    LogWindow() { ++s_constructed; }
    // Logs the object's create count, so "destruct 1" means OnCreate ran exactly once on the
    // object being destroyed.
    ~LogWindow() { s_log.push_back("destruct " + std::to_string(creates)); }

    void OnFrameUpdate(const FrTimeStepRecord* s) override { Slot(0, W(s)); }
    void OnTimeStep(const FrTimeStepRecord* s) override { Slot(1, W(s)); }
    void OnBoxDraw(FrBoxRequest* r) override { Slot(2, W(r)); }
    void OnInputRecord(const FrCharMsg* r) override { Slot(3, W(r)); }
    void OnMayClose(uint32_t* veto) override { Slot(4, W(veto)); }
    void OnPaint(const FrPaintInfo* p) override { Slot(5, W(p)); }
    void OnCreate(const uintptr_t* create) override {
        ++creates;
        // The framed/unframed word shows whether `frame` was already set when OnCreate ran.
        Slot(6, " param " + std::to_string(*create) + (frame ? " framed" : " unframed"));
    }
    void Reserved7() override { Slot(7, ""); }
    void OnDestroy() override { Slot(8, ""); }
    void OnEnableChanged(int32_t e) override { Slot(9, W(e)); }
    void OnQueryInsets(float* i) override { Slot(10, W(i)); }
    void Reserved11(uintptr_t w) override { Slot(11, W(w)); }
    void Reserved12(uintptr_t w) override { Slot(12, W(w)); }
    void OnKeyAction(const FrKeyMsg* k) override { Slot(13, W(k)); }
    void OnKeyMapChanged() override { Slot(14, ""); }
    void OnUiScaleChanged(uintptr_t w) override { Slot(15, W(w)); }
    void OnMouseDown(const FrMouseMsg* m) override { Slot(16, W(m)); }
    void OnMouseEnterLeave(uint32_t w) override { Slot(17, W(w)); }
    void OnMouseMove(const FrMouseMsg* m) override { Slot(18, W(m)); }
    void OnMouseUp(const FrMouseMsg* m) override { Slot(19, W(m)); }
    void OnPostedEvent(const FrPostedRecord* p) override { Slot(20, W(p)); }
    void OnChildNotify(FrNotifyRecord* n) override { Slot(21, W(n)); }
    // The only slot that gets both arguments, logged as w then l.
    void OnOwnNotify(FrNotifyRecord* n, uintptr_t* r) override { Slot(22, W(n) + " l" + Hex(uintptr_t(r))); }
    void OnPlacementChanged(const FrMovedRecord* m) override { Slot(23, W(m)); }
    void OnBeforeRender(const float* s) override { Slot(24, W(s)); }
    void OnRenderContent(const FrRenderInfo* r) override { Slot(25, W(r)); }
    void OnShownChanged(int32_t w) override { Slot(26, W(w)); }
    void OnSizeChanged(const FrLaidOutRecord* r) override { Slot(27, W(r)); }
    void OnMeasure(const FrMeasureRecord* r) override { Slot(28, W(r)); }
    void OnTextDecoded(const FrDecodedText* d) override { Slot(29, W(d)); }
    void OnTimer(const FrTimerMsg* t) override { Slot(30, W(t)); }

    int creates = 0;
};

// A class that overrides nothing and has no destructor of its own.
class PlainWindow : public UiClassWindow {};

// The class's frame procedure: B below it, a control code of its own.
uintptr_t LogWindowProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    // On pre-create, B is written as the base procedure, so a frame made with this procedure gets
    // B beneath the class; the template never sees this code.
    if (m->code == kFrCodePreCreate.code) {
        *reinterpret_cast<FrCreateRecord*>(w)->base = B;
        return 0;
    }
    // A control code of the class, answered from its object's create count; a frame created once
    // answers 1.
    if (m->code == 70)
        return uintptr_t(UiCtlInstanceGetObject<LogWindow>(m)->creates);
    return UiCtlInstance<LogWindow>(m, w, l);
}

class UiCtlInstanceTest : public FrFixture {
protected:
    HFrame base = 0;  // a frame whose chain is B alone, for messages built by hand
    // The word the template keeps the object's address in; 0 while no object exists.
    uintptr_t slot = 0;

    void SetUp() override {
        FrFixture::SetUp();
        s_log.clear();
        s_constructed = 0;
        // Logs each message that reaches this hook as a "default" line with its code, w and l in
        // hex.
        s_behaviour[1].hook = [](const FrMessage* m, uintptr_t w, uintptr_t l) {
            s_log.push_back("default " + std::to_string(m->code) + " w" + Hex(w) + " l" + Hex(l));
        };
        // Creating this frame sends it messages that the hook logs, so the log is cleared again
        // afterwards.
        base = FrCreate(0, 0, 1, B, 0, nullptr);
        s_log.clear();
    }
    void TearDown() override {
        // An object a test left in its word goes the way code 11 takes it.
        if (slot)
            Deliver(kFrCodeDestroy.code, 0, 0);
        FrFixture::TearDown();
    }
    // The message as the chain hands it to the class's entry, above B.
    uintptr_t Deliver(uint32_t code, uintptr_t w, uintptr_t l) {
        // The word pointer is &slot, so the object each test creates is held by the fixture.
        FrMessage m = {base, code, &slot, 0, 0, 1};
        return UiCtlInstance<LogWindow>(&m, w, l);
    }
    // w carries the address of a local copy of param; OnCreate reads it, so Create(5) logs "param
    // 5".
    void Create(uintptr_t param) { Deliver(kFrCodeCreate.code, uintptr_t(&param), 0); }
};

// Which argument a slot receives.
enum Args { kW, kL, kBoth, kNone };

// Maps each code to the slot it must reach and to which argument that slot receives: 7 hands l to
// OnMayClose, 47 hands both to OnOwnNotify, and 63 hands nothing to OnKeyMapChanged.
const struct {
    uint32_t code;
    int slot;
    Args args;
} kSlotted[] = {
    {1, 2, kW},    {3, 3, kW},    {7, 4, kL},    {8, 5, kW},    {12, 9, kW},   {30, 13, kW},
    {34, 16, kW},  {35, 17, kW},  {42, 18, kW},  {44, 19, kW},  {46, 21, kW},  {47, 22, kBoth}, {48, 23, kW},
    {49, 25, kW},  {50, 26, kW},  {51, 27, kW},  {52, 28, kW},  {54, 29, kW},  {55, 30, kW},  {60, 0, kW},
    {61, 1, kW},   {63, 14, kNone}, {64, 15, kW}, {66, 20, kW},  {67, 24, kW},
};

TEST_F(UiCtlInstanceTest, EachCodeReachesItsSlotThenTheDefault) {
    Create(5);
    // The recording procedure below reads the notification record.
    FrNotifyRecord notify = {};
    uintptr_t result = 0;
    for (const auto& c : kSlotted) {
        SCOPED_TRACE(c.code);
        s_log.clear();
        bool notifies = c.code == kFrCodeChildNotify.code || c.code == kFrCodeOwnNotify.code;
        // Other codes get distinct values, so the log shows which of w and l a slot received: code
        // 12 gets w 0x100c and l 0x200c. Notification codes get real addresses instead.
        uintptr_t w = notifies ? uintptr_t(&notify) : 0x1000 + c.code;
        uintptr_t l = notifies ? uintptr_t(&result) : 0x2000 + c.code;
        // Even for kL the text starts " w" because W() formats whatever value it is given that
        // way.
        std::string args = c.args == kW ? " w" + Hex(w) : c.args == kL ? " w" + Hex(l)
                         : c.args == kBoth ? " w" + Hex(w) + " l" + Hex(l) : "";
        Deliver(c.code, w, l);
        // Exactly two lines, the class's slot first and then the default with both arguments
        // unchanged.
        EXPECT_EQ((std::vector<std::string>{"slot " + std::to_string(c.slot) + args,
                                            "default " + std::to_string(c.code) + " w" + Hex(w) + " l" + Hex(l)}),
                  s_log);
    }
}

// Insets as a class answers them, over a base that may answer too (as a
// library button does): the class's answer holds, sides it leaves are 0,
// and a class that keeps the default body leaves the base's answer.
struct InsetsAnswer {
    int sides = 0;  // how many sides the class writes, from the first
    float value = 0;
};
// Read by InsetsWindow at each query; each case below sets it.
InsetsAnswer s_classInsets;

class InsetsWindow : public UiClassWindow {
public:
    void OnQueryInsets(float* insets) override {
        s_log.push_back("class insets");
        // Writes the first `sides` entries as value, value+1, and so on; sides 0 leaves the buffer
        // untouched.
        for (int k = 0; k < s_classInsets.sides; ++k)
            insets[k] = s_classInsets.value + float(k);
    }
};

TEST_F(UiCtlInstanceTest, ClassInsetsHoldOverTheBase) {
    // Traced cases: with sides 2 and value 1 the class writes 1, 2 and the base would write 4
    // everywhere, yet the result is 1, 2, 0, 0; with sides 0 the class writes nothing and the
    // base's 4s remain.
    static const struct {
        const char* what;
        InsetsAnswer mine;
        bool baseAnswers;
        float expected[4];
    } kCases[] = {
        {"both answer", {4, 2}, true, {2, 3, 4, 5}},
        {"the class answers two sides", {2, 1}, true, {1, 2, 0, 0}},
        {"the class answers zeros", {4, 0}, true, {0, 1, 2, 3}},
        {"the class keeps the default", {0, 0}, true, {4, 4, 4, 4}},
        {"the base does not answer", {4, 7}, false, {7, 8, 9, 10}},
    };
    // The base writes 4 into all four sides only while `answer` is nonzero, which each case sets.
    s_behaviour[1].hook = [](const FrMessage* m, uintptr_t, uintptr_t l) {
        if (m->code != kFrCodeInsets.code)
            return;
        s_log.push_back("base insets");
        if (s_behaviour[1].answer)
            for (int k = 0; k < 4; ++k)
                reinterpret_cast<float*>(l)[k] = 4;
    };
    uintptr_t word = 0;
    uintptr_t param = 0;
    FrMessage m = {base, kFrCodeCreate.code, &word, 0, 0, 1};
    // The object is created directly in a local word, outside the fixture's `slot`, because the
    // class type differs.
    UiCtlInstance<InsetsWindow>(&m, uintptr_t(&param), 0);
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        s_classInsets = c.mine;
        s_behaviour[1].answer = c.baseAnswers ? 1 : 0;
        s_log.clear();
        // Zeroed every round, so any side no one answers reads 0.
        float insets[4] = {};
        m.code = kFrCodeInsets.code;
        UiCtlInstance<InsetsWindow>(&m, 0, uintptr_t(insets));
        // The chain below hears the query whatever the class answered.
        EXPECT_EQ((std::vector<std::string>{"class insets", "base insets"}), s_log);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c.expected[k], insets[k]) << "side " << k;
    }
    m.code = kFrCodeDestroy.code;
    // Destroy frees the object and must clear the local word.
    UiCtlInstance<InsetsWindow>(&m, 0, 0);
    EXPECT_EQ(0u, word);
}

TEST_F(UiCtlInstanceTest, CodesWithoutASlotOnlyPassOn) {
    Create(5);
    // Codes that no slot takes, including 70, the class's own control code, and 0x7FFFFFFF far
    // beyond any listed code.
    static const uint32_t kUnslotted[] = {0,  2,  5,  6,  10, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23,
                                          24, 25, 26, 27, 28, 29, 31, 32, 33, 36, 37, 38, 39, 40, 41, 43,
                                          45, 53, 56, 57, 58, 59, 62, 65, 68, 69, 70, 75, 0x7FFFFFFF};
    for (uint32_t code : kUnslotted) {
        SCOPED_TRACE(code);
        s_log.clear();
        // A sentinel answer; it must come back through the template for control codes and must not
        // appear for the rest.
        s_behaviour[1].answer = 0x55;
        uintptr_t answer = Deliver(code, 0x31, 0x32);
        EXPECT_EQ((std::vector<std::string>{"default " + std::to_string(code) + " w31 l32"}), s_log);
        // B answers control codes only, and its answer comes back through the template.
        EXPECT_EQ(code >= kFrFirstControlCode ? 0x55u : 0u, answer);
    }
}

TEST_F(UiCtlInstanceTest, NothingHappensWithoutAnObject) {
    // Before code 9 and after code 11 the word is empty.
    for (uint32_t code : {1u, 8u, 19u, 47u, 53u, 63u, 70u}) {
        SCOPED_TRACE(code);
        // With an empty word, every code returns 0.
        EXPECT_EQ(0u, Deliver(code, 1, 2));
    }
    // Not even a default line: without an object, nothing is passed down the chain.
    EXPECT_EQ(std::vector<std::string>{}, s_log);
    Create(3);
    // The word must return to 0 after destroy, so the same codes must again do nothing.
    Deliver(kFrCodeDestroy.code, 0, 0);
    EXPECT_EQ(0u, slot);
    s_log.clear();
    for (uint32_t code : {1u, 8u, 19u, 47u, 53u, 63u, 70u}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(0u, Deliver(code, 1, 2));
    }
    EXPECT_EQ(std::vector<std::string>{}, s_log);
}

TEST_F(UiCtlInstanceTest, CreateAndDestroyBracketTheObject) {
    Create(42);
    ASSERT_NE(0u, slot);
    auto* object = reinterpret_cast<LogWindow*>(slot);
    // The frame word is written before the class hears of its creation.
    EXPECT_EQ((std::vector<std::string>{"slot 6 param 42 framed"}), s_log);
    EXPECT_EQ(base, object->frame);
    s_log.clear();
    Deliver(kFrCodeDestroy.code, 0, 0);
    // OnDestroy runs before the destructor, and neither create nor destroy adds a default line.
    EXPECT_EQ((std::vector<std::string>{"slot 8", "destruct 1"}), s_log);
    EXPECT_EQ(0u, slot);
    // A recreated frame gets an object that starts afresh.
    s_log.clear();
    Create(43);
    // A second construction, and a create count of 1 rather than 2, show that the old object was
    // not reused.
    EXPECT_EQ(2, s_constructed);
    EXPECT_EQ(1, reinterpret_cast<LogWindow*>(slot)->creates);
    EXPECT_EQ((std::vector<std::string>{"slot 6 param 43 framed"}), s_log);
}

TEST_F(UiCtlInstanceTest, FramesCarryTheirObjectsThroughTheFramework) {
    // These go through FrCreate and LogWindowProc, so B is set by pre-create and 7 and 8 arrive as
    // the create parameters.
    HFrame a = FrCreate(0, 0, 2, LogWindowProc, 7, nullptr);
    HFrame b = FrCreate(0, 0, 3, LogWindowProc, 8, nullptr);
    EXPECT_EQ(2, s_constructed);
    // The class's control codes reach its own object.
    EXPECT_EQ(1u, FrSendMessage(a, 70, 0, 0));
    EXPECT_EQ(1u, FrSendMessage(b, 70, 0, 0));
    // The lines of creation and destruction (the frames also hear their
    // own created and destroyed notifications).
    auto lifeLines = [] {
        std::vector<std::string> kept;
        for (const std::string& line : s_log)
            if (line.rfind("slot 6", 0) == 0 || line.rfind("slot 8", 0) == 0 || line.rfind("destruct", 0) == 0)
                kept.push_back(line);
        return kept;
    };
    EXPECT_EQ((std::vector<std::string>{"slot 6 param 7 framed", "slot 6 param 8 framed"}), lifeLines());
    s_log.clear();
    // Destroying a alone must destroy exactly one object, with its OnDestroy before its
    // destructor.
    FrDestroy(a);
    std::vector<std::string> destroyed = lifeLines();
    EXPECT_EQ((std::vector<std::string>{"slot 8", "destruct 1"}), destroyed);
    // b is destroyed so that its object is freed before the fixture tears down; the fixture's own
    // word is untouched here.
    FrDestroy(b);
}

TEST_F(UiCtlInstanceTest, ClassWithoutDestructorIsFreed) {
    uintptr_t word = 0;
    uintptr_t param = 0;
    FrMessage m = {base, kFrCodeCreate.code, &word, 0, 0, 1};
    // PlainWindow keeps every default body, yet create must still set `frame`.
    UiCtlInstance<PlainWindow>(&m, uintptr_t(&param), 0);
    ASSERT_NE(0u, word);
    EXPECT_EQ(base, reinterpret_cast<PlainWindow*>(word)->frame);
    m.code = kFrCodeDestroy.code;
    UiCtlInstance<PlainWindow>(&m, 0, 0);
    EXPECT_EQ(0u, word);
    // The free call alone, for classes that tear themselves down.
    m.code = kFrCodeCreate.code;
    UiCtlInstance<PlainWindow>(&m, uintptr_t(&param), 0);
    // Free alone clears the word without a destroy message.
    UiCtlInstanceFree(&m);
    EXPECT_EQ(0u, word);
    // A second free on an empty word must leave it 0 and not end the process.
    UiCtlInstanceFree(&m);
    EXPECT_EQ(0u, word);
}

// The slot a virtual operation occupies in the class's table: the pointer
// to a virtual member holds one more than its byte offset in the table.
template <class F>
size_t SlotOf(F member) {
    // The two words of a pointer to member under the common C++ ABI: a function value and a
    // this-adjustment.
    struct {
        uintptr_t pointer;
        ptrdiff_t adjust;
    } raw;
    // Fails the build where a member pointer is not two words, since the layout read below would
    // then be wrong.
    static_assert(sizeof(raw) == sizeof(member));
    memcpy(&raw, &member, sizeof raw);
    // With 8-byte pointers, slot 10 sits at byte offset 80, the pointer holds 81, and (81 - 1) / 8
    // gives 10.
    return (raw.pointer - 1) / sizeof(void*);
}

TEST(UiClassWindow, OperationsKeepTheirSlots) {
    const struct {
        const char* name;
        size_t slot;
        size_t got;
    } kOrder[] = {
        {"OnFrameUpdate", 0, SlotOf(&UiClassWindow::OnFrameUpdate)},
        {"OnTimeStep", 1, SlotOf(&UiClassWindow::OnTimeStep)},
        {"OnBoxDraw", 2, SlotOf(&UiClassWindow::OnBoxDraw)},
        {"OnInputRecord", 3, SlotOf(&UiClassWindow::OnInputRecord)},
        {"OnMayClose", 4, SlotOf(&UiClassWindow::OnMayClose)},
        {"OnPaint", 5, SlotOf(&UiClassWindow::OnPaint)},
        {"OnCreate", 6, SlotOf(&UiClassWindow::OnCreate)},
        {"Reserved7", 7, SlotOf(&UiClassWindow::Reserved7)},
        {"OnDestroy", 8, SlotOf(&UiClassWindow::OnDestroy)},
        {"OnEnableChanged", 9, SlotOf(&UiClassWindow::OnEnableChanged)},
        {"OnQueryInsets", 10, SlotOf(&UiClassWindow::OnQueryInsets)},
        {"Reserved11", 11, SlotOf(&UiClassWindow::Reserved11)},
        {"Reserved12", 12, SlotOf(&UiClassWindow::Reserved12)},
        {"OnKeyAction", 13, SlotOf(&UiClassWindow::OnKeyAction)},
        {"OnKeyMapChanged", 14, SlotOf(&UiClassWindow::OnKeyMapChanged)},
        {"OnUiScaleChanged", 15, SlotOf(&UiClassWindow::OnUiScaleChanged)},
        {"OnMouseDown", 16, SlotOf(&UiClassWindow::OnMouseDown)},
        {"OnMouseEnterLeave", 17, SlotOf(&UiClassWindow::OnMouseEnterLeave)},
        {"OnMouseMove", 18, SlotOf(&UiClassWindow::OnMouseMove)},
        {"OnMouseUp", 19, SlotOf(&UiClassWindow::OnMouseUp)},
        {"OnPostedEvent", 20, SlotOf(&UiClassWindow::OnPostedEvent)},
        {"OnChildNotify", 21, SlotOf(&UiClassWindow::OnChildNotify)},
        {"OnOwnNotify", 22, SlotOf(&UiClassWindow::OnOwnNotify)},
        {"OnPlacementChanged", 23, SlotOf(&UiClassWindow::OnPlacementChanged)},
        {"OnBeforeRender", 24, SlotOf(&UiClassWindow::OnBeforeRender)},
        {"OnRenderContent", 25, SlotOf(&UiClassWindow::OnRenderContent)},
        {"OnShownChanged", 26, SlotOf(&UiClassWindow::OnShownChanged)},
        {"OnSizeChanged", 27, SlotOf(&UiClassWindow::OnSizeChanged)},
        {"OnMeasure", 28, SlotOf(&UiClassWindow::OnMeasure)},
        {"OnTextDecoded", 29, SlotOf(&UiClassWindow::OnTextDecoded)},
        {"OnTimer", 30, SlotOf(&UiClassWindow::OnTimer)},
    };
    // The table must name exactly as many operations as the class declares slots, so one added or
    // dropped breaks the build.
    static_assert(std::size(kOrder) == kUiClassSlotCount);
    for (const auto& c : kOrder) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.slot, c.got);
    }
    // The frame word follows the table pointer.
    PlainWindow probe;
    // `frame` sits at offset sizeof(void*), right after the table pointer.
    EXPECT_EQ(sizeof(void*),
              size_t(reinterpret_cast<const char*>(&probe.frame) - reinterpret_cast<const char*>(&probe)));
}

// Misuse ends the process with the template's source name and line.
TEST(UiCtlInstanceDeathTest, CreateOnAnOccupiedWord) {
    // A nonzero word means an object already exists, so create must end the process with code 1
    // instead of overwriting it.
    uintptr_t word = 1, param = 0;
    FrMessage m = {0, kFrCodeCreate.code, &word, 0, 0, 0};
    EXPECT_EXIT(UiCtlInstance<PlainWindow>(&m, uintptr_t(&param), 0), testing::ExitedWithCode(1),
                "\\.\\./Ui/Controls/UiCtlInstance\\(90\\)");
}

TEST(UiCtlInstanceDeathTest, ObjectOfAMessageWithoutAWord) {
    // A message with no word pointer at all; getting the object must end the process, naming the
    // template's source and line.
    FrMessage m = {0, 70, nullptr, 0, 0, 0};
    EXPECT_EXIT(UiCtlInstanceGetObject<PlainWindow>(&m), testing::ExitedWithCode(1),
                "\\.\\./Ui/Controls/UiCtlInstance\\(109\\)");
}

TEST(UiCtlInstanceDeathTest, ObjectOfAnEmptyWord) {
    uintptr_t word = 0;
    // A word that exists but is 0 ends the process at a different line of the template.
    FrMessage m = {0, 70, &word, 0, 0, 0};
    EXPECT_EXIT(UiCtlInstanceGetObject<PlainWindow>(&m), testing::ExitedWithCode(1),
                "\\.\\./Ui/Controls/UiCtlInstance\\(111\\)");
}

}  // namespace
