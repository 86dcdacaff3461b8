/*
 * Builds vs_1_1 vertex shader tokens from a feature key, a device vertex format and a list of
 * texture-coordinate sources. Dx9ShaderGenGenerate calls the steps in a fixed order: Begin resets
 * the generator and writes the version token, then come declarations, bone addressing, frame
 * unpacking, position, colours, texture coordinates and fog, and Finish closes the shader.
 * Constant blocks take registers in the order they are first requested and are recorded as (id,
 * register word) pairs in the constant map. Float literals collect in a pool whose registers and
 * def instructions Finish assigns at the end. Temporaries come from a bitmask, and derived values
 * stay cached in values[] for the whole shader. The emission order therefore decides the register
 * layout, the pool order and the resulting tokens.
 */
#include "Dx9ShaderGen.h"
#include "Dx9ShaderGenLocal.h"
#include "EdError.h"
#include "Log.h"
#include <cstring>

// A small lazy emitter: every derived quantity is written the first time
// something needs it and stays in its temporary to the end, so no shader
// computes one twice. Operands travel as finished Direct3D 9 register
// tokens; pool scalars carry a marker until the pool has its registers.

namespace {

// Device vertex format bits that the shader reads (the Direct3D FVF bits
// and the back end's private ones).
constexpr uint32_t DX9FVF_POSITION_MASK = 0x400E;
constexpr uint32_t DX9FVF_XYZB1 = 0x6;
// Bit 0x40000 is the packed frame. With it set, all three of normal, tangent and binormal are
// declared and unpacked.
constexpr uint32_t DX9FVF_NORMAL = 0x10;
constexpr uint32_t DX9FVF_DIFFUSE = 0x40;
constexpr uint32_t DX9FVF_TEXCOUNT_SHIFT = 8;
constexpr uint32_t DX9FVF_TANGENT = 0x10000;
constexpr uint32_t DX9FVF_BINORMAL = 0x20000;
constexpr uint32_t DX9FVF_PACKED_FRAME = 0x40000;

// The well-known constants the generated code reads.
enum : uint32_t {
    kConstViewId = 1,
    kConstViewProjId = 2,
    kConstWorldId = 3,
    kConstWorldViewId = 4,
    kConstWorldViewProjId = 5,
    kConstLightAmbientId = 6,
    kConstLightDirDiffuseId = 7,   // 7 + j
    kConstLightDirDirId = 15,      // 15 + j
    kConstLightPtDiffuseId = 23,   // 23 + k: colour, and the cut-off distance in w
    kConstLightPtPosId = 31,       // 31 + k: position, and a range factor in w
    kConstTexTransId = 39,         // 39 + stage
    kConstCameraPositionId = 47,
    kConstHazeHeightId = 51,
    kConstHazeParamsId = 52,
    kConstBonesId = 53,
};
// Every block except the bone palette takes registers from c0 upward. The palette always starts
// here and does not advance nextRegister.
constexpr uint32_t kPaletteRegister = 53;  // the bone palette's fixed place
constexpr uint32_t kBlockEnd = 53;         // every other block lies below it
constexpr uint32_t kMaxConstRegisters = 512;
// Four pool scalars per register. The 2048 entry numbers fit the 11-bit register field that
// carries them until Finish.
constexpr uint32_t kMaxPoolEntries = 4 * kMaxConstRegisters;
// Capacity reserved up front so that typical shaders do not reallocate the token array while it is
// being written.
constexpr uint32_t kTokenReserve = 512;

// Shader token format.
constexpr uint32_t kVersionVs11 = 0xFFFE0101;
constexpr uint32_t kEndToken = 0x0000FFFF;
enum : uint32_t {
    kOpMov = 1, kOpAdd = 2, kOpMad = 4, kOpMul = 5, kOpRcp = 6, kOpRsq = 7, kOpDp3 = 8,
    kOpDp4 = 9, kOpMin = 10, kOpMax = 11, kOpSlt = 12, kOpM4x4 = 20, kOpM4x3 = 21,
    kOpM3x3 = 23, kOpDcl = 31, kOpDef = 81,
};
enum : uint32_t {
    kRegTemp = 0, kRegInput = 1, kRegConst = 2, kRegAddr = 3, kRegRastOut = 4,
    kRegAttrOut = 5, kRegTexCoordOut = 6,
};
enum : uint32_t {
    kUsagePosition = 0, kUsageBlendIndices = 2, kUsageNormal = 3, kUsageTexCoord = 5,
    kUsageTangent = 6, kUsageBinormal = 7, kUsageColor = 10,
};
constexpr uint32_t kRastOutPos = 0;
constexpr uint32_t kRastOutFog = 1;

constexpr uint32_t kParamBit = 0x80000000u;
constexpr uint32_t kRegNumberMask = 0x7FF;
constexpr uint32_t kRelative = 1u << 13;  // vs_1_1: relative to a0.x, no extra token
constexpr uint32_t kPoolMarker = 1u << 14;  // reserved bit: a pool entry until Finish
constexpr uint32_t kSwizzleShift = 16;
constexpr uint32_t kSwizzleMask = 0xFFu << kSwizzleShift;
constexpr uint32_t kIdentity = 0xE4;
constexpr uint32_t kNegate = 1u << 24;
constexpr uint32_t kModifierMask = 0xFu << 24;

// Write-mask bits, x lowest.
enum : uint32_t { kX = 1, kY = 2, kZ = 4, kW = 8, kXY = 3, kXYZ = 7, kZW = 12, kXYZW = 15 };

// In these the texture input registers start at v7; v6 is never used.
constexpr uint32_t kInputPosition = 0;
constexpr uint32_t kInputBlendIndices = 1;
constexpr uint32_t kInputNormal = 2;
constexpr uint32_t kInputTangent = 3;
constexpr uint32_t kInputBinormal = 4;
constexpr uint32_t kInputColor = 5;
constexpr uint32_t kInputTexCoord0 = 7;

constexpr uint32_t Reg(uint32_t type, uint32_t number) {
    // The register type is split across two fields: bits 0-2 go to bits 28-30 and bits 3-4 go to
    // bits 11-12. For example, constant register 5 is 0x80000000 | 2 << 28 | 5 = 0xA0000005.
    return kParamBit | ((type & 7) << 28) | ((type & 0x18) << 8) | number;
}
// A source token reading the register whole.
constexpr uint32_t Src(uint32_t type, uint32_t number) {
    // 0xE4 is the identity swizzle xyzw, two bits per component.
    return Reg(type, number) | (kIdentity << kSwizzleShift);
}
// The same register with every component taken from one.
uint32_t Comp(uint32_t source, uint32_t component) {
    // Multiplying by 0x55 copies the two-bit index into all four swizzle fields; component 2 gives
    // 0xAA, zzzz.
    uint32_t replicate = component * 0x55;
    return (source & ~kSwizzleMask) | (replicate << kSwizzleShift);
}
uint32_t X(uint32_t s) { return Comp(s, 0); }
uint32_t Y(uint32_t s) { return Comp(s, 1); }
uint32_t Z(uint32_t s) { return Comp(s, 2); }
uint32_t W(uint32_t s) { return Comp(s, 3); }
// XOR makes a second negation cancel the first; ToObject uses this with its sign argument.
uint32_t Neg(uint32_t source) { return source ^ kNegate; }
// Register k further on, keeping swizzle, modifier and addressing.
uint32_t Row(uint32_t source, uint32_t k) { return source + k; }
// A destination writing the components of mask.
uint32_t Dst(uint32_t source, uint32_t mask) {
    // The write mask takes bits 16-19, where the swizzle began. Swizzle and modifier bits are
    // cleared because destinations carry neither.
    return (source & ~(kSwizzleMask | kModifierMask)) | (mask << 16);
}

const uint32_t kPosition = Src(kRegInput, kInputPosition);
const uint32_t kOutPos = Src(kRegRastOut, kRastOutPos);
const uint32_t kOutFog = Src(kRegRastOut, kRastOutFog);
uint32_t OutColour(uint32_t n) { return Src(kRegAttrOut, n); }
uint32_t OutTex(uint32_t n) { return Src(kRegTexCoordOut, n); }

void Put(Dx9ShaderGen* gen, uint32_t token) { gen->tokens->Add(token); }

void PutSource(Dx9ShaderGen* gen, uint32_t source) {
    // The token's position is recorded before the token is written, so Finish can find and rewrite
    // each pool operand.
    if (source & kPoolMarker)
        gen->poolRefs.Add(gen->tokens->Count());
    Put(gen, source);
}

// vs_1_1 instruction tokens carry no length: the opcode alone.
void Op(Dx9ShaderGen* gen, uint32_t opcode, uint32_t dst, uint32_t a) {
    Put(gen, opcode);
    Put(gen, dst);
    PutSource(gen, a);
}
void Op(Dx9ShaderGen* gen, uint32_t opcode, uint32_t dst, uint32_t a, uint32_t b) {
    Op(gen, opcode, dst, a);
    PutSource(gen, b);
}
void Op(Dx9ShaderGen* gen, uint32_t opcode, uint32_t dst, uint32_t a, uint32_t b, uint32_t c) {
    Op(gen, opcode, dst, a, b);
    PutSource(gen, c);
}

void Declare(Dx9ShaderGen* gen, uint32_t usage, uint32_t index, uint32_t input) {
    Put(gen, kOpDcl);
    // Usage in the low bits and usage index at bit 16, followed by the input register with a full
    // write mask.
    Put(gen, kParamBit | usage | (index << 16));
    Put(gen, Dst(Src(kRegInput, input), kXYZW));
}

uint32_t Temp(Dx9ShaderGen* gen) { return Dx9ShaderGenTempTake(gen); }
void Release(Dx9ShaderGen* gen, uint32_t temp) { Dx9ShaderGenTempRelease(gen, temp); }
uint32_t Block(Dx9ShaderGen* gen, uint32_t id, uint32_t count) { return Dx9ShaderGenBlock(gen, id, count); }
uint32_t Scalar(Dx9ShaderGen* gen, float value) { return Dx9ShaderGenScalar(gen, value); }

bool Has(const Dx9ShaderGen* gen, uint32_t bits) { return (gen->deviceFormat & bits) != 0; }
uint32_t TexSetCount(const Dx9ShaderGen* gen) {
    // Bits 8-11 of the format; for example, format 0x212 has two coordinate sets.
    return (gen->deviceFormat >> DX9FVF_TEXCOUNT_SHIFT) & 0xF;
}
bool HasNormal(const Dx9ShaderGen* gen) { return Has(gen, DX9FVF_NORMAL | DX9FVF_PACKED_FRAME); }

// x.xyz /= |x.xyz|, with x.w as the scratch.
void Normalise(Dx9ShaderGen* gen, uint32_t x) {
    Op(gen, kOpDp3, Dst(x, kW), x, x);
    Op(gen, kOpRsq, Dst(x, kW), W(x));
    Op(gen, kOpMul, Dst(x, kXYZ), x, W(x));
}

// Bone palette row k of the vertex's bone, relative to a0.x.
uint32_t PaletteRow(Dx9ShaderGen* gen, uint32_t k) {
    ASSERT(gen->boneCount);
    // The palette block is sized 3 x boneCount. The row is relative to a0.x, so EmitBoneAddress
    // must have run before any palette row is read.
    return Row(Block(gen, kConstBonesId, 3 * gen->boneCount), k) | kRelative;
}
// Rows 0-2 of the object-to-world transform: the world matrix, or the
// vertex's bone.
uint32_t WorldRows(Dx9ShaderGen* gen) {
    return gen->skinned ? PaletteRow(gen, 0) : Block(gen, kConstWorldId, 3);
}

uint32_t Cached(const Dx9ShaderGen* gen, Dx9ShaderGenValue v) { return gen->values[v]; }
// Kept temporaries are never released, so a cached value stays valid to the end of the shader.
// kDx9GenNone means the value has not been computed yet.
uint32_t Keep(Dx9ShaderGen* gen, Dx9ShaderGenValue v, uint32_t temp) {
    gen->values[v] = temp;
    return temp;
}

// The vertex's frame: the packed form is unpacked once at the start,
// float vectors are read where they lie.
uint32_t Tangent(Dx9ShaderGen* gen) {
    // EmitUnpackFrame caches unpacked vectors in temporaries. Without a packed frame the input
    // register is read directly.
    uint32_t v = Cached(gen, DX9_GEN_TANGENT);
    return v != kDx9GenNone ? v : Src(kRegInput, kInputTangent);
}
uint32_t Binormal(Dx9ShaderGen* gen) {
    uint32_t v = Cached(gen, DX9_GEN_BINORMAL);
    return v != kDx9GenNone ? v : Src(kRegInput, kInputBinormal);
}
uint32_t Normal(Dx9ShaderGen* gen) {
    uint32_t v = Cached(gen, DX9_GEN_NORMAL);
    return v != kDx9GenNone ? v : Src(kRegInput, kInputNormal);
}

uint32_t PosWorld(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_POS_WORLD);
    if (r != kDx9GenNone)
        return r;
    uint32_t rows = WorldRows(gen);
    r = Keep(gen, DX9_GEN_POS_WORLD, Temp(gen));
    // m4x3 writes only xyz. w is set to 1 below so that later dp4 and m4x3 reads treat the result
    // as a point.
    Op(gen, kOpM4x3, Dst(r, kXYZ), kPosition, rows);
    Op(gen, kOpMov, Dst(r, kW), Scalar(gen, 1.0f));
    return r;
}

