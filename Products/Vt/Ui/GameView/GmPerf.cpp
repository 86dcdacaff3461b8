/*
 * Drives the developer performance displays. Each display frame owns a PerfDisplay node in
 * s_displays. The first display creates the shared graph and starts the refresh timer at once.
 * Every refresh encodes the figures once, copies them into each node and asks its frame to decode
 * them. The decoded text comes back as TextDecoded, is stored and is painted. Each DrawUpdate
 * broadcast samples the sound counters into the graph. When the last display is destroyed, the
 * timer is cancelled and the graph is closed.
 */
#include "GmPerf.h"
#include "Array.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCodes.h"
#include "FrContent.h"
#include "FrMouse.h"
#include "FrRect.h"
#include "FrText.h"
#include "FrTime.h"
#include "GcApi.h"
#include "GrPerf.h"
#include "List.h"
#include "Mem.h"
#include "MsgPerf.h"
#include "SndApi.h"
#include "TextApi.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace {

enum : uint32_t {
    kTextFigures = 0x45B,
    kTextServerCpu = 0x748,
    kTextLayer = 6,
    // kSeries is the number of graph series. It sizes kNames, kBytes, the colours and the sampled
    // values together.
    kSeries = 5,
};

// One node per display frame, placed in zeroed memory, linked into s_displays through link and
// freed in OnDestroy.
struct PerfDisplay {
    Array<uint16_t> encoded{16};  // the latest refresh
    Array<wchar_t> shown{16};     // its decoded form, empty until it arrives
    HFrame frame = 0;
    ListLink link = {};
};

// The list is intrusive, keyed by the offset of link. Its changes between empty and non-empty
// start and stop the shared timer and graph.
List s_displays(int32_t(offsetof(PerfDisplay, link)));
HGrPerfGraph s_graph = 0;

HGrPerfGraph CreateGraphOnDevice(const wchar_t* title, uint32_t count, const wchar_t* const* names,
                                  const uint32_t* colours, const float range[2]) {
    return GrPerfGraphCreate(title, count, names, colours, range, 0, nullptr);
}
void CloseGraph(HGrPerfGraph graph) { HandleClose(graph); }

// Positional initialisation: the order must follow the fields of GmPerfServices.
const GmPerfServices kReal = {
    EvtTimerCreate, EvtTimerCancel,      GrPerfReport,         MsgPerfRate, GcGetServerCpuLoad,
    SndGetStat,     CreateGraphOnDevice, GrPerfGraphSetValues, CloseGraph,
};
const GmPerfServices* s_services = &kReal;

// Reads the node stored in OnCreate. It is 0 before creation and after destruction.
PerfDisplay* NodeOf(const FrMessage* m) { return reinterpret_cast<PerfDisplay*>(*m->userData); }

void CreateGraph() {
    static const wchar_t* const kNames[kSeries] = {L"Sounds", L"Streams", L"Scripts", L"Memory", L"Cache Misses"};
    // Colour bytes blue, green, red, alpha, as the overlay reads them.
    static const uint8_t kBytes[kSeries][4] = {
        {0, 255, 0, 255}, {64, 255, 255, 255}, {255, 128, 128, 255}, {0, 0, 255, 255}, {255, 0, 255, 255}};
    // The colours are filled once and reused. memcpy takes the bytes in memory order, so on a
    // little-endian machine {0, 255, 0, 255} becomes 0xFF00FF00.
    static uint32_t colours[kSeries];
    static bool filled = false;
    if (!filled) {
        for (uint32_t i = 0; i < kSeries; ++i)
            memcpy(&colours[i], kBytes[i], 4);
        filled = true;
    }
    // All five series share one 0 to 100 scale.
    const float range[2] = {0, 100};
    s_graph = s_services->graphCreate(L"Sounds", kSeries, kNames, colours, range);
}

void Decode(PerfDisplay* node) {
    // Nothing is decoded until the first refresh has stored figures. The result arrives later as
    // TextDecoded.
    if (node->encoded.Count())
        FrDecodeText(node->frame, node->encoded.Data(), 0);
}

void OnCreate(const FrMessage* m) {
    FrMouseSetFlags(m->frame, 0, 0xFFFFFFFFu);
    // These registrations deliver the DrawUpdate that runs Sample and the Language change that
    // decodes again.
    FrRegisterBroadcast(m->frame, kFrCodeDrawUpdate);
    FrRegisterBroadcast(m->frame, kFrCodeLanguage);
    auto* node = new (MEM_ALLOC(sizeof(PerfDisplay), kMemZero)) PerfDisplay;
    node->frame = m->frame;
    *m->userData = uintptr_t(node);
    // Emptiness is checked before the insert, so only the first display creates the graph and
    // starts the timer. The 0 s delay makes the first refresh come at once.
    const bool first = ListEmpty(&s_displays);
    ListInsert(&s_displays, node, kListBefore, nullptr);
    if (first) {
        CreateGraph();
        s_services->timerCreate(GmPerfRefresh, 0, 0.0f);
    }
}

