#include "GrMatImage.h"
#include "GrMatProgram.h"
#include "MapShaderTokens.h"
#include "TrnTexLocal.h"
#include <iterator>

// The terrain's shader programs, Direct3D shader model 1.1 tokens written
// here. Colour inputs of the pixel programs: v0 the lit colour in the
// light's shade (col0), v1 the lit colour in full light (col1). The vertex
// programs read the fifteen named constants from c0 to c14 in the order
// of kConstantNames.

namespace {

using namespace MapShader;

const char* const kConstantNames[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3", "grWorldT0",
    "grWorldT1",         "grWorldT2",         "trnShinyHeight",    "trnShinyStep",      "grZhot",
    "trnShinyStrength",  "grCamera",          "trnShinyScale",     "trnConst0",         "trnNScale",
};
enum : uint32_t {  // their registers
    cWvp = 0,
    cWorld = 4,
    cHeight = 7,
    cStep = 8,
    cZhot = 9,
    cStrength = 10,
    cCamera = 11,
    cScale = 12,
    cConst0 = 13,
    cNScale = 14,
};
static_assert(std::size(kConstantNames) == 15);

// Plain near: C = lerp(lerp(layer0, layer1, layer1.a), layer2, layer2.a);
// result lerp(C x col0, C x col1, lightmap.a).
const uint32_t kPlainNearPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kTex, Td(1),
    kTex, Td(2),
    kTex, Td(3),
    kLrp, Rd(0), T(1, kWwww), T(1), T(0),
    kLrp, Rd(0), T(2, kWwww), T(2), R(0),
    kMul, Rd(1), R(0), V(0),
    kMul, Rd(0), R(0), V(1),
    kLrp, Rd(0), T(3, kWwww), R(0), R(1),
    kEnd,
};

// Plain far: lerp(T x col0, T x col1, lightmap.a).
const uint32_t kPlainFarPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kTex, Td(1),
    kMul, Rd(1), T(0), V(0),
    kMul, Rd(0), T(0), V(1),
    kLrp, Rd(0), T(1, kWwww), R(0), R(1),
    kEnd,
};

// The environment cube at the reflected eye vector, times the fade colour.
const uint32_t kReflectionPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kMul, Rd(0), T(0), V(0),
    kEnd,
};

// The shiny texture as a normal map (expanded from 0..1), turned into the
// world by the three rows in coordinates 1 to 3, the eye vector in their w;
// the cube looked up in the eye's reflection about it.
const uint32_t kBumpReflectionPixel[] = {
    kPixelVersion,
    kTex, Td(0),
    kTexM3x3Pad, Td(1), T(0, kXyzw, kBx2),
    kTexM3x3Pad, Td(2), T(0, kXyzw, kBx2),
    kTexM3x3VSpec, Td(3), T(0, kXyzw, kBx2),
    kMul, Rd(0), T(3), V(0),
    kEnd,
};

// Shared head of both vertex programs: inputs, clip position, world
// position in r0, the height fade F x strength into oD0, and the unit eye
// vector E in r2. vs_1_1 reads one constant per instruction.
#define TRN_VERTEX_HEAD                                                        \
    kVertexVersion,                                                            \
    kDcl, 0x80000000u, D(kInput, 0),                                           \
    kDcl, 0x80000003u, D(kInput, 1),                                           \
    kDp4, D(kRastOut, 0, kX), V(0), C(cWvp + 0),                               \
    kDp4, D(kRastOut, 0, kY), V(0), C(cWvp + 1),                               \
    kDp4, D(kRastOut, 0, kZ), V(0), C(cWvp + 2),                               \
    kDp4, D(kRastOut, 0, kW), V(0), C(cWvp + 3),                               \
    kDp4, Rd(0, kX), V(0), C(cWorld + 0),                                      \
    kDp4, Rd(0, kY), V(0), C(cWorld + 1),                                      \
    kDp4, Rd(0, kZ), V(0), C(cWorld + 2),                                      \
    /* a = clamp((Wp.z h + step.x) step.y, zhot.x, zhot.z) */                  \
    kMul, Rd(1, kX), R(0, kZzzz), C(cHeight, kXxxx),                           \
    kAdd, Rd(1, kX), R(1, kXxxx), C(cStep, kXxxx),                             \
    kMul, Rd(1, kX), R(1, kXxxx), C(cStep, kYyyy),                             \
    kMax, Rd(1, kX), R(1, kXxxx), C(cZhot, kXxxx),                             \
    kMin, Rd(1, kX), R(1, kXxxx), C(cZhot, kZzzz),                             \
    /* F = zhot.z - (step.z a + step.w) a^2 */                                 \
    kMul, Rd(1, kY), R(1, kXxxx), C(cStep, kZzzz),                             \
    kAdd, Rd(1, kY), R(1, kYyyy), C(cStep, kWwww),                             \
    kMul, Rd(1, kZ), R(1, kXxxx), R(1, kXxxx),                                 \
    kMul, Rd(1, kY), R(1, kYyyy), R(1, kZzzz),                                 \
    kAdd, Rd(1, kY), C(cZhot, kZzzz), R(1, kYyyy, kNeg),                       \
    kMul, D(kAttrOut, 0), R(1, kYyyy), C(cStrength),                           \
    /* E = normalize(camera - Wp) */                                           \
    kAdd, Rd(2, kXyz), C(cCamera), R(0, kXyzw, kNeg),                          \
    kDp3, Rd(2, kW), R(2), R(2),                                               \
    kRsq, Rd(2, kW), R(2, kWwww),                                              \
    kMul, Rd(2, kXyz), R(2), R(2, kWwww)

