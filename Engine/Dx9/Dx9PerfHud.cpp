/*
 * Draws the performance graphs as a 2-D overlay on the back buffer. The HUD keeps graphs in an
 * array indexed by graph id, slot 0 always empty; a graph is made from the front end's description
 * the first time a sample names its id. Each series is a line strip whose x positions are fixed
 * and whose y values are overwritten at a ring index, so the trace sweeps across instead of
 * scrolling. Layout runs from the draw when a graph is dirty or the back buffer changed size, and
 * rebuilds every line and label quad; samples are dropped until it has run once. GDI draws label
 * text into textures, kept until the graph is freed.
 */
#include <windows.h>
#include <d3d9.h>
#include <cmath>
#include <cstring>
#include "Dx9PerfHudLocal.h"
#include "Dx9Bind.h"
#include "Dx9Dev.h"
#include "Dx9Shader.h"
#include "Dx9ShaderLocal.h"
#include "EdError.h"
#include "GrDdi.h"
#include "GrPacket.h"
#include "Log.h"
#include "Str.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kGrid = 0xFF7F7F7Fu;
// Grey for the label of a toggle whose bit is clear.
constexpr uint32_t kToggleOff = 0xFFC0C0C0u;
// Pre-transformed vertices: positions are screen pixels with rhw 1, so no transform or vertex
// shader takes part; labels add one texture coordinate set.
constexpr uint32_t kLineFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kLabelFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
// Legend and toggle boxes: their width and the right margin.
constexpr float kBoxWidth = 120.0f;
constexpr float kBoxMargin = 4.0f;

void Release(IUnknown* object) {
    if (object)
        object->Release();
}

// The smallest power of two not below n: 48 gives 64, 64 stays 64, 0 gives 1.
uint32_t PowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Appends one line-list segment, so graph->lines holds pairs, which Dx9PerfHudDraw counts as count
// / 2.
void Line(Dx9PerfGraph* graph, float x0, float y0, float x1, float y1, uint32_t colour) {
    Dx9HudVertex* v = graph->lines.Grow(2);
    v[0] = {x0, y0, 0, 1, colour};
    v[1] = {x1, y1, 0, 1, colour};
}

void Outline(Dx9PerfGraph* graph, float x0, float y0, float x1, float y1, uint32_t colour) {
    Line(graph, x0, y0, x1, y0, colour);
    Line(graph, x1, y0, x1, y1, colour);
    Line(graph, x1, y1, x0, y1, colour);
    Line(graph, x0, y1, x0, y0, colour);
}

// Line `line` of the kind's texture as a 128 x 16 quad at (x, y). Quads
// sit half a pixel up and left so that each pixel centre meets one texel.
void Label(Dx9HudLabels* labels, uint32_t line, float x, float y, uint32_t colour) {
    if (!labels->texture)
        return;  // refused when made: its labels are left out
    float v0 = float(line * kDx9HudLineHeight) / float(labels->height);
    float v1 = float((line + 1) * kDx9HudLineHeight) / float(labels->height);
    float x0 = x - 0.5f, y0 = y - 0.5f;
    float x1 = x0 + kDx9HudLabelWidth, y1 = y0 + kDx9HudLineHeight;
    // Clockwise on the screen, so that the default culling keeps them.
    const Dx9HudTexVertex quad[6] = {
        {x0, y0, 0, 1, colour, 0, v0}, {x1, y0, 0, 1, colour, 1, v0}, {x1, y1, 0, 1, colour, 1, v1},
        {x0, y0, 0, 1, colour, 0, v0}, {x1, y1, 0, 1, colour, 1, v1}, {x0, y1, 0, 1, colour, 0, v1},
    };
    // Six vertices per label, two triangles, which DrawLabels counts as count / 3.
    labels->quads.AddRange(quad, 6);
}

void GraphFree(Dx9PerfGraph* graph) {
    for (Dx9HudLabels& l : graph->labels)
        Release(l.texture);
    delete[] graph->series;
    delete[] graph->colours;
    delete graph;
}

