/*
 * Runs a frame that draws, for each loaded team, one score column's sample series as a band that
 * scrolls horizontally under time labels placed on 32-pixel ticks. ScoreHistoryProc creates one
 * CScoreHistory on the create code, keeps its pointer in the frame's user data, and routes every
 * later code to it until destroy frees it. Layout and scrolling move the background, grid and
 * labels by the pixel offset, and Render projects exactly the rectangle from offset to offset plus
 * width, so all geometry is built in the graph's own scrolled pixels. The exported ScoreHistory
 * queries reach the object through a private code that only this procedure answers with its
 * pointer.
 */
#include "FrCodes.h"
#include "Score.h"
#include "ChCliHero.h"
#include "ConstColor.h"
#include "EdError.h"
#include "FrBroadcast.h"
#include "FrCache.h"
#include "FrRect.h"
#include "FrTime.h"
#include "GrBuild.h"
#include "GrDevice.h"
#include "GrDeviceRender.h"
#include "GrDyn.h"
#include "GrFont.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTextModel.h"
#include "GrTransform.h"
#include "Hash.h"
#include "ImgFmt.h"
#include "RtlMath.h"
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <new>
#include "ChCli.h"

// The graph draws itself on code 49 with the graphics layer: a translucent
// background, a grid of dashed guide lines and a time axis, time labels,
// and one band per team. The lines are rebuilt lazily: every change only
// marks them dirty, and the per-frame code 67 rebuilds them once before the
// next render.

namespace {

// The colours here are ARGB texels written by SolidTexture; kStageFlagsRepeat is used only for the
// grid materials, whose u and v coordinates run past one texture width and must tile.
enum : uint32_t {
    kFormat = 257,  // position and one texture-coordinate pair
    kOp = 7,
    kStageFlags = 0x61A,
    kStageFlagsRepeat = 0x40061A,
    kMaterialFlags = 0x3E0,
    kSortBackground = 4,
    kSortGrid = 5,
    kSortLines = 6,
    kTextureFlags = 0xB0,  // never reduced, one level, alpha
    kLineLayer = 6,
    kLabelColour = 0xFFFFEAB8u,
    kBackground = 0xC0000000u,
};
constexpr float kStartWidth = 512, kStartHeight = 256;
// With kSampleStep below, one tick spans 15 samples, so each sample stands for 2 seconds.
constexpr float kTick = 32;                 // pixels per tick: 30 seconds
constexpr float kSampleStep = 32.0f / 15;  // pixels per sample
// Half the band's thickness: each team's band is 3 pixels across its sample points.
constexpr float kHalfWidth = 1.5f;
// YOf maps value 0 to this y and value 255 to the graph's full height.
constexpr float kBase = 12;                 // the lines' zero, above the axis
// The glyph height passed to GrFontBuildModel for each time label.
constexpr float kLabelHeight = 7;

// One vertex of kFormat; the static_assert keeps it to five packed floats, the layout every vertex
// lock here writes through.
struct Vertex {
    float x, y, z;
    float u, v;
};
static_assert(sizeof(Vertex) == 20);

// One cached time label, keyed by its seconds; the model is built once and kept until Destroy,
// then only moved by Translate.
struct Label {
    HashLink link;
    uint32_t code;  // seconds
    HHandle model;
};

// shown is set by kScoreHistorySetShown and only decides whether ListModels includes the model;
// geometry is the vertex set BuildLine rewrites, model pairs it with the team's colour material.
struct Team {
    uint32_t id;
    uint32_t shown;
    HHandle geometry;
    HHandle model;
};

struct CScoreHistory {
    HFrame frame = 0;
    float width = kStartWidth, height = kStartHeight;
    // Set by scrolling, column changes and history events; cleared only by the draw-update code
    // after BuildLines.
    uint32_t dirty = 1;
    // Only the first SetRect reports the extent to the parent.
    uint32_t firstLayout = 1;
    uint32_t column = 0;
    // The left edge of the visible window in graph pixels; Scroll keeps it even.
    uint32_t offset = 0;
    // The offset rounded down to a whole tick, where the grid is translated.
    float gridShift = 0;
    HHandle background = nullptr;
    HHandle grid = nullptr;
    // Index 0 holds the three dashed guides, index 1 the tick strip.
    HHandle gridSets[2] = {};
    HHandle font = nullptr;
    // The label models positioned for the current window; a subset of labels.
    Array<HHandle> placed{16};
    Hash<Label> labels;
    Array<Team> teams{64};
    // Scratch buffer for one team's samples, refilled by BuildLine and SetRect.
    Array<uint32_t> values{64};
    Array<HHandle> renderList{16};
};

// Asked of a frame by the queries: a graph answers its object, any other
// frame 0.
constexpr FrCode<FrNone, CScoreHistory**> kCodeObject{0x7E00};

// Null for a zero or invalid handle; otherwise the frame's answer to kCodeObject, which only
// ScoreHistoryProc fills with its object.
CScoreHistory* ObjectOf(HFrame frame) {
    if (!frame || !FrIsValid(frame))
        return nullptr;
    return FrAsk(frame, kCodeObject);
}

HHandle TextureOf(uint32_t width, uint32_t height, const uint32_t* pixels) {
    // A single level taken from the caller's pixels; the cast only fits the API's non-const level
    // pointers.
    uint8_t* levels[1] = {reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels))};
    HHandle texture = GrTextureCreate(levels, IMG_FORMAT_ARGB_8888, {width, height}, 1, kTextureFlags);
    ASSERT(texture);
    return texture;
}