uint32_t PosView(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_POS_VIEW);
    if (r != kDx9GenNone)
        return r;
    // Skinned positions go through the bone to world space and then the view. Unskinned positions
    // take the combined world-view rows in one instruction.
    if (gen->skinned) {
        uint32_t pw = PosWorld(gen);
        uint32_t view = Block(gen, kConstViewId, 3);
        r = Keep(gen, DX9_GEN_POS_VIEW, Temp(gen));
        Op(gen, kOpM4x3, Dst(r, kXYZ), pw, view);
    } else {
        uint32_t worldView = Block(gen, kConstWorldViewId, 3);
        r = Keep(gen, DX9_GEN_POS_VIEW, Temp(gen));
        Op(gen, kOpM4x3, Dst(r, kXYZ), kPosition, worldView);
    }
    Op(gen, kOpMov, Dst(r, kW), Scalar(gen, 1.0f));
    return r;
}

uint32_t NormalWorld(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_NORMAL_WORLD);
    if (r != kDx9GenNone)
        return r;
    uint32_t n = Normal(gen);
    uint32_t rows = WorldRows(gen);
    r = Keep(gen, DX9_GEN_NORMAL_WORLD, Temp(gen));
    // m3x3 leaves out the translation row. The result is renormalised because the rows may scale.
    Op(gen, kOpM3x3, Dst(r, kXYZ), n, rows);
    Normalise(gen, r);
    return r;
}