// Null for an id past the array and for a slot that was freed or never filled.
Dx9PerfGraph* GraphOf(const Dx9PerfHud* hud, uint32_t id) {
    return id < hud->graphs.count ? hud->graphs.data[id] : nullptr;
}

// The first graph after `from` (or before it, backwards), wrapping round;
// `from` itself when there is no other, 0 when there is none at all.
uint32_t NextGraph(const Dx9PerfHud* hud, uint32_t from, bool backwards) {
    uint32_t n = hud->graphs.count;
    if (!n)
        return 0;
    for (uint32_t step = 1; step <= n; ++step) {
        // Adding n * 2 keeps the unsigned sum from going below zero; with n = 4, from = 1 and
        // backwards, step 1 reaches slot 0, which is always empty, and step 2 gives 3.
        uint32_t id = backwards ? (from + n * 2 - step) % n : (from + step) % n;
        if (hud->graphs.data[id])
            return id;
    }
    return 0;
}

Dx9PerfGraph* GraphCreate(Dx9PerfHud* hud, uint32_t id) {
    Dx9Device* device = hud->device;
    const GrDdiCallbacks* cb = device->callbacks;
    GrPerfGraphInfo info = {};
    cb->perfGraphGetInfo(id, &info);
    // A graph without series is not stored, so the next sample with this id asks the front end
    // again.
    if (!info.seriesCount)
        return nullptr;
    auto* graph = new Dx9PerfGraph{};
    graph->id = id;
    graph->dirty = 1;
    graph->seriesCount = info.seriesCount;
    graph->series = new Array<Dx9HudVertex>[info.seriesCount];
    graph->colours = new uint32_t[info.seriesCount];
    memcpy(graph->colours, info.seriesColours, sizeof(uint32_t) * info.seriesCount);
    graph->minimum = info.range[0];
    graph->maximum = info.range[1];
    // A graph has at most 32 toggles: one bit each.
    graph->toggleCount = info.toggleCount < 32 ? info.toggleCount : 32;
    graph->toggleMask = uint32_t(info.toggleMask);
    // A null name becomes an empty line; the header texture holds the name and then the two box
    // titles, the line order Layout's header labels use.
    const wchar_t* header[3] = {info.name ? info.name : L"", L"Legend", L"Toggles"};
    Dx9HudLabels* l = graph->labels;
    l[kDx9HudHeader].texture = Dx9PerfHudMakeLabels(device, header, 3, &l[kDx9HudHeader].height);
    l[kDx9HudLegend].texture =
        Dx9PerfHudMakeLabels(device, info.seriesNames, info.seriesCount, &l[kDx9HudLegend].height);
    // Without toggles the toggle texture stays null, and Layout draws no toggle box.
    if (graph->toggleCount)
        l[kDx9HudToggles].texture =
            Dx9PerfHudMakeLabels(device, info.toggleNames, graph->toggleCount, &l[kDx9HudToggles].height);
    cb->markResident(device->deviceIndex, 6, id);
    return graph;
}

void DrawLabels(IDirect3DDevice9* d3d, const Dx9HudLabels& labels) {
    if (!labels.texture || !labels.quads.count)
        return;
    d3d->SetTexture(0, labels.texture);
    d3d->DrawPrimitiveUP(D3DPT_TRIANGLELIST, labels.quads.count / 3, labels.quads.data, sizeof(Dx9HudTexVertex));
}

}  // namespace

void Dx9PerfHudValueLabel(char* out, uint32_t size, float minimum, float maximum, uint32_t i) {
    float span = maximum - minimum;
    // Value i of ten steps across the range, i = 10 being the maximum. Range 0 to 100: fmod gives
    // 0, so label 3 reads "30"; range 0 to 1: fmod gives 1, so label 3 reads "0.30".
    float value = minimum + span * float(i) * 0.1f;
    // Whole tens get whole labels; anything finer shows hundredths.
    StrPrintfA(out, size, std::fmod(span, 10.0f) >= 0.01f ? "%0.2f" : "%0.0f", double(value));
}

