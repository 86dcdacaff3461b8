#include "UiCardFrame.h"
#include "EdError.h"
#include "File.h"
#include "GrGeoset.h"
#include "GrImage.h"
#include "GrMaterial.h"
#include "GrModel.h"
#include "GrTex2d.h"
#include "GrTransform.h"
#include "Log.h"
#include "UiCardGeom.h"
#include <algorithm>
#include <array>
#include <cmath>

namespace {

using UiCardFrame::CVertex;

// Assertions about the shared frame's holders belong to the selector, whose
// cards hold it.
constexpr const char* kSource = "UiCardSelect";

// The ring's cross-section from the opening's edge outwards: how far out
// and how deep (towards the viewer is negative). It leaves the card's plane
// at the opening, rises to a rounded crest and comes back to the plane at
// the outer edge.
constexpr uint32_t kProfilePoints = 15;
constexpr float kProfileOut[kProfilePoints] = {0.0f,   0.004f, 0.008f, 0.012f, 0.016f, 0.020f, 0.024f,  0.028f,
                                               0.032f, 0.036f, 0.040f, 0.044f, 0.047f, 0.0495f, 0.04992f};
constexpr float kProfileDepth[kProfilePoints] = {-0.00021f, -0.001405f, -0.0029f, -0.0044f, -0.0057f,
                                                 -0.0067f,  -0.0074f,   -0.0077f, -0.0076f, -0.0071f,
                                                 -0.0062f,  -0.0048f,   -0.0034f, -0.0014f, 0.0f};
// Half the opening's side and where each corner piece ends along a rail,
// at the frame's own size; the rails' middles stretch between the pieces.
constexpr float kOpening = 0.19328f;
constexpr float kRailEnd = 0.09122f;
constexpr float kOuter = kOpening + kProfileOut[kProfilePoints - 1];
// The texture lies flat over the frame, edge to edge of the plate, its
// first row along the lower edge.
constexpr float kUvScale = 0.5f / kOuter;
// The plate behind the card's face.
constexpr float kPlateDepth = 0.002f;

// Where the ring's cross-section stands, round the card: along the lower or
// upper rail at a corner piece's end, at a corner (mitred), or along a side
// rail. Listed in mirrored pairs, right then left.
enum Kind : uint32_t { kAlongX, kCorner, kAlongY };
struct Station {
    float sx, sy;
    uint32_t part;
    Kind kind;
};
constexpr uint32_t kStations = 12;
constexpr Station kRing[kStations] = {
    {1, -1, 3, kAlongX}, {-1, -1, 2, kAlongX}, {1, -1, 3, kCorner}, {-1, -1, 2, kCorner},
    {1, -1, 3, kAlongY}, {-1, -1, 2, kAlongY}, {1, 1, 1, kAlongY},  {-1, 1, 0, kAlongY},
    {1, 1, 1, kCorner},  {-1, 1, 0, kCorner},  {1, 1, 1, kAlongX},  {-1, 1, 0, kAlongX},
};
// The stations in order round the ring: from the lower rail's right end
// on to the lower right corner, up the right side and back along the top.
constexpr uint32_t kLoop[kStations] = {0, 2, 4, 6, 8, 10, 11, 9, 7, 5, 3, 1};

constexpr uint32_t kRingVertices = kStations * kProfilePoints;
constexpr uint32_t kRingTriangles = kStations * (kProfilePoints - 1) * 2;
static_assert(kRingVertices + 4 == kUiCardFrameVertices);
static_assert(3 * (kRingTriangles + 2) == kUiCardFrameIndices);

// The first vertices as the frame's art has them: the lower rail's inner
// edge at the two corner pieces' ends (a hair off mirrored).
constexpr CVertex kFirst[2] = {
    {0.09122f, -0.19328f, -0.00021f, 3, 0.0f, 0.28629f, -0.95814f, 0.68758f, 0.10297f},
    {-0.09128f, -0.19328f, -0.00021f, 2, 0.0f, 0.28629f, -0.95814f, 0.31226f, 0.10297f},
};

// The cross-section's normal at point j in (outwards, depth), facing the
// viewer: the mean of the normals of the segments beside it.
void ProfileNormal(uint32_t j, float* out, float* depth) {
    float o = 0, z = 0;
    auto add = [&](uint32_t a, uint32_t b) {
        const float dOut = kProfileOut[b] - kProfileOut[a], dDepth = kProfileDepth[b] - kProfileDepth[a];
        const float length = std::sqrt(dOut * dOut + dDepth * dDepth);
        o += dDepth / length;
        z += -dOut / length;
    };
    if (j > 0)
        add(j - 1, j);
    if (j + 1 < kProfilePoints)
        add(j, j + 1);
    const float length = std::sqrt(o * o + z * z);
    *out = o / length;
    *depth = z / length;
}

struct Tables {
    std::array<CVertex, kUiCardFrameVertices> vertices;
    std::array<uint16_t, kUiCardFrameIndices> indices;
};

Tables Build() {
    Tables t{};
    for (uint32_t j = 0; j < kProfilePoints; ++j) {
        float nOut, nDepth;
        ProfileNormal(j, &nOut, &nDepth);
        const float r = kOpening + kProfileOut[j];
        for (uint32_t s = 0; s < kStations; ++s) {
            const Station& st = kRing[s];
            float x = st.sx * r, y = st.sy * r, ox = st.sx, oy = st.sy;
            if (st.kind == kAlongX) {
                x = st.sx * kRailEnd;
                ox = 0;
            } else if (st.kind == kAlongY) {
                y = st.sy * kRailEnd;
                oy = 0;
            } else {
                ox *= 0.70710678f;
                oy *= 0.70710678f;
            }
            float nx = nOut * ox, ny = nOut * oy, nz = nDepth;
            const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
            t.vertices[j * kStations + s] = {x,  y,  kProfileDepth[j], st.part, nx / length, ny / length, nz / length,
                                             0.5f + x * kUvScale, 0.5f + y * kUvScale};
        }
    }
    t.vertices[0] = kFirst[0];
    t.vertices[1] = kFirst[1];
    // The plate, corner by corner in part order.
    for (uint32_t part = 0; part < 4; ++part) {
        const float sx = (part & 1) ? 1.0f : -1.0f, sy = (part & 2) ? -1.0f : 1.0f;
        t.vertices[kRingVertices + part] = {sx * kOuter, sy * kOuter, kPlateDepth, part, 0, 0, -1,
                                            0.5f + sx * 0.5f, 0.5f + sy * 0.5f};
    }
    // Each span of the ring between neighbouring stations, one quad per
    // segment of the cross-section; clockwise as the viewer sees them.
    uint32_t n = 0;
    for (uint32_t k = 0; k < kStations; ++k) {
        const uint32_t a = kLoop[k], b = kLoop[(k + 1) % kStations];
        for (uint32_t j = 0; j + 1 < kProfilePoints; ++j) {
            const uint16_t p = uint16_t(j * kStations + a), q = uint16_t(j * kStations + b);
            const uint16_t pOut = uint16_t(p + kStations), qOut = uint16_t(q + kStations);
            for (uint16_t i : {p, q, pOut, pOut, q, qOut})
                t.indices[n++] = i;
        }
    }
    const uint16_t upperLeft = kRingVertices, upperRight = kRingVertices + 1, lowerLeft = kRingVertices + 2,
                   lowerRight = kRingVertices + 3;
    for (uint16_t i : {lowerLeft, upperLeft, lowerRight, lowerRight, upperLeft, upperRight})
        t.indices[n++] = i;
    ASSERT_AS(n == kUiCardFrameIndices, kSource);
    return t;
}

const Tables& TablesOnce() {
    static const Tables tables = Build();
    return tables;
}

constexpr uint32_t kGlowSide = 32;
// The plate's frame texture first, the glow added over it: brightest
// behind the card's middle, nothing at the plate's edges.
constexpr uint32_t kOps[2] = {0, 3};
constexpr int32_t kSets[2] = {0, 0};

HHandle GlowImage() {
    ImgBuffer image = GrImageAlloc(IMG_FORMAT_ARGB_8888, {kGlowSide, kGlowSide}, 1, nullptr);
    auto* pixels = reinterpret_cast<uint32_t*>(image[0]);
    for (uint32_t y = 0; y < kGlowSide; ++y)
        for (uint32_t x = 0; x < kGlowSide; ++x)
            pixels[y * kGlowSide + x] = UiCardGlowPixel(x, y);
    HHandle texture = GrTextureCreate(image, IMG_FORMAT_ARGB_8888, {kGlowSide, kGlowSide}, 1, 0);
    GrImageFree(image);
    return texture;
}

HHandle Material() {
    wchar_t name[3];
    FileIdToName(kUiCardFrameTexture, name);
    HHandle textures[2] = {GrTextureLoad(name, 0), GlowImage()};
    HHandle material = nullptr;
    if (textures[0] && textures[1])
        material = GrMaterialCreate(2, textures, kOps, nullptr, kSets, nullptr, 0, 0);
    for (HHandle texture : textures)
        HandleCloseIfSet(texture);
    return material;
}

// The geometry layer draws a group's vertices together, so the geoset
// holds the table's vertices sorted by part, the indices following them.
HHandle Geoset() {
    const Tables& t = TablesOnce();
    std::array<CVertex, kUiCardFrameVertices> sorted;
    std::array<uint16_t, kUiCardFrameVertices> moved;
    uint32_t n = 0;
    for (uint32_t part = 0; part < kUiCardFrameParts; ++part)
        for (uint32_t i = 0; i < kUiCardFrameVertices; ++i)
            if (t.vertices[i].part == part) {
                moved[i] = uint16_t(n);
                sorted[n++] = t.vertices[i];
            }
    ASSERT_AS(n == kUiCardFrameVertices, kSource);
    std::array<uint16_t, kUiCardFrameIndices> indices;
    for (uint32_t i = 0; i < kUiCardFrameIndices; ++i)
        indices[i] = moved[t.indices[i]];
    static const uint32_t kCounts[kUiCardFrameParts] = {1, 1, 1, 1};
    static const uint32_t kPalette[kUiCardFrameParts] = {0, 1, 2, 3};
    return GrGeosetCreateEx(kUiCardFrameVertices, kUiCardFrameFvf, sorted.data(), kUiCardFrameIndices,
                            indices.data(), kUiCardFrameParts, kCounts, kUiCardFrameParts, kPalette, 0);
}

// The shared frame: made with the first card, let go with the last.
uint32_t s_users = 0;
HHandle s_shared = nullptr;

}  // namespace

