#pragma once
#include "Partition.h"
#include <cstdint>

// What sees what around the camera: the masked view query over a
// partition. Main event context thread only.

// One visibility set at one level of the map's visibility pyramid: rows
// from the window's north, each rowWords words, bit x of a row in word
// x / 32; side bits a row and side rows. Null words show nothing.
struct AvMaskSet {
    const uint32_t* words;
    uint32_t rowWords;
    uint32_t side;
};

// Marks the cells within the partition's cellRadius of the eye's cell
// (eye {x, y}, moved into the partition's rectangle) with bit 0 where first
// shows the cell and bit 1 where second does, in the cells' mark words; a
// cell's block is found through PartitionWindowRect at the partition's
// levelDifference, in the window of 25 x 25 chunks of 3072 units centred on
// the eye's chunk. The partition's result list then holds the occupied
// cells of that square that got a mark, in PartitionQuery's order: the
// owner collects their members. Marks of cells outside the square are
// left as they were.
void PartitionMaskedViewQuery(CPartition* partition, const float eye[2], const AvMaskSet& first,
                              const AvMaskSet& second);

// After PartitionMaskedViewQuery: writes stamp into the first stamp of
// every member of a cell marked by the first set and into the second stamp
// of every member of a cell marked by the second.
void PartitionStampMarkedCells(CPartition* partition, int32_t stamp);