uint32_t NormalView(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_NORMAL_VIEW);
    if (r != kDx9GenNone)
        return r;
    uint32_t n, rows;
    if (gen->skinned) {
        n = NormalWorld(gen);
        rows = Block(gen, kConstViewId, 3);
    } else {
        n = Normal(gen);
        rows = Block(gen, kConstWorldViewId, 3);
    }
    r = Keep(gen, DX9_GEN_NORMAL_VIEW, Temp(gen));
    Op(gen, kOpM3x3, Dst(r, kXYZ), n, rows);
    Normalise(gen, r);
    return r;
}

uint32_t NormalTangent(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_NORMAL_TANGENT);
    if (r != kDx9GenNone)
        return r;
    r = Keep(gen, DX9_GEN_NORMAL_TANGENT, Temp(gen));
    // The normal in tangent space is the z axis, so this is the constant (0, 0, 1, 1).
    Op(gen, kOpMov, Dst(r, kXY), Scalar(gen, 0.0f));
    Op(gen, kOpMov, Dst(r, kZW), Scalar(gen, 1.0f));
    return r;
}

uint32_t EyeWorld(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_EYE_WORLD);
    if (r != kDx9GenNone)
        return r;
    uint32_t pw = PosWorld(gen);
    uint32_t eye = Block(gen, kConstCameraPositionId, 1);
    r = Keep(gen, DX9_GEN_EYE_WORLD, Temp(gen));
    // Camera position minus world position, normalised: the direction from the vertex toward the
    // camera.
    Op(gen, kOpAdd, Dst(r, kXYZ), eye, Neg(pw));
    Normalise(gen, r);
    return r;
}

uint32_t EyeView(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_EYE_VIEW);
    if (r != kDx9GenNone)
        return r;
    uint32_t pv = PosView(gen);
    r = Keep(gen, DX9_GEN_EYE_VIEW, Temp(gen));
    // The camera sits at the view-space origin, so the eye vector is -pv / |pv|; w keeps 1 / |pv|.
    Op(gen, kOpDp3, Dst(r, kW), pv, pv);
    Op(gen, kOpRsq, Dst(r, kW), W(r));
    Op(gen, kOpMul, Dst(r, kXYZ), Neg(pv), W(r));
    return r;
}

// A world vector v taken into r in object space: the sum of its components
// times the rows of the object-to-world transform. sign is kNegate to take
// -v instead.
void ToObject(Dx9ShaderGen* gen, uint32_t r, uint32_t v, uint32_t sign) {
    uint32_t rows = WorldRows(gen);
    Op(gen, kOpMul, Dst(r, kXYZW), X(v) ^ sign, rows);
    Op(gen, kOpMad, Dst(r, kXYZW), Y(v) ^ sign, Row(rows, 1), r);
    Op(gen, kOpMad, Dst(r, kXYZW), Z(v) ^ sign, Row(rows, 2), r);
}

uint32_t EyeObject(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_EYE_OBJECT);
    if (r != kDx9GenNone)
        return r;
    uint32_t ew = EyeWorld(gen);
    r = Keep(gen, DX9_GEN_EYE_OBJECT, Temp(gen));
    ToObject(gen, r, ew, 0);
    return r;
}

// (T.v, B.v, N.v), renormalised.
void ToTangent(Dx9ShaderGen* gen, uint32_t r, uint32_t v) {
    Op(gen, kOpDp3, Dst(r, kX), Tangent(gen), v);
    Op(gen, kOpDp3, Dst(r, kY), Binormal(gen), v);
    Op(gen, kOpDp3, Dst(r, kZ), Normal(gen), v);
    if (gen->normaliseTangent)
        Normalise(gen, r);
}

uint32_t EyeTangent(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_EYE_TANGENT);
    if (r != kDx9GenNone)
        return r;
    uint32_t eo = EyeObject(gen);
    r = Keep(gen, DX9_GEN_EYE_TANGENT, Temp(gen));
    // The object-space eye vector is negated before it is taken into tangent space.
    ToTangent(gen, r, Neg(eo));
    return r;
}

uint32_t HalfWorld(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_HALF_WORLD);
    if (r != kDx9GenNone)
        return r;
    uint32_t ew = EyeWorld(gen);
    uint32_t light = Block(gen, kConstLightDirDirId, 1);
    r = Keep(gen, DX9_GEN_HALF_WORLD, Temp(gen));
    // The eye vector plus the negated direction of light 0, normalised: the half vector for
    // specular terms.
    Op(gen, kOpAdd, Dst(r, kXYZ), ew, Neg(light));
    Normalise(gen, r);
    return r;
}

uint32_t HalfObject(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_HALF_OBJECT);
    if (r != kDx9GenNone)
        return r;
    uint32_t hw = HalfWorld(gen);
    r = Keep(gen, DX9_GEN_HALF_OBJECT, Temp(gen));
    ToObject(gen, r, hw, 0);
    return r;
}