// A texture of one colour, kept exact (no block compression).
HHandle SolidTexture(uint32_t colour) {
    uint32_t pixels[4 * 4];
    for (uint32_t& p : pixels)
        p = colour;
    return TextureOf(4, 4, pixels);
}

// Takes over the texture: its handle is closed once the material exists, so callers pass a fresh
// texture and never close it themselves.
HHandle MaterialOf(HHandle texture, uint32_t stageFlags, uint32_t sort) {
    const uint32_t op = kOp;
    HHandle material = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, nullptr, kMaterialFlags, sort);
    ASSERT(material);
    HandleClose(texture);
    return material;
}

void Translate(HHandle model, float x) {
    // Identity first, so the model gets an absolute translation rather than one added to whatever
    // an earlier call left in the world transform.
    GrTransformIdentity(kGrTransformWorld);
    GrTransformTranslate(kGrTransformWorld, {x, 0, 0});
    GrModelSetTransform(model, 0);
}

// Replaces any previous quad; the quad spans width by height at the origin, and Scroll then moves
// it along with the offset.
void BuildBackground(CScoreHistory* g) {
    if (g->background)
        HandleClose(g->background);
    HHandle material = MaterialOf(SolidTexture(kBackground), kStageFlags, kSortBackground);
    g->background = GrBuildQuadModel(0, 0, g->width, g->height, 1, 0, material);
    ASSERT(g->background);
    HandleClose(material);
}

// A strip from y0 to y1 across the grid's whole width, u repeating.
void WriteStrip(HHandle set, float width, float y0, float y1, float u1, float v0, float v1) {
    // Vertex 0 sits at y0 with v1, so the texture's rows run opposite to y.
    auto* v = static_cast<Vertex*>(GrDynasetLockVertices(set, 4));
    ASSERT(v);
    v[0] = {0, y0, 0, 0, v1};
    v[1] = {width, y0, 0, u1, v1};
    v[2] = {width, y1, 0, u1, v0};
    v[3] = {0, y1, 0, 0, v0};
    GrDynasetUnlockVertices(set, {0, y0, 0}, {width, y1, 0});
    uint16_t* i = GrDynasetLockIndices(set, 6);
    ASSERT(i);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    for (int k = 0; k < 6; ++k)
        i[k] = quad[k];
    GrDynasetUnlockIndices(set);
}

