#pragma once
#include "Array.h"
#include <cstdint>

// Vertex shaders written at run time for items whose material program has
// no precompiled one: Direct3D 9 vs_1_1 tokens plus the constant map that
// says where the shader expects each well-known constant.

// Dx9VertexShaderKey: which lights, which colour outputs and which fog.
// Bits 13-31 are ignored.
namespace Dx9VertexShaderKey {
constexpr uint32_t DirLightCount = 0x7;     // directional lights, 0-7
constexpr uint32_t PointLightCount = 0x38;  // point lights, 0-7
constexpr uint32_t PointLightShift = 3;
constexpr uint32_t HazeMode = 0xC0;  // 0 depth fog, 1 depth and height fog, 2 none
constexpr uint32_t HazeModeShift = 6;
constexpr uint32_t OutDiffuse = 0x100;    // lit colour into oD0; only then directional light 0 counts
constexpr uint32_t OutSecond = 0x200;     // second lit colour into oD1
constexpr uint32_t FacingFactor = 0x400;  // diffuse terms times dot(eye, normal) instead of clamped
constexpr uint32_t HalfLambert = 0x800;   // directional lights use ((N.L) x 0.5 + 0.5) squared
constexpr uint32_t HalveColour = 0x1000;  // lit outputs times 0.5
}  // namespace Dx9VertexShaderKey

// Dx9TexCoordSource: one value per output texture coordinate, in stage
// order.
namespace Dx9TexCoordSource {
constexpr uint32_t Zero = 0xFFFFFFFF;  // zero coordinates
constexpr uint32_t SourceVector = 0xF;  // 0-7 texture set of the vertex, else a vector below
constexpr uint32_t SourceSpace = 0xF0;
constexpr uint32_t SourceSpaceShift = 4;
constexpr uint32_t Out4 = 0x100;
constexpr uint32_t Out3 = 0x200;
constexpr uint32_t ScreenMap = 0x400;  // x, y to (x x 0.5 + 0.5, -y x 0.5 + 0.5)
constexpr uint32_t Reflect = 0x2000;   // reflected about the normal of its space
constexpr uint32_t Matrix2 = 0x8000;   // (x, y, 1, 1) through the stage's texture matrix
constexpr uint32_t Matrix3 = 0x10000;  // (x, y, z, 1) through it; ignored with Matrix2
constexpr uint32_t ToColour = 0x20000;  // v x 0.5 + 0.5 into the next colour output instead

// SourceVector values above the texture sets.
constexpr uint32_t VectorEye = 8;
constexpr uint32_t VectorHalf = 9;
constexpr uint32_t VectorLight = 10;  // towards directional light 0
constexpr uint32_t VectorNormal = 11;
constexpr uint32_t VectorPosition = 12;
constexpr uint32_t VectorProjectedDepth = 13;  // space 0 only, and only beside a value of exactly 13

// SourceSpace values.
constexpr uint32_t SpaceObject = 0;
constexpr uint32_t SpaceTangent = 1;
constexpr uint32_t SpaceView = 2;
constexpr uint32_t SpaceWorld = 3;

constexpr uint32_t MaxCount = 7;
}  // namespace Dx9TexCoordSource

// Writes the shader for (key, device vertex format, texture-coordinate
// sources) into tokens, which it empties first and leaves with at least 512
// tokens of capacity, and appends to constantMap one pair (constant id,
// first register | register count << 16) per constant block, in the order
// the blocks were handed out. boneCount is the size of the bone palette of
// a skinned format. The caller owns both arrays. A request this generator
// cannot serve (haze mode 3, vector 14 or 15, too many constants or
// temporaries) is our own bug and asserts.
void Dx9ShaderGenGenerate(Array<uint32_t>* tokens, Array<uint32_t>* constantMap, uint32_t key,
                          uint32_t deviceFormat, uint32_t sourceCount, const uint32_t* sources,
                          uint32_t boneCount);