uint32_t HalfTangent(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_HALF_TANGENT);
    if (r != kDx9GenNone)
        return r;
    uint32_t ho = HalfObject(gen);
    r = Keep(gen, DX9_GEN_HALF_TANGENT, Temp(gen));
    ToTangent(gen, r, ho);
    return r;
}

uint32_t HalfView(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_HALF_VIEW);
    if (r != kDx9GenNone)
        return r;
    uint32_t hw = HalfWorld(gen);
    uint32_t view = Block(gen, kConstViewId, 3);
    r = Keep(gen, DX9_GEN_HALF_VIEW, Temp(gen));
    // Each component is the dot of the world half vector with one view row.
    Op(gen, kOpDp3, Dst(r, kX), hw, view);
    Op(gen, kOpDp3, Dst(r, kY), hw, Row(view, 1));
    Op(gen, kOpDp3, Dst(r, kZ), hw, Row(view, 2));
    return r;
}

uint32_t LightObject(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_LIGHT_OBJECT);
    if (r != kDx9GenNone)
        return r;
    // One constant register per instruction: the direction goes through a
    // temporary before it meets the transform rows.
    uint32_t light = Block(gen, kConstLightDirDirId, 1);
    uint32_t t = Temp(gen);
    Op(gen, kOpMov, Dst(t, kXYZW), light);
    r = Keep(gen, DX9_GEN_LIGHT_OBJECT, Temp(gen));
    ToObject(gen, r, t, kNegate);
    // The copy is only needed for the transform, so its register returns to the pool of free
    // temporaries.
    Release(gen, t);
    return r;
}

uint32_t LightTangent(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_LIGHT_TANGENT);
    if (r != kDx9GenNone)
        return r;
    uint32_t lo = LightObject(gen);
    r = Keep(gen, DX9_GEN_LIGHT_TANGENT, Temp(gen));
    ToTangent(gen, r, lo);
    return r;
}

uint32_t LightWorld(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_LIGHT_WORLD);
    if (r != kDx9GenNone)
        return r;
    uint32_t light = Block(gen, kConstLightDirDirId, 1);
    r = Keep(gen, DX9_GEN_LIGHT_WORLD, Temp(gen));
    Op(gen, kOpMov, Dst(r, kXYZW), light);
    // The direction of light 0, negated in place; its w is negated too.
    Op(gen, kOpMov, Dst(r, kXYZW), Neg(r));
    return r;
}

uint32_t Facing(Dx9ShaderGen* gen) {
    uint32_t r = Cached(gen, DX9_GEN_FACING);
    if (r != kDx9GenNone)
        return r;
    uint32_t ew = EyeWorld(gen);
    uint32_t nw = NormalWorld(gen);
    r = Keep(gen, DX9_GEN_FACING, Temp(gen));
    // Positive where the surface faces the camera. Only x is written.
    Op(gen, kOpDp3, Dst(r, kX), ew, nw);
    return r;
}

// View depth in z, for fog.
uint32_t ViewDepth(Dx9ShaderGen* gen) {
    // A full view position already computed holds the same depth in z, so it is reused instead of
    // computing depth alone.
    uint32_t r = Cached(gen, DX9_GEN_POS_VIEW);
    if (r != kDx9GenNone)
        return r;
    r = Cached(gen, DX9_GEN_VIEW_DEPTH);
    if (r != kDx9GenNone)
        return r;
    if (gen->skinned) {
        uint32_t pw = PosWorld(gen);
        uint32_t view = Block(gen, kConstViewId, 3);
        r = Keep(gen, DX9_GEN_VIEW_DEPTH, Temp(gen));
        // Only z is written: the dot of the position with the third view row.
        Op(gen, kOpDp4, Dst(r, kZ), pw, Row(view, 2));
    } else {
        uint32_t worldView = Block(gen, kConstWorldViewId, 3);
        r = Keep(gen, DX9_GEN_VIEW_DEPTH, Temp(gen));
        Op(gen, kOpDp4, Dst(r, kZ), kPosition, Row(worldView, 2));
    }
    return r;
}

bool HasPlainProjectedDepth(uint32_t sourceCount, const uint32_t* sources) {
    for (uint32_t i = 0; i < sourceCount; ++i)
        if (sources[i] == Dx9TexCoordSource::VectorProjectedDepth)
            return true;
    return false;
}

void EmitDeclarations(Dx9ShaderGen* gen) {
    Declare(gen, kUsagePosition, 0, kInputPosition);
    if (gen->skinned)
        Declare(gen, kUsageBlendIndices, 0, kInputBlendIndices);
    if (Has(gen, DX9FVF_NORMAL | DX9FVF_PACKED_FRAME))
        Declare(gen, kUsageNormal, 0, kInputNormal);
    if (Has(gen, DX9FVF_TANGENT | DX9FVF_PACKED_FRAME))
        Declare(gen, kUsageTangent, 0, kInputTangent);
    if (Has(gen, DX9FVF_BINORMAL | DX9FVF_PACKED_FRAME))
        Declare(gen, kUsageBinormal, 0, kInputBinormal);
    if (Has(gen, DX9FVF_DIFFUSE))
        Declare(gen, kUsageColor, 0, kInputColor);
    // Set i is declared at input v7 + i.
    for (uint32_t i = 0; i < TexSetCount(gen); ++i)
        Declare(gen, kUsageTexCoord, i, kInputTexCoord0 + i);
}

void EmitBoneAddress(Dx9ShaderGen* gen) {
    // The index byte arrives as a colour component, byte / 255, in z.
    // 768 rather than 3 x 255: a little over three rows per index, so that
    // a0.x never lands a row short of the bone.
    uint32_t t = Temp(gen);
    Op(gen, kOpMul, Dst(t, kX), Z(Src(kRegInput, kInputBlendIndices)), Scalar(gen, 768.0f));
    // For example, byte 2 gives 2 / 255 x 768, about 6.02, whose integer part is row 6, the first
    // row of bone 2.
    Op(gen, kOpMov, Dst(Src(kRegAddr, 0), kX), X(t));
    Release(gen, t);
}

