#pragma once
#include "ExeTime.h"
#include "SndApi.h"
#include "SndLocal.h"
#include "SndTest.h"
#include <gtest/gtest.h>

// A sound front end on a hand-driven clock, back in its fresh state after
// every test.
struct SndFixture : testing::Test {
    static inline uint32_t ms = 0x1000;
    static inline const ExeTimeSource kClock = {
        [] { return ms; },
        [] { return uint64_t(ms); },
        [] { return uint64_t(1000); },
        [] { return uint64_t(0x01D0000012345678); },
    };
    float listener[3] = {0, 0, 0};
    float front[3] = {0, 1, 0};

    void SetUp() override {
        ms = 0x1000;
        ExeTimeSetSource(&kClock);
        SndTestClearPlays();
        SndTestSetStandInData(true);
    }
    void TearDown() override {
        SndShutdown();
        SndTestResetState();
        SndTestClearPlays();
        SndTestSetStandInData(false);
        SndTestSetDecoder(nullptr);
        ExeTimeSetSource(nullptr);
    }
    void StartMute() {
        SndSetDeviceChoice(kSndDeviceMute);
        SndInit(1);
        SndUpdate();  // the first update only sets the clock: elapsed 0
    }
    // One frame as the map renderer runs it: the listener, then the update.
    void Frame(uint32_t step) {
        ms += step;
        SndSetListener(listener, front);
        SndUpdate();
    }
};
