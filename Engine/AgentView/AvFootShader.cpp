#include "AvFoot.h"
#include "GrMatImage.h"
#include "MapShaderTokens.h"
#include <iterator>

// The shader form of the footprints: a built-in compiled material whose
// one pass lights the footprint texture as a normal map against the flat
// ground and scales the ground by twice the result (mid-grey leaves it as
// it is; mid-grey fog lets distant prints fade into it).

namespace {

using namespace MapShader;

enum : uint32_t {  // constant registers of the vertex program
    cWvp = 0,
    cView = 4,
    cWorld = 7,
    cLight = 10,
    cHazeHeight = 11,
    cHazeParams = 12,
    cHalfOne = 13,  // (0.5, 1, 0, 0), defined by the program
};
constexpr uint32_t kDclNormal = 0x80000003u, kDclTangent = 0x80000006u, kDclBinormal = 0x80000007u;
enum : uint32_t {  // vertex inputs
    vPosition = 0,
    vNormal = 1,
    vTexCoord = 2,
    vTangent = 3,
    vBitangent = 4,
};

// vs_1_1 reads one constant register per instruction: a second one goes
// through a temporary.
const uint32_t kVertex[] = {
    kVertexVersion,
    kDcl, kDclPosition, D(kInput, vPosition),
    kDcl, kDclNormal, D(kInput, vNormal),
    kDcl, kDclTexCoord, D(kInput, vTexCoord),
    kDcl, kDclTangent, D(kInput, vTangent),
    kDcl, kDclBinormal, D(kInput, vBitangent),
    kDp4, OPos(kX), V(vPosition), C(cWvp + 0),
    kDp4, OPos(kY), V(vPosition), C(cWvp + 1),
    kDp4, OPos(kZ), V(vPosition), C(cWvp + 2),
    kDp4, OPos(kW), V(vPosition), C(cWvp + 3),
    // r0 = L.x W0 + L.y W1 + L.z W2, the light's direction s being -r0.
    kMov, Rd(1), C(cLight),
    kMul, Rd(0, kXyz), C(cWorld + 0), R(1, kXxxx),
    kMad, Rd(0, kXyz), C(cWorld + 1), R(1, kYyyy), R(0),
    kMad, Rd(0, kXyz), C(cWorld + 2), R(1, kZzzz), R(0),
    // Colour 0: 0.5 + 0.5 (tangent . s, bitangent . s, normal . s).
    kDp3, Rd(2, kX), V(vTangent), R(0, kXyzw, kNeg),
    kDp3, Rd(2, kY), V(vBitangent), R(0, kXyzw, kNeg),
    kDp3, Rd(2, kZ), V(vNormal), R(0, kXyzw, kNeg),
    kMov, Rd(1), C(cHalfOne),
    kMad, OD(0, kXyz), R(2), R(1, kXxxx), R(1, kXxxx),
    kMov, OD(0, kW), R(1, kYyyy),
    // Colour 1: 0.5 + 0.5 (normal . W0, normal . W1, normal . W2).
    kDp3, Rd(3, kX), V(vNormal), C(cWorld + 0),
    kDp3, Rd(3, kY), V(vNormal), C(cWorld + 1),
    kDp3, Rd(3, kZ), V(vNormal), C(cWorld + 2),
    kMad, OD(1, kXyz), R(3), R(1, kXxxx), R(1, kXxxx),
    kMov, OD(1, kW), R(1, kYyyy),
    // Fog: max(1 - d H.y, min(H.w - z H.z, P.w - d P.z)), d the depth
    // along the view's third row, z the altitude.
    kDp4, Rd(4, kX), V(vPosition), C(cView + 2),
    kMul, Rd(5, kX), R(4, kXxxx), C(cHazeHeight, kYyyy),
    kAdd, Rd(5, kX), R(1, kYyyy), R(5, kXxxx, kNeg),
    kMov, Rd(6), C(cHazeHeight),
    kMad, Rd(7, kX), V(vPosition, kZzzz, kNeg), R(6, kZzzz), R(6, kWwww),
    kMov, Rd(6), C(cHazeParams),
    kMad, Rd(7, kY), R(4, kXxxx, kNeg), R(6, kZzzz), R(6, kWwww),
    kMin, Rd(7, kX), R(7, kXxxx), R(7, kYyyy),
    kMax, OFog(), R(5, kXxxx), R(7, kXxxx),
    kMov, OT(0, kXy), V(vTexCoord),
    kEnd,
};

// n = 2 texel - 1, l = 2 colour 0 - 1: 0.5 + n . l - l.z in all four
// channels; l.z comes out of a dot product with (0, 0, 1).
constexpr uint32_t kDef = 81;
constexpr uint32_t kOne = 0x3F800000, kHalf = 0x3F000000;
const uint32_t kPixel[] = {
    kPixelVersion,
    kDef, D(kConst, 0), 0, 0, kOne, 0,
    kDef, D(kConst, 1), kHalf, kHalf, kHalf, kHalf,
    kTex, Td(0),
    kDp3, Rd(0), T(0, kXyzw, kBx2), V(0, kXyzw, kBx2),
    kDp3, Rd(1), V(0, kXyzw, kBx2), C(0),
    kAdd, Rd(0), R(0), C(1),
    kAdd, Rd(0), R(0), R(1, kXyzw, kNeg),
    kEnd,
};

const float kHalfOne[4] = {0.5f, 1.0f, 0.0f, 0.0f};
const GrMatImageConstant kConstants[] = {
    {"grWorldViewProj", cWvp, 4, nullptr},     {"grView", cView, 3, nullptr},
    {"grWorld", cWorld, 3, nullptr},           {"grLightDirDir0", cLight, 1, nullptr},
    {"grHazeHeight", cHazeHeight, 1, nullptr}, {"grHazeParams", cHazeParams, 1, nullptr},
    {"grHalfOne", cHalfOne, 1, kHalfOne},
};

}  // namespace

void AvFootShaderImage(Array<uint8_t>* out) {
    static const GrMatImageProgram kVertexProgram = {kVertex, uint32_t(std::size(kVertex)), kConstants,
                                                     uint32_t(std::size(kConstants))};
    static const GrMatImageProgram kPixelProgram = {kPixel, uint32_t(std::size(kPixel)), nullptr, 0};
    static const uint32_t kTextures[1] = {0};
    const GrMatImagePass pass = {&kVertexProgram, &kPixelProgram, 1, kTextures, 0x1, kGrMatImageModulate2x, 0x100};
    GrMatImageDesc desc = {};
    desc.coordSets = 1;
    desc.textureCount = 1;
    desc.sortCode = 3;   // sort order 4, as the plain form
    desc.flags = 0x80 | 0x2;  // translucent (drawn over the ground), lit: the device gives it the sun
    desc.passCount = 1;
    desc.passes = &pass;
    GrMatImageWrite(desc, out);
}

const uint32_t* AvFootShaderTokens(bool pixel, uint32_t* count) {
    *count = pixel ? uint32_t(std::size(kPixel)) : uint32_t(std::size(kVertex));
    return pixel ? kPixel : kVertex;
}
