// The callbacks that GCC's -fsanitize-coverage=trace-pc,trace-cmp puts into
// the instrumented libraries. trace-pc calls in at the start of every basic
// block; the map counts edges (the pair of the previous block and this one,
// hashed), as the fuzzer needs to tell a new path from an old one.
// trace-cmp hands over both sides of comparisons: those that differ are
// kept for the mutator, which copies the wanted side into the input.
// Called from static initialisers before main as well: nothing here needs
// setting up.
#include "Fuzz.h"
#include <cstdint>
#include <cstring>

namespace {

uint8_t s_map[kFuzzMapSize];
uint32_t s_previous;

constexpr uint32_t kCmpSlots = 512;
FuzzCmpPair s_cmp[kCmpSlots];
uint32_t s_cmpUsed[kCmpSlots / 32];
uint32_t s_cmpCount;
uint32_t s_cmpIndex[kCmpSlots];
bool s_cmpOn;

inline uint32_t Mix(uintptr_t pc) {
    uint64_t v = uint64_t(pc) * 0x9E3779B97F4A7C15ull;
    return uint32_t(v >> 40);
}

inline void RecordCmp(uintptr_t pc, uint64_t a, uint64_t b, uint32_t width) {
    if (!s_cmpOn || a == b)
        return;
    // One slot per comparison site (hashed), so that one busy loop cannot
    // crowd out the rest.
    uint32_t slot = Mix(pc) % kCmpSlots;
    if (!(s_cmpUsed[slot / 32] & (1u << (slot % 32)))) {
        s_cmpUsed[slot / 32] |= 1u << (slot % 32);
        s_cmpIndex[s_cmpCount++] = slot;
    }
    s_cmp[slot] = {a, b, width};
}

}  // namespace

extern "C" {

void __sanitizer_cov_trace_pc() {
    uint32_t current = Mix(uintptr_t(__builtin_return_address(0))) & (kFuzzMapSize - 1);
    ++s_map[current ^ s_previous];
    s_previous = current >> 1;
}

#define VT_PC uintptr_t(__builtin_return_address(0))

void __sanitizer_cov_trace_cmp1(uint8_t a, uint8_t b) {}
void __sanitizer_cov_trace_const_cmp1(uint8_t a, uint8_t b) {}
void __sanitizer_cov_trace_cmp2(uint16_t a, uint16_t b) { RecordCmp(VT_PC, a, b, 2); }
void __sanitizer_cov_trace_const_cmp2(uint16_t a, uint16_t b) { RecordCmp(VT_PC, b, a, 2); }
void __sanitizer_cov_trace_cmp4(uint32_t a, uint32_t b) { RecordCmp(VT_PC, a, b, 4); }
void __sanitizer_cov_trace_const_cmp4(uint32_t a, uint32_t b) { RecordCmp(VT_PC, b, a, 4); }
void __sanitizer_cov_trace_cmp8(uint64_t a, uint64_t b) { RecordCmp(VT_PC, a, b, 8); }
void __sanitizer_cov_trace_const_cmp8(uint64_t a, uint64_t b) { RecordCmp(VT_PC, b, a, 8); }
void __sanitizer_cov_trace_cmpf(float a, float b) {}
void __sanitizer_cov_trace_cmpd(double a, double b) {}

// cases[0] is the number of cases, cases[1] the value's width in bits.
void __sanitizer_cov_trace_switch(uint64_t value, uint64_t* cases) {
    if (!s_cmpOn || !cases[0])
        return;
    static uint32_t turn;
    uint64_t pick = cases[2 + (turn++ % cases[0])];
    uint32_t width = uint32_t(cases[1] / 8);
    if (width >= 2)
        RecordCmp(VT_PC + uint32_t(pick), value, pick, width);
}

#undef VT_PC
}

uint8_t* FuzzCoverageMap() {
    return s_map;
}

void FuzzCoverageReset() {
    memset(s_map, 0, sizeof(s_map));
    s_previous = 0;
    for (uint32_t i = 0; i < s_cmpCount; ++i)
        s_cmpUsed[s_cmpIndex[i] / 32] = 0;
    s_cmpCount = 0;
}

uint32_t FuzzCmpCount() {
    return s_cmpCount;
}

const FuzzCmpPair& FuzzCmpAt(uint32_t index) {
    return s_cmp[s_cmpIndex[index]];
}

void FuzzCmpEnable(bool on) {
    s_cmpOn = on;
}