// The packed frame stores each component as byte / 255 of (v + 1) / 2.
void EmitUnpackFrame(Dx9ShaderGen* gen) {
    static const struct {
        Dx9ShaderGenValue value;
        uint32_t input;
    } kVectors[] = {
        {DX9_GEN_TANGENT, kInputTangent},
        {DX9_GEN_BINORMAL, kInputBinormal},
        {DX9_GEN_NORMAL, kInputNormal},
    };
    for (const auto& v : kVectors) {
        // The pool's order is part of the result: take 2 before -1.
        uint32_t two = Scalar(gen, 2.0f);
        uint32_t minusOne = Scalar(gen, -1.0f);
        uint32_t r = Keep(gen, v.value, Temp(gen));
        // v x 2 - 1; a stored 0.75 becomes 0.5. The first pass adds both scalars to the pool, and
        // later passes find them.
        Op(gen, kOpMad, Dst(r, kXYZ), Src(kRegInput, v.input), two, minusOne);
    }
}

void EmitPosition(Dx9ShaderGen* gen, bool clipKept) {
    uint32_t from, rows;
    if (gen->skinned) {
        from = PosWorld(gen);
        rows = Block(gen, kConstViewProjId, 4);
    } else {
        from = kPosition;
        rows = Block(gen, kConstWorldViewProjId, 4);
    }
    // The clip position is also kept in a temporary only when a projected-depth source will read
    // it, because oPos cannot be read back.
    if (!clipKept) {
        Op(gen, kOpM4x4, Dst(kOutPos, kXYZW), from, rows);
        return;
    }
    uint32_t pc = Keep(gen, DX9_GEN_POS_CLIP, Temp(gen));
    Op(gen, kOpM4x4, Dst(pc, kXYZW), from, rows);
    Op(gen, kOpMov, Dst(kOutPos, kXYZW), pc);
}

// The diffuse term in s.x, weighted by the facing factor or else clamped
// at 0.
void WeightDiffuse(Dx9ShaderGen* gen, uint32_t s) {
    if (gen->key & Dx9VertexShaderKey::FacingFactor)
        Op(gen, kOpMul, Dst(s, kX), X(s), X(Facing(gen)));
    else
        Op(gen, kOpMax, Dst(s, kX), X(s), Scalar(gen, 0.0f));
}

void EmitDirectionalLight(Dx9ShaderGen* gen, uint32_t j, uint32_t nw, uint32_t acc) {
    uint32_t direction = Block(gen, kConstLightDirDirId + j, 1);
    uint32_t t = Temp(gen);
    // The dot of the normal with the light's negated direction. Half-Lambert maps it through (0.5d
    // + 0.5)^2, so -1, 0 and 1 become 0, 0.25 and 1.
    Op(gen, kOpDp3, Dst(t, kX), nw, Neg(direction));
    if (gen->key & Dx9VertexShaderKey::HalfLambert) {
        uint32_t half = Scalar(gen, 0.5f);
        Op(gen, kOpMad, Dst(t, kX), X(t), half, half);
        Op(gen, kOpMul, Dst(t, kX), X(t), X(t));
    }
    WeightDiffuse(gen, t);
    uint32_t colour = Block(gen, kConstLightDirDiffuseId + j, 1);
    // The weighted term scales the light's colour, including w, into the accumulator.
    Op(gen, kOpMad, Dst(acc, kXYZW), X(t), colour, acc);
    Release(gen, t);
}

void EmitPointLight(Dx9ShaderGen* gen, uint32_t k, uint32_t nw, uint32_t acc) {
    uint32_t pw = PosWorld(gen);
    uint32_t position = Block(gen, kConstLightPtPosId + k, 1);
    uint32_t l = Temp(gen);
    // Light position minus world position. After Normalise, l.w holds 1 / d.
    Op(gen, kOpAdd, Dst(l, kXYZW), position, Neg(pw));
    Normalise(gen, l);  // leaves 1 / d in l.w
    uint32_t s = Temp(gen);
    Op(gen, kOpDp3, Dst(s, kX), nw, l);
    WeightDiffuse(gen, s);
    Op(gen, kOpMul, Dst(s, kX), X(s), W(l));
    Op(gen, kOpRcp, Dst(l, kW), W(l));  // now the distance d
    Op(gen, kOpMul, Dst(s, kX), X(s), W(position));
    uint32_t colour = Block(gen, kConstLightPtDiffuseId + k, 1);
    uint32_t q = Temp(gen);
    // For d = 4, N.l = 1, position.w = 2 and colour.w = 10: s = 1 x 0.25 x 2 = 0.5, and q = 1
    // because 4 < 10, so half the colour is added. At d of 10 or more, q is 0.
    Op(gen, kOpSlt, Dst(q, kX), W(l), W(colour));  // cut off beyond colour.w
    Op(gen, kOpMul, Dst(s, kX), X(s), X(q));
    Op(gen, kOpMad, Dst(acc, kXYZW), X(s), colour, acc);
    Release(gen, q);
    Release(gen, s);
    Release(gen, l);
}

void EmitLighting(Dx9ShaderGen* gen) {
    using namespace Dx9VertexShaderKey;
    const bool diffuse = gen->key & OutDiffuse;
    const bool second = gen->key & OutSecond;
    const bool halve = gen->key & HalveColour;
    const uint32_t dirCount = gen->key & DirLightCount;
    const uint32_t pointCount = (gen->key & PointLightCount) >> PointLightShift;

    uint32_t a = kDx9GenNone, s = kDx9GenNone;
    // With both outputs, a starts at zero and s at the ambient term. Otherwise the single
    // accumulator, a for diffuse and s for the second colour, starts with the ambient term.
    if (diffuse && second) {
        a = Temp(gen);
        Op(gen, kOpMov, Dst(a, kXYZW), Scalar(gen, 0.0f));
        uint32_t ambient = Block(gen, kConstLightAmbientId, 1);
        s = Temp(gen);
        Op(gen, kOpMov, Dst(s, kXYZW), ambient);
    } else {
        uint32_t ambient = Block(gen, kConstLightAmbientId, 1);
        uint32_t acc = Temp(gen);
        Op(gen, kOpMov, Dst(acc, kXYZW), ambient);
        (diffuse ? a : s) = acc;
    }
    uint32_t nw = NormalWorld(gen);

    // Without the diffuse output the pixel stage lights with light 0.
    for (uint32_t j = diffuse ? 0 : 1; j < dirCount; ++j)
        EmitDirectionalLight(gen, j, nw, second && j > 0 ? s : a);
    for (uint32_t k = 0; k < pointCount; ++k)
        EmitPointLight(gen, k, nw, second ? s : a);

    uint32_t oD0 = OutColour(0), oD1 = OutColour(1);
    // With only one output, just its xyz comes from the lights and w is 1.
    if (!second) {
        if (halve)
            Op(gen, kOpMul, Dst(oD0, kXYZ), a, Scalar(gen, 0.5f));
        else
            Op(gen, kOpMov, Dst(oD0, kXYZ), a);
        Op(gen, kOpMov, Dst(oD0, kW), Scalar(gen, 1.0f));
        Release(gen, a);
        return;
    }
    if (diffuse) {
        // With exactly one light, a is copied whole, including its w.
        if (dirCount + pointCount == 1) {
            if (halve)
                Op(gen, kOpMul, Dst(oD0, kXYZW), a, Scalar(gen, 0.5f));
            else
                Op(gen, kOpMov, Dst(oD0, kXYZW), a);
        } else {
            // Negative light gathered in S darkens the diffuse output.
            uint32_t m = Temp(gen);
            Op(gen, kOpMin, Dst(m, kXYZW), s, Scalar(gen, 0.0f));
            if (halve) {
                Op(gen, kOpAdd, Dst(m, kXYZW), a, m);
                Op(gen, kOpMul, Dst(oD0, kXYZW), m, Scalar(gen, 0.5f));
            } else {
                Op(gen, kOpAdd, Dst(oD0, kXYZW), a, m);
            }
            Release(gen, m);
        }
        Release(gen, a);
    }
    // The second colour takes s in xyz, halved under HalveColour, and w is 1.
    if (halve)
        Op(gen, kOpMul, Dst(oD1, kXYZ), s, Scalar(gen, 0.5f));
    else
        Op(gen, kOpMov, Dst(oD1, kXYZ), s);
    Op(gen, kOpMov, Dst(oD1, kW), Scalar(gen, 1.0f));
    Release(gen, s);
}

