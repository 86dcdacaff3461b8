#pragma once
#include <cstdint>

// The content file lists of the three download sets, in ascending file id:
// set 0 the start-up list (4711 ids), set 1 (3649) and set 2 (109), the
// lists that the download system requests on the way into the game.
enum : uint32_t {
    kConstManifestSets = 3,
    kConstManifestExecutableId = 379783,  // the file id of this client's own executable
};
const uint32_t* ConstManifestGet(uint32_t set, uint32_t* count);  // any other set asserts
uint32_t ConstManifestExecutableId();
enum : uint32_t { kConstManifestPairCount = 64 };
void ConstManifestGetPair(uint32_t index, uint32_t* a, uint32_t* b);