void OnDestroy(const FrMessage* m) {
    PerfDisplay* node = NodeOf(m);
    // Guards a Destroy that had no Create before it.
    if (!node)
        return;
    ListUnlinkElement(&s_displays, node);
    node->~PerfDisplay();
    MemFree(node);
    *m->userData = 0;
    // With the last display gone, s_graph is zeroed so that Sample and GmPerfGetGraph see no
    // graph.
    if (ListEmpty(&s_displays)) {
        s_services->timerCancel(GmPerfRefresh, 0);
        if (s_graph)
            s_services->graphClose(s_graph);
        s_graph = 0;
    }
}

void Sample() {
    if (!s_graph)
        return;
    // Sound counter kinds 0 to 4 fill the series in kNames order.
    float values[kSeries];
    for (uint32_t i = 0; i < kSeries; ++i)
        values[i] = float(s_services->soundStat(i));
    // Series 3 is Memory: for example, 5242880 bytes plots as 5.
    values[3] /= 1048576.0f;  // bytes to megabytes
    s_services->graphSet(s_graph, values);
}

}  // namespace

const GmPerfServices* GmPerfGetServices() { return s_services; }
void GmPerfSetServices(const GmPerfServices* services) { s_services = services ? services : &kReal; }

uint32_t GmPerfDisplayCount() {
    uint32_t n = 0;
    for (void* e = ListFirst(&s_displays); e; e = ListNext(&s_displays, e))
        ++n;
    return n;
}

HGrPerfGraph GmPerfGetGraph() { return s_graph; }

// Gives L"" for an unknown frame or before the first decode. Otherwise it points into the node's
// array, which stays valid until the next TextDecoded or the frame's destruction.
const wchar_t* GmPerfGetText(HFrame display) {
    for (void* e = ListFirst(&s_displays); e; e = ListNext(&s_displays, e)) {
        auto* node = static_cast<const PerfDisplay*>(e);
        if (node->frame == display)
            return node->shown.Count() ? node->shown.Data() : L"";
    }
    return L"";
}

void GmPerfRefresh(const EvtInfo*, const void*) {
    // Returning here skips the rescheduling below, so the refresh chain ends when no display is
    // left.
    if (ListEmpty(&s_displays))
        return;
    // Shows the busier direction: 3000 bytes/s received and 500 sent gives 3000.
    const uint32_t rate = std::max(s_services->byteRate(kMsgPerfReceived), s_services->byteRate(kMsgPerfSent));
    wchar_t cpu[32];
    // Formats a load of 0.125 as "12.50%".
    swprintf(cpu, 32, L"%.2f%%", double(s_services->serverCpuLoad()) * 100.0);
    Array<uint16_t> text{32};
    TextEncodeToBuffer(&text, kTextFigures, 1, s_services->graphicsReport(12, 2), 2,
                       s_services->graphicsReport(4, 3), 3, rate, 0);
    TextAppendToBuffer(&text, kTextServerCpu, 7, L" SrvCpu", 8, cpu, 0);
    for (void* e = ListFirst(&s_displays); e; e = ListNext(&s_displays, e)) {
        auto* node = static_cast<PerfDisplay*>(e);
        // Each node keeps its own copy of the encoded text, so a later language change can decode
        // it again without a refresh.
        node->encoded.Clear();
        node->encoded.AddRange(text.Data(), text.Count());
        Decode(node);
    }
    s_services->timerCreate(GmPerfRefresh, 0, 1.0f);
}

uintptr_t GmPerfDisplayProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
    case kFrCodeFirstUse.code:
    // Class-level codes come without frame user data, so they skip the node lookup.
    case kFrCodeLastFrame.code:
        // Class codes: no frame, no user data.
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code:
        OnCreate(m);
        // Create answers 0 itself and is not passed to FrDefProc.
        return 0;
    case kFrCodeDestroy.code:
        OnDestroy(m);
        return FrDefProc(m, w, l);
    default:
        break;
    }
    // Messages that arrive with no node go straight to the default handler.
    PerfDisplay* node = NodeOf(m);
    if (!node)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodePaint.code: {
        auto* paint = FrWParam(kFrCodePaint, w);
        // shown holds the terminator, so a Count of 1 is an empty string. Only non-empty text is
        // drawn.
        if (node->shown.Count() > 1 && (paint->layers & (1u << kTextLayer)))
            FrAddText(m->frame, node->shown.Data(), -1, &paint->own, 0, 0, 16, 0xFFFFFFFFu, nullptr, nullptr,
                      kTextLayer);
        return 0;
    }
    case kFrCodeFontChanged.code:
        // Clearing size and content makes the next paint lay the text out with the new font.
        FrInvalidateSize(m->frame);
        FrClearContent(m->frame);
        return 0;
    case kFrCodeTextDecoded.code: {
        auto* decoded = FrWParam(kFrCodeTextDecoded, w);
        node->shown.Clear();
        if (decoded->text)
            node->shown.AddRange(decoded->text, uint32_t(wcslen(decoded->text)) + 1);
        FrClearContentLayers(m->frame, 1u << kTextLayer);
        FrInvalidateSize(m->frame);
        return 0;
    }
    case kFrCodeLanguage:
        Decode(node);
        return FrDefProc(m, w, l);
    // Every display receives this broadcast, so each one calls Sample.
    case kFrCodeDrawUpdate:
        Sample();
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}
