#include "Bench.h"
#include "ChCli.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "FrBroadcast.h"
#include "FrLocal.h"
#include "FrRect.h"
#include "FrTime.h"
#include "Prop.h"
#include "Score.h"
#include <algorithm>
#include <vector>

// The score graph's per-frame work at its worst: every team line rebuilt
// from a one-hour history of four teams (one sample a second) in a graph of
// 512 x 256 pixels. ScoreLinesCairo.py draws the same polylines with
// Cairo into an image surface of the graph's size, for comparison.

BENCH(ScoreHistory) {
    // A bare context: the character client's history and the frames, no
    // pump and no timers.
    PropContext* props = PropContextCreate(kPropInteractive | kPropNoCreate);
    ExeThreadSetSlots(props);
    EvtContext* context = EvtContextRecordAlloc();
    PropSet(kPropSlotEventContext, context);
    ChCliContext* character = ChCliContextCreate();
    PropSet(kPropSlotCharacter, character);
    FrInitialize(nullptr);
    int32_t size[2] = {1280, 960};
    EvtInfo info = {0, kEvtWindowSize, 8, nullptr, nullptr};
    FrOnWindowSize(&info, size);

    constexpr uint32_t kSamples = 3600, kTeams = 4;
    std::vector<uint32_t> words;
    for (uint32_t team = 0; team < kTeams; ++team)
        for (uint32_t i = 0; i < kSamples; ++i)
            for (uint32_t k = 0; k < 3; ++k)
                words.push_back((i * (team + 3) + k * 17) % 256);
    for (size_t at = 0; at < words.size(); at += kChCliScoreValuesMax) {
        const uint32_t count = uint32_t(std::min<size_t>(kChCliScoreValuesMax, words.size() - at));
        ChCliRecvScoreValues(count, words.data() + at);
    }
    ChCliRecvScores(kSamples, 0b11110);

    HFrame graph = FrCreate(0, 0, 1, ScoreHistoryProc, 2, nullptr);
    FrSetRect(graph, {0, 0}, {512, 256});
    FrLayoutAll();
    // Each frame scrolls by a step, which makes the lines dirty, and the
    // per-frame code rebuilds them.
    BenchRun("Score history, 4 team lines of an hour, 512 px, per frame", 0, [&](uint64_t n) {
        for (uint64_t i = 0; i < n; ++i) {
            FrSend(graph, kScoreHistoryScroll, int32_t((i % 64) * 2));
            const float t = 0.016f;
            FrBroadcastFramework(kFrCodeDrawUpdate, uintptr_t(&t), 0);
        }
    });
    FrDestroy(graph);
    FrShutdown();
    PropSet(kPropSlotCharacter, nullptr);
    ChCliContextDestroy(character);
    PropSet(kPropSlotEventContext, nullptr);
    EvtContextRecordFree(context);
    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}
