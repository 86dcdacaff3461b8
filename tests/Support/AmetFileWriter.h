/*
 * Builds, for tests, the bytes of an effect file from an AmetFile description. AmetWriter appends
 * little-endian words and zero-terminated strings padded to four bytes, and Point patches an
 * earlier field with the distance to a later or earlier position. AmetWrite first emits the header
 * with zero placeholders, then appends each section and points the matching header field at it.
 * Where a section is a table of references, it writes zeroed slots first and fills them as the
 * targets are appended. AmetWordAt and AmetSetWord read or overwrite one word of the finished
 * bytes.
 */
#pragma once
// Effect files ("AMET", version 1) built by the tests, field by field. Every
// reference is a self-relative offset: the distance in bytes from the field
// to what it refers to. The stage arrays of the effect records are written
// before the records, so those offsets are negative.
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct AmetStage {
    uint32_t op = 0;      // the stored code (before translation)
    uint32_t source = 0;  // 0 colour, 1 texture, 2 none
    uint32_t index = 0;
    uint32_t flags = 0;   // the stored flag word
    int32_t uvSet = 0;
};

struct AmetEffect {
    uint32_t key = 0;
    uint32_t flags = 0;
    std::vector<AmetStage> stages;
};

struct AmetParam {
    uint32_t nameIndex = 0, kind = 3, valueIndex = 0;
};

struct AmetEntry {
    uint32_t materialId = 0;     // file-id mode: 0 = no entry
    std::wstring materialName;   // name mode: empty = no entry
    std::vector<std::pair<uint32_t, uint32_t>> textures;  // source (1 effect, 2 model), index
    std::vector<AmetParam> params;
};

struct AmetFile {
    std::string signature = "AMET";
    uint32_t version = 1;
    bool byId = false;  // header flag bit 0
    std::vector<AmetEffect> effects;  // in key order
    std::vector<uint32_t> materialIds;       // file-id mode, ascending
    std::vector<std::wstring> materialNames;  // name mode, ascending
    std::vector<std::vector<AmetEntry>> entries;  // per effect, one per material key
    std::vector<std::string> constNames;
    std::vector<std::array<float, 4>> constValues;
    std::vector<uint32_t> textureIds;
    std::vector<std::wstring> textureNames;
    std::vector<uint32_t> colours;  // ARGB words, stored as B, G, R, A
    // When negative, AmetWrite stores the written length minus one, so a 200-byte file records
    // 199; otherwise it stores this value cut to 32 bits.
    int64_t sizeField = -1;  // -1: one less than the bytes written
};

class AmetWriter {
public:
    std::string bytes;

