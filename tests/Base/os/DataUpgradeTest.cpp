#include "DataUpgrade.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Each step appends its version number, so the output shows which ran.
struct Trace {
    uint32_t failAt = 0xFFFFFFFF;
    std::string calls;
};

template <uint32_t V>
int32_t Step(uint32_t size, const void* data, void* context, Array<uint8_t>* out) {
    Trace* trace = static_cast<Trace*>(context);
    trace->calls += char('0' + V);
    EXPECT_EQ(0u, out->Count());  // arrives empty
    out->AddRange(static_cast<const uint8_t*>(data), size);
    if (V == trace->failAt) {
        out->Add('!');  // a failed step may leave debris behind
        return 0;
    }
    out->Add(uint8_t('0' + V + 1));
    return 1;
}

const DataUpgradeStep kSteps[] = {Step<0>, Step<1>, Step<2>, Step<3>, Step<4>, Step<5>, nullptr, Step<7>};

std::string Text(const Array<uint8_t>& a) {
    return std::string(reinterpret_cast<const char*>(a.Data()), a.Count());
}

}  // namespace

TEST(DataUpgrade, Chains) {
    static const struct { uint32_t stored, target, failAt, reached; const char* out; const char* calls; } kCases[] = {
        {3, 6, 0xFFFFFFFF, 6, "v456", "345"},  // odd number of steps: ends in out
        {2, 6, 0xFFFFFFFF, 6, "v3456", "2345"},  // even number: copied from scratch
        {3, 6, 4, 4, "v4", "34"},               // failing step 4 leaves version 4
        {3, 6, 5, 5, "v45", "345"},
        {3, 6, 3, 3, "v", "3"},                 // the first step fails: the input
        {4, 4, 0xFFFFFFFF, 4, "v", ""},         // nothing to do: the input
        {5, 8, 0xFFFFFFFF, 6, "v6", "5"},       // a missing step stops the chain
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.stored << " to " << c.target << " failing at " << c.failAt);
        Trace trace;
        trace.failAt = c.failAt;
        Array<uint8_t> out;
        out.Add('x');
        EXPECT_EQ(c.reached, DataUpgradeRun(1, "v", c.stored, c.target, kSteps, &trace, &out));
        EXPECT_EQ(c.out, Text(out));
        EXPECT_EQ(c.calls, trace.calls);
    }
}
