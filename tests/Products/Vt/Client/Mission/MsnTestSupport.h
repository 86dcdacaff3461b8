#pragma once
#include "ExeTime.h"
#include "Log.h"
#include "Prop.h"
#include "Time.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

// Collects the level-2 log lines while a test runs, in a property set of
// its own whose clock stands still until the test moves it.
class MsnTest : public testing::Test {
protected:
    static inline std::vector<std::wstring> lines;

    static void Collect(int level, const wchar_t* text) {
        if (level == 2)
            lines.push_back(text);
    }
    void SetUp() override {
        saved_ = ExeThreadGetSlots();
        props_ = PropContextCreate(kPropInteractive);
        ExeThreadSetSlots(props_);
        TimeUseContextClock();
        TimeOverrideSet(1000, 126227808000000000ull);
        lines.clear();
        LogAddSink(Collect);
    }
    void TearDown() override {
        LogRemoveSink(Collect);
        TimeUseRealClock();
        ExeThreadSetSlots(saved_);
        PropContextDestroy(props_);
    }
    // Exactly one line was logged since the last call, naming function.
    void ExpectOneLine(const wchar_t* function) {
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ(0u, lines[0].find(function)) << std::string(lines[0].begin(), lines[0].end());
        lines.clear();
    }

    void* saved_ = nullptr;
    PropContext* props_ = nullptr;
};
