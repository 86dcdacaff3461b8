/*
 * Tests the process-wide material constant registry: how it hands out indices, how it compares
 * names, how it logs count conflicts, and that the back end's callback table reaches the same
 * registry. LogLines captures what the registry logs during a test, and each Take call drains the
 * lines gathered so far. Fresh gives each test names the registry has not seen, because
 * registrations outlive a test. The first-registration check runs in a death test and reports
 * through its exit code and a line on stderr.
 */
#include "GrDdi.h"
#include "GrMatConst.h"
#include "Log.h"
#include <gtest/gtest.h>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <string>
#include <vector>

namespace {

// The lines logged while the reader is open.
class LogLines {
public:
    LogLines() : m_reader(LogReaderOpen(0)) {}
    ~LogLines() { LogReaderClose(m_reader); }
    // Each call returns only the lines logged since the previous call, so the checks after the
    // second conflict see just one new line.
    std::vector<std::wstring> Take() {
        std::vector<std::wstring> lines;
        int level = 0;
        // Reading stops when LogReaderNext returns null; the level it reports is ignored.
        while (const wchar_t* line = LogReaderNext(m_reader, &level))
            lines.push_back(line);
        return lines;
    }

private:
    LogReader* m_reader;
};

// The registry lives for the process: a test repeated or run after
// another gets fresh names, the base name the first time.
std::string Fresh(const char* base) {
    static std::vector<std::string> used;
    std::string name = base;
    // Example: the first Fresh("waterFresnel") returns "waterFresnel", the second "waterFresnel1"
    // and the third "waterFresnel2".
    for (int n = 1; std::find(used.begin(), used.end(), name) != used.end(); ++n)
        name = base + std::to_string(n);
    used.push_back(name);
    return name;
}

// Widens each byte on its own, so only ASCII names compare correctly against the wide log text.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

TEST(GrMatConst, AConflictingCountIsLoggedEachTimeAndTheSmallerKept) {
    const std::string name = Fresh("waterFresnel");
    LogLines log;
    const uint32_t index = GrMatConstRegister(name.c_str(), 1);
    EXPECT_EQ(index, GrMatConstRegister(name.c_str(), 4));
    std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"Constant " + Wide(name) + L" already specified as 1 registers not 4."));

    // The count stayed 1: the same conflict is reported again.
    EXPECT_EQ(index, GrMatConstRegister(name.c_str(), 4));
    lines = log.Take();
    ASSERT_EQ(1u, lines.size());
    EXPECT_NE(std::wstring::npos, lines[0].find(L"already specified as 1 registers not 4."));

    // The same count is quiet.
    EXPECT_EQ(index, GrMatConstFind(name.c_str()));
    EXPECT_TRUE(log.Take().empty());
}

TEST(GrMatConst, ASmallerCountReplacesTheStoredOne) {
    const std::string name = Fresh("skyHazeScale");
    LogLines log;
    const uint32_t index = GrMatConstRegister(name.c_str(), 3);
    EXPECT_EQ(index, GrMatConstRegister(name.c_str(), 2));
    // Trace: 3 is stored; 2 conflicts and replaces it, logging "3 not 2"; then 3 conflicts with
    // the stored 2, logging "2 not 3".
    EXPECT_EQ(index, GrMatConstRegister(name.c_str(), 3));
    const std::vector<std::wstring> lines = log.Take();
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::wstring::npos,
              lines[0].find(L"Constant " + Wide(name) + L" already specified as 3 registers not 2."));
    EXPECT_NE(std::wstring::npos,
              lines[1].find(L"Constant " + Wide(name) + L" already specified as 2 registers not 3."));
}

TEST(GrMatConst, IndicesAreHandedOutInOrderAndNamesCompareWithCase) {
    const std::string a = Fresh("lightambient"), b = Fresh("lightAmbient"), c = Fresh("LIGHTAMBIENT");
    // Looking up an unseen name registers it, so three names that differ only in case get three
    // consecutive indices.
    const uint32_t lower = GrMatConstFind(a.c_str());
    const uint32_t upper = GrMatConstFind(b.c_str());
    const uint32_t other = GrMatConstFind(c.c_str());
    EXPECT_EQ(lower + 1, upper);
    EXPECT_EQ(upper + 1, other);
    EXPECT_EQ(a, GrMatConstGetName(lower));
    EXPECT_EQ(b, GrMatConstGetName(upper));
    EXPECT_EQ(c, GrMatConstGetName(other));
    EXPECT_EQ(upper, GrMatConstFind(b.c_str()));
}

TEST(GrMatConst, AnIndexNeverGivenOutHasAnEmptyName) {
    const uint32_t last = GrMatConstFind(Fresh("waterAbsorption").c_str());
    // Indices past the newest registration, up to 0xffffffff, give an empty name rather than
    // failing.
    EXPECT_STREQ("", GrMatConstGetName(last + 1));
    EXPECT_STREQ("", GrMatConstGetName(0xffffffffu));
}

TEST(GrMatConst, TheBackEndSlotsAreTheRegistry) {
    const GrDdiCallbacks* callbacks = GrDdiGetCallbacks();
    const std::string name = Fresh("fogColorSlot");
    // Registering through the callback table and then directly returns the same index, so both
    // paths share one registry.
    const uint32_t index = callbacks->matConstRegister(name.c_str(), 2);
    EXPECT_EQ(index, GrMatConstRegister(name.c_str(), 2));
    EXPECT_EQ(name, callbacks->matConstGetName(index));
}

// In a process of its own, where nothing was registered before.
void FirstRegistration() {
    const uint32_t first = GrMatConstRegister("firstEver", 1);
    const uint32_t again = GrMatConstFind("firstEver");
    const uint32_t next = GrMatConstFind("secondEver");
    fprintf(stderr, "indices %u %u %u\n", first, again, next);
    // Exits with 0 only when the indices are 0, 0 and 1; the stderr line is what EXPECT_EXIT
    // matches.
    exit(first == 0 && again == 0 && next == 1 ? 0 : 2);
}

TEST(GrMatConstDeathTest, TheFirstNameGetsIndexZeroOnce) {
    EXPECT_EXIT(FirstRegistration(), testing::ExitedWithCode(0), "indices 0 0 1");
}

}  // namespace
