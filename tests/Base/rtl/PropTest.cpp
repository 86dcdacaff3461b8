#include "Prop.h"
#include "ExeTime.h"
#include "CrashFolder.h"
#include "TestChild.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include <thread>

// Slots no module of the client registers, so the tests can own them.
namespace {

std::string s_log;
int s_objects[kPropSlotCount];

void* Make4() {
    s_log += "c4";
    return &s_objects[4];
}
void* Make7() {
    // Runs with the new set current: sees slot 4 made just before, and the
    // set's interactive flag.
    s_log += PropGet(4) == &s_objects[4] ? "c7" : "c7?";
    s_log += PropIsInteractive() ? "i" : "n";
    return &s_objects[7];
}
void* Make13() {
    s_log += "c13";
    return nullptr;  // a slot left empty: its destroy function is not called
}
void Destroy(void* object) {
    s_log += "d" + std::to_string(static_cast<int*>(object) - s_objects);
    EXPECT_EQ(object, PropGet(uint32_t(static_cast<int*>(object) - s_objects)));  // its set is current
}

struct PropFixture : testing::Test {
    void SetUp() override {
        s_log.clear();
        PropRegisterCreate(4, Make4);
        PropRegisterCreate(7, Make7);
        PropRegisterCreate(13, Make13);
        for (uint32_t slot : {4u, 7u, 13u})
            PropRegisterDestroy(slot, Destroy);
    }
    void TearDown() override {
        for (uint32_t slot : {4u, 7u, 13u}) {
            PropRegisterCreate(slot, nullptr);
            PropRegisterDestroy(slot, nullptr);
        }
        ExeThreadSetSlots(nullptr);
    }
};

}  // namespace

TEST_F(PropFixture, CreateInSlotOrderDestroyInReverse) {
    int outer;
    ExeThreadSetSlots(&outer);  // whatever was current comes back
    PropContext* context = PropContextCreate(0);
    EXPECT_EQ(&outer, ExeThreadGetSlots());
    EXPECT_EQ("c4c7nc13", s_log);  // flags 0: not interactive

    ExeThreadSetSlots(context);
    EXPECT_EQ(&s_objects[4], PropGet(4));
    EXPECT_EQ(&s_objects[7], PropGet(7));
    EXPECT_EQ(nullptr, PropGet(13));
    EXPECT_EQ(nullptr, PropGet(20));
    EXPECT_FALSE(PropIsInteractive());
    ExeThreadSetSlots(&outer);

    s_log.clear();
    PropContextDestroy(context);
    EXPECT_EQ("d7d4", s_log);
    EXPECT_EQ(&outer, ExeThreadGetSlots());
}

TEST_F(PropFixture, FlagsInteractiveAndEmpty) {
    PropContext* interactive = PropContextCreate(kPropInteractive);
    EXPECT_EQ("c4c7ic13", s_log);
    s_log.clear();
    PropContext* empty = PropContextCreate(kPropNoCreate);
    EXPECT_EQ("", s_log);
    ExeThreadSetSlots(empty);
    for (uint32_t slot = 0; slot < kPropSlotCount; ++slot)
        EXPECT_EQ(nullptr, PropGet(slot)) << slot;
    EXPECT_FALSE(PropIsInteractive());
    // Destroying the current set leaves the thread with none.
    PropContextDestroy(empty);
    EXPECT_EQ("", s_log);  // no destroy function for null slots
    EXPECT_EQ(nullptr, ExeThreadGetSlots());
    PropContextDestroy(interactive);
    EXPECT_EQ("d7d4", s_log);
}

TEST_F(PropFixture, DefaultSetAndNoSlots) {
    // A thread without a set reads the default set: empty in the slots
    // the client leaves unregistered, and interactive.
    std::thread([] {
        EXPECT_EQ(nullptr, ExeThreadGetSlots());
        for (uint32_t slot = 1; slot < kPropSlotCount; ++slot)
            EXPECT_EQ(nullptr, PropGet(slot)) << slot;
        EXPECT_TRUE(PropIsInteractive());
        PropSet(20, &s_objects[20]);  // into the default set
    }).join();
    EXPECT_EQ(&s_objects[20], PropGet(20));  // shared by every thread without a set
    PropContext* context = PropContextCreate(kPropNoCreate);
    ExeThreadSetSlots(context);
    EXPECT_EQ(nullptr, PropGet(20));  // the current set is per thread
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(context);
    PropSet(20, nullptr);

    ExeThreadSetSlots(PropNoSlots());
    EXPECT_EQ(nullptr, PropGet(0));
    EXPECT_FALSE(PropIsInteractive());
    EXPECT_EXIT(PropSet(20, &s_objects[20]), testing::ExitedWithCode(1), "Prop\\.cpp");
    ExeThreadSetSlots(nullptr);
}

TEST_F(PropFixture, MisuseAsserts) {
    EXPECT_EXIT(PropGet(kPropSlotCount), testing::ExitedWithCode(1), "Prop\\.cpp");
    EXPECT_EXIT(PropRegisterCreate(kPropSlotCount, Make4), testing::ExitedWithCode(1), "Prop\\.cpp");
}

// At exit the default set's objects are destroyed; a set left current is a
// bug and asserts.
TEST_CHILD(PropDefaultSetAtExit) {
    PropRegisterDestroy(21, [](void* object) { ExitProcess(*static_cast<int*>(object)); });
    static int code = 42;
    PropSet(21, &code);
    return 0;
}

TEST_CHILD(PropSetLeftCurrentAtExit) {
    CrashFolderUse();
    ExeThreadSetSlots(PropContextCreate(kPropNoCreate));
    return 0;
}

TEST(Prop, ProcessExit) {
    EXPECT_EQ(42u, TestRunChild("PropDefaultSetAtExit"));
    EXPECT_EQ(1u, TestRunChild("PropSetLeftCurrentAtExit"));
}