void WriteGuides(HHandle set, float width, float height) {
    // Three dashed lines, each a strip 4 pixels high around its y.
    auto* v = static_cast<Vertex*>(GrDynasetLockVertices(set, 12));
    ASSERT(v);
    // The dash texture is 8 pixels wide, so u advances by one every 8 pixels: 4 pixels of dash, 4
    // of gap.
    const float u1 = width / 8;
    for (uint32_t n = 0; n < 3; ++n) {
        // The guides sit at a quarter, half and three quarters of the span above kBase; height 256
        // gives a span of 244 and ys 73, 134 and 195.
        const float y = kBase + (height - kBase) * 0.25f * float(n + 1);
        // v 0.875 to 0.125 keeps half a texel inside the 4-row dash texture.
        v[4 * n + 0] = {0, y - 2, 0, 0, 0.875f};
        v[4 * n + 1] = {width, y - 2, 0, u1, 0.875f};
        v[4 * n + 2] = {width, y + 2, 0, u1, 0.125f};
        v[4 * n + 3] = {0, y + 2, 0, 0, 0.125f};
    }
    GrDynasetUnlockVertices(set, {0, 0, 0}, {width, height, 0});
    uint16_t* i = GrDynasetLockIndices(set, 18);
    ASSERT(i);
    for (uint16_t n = 0; n < 3; ++n) {
        const uint16_t b = uint16_t(4 * n);
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
        for (int k = 0; k < 6; ++k)
            i[6 * n + k] = quad[k];
    }
    GrDynasetUnlockIndices(set);
}

void BuildGrid(CScoreHistory* g) {
    // The grid is moved to gridShift, up to 31 pixels left of the offset, so it must reach one
    // tick further: offset 50 with width 512 shows 50 to 562, and a grid at 32 covering 544 pixels
    // ends at 576.
    const float width = g->width + kTick;
    // Textures, materials and the model are made once; later calls, for example after a resize,
    // only rewrite the two vertex sets.
    if (!g->grid) {
        // Dashes: four grey pixels, four clear, on each row.
        uint32_t dash[8 * 4];
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 8; ++x)
                dash[y * 8 + x] = x < 4 ? 0xFF808080u : 0;
        // Ticks: column 0 of rows 0 to 6, and the whole of row 4.
        uint32_t tick[32 * 8];
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 32; ++x)
                tick[y * 32 + x] = (x == 0 && y <= 6) || y == 4 ? 0xFFFFFFFFu : 0;
        HHandle materials[2] = {MaterialOf(TextureOf(8, 4, dash), kStageFlagsRepeat, kSortGrid),
                                MaterialOf(TextureOf(32, 8, tick), kStageFlagsRepeat, kSortGrid)};
        for (HHandle& set : g->gridSets) {
            set = GrDynasetCreate(kFormat, 0);
            ASSERT(set);
        }
        g->grid = GrModelCreate(2, g->gridSets, materials, nullptr, nullptr);
        ASSERT(g->grid);
        for (HHandle m : materials)
            HandleClose(m);
    }
    WriteGuides(g->gridSets[0], width, g->height);
    // Rows 7 to 15 match the 8-row tick texture, with v inset half a texel (1/16); u runs width /
    // 32, one texture copy per tick.
    WriteStrip(g->gridSets[1], width, 7, 15, width / kTick, 0.0625f, 0.9375f);
}

// On a miss the text is built at the origin with a clip far larger than any graph, and the model
// is cached for good; the cache holds one model per distinct seconds value ever shown.
HHandle LabelModel(CScoreHistory* g, uint32_t seconds) {
    if (Label* cached = HashFindCode(&g->labels, seconds))
        return cached->model;
    wchar_t text[16];
    ScoreHistoryFormatLabel(seconds, text);
    const float position[3] = {0, 0, 0};
    const float clip[4] = {-1.0e6f, -1.0e6f, 1.0e6f, 1.0e6f};
    const uint32_t colour = kLabelColour;
    HHandle model = GrFontBuildModel(g->font, text, uint32_t(wcslen(text)), kLabelHeight, position, clip, &colour, 0);
    ASSERT(model);
    Label* label = HashFindOrAddCode(&g->labels, seconds, HASH_OFFSET(Label, link));
    label->model = model;
    return model;
}

