#pragma once
#include "FrCodes.h"
#include "Score.h"
#include "UiOptionsTestSupport.h"
#include "ChCli.h"
#include "ChCliHero.h"
#include "CtlText.h"
#include "FrBroadcast.h"
#include "FrRect.h"
#include "GrDyn.h"
#include "MsCli.h"
#include "Prop.h"
#include <algorithm>
#include <vector>

// The score windows on a bare main context with the character client (its
// score history) and the mission client (its score timers); a parent frame
// whose procedure writes down every notification of its children.
namespace ScoreTest {

struct Heard {
    int32_t child;
    uint32_t code;
    uintptr_t wparam;
};
inline std::vector<Heard> s_heard;

inline uintptr_t ParentProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    if (m->code == kFrCodeChildNotify.code) {
        const FrNotifyRecord* n = FrWParam(kFrCodeChildNotify, w);
        s_heard.push_back({n->childId, n->code, n->wparam});
    }
    return FrDefProc(m, w, l);
}

// The extents the graph told its parent, in order.
inline std::vector<uintptr_t> Extents() {
    std::vector<uintptr_t> out;
    for (const Heard& h : s_heard)
        if (h.code == kScoreHistoryNotifyExtent.code)
            out.push_back(h.wparam);
    return out;
}

// A whole history as the server sends it: for every team of the mask, n
// samples of three values each, team by team, in words of at most 64.
inline void LoadHistory(uint32_t n, uint32_t mask, const std::vector<uint32_t>& words) {
    for (size_t at = 0; at < words.size(); at += kChCliScoreValuesMax) {
        const uint32_t count = uint32_t(std::min<size_t>(kChCliScoreValuesMax, words.size() - at));
        ASSERT_TRUE(ChCliRecvScoreValues(count, words.data() + at));
    }
    ASSERT_TRUE(ChCliRecvScores(n, mask));
}

// Samples whose three columns are f(i), f(i) + 1 and f(i) + 2.
template <class F>
std::vector<uint32_t> Samples(uint32_t n, F f) {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < 3; ++k)
            words.push_back(f(i) + k);
    return words;
}

struct Vertex {
    float x, y, z, u, v;
};

inline CIGrDynGeometry* Geometry(HFrame graph, uint32_t team) {
    HHandle set = nullptr;
    EXPECT_TRUE(ScoreHistoryGetTeam(graph, team, nullptr, &set, nullptr));
    return set ? GrDynGeometryFromHandle(set) : nullptr;
}

inline std::vector<Vertex> Vertices(HFrame graph, uint32_t team, std::vector<uint16_t>* indices = nullptr) {
    CIGrDynGeometry* g = Geometry(graph, team);
    if (!g)
        return {};
    std::vector<Vertex> out(g->GetVertexCount());
    std::vector<uint16_t> index(g->GetIndexCount());
    uint32_t pre = 0;
    g->OutputVertices(uint32_t(out.size()), out.data(), 257, uint32_t(index.size()), index.data(), nullptr, nullptr,
                      &pre, 0);
    if (indices)
        *indices = index;
    return out;
}

inline std::wstring Source(HFrame text) {
    Array<wchar_t> source;
    FrSend(text, kCtlTextGetSource, {}, &source);
    return source.count ? std::wstring(source.data) : std::wstring();
}

}  // namespace ScoreTest

struct ScoreFixture : UiOptionsFixture {
    HFrame parent = 0;
    void SetUp() override {
        UiOptionsFixture::SetUp();
        PropSet(kPropSlotCharacter, ChCliContextCreate());
        PropSet(kPropSlotMission, MsCliContextCreate());
        ScoreTest::s_heard.clear();
        ScoreChartResetColumn();
        parent = FrCreate(0, 0, 40, ScoreTest::ParentProc, 0, nullptr);
        FrSetRect(parent, {0, 0}, {1280, 960});
    }
    void TearDown() override {
        FrDestroy(parent);
        ScoreChartResetColumn();
        Draw(16);
        ChCliContextDestroy(static_cast<ChCliContext*>(PropGet(kPropSlotCharacter)));
        PropSet(kPropSlotCharacter, nullptr);
        MsCliContextDestroy(static_cast<MsCli::CContext*>(PropGet(kPropSlotMission)));
        PropSet(kPropSlotMission, nullptr);
        UiOptionsFixture::TearDown();
    }
    // A graph of the column, width x height, laid out.
    HFrame Graph(uint32_t column, float width, float height = 256) {
        HFrame graph = FrCreate(parent, 0, 0, ScoreHistoryProc, column, nullptr);
        FrSetRect(graph, {0, 0}, {width, height});
        Draw(16);
        return graph;
    }
};