void EmitColours(Dx9ShaderGen* gen) {
    using namespace Dx9VertexShaderKey;
    const bool diffuse = gen->key & OutDiffuse;
    const bool second = gen->key & OutSecond;
    if (!diffuse && !second)
        return;
    // Computed here, before any lights, so that its temporary and the blocks it reads are taken at
    // the same point in every shader that uses it.
    if (gen->key & FacingFactor)
        Facing(gen);
    // A vertex colour takes precedence over lighting. With neither colour nor normal, both outputs
    // are white.
    if (Has(gen, DX9FVF_DIFFUSE)) {
        uint32_t colour = Src(kRegInput, kInputColor);
        if (diffuse)
            Op(gen, kOpMov, Dst(OutColour(0), kXYZW), colour);
        if (second)
            Op(gen, kOpMov, Dst(OutColour(1), kXYZW), colour);
    } else if (HasNormal(gen)) {
        EmitLighting(gen);
    } else {
        if (diffuse)
            Op(gen, kOpMov, Dst(OutColour(0), kXYZW), Scalar(gen, 1.0f));
        if (second)
            Op(gen, kOpMov, Dst(OutColour(1), kXYZW), Scalar(gen, 1.0f));
    }
}

// The vector a source value names, or none when the pair has no code.
uint32_t NamedVector(Dx9ShaderGen* gen, uint32_t vector, uint32_t space, uint32_t* width,
                      uint32_t* scratch) {
    using namespace Dx9TexCoordSource;
    switch (vector) {
    case VectorEye:
        if (space == SpaceTangent) {
            *width = 3;
            return EyeTangent(gen);
        }
        if (space == SpaceView)
            return EyeView(gen);
        if (space == SpaceWorld)
            return EyeWorld(gen);
        break;
    case VectorHalf:
        if (space == SpaceTangent || space == SpaceView || space == SpaceWorld) {
            *width = 3;
            return space == SpaceTangent ? HalfTangent(gen) : space == SpaceView ? HalfView(gen) : HalfWorld(gen);
        }
        break;
    case VectorLight:
        if (space == SpaceObject)
            return LightObject(gen);
        if (space == SpaceTangent)
            return LightTangent(gen);
        if (space == SpaceWorld) {
            *width = 3;
            return LightWorld(gen);
        }
        break;
    case VectorNormal:
        if (space == SpaceObject)
            return Normal(gen);
        if (space == SpaceTangent)
            return NormalTangent(gen);
        if (space == SpaceView)
            return NormalView(gen);
        if (space == SpaceWorld)
            return NormalWorld(gen);
        break;
    case VectorPosition:
        if (space == SpaceObject || space == SpaceTangent)
            return kPosition;
        if (space == SpaceView)
            return PosView(gen);
        if (space == SpaceWorld)
            return PosWorld(gen);
        break;
    case VectorProjectedDepth:
        if (space == SpaceObject) {
            // x = z / w, y = 1 / w of the clip-space position.
            uint32_t pc = Cached(gen, DX9_GEN_POS_CLIP);
            ASSERT(pc != kDx9GenNone);
            uint32_t t = *scratch = Temp(gen);
            // For clip z = 2 and w = 4: y = 0.25 and x = 0.5.
            Op(gen, kOpRcp, Dst(t, kY), W(pc));
            Op(gen, kOpMul, Dst(t, kX), Z(pc), Y(t));
            return t;
        }
        break;
    }
    return kDx9GenNone;
}

// The normal of a space, for reflections; none for spaces without one.
uint32_t SpaceNormal(Dx9ShaderGen* gen, uint32_t space) {
    using namespace Dx9TexCoordSource;
    switch (space) {
    case SpaceObject: return Normal(gen);
    case SpaceTangent: return NormalTangent(gen);
    case SpaceView: return NormalView(gen);
    case SpaceWorld: return NormalWorld(gen);
    }
    return kDx9GenNone;
}

// Outputs are numbered in source order, not by stage: if source 0 goes to a colour, source 1
// writes oT0.
struct OutputCounters {
    uint32_t tex = 0;     // next oTk
    uint32_t colour = 0;  // next oDc
};

