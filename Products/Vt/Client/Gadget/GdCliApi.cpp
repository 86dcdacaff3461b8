#include "GdCli.h"
#include "Array.h"
#include "AvApi.h"
#include "AvGadget.h"
#include "AvManager.h"
#include "EdError.h"
#include "File.h"
#include "FrBroadcast.h"
#include "GdCliLocal.h"
#include "GdMsg.h"
#include "Log.h"
#include "Mem.h"
#include "Prop.h"
#include "Str.h"
#include "TextApi.h"
#include <new>

namespace {

constexpr uint32_t kTextLiteral = 2729;  // its one argument, shown as it stands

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

void BroadcastText(uint32_t word, const wchar_t* text) {
    const GdCliTextEvent e = {0, word, text};
    FrBroadcast(kGdCliEventText, &e);
}

// The views show a gadget's name as a plain text argument, which a
// character below kTextLiteralFirst would end or split: such a name is
// refused with a line and the one held stays.
bool NameFits(const wchar_t* name, const char* caller, uint32_t key) {
    if (TextIsLiteral(name))
        return true;
    LogPrintfA(2, "%s: the name for %u holds a character below U+%04X", caller, key, kTextLiteralFirst);
    return false;
}

// A copy of a name sized to it, in place of the one held.
void ReplaceName(wchar_t** held, const wchar_t* name) {
    MemFree(*held);
    *held = StrDupW(name);
}

void GdCliOnNotify(const AgNotification* n, int32_t) {
    auto* g = static_cast<GdCliGadget*>(n->user);
    ASSERT(g);
    const bool view = !(g->defFlags & kGdCliNoView);
    switch (n->kind) {
    case kAgNotifyCreated:
        if (view)
            AvCreateGadgetView(n->agent, g->defIndex);
        return;
    case kAgNotifyRemoved:
        if (view && AvGetGadgetView(n->agent))
            AvDestroyGadgetView(n->agent);
        if (GdCliContext* c = Context()) {
            for (uint32_t i = 0; i < c->gadgets.count; ++i) {
                if (c->gadgets.data[i] == g) {
                    c->gadgets.RemoveAtUnordered(i);
                    break;
                }
            }
        }
        MemFree(g->name);
        MemFree(g);
        return;
    default:
        return;
    }
}

void OnPlainNotify(const AgNotification*, int32_t) {}

// What the gadget views ask of the gadget and mission clients.
bool ViewDefinition(uint32_t index, AvGadgetDef* out) {
    const GdCliGadgetDef* d = GdCliGetGadgetDef(index);
    if (!d)
        return false;
    *out = {d->modelFileId, d->flags, d->scale};
    return true;
}

const uint16_t* ViewName(AgentId agent) {
    const wchar_t* name = GdCliGetGadgetName(agent);
    return name ? TextEncodeStringArgs(kTextLiteral, 7, name, 0) : nullptr;
}

const AvGadgetSource kViewSource = {ViewDefinition, ViewName, GdCliOwnerTeam};
const bool s_viewSource = (GdCliPlugViews(), true);

}  // namespace

void GdCliPlugViews() { AvGadgetSetSource(&kViewSource); }

GdCliGadget* GdCliFindGadget(AgentId agent) {
    uint32_t type = 0;
    void* user = nullptr;
    if (!AgGetAgentType(agent, &type, &user) || type != kGdCliAgentType)
        return nullptr;
    return static_cast<GdCliGadget*>(user);
}

GdCliContext* GdCliContextCreate() {
    (void)s_factory;
    (void)s_viewSource;
    auto* context = new (MEM_ALLOC(sizeof(GdCliContext), kMemZero)) GdCliContext;
    // A set made without the agent engine's slot has no agents to type.
    if (PropGet(kPropSlotAgents)) {
        AgRegisterType(kGdCliAgentType, GdCliCreateGadget);
        AgRegisterType(kGdCliPlainType, GdCliCreatePlain);
    }
    return context;
}

