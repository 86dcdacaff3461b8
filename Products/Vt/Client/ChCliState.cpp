#include "ChCliLocal.h"
#include "EdError.h"
#include "Mem.h"
#include "Str.h"

using namespace ChCli;

// The state records as far as the value handlers need them. The bars keep
// what the views show (a fraction and its change per second); the pools
// behind them, with their maxima and times, belong to the score module.

namespace {

constexpr uint32_t kCannotAct = 0x10;

// Bars 0 and 2 take the float kinds: 33 and 43 bar 0, 34 and 44 bar 2.
struct FloatKind {
    uint32_t kind;
    uint32_t bar;
    uint32_t field;  // 0 the fraction, 1 the rate
};
constexpr FloatKind kFloatKinds[] = {{33, 0, 0}, {34, 2, 0}, {43, 0, 1}, {44, 2, 1}};

}  // namespace

void ChCliStateRecInit(CStateRec* record) {
    ASSERT(record);
    MemZero(record, sizeof *record);
}

void ChCliStateRecSetBar(CStateRec* record, float a, float b) {
    ASSERT(record);
    record->bars[1][0] = a;
    record->bars[1][1] = b;
}

void ChCliStateRecSetInt(CStateRec* record, uint32_t kind, uint32_t) {
    ASSERT(record);
    // Kind 32 fills bar 2 and stops it.
    if (kind == 32) {
        record->bars[2][0] = 1.0f;
        record->bars[2][1] = 0;
    }
}

void ChCliStateRecSetFloat(CStateRec* record, uint32_t kind, float value) {
    ASSERT(record);
    for (const FloatKind& k : kFloatKinds)
        if (k.kind == kind)
            record->bars[k.bar][k.field] = value;
}

void ChCliStateRecSetFlags(CStateRec* record, uint32_t flags) {
    ASSERT(record);
    record->flags = flags;
    if (flags & kCannotAct)
        MemZero(record->bars, sizeof record->bars);
}

void ChCliHeroSetLevel(AgentId, uint32_t) {}