void PlaceLabels(CScoreHistory* g) {
    g->placed.Clear();
    // For example offset 100 gives x0 96 and a first label of 90 seconds; with width 512, end is
    // 640, so 17 labels sit at 96, 128 and on to 608.
    const uint32_t x0 = g->offset - g->offset % uint32_t(kTick);
    const uint32_t end = x0 + uint32_t(std::floor(g->width)) + uint32_t(kTick);
    // Each x maps to exactly one seconds value, so a shared cached model is never needed at two
    // places in one window.
    uint32_t seconds = x0 * 30 / 32;
    for (uint32_t x = x0; x < end; x += uint32_t(kTick), seconds += 30) {
        HHandle model = LabelModel(g, seconds);
        g->placed.Add(model);
        Translate(model, float(x));
    }
}

void Scroll(CScoreHistory* g, uint32_t offset) {
    // Clearing the low bit turns 101 into 100, so offset / 2 in BuildLine is a whole sample index.
    g->offset = offset & ~1u;
    g->dirty = 1;
    PlaceLabels(g);
    // The background follows the exact offset to fill the window, while the grid moves in whole
    // ticks so its ticks stay under the labels.
    Translate(g->background, float(g->offset));
    g->gridShift = float(g->offset - g->offset % uint32_t(kTick));
    Translate(g->grid, g->gridShift);
}

void ReleaseTeams(CScoreHistory* g) {
    for (Team& t : g->teams) {
        HandleClose(t.model);
        HandleClose(t.geometry);
    }
    g->teams.Clear();
}

// With height 256, value 128 gives 12 + 128 * 244 / 255, about 134.5.
float YOf(const CScoreHistory* g, uint32_t value) { return kBase + float(value) * (g->height - kBase) / 255; }

// The offset point of a band edge: where the edges of the segments before
// and after the point cross, on side s (+1 left of the direction, -1
// right). Parallel segments give the point's own offset.
void Join(const float p0[2], const float p1[2], const float p2[2], const float n0[2], const float n1[2], float s,
          float out[2]) {
    const float a[2] = {p0[0] + s * kHalfWidth * n0[0], p0[1] + s * kHalfWidth * n0[1]};
    const float da[2] = {p1[0] - p0[0], p1[1] - p0[1]};
    const float b[2] = {p1[0] + s * kHalfWidth * n1[0], p1[1] + s * kHalfWidth * n1[1]};
    const float db[2] = {p2[0] - p1[0], p2[1] - p1[1]};
    // When the edges are parallel the intersection fails and t = 1 lands on a + da, the middle
    // point offset along the first segment's normal.
    float t = 1, u = 0;
    if (!MathIntersectLines2d(a, da, b, db, &t, &u))
        t = 1;
    // A near reversal crosses far away: keep the corner on the segment.
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    out[0] = a[0] + t * da[0];
    out[1] = a[1] + t * da[1];
}

