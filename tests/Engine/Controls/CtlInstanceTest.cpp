/*
 * Tests CtlInstanceProc<T>, which ties an object of class T to a frame through the message's slot
 * word. Creating a frame runs T's static first-use and pre-create hooks, constructs the object,
 * fills the slot, then calls OnCreate and BuildLayout. Destruction deletes the object and zeroes
 * the slot, while other codes go to named hooks or to OnMessage. TestWindow logs each hook to
 * s_log and counts the static ones in globals that SetUp resets. Tests either create frames
 * through FrCreate, where base procedure B answers first, or call the procedure directly with a
 * local slot.
 */
#include "CtlInstance.h"
#include "CtlTestFrames.h"
#include "FrCodes.h"
#include <string>
#include <vector>

namespace {

using namespace CtlTest;

// Globals outlive each object, so tests can read them after destruction; SetUp resets every one.
std::vector<std::string> s_log;
int s_firstUse = 0;
int s_preCreate = 0;
int s_lastFrame = 0;
bool s_buildColumn = false;
bool s_overrideMeasure = false;
Vec2 s_seenSize = {0, 0};

void Log(const std::string& line) { s_log.push_back(line); }

// A class window that writes down what reaches it. Its base procedure is
// test procedure B, so that the tests see what passes on.
class TestWindow : public CtlWindow {
public:
    TestWindow() { Log("construct"); }
    ~TestWindow() override { Log("destruct"); }
    void BuildLayout(Ui::CLayout* built) override {
        // Logs bound only when the layout handed in is the object's own and already bound to its
        // frame, so binding comes before BuildLayout.
        Log(std::string("build ") + (built == &layout && layout.Frame() == frame ? "bound" : "unbound"));
        if (!s_buildColumn)
            return;
        // With s_buildColumn set, builds a column holding children 1 and 2 at edge 3.
        built->BeginGroup(3, 3, 0);
        built->AddGroupFrame(1, 3, 0, 1);
        built->AddGroupFrame(2, 3, 0, 1);
        built->EndGroup();
    }
    static void OnPreCreate(FrCreateRecord* record) {
        ++s_preCreate;
        *record->base = B;
    }
    static void OnFirstUse() { ++s_firstUse; }
    static void OnLastFrame() { ++s_lastFrame; }
    // wparam points at the creation data; the direct calls below pass frame 0, so they log
    // unframed.
    void OnCreate(uintptr_t wparam) {
        Log("create " + std::to_string(*reinterpret_cast<const uintptr_t*>(wparam)) +
            (frame ? " framed" : " unframed"));
    }
    void OnMeasure(const FrMeasureRecord* record) {
        // Records the size as it arrives, which is the next handler's answer, then overrides it or
        // lets the layout measure.
        s_seenSize = *record->size;
        if (s_overrideMeasure)
            *record->size = {70, 80};
        else
            FrLayoutMeasure(record);
    }
    void OnEnable(int32_t enable) { Log("enable " + std::to_string(enable)); }
    void OnKeyDown(const FrKeyMsg* key) { Log("key " + std::to_string(key->code)); }
    void OnInsets(float* insets) { Log("insets"); }
    void OnPaint(const FrPaintInfo* paint) { Log("paint " + std::to_string(paint->layers)); }
    void OnTimer(const FrTimerMsg* timer) { Log("timer"); }
    void OnMessage(const FrMessage* m, uintptr_t w, uintptr_t l) {
        Log("message " + std::to_string(m->code) + " " + std::to_string(w) + " " + std::to_string(l));
    }
};

class CtlInstance : public CtlFrames {
protected:
    void SetUp() override {
        CtlFrames::SetUp();
        s_log.clear();
        s_firstUse = s_preCreate = s_lastFrame = 0;
        s_buildColumn = s_overrideMeasure = false;
        s_seenSize = {0, 0};
    }
    HFrame MakeWindow(uintptr_t userData = 0) {
        // A top-level frame run by the instantiated procedure, with userData as creation data.
        return FrCreate(0, 0, 5, CtlInstanceProc<TestWindow>, userData, nullptr);
    }
    // A message to the procedure itself, as the chain would deliver it.
    static FrMessage Message(uint32_t code, uintptr_t* slot) { return {0, code, slot, 0, 0, 0}; }
};

using CtlInstanceDeathTest = CtlInstance;

TEST_F(CtlInstance, CreateStoresTheObjectThenCallsOnCreateAndBuildLayout) {
    HFrame f = MakeWindow(42);
    // Code 10 follows the chain's creation and goes to the message hook.
    EXPECT_EQ((std::vector<std::string>{"construct", "create 42 framed", "build bound", "message 10 0 0"}), s_log);
    // First use counts once per class: the second window below leaves it at 1 while the pre-create
    // count reaches 2.
    EXPECT_EQ(1, s_firstUse);
    EXPECT_EQ(1, s_preCreate);
    // The class named B as its base, which got code 9 first.
    ASSERT_FALSE(CallsWith(kFrCodeCreate.code).empty());
    EXPECT_EQ('B', CallsWith(kFrCodeCreate.code)[0].proc);
    MakeWindow();
    EXPECT_EQ(1, s_firstUse);
    EXPECT_EQ(2, s_preCreate);
    s_log.clear();
    FrDestroy(f);
    // Destroy reaches only the destructor; no other hook logs.
    EXPECT_EQ((std::vector<std::string>{"destruct"}), s_log);
}

TEST_F(CtlInstance, DestroyClearsTheSlotAndLastFrameReachesTheClass) {
    uintptr_t slot = 0;
    uintptr_t initial = 7;
    FrMessage m = Message(kFrCodeCreate.code, &slot);
    // The creation data goes by address in wparam.
    CtlInstanceProc<TestWindow>(&m, uintptr_t(&initial), 0);
    EXPECT_NE(0u, slot);
    m.code = kFrCodeDestroy.code;
    CtlInstanceProc<TestWindow>(&m, 0, 0);
    // Destroy zeroes the slot, so the object is no longer reachable through it.
    EXPECT_EQ(0u, slot);
    EXPECT_EQ((std::vector<std::string>{"construct", "create 7 unframed", "build bound", "destruct"}), s_log);
    FrMessage last = {0, 6, nullptr, 0, 0, 0};
    // Code 6 with no slot reaches the class-wide OnLastFrame hook, so no object is needed for it.
    CtlInstanceProc<TestWindow>(&last, 0, 0);
    EXPECT_EQ(1, s_lastFrame);
}

TEST_F(CtlInstance, TableCodesReachTheirHooksAndOthersTheMessageHook) {
    uintptr_t slot = 0;
    uintptr_t initial = 0;
    FrMessage m = Message(kFrCodeCreate.code, &slot);
    CtlInstanceProc<TestWindow>(&m, uintptr_t(&initial), 0);
    FrKeyMsg key = {22, 0, 0};
    FrPaintInfo paint = {};
    paint.layers = 0x40;
    float insets[4] = {};
    // Codes 12, 30, 19, 8 and 55 have hooks of their own; 2, 31, 53 and 62 fall to OnMessage,
    // which logs the code and both parameters.
    static const struct {
        uint32_t code;
        const char* line;
    } kCases[] = {
        {12, "enable 0"}, {30, "key 22"}, {19, "insets"}, {8, "paint 64"}, {55, "timer"},
        {2, "message 2 0 0"}, {31, "message 31 0 0"}, {53, "message 53 0 0"}, {62, "message 62 0 0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        s_log.clear();
        m.code = c.code;
        uintptr_t w = 0, l = 0;
        // Each hook reads its record through a pointer, in wparam for keys and paint and in lparam
        // for insets.
        if (c.code == 30)
            w = uintptr_t(&key);
        if (c.code == 8)
            w = uintptr_t(&paint);
        if (c.code == 19)
            l = uintptr_t(insets);
        CtlInstanceProc<TestWindow>(&m, w, l);
        EXPECT_EQ(std::vector<std::string>{c.line}, s_log);
    }
    m.code = kFrCodeDestroy.code;
    // Destroyed at the end so the object made by the direct create is deleted.
    CtlInstanceProc<TestWindow>(&m, 0, 0);
}

TEST_F(CtlInstance, ControlCodeReachesTheMessageHookThenTheNextHandler) {
    HFrame f = MakeWindow();
    // B's answer 99 becomes FrSendMessage's result, so the message hook does not replace what the
    // next handler returns.
    s_behaviour[1].answer = 99;
    s_log.clear();
    s_calls.clear();
    EXPECT_EQ(99u, FrSendMessage(f, 75, 0x1234, 0x5678));
    // 0x1234 and 0x5678 appear in decimal as 4660 and 22136.
    EXPECT_EQ((std::vector<std::string>{"message 75 4660 22136"}), s_log);
    std::vector<Call> calls = CallsWith(75);
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ('B', calls[0].proc);
    EXPECT_EQ(0x1234u, calls[0].wparam);
    EXPECT_EQ(0x5678u, calls[0].lparam);
}

TEST_F(CtlInstance, MeasureHearsTheNextHandlerFirst) {
    HFrame f = MakeWindow();
    // B writes 11 x 12 into the measure record; the class sees that as s_seenSize, which shows B
    // ran first.
    s_behaviour[1].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
        if (m->code == kFrCodeMeasure.code)
            *reinterpret_cast<const FrMeasureRecord*>(w)->size = {11, 12};
    };
    // Without layout nodes the framework's answer stands.
    Vec2 size;
    FrMeasure(&size, f, {300, 300});
    EXPECT_EQ(11.0f, s_seenSize.x);
    EXPECT_EQ(12.0f, s_seenSize.y);
    EXPECT_EQ(11.0f, size.x);
    EXPECT_EQ(12.0f, size.y);
    // The class has the last word.
    s_overrideMeasure = true;
    FrInvalidateSize(f);
    FrMeasure(&size, f, {300, 300});
    EXPECT_EQ(11.0f, s_seenSize.x);
    // With the override on, the class still saw B's 11, but its 70 x 80 is the result.
    EXPECT_EQ(70.0f, size.x);
    EXPECT_EQ(80.0f, size.y);
}

TEST_F(CtlInstance, LaidOutArrangesTheLayoutInTheRecordsFrameRect) {
    s_buildColumn = true;
    HFrame f = MakeWindow();
    HFrame a = Child(f, 1, {50, 20});
    HFrame b = Child(f, 2, {60, 30});
    // The base gives the window insets: the frame rect runs from {-10, -5}.
    s_behaviour[1].hook = [](const FrMessage* m, uintptr_t, uintptr_t l) {
        if (m->code == kFrCodeInsets.code) {
            auto* insets = reinterpret_cast<float*>(l);
            insets[0] = 10;
            insets[1] = 5;
        }
    };
    FrSetRect(f, {100, 100}, {200, 100});
    FrLayoutAll();
    // The 200 x 100 rect shifted by {-10, -5} runs y from -5 to 95, so a takes 75..95 at the top
    // and b the 30 below it, across x -10..190.
    ExpectRect({-10, 75, 190, 95}, Placed(a));
    ExpectRect({-10, 45, 190, 75}, Placed(b));
    // Measured by the layout: the widest member and the heights added,
    // to which the framework adds the insets.
    Vec2 size;
    FrMeasure(&size, f, {0, 0});
    EXPECT_FLOAT_EQ(60 + 10, size.x);
    EXPECT_FLOAT_EQ(20 + 30 + 5, size.y);
}

TEST_F(CtlInstanceDeathTest, MisuseAsserts) {
    uintptr_t slot = 0;
    FrPaintInfo paint = {};
    FrMessage m = Message(kFrCodePaint.code, &slot);
    // A table code and a message-hook code without an object.
    EXPECT_EXIT(CtlInstanceProc<TestWindow>(&m, uintptr_t(&paint), 0), testing::ExitedWithCode(1), "CtlInstance");
    m.code = 75;
    EXPECT_EXIT(CtlInstanceProc<TestWindow>(&m, 0, 0), testing::ExitedWithCode(1), "CtlInstance");
    m.code = kFrCodeDestroy.code;
    EXPECT_EXIT(CtlInstanceProc<TestWindow>(&m, 0, 0), testing::ExitedWithCode(1), "CtlInstance");
    // Creation on an occupied slot.
    uintptr_t initial = 0;
    // A nonzero slot counts as occupied.
    slot = 1;
    m.code = kFrCodeCreate.code;
    EXPECT_EXIT(CtlInstanceProc<TestWindow>(&m, uintptr_t(&initial), 0), testing::ExitedWithCode(1), "CtlInstance");
}

}  // namespace