    // Appends v least significant byte first and returns the offset where it starts, so the field
    // can later be patched with Set or Point.
    uint32_t Put(uint32_t v) {
        uint32_t at = uint32_t(bytes.size());
        for (int i = 0; i < 4; ++i)
            bytes += char(v >> (8 * i));
        return at;
    }
    void Set(uint32_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(v >> (8 * i));
    }
    uint32_t Get(uint32_t at) const {
        uint32_t v;
        memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    // The difference wraps as unsigned, so a target before the field reads back as negative: field
    // 0x40 and target 0x30 store 0xFFFFFFF0, which is -16.
    void Point(uint32_t field, uint32_t target) { Set(field, target - field); }
    uint32_t Words(const std::vector<uint32_t>& words) {
        uint32_t at = uint32_t(bytes.size());
        for (uint32_t w : words)
            Put(w);
        return at;
    }
    // Each wchar_t becomes two bytes, low byte first, and bits above 16 are dropped; L"ab" takes 4
    // bytes, plus 2 for the terminator and 2 of padding, 8 in all.
    uint32_t Wide(const std::wstring& s) {
        uint32_t at = uint32_t(bytes.size());
        for (wchar_t c : s) {
            bytes += char(c & 0xFF);
            bytes += char(uint16_t(c) >> 8);
        }
        bytes += std::string(2, '\0');
        while (bytes.size() % 4)
            bytes += '\0';
        return at;
    }
    // "abc" plus its NUL fills 4 bytes with no padding; "abcd" plus NUL is 5 bytes, padded to 8.
    uint32_t Narrow(const std::string& s) {
        uint32_t at = uint32_t(bytes.size());
        bytes += s;
        bytes += '\0';
        while (bytes.size() % 4)
            bytes += '\0';
        return at;
    }
    // n offset fields pointing at names written after them.
    uint32_t NameTable(const std::vector<std::wstring>& names) {
        // The zeroed slots are written before the names, so every offset stored in the table is
        // positive.
        uint32_t table = Words(std::vector<uint32_t>(names.size(), 0));
        for (size_t i = 0; i < names.size(); ++i)
            Point(table + 4 * uint32_t(i), Wide(names[i]));
        return table;
    }
};

// Header field positions.
enum : uint32_t {
    kAmetAtSize = 0x08,
    kAmetAtKeys = 0x14,
    kAmetAtRecords = 0x1C,
    kAmetAtMaterialKeys = 0x24,
    kAmetAtEntries = 0x28,
    kAmetAtConstNames = 0x30,
    kAmetAtTextures = 0x38,
    kAmetAtColours = 0x40,
    kAmetAtConstValues = 0x48,
};

inline std::string AmetWrite(const AmetFile& f) {
    AmetWriter w;
    // The signature is cut or zero-padded to exactly four bytes, so the version lands at 4 and the
    // size at 8.
    w.bytes = f.signature.substr(0, 4);
    w.bytes.resize(4, '\0');
    w.Put(f.version);
    w.Put(0);  // size, below
    w.Put(f.byId ? 1 : 0);
    w.Put(uint32_t(f.effects.size()));
    // Placeholders at 0x14, 0x18 and 0x1C; the first and last are patched below with the key and
    // record offsets, and 0x18 stays zero.
    w.Put(0);
    w.Put(0);
    w.Put(0);
    // Only the vector selected by byId is counted and written; the other is ignored.
    const size_t materials = f.byId ? f.materialIds.size() : f.materialNames.size();
    w.Put(uint32_t(materials));
    w.Put(0);
    w.Put(0);
    w.Put(0);
    w.Put(0);
    w.Put(uint32_t(f.byId ? f.textureIds.size() : f.textureNames.size()));
    w.Put(0);
    w.Put(uint32_t(f.colours.size()));
    w.Put(0);
    w.Put(0);
    w.Put(0);

    std::vector<uint32_t> keys;
    for (const AmetEffect& e : f.effects)
        keys.push_back(e.key);
    w.Point(kAmetAtKeys, w.Words(keys));

    // Stage arrays first, then the records that point back at them.
    std::vector<std::array<uint32_t, 5>> arrays;
    // Each stage's five fields become five separate column arrays; an effect with no stages gets
    // five empty arrays, each pointing at the current end.
    for (const AmetEffect& e : f.effects) {
        std::vector<uint32_t> a[5];
        for (const AmetStage& s : e.stages) {
            a[0].push_back(s.op);
            a[1].push_back(s.source);
            a[2].push_back(s.index);
            a[3].push_back(s.flags);
            a[4].push_back(uint32_t(s.uvSet));
        }
        std::array<uint32_t, 5> at;
        for (int i = 0; i < 5; ++i)
            at[i] = w.Words(a[i]);
        arrays.push_back(at);
    }
    // Zeroed record slots, one per effect, filled as each record is appended.
    uint32_t records = w.Words(std::vector<uint32_t>(f.effects.size(), 0));
    w.Point(kAmetAtRecords, records);
    for (size_t k = 0; k < f.effects.size(); ++k) {
        // A record is its flags, its stage count and five offset fields that point back at the
        // column arrays written earlier.
        uint32_t record = w.Put(f.effects[k].flags);
        w.Put(uint32_t(f.effects[k].stages.size()));
        for (int i = 0; i < 5; ++i)
            w.Point(w.Put(0), arrays[k][i]);
        w.Point(records + 4 * uint32_t(k), record);
    }

    w.Point(kAmetAtMaterialKeys, f.byId ? w.Words(f.materialIds) : w.NameTable(f.materialNames));

    uint32_t tables = w.Words(std::vector<uint32_t>(f.effects.size(), 0));
    w.Point(kAmetAtEntries, tables);
    for (size_t k = 0; k < f.effects.size(); ++k) {
        // A missing row counts as empty entries, and resize pads or cuts each row to the material
        // count; a padded entry writes id 0 or an empty name, meaning no entry.
        std::vector<AmetEntry> row = k < f.entries.size() ? f.entries[k] : std::vector<AmetEntry>();
        row.resize(materials);
        // Eight words per material: the key or name offset, texture count, source and index
        // offsets, parameter count, and name, kind and value offsets; entry m starts at table + 32
        // * m.
        uint32_t table = w.Words(std::vector<uint32_t>(8 * materials, 0));
        w.Point(tables + 4 * uint32_t(k), table);
        for (size_t m = 0; m < materials; ++m) {
            const AmetEntry& e = row[m];
            uint32_t at = table + 32 * uint32_t(m);
            if (f.byId)
                w.Set(at, e.materialId);
            else
                w.Point(at, w.Wide(e.materialName));
            std::vector<uint32_t> sources, indices, names, kinds, values;
            for (const auto& [source, index] : e.textures) {
                sources.push_back(source);
                indices.push_back(index);
            }
            for (const AmetParam& p : e.params) {
                names.push_back(p.nameIndex);
                kinds.push_back(p.kind);
                values.push_back(p.valueIndex);
            }
            w.Set(at + 4, uint32_t(sources.size()));
            w.Point(at + 8, w.Words(sources));
            w.Point(at + 12, w.Words(indices));
            w.Set(at + 16, uint32_t(names.size()));
            w.Point(at + 20, w.Words(names));
            w.Point(at + 24, w.Words(kinds));
            w.Point(at + 28, w.Words(values));
        }
    }

    uint32_t constNames = w.Words(std::vector<uint32_t>(f.constNames.size(), 0));
    for (size_t i = 0; i < f.constNames.size(); ++i)
        w.Point(constNames + 4 * uint32_t(i), w.Narrow(f.constNames[i]));
    w.Point(kAmetAtConstNames, constNames);

    w.Point(kAmetAtTextures, f.byId ? w.Words(f.textureIds) : w.NameTable(f.textureNames));
    w.Point(kAmetAtColours, w.Words(f.colours));
    // Constant values are raw float bits, four words per constant, appended last.
    uint32_t values = uint32_t(w.bytes.size());
    for (const auto& v : f.constValues)
        for (float x : v) {
            uint32_t bits;
            memcpy(&bits, &x, 4);
            w.Put(bits);
        }
    w.Point(kAmetAtConstValues, values);
    w.Set(kAmetAtSize, f.sizeField >= 0 ? uint32_t(f.sizeField) : uint32_t(w.bytes.size() - 1));
    return w.bytes;
}

// The word at a byte position of a written file.
inline uint32_t AmetWordAt(const std::string& bytes, uint32_t at) {
    uint32_t v;
    memcpy(&v, bytes.data() + at, 4);
    return v;
}
inline void AmetSetWord(std::string* bytes, uint32_t at, uint32_t v) { memcpy(&(*bytes)[at], &v, 4); }
