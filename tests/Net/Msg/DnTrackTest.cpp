/*
 * Checks the download tracker and the splash-screen texts against fixed tables. Each scenario from
 * the included case file resets one tracker and feeds it polls in order. Every field of each
 * poll's result must match the table.
 */
#include "DnLocal.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// One poll: the time, state and progress fed to DnTrackPoll, and the full result it must return.
struct Step {
    uint32_t now;
    uint32_t state;
    Dn::CProgress progress;
    Dn::CPoll expected;
};
// A named run of polls after a reset with these flags, start time and baseline progress. The steps
// go in order against one tracker, so each result depends on the steps before it.
struct Scenario {
    const char* name;
    uint32_t flags;
    uint32_t start;  // the time tracking began
    Dn::CProgress baseline;
    std::vector<Step> steps;
};
}  // namespace

TEST(DnTrack, PollsFollowTheModel) {
    static const Scenario kScenarios[] = {
#include "DnTrackCases.inc"
    };
    for (const Scenario& s : kScenarios) {
        SCOPED_TRACE(s.name);
        // Zero-initialised so nothing from the previous scenario survives into the reset.
        Dn::CTracker tracker = {};
        DnTrackReset(&tracker, s.flags, s.baseline, s.start);
        // Starts at 0 so the first poll may return any units; each later poll must not drop below
        // the one before.
        uint32_t previousUnits = 0;
        for (const Step& step : s.steps) {
            SCOPED_TRACE(step.now);
            Dn::CPoll got;
            DnTrackPoll(&tracker, step.state, step.progress, step.now, &got);
            EXPECT_EQ(step.expected.units, got.units);
            EXPECT_EQ(step.expected.percent, got.percent);
            EXPECT_EQ(step.expected.phase, got.phase);
            EXPECT_EQ(step.expected.bytes, got.bytes);
            EXPECT_EQ(step.expected.rate, got.rate);
            EXPECT_EQ(step.expected.remaining, got.remaining);
            EXPECT_EQ(step.expected.key, got.key);
            EXPECT_GE(got.units, previousUnits);  // never backwards
            // Units may reach 4096 or more only on a poll whose progress has as many released as
            // created.
            EXPECT_TRUE(got.units < 4096 || step.progress.created == step.progress.released);
            previousUnits = got.units;
        }
    }
}

TEST(DnTrack, StatusLineSwitchesToMegabytesAt1024000Bytes) {
    // Below 1024000 bytes the size is whole KB, rounded down: 1023999 / 1024 gives 999KB. From
    // 1024000 it is MB to one decimal: 1126400 / 1024000 gives 1.1. The rate rounds to the nearest
    // KB: 511 gives 0, 512 gives 1, 1536 gives 2.
    static const struct {
        uint32_t phase, bytes, rate;
        const char* text;
    } kCases[] = {
        {0, 0, 0, "Connecting to Brimvale"},
        {2, 0, 0, "Downloading 0KB (0KB/sec)"},
        {2, 1023999, 511, "Downloading 999KB (0KB/sec)"},
        {2, 1024000, 512, "Downloading 1.0MB (1KB/sec)"},
        {2, 1126400, 102400, "Downloading 1.1MB (100KB/sec)"},
        {2, 52428800, 1536, "Downloading 51.2MB (2KB/sec)"},
        {3, 5, 5, "Decompressing"},
        {4, 5, 5, "Loading"},
        {5, 5, 5, "Download failed!"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.text);
        char text[128];
        DnSplashStatusText(c.phase, c.bytes, c.rate, text, sizeof text);
        EXPECT_STREQ(c.text, text);
    }
    static const struct {
        int32_t remaining;
        const char* text;
    } kFiles[] = {{-1, ""}, {0, "0 files remaining"}, {1, "1 file remaining"}, {2, "2 files remaining"},
                  {4711, "4711 files remaining"}};
    for (const auto& c : kFiles) {
        // Starts as "x" so the -1 case proves the buffer is set to empty rather than left alone;
        // only a count of exactly 1 takes the singular.
        char text[128] = "x";
        DnSplashFilesText(c.remaining, text, sizeof text);
        EXPECT_STREQ(c.text, text);
    }
}