// The source value runs through base vector, reflection, screen mapping, matrix and output, each
// step optional and driven by its bits. Value Zero writes (0, 0) to the next oT.
void EmitTexCoord(Dx9ShaderGen* gen, uint32_t stage, uint32_t value, bool clipKept,
                  OutputCounters* out) {
    using namespace Dx9TexCoordSource;
    if (value == Zero) {
        Op(gen, kOpMov, Dst(OutTex(out->tex++), kXY), Scalar(gen, 0.0f));
        return;
    }
    const uint32_t vector = value & SourceVector;
    const uint32_t space = (value & SourceSpace) >> SourceSpaceShift;
    ASSERT(vector != 14 && vector != 15);
    ASSERT(vector != VectorProjectedDepth || clipKept);

    uint32_t width = (value & Out3) ? 3 : 2;
    uint32_t temps[4] = {kDx9GenNone, kDx9GenNone, kDx9GenNone, kDx9GenNone};
    uint32_t v;
    // Vector values below 8 name an input texture-coordinate set.
    if (vector < 8) {
        if (vector >= TexSetCount(gen)) {
            // The format lacks the set: zero in place of the coordinates.
            if (value & ToColour)
                Op(gen, kOpMov, Dst(OutColour(out->colour++), kXYZW), Scalar(gen, 0.0f));
            else
                Op(gen, kOpMov, Dst(OutTex(out->tex++), kXY), Scalar(gen, 0.0f));
            return;
        }
        v = Src(kRegInput, kInputTexCoord0 + vector);
    } else {
        v = NamedVector(gen, vector, space, &width, &temps[0]);
        if (v == kDx9GenNone) {
            LogPrintfA(2, "Unhandled vector / space combination %u, %u.", vector, space);
            // An unhandled vector and space pair still writes its output, with zero in place of
            // the vector.
            v = Scalar(gen, 0.0f);
        }
    }

    if (value & Reflect) {
        uint32_t m = SpaceNormal(gen, space);
        if (m != kDx9GenNone) {
            uint32_t t = Temp(gen);
            // t gets 2(-v . m) in every component, and r = -v - 2(-v . m) m: -v reflected about
            // the space's normal. For spaces without a normal, v goes on unchanged.
            Op(gen, kOpDp3, Dst(t, kXYZW), Neg(v), m);
            Op(gen, kOpAdd, Dst(t, kXYZW), t, t);
            uint32_t r = temps[1] = Temp(gen);
            Op(gen, kOpMad, Dst(r, kXYZ), Neg(t), m, Neg(v));
            Release(gen, t);
            v = r;
        }
    }
    if (value & ScreenMap) {
        uint32_t half = Scalar(gen, 0.5f);
        uint32_t t = temps[2] = Temp(gen);
        // Maps [-1, 1] to [0, 1], flipping y: (-1, 1) becomes (0, 0).
        Op(gen, kOpMad, Dst(t, kX), X(v), half, half);
        Op(gen, kOpMad, Dst(t, kY), Neg(Y(v)), half, half);
        v = t;
        width = 2;
    }
    if (value & (Matrix2 | Matrix3)) {
        uint32_t u = Temp(gen);
        if (value & Matrix2) {
            // For a two-component matrix, z and w are 1; for three components, w is 1. The last
            // row entries then act as translation.
            Op(gen, kOpMov, Dst(u, kXY), v);
            Op(gen, kOpMov, Dst(u, kZW), Scalar(gen, 1.0f));
            width = 2;
        } else {
            Op(gen, kOpMov, Dst(u, kXYZ), v);
            Op(gen, kOpMov, Dst(u, kW), Scalar(gen, 1.0f));
        }
        // Three registers of the stage's texture transform, uploaded transposed by
        // Dx9SetTextureMatrices.
        uint32_t matrix = Block(gen, kConstTexTransId + stage, 3);
        uint32_t o = temps[3] = Temp(gen);
        Op(gen, kOpDp4, Dst(o, kX), u, matrix);
        Op(gen, kOpDp4, Dst(o, kY), u, Row(matrix, 1));
        // The third row's dot fills both z and w.
        if (width == 3 || (value & Out4))
            Op(gen, kOpDp4, Dst(o, kZW), u, Row(matrix, 2));
        Release(gen, u);
        v = o;
    }

    if (value & ToColour) {
        uint32_t half = Scalar(gen, 0.5f);
        // Biased from [-1, 1] into [0, 1] for a colour output.
        Op(gen, kOpMad, Dst(OutColour(out->colour++), kXYZW), v, half, half);
    } else {
        uint32_t mask = (value & Out4) ? kXYZW : width == 3 ? kXYZ : kXY;
        Op(gen, kOpMov, Dst(OutTex(out->tex++), mask), v);
    }
    // Only this source's temporaries are released; cached values remain.
    for (uint32_t t : temps)
        if (t != kDx9GenNone)
            Release(gen, t);
}

void EmitFog(Dx9ShaderGen* gen) {
    const uint32_t mode = (gen->key & Dx9VertexShaderKey::HazeMode) >> Dx9VertexShaderKey::HazeModeShift;
    // Mode 2 writes no fog. Dx9ShaderGenGenerate asserts that the mode field is never all ones.
    if (mode == 2)
        return;
    // The haze block is handed out before whatever the depth needs.
    uint32_t haze = Block(gen, kConstHazeParamsId, 1);
    if (mode == 0) {
        uint32_t d = ViewDepth(gen);
        // fog = -z x haze.z + haze.w.
        Op(gen, kOpMad, Dst(kOutFog, kXYZW), Neg(Z(d)), Z(haze), W(haze));
        return;
    }
    // Depth fog and height fog: the thinner of the two, but never below the
    // floor that the height range sets by depth.
    uint32_t pw = PosWorld(gen);
    uint32_t d = ViewDepth(gen);
    uint32_t height = Block(gen, kConstHazeHeightId, 1);
    uint32_t f = Temp(gen);
    Op(gen, kOpMad, Dst(f, kX), Neg(Z(d)), Z(haze), W(haze));
    Op(gen, kOpMad, Dst(f, kY), Neg(Z(pw)), Z(height), W(height));
    Op(gen, kOpMov, Dst(f, kW), Scalar(gen, 1.0f));
    // For haze (z 0.01, w 1), depth 50, world z 20 and height (y 0.005, z 0.02, w 1): f.x = 0.5,
    // f.y = 0.6 and f.z = 0.75. The minimum 0.5 is then raised to 0.75.
    Op(gen, kOpMad, Dst(f, kZ), Neg(Z(d)), Y(height), W(f));
    Op(gen, kOpMin, Dst(f, kX), X(f), Y(f));
    Op(gen, kOpMax, Dst(kOutFog, kXYZW), X(f), Z(f));
    Release(gen, f);
}

}  // namespace

void Dx9ShaderGenBegin(Dx9ShaderGen* gen, Array<uint32_t>* tokens, Array<uint32_t>* constantMap,
                       uint32_t key, uint32_t deviceFormat, uint32_t boneCount) {
    ASSERT(gen && tokens && constantMap);
    for (uint32_t& r : gen->constRegister)
        r = kDx9GenNone;
    for (uint32_t& v : gen->values)
        v = kDx9GenNone;
    gen->pool.Clear();
    gen->poolRefs.Clear();
    gen->nextRegister = 0;
    gen->constantMap = constantMap;
    gen->boneCount = boneCount;
    gen->normaliseTangent = 1;
    gen->tokens = tokens;
    // The shader is skinned when the position bits equal the one-weight form DX9FVF_XYZB1.
    gen->skinned = (deviceFormat & DX9FVF_POSITION_MASK) == DX9FVF_XYZB1;
    gen->tempsInUse = 0;
    gen->deviceFormat = deviceFormat;
    gen->key = key;
    tokens->Clear();
    if (tokens->capacity < kTokenReserve)
        tokens->SetCapacity(kTokenReserve);
    // The version token must be token 0; Finish inserts the defs right after it.
    Put(gen, kVersionVs11);
}

