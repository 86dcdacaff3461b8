#pragma once
#include "Array.h"
#include <cstdint>

// Account and character preference records written by older clients come
// up to the current version one version at a time before they are read.

enum : uint32_t {
    kPrAccountVersion = 8,
    kPrCharacterVersion = 5,
};

// version: the record's own u16 version field. out receives the record of
// the version returned: the current one on success; on failure the last
// version reached, which the caller must not apply. Records from the
// servers are checked on the way: a record that ends early or holds a tag
// its version does not have stops the upgrade (and is logged).
uint32_t PrUpgradeAccount(uint32_t version, uint32_t size, const void* data, Array<uint8_t>* out);
uint32_t PrUpgradeCharacter(uint32_t version, uint32_t size, const void* data, Array<uint8_t>* out);