const uint32_t kReflectionVertex[] = {
    TRN_VERTEX_HEAD,
    // Nw = normalize(world rows . N)
    kDp3, Rd(3, kX), V(1), C(cWorld + 0),
    kDp3, Rd(3, kY), V(1), C(cWorld + 1),
    kDp3, Rd(3, kZ), V(1), C(cWorld + 2),
    kDp3, Rd(3, kW), R(3), R(3),
    kRsq, Rd(3, kW), R(3, kWwww),
    kMul, Rd(3, kXyz), R(3), R(3, kWwww),
    // R = 2 (E . Nw) Nw - E
    kDp3, Rd(4, kX), R(2), R(3),
    kAdd, Rd(4, kX), R(4, kXxxx), R(4, kXxxx),
    kMad, D(kTexCrdOut, 0, kXyz), R(4, kXxxx), R(3), R(2, kXyzw, kNeg),
    kFog, 15, D(kRastOut, 1, kX),
    kEnd,
};

const uint32_t kBumpReflectionVertex[] = {
    TRN_VERTEX_HEAD,
    // The shiny texture across the world: (Wp.x, Wp.y) x scale.
    kMul, D(kTexCrdOut, 0, kXy), R(0), C(cScale),
    // U = normalize(N.x c.y - N.z, N.y c.x, N.z c.y), N as stored.
    kMul, Rd(5, kXyz), V(1), C(cConst0, kYxyy),
    kAdd, Rd(5, kX), R(5, kXxxx), V(1, kZzzz, kNeg),
    kDp3, Rd(5, kW), R(5), R(5),
    kRsq, Rd(5, kW), R(5, kWwww),
    kMul, Rd(5, kXyz), R(5), R(5, kWwww),
    // B = N.yzx U.yzx - N.zxy U.xyz
    kMul, Rd(6, kXyz), V(1, kYzxw), R(5, kYzxw),
    kMad, Rd(6, kXyz), V(1, kZxyw, kNeg), R(5), R(6),
    // The frame's rows with s = nscale.x, and E across their w.
    kMul, D(kTexCrdOut, 1, kXy), R(6), C(cNScale, kXxxx),
    kMov, D(kTexCrdOut, 1, kZ), R(6),
    kMov, D(kTexCrdOut, 1, kW), R(2, kXxxx),
    kMul, D(kTexCrdOut, 2, kXy), R(5, kZxww), C(cNScale, kXxxx),
    kMov, D(kTexCrdOut, 2, kZ), R(5, kYyyy),
    kMov, D(kTexCrdOut, 2, kW), R(2, kYyyy),
    kMul, D(kTexCrdOut, 3, kXy), V(1), C(cNScale, kXxxx),
    kMov, D(kTexCrdOut, 3, kZ), V(1),
    kMov, D(kTexCrdOut, 3, kW), R(2, kZzzz),
    kFog, 7, D(kRastOut, 1, kX),
    kEnd,
};

#undef TRN_VERTEX_HEAD

// The first pass's vertex programs: clip position, the texture sets
// passed on, and the two light colours of the frame (full light in oD0,
// shade in oD1) for the plain pixel programs. Near vertices carry the
// three layers' sets and the chunk's own; far ones one set for both.
const char* const kPlainConstantNames[] = {
    "grWorldViewProjT0", "grWorldViewProjT1", "grWorldViewProjT2", "grWorldViewProjT3",
    "lightDiffusePlusAmbient", "lightAmbient",
};

