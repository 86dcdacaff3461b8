#pragma once
#include <cstdint>

// Five of the account's counted features, grouped into the kinds the
// interface reports on (how many are left, what the kind is called).
//   kind 0: counter 5         kind 1: counter 36       kind 2: counter 4
//   kind 3: counters 2 and 44 kind 4: counters 3 and 45
constexpr uint32_t kUiAccountFeatureKindCount = 5;
constexpr uint32_t kUiAccountFeatureNoKind = 5;

// The kind a server counter id belongs to, kUiAccountFeatureNoKind for any
// other id (counter 1 included, although the account constants name it).
uint32_t UiAccountFeatureKindOf(uint32_t counter);

// Kind below kUiAccountFeatureKindCount (asserted). The unused counts of
// the kind's counters summed.
uint32_t UiAccountFeatureRemaining(uint32_t kind);

// Kind below kUiAccountFeatureKindCount (asserted). The text id of the
// kind's name: the account constants' name of its first counter.
uint32_t UiAccountFeatureNameId(uint32_t kind);