IDirect3DTexture9* Dx9PerfHudMakeLabels(Dx9Device* device, const wchar_t* const* lines, uint32_t count,
                                        uint32_t* height) {
    // *height is set before the texture is made, so a refused texture still leaves a non-zero
    // height, which keeps Layout from asking again for value labels.
    uint32_t h = PowerOfTwo(count * kDx9HudLineHeight);
    *height = h;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->d3dDevice->CreateTexture(kDx9HudLabelWidth, h, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr)) ||
        !texture) {
        LogPrintfA(2, "Dx9PerfHudMakeLabels(): no %u x %u label texture", kDx9HudLabelWidth, h);
        return nullptr;
    }
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = LONG(kDx9HudLabelWidth);
    bi.bmiHeader.biHeight = -LONG(h);  // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    // A 32-bit DIB section that GDI can draw into and the CPU can read; without it the texture is
    // returned with no text copied into it.
    HBITMAP bitmap = dc ? CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (bitmap && bits) {
        // Zeroed so that pixels with no text end as alpha 0.
        memset(bits, 0, size_t(kDx9HudLabelWidth) * h * 4);
        HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
        // The font is one line tall, so line i starts at row i times the line height.
        HFONT font = CreateFontW(kDx9HudLineHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                 DEFAULT_PITCH | FF_DONTCARE, L"Verdana");
        HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
        SetTextColor(dc, RGB(255, 255, 255));
        SetBkColor(dc, RGB(0, 0, 0));
        for (uint32_t i = 0; i < count; ++i) {
            const wchar_t* text = lines && lines[i] ? lines[i] : L"";
            TextOutW(dc, 0, int(kDx9HudLineHeight * i), text, int(wcslen(text)));
        }
        // GDI may batch its drawing; the flush makes the text land in bits before they are read.
        GdiFlush();
        D3DLOCKED_RECT locked;
        // A lock that fails leaves the texture blank.
        if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            const auto* from = static_cast<const uint32_t*>(bits);
            for (uint32_t y = 0; y < h; ++y) {
                // Rows of the locked texture lie Pitch bytes apart, which can be more than the
                // width times 4.
                auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
                // Each texel is white, with alpha taken from the red byte (bits 16-23) of the GDI
                // pixel, so anti-aliased edges give partial alpha and the vertex colour tints the
                // text.
                for (uint32_t x = 0; x < kDx9HudLabelWidth; ++x)
                    row[x] = (from[y * kDx9HudLabelWidth + x] >> 16 & 0xFF) << 24 | 0xFFFFFFu;
            }
            texture->UnlockRect(0);
        }
        // The DC's own font and bitmap go back in before the ones made here are deleted.
        if (oldFont)
            SelectObject(dc, oldFont);
        if (font)
            DeleteObject(font);
        SelectObject(dc, oldBitmap);
    }
    if (bitmap)
        DeleteObject(bitmap);
    if (dc)
        DeleteDC(dc);
    return texture;
}

