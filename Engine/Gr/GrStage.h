#pragma once
#include <cstdint>
#include "GrMatShader.h"

// The texture-stage pass compiler: spreads a list of n combine instructions
// (ops[i] < 16 with stageFlags[i]) over passes of texture stages that fit a
// record limit. Each call replays the list from the start and writes the
// records of one pass only (words 1 to 4 and 7 of each record; the caller
// fills the others): the stages, then the pass-end record.
//
// passStages holds one count per pass: for the passes before `pass`, what
// earlier calls returned (asserted on replay); for `pass`, on entry the
// records the caller has room for (at least 2) and on return the number
// written. last is 1 when the pass ends the list. Call with pass 0, 1, ...
// while last is 0; a pass beyond the last asserts, as does n == 0.
void GrStageCompilePass(uint32_t n, const uint32_t* ops, const uint32_t* stageFlags, uint32_t pass,
                        uint32_t* passStages, GrMatStageRecord* records, uint32_t* last);

// Groups longer than this end early: the compiler tracks a group's
// instructions as bits of one word.
constexpr uint32_t kGrStageGroupMax = 32;

// The same for a list from outside: false, with the pass's records
// unspecified, when the list breaks a rule of the compiler (an op of 16 or
// more, a side instruction without a source, a code with no exchanged form
// where one is needed, a list that cannot be placed).
bool GrStageTryCompilePass(uint32_t n, const uint32_t* ops, const uint32_t* stageFlags, uint32_t pass,
                           uint32_t* passStages, GrMatStageRecord* records, uint32_t* last);
