#pragma once
#include <cstdint>
#include "FrApi.h"

// The offer of concise skill descriptions (the screen manager's child 7,
// made while flag preference 37 is set): the same example skill in its
// full and its concise form, and a button for each. Either answer stores
// the choice in flag preference 50, switches the offer off (flag 37) and
// tells the parent 6 (concise) or 7 (full). Main event context only.

constexpr uint32_t kActConciseSkill = 345;
constexpr uint32_t kActConcisePrefOffer = 37;
constexpr uint32_t kActConcisePrefConcise = 50;

enum : int32_t {
    kActConciseChildConcise = 0,
    kActConciseChildFull = 1,
    kActConciseChildIntro = 2,
    kActConciseChildConciseText = 3,
    kActConciseChildFullText = 4,
};

uintptr_t ActConciseOfferProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
