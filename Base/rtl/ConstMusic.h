#pragma once
#include <cstdint>

// The compiled-in music states: for each id, the pair of values that the
// sound scripts take as their music state (the state and its parameter).

namespace ConstMusicState {
struct CRow {
    int32_t state;
    int32_t param;
};
static_assert(sizeof(CRow) == 8);
}  // namespace ConstMusicState

enum : uint32_t {
    kConstMusicStateCount = 23,
};

extern const ConstMusicState::CRow kConstMusicStates[kConstMusicStateCount];