const UiCardFrame::CVertex* UiCardFrameVertexTable() { return TablesOnce().vertices.data(); }

const uint16_t* UiCardFrameIndexTable() { return TablesOnce().indices.data(); }

HHandle UiCardFrameAcquire() {
    if (!s_shared) {
        ASSERT_AS(!s_users, kSource);
        HHandle geoset = Geoset(), material = Material();
        if (geoset && material)
            s_shared = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleCloseIfSet(geoset);
        HandleCloseIfSet(material);
        if (!s_shared) {
            LogPrintfA(2, "UiCardFrameAcquire(): the card frame could not be made");
            return nullptr;
        }
    }
    ++s_users;
    return GrModelClone(s_shared);
}

void UiCardFrameRelease(HHandle model) {
    if (!model)
        return;
    if (!s_users)
        AssertFail("", kSource, 696);
    HandleClose(model);
    if (--s_users == 0) {
        HandleClose(s_shared);
        s_shared = nullptr;
    }
}

uint32_t UiCardFrameUsers() { return s_users; }

void UiCardFramePlace(HHandle model, float cardWidth, float cardHeight) {
    // The opening grows to the card's inner rectangle.
    const float dx = 0.875f * 0.5f * cardWidth - kOpening, dy = 0.875f * 0.5f * cardHeight - kOpening;
    for (uint32_t part = 0; part < kUiCardFrameParts; ++part) {
        const float sx = (part & 1) ? 1.0f : -1.0f, sy = (part & 2) ? -1.0f : 1.0f;
        GrTransformPush(kGrTransformWorld);
        GrTransformTranslate(kGrTransformWorld, {sx * dx, sy * dy, 0});
        GrModelSetTransform(model, part);
        GrTransformPop(kGrTransformWorld, 1);
    }
}
