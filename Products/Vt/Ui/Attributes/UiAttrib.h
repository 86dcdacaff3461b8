#pragma once
#include "Agent.h"
#include "FrApi.h"
#include <cstdint>

// Two pieces of the character and attribute windows. Main event context
// only.

// The tooltip of one attribute of one agent: its name with its base and
// current ranks, and, by the tip's style, what raising or lowering it costs
// or gives back. Styles combine; their lines come in the order below. With
// none of them the tip shows the attribute's name and description.
enum : uint32_t {
    kGmTipAttribRanks = 0x1000,  // base and current rank
    kGmTipAttribLower = 0x2000,  // points given back by lowering one rank
    kGmTipAttribRaise = 0x4000,  // points needed to raise one rank
};
// The creation parameter: a pointer to this record (attribute at most 50).
struct GmTipCharAttribRecord {
    AgentId agent;
    uint32_t attribute;
};
uintptr_t GmTipCharAttribProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);

// A stat row for one character stat: its label, its value kept current
// and a tooltip. The creation parameter is a pointer to the stat (at most
// 14). Stats without a name of their own show text 3.
uintptr_t GmCharStatProc(const FrMessage* message, uintptr_t wparam, uintptr_t lparam);