// The unit normal to the left of the direction; consecutive points differ in x by kSampleStep, so
// length is never zero.
void Normal(const float from[2], const float to[2], float out[2]) {
    const float dx = to[0] - from[0], dy = to[1] - from[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    out[0] = -dy / length;
    out[1] = dx / length;
}

// The band of one team: every point gets two vertices, every inner point a
// third, which is a bevel on the outer side of a bend whose rise changes by
// at least one sample step, and a copy of the outer vertex (a triangle of
// no area) elsewhere; so a line of m points always takes 3m - 2 vertices
// and 9m - 12 indices.
void BuildLine(CScoreHistory* g, Team* team) {
    g->values.Clear();
    ChCliGetScoreCell(team->id, g->column, &g->values);
    const uint32_t n = g->values.count;
    // The first sample drawn, one per two pixels of offset.
    const uint32_t a = g->offset / 2;
    // At most floor(width) points; width 512 allows 1534 vertices. Both this and wanted have the
    // form 3m - 2, so c does too.
    const uint32_t limit = 3 * uint32_t(std::floor(g->width)) - 2;
    // A band needs at least two samples from a onward; n = 100 and a = 40 give 60 points and 178
    // vertices.
    const uint32_t wanted = a + 1 < n ? 3 * (n - a) - 2 : 0;
    const uint32_t c = wanted < limit ? wanted : limit;
    // With c = 3m - 2 this is 9m - 12: six indices per segment and three per inner point.
    const uint32_t indexCount = c >= 4 ? 3 * c - 6 : 0;
    auto* v = static_cast<Vertex*>(GrDynasetLockVertices(team->geometry, c));
    uint16_t* index = GrDynasetLockIndices(team->geometry, indexCount);
    // The locks may return null only when nothing is asked of them.
    ASSERT((v || !c) && (index || !indexCount));
    uint32_t written = 0, emitted = 0;
    if (c > 3) {
        // Inverts c = 3m - 2; c = 178 gives 60 points.
        const uint32_t points = (c + 2) / 3;
        auto point = [&](uint32_t k, float out[2]) {
            out[0] = float(g->offset) + float(k) * kSampleStep;
            out[1] = YOf(g, g->values.data[a + k]);
        };
        // The edge vertices that the segment after a point starts from
        // and the one before it ends at.
        uint32_t startL = 0, startR = 1;
        float prev[2], here[2], next[2], nPrev[2], nNext[2];
        point(0, here);
        point(1, next);
        Normal(here, next, nNext);
        v[written++] = {here[0] + kHalfWidth * nNext[0], here[1] + kHalfWidth * nNext[1], 0, 0, 0};
        v[written++] = {here[0] - kHalfWidth * nNext[0], here[1] - kHalfWidth * nNext[1], 0, 0, 0};
        for (uint32_t k = 1; k < points; ++k) {
            prev[0] = here[0], prev[1] = here[1];
            here[0] = next[0], here[1] = next[1];
            nPrev[0] = nNext[0], nPrev[1] = nNext[1];
            uint32_t endL, endR, nextL, nextR;
            // The last point gets only its two offsets along the final segment's normal.
            if (k + 1 == points) {
                endL = nextL = written;
                v[written++] = {here[0] + kHalfWidth * nPrev[0], here[1] + kHalfWidth * nPrev[1], 0, 0, 0};
                endR = nextR = written;
                v[written++] = {here[0] - kHalfWidth * nPrev[0], here[1] - kHalfWidth * nPrev[1], 0, 0, 0};
            } else {
                point(k + 1, next);
                Normal(here, next, nNext);
                const float risePrev = here[1] - prev[1], riseNext = next[1] - here[1];
                // For example rises of 0 then 3 differ by at least 32/15 and get a bevel; rises of
                // 0 then 1 are mitred by the Join points.
                const bool bevel = std::fabs(riseNext - risePrev) >= kSampleStep;
                float left[2], right[2];
                Join(prev, here, next, nPrev, nNext, 1, left);
                Join(prev, here, next, nPrev, nNext, -1, right);
                const uint32_t base = written;
                if (!bevel) {
                    // The third vertex repeats the left one, so the extra triangle below has no
                    // area but the count stays three per inner point.
                    v[written++] = {left[0], left[1], 0, 0, 0};
                    v[written++] = {right[0], right[1], 0, 0, 0};
                    v[written++] = {left[0], left[1], 0, 0, 0};
                    endL = nextL = base, endR = nextR = base + 1;
                } else if (riseNext < risePrev) {
                    // Bending down: the left side is the outer one.
                    v[written++] = {here[0] + kHalfWidth * nPrev[0], here[1] + kHalfWidth * nPrev[1], 0, 0, 0};
                    // The inner side keeps the mitred point; the outer side gets the previous
                    // segment's end and the next one's start, which the extra triangle joins.
                    v[written++] = {right[0], right[1], 0, 0, 0};
                    v[written++] = {here[0] + kHalfWidth * nNext[0], here[1] + kHalfWidth * nNext[1], 0, 0, 0};
                    endL = base, nextL = base + 2, endR = nextR = base + 1;
                } else {
                    v[written++] = {left[0], left[1], 0, 0, 0};
                    v[written++] = {here[0] - kHalfWidth * nPrev[0], here[1] - kHalfWidth * nPrev[1], 0, 0, 0};
                    v[written++] = {here[0] - kHalfWidth * nNext[0], here[1] - kHalfWidth * nNext[1], 0, 0, 0};
                    endL = nextL = base, endR = base + 1, nextR = base + 2;
                }
            }
            // Two triangles join the segment's start edge to its end edge.
            const uint16_t quad[6] = {uint16_t(startL), uint16_t(startR), uint16_t(endL),
                                      uint16_t(startR), uint16_t(endR),   uint16_t(endL)};
            for (uint16_t q : quad)
                index[emitted++] = q;
            if (k + 1 < points) {
                const uint32_t base = written - 3;
                index[emitted++] = uint16_t(base);
                index[emitted++] = uint16_t(base + 1);
                index[emitted++] = uint16_t(base + 2);
            }
            // The next segment starts where the bevel's outer vertex ends up, otherwise at this
            // segment's end edge.
            startL = nextL, startR = nextR;
        }
    }
    ASSERT(written == c);
    // The bounds given are the visible window, not the band's own extent.
    GrDynasetUnlockVertices(team->geometry, {float(g->offset), 0, 0}, {float(g->offset) + g->width, g->height, 0});
    GrDynasetUnlockIndices(team->geometry);
    ASSERT(emitted == indexCount);
}

void BuildLines(CScoreHistory* g) {
    for (Team& t : g->teams)
        BuildLine(g, &t);
}

void LoadTeams(CScoreHistory* g) {
    ReleaseTeams(g);
    uint32_t cursor = 0;
    // Ids come from a cursor walk that ends on id 0; every team is reloaded as shown.
    while (uint32_t id = ChCliNextScore(&cursor)) {
        Team team = {id, 1, nullptr, nullptr};
        uint32_t colour = 0;
        ConstColorTeamPrimary(&colour, id);
        // Keeps the team's primary RGB and forces the alpha to 0xC0.
        colour = (colour & 0x00FFFFFFu) | 0xC0000000u;
        HHandle material = MaterialOf(SolidTexture(colour), kStageFlags, kSortLines);
        team.geometry = GrDynasetCreate(kFormat, 0);
        ASSERT(team.geometry);
        team.model = GrModelCreate(1, &team.geometry, &material, nullptr, nullptr);
        ASSERT(team.model);
        HandleClose(material);
        GrModelSetLayer(team.model, kLineLayer);
        // The lines are written in the graph's own pixels.
        Translate(team.model, 0);
        g->teams.Add(team);
    }
    // The bands are built at once rather than left to the dirty flag.
    BuildLines(g);
}

void NotifyExtent(CScoreHistory* g, uint32_t samples) {
    // Two pixels per sample minus the window: 300 samples with width 512 give 88; 200 give a
    // negative result, sent as 0. The signed arithmetic keeps it from wrapping.
    const int64_t extent = 2 * int64_t(samples) - int64_t(std::floor(g->width));
    FrNotify(g->frame, kScoreHistoryNotifyExtent, uint32_t(extent > 0 ? extent : 0));
}

CScoreHistory* Create(HFrame frame, uint32_t column) {
    ASSERT(column < kScoreColumns);
    auto* g = new CScoreHistory;
    g->frame = frame;
    g->column = column;
    // Must come before PlaceLabels, which fills this cache, and the font must exist before any
    // label is built.
    g->labels.Init(HASH_OFFSET(Label, link), 8);
    // The built-in glyphs hold the digits and the colon.
    g->font = GrFontCreateBuiltin();
    ASSERT(g->font);
    BuildBackground(g);
    BuildGrid(g);
    PlaceLabels(g);
    LoadTeams(g);
    // These three broadcasts reach the procedure as the draw-update, score-reload and history
    // cases.
    FrRegisterBroadcast(frame, kFrCodeDrawUpdate);
    FrRegisterBroadcast(frame, kChCliEventScores.code);
    FrRegisterBroadcast(frame, kChCliEventScoreHistory.code);
    return g;
}

void Destroy(CScoreHistory* g) {
    HandleClose(g->background);
    HandleClose(g->font);
    HandleClose(g->grid);
    for (HHandle set : g->gridSets)
        HandleClose(set);
    ReleaseTeams(g);
    // Labels are unlinked, their models closed and their storage released by hand, since the hash
    // holds them only through their links.
    while (Label* label = g->labels.First()) {
        g->labels.Remove(label);
        HandleClose(label->model);
        label->~Label();
        MemFree(label);
    }
    delete g;
}

void SetRect(CScoreHistory* g, float width, float height) {
    if (width != g->width || height != g->height) {
        g->width = width, g->height = height;
        BuildGrid(g);
        BuildBackground(g);
        // Re-running Scroll with the same offset places labels for the new width, moves the fresh
        // background and marks the bands dirty.
        Scroll(g, g->offset);
    }
    if (!g->firstLayout)
        return;
    g->firstLayout = 0;
    // Only the first team's sample count is reported; with no teams no notice is sent.
    uint32_t cursor = 0;
    if (uint32_t id = ChCliNextScore(&cursor)) {
        g->values.Clear();
        ChCliGetScoreCell(id, g->column, &g->values);
        NotifyExtent(g, g->values.count);
    }
}

// Background first, then grid, labels and the shown bands; hidden bands are still rebuilt but left
// out.
void ListModels(CScoreHistory* g, Array<HHandle>* out) {
    out->Add(g->background);
    out->Add(g->grid);
    for (HHandle label : g->placed)
        out->Add(label);
    for (const Team& t : g->teams)
        if (t.shown)
            out->Add(t.model);
}

// The graph's own projection of the visible pixels; the framework's
// transforms are put back for the layers drawn after it.
void Render(CScoreHistory* g) {
    // The framework asks for the render in every draw, with a device or
    // without one.
    if (!GrDeviceExists())
        return;
    GrTransformPush(kGrTransformView);
    GrTransformIdentity(kGrTransformView);
    GrTransformTranslate(kGrTransformView, {0, 0, 0});
    GrTransformPush(kGrTransformProjection);
    GrTransformIdentity(kGrTransformProjection);
    // The projection spans exactly the visible pixels, so a world x equals a graph pixel.
    const float rect[4] = {float(g->offset), 0, float(g->offset) + g->width, g->height};
    GrTransformOrtho(kGrTransformProjection, rect, 1.0f);
    g->renderList.Clear();
    ListModels(g, &g->renderList);
    GrModelsAttachCurrentView(g->renderList.count, g->renderList.data);
    GrDeviceRender(nullptr, g->renderList.count, g->renderList.data, 0);
    GrDeviceFlush(nullptr);
    GrTransformPop(kGrTransformProjection, 1);
    GrTransformPop(kGrTransformView, 1);
}

}  // namespace

