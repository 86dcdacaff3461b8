#include "GrMatProgram.h"
#include <cstring>

// The fog instruction of vertex programs: the token 0xF000, a mode word and
// a destination. Before a program reaches the device it becomes a move of
// the fog factor into that destination from a constant register that a
// definition at the program's start fills. The factor is 1 (no fog) in
// every mode: the terrain, water and ground cover draw their distance haze
// through the device's fog colour blend on top of it.

namespace {

constexpr uint32_t kVertexVersionMask = 0xFFFF0000;
constexpr uint32_t kVertexVersion = 0xFFFE0000;
constexpr uint32_t kEnd = 0x0000FFFF;
constexpr uint32_t kComment = 0xFFFE;
constexpr uint32_t kMov = 1;
constexpr uint32_t kDef = 81;
constexpr uint32_t kFogRegister = 95;  // the last constant of the smallest vertex shader model
constexpr uint32_t kFogConstant = 0xA0000000u | kFogRegister;  // c95
constexpr uint32_t kOne = 0x3F800000;  // 1.0f

}  // namespace

void GrMatProgramExpandFog(Array<uint8_t>* bytecode) {
    ASSERT(bytecode);
    const uint32_t count = bytecode->Count() / 4;
    if (count < 2)
        return;
    Array<uint32_t> tokens(count + 8);
    memcpy(tokens.Grow(count), bytecode->Data(), count * 4);
    if ((tokens[0] & kVertexVersionMask) != kVertexVersion)
        return;
    bool found = false;
    for (uint32_t i = 1; i < count && tokens[i] != kEnd;) {
        const uint32_t t = tokens[i];
        const uint32_t opcode = t & 0xFFFF;
        if (t == 0xF000 && i + 2 < count) {
            tokens[i] = kMov;
            tokens[i + 1] = tokens[i + 2];                  // destination
            tokens[i + 2] = kFogConstant | 0x00E40000u;  // c95.xyzw
            found = true;
            i += 3;
        } else if (opcode == kComment) {
            i += 1 + ((t >> 16) & 0x7FFF);
        } else if (opcode == kDef) {
            i += 6;
        } else {
            for (++i; i < count && (tokens[i] & 0x80000000u); ++i) {
            }
        }
    }
    if (!found)
        return;
    const uint32_t def[6] = {kDef, kFogConstant | 0x000F0000u, kOne, kOne, kOne, kOne};
    for (uint32_t k = 0; k < 6; ++k)
        tokens.Insert(1 + k, def[k]);
    bytecode->Clear();
    bytecode->AddRange(reinterpret_cast<const uint8_t*>(tokens.Data()), tokens.Count() * 4);
}