void Dx9PerfGraphLayout(Dx9PerfHud* hud, Dx9PerfGraph* graph, uint32_t width, uint32_t height) {
    // resized decides below whether each series keeps its samples.
    bool resized = width != graph->width || height != graph->height;
    graph->width = width;
    graph->height = height;
    graph->dirty = 0;
    auto w = float(width);
    // The plot takes 60% of the height, centred: height 600 gives 360 rows from top 120 to bottom
    // 480. It ends 188 pixels from the right edge, leaving room for the value labels and the
    // 120-pixel boxes with their 4-pixel margin.
    uint32_t graphHeight = height * 60 / 100;
    float left = 4, right = w - 188, top = float((height - graphHeight) / 2);
    float bottom = top + float(graphHeight);
    graph->left = left;
    graph->right = right;
    graph->top = top;
    graph->bottom = bottom;
    // One sample every 2 pixels: width 800 gives 304 samples at x 4 to 610, inside right = 612. A
    // width of 192 or less gives none, and Dx9PerfHudSample then stores nothing.
    uint32_t samples = width > 192 ? (width - 192) / 2 : 0;
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        Array<Dx9HudVertex>& a = graph->series[s];
        // With the size unchanged each sample keeps its y, so a layout after a toggle keeps the
        // trace; after a resize every sample starts again at the bottom.
        uint32_t old = resized ? 0 : a.count;
        a.Make(samples);
        for (uint32_t i = 0; i < samples; ++i) {
            float y = i < old ? a.data[i].y : bottom;
            a.data[i] = {left + 2.0f * float(i), y, 0, 1, graph->colours[s]};
        }
    }
    // The ring index must stay below a sample count that may have shrunk.
    if (graph->ring >= samples)
        graph->ring = 0;
    // Line and Label only append, so the old geometry is cleared before it is built again.
    graph->lines.Clear();
    for (Dx9HudLabels& l : graph->labels)
        l.quads.Clear();
    Outline(graph, left, top, right, bottom, kWhite);
    // Nine grid lines, one at each tenth of the plot between its top and bottom edges.
    for (uint32_t k = 1; k <= 9; ++k) {
        float y = top + float(graphHeight) * float(k) / 10.0f;
        Line(graph, left + 1, y, right, y, kGrid);
    }
    // Value labels: 10 on the top edge down to 1 on the lowest grid line.
    Dx9HudLabels& values = graph->labels[kDx9HudValues];
    // Made once per graph, since minimum and maximum do not change; a set height also marks a
    // texture that was refused, so it is not asked for again.
    if (!values.texture && !values.height) {
        wchar_t text[10][24];
        const wchar_t* lines[10];
        for (uint32_t i = 1; i <= 10; ++i) {
            char narrow[24];
            Dx9PerfHudValueLabel(narrow, sizeof narrow, graph->minimum, graph->maximum, i);
            uint32_t n = 0;
            for (; narrow[n]; ++n)
                text[i - 1][n] = wchar_t(uint8_t(narrow[n]));
            text[i - 1][n] = 0;
            lines[i - 1] = text[i - 1];
        }
        values.texture = Dx9PerfHudMakeLabels(hud->device, lines, 10, &values.height);
    }
    for (uint32_t i = 1; i <= 10; ++i) {
        // Texture line i - 1 holds value i; each label sits 8 pixels above its line's y.
        float y = top + float(graphHeight) * float(10 - i) / 10.0f;
        Label(&values, i - 1, right + 1, y - 8, kWhite);
    }
    // The legend: one line per series in its colour.
    float boxLeft = w - kBoxWidth - kBoxMargin, boxRight = w - kBoxMargin;
    // The legend box starts at the plot's top and is as tall as its lines, one per series.
    float legendBottom = top + float(kDx9HudLineHeight * graph->seriesCount);
    for (uint32_t s = 0; s < graph->seriesCount; ++s)
        Label(&graph->labels[kDx9HudLegend], s, boxLeft + 2, top + float(kDx9HudLineHeight * s), graph->colours[s]);
    Outline(graph, boxLeft, top, boxRight, legendBottom, kWhite);
    Dx9HudLabels& header = graph->labels[kDx9HudHeader];
    Label(&header, 0, left + 1, top - kDx9HudLineHeight, kWhite);
    Label(&header, 1, boxLeft + 1, top - kDx9HudLineHeight, kWhite);
    if (graph->toggleCount) {
        // The toggle box starts 20 pixels below the legend, with one 20-pixel row per toggle, each
        // holding a 16-pixel check box.
        float toggleTop = legendBottom + 20;
        Outline(graph, boxLeft, toggleTop, boxRight, toggleTop + 20.0f * float(graph->toggleCount), kWhite);
        Label(&header, 2, boxLeft + 1, toggleTop - kDx9HudLineHeight, kWhite);
        for (uint32_t i = 0; i < graph->toggleCount; ++i) {
            float x = boxLeft + 2, y = toggleTop + 2 + 20.0f * float(i);
            bool on = graph->toggleMask >> i & 1;
            Outline(graph, x, y, x + 16, y + 16, kWhite);
            // A set bit draws a tick of three segments; a clear one leaves the box empty and its
            // label grey.
            if (on) {
                Line(graph, x + 3, y + 8, x + 6, y + 12, kWhite);
                Line(graph, x + 6, y + 12, x + 13, y + 3, kWhite);
                Line(graph, x + 4, y + 8, x + 6, y + 11, kWhite);
            }
            Label(&graph->labels[kDx9HudToggles], i, boxLeft + 20, y, on ? kWhite : kToggleOff);
        }
    }
}

