#include "CpsData.h"
#include "Array.h"
#include "ConstChar.h"
#include "EdError.h"
#include "File.h"
#include "Log.h"
#include <cstring>

// The tables of the composite data file. The file is outside input: every
// count and field is checked against the bytes left before it is read, and
// a parse that fails leaves the tables of the last good load in place.

namespace {

// Per race: counts[profession][kind], then offsets[profession][kind] into
// the id pool (words, so that the pool may pass 65535 ids).
constexpr uint32_t kRaceWords = 2 * kCpsProfessions * kCpsKinds;

struct Tables {
    Array<uint32_t> records;
    Array<uint32_t> races{kRaceWords};
    Array<uint16_t> pool{128};
    uint32_t raceCount = 0;

    void Free() {
        records.Free();
        races.Free();
        pool.Free();
        raceCount = 0;
    }
};

Tables s_data;

uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Read32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct Counts {
    uint32_t races, ids, records;
};

// Walks the whole file and checks every count and field against the bytes
// left before anything is stored. False with the reason in *why.
bool Check(const uint8_t* bytes, uint32_t size, Counts* counts, const char** why) {
    if (!size) {
        *why = "the file is empty";
        return false;
    }
    uint32_t at = 0;
    *counts = {bytes[at++], 0, 0};
    for (uint32_t n = 0; n < counts->races * kCpsProfessions * kCpsKinds; ++n) {
        if (size - at < 2) {
            *why = "a list count runs past the end";
            return false;
        }
        uint32_t count = Read16(bytes + at);
        at += 2;
        if ((size - at) / 2 < count) {
            *why = "a list runs past the end";
            return false;
        }
        at += 2 * count;
        counts->ids += count;
    }
    for (; size - at >= 4; ++counts->records) {
        uint32_t fields = uint32_t(__builtin_popcount(Read32(bytes + at) & kCpsHeaderFields));
        at += 4;
        if ((size - at) / 4 < fields) {
            *why = "a record's fields run past the end";
            return false;
        }
        // Every field is a file id; a texture's low-resolution file is the
        // next id, which must still be one.
        for (uint32_t k = 0; k < fields; ++k) {
            if (Read32(bytes + at + 4 * k) >= kCpsDataMaxFileId) {
                *why = "a record's field names no file";
                return false;
            }
        }
        at += 4 * fields;
    }
    if (counts->records > 0x7FFFFFFFu / (kCpsRecordWords * sizeof(uint32_t))) {
        *why = "the file holds too many records";
        return false;
    }
    return true;
}

// Reads a file that Check accepted into the tables, in the storage they
// already have where it fits.
void Fill(const uint8_t* bytes, const Counts& counts, Tables* out) {
    uint32_t at = 1;
    out->raceCount = counts.races;
    out->races.Make(counts.races * kRaceWords);
    out->pool.SetCapacity(counts.ids, 0);
    for (uint32_t r = 0; r < counts.races; ++r) {
        uint32_t* race = &out->races.Data()[r * kRaceWords];
        for (uint32_t list = 0; list < kCpsProfessions * kCpsKinds; ++list) {
            uint32_t count = Read16(bytes + at);
            at += 2;
            race[list] = count;
            race[kCpsProfessions * kCpsKinds + list] = out->pool.Count();
            uint16_t* ids = out->pool.Grow(count);
            for (uint32_t i = 0; i < count; ++i)
                ids[i] = Read16(bytes + at + 2 * i);
            at += 2 * count;
        }
    }
    out->records.Make(counts.records * kCpsRecordWords);
    for (uint32_t k = 0; k < counts.records; ++k) {
        uint32_t* record = &out->records.Data()[k * kCpsRecordWords];
        const uint32_t header = Read32(bytes + at);
        at += 4;
        record[0] = header;
        for (uint32_t b = 0; b < kCpsFields; ++b) {
            record[b + 1] = 0;
            if (header >> b & 1) {
                record[b + 1] = Read32(bytes + at);
                at += 4;
            }
        }
    }
}

}  // namespace

bool CpsDataParse(const void* bytes, uint32_t size) {
    ASSERT(bytes || !size);
    Counts counts;
    const char* why = "";
    if (!Check(static_cast<const uint8_t*>(bytes), size, &counts, &why)) {
        LogPrintfA(2, "CpsDataParse(): %s", why);
        return false;
    }
    Fill(static_cast<const uint8_t*>(bytes), counts, &s_data);
    return true;
}

bool CpsDataLoad(uint32_t fileId) {
    uint32_t error = 0;
    HFile file = FileOpenId(fileId, kFileRead, &error);
    if (!file) {
        LogPrintfA(2, "CpsDataLoad(): Failed to open composite data file (file %u, error %u)", fileId, error);
        return false;
    }
    // A stream that fails its check reads as empty, which the parse refuses
    // like any other damage.
    uint32_t size = 0;
    const void* bytes = FileReadAll(file, &size);
    bool parsed = bytes && CpsDataParse(bytes, size);
    if (bytes)
        FileFreeData(file, bytes);
    HandleClose(file);
    if (!parsed) {
        LogPrintfA(2, "CpsDataLoad(): Failed to parse composite data file (corrupt)");
        // Gone from the archive and the archive checked at its next open:
        // the download fetches the file again.
        FileDeleteId(nullptr, fileId);
        FileArchiveSetFlag(nullptr, kFileArchiveCheck);
        return false;
    }
    return true;
}

void CpsDataFree() { s_data.Free(); }

const uint32_t* CpsDataGetRecord(CompositeId id) {
    ASSERT(id && id < s_data.records.Count() / kCpsRecordWords);
    return &s_data.records.Data()[id * kCpsRecordWords];
}

const uint16_t* CpsDataGetList(uint32_t kind, uint32_t race, uint32_t profession, uint32_t* count) {
    ASSERT(profession < kCpsProfessions && kind < kCpsKinds && count);
    *count = 0;
    if (race >= s_data.raceCount)
        return nullptr;
    uint32_t list = profession * kCpsKinds + kind;
    const uint32_t* table = &s_data.races.Data()[race * kRaceWords];
    if (!table[list]) {
        // Professions that later chapters added keep their lists under the
        // race of their chapter.
        uint32_t chapter = ConstCharProfessionChapter(profession);
        uint32_t fallback = chapter ? chapter - 1 : 0;
        if (fallback >= s_data.raceCount)
            fallback = 0;
        table = &s_data.races.Data()[fallback * kRaceWords];
        if (!table[list])
            return nullptr;
    }
    *count = table[list];
    return &s_data.pool.Data()[table[kCpsProfessions * kCpsKinds + list]];
}

const uint32_t* CpsDataGetAll(uint32_t* count) {
    ASSERT(count);
    *count = s_data.records.Count() / kCpsRecordWords;
    return s_data.records.Data();
}

uint32_t CpsDataRaceCount() { return s_data.raceCount; }

void CpsDataFileName(int32_t fileId, wchar_t* out) {
    ASSERT(fileId > 0 && out);
    FileIdToName(uint32_t(fileId), out);
}

uint32_t CpsDataIsTextureField(uint32_t field) {
    ASSERT(field < kCpsFields);
    return field != 0 && field != 5 && field != 10;
}

uint32_t CpsDataFieldOfBit(uint32_t bit) {
    for (uint32_t b = 0; b < kCpsFields; ++b)
        if (bit == 1u << b)
            return b;
    ASSERT(false);
    return 10;
}
