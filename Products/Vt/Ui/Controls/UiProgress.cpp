/*
 * Builds the geometry that the progress-bar skins share: a textured bar model whose edge column
 * sits at the fill position, a two-part split model when a bar has no texture, and direction pips
 * from a shared image list. Quads gathers up to four textured quads into one vertex and index
 * array. Geoset turns them into a geoset, and Finish wraps geosets and materials into a frame
 * model. A tall bar is handled by laying its rect down (UiProgressLayDown), building it as a wide
 * one, and turning each model back with UiProgressStandUp. The pip list is counted: each acquire
 * needs a matching release, and UiProgressPips needs the list held.
 */
#include "UiProgressLocal.h"
#include "EdError.h"
#include "File.h"
#include "FrImgList.h"
#include "FrModel.h"
#include "GrBuild.h"
#include "GrGeoset.h"
#include "GrModel.h"
#include "GrTransform.h"
#include "ImgFmt.h"
#include "RtlMath.h"
#include <utility>

namespace {

struct Vertex {
    float x, y, z, u, v;
};
static_assert(sizeof(Vertex) == 20);
constexpr GrFvf kFormat = 257;  // position and one pair of texture coordinates
// At most four quads are allowed; UiProgressBarModel adds three at most, so the assert in Push
// holds for it.
constexpr uint32_t kMaxQuads = 4;

constexpr uint32_t kSplitFill = 0xFFFF00FFu;
constexpr uint32_t kSplitRest = 0xFF800080u;

constexpr uint32_t kPipFile = 31522;
constexpr uint32_t kPipStageOp = 7;
constexpr uint32_t kPipStageFlags = 18;
constexpr float kPipCellWidth = 10, kPipCellHeight = 16;

// The shared pip image list is loaded by the first UiProgressPipsAcquire and closed by the last
// matching release; s_pipUsers counts the holders.
HFrameImageList s_pips = nullptr;
uint32_t s_pipUsers = 0;

// Quads left to right, each over [x0, x1] with its u at both ends; the
// texture's v runs from v0 at y1 down to v1 at y0.
struct Quads {
    Vertex vertices[4 * kMaxQuads];
    uint16_t indices[6 * kMaxQuads];
    uint32_t count = 0;

    // Quads of no width are left out.
    void Add(float x0, float x1, float ua, float ub, float y0, float y1, float v0, float v1) {
        if (x1 > x0)
            Push(x0, x1, ua, ub, y0, y1, v0, v1);
    }
    // Writes the top two vertices at y0 with v1 and the bottom two at y1 with v0, then two
    // triangles 0-2-1 and 1-2-3 offset by 4 × count, so all quads share one index array.
    void Push(float x0, float x1, float ua, float ub, float y0, float y1, float v0, float v1) {
        ASSERT(count < kMaxQuads);
        Vertex* v = vertices + 4 * count;
        v[0] = {x0, y0, 0, ua, v1};
        v[1] = {x1, y0, 0, ub, v1};
        v[2] = {x0, y1, 0, ua, v0};
        v[3] = {x1, y1, 0, ub, v0};
        static const uint16_t kQuad[6] = {0, 2, 1, 1, 2, 3};
        for (uint32_t i = 0; i < 6; ++i)
            indices[6 * count + i] = uint16_t(4 * count + kQuad[i]);
        ++count;
    }
};

// The frame models' last touches: identity transform, layer 6, the tag
// the render cache knows frame content by.
HGrModel Finish(uint32_t parts, const HHandle* geosets, const HGrMaterial* materials) {
    // Takes over the geoset handles, closing each one once the model is made. Materials are left
    // to the caller, so a row's image stays with its row.
    HGrModel model = GrModelCreate(parts, geosets, materials, nullptr, nullptr);
    ASSERT(model);
    for (uint32_t i = 0; i < parts; ++i)
        HandleClose(geosets[i]);
    GrModelSetUserTag(model, kFrModelTag);
    GrModelSetLayer(model, kFrModelLayer);
    // The world transform is reset before it is set on the model, so the model starts
    // untransformed; UiProgressStandUp later replaces it for tall bars.
    GrTransformIdentity(kGrTransformWorld);
    GrModelSetTransform(model, 0);
    return model;
}

HHandle Geoset(Quads* q) {
    ASSERT(q->count);
    return GrGeosetCreate(4 * q->count, kFormat, q->vertices, 6 * q->count, q->indices, 0);
}

// Example: value 3 of 4 gives 0.75, value 5 of 4 gives 1, and a maximum of 0 gives an empty bar.
float Fraction(uint32_t value, uint32_t maximum) {
    if (!maximum)
        return 0;
    // A value past the maximum fills the bar and no more.
    return value >= maximum ? 1.0f : float(double(value) / double(maximum));
}

}  // namespace

float UiProgressSmoothStep(float a, float x) {
    if (x <= 0)
        return 1;
    // b runs from 0 when a equals x up to 1 as a reaches 0; an a beyond x makes b negative, which
    // is clamped to 0.
    float b = 1 - a / x;
    b = 3 * b * b - 2 * b * b * b;
    return b < 0 ? 0 : b > 1 ? 1 : b;
}

