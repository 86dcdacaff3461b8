/*
 * Hands out the embedded shader data: the start program's bytes, size and constant names, and
 * builtin material programs picked by texture count and lighting mode.
 */
#include "EdError.h"
#include "MdlTex.h"
#include "MdlTexLocal.h"
#include "MdlTexShaders.inc"
#include <iterator>

static const char* const kStartProgramConstants[kMdlStartProgramConstantCount] = {
    "grConstColor", "mdlGlowExtrude", "grCamera",     "mdlGlowAnim",  "mdlGlowColor", "grZhot",
    "grViewProjT0", "grViewProjT1",   "grViewProjT2", "grViewProjT3", "grOne",        "grHalf",
};

const void* MdlStartProgram() { return kMdlStartProgramBytes; }
uint32_t MdlStartProgramSize() { return uint32_t(std::size(kMdlStartProgramBytes)); }
const char* const* MdlStartProgramConstants() { return kStartProgramConstants; }

// The table is indexed by which-1 and lightingMode. Three textures have no mode-0 entry, which is
// null with size 0, so the assertions keep callers off it.
const uint8_t* MdlBuiltinMaterial(uint32_t which, uint32_t lightingMode, uint32_t* size) {
    ASSERT(size && which >= 1 && which <= 3 && lightingMode <= 1);
    ASSERT(which != 3 || lightingMode == 1);  // three textures blend only in mode 1
    static const struct {
        const uint8_t* bytes;
        uint32_t size;
    } kTable[3][2] = {
        {{kMdlBuiltin1Mode0, uint32_t(std::size(kMdlBuiltin1Mode0))},
         {kMdlBuiltin1Mode1, uint32_t(std::size(kMdlBuiltin1Mode1))}},
        {{kMdlBuiltin2Mode0, uint32_t(std::size(kMdlBuiltin2Mode0))},
         {kMdlBuiltin2Mode1, uint32_t(std::size(kMdlBuiltin2Mode1))}},
        {{nullptr, 0}, {kMdlBuiltin3Mode1, uint32_t(std::size(kMdlBuiltin3Mode1))}},
    };
    *size = kTable[which - 1][lightingMode].size;
    return kTable[which - 1][lightingMode].bytes;
}
