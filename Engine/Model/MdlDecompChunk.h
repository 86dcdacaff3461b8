#pragma once
#include "Array.h"
#include <cstdint>

// The bloat's conversions of shipped model chunks into their working form,
// callable on a chunk's bytes. Each appends the working chunk to out and
// returns 1, or returns 0 on anything the shipped chunk cannot hold (out
// then holds a partial chunk, which the caller empties).

// Shipped geometry (3000) to working geometry (4000). headerWord receives
// the geometry flag word of the header (+36), 0 when the chunk has none.
int ModelDecompGeometry(const void* shipped, uint32_t size, Array<uint8_t>* out, uint32_t* headerWord);

// Whether a reduced level of detail with reducedCount indices is worth
// keeping beside a level of fullCount: fewer than 90 % of them.
bool ModelDecompLevelUsed(uint32_t reducedCount, uint32_t fullCount);

// What the bloat keeps of a converted model data chunk for the collision
// stream: the header's flag word (+28) and the bounds records (16 bytes each).
struct ModelDecompDataInfo {
    uint32_t flagWord = 0;
    Array<uint8_t> bounds;
};

// A sequence table merged from several sources: 23-byte working records
// (source byte set, event ranges into the merged events), sorted by id.
struct ModelCombinedTables {
    Array<uint8_t> sequences;
    Array<uint32_t> eventTimes;
    Array<uint8_t> eventValues;
};

// Shipped model data (3001) to working model data (4001). Without combined
// tables the model's own sequences and events are written; with them, those
// are written instead. Sounds are mapped onto the table written. name is the
// model's displayed name for messages (null: sounds that find no sequence
// are dropped without a line).
int ModelDecompData(const void* shipped, uint32_t size, const wchar_t* name, const ModelCombinedTables* combined,
                    Array<uint8_t>* out, ModelDecompDataInfo* info);

// Where a working model data chunk keeps what combining reads; null
// pointers for absent sections.
struct ModelDataParts {
    uint32_t skeleton, visibility, trackCount;
    uint32_t sequenceCount;
    const uint8_t* sequences;  // 23-byte records
    uint32_t eventCount;
    const uint8_t* eventTimes;   // u32 each
    const uint8_t* eventValues;  // u8 each
};
// Walks a working model data chunk up to its last section by the sections'
// size rules; 0 unless the chunk ends exactly there.
int ModelDataPartialParse(const void* chunk, uint32_t size, ModelDataParts* parts);

// The diagnostic checksum of a failed chunk's shipped bytes.
uint32_t ModelDecompChecksum(const void* bytes, uint32_t size);
