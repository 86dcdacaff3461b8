#include "DataUpgrade.h"
#include "EdError.h"

uint32_t DataUpgradeRun(uint32_t size, const void* data, uint32_t stored, uint32_t target,
                        const DataUpgradeStep* steps, void* context, Array<uint8_t>* out) {
    ASSERT(data || !size);
    ASSERT(out);
    ASSERT(steps || stored >= target);
    // Steps write to out and scratch by turns, so each reads the record the
    // one before wrote without a copy.
    Array<uint8_t> scratch(256);
    const void* current = data;
    uint32_t currentSize = size;
    bool inOut = false;
    uint32_t version = stored;
    for (; version < target; ++version) {
        DataUpgradeStep step = steps[version];
        if (!step)
            break;
        Array<uint8_t>* dest = (version - stored) % 2 == 0 ? out : &scratch;
        dest->Clear();
        if (!step(currentSize, current, context, dest))
            break;
        current = dest->Data();
        currentSize = dest->Count();
        inOut = dest == out;
    }
    if (!inOut) {
        // A failed step may have left part of a record in out.
        out->Clear();
        if (currentSize)
            out->AddRange(static_cast<const uint8_t*>(current), currentSize);
    }
    return version;
}