// On the first request for an id, registers are assigned and (id, first | count << 16) is appended
// to the constant map. Later requests return the same token whatever count they pass. On a fresh
// generator, Block(kConstWorldViewProjId, 4) gives c0 and the map pair (5, 0x00040000); a
// following Block(kConstViewId, 3) gives c4.
uint32_t Dx9ShaderGenBlock(Dx9ShaderGen* gen, uint32_t id, uint32_t count) {
    ASSERT(id < kDx9GenConstIdCount);
    uint32_t token = gen->constRegister[id];
    if (token != kDx9GenNone)
        return token;
    uint32_t first;
    if (id == kConstBonesId) {
        first = kPaletteRegister;
    } else {
        ASSERT(count && gen->nextRegister + count <= kBlockEnd);
        first = gen->nextRegister;
        gen->nextRegister += count;
    }
    gen->constantMap->Add(id);
    gen->constantMap->Add(first | count << 16);
    token = Src(kRegConst, first);
    gen->constRegister[id] = token;
    return token;
}

uint32_t Dx9ShaderGenScalar(Dx9ShaderGen* gen, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    // Compared as bit patterns: -1 and 1, or -0 and 0, are entries of
    // their own.
    uint32_t k = 0;
    // Linear search over the pool; the pool never holds more than 2048 entries.
    for (; k < gen->pool.Count(); ++k) {
        uint32_t entry;
        memcpy(&entry, &gen->pool[k], 4);
        if (entry == bits)
            break;
    }
    if (k == gen->pool.Count()) {
        // The entry number travels in the register field until Finish.
        ASSERT(k < kMaxPoolEntries);
        gen->pool.Add(value);
    }
    return Src(kRegConst, k) | kPoolMarker;
}

uint32_t Dx9ShaderGenTempTake(Dx9ShaderGen* gen) {
    ASSERT(gen->tempsInUse != 0xFFFFFFFFu);
    // Takes the lowest free bit: with 0b1011 in use, it returns r2.
    uint32_t n = 0;
    while (gen->tempsInUse & (1u << n))
        ++n;
    gen->tempsInUse |= 1u << n;
    return Src(kRegTemp, n);
}

void Dx9ShaderGenTempRelease(Dx9ShaderGen* gen, uint32_t temp) {
    // The register number is read back from the token's low bits.
    uint32_t n = temp & kRegNumberMask;
    ASSERT(n < 32 && (gen->tempsInUse & (1u << n)));
    gen->tempsInUse &= ~(1u << n);
}

void Dx9ShaderGenFinish(Dx9ShaderGen* gen) {
    Put(gen, kEndToken);
    // The pool is padded with zeros to whole registers; five scalars become eight, filling two
    // registers.
    while (gen->pool.Count() % 4)
        gen->pool.Add(0.0f);
    const uint32_t poolRegisters = gen->pool.Count() / 4;
    uint32_t first = gen->nextRegister;
    // Every block ends at or below the palette's first register, but the
    // pool could run on into the palette of a skinned shader, where its
    // defs would overwrite bones: it then goes after the palette.
    const uint32_t paletteToken = gen->constRegister[kConstBonesId];
    // For example, with 10 bones, a pool that would reach c53 is placed from c83 instead.
    if (paletteToken != kDx9GenNone && poolRegisters && first + poolRegisters > kPaletteRegister)
        first = kPaletteRegister + 3 * gen->boneCount;
    ASSERT(first + poolRegisters <= kMaxConstRegisters);
    gen->nextRegister = first + poolRegisters;

    Array<uint32_t>& tokens = *gen->tokens;
    // This rewrite uses the positions recorded by PutSource, so it must come before the insertion
    // below shifts the tokens. Entry k becomes register first + k / 4, component k % 4; with first
    // = 12, entry 5 reads c13.y.
    for (uint32_t position : gen->poolRefs) {
        uint32_t k = tokens[position] & kRegNumberMask;
        tokens[position] = Comp(Src(kRegConst, first + k / 4), k % 4);
    }

    // One def per pool register, right after the version token.
    const uint32_t defTokens = 6 * poolRegisters;
    if (!defTokens)
        return;
    const uint32_t tail = tokens.Count() - 1;
    tokens.Grow(defTokens);
    // Copies run from the end token down to token 1, so each token moves before its slot is
    // overwritten, and the version token stays at index 0.
    for (uint32_t i = tail; i > 0; --i)
        tokens[i + defTokens] = tokens[i];
    for (uint32_t r = 0; r < poolRegisters; ++r) {
        // Each def is six tokens: the opcode, the destination register, and the four floats of
        // that pool register.
        uint32_t* def = &tokens[1 + 6 * r];
        def[0] = kOpDef;
        def[1] = Dst(Src(kRegConst, first + r), kXYZW);
        memcpy(def + 2, &gen->pool[4 * r], 16);
    }
}

void Dx9ShaderGenGenerate(Array<uint32_t>* tokens, Array<uint32_t>* constantMap, uint32_t key,
                          uint32_t deviceFormat, uint32_t sourceCount, const uint32_t* sources,
                          uint32_t boneCount) {
    ASSERT(sourceCount <= Dx9TexCoordSource::MaxCount && (sources || !sourceCount));
    ASSERT((key & Dx9VertexShaderKey::HazeMode) != Dx9VertexShaderKey::HazeMode);
    Dx9ShaderGen gen;
    Dx9ShaderGenBegin(&gen, tokens, constantMap, key, deviceFormat, boneCount);
    EmitDeclarations(&gen);
    if (gen.skinned)
        EmitBoneAddress(&gen);
    if (Has(&gen, DX9FVF_PACKED_FRAME))
        EmitUnpackFrame(&gen);
    // Decided before the position is emitted, because EmitPosition keeps the clip position only
    // when told to.
    const bool clipKept = HasPlainProjectedDepth(sourceCount, sources);
    EmitPosition(&gen, clipKept);
    EmitColours(&gen);
    OutputCounters out;
    for (uint32_t i = 0; i < sourceCount; ++i)
        EmitTexCoord(&gen, i, sources[i], clipKept, &out);
    EmitFog(&gen);
    Dx9ShaderGenFinish(&gen);
}
