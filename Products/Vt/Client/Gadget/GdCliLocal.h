#pragma once
#include "Array.h"
#include "GdCli.h"

// The gadget client's context and record lookup, shared by its files.

struct GdCliContext {
    Array<GdCliGadgetDef> defs{16};
    // Records of the gadget agents alive: an agent engine that goes with
    // the property set after this context delivers no more removals.
    Array<GdCliGadget*> gadgets{16};
};

// The record of a type-2 agent of the server world; null for any other.
GdCliGadget* GdCliFindGadget(AgentId agent);
