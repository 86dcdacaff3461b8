#pragma once
#include <cstdint>

// The sections of the model data chunk, by their bit in its section mask
// (the same in the shipped and the working form).
enum : uint32_t {
    kSecLinks = 0x0008,
    kSecTracks = 0x0010,
    kSecTexTransforms = 0x0020,
    kSecColours = 0x0040,
    kSecVisibility = 0x0080,
    kSecEvents = 0x0100,
    kSecSounds = 0x0200,
    kSecScales = 0x0400,
    kSecFloats = 0x0800,
    kSecFours = 0x1000,
    kSecBytes = 0x2000,
    kSecDeformers = 0x4000,
    kSecAttachments = 0x8000,
};
// A sound record's sequence index that plays with any sequence.
constexpr uint32_t kAnySequenceIndex = 0x10000;