Dx9PerfHud* Dx9PerfHudCreate(Dx9Device* device) {
    ASSERT(device);
    auto* hud = new Dx9PerfHud{};
    hud->device = device;
    *hud->graphs.Grow(1) = nullptr;  // id 0 names no graph
    return hud;
}

void Dx9PerfHudDestroy(Dx9PerfHud* hud) {
    if (!hud)
        return;
    for (Dx9PerfGraph* g : hud->graphs)
        if (g)
            GraphFree(g);
    delete hud;
}

void Dx9PerfHudSetVisible(Dx9PerfHud* hud, bool visible) {
    hud->visible = visible ? 1 : 0;
}

bool Dx9PerfHudVisible(const Dx9PerfHud* hud) {
    return hud && hud->visible;
}

uint32_t Dx9PerfHudCurrent(const Dx9PerfHud* hud) {
    return hud ? hud->current : 0;
}

// show 1 makes the HUD visible; 0 hides it and creates none; any other value creates it hidden.
uint32_t Dx9PerfHudShow(Dx9Device* device, uint32_t show) {
    if (!device->perfHud) {
        if (!show)
            return kGrResultDone;
        device->perfHud = Dx9PerfHudCreate(device);
    }
    Dx9PerfHudSetVisible(device->perfHud, show == 1);
    return kGrResultDone;
}

uint32_t Dx9PerfHudSample(Dx9Device* device, const GrPacket* packet) {
    Dx9PerfHud* hud = device->perfHud;
    if (!hud)
        return kGrResultDone;
    GrPacketPerfGraphRecord record;
    // The record is copied out of the packet; record.values points at one value per series.
    memcpy(&record, packet, sizeof record);
    uint32_t id = record.graphId;
    ASSERT(id);  // the id layer never hands out 0
    Dx9PerfGraph* graph = GraphOf(hud, id);
    if (!graph) {
        graph = GraphCreate(hud, id);
        if (!graph)
            return kGrResultDone;  // no series: nothing to draw
        // Ids may arrive in any order: the array grows to id + 1 with its new slots zeroed, so
        // gaps read as no graph.
        if (hud->graphs.count <= id) {
            uint32_t old = hud->graphs.count;
            hud->graphs.Grow(id + 1 - old);
            memset(hud->graphs.data + old, 0, sizeof(Dx9PerfGraph*) * (id + 1 - old));
        }
        hud->graphs.data[id] = graph;
    }
    // Layout gives every series the same count, so series[0] stands for them all.
    uint32_t samples = graph->series[0].count;
    if (!samples || !record.values)
        return kGrResultDone;  // not laid out yet
    // With a zero span, d is infinite or NaN, which the clamps below turn into 1 or 0.
    float span = graph->maximum - graph->minimum;
    for (uint32_t s = 0; s < graph->seriesCount; ++s) {
        float d = (record.values[s] - graph->minimum) / span;
        // Written so that a value that is not a number lands on 0.
        if (!(d >= 0.0f))
            d = 0.0f;
        if (d > 1.0f)
            d = 1.0f;
        // Range 0 to 100, value 25, top 120 and bottom 480: d = 0.25 and y = 120 + 360 x 0.75 =
        // 390. Only y changes; x stays where Layout put it.
        graph->series[s].data[graph->ring].y = graph->top + (graph->bottom - graph->top) * (1.0f - d);
    }
    // The newest sample overwrites the oldest in place, so the trace sweeps left to right and
    // wraps.
    if (++graph->ring >= samples)
        graph->ring = 0;
    return kGrResultDone;
}

