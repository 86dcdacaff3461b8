#pragma once
#include "../Frame/FrInputTest.h"
#include "FrCodes.h"
#include <map>

// The framework on a bare context with a 1280 x 960 screen (FrInput), and
// children made with procedure X that answer code 52 with the size the test
// gives them and note the available size of their last measuring.
namespace CtlTest {

using namespace FrTest;

inline std::map<HFrame, Vec2> s_measure;
inline std::map<HFrame, Vec2> s_available;

class CtlFrames : public FrInput {
protected:
    void SetUp() override {
        FrInput::SetUp();
        s_measure.clear();
        s_available.clear();
        s_behaviour[6].hook = [](const FrMessage* m, uintptr_t w, uintptr_t) {
            if (m->code != kFrCodeMeasure.code)
                return;
            auto* record = reinterpret_cast<const FrMeasureRecord*>(w);
            s_available[m->frame] = Vec2{record->availableWidth, record->availableHeight};
            *record->size = s_measure[m->frame];
        };
    }
    static HFrame Child(HFrame parent, int32_t id, Vec2 size, uint32_t style = 0) {
        HFrame f = FrCreate(parent, style, id, X, 0, nullptr);
        s_measure[f] = size;
        return f;
    }
    // Where the frame was put: its placement, anchored left and bottom, as
    // {x0, y0, x1, y1} in the parent's client rect.
    static FrRect Placed(HFrame f) {
        FrPlacement p;
        FrGetPlacement(f, &p);
        EXPECT_EQ(kFrAnchorLeft | kFrAnchorBottom, p.flags);
        return {p.e1, p.e2, p.e3, p.e4};
    }
};

inline void ExpectRect(const FrRect& want, const FrRect& got) {
    EXPECT_FLOAT_EQ(want.x0, got.x0);
    EXPECT_FLOAT_EQ(want.y0, got.y0);
    EXPECT_FLOAT_EQ(want.x1, got.x1);
    EXPECT_FLOAT_EQ(want.y1, got.y1);
}

}  // namespace CtlTest
