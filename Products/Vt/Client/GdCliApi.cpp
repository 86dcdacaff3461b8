#include "GdCli.h"
#include "Array.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "GdMsg.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include "Str.h"
#include <new>

struct GdCliContext {
    Array<GdCliGadgetDef> defs{16};
};

namespace {

const bool s_factory = (GdMsgRegisterFactory(), true);

// The slot's context; null in a property set made without it.
GdCliContext* Context() { return static_cast<GdCliContext*>(PropGet(kPropSlotGadget)); }

// The definition at index, the table grown to it with zeroed entries; null
// (and a line naming the caller) when the index is out of reach or the
// slot is empty.
GdCliGadgetDef* DefAt(uint32_t index, const char* caller) {
    GdCliContext* c = Context();
    if (!c) {
        LogPrintfA(2, "%s: no gadget client in this context", caller);
        return nullptr;
    }
    if (index >= kGdCliDefMax) {
        LogPrintfA(2, "%s: definition index %u is out of range", caller, index);
        return nullptr;
    }
    while (c->defs.count <= index)
        c->defs.Add(GdCliGadgetDef{});
    return &c->defs.data[index];
}

void BroadcastText(uint32_t code, uint32_t word, const wchar_t* text) {
    GdCliTextEvent e = {0, word, text};
    FrBroadcast(code, reinterpret_cast<uintptr_t>(&e), 0);
}

}  // namespace

GdCliContext* GdCliContextCreate() {
    (void)s_factory;
    return new (MEM_ALLOC(sizeof(GdCliContext), kMemZero)) GdCliContext;
}

void GdCliContextDestroy(GdCliContext* context) {
    ASSERT(context);
    for (uint32_t i = context->defs.count; i-- > 0;)
        MemFree(context->defs.data[i].name);
    context->~GdCliContext();
    MemFree(context);
}

const GdCliGadgetDef* GdCliGetGadgetDef(uint32_t index) {
    GdCliContext* c = Context();
    return c && index < c->defs.count ? &c->defs.data[index] : nullptr;
}

uint32_t GdCliGetGadgetDefCount() {
    GdCliContext* c = Context();
    return c ? c->defs.count : 0;
}

void GdCliSetGadgetDef(uint32_t index, uint32_t modelFileId, uint32_t flags, uint32_t scale, const wchar_t* name) {
    ASSERT(name);
    GdCliGadgetDef* d = DefAt(index, "GdCliSetGadgetDef()");
    if (!d)
        return;
    d->modelFileId = modelFileId;
    d->flags = flags;
    d->scale = scale;
    if (name[0]) {
        MemFree(d->name);
        d->name = StrDupW(name);
    }
}

void GdCliSetDefNoView(uint32_t index) {
    if (GdCliGadgetDef* d = DefAt(index, "GdCliSetDefNoView()"))
        d->flags = 1;
}

void GdCliBroadcastA2(uint32_t word, const wchar_t* text) { BroadcastText(kGdCliEventTextA2, word, text); }

void GdCliBroadcastA4(uint32_t word, const wchar_t* text) { BroadcastText(kGdCliEventTextA4, word, text); }

// The gadget agents, their views and the map's props are driven from here
// once they are in; until then each call is noted at level 0 so that a
// session's log shows what the server asked for.
void GdCliLaunch(uint32_t agent) { LogPrintfA(0, "GdCliLaunch(%u)", agent); }

void GdCliSetPropAnimation(uint32_t prop, uint32_t index, uint32_t flags) {
    LogPrintfA(0, "GdCliSetPropAnimation(%u, %u, %u)", prop, index, flags);
}

void GdCliSetPropTeam(uint32_t prop, uint32_t team) { LogPrintfA(0, "GdCliSetPropTeam(%u, %u)", prop, team); }

void GdCliSetPropOwner(uint32_t prop, uint32_t owner) { LogPrintfA(0, "GdCliSetPropOwner(%u, %u)", prop, owner); }

void GdCliSetPropBlockers(uint32_t prop, uint32_t states, uint32_t mask) {
    LogPrintfA(0, "GdCliSetPropBlockers(%u, %u, %u)", prop, states, mask);
}

void GdCliSetGadgetTeam(uint32_t agent, uint32_t team) { LogPrintfA(0, "GdCliSetGadgetTeam(%u, %u)", agent, team); }

void GdCliSetGadgetName(uint32_t agent, const wchar_t* name) {
    ASSERT(name);
    LogPrintfW(0, L"GdCliSetGadgetName(%u, \"%s\")", agent, name);
}

void GdCliSetGadgetOwner(uint32_t agent, uint32_t owner) {
    LogPrintfA(0, "GdCliSetGadgetOwner(%u, %u)", agent, owner);
}

void GdCliSetGadgetState(uint32_t agent, uint32_t flags) {
    LogPrintfA(0, "GdCliSetGadgetState(%u, %u)", agent, flags);
}