float UiProgressFillEdge(const FrRect& r, const UiProgressBarRow& row, uint32_t value, uint32_t maximum) {
    int32_t e0 = row.edgeStart, e1 = row.edgeEnd;
    if (e1 < e0)
        std::swap(e0, e1);
    // The edge's own width is taken off the travel so that at a full bar the edge still ends
    // inside the rect. Example: rect 0..100, edge columns 180..186 (width 6), value 1 of 2 gives 0
    // + 0.5 × 94 = 47.
    return MathRoundF(r.x0 + Fraction(value, maximum) * (r.x1 - r.x0 - float(e1 - e0)));
}

HGrModel UiProgressBarModel(const FrRect& r, const UiProgressBarRow& row, uint32_t value, uint32_t maximum) {
    ASSERT(row.image && row.width && r.x0 <= r.x1 && r.y0 <= r.y1);
    // The edge columns may come in either order; the lower one is the column placed at the fill
    // position.
    int32_t e0 = row.edgeStart < row.edgeEnd ? row.edgeStart : row.edgeEnd;
    float g = UiProgressFillEdge(r, row, value, maximum);
    // Texture column c lies at g - e0 + c.
    float start = g - float(e0), width = float(row.width);
    float end = start + width;
    auto u = [&](float column) { return row.u0 + (row.u1 - row.u0) * column / width; };
    Quads q;
    // The first and last columns stretched out to the ends, their centres
    // sampled so that nothing beyond them bleeds in.
    q.Add(r.x0, start < r.x1 ? start : r.x1, u(0.5f), u(0.5f), r.y0, r.y1, row.v0, row.v1);
    // Worked example: width 256, e0 180, fill 47 over rect 0..100 gives start -133 and end 123.
    // The left and right quads have no width and are dropped, and the middle quad spans 0..100
    // with texture columns 133..233.
    float a = start > r.x0 ? start : r.x0, b = end < r.x1 ? end : r.x1;
    q.Add(a, b, u(a - start), u(b - start), r.y0, r.y1, row.v0, row.v1);
    q.Add(end > r.x0 ? end : r.x0, r.x1, u(width - 0.5f), u(width - 0.5f), r.y0, r.y1, row.v0, row.v1);
    // Push skips the width test in Add, so Geoset's assert on a nonzero count holds.
    if (!q.count)  // a bar of no width still gets its model
        q.Push(r.x0, r.x0, u(0.5f), u(0.5f), r.y0, r.y1, row.v0, row.v1);
    HHandle geoset = Geoset(&q);
    return Finish(1, &geoset, &row.image);
}

HGrModel UiProgressSplitModel(const FrRect& r, uint32_t value, uint32_t maximum) {
    ASSERT(r.x0 <= r.x1 && r.y0 <= r.y1);
    // Unlike the textured bar, the split point is not rounded and no edge width is taken off.
    float g = r.x0 + Fraction(value, maximum) * (r.x1 - r.x0);
    HHandle geosets[2];
    HGrMaterial materials[2] = {GrBuildSolidMaterial(kSplitFill, 0, 0), GrBuildSolidMaterial(kSplitRest, 0, 0)};
    const float spans[2][2] = {{r.x0, g}, {g, r.x1}};
    for (int i = 0; i < 2; ++i) {
        // An empty part stays as a quad of no width: the model keeps its
        // two parts whatever the fraction.
        Vertex v[4] = {{spans[i][0], r.y0, 0, 0, 1},
                       {spans[i][1], r.y0, 0, 1, 1},
                       {spans[i][0], r.y1, 0, 0, 0},
                       {spans[i][1], r.y1, 0, 1, 0}};
        uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        geosets[i] = GrGeosetCreate(4, kFormat, v, 6, indices, 0);
    }
    HGrModel model = Finish(2, geosets, materials);
    // Finish does not close materials, so they are closed here once the model holds them.
    HandleClose(materials[0]);
    HandleClose(materials[1]);
    return model;
}

void UiProgressPipsAcquire() {
    // Only the first holder loads the list; later calls just count.
    if (s_pipUsers++)
        return;
    UiProgressFileName name = UiProgressFile(kPipFile);
    s_pips = FrImageListCreateFromTexture(IMG_FORMAT_DXT3, kPipStageOp, kPipStageFlags, {10, 16}, {32, 16},
                                          name.text, 2);
}

void UiProgressPipsRelease() {
    ASSERT(s_pipUsers);
    // The list is closed only when the last holder releases it, and s_pips is cleared so that a
    // later acquire loads it again.
    if (--s_pipUsers)
        return;
    if (s_pips)
        HandleClose(s_pips);
    s_pips = nullptr;
}

