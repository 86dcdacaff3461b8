/*
 * Reads and writes the x87 precision-control field with fnstcw and fldcw, leaving every other
 * control-word bit as found.
 */
#include "OsFpu.h"

static uint16_t ControlWord() {
    uint16_t word;
    __asm__ volatile("fnstcw %0" : "=m"(word));
    return word;
}

uint32_t OsFpuPrecisionSave() {
    return ControlWord() & 0x300u;
}

uint32_t OsFpuPrecisionRestore(uint32_t bits) {
    uint16_t word = ControlWord();
    uint32_t previous = word & 0x300u;
    if (previous != (bits & 0x300u)) {
        // Example: word 0x027F with bits 0x300 becomes 0x037F.
        word = uint16_t((word & ~0x300u) | (bits & 0x300u));
        __asm__ volatile("fldcw %0" : : "m"(word));
    }
    return previous;
}