#define TRN_PLAIN_HEAD                                                         \
    kDp4, D(kRastOut, 0, kX), V(0), C(0),                                      \
    kDp4, D(kRastOut, 0, kY), V(0), C(1),                                      \
    kDp4, D(kRastOut, 0, kZ), V(0), C(2),                                      \
    kDp4, D(kRastOut, 0, kW), V(0), C(3),                                      \
    kMov, D(kAttrOut, 0), C(4),                                                \
    kMov, D(kAttrOut, 1), C(5)

const uint32_t kPlainNearVertex[] = {
    kVertexVersion,
    kDcl, 0x80000000u, D(kInput, 0),
    kDcl, 0x80000005u, D(kInput, 1),
    kDcl, 0x80010005u, D(kInput, 2),
    kDcl, 0x80020005u, D(kInput, 3),
    kDcl, 0x80030005u, D(kInput, 4),
    TRN_PLAIN_HEAD,
    kMov, D(kTexCrdOut, 0, kXy), V(1),
    kMov, D(kTexCrdOut, 1, kXy), V(2),
    kMov, D(kTexCrdOut, 2, kXy), V(3),
    kMov, D(kTexCrdOut, 3, kXy), V(4),
    kFog, 15, D(kRastOut, 1, kX),
    kEnd,
};

const uint32_t kPlainFarVertex[] = {
    kVertexVersion,
    kDcl, 0x80000000u, D(kInput, 0),
    kDcl, 0x80000005u, D(kInput, 1),
    TRN_PLAIN_HEAD,
    kMov, D(kTexCrdOut, 0, kXy), V(1),
    kMov, D(kTexCrdOut, 1, kXy), V(1),
    kFog, 15, D(kRastOut, 1, kX),
    kEnd,
};

#undef TRN_PLAIN_HEAD

struct ProgramRow {
    int32_t kind;  // 0 vertex, 1 pixel
    const uint32_t* tokens;
    uint32_t count;
    uint32_t constantCount;
    const char* const* constants;
};

#define TRN_TOKENS(t) t, uint32_t(std::size(t))
const ProgramRow kPrograms[kTrnProgramCount] = {
    {1, TRN_TOKENS(kPlainNearPixel), 0, nullptr},
    {1, TRN_TOKENS(kPlainFarPixel), 0, nullptr},
    {0, TRN_TOKENS(kReflectionVertex), 15, kConstantNames},
    {1, TRN_TOKENS(kReflectionPixel), 0, nullptr},
    {0, TRN_TOKENS(kBumpReflectionVertex), 15, kConstantNames},
    {1, TRN_TOKENS(kBumpReflectionPixel), 0, nullptr},
    {0, TRN_TOKENS(kPlainNearVertex), 6, kPlainConstantNames},
    {0, TRN_TOKENS(kPlainFarVertex), 6, kPlainConstantNames},
};
#undef TRN_TOKENS

// Made once and kept for the run.
HHandle s_programs[kTrnProgramCount];

}  // namespace

const uint32_t* TrnProgramTokens(uint32_t program, uint32_t* count) {
    ASSERT(program < kTrnProgramCount && count);
    *count = kPrograms[program].count;
    return kPrograms[program].tokens;
}

HHandle TrnProgramGet(uint32_t program) {
    ASSERT(program < kTrnProgramCount);
    if (!s_programs[program]) {
        const ProgramRow& row = kPrograms[program];
        s_programs[program] =
            GrMaterialProgramCreate(row.kind, row.count * 4, row.tokens, row.constantCount, row.constants);
    }
    return s_programs[program];
}

// ---- Compiled materials -------------------------------------------------

