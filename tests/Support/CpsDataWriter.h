#pragma once
// The composite data file built by the tests: the race count, the lists of
// every race, profession (0-10) and kind (0-19) as {u16 count, u16 ids},
// then the records {u32 header, one u32 per set bit of header bits 0-10},
// little-endian and unpadded.
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// A record header: class in bits 22-31, profession in bits 18-21, the
// presence bits 0-10 are filled in by the writer from the fields given.
constexpr uint32_t CpsTestHeader(uint32_t compositeClass, uint32_t profession, uint32_t extraBits = 0) {
    return compositeClass << 22 | profession << 18 | extraBits;
}

struct CpsDataFile {
    struct Record {
        uint32_t header;
        uint32_t fields[11];
    };

    uint32_t races = 0;
    std::map<std::tuple<uint32_t, uint32_t, uint32_t>, std::vector<uint16_t>> lists;  // race, profession, kind
    std::vector<Record> records;  // in file order: the first is id 0, never used
    std::string trailing;         // bytes after the last record

    CpsDataFile() { records.push_back({0, {}}); }

    void List(uint32_t race, uint32_t profession, uint32_t kind, std::vector<uint16_t> ids) {
        if (race >= races)
            races = race + 1;
        lists[{race, profession, kind}] = std::move(ids);
    }
    // fields: {field 0-10, value}; a field whose value is 0 is still
    // written when named. Returns the record's id.
    uint32_t Add(uint32_t header, const std::map<uint32_t, uint32_t>& fields = {}) {
        Record r{header & ~0x7FFu, {}};
        for (const auto& [field, value] : fields) {
            r.header |= 1u << field;
            r.fields[field] = value;
        }
        records.push_back(r);
        return uint32_t(records.size() - 1);
    }
    // Records of header 0 up to (not including) id.
    void PadTo(uint32_t id) {
        while (records.size() < id)
            records.push_back({0, {}});
    }

    std::string Bytes() const {
        std::string out;
        auto u16 = [&](uint32_t v) {
            out += char(v);
            out += char(v >> 8);
        };
        auto u32 = [&](uint32_t v) {
            u16(v);
            u16(v >> 16);
        };
        out += char(races);
        for (uint32_t r = 0; r < races; ++r)
            for (uint32_t p = 0; p < 11; ++p)
                for (uint32_t k = 0; k < 20; ++k) {
                    auto it = lists.find({r, p, k});
                    if (it == lists.end()) {
                        u16(0);
                        continue;
                    }
                    u16(uint32_t(it->second.size()));
                    for (uint16_t id : it->second)
                        u16(id);
                }
        for (const Record& r : records) {
            u32(r.header);
            for (uint32_t b = 0; b < 11; ++b)
                if (r.header >> b & 1)
                    u32(r.fields[b]);
        }
        return out + trailing;
    }
};
