#include "EnvSky.h"
#include "GrMatProgram.h"
#include "MapShaderTokens.h"
#include <iterator>

// The sky's programs. All read the eight named constants below from c0 to
// c7. Vertex inputs: v0 the position, v1 the colour (red: the vertex's
// haze factor), v2 the texture coordinate. Both vertex programs give w the
// value of z, so the sky lies at the far end of the depth range.

using namespace MapShader;

namespace {

const char* const kNames[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "skyCloudScroll1",
    "skyHazeScale",      "skyCloudScroll2",   "grFogColor",        "skyBlendWeights0",
};
static_assert(std::size(kNames) == 8);
enum : uint32_t { cWvp = 0, cScroll1 = 3, cHaze = 4, cScroll2 = 5, cFog = 6, cWeights = 7 };

#define SKY_VERTEX_HEAD                            \
    kVertexVersion,                                \
    kDcl, kDclPosition, D(kInput, 0),              \
    kDcl, kDclColour, D(kInput, 1),                \
    kDcl, kDclTexCoord, D(kInput, 2),              \
    kDp4, OPos(kX), V(0), C(cWvp + 0),             \
    kDp4, OPos(kY), V(0), C(cWvp + 1),             \
    kDp4, OPos(kZ), V(0), C(cWvp + 2),             \
    kDp4, OPos(kW), V(0), C(cWvp + 2),             \
    /* r0.x = r x haze.x + haze.y */               \
    kMul, Rd(0, kX), V(1, kXxxx), C(cHaze, kXxxx), \
    kAdd, Rd(0, kX), R(0, kXxxx), C(cHaze, kYyyy)

const uint32_t kDomeVertex[] = {
    SKY_VERTEX_HEAD,
    kMov, OT(0, kXy), V(2),
    kMov, OT(2, kXy), V(2),
    kAdd, OT(1, kXy), V(2), C(cScroll1),
    kAdd, OT(3, kXy), V(2), C(cScroll1),
    kMov, OFog(), R(0, kXxxx),
    kEnd,
};

const uint32_t kHazeVertex[] = {
    SKY_VERTEX_HEAD,
    kAdd, OT(0, kXy), V(2), C(cScroll2),
    kAdd, OT(1, kXy), V(2), C(cScroll2),
    kMov, OD(0, kXyz), C(cFog),
    kMov, OD(0, kW), R(0, kXxxx),
    kEnd,
};

#undef SKY_VERTEX_HEAD

// A = first x first.a; lerp(A, second, second.a).
const uint32_t kDomePixel1[] = {
    kPixelVersion,
    kTex, Td(0),
    kTex, Td(1),
    kMul, Rd(0), T(0), T(0, kWwww),
    kLrp, Rd(0), T(1, kWwww), T(1), R(0),
    kEnd,
};

// base = lerp(B, A, w), top = lerp(U, S, w) of the layers times their
// alphas; base x (1 - top.a) + top.
const uint32_t kDomePixel2[] = {
    kPixelVersion,
    kTex, Td(0),
    kTex, Td(1),
    kTex, Td(2),
    kTex, Td(3),
    kMul, Rd(0), T(0), T(0, kWwww),
    kMul, Rd(1), T(2), T(2, kWwww),
    kLrp, Rd(0), C(cWeights, kWwww), R(0), R(1),
    kMul, Td(1, kXyz), T(1), T(1, kWwww),
    kMul, Td(3, kXyz), T(3), T(3, kWwww),
    kLrp, Rd(1), C(cWeights, kWwww), T(1), T(3),
    kMad, Rd(0), R(0), R(1, kWwww, kInvert), R(1),
    kEnd,
};

// rgb = lerp(colour, T, colour.a) x T.a, alpha T.a.
const uint32_t kHazePixel1[] = {
    kPixelVersion,
    kTex, Td(0),
    kLrp, Rd(0, kXyz), V(0, kWwww), T(0), V(0),
    kMul, Rd(0, kXyz), R(0), T(0, kWwww),
    kMov, Rd(0, kW), T(0),
    kEnd,
};

// H = lerp(second, first, w) of the texels times their alphas; rgb =
// lerp(colour x H.a, H, colour.a), alpha H.a.
const uint32_t kHazePixel2[] = {
    kPixelVersion,
    kTex, Td(0),
    kTex, Td(1),
    kMul, Td(0, kXyz), T(0), T(0, kWwww),
    kMul, Td(1, kXyz), T(1), T(1, kWwww),
    kLrp, Rd(1), C(cWeights, kWwww), T(0), T(1),
    kMul, Rd(0, kXyz), V(0), R(1, kWwww),
    kLrp, Rd(0, kXyz), V(0, kWwww), R(1), R(0),
    kMov, Rd(0, kW), R(1),
    kEnd,
};

struct ProgramRow {
    int32_t kind;  // the graphics layer's: 0 vertex, other pixel
    const uint32_t* tokens;
    uint32_t count;
};

#define SKY_TOKENS(t) t, uint32_t(std::size(t))
const ProgramRow kPrograms[kEnvSkyProgramCount] = {
    {1, SKY_TOKENS(kDomePixel1)}, {1, SKY_TOKENS(kDomePixel2)}, {1, SKY_TOKENS(kHazePixel1)},
    {1, SKY_TOKENS(kHazePixel2)}, {0, SKY_TOKENS(kDomeVertex)}, {0, SKY_TOKENS(kHazeVertex)},
};
#undef SKY_TOKENS

}  // namespace

const uint32_t* EnvSkyProgramTokens(uint32_t program, uint32_t* count) {
    ASSERT(program < kEnvSkyProgramCount && count);
    *count = kPrograms[program].count;
    return kPrograms[program].tokens;
}

HGrMaterialProgram EnvSkyProgramCreate(uint32_t program) {
    ASSERT(program < kEnvSkyProgramCount);
    const ProgramRow& row = kPrograms[program];
    return GrMaterialProgramCreate(row.kind, row.count * 4, row.tokens, uint32_t(std::size(kNames)), kNames);
}