namespace {

const float kZhot[4] = {0.0f, 0.5f, 1.0f, 2.0f};  // zero, a half, one and two

// The named constants of the programs in the form of a material image:
// matrices whole, well-known values by the device's names.
const GrMatImageConstant kPlainConstants[] = {
    {"grWorldViewProj", 0, 4, nullptr},
    {"lightDiffusePlusAmbient", 4, 1, nullptr},
    {"lightAmbient", 5, 1, nullptr},
};
const GrMatImageConstant kShinyConstants[] = {
    {"grWorldViewProj", cWvp, 4, nullptr}, {"grWorld", cWorld, 3, nullptr},
    {"trnShinyHeight", cHeight, 1, nullptr}, {"trnShinyStep", cStep, 1, nullptr},
    {"grZhot", cZhot, 1, kZhot},          {"trnShinyStrength", cStrength, 1, nullptr},
    {"grCameraPosition", cCamera, 1, nullptr}, {"trnShinyScale", cScale, 1, nullptr},
    {"trnConst0", cConst0, 1, nullptr},    {"trnNScale", cNScale, 1, nullptr},
};

GrMatImageProgram Program(uint32_t program) {
    const ProgramRow& row = kPrograms[program];
    if (row.kind == 1)
        return {row.tokens, row.count, nullptr, 0};
    if (row.constants == kPlainConstantNames)
        return {row.tokens, row.count, kPlainConstants, uint32_t(std::size(kPlainConstants))};
    return {row.tokens, row.count, kShinyConstants, uint32_t(std::size(kShinyConstants))};
}

// The fixed-function form: the layers laid over one another and lit by
// the stage colour (file stage flags: lit colour, clamped coordinates);
// the larger variant multiplies the light map over them on the chunk's
// own coordinate set (far chunks: their one set).
constexpr uint32_t kLitFlags = 0xF2, kLightFlags = 0xC0;
const uint32_t kNearOps[4] = {0, 3, 3, 4}, kNearFlags[4] = {kLitFlags, kLitFlags, kLitFlags, kLightFlags};
const int32_t kNearSets[4] = {0, 1, 2, 3}, kNearTextures[4] = {0, 1, 2, 3};
const uint32_t kFarOps[2] = {0, 4}, kFarFlags[2] = {kLitFlags, kLightFlags};
const int32_t kFarSets[2] = {0, 0}, kFarTextures[2] = {0, 1};

}  // namespace

void TrnCompiledImage(uint32_t kind, Array<uint8_t>* out) {
    ASSERT(kind < kTrnCompiledCount && out);
    const bool near = kind == kTrnCompiledNearSmall || kind == kTrnCompiledNearLarge ||
                      kind == kTrnCompiledNearShiny || kind == kTrnCompiledNearReflection ||
                      kind == kTrnCompiledNearLight;
    const bool shiny = kind == kTrnCompiledNearShiny || kind == kTrnCompiledFarShiny;
    const bool reflection = kind == kTrnCompiledNearReflection || kind == kTrnCompiledFarReflection;
    const uint32_t base = near ? 4 : 2;  // textures of the first pass; the light map last of them
    const GrMatImageProgram programs[4] = {
        Program(near ? kTrnProgramNearVertex : kTrnProgramFarVertex),
        Program(near ? kTrnProgramNearPixel : kTrnProgramFarPixel),
        Program(shiny ? kTrnProgramBumpVertex : kTrnProgramReflectionVertex),
        Program(shiny ? kTrnProgramBumpPixel : kTrnProgramReflectionPixel),
    };
    static const uint32_t kFirst[4] = {0, 1, 2, 3};
    // The first pass clamps its textures (the atlas holds its layers side
    // by side). The bump pass binds the shiny texture on the stages whose
    // coordinates carry the frame's rows, and the cube last.
    const uint32_t shinyTextures[4] = {base, base, base, base + 1};
    const uint32_t cube[1] = {base};
    GrMatImagePass passes[2] = {
        {&programs[0], &programs[1], base, kFirst, (1u << base) - 1, kGrMatImageOpaque},
        {&programs[2], &programs[3], shiny ? 4u : 1u, shiny ? shinyTextures : cube, 0, kGrMatImageAdd},
    };
    const bool large = kind == kTrnCompiledNearLarge || kind == kTrnCompiledFarLarge;
    const GrMatImageStages stages = near ? GrMatImageStages{large ? 4u : 3u, kNearOps, kNearFlags, kNearSets, kNearTextures}
                                         : GrMatImageStages{large ? 2u : 1u, kFarOps, kFarFlags, kFarSets, kFarTextures};
    GrMatImageDesc desc = {};
    desc.coordSets = near ? 4 : 1;  // the sets the chunk's vertices carry
    desc.textureCount = uint8_t(base + (shiny ? 2 : reflection ? 1 : 0));
    desc.sortCode = 1;
    desc.cubeMask = uint16_t(shiny || reflection ? 1u << (desc.textureCount - 1) : 0);
    desc.stages = &stages;
    desc.passCount = shiny || reflection ? 2 : 1;
    desc.passes = passes;
    GrMatImageWrite(desc, out);
}
