#include "TestChild.h"
#include <gtest/gtest.h>
#include <cstdio>

namespace {

// CI reads the closing line of every test executable: "N passed, N failed".
class CountLine : public testing::EmptyTestEventListener {
    void OnTestProgramEnd(const testing::UnitTest& unit) override {
        printf("%d passed, %d failed", unit.successful_test_count(), unit.failed_test_count());
        if (unit.skipped_test_count())
            printf(", %d skipped", unit.skipped_test_count());
        printf("\n");
        fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int result = 0;
    if (TestChildDispatch(argc, argv, &result))
        return result;
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new CountLine);
    return RUN_ALL_TESTS();
}
