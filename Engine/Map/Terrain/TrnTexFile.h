#pragma once
#include "Array.h"
#include "File.h"
#include "Hash.h"
#include "ImgMem.h"
#include <cstdint>

// One terrain texture file. Plain 256 x 256 DXT3 files are rewritten once
// into the terrain form: the image with all its levels ("attx"), then a
// chunked container of kind 7 (chunk 1 the pattern sheet as "dds", chunk 2
// the 2-byte mean colour) at offset S, then the 12 bytes {S, 0, "XTTA"}.
// A file that cannot be read in either form gives the solid white texture.
// Main thread only.

constexpr uint32_t kTrnTexFileMagic = 0x41545458;  // "XTTA" read as a little-endian word
constexpr uint32_t kTrnTexFileTrailer = 12;
constexpr uint32_t kTrnTexFileSide = 256;
constexpr uint32_t kTrnTexSheetSide = 128;
constexpr uint32_t kTrnTexSheetLevels = 4;
constexpr uint16_t kTrnTexSolidColour = 0xFFFF;

struct TrnTexFile {
    wchar_t* name;       // heap copy; may be a file id name
    ImgBuffer sheet;     // 128 x 128 DXT3, 4 levels in tile order
    ImgBuffer full;      // 256 x 256 DXT3, every level; null once the atlas took it
    float origin[2];     // of the atlas slot
    uint16_t meanColour;  // RGB565
    HashLink link;       // in the terrain's name hash
    HashTable* hash;     // the hash the record is in, or null
};

// The record, with the solid images and a level-2 log line when the file
// (which may be null) cannot be read. writable says whether file was opened
// for writing: only then is a bloated file written back.
TrnTexFile* TrnTexFileCreate(const wchar_t* name, HFile file, bool writable);
// "SolidWhite".
TrnTexFile* TrnTexFileCreateSolid();
// 1 when the terrain form was read (after a bloat, when one was needed),
// else 0 with the solid images in place.
uint32_t TrnTexFileLoad(TrnTexFile* record, HFile file, bool writable);
// The terrain form of a plain 256 x 256 DXT3 file into out (emptied);
// false for anything else.
bool TrnTexFileBloat(uint32_t size, const void* data, Array<uint8_t>* out);
// Leaves the name hash, frees the images and the name.
void TrnTexFileDestroy(TrnTexFile* record);

// Parts of the bloat, exposed for the tests.
// A 128 x 128 DXT3 sheet of 4 levels in tile order from a 256 x 256 DXT3
// image with its levels (read from level 2, the 64 x 64 one).
ImgBuffer TrnTexFileMakeSheet(ImgBuffer full);
// The RGB565 colour picked by the first index of a DXT3 block's colour half.
uint16_t TrnTexFileMeanColour(const uint8_t block[16]);
// A DXT3 block turned by 180 degrees (alpha and colour indices).
void TrnTexFileTurnBlock(const uint8_t in[16], uint8_t out[16]);
