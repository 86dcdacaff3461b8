#include "GrDdi.h"
#include "GrMatConst.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The lines logged while the reader is open.
class LogLines {
public:
    LogLines() : m_reader(LogReaderOpen(0)) {}
    ~LogLines() { LogReaderClose(m_reader); }
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> lines;
        int level = 0;
        while (const wchar_t* line = LogReaderNext(m_reader, &level))
            lines.push_back(line);
        return lines;
    }

private:
    LogReader* m_reader;
};

// Each test uses names of its own: the registry lives for the process.
TEST(GrMatConst, AConflictingCountIsLoggedEachTimeAndTheSmallerKept) {
    LogLines log;
    const uint32_t index = GrMatConstRegister("waterFresnel", 1);
    EXPECT_EQ(index, GrMatConstRegister("waterFresnel", 4));
    std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"Constant waterFresnel already specified as 1 registers not 4."));

    // The count stayed 1: the same conflict is reported again.
    EXPECT_EQ(index, GrMatConstRegister("waterFresnel", 4));
    lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"already specified as 1 registers not 4."));

    // The same count is quiet.
    EXPECT_EQ(index, GrMatConstFind("waterFresnel"));
    EXPECT_TRUE(log.Take().empty());
}

TEST(GrMatConst, ASmallerCountReplacesTheStoredOne) {
    LogLines log;
    const uint32_t index = GrMatConstRegister("skyHazeScale", 3);
    EXPECT_EQ(index, GrMatConstRegister("skyHazeScale", 2));
    EXPECT_EQ(index, GrMatConstRegister("skyHazeScale", 3));
    const std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"Constant skyHazeScale already specified as 3 registers not 2."));
    EXPECT_NE(std::wstring::npos, lines[1].find(L"Constant skyHazeScale already specified as 2 registers not 3."));
}

TEST(GrMatConst, IndicesAreHandedOutInOrderAndNamesCompareWithCase) {
    const uint32_t lower = GrMatConstFind("lightambient");
    const uint32_t upper = GrMatConstFind("lightAmbient");
    const uint32_t other = GrMatConstFind("LIGHTAMBIENT");
    EXPECT_EQ(lower + 1, upper);
    EXPECT_EQ(upper + 1, other);
    EXPECT_STREQ("lightambient", GrMatConstGetName(lower));
    EXPECT_STREQ("lightAmbient", GrMatConstGetName(upper));
    EXPECT_STREQ("LIGHTAMBIENT", GrMatConstGetName(other));
    EXPECT_EQ(upper, GrMatConstFind("lightAmbient"));
}

TEST(GrMatConst, AnIndexNeverGivenOutHasAnEmptyName) {
    const uint32_t last = GrMatConstFind("waterAbsorption");
    EXPECT_STREQ("", GrMatConstGetName(last + 1));
    EXPECT_STREQ("", GrMatConstGetName(0xffffffffu));
}

TEST(GrMatConst, TheBackEndSlotsAreTheRegistry) {
    const GrDdiCallbacks* callbacks = GrDdiGetCallbacks();
    const uint32_t index = callbacks->matConstRegister("fogColorSlot", 2);
    EXPECT_EQ(index, GrMatConstRegister("fogColorSlot", 2));
    EXPECT_STREQ("fogColorSlot", callbacks->matConstGetName(index));
}

// In a process of its own, where nothing was registered before.
void FirstRegistration() {
    const uint32_t first = GrMatConstRegister("firstEver", 1);
    const uint32_t again = GrMatConstFind("firstEver");
    const uint32_t next = GrMatConstFind("secondEver");
    fprintf(stderr, "indices %u %u %u\n", first, again, next);
    exit(first == 0 && again == 0 && next == 1 ? 0 : 2);
}

TEST(GrMatConstDeathTest, TheFirstNameGetsIndexZeroOnce) {
    EXPECT_EXIT(FirstRegistration(), testing::ExitedWithCode(0), "indices 0 0 1");
}

}  // namespace