void UiProgressPips(HFrame frame, uint32_t layer, const FrRect& r, int32_t count, float height, float gap,
                    Array<HGrModel>* out) {
    ASSERT(count != 0);
    ASSERT(layer <= 9 && height > 0 && gap >= 0 && out);
    // f is the pip width, which keeps the 10 : 16 cell aspect at the requested height.
    float f = kPipCellWidth / kPipCellHeight * height;
    uint32_t n = count < 0 ? uint32_t(-int64_t(count)) : uint32_t(count);
    // run, n + 1 pip widths, limits how near the rect's edge the row may start, so the whole row
    // fits whenever the rect is wide enough.
    float run = f * float(n + 1);
    float clearance = gap > 0 ? gap + 2 * f : 3 * f;
    float centre = 0.5f * (r.x0 + r.x1), middle = 0.5f * (r.y0 + r.y1);
    float y0 = middle - 0.5f * height, y1 = middle + 0.5f * height;
    // Worked example: rect 0..200, height 16, gap 0, count -3 gives f 10, run 40 and clearance 30.
    // Then from = 100 - 15 = 85, and the pips span 75..85, 65..75 and 55..65 with image 0. A count
    // of 3 gives from 115 and pips over 115..145 with image 1.
    if (count < 0) {
        float from = centre - 0.5f * clearance;
        if (from < r.x0 + run)
            from = r.x0 + run;
        for (uint32_t i = 0; i < n; ++i) {
            FrRect pip = {from - float(i + 1) * f, y0, from - float(i) * f, y1};
            // On a rect too narrow for the row, the loop stops at the first pip that would cross
            // an edge, so fewer pips are drawn.
            if (pip.x0 < r.x0 || pip.x1 > r.x1)
                break;
            HHandle model = nullptr;
            // Only models that the call hands back are appended; a null leaves out unchanged.
            FrAddImageListImage(frame, pip, s_pips, 0, layer, &model);
            if (model)
                out->Add(model);
        }
        return;
    }
    float from = centre + 0.5f * clearance;
    if (from > r.x1 - run)
        from = r.x1 - run;
    for (uint32_t i = 0; i < n; ++i) {
        FrRect pip = {from + float(i) * f, y0, from + float(i + 1) * f, y1};
        if (pip.x0 < r.x0 || pip.x1 > r.x1)
            break;
        HHandle model = nullptr;
        FrAddImageListImage(frame, pip, s_pips, 1, layer, &model);
        if (model)
            out->Add(model);
    }
}

UiProgressFileName UiProgressFile(uint32_t id) {
    UiProgressFileName name = {};
    FileIdToName(id, name.text);
    return name;
}

// A square rect counts as horizontal.
bool UiProgressIsVertical(const FrRect& r) { return r.y1 - r.y0 > r.x1 - r.x0; }

FrRect UiProgressLayDown(const FrRect& r) { return {r.y0, -r.x1, r.y1, -r.x0}; }

// Null models are skipped, so callers can pass whatever a draw produced.
void UiProgressStandUp(HGrModel model) {
    if (!model)
        return;
    // A quarter turn counter-clockwise, (x, y) -> (-y, x): the inverse of
    // the lying-down rect, so that the bar fills from its lower edge.
    static const float kRow0[4] = {0, -1, 0, 0};
    static const float kRow1[4] = {1, 0, 0, 0};
    static const float kRow2[4] = {0, 0, 1, 0};
    GrTransformIdentity(kGrTransformWorld);
    GrTransformMultiply(kGrTransformWorld, kRow0, kRow1, kRow2);
    GrModelSetTransform(model, 0);
    // The world transform is reset afterwards, so the next model built starts from identity.
    GrTransformIdentity(kGrTransformWorld);
}

void UiProgressSetInsets(float* sides, float x0, float y0, float x1, float y1) {
    ASSERT(sides);
    sides[0] = x0;
    sides[1] = y0;
    sides[2] = x1;
    sides[3] = y1;
}

// Closes the model and clears the pointer, so dropping twice or dropping a null does nothing more.
void UiProgressDrop(HGrModel* model) {
    if (*model)
        HandleClose(*model);
    *model = nullptr;
}

// Closes every model, then empties the array, which stays usable.
void UiProgressDropAll(Array<HGrModel>* models) {
    for (uint32_t i = 0; i < models->Count(); ++i)
        HandleClose((*models)[i]);
    models->Clear();
}

UiProgressBarRow UiProgressRowFromFile(uint32_t fileId, uint32_t stageOp, uint32_t stageFlags, uint32_t width,
                                       uint32_t height, int32_t edgeStart, int32_t edgeEnd) {
    UiProgressFileName name = UiProgressFile(fileId);
    HGrMaterial material = FrModelGetTextureMaterial(name.text, stageOp, stageFlags);
    // The row covers the whole texture (u and v from 0 to 1) and owns the material until
    // UiProgressRowClose.
    return {material, 0, 0, 1, 1, width, height, edgeStart, edgeEnd};
}

void UiProgressRowClose(UiProgressBarRow* row) {
    if (row->image)
        HandleClose(row->image);
    row->image = nullptr;
}