// 90 gives 01:30 and 3725 gives 1:02:05; out must hold 16 characters.
void ScoreHistoryFormatLabel(uint32_t seconds, wchar_t* out) {
    if (seconds >= 3600)
        swprintf(out, 16, L"%u:%02u:%02u", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        swprintf(out, 16, L"%02u:%02u", seconds / 60, seconds % 60);
}

uint32_t ScoreHistoryGetInfo(HFrame graph, ScoreHistoryInfo* info) {
    ASSERT(info);
    *info = {};
    CScoreHistory* g = ObjectOf(graph);
    if (!g)
        return 0;
    *info = {g->width, g->height, g->column, g->offset, g->gridShift, g->dirty, g->teams.count};
    return 1;
}

void ScoreHistoryGetLabels(HFrame graph, Array<uint32_t>* seconds) {
    ASSERT(seconds);
    CScoreHistory* g = ObjectOf(graph);
    if (!g)
        return;
    // Each placed model is matched back to its seconds by searching the cache, keeping the
    // left-to-right order of placement.
    for (HHandle model : g->placed)
        for (Label* l = g->labels.First(); l; l = g->labels.Next(l))
            if (l->model == model) {
                seconds->Add(l->code);
                break;
            }
}

bool ScoreHistoryGetTeam(HFrame graph, uint32_t index, uint32_t* team, HHandle* geometry, HHandle* model) {
    CScoreHistory* g = ObjectOf(graph);
    if (!g || index >= g->teams.count)
        return false;
    const Team& t = g->teams.data[index];
    if (team)
        *team = t.id;
    if (geometry)
        *geometry = t.geometry;
    if (model)
        *model = t.model;
    return true;
}

void ScoreHistoryListModels(HFrame graph, Array<HHandle>* models) {
    ASSERT(models);
    if (CScoreHistory* g = ObjectOf(graph))
        ListModels(g, models);
}

uintptr_t ScoreHistoryProc(const FrMessage* m, uintptr_t w, uintptr_t l) {
    switch (m->code) {
    case kFrCodePreCreate.code:
        *FrWParam(kFrCodePreCreate, w)->style |= 0x40;
        return FrDefProc(m, w, l);
    case kFrCodeFirstUse.code:
    case kFrCodeLastFrame.code:
        return FrDefProc(m, w, l);
    case kFrCodeCreate.code:
        *m->userData = uintptr_t(Create(m->frame, uint32_t(*FrWParam(kFrCodeCreate, w))));
        return FrDefProc(m, w, l);
    default:
        break;
    }
    // Codes before create or after destroy find no object and fall to the default procedure.
    auto* g = m->userData ? reinterpret_cast<CScoreHistory*>(*m->userData) : nullptr;
    if (!g)
        return FrDefProc(m, w, l);
    switch (m->code) {
    case kFrCodeDestroy.code:
        Destroy(g);
        *m->userData = 0;
        return FrDefProc(m, w, l);
    case kFrCodeRender.code:
        Render(g);
        return 0;
    case kFrCodeLaidOut.code: {
        auto* laid = FrWParam(kFrCodeLaidOut, w);
        SetRect(g, laid->clientWidth, laid->clientHeight);
        return FrDefProc(m, w, l);
    }
    // The per-frame point where marked bands are rebuilt, at most once per frame.
    case kFrCodeDrawUpdate:
        if (g->dirty) {
            BuildLines(g);
            g->dirty = 0;
        }
        return 0;
    case kScoreHistorySetShown.code: {
        const ScoreTeamShown* shown = FrWParam(kScoreHistorySetShown, w);
        ASSERT(shown && shown->team < g->teams.count);
        // Only the render list changes, so the bands are not marked dirty.
        g->teams.data[shown->team].shown = shown->shown;
        return 0;
    }
    case kScoreHistorySetColumn.code:
        ASSERT(FrWParam(kScoreHistorySetColumn, w) < kScoreColumns);
        g->column = FrWParam(kScoreHistorySetColumn, w);
        g->dirty = 1;
        PlaceLabels(g);
        return 0;
    case kScoreHistoryScroll.code:
        ASSERT(FrWParam(kScoreHistoryScroll, w) >= 0);
        Scroll(g, uint32_t(FrWParam(kScoreHistoryScroll, w)));
        return 0;
    case kCodeObject.code:
        if (CScoreHistory** answer = FrLParam(kCodeObject, l))
            *answer = g;
        return 0;
    case kChCliEventScores.code:
        LoadTeams(g);
        return 0;
    case kChCliEventScoreHistory.code:
        g->dirty = 1;
        // w points to the new sample count; a null w reports a count of 0.
        NotifyExtent(g, w ? *FrWParam(kChCliEventScoreHistory, w) : 0);
        return 0;
    default:
        return FrDefProc(m, w, l);
    }
}