void Dx9PerfHudRelease(Dx9PerfHud* hud, uint32_t graphId) {
    Dx9PerfGraph* graph = GraphOf(hud, graphId);
    if (!graph)
        return;
    GraphFree(graph);
    // The slot stays in the array, empty, so other ids keep their places.
    hud->graphs.data[graphId] = nullptr;
    // If the released graph was current, the next one becomes current, or 0 when none is left.
    if (hud->current == graphId)
        hud->current = NextGraph(hud, graphId, false);
}

void Dx9PerfHudCycle(Dx9PerfHud* hud, bool backwards) {
    hud->current = NextGraph(hud, hud->current, backwards);
}

void Dx9PerfHudKey(Dx9PerfHud* hud, uint32_t character) {
    Dx9PerfGraph* graph = GraphOf(hud, hud->current);
    if (!graph)
        return;
    uint32_t bit;
    // Digits give bits 0 to 9 and "a" to "v" give bits 10 to 31: "c" flips bit 12.
    if (character >= '0' && character <= '9')
        bit = character - '0';
    else if (character >= 'a' && character <= 'v')
        bit = character - 'a' + 10;
    else
        return;  // "w" to "z" would name bits a 32-bit mask does not have
    graph->toggleMask ^= 1u << bit;
    // dirty makes the next draw run Layout again, which redraws the ticks; the new mask goes back
    // to the front end.
    graph->dirty = 1;
    hud->device->callbacks->perfGraphSetToggles(graph->id, int32_t(graph->toggleMask));
}

void Dx9PerfHudDraw(Dx9PerfHud* hud) {
    if (!hud || !hud->visible)
        return;
    // A current id whose graph is gone falls to the first graph there is.
    if (!GraphOf(hud, hud->current))
        hud->current = NextGraph(hud, 0, false);
    Dx9PerfGraph* graph = GraphOf(hud, hud->current);
    Dx9Device* device = hud->device;
    IDirect3DDevice9* d3d = device->d3dDevice;
    if (!graph || !d3d)
        return;
    // Layout runs before drawing so that the geometry matches the back buffer's size.
    if (graph->dirty || graph->width != device->backBufferWidth || graph->height != device->backBufferHeight)
        Dx9PerfGraphLayout(hud, graph, device->backBufferWidth, device->backBufferHeight);
    Dx9SetOverlayState(device);
    if (FAILED(d3d->BeginScene()))
        return;
    // The shader state must know that its vertex shader and declaration
    // are gone, so that the next batch sets them again.
    Dx9ShaderState* shaders = Dx9ShaderStateOf(device);
    shaders->vertexShader = nullptr;
    shaders->vertexFormat = 0;
    d3d->SetVertexShader(nullptr);
    d3d->SetTexture(0, nullptr);
    d3d->SetFVF(kLineFvf);
    // The line list holds pairs, so count / 2 segments.
    if (graph->lines.count)
        d3d->DrawPrimitiveUP(D3DPT_LINELIST, graph->lines.count / 2, graph->lines.data, sizeof(Dx9HudVertex));
    // A strip of count vertices has count - 1 segments and needs at least 2 vertices.
    for (uint32_t s = 0; s < graph->seriesCount; ++s)
        if (graph->series[s].count > 1)
            d3d->DrawPrimitiveUP(D3DPT_LINESTRIP, graph->series[s].count - 1, graph->series[s].data,
                                 sizeof(Dx9HudVertex));
    d3d->SetFVF(kLabelFvf);
    DrawLabels(d3d, graph->labels[kDx9HudValues]);
    DrawLabels(d3d, graph->labels[kDx9HudHeader]);
    DrawLabels(d3d, graph->labels[kDx9HudLegend]);
    DrawLabels(d3d, graph->labels[kDx9HudToggles]);
    // The stage goes back unbound, as the texture cache left it.
    d3d->SetTexture(0, nullptr);
    d3d->EndScene();
}
