#include "UiOptionsTestSupport.h"
#include "FrKey.h"
#include "Param.h"

namespace {

struct NetWait : UiOptionsFixture {
    void TearDown() override {
        ParamSetFlag(7, 0);
        UiOptionsFixture::TearDown();
    }
    static HFrame Open() { return FrCreate(0, 0, 8, UiNetWaitProc, 0, nullptr); }
};

}  // namespace

// The dialog shows only once the request has run for
// three seconds, at once with switch flag 7.
TEST_F(NetWait, ShowsAfterThreeSeconds) {
    static const struct {
        uint32_t flag;
        uint32_t firstMs;
        bool shownAfterFirst;
    } kCases[] = {{0, 2900, false}, {0, 3000, true}, {1, 16, true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << "flag " << c.flag << ", " << c.firstMs << " ms");
        ParamSetFlag(7, c.flag);
        HFrame dialog = Open();
        EXPECT_FALSE(FrIsShown(dialog));
        Draw(c.firstMs);
        EXPECT_EQ(c.shownAfterFirst, bool(FrIsShown(dialog)));
        Draw(1000);
        EXPECT_TRUE(FrIsShown(dialog));
        FrDestroy(dialog);
    }
}

// A request that ends within three seconds never shows the dialog.
TEST_F(NetWait, QuickRequestNeverShows) {
    HFrame dialog = Open();
    Draw(1000);
    Draw(1900);
    EXPECT_FALSE(FrIsShown(dialog));
    FrDestroy(dialog);
    Draw(2000);
    EXPECT_FALSE(FrIsValid(dialog) && FrIsShown(dialog));
}