void GdCliContextDestroy(GdCliContext* context) {
    ASSERT(context);
    for (uint32_t i = context->defs.count; i-- > 0;)
        MemFree(context->defs.data[i].name);
    for (GdCliGadget* g : context->gadgets) {
        MemFree(g->name);
        MemFree(g);
    }
    context->~GdCliContext();
    MemFree(context);
}

void GdCliCreateGadget(AgentId agent, uint32_t dataWord, AgNotifyCallback* callback, void** user) {
    ASSERT(callback && user);
    auto* g = static_cast<GdCliGadget*>(MEM_ALLOC(sizeof(GdCliGadget), kMemZero));
    g->agent = agent;
    g->defIndex = dataWord;
    // The index comes from the server: a gadget of a definition never sent
    // is kept, without a view.
    if (const GdCliGadgetDef* d = GdCliGetGadgetDef(dataWord)) {
        g->defFlags = d->flags;
    } else {
        LogPrintfA(2, "GdCliCreateGadget(): agent %u names definition %u, which is not held", agent, dataWord);
        g->defFlags = kGdCliNoView;
    }
    if (GdCliContext* c = Context())
        c->gadgets.Add(g);
    *callback = GdCliOnNotify;
    *user = g;
}

void GdCliCreatePlain(AgentId, uint32_t, AgNotifyCallback* callback, void** user) {
    ASSERT(callback && user);
    *callback = OnPlainNotify;
    *user = nullptr;
}

const GdCliGadgetDef* GdCliGetGadgetDef(uint32_t index) {
    GdCliContext* c = Context();
    return c && index < c->defs.count ? &c->defs.data[index] : nullptr;
}

uint32_t GdCliGetGadgetDefCount() {
    GdCliContext* c = Context();
    return c ? c->defs.count : 0;
}

const GdCliGadget* GdCliGetGadget(AgentId agent) { return GdCliFindGadget(agent); }

const wchar_t* GdCliGetGadgetName(AgentId agent) {
    const GdCliGadget* g = GdCliFindGadget(agent);
    if (!g)
        return nullptr;
    if (g->name)
        return g->name;
    const GdCliGadgetDef* d = GdCliGetGadgetDef(g->defIndex);
    return d ? d->name : nullptr;
}

void GdCliSetGadgetDef(uint32_t index, uint32_t modelFileId, uint32_t flags, uint32_t scale, const wchar_t* name) {
    ASSERT(name);
    if (!NameFits(name, "GdCliSetGadgetDef()", index))
        return;
    // The views make the model's file name from the id.
    if (modelFileId > kFileIdMax) {
        LogPrintfA(2, "GdCliSetGadgetDef(): definition %u names model file %u, past the last file %u", index,
                   modelFileId, kFileIdMax);
        return;
    }
    GdCliGadgetDef* d = DefAt(index, "GdCliSetGadgetDef()");
    if (!d)
        return;
    d->modelFileId = modelFileId;
    d->flags = flags;
    d->scale = scale;
    if (name[0])
        ReplaceName(&d->name, name);
}

void GdCliSetDefNoView(uint32_t index) {
    if (GdCliGadgetDef* d = DefAt(index, "GdCliSetDefNoView()"))
        d->flags = kGdCliNoView;
}

void GdCliBroadcastA2(uint32_t word, const wchar_t* text) { BroadcastText(word, text); }

void GdCliBroadcastA4(uint32_t word, const wchar_t* text) {
    static_assert(sizeof(wchar_t) == sizeof(uint16_t));
    const ChCliDialogueLineEvent e = {0, word, reinterpret_cast<const uint16_t*>(text)};
    FrBroadcast(kChCliEventDialogueLine, &e);
}

void GdCliSetGadgetName(AgentId agent, const wchar_t* name) {
    ASSERT(name);
    if (!NameFits(name, "GdCliSetGadgetName()", agent))
        return;
    GdCliGadget* g = GdCliFindGadget(agent);
    if (g && name[0])
        ReplaceName(&g->name, name);
}
