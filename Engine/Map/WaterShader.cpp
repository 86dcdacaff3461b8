#include "GrMatProgram.h"
#include "MapShaderTokens.h"
#include "WaterLocal.h"
#include <iterator>

// The programs of the water's shader techniques. The vertex programs read
// the 25 constants of kWaterConstantNames from c0 to c24. A pixel program
// of this model reaches only c0 to c7, so each pixel program has its own
// short list of the constants it reads.

using namespace MapShader;

const char* const kWaterConstantNames[25] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldViewT0",
    "grWorldViewT1",     "grWorldViewT2",     "grZhot",            "grTexTrans0T0",     "grTexTrans0T1",
    "grTexTrans1T0",     "grTexTrans1T1",     "grTexTrans1T2",     "grTexTrans3T0",     "grTexTrans3T1",
    "grWorldT0",         "grWorldT1",         "grWorldT2",         "grCamera",          "waterFresnel",
    "waterPattern",      "waterAbsorption",   "grFogColor",        "grOne",             "waterSpecularColor",
};

namespace {

enum : uint32_t {  // vertex constant registers
    cWvp = 0,
    cWv = 4,
    cZhot = 7,
    cTex0 = 8,
    cTex1 = 10,
    cTex3 = 13,
    cWorld = 15,
    cCamera = 18,
    cFresnel = 19,
};

const char* const kFirstPixelNames[] = {"waterAbsorption", "waterPattern", "grFogColor", "grOne"};
const char* const kSecondPixelNames[] = {"waterSpecularColor"};

// Clip position; V1 = (view-space position, 1) in r0; the fresnel lookup
// d.z x fresnel in oT2 from the unit camera-to-vertex vector d (r1).
#define WATER_VERTEX_HEAD                                       \
    kVertexVersion,                                             \
    kDcl, kDclPosition, D(kInput, 0),                           \
    kDp4, OPos(kX), V(0), C(cWvp + 0),                          \
    kDp4, OPos(kY), V(0), C(cWvp + 1),                          \
    kDp4, OPos(kZ), V(0), C(cWvp + 2),                          \
    kDp4, OPos(kW), V(0), C(cWvp + 3),                          \
    kDp4, Rd(0, kX), V(0), C(cWv + 0),                          \
    kDp4, Rd(0, kY), V(0), C(cWv + 1),                          \
    kDp4, Rd(0, kZ), V(0), C(cWv + 2),                          \
    kMov, Rd(0, kW), C(cZhot, kZzzz),                           \
    kMov, OFog(), C(cZhot, kZzzz),                              \
    kDp4, OT(0, kX), R(0), C(cTex0 + 0),                        \
    kDp4, OT(0, kY), R(0), C(cTex0 + 1),                        \
    kDp4, OT(1, kX), R(0), C(cTex1 + 0),                        \
    kDp4, OT(1, kY), R(0), C(cTex1 + 1),                        \
    kDp4, OT(1, kZ), R(0), C(cTex1 + 2),                        \
    kDp4, OT(1, kW), R(0), C(cTex1 + 2),                        \
    kDp4, Rd(1, kX), V(0), C(cWorld + 0),                       \
    kDp4, Rd(1, kY), V(0), C(cWorld + 1),                       \
    kDp4, Rd(1, kZ), V(0), C(cWorld + 2),                       \
    kAdd, Rd(1, kXyz), R(1), C(cCamera, kXyzw, kNeg),           \
    kDp3, Rd(1, kW), R(1), R(1),                                \
    kRsq, Rd(1, kW), R(1, kWwww),                               \
    kMul, Rd(1, kZ), R(1, kZzzz), R(1, kWwww),                  \
    kMul, OT(2, kXy), R(1, kZzzz), C(cFresnel, kXxxx)

const uint32_t kFirstVertex[] = {
    WATER_VERTEX_HEAD,
    kDp4, OT(3, kX), R(0), C(cTex3 + 0),
    kDp4, OT(3, kY), R(0), C(cTex3 + 1),
    kFog, 2, OD(0, kW),
    kEnd,
};

const uint32_t kSecondVertex[] = {
    WATER_VERTEX_HEAD,
    kFog, 2, OD(0),
    kEnd,
};

#undef WATER_VERTEX_HEAD

// c0 absorption, c1 pattern, c2 fog colour, c3 one. The reflection R is
// looked up through the bump texel; T = water x pattern (r1); A = R x
// absorption with A.a = fresnel.a x absorption.a and A.rgb x A.a (r0);
// C = lerp(A, T, T.a); a = (1 - T.a)(1 - A.a); the colour fogged by
// col0.a and the alpha 1 - a col0.a.
const uint32_t kFirstPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kTexBem, Td(1), T(0),
    kTex, Td(2),
    kTex, Td(3),
    kMul, Rd(1), T(3), C(1),
    kMul, Rd(0), T(1), C(0),
    kMul, Rd(0, kW), T(2), C(0),
    kMul, Rd(0, kXyz), R(0), R(0, kWwww),
    kLrp, Rd(0, kXyz), R(1, kWwww), R(1), R(0),
    kMul, Rd(0, kW), R(1, kXyzw, kInvert), R(0, kXyzw, kInvert),
    kLrp, Rd(0, kXyz), V(0, kWwww), R(0), C(2),
    kMad, Rd(0, kW), R(0, kXyzw, kNeg), V(0), C(3),
    kEnd,
};

// c0 specular colour: the highlight through the bump texel, tinted and
// faded by col0.
const uint32_t kSecondPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kTexBem, Td(1), T(0),
    kMul, Rd(0), T(1), C(0),
    kMul, Rd(0), R(0), V(0),
    kEnd,
};

struct ProgramRow {
    int32_t kind;  // the graphics layer's: 0 vertex, other pixel
    const uint32_t* tokens;
    uint32_t count;
    uint32_t constantCount;
    const char* const* constants;
};

#define WATER_TOKENS(t) t, uint32_t(std::size(t))
const ProgramRow kPrograms[kWaterProgramCount] = {
    {1, WATER_TOKENS(kFirstPixel), uint32_t(std::size(kFirstPixelNames)), kFirstPixelNames},
    {0, WATER_TOKENS(kFirstVertex), 25, kWaterConstantNames},
    {1, WATER_TOKENS(kSecondPixel), uint32_t(std::size(kSecondPixelNames)), kSecondPixelNames},
    {0, WATER_TOKENS(kSecondVertex), 25, kWaterConstantNames},
};
#undef WATER_TOKENS

}  // namespace

const uint32_t* WaterProgramTokens(uint32_t program, uint32_t* count) {
    ASSERT(program < kWaterProgramCount && count);
    *count = kPrograms[program].count;
    return kPrograms[program].tokens;
}

HGrMaterialProgram WaterProgramCreate(uint32_t program) {
    ASSERT(program < kWaterProgramCount);
    const ProgramRow& row = kPrograms[program];
    return GrMaterialProgramCreate(row.kind, row.count * 4, row.tokens, row.constantCount, row.constants);
}
