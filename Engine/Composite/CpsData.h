#pragma once
#include <cstdint>

// The composite data file: per race and profession the lists of skeletons,
// faces, hair, body parts and emblems, and one record per part naming its
// geometry and texture files. Loaded once at start-up; main event context
// thread only.
//
// A record is 12 words: the header, then fields 0-10 (0 where absent).
// Header bits 0-10 say which fields the file gave, bits 18-21 the
// profession and bits 22-31 the class of the record.

using CompositeId = uint32_t;  // a record's index in file order; 0 is never valid

enum : uint32_t {
    kCpsDataFileId = 13290,
    kCpsKinds = 20,        // list kinds
    kCpsProfessions = 11,  // 0-10
    kCpsFields = 11,
    kCpsRecordWords = 12,
    kCpsClassNone = 20,  // the class answered for an id with no record
    kCpsDataMaxFileId = 0x7FFFFFFF,  // record fields are file ids below this
};

// List kinds read by the composites.
enum : uint32_t {
    kCpsKindSkeleton = 1,
    kCpsKindSkeleton2 = 2,
    kCpsKindBody3 = 3,
    kCpsKindBody4 = 4,
    kCpsKindBody5 = 5,
    kCpsKindBody6 = 6,
    kCpsKindEmblem = 9,
    kCpsKindFace1 = 10,  // faces of sex 1
    kCpsKindFace0 = 11,
    kCpsKindHair1 = 12,
    kCpsKindHair0 = 13,
};

// Record header bits.
enum : uint32_t {
    kCpsHeaderFields = 0x7FF,
    kCpsHeaderColorTexture2 = 1u << 11,  // texture 2 is coloured even without a mask
    kCpsHeaderKeepBase = 1u << 14,       // the item keeps the base part's geometry
    kCpsHeaderDev = 1u << 17,            // not for use
    kCpsHeaderFirstItem = 0x3800000,     // classes 14-19 are item parts
};

// Words of a record.
enum : uint32_t {
    kCpsWordGeometry0 = 1,  // geometry for sex 0; textures 0-3 follow
    kCpsWordGeometry1 = 6,  // geometry for sex 1; textures 0-3 follow
    kCpsWordGeometry = 11,  // geometry for both sexes
};

inline uint32_t CpsHeaderProfession(uint32_t header) { return header >> 18 & 15; }
inline uint32_t CpsHeaderClass(uint32_t header) { return header >> 22; }

// Reads and parses the content file. A file that is missing, unreadable or
// corrupt is logged and refused: a corrupt copy is deleted from the archive
// and the archive asked to check itself, so that the file is fetched
// again; the tables loaded before stay as they were.
bool CpsDataLoad(uint32_t fileId);
// The parse alone, over bytes in memory; false (logged) for a corrupt file,
// with the earlier tables kept.
bool CpsDataParse(const void* bytes, uint32_t size);
// Empties every table (as before the first load).
void CpsDataFree();

// The record of id: 1 up to the record count (asserted).
const uint32_t* CpsDataGetRecord(CompositeId id);
// The ids of a kind (0-19) for a race and profession (0-10). A profession
// without ids for the race answers its chapter's race; null and count 0
// when neither has any.
const uint16_t* CpsDataGetList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count);
// Every record (kCpsRecordWords words each), record 0 included.
const uint32_t* CpsDataGetAll(uint32_t* count);
uint32_t CpsDataRaceCount();
// out: at least 4 characters; fileId not 0 and below 2^31 (asserted).
void CpsDataFileName(int32_t fileId, wchar_t* out);
// 1 for the texture fields (1-4 and 6-9), whose low-resolution version is
// the file with the next id.
uint32_t CpsDataIsTextureField(uint32_t field);
// The field that a presence bit (1 << field) selects.
uint32_t CpsDataFieldOfBit(uint32_t bit);
