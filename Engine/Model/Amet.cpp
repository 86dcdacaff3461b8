/*
 * Validates an effect file in memory so that later readers can follow its self-relative offsets
 * with no checks of their own. It also loads such a file into a caller's byte array, rewrites its
 * stage codes in place, and finds effects and material entries by bisection over sorted keys. A
 * Checker turns each offset field into a position and confirms the items it leads to fit in the
 * file. CheckRecords, CheckList and CheckEntries apply it to each part the header names.
 * AmetTranslateCodes relies on a file that AmetCheck has accepted.
 */
#include "Amet.h"
#include "EdError.h"
#include "File.h"
#include "GrMatLocal.h"
#include "Log.h"
#include "MdlChunkLocal.h"
#include <initializer_list>

namespace {

constexpr uint32_t kSignature = 0x54454D41;  // "AMET"

// The checker works in byte positions inside the file, in 64 bits, so that
// no offset or product from the file can wrap past a comparison.
class Checker {
public:
    Checker(const uint8_t* bytes, uint32_t size) : b(bytes), n(size) {}

    // The position an offset field leads to when count items of size bytes
    // fit there; -1 (logged) otherwise. A field with no items need not lead
    // anywhere.
    int64_t Span(int64_t field, uint64_t count, uint32_t size, const char* what) {
        // The offset field itself must lie inside the file before it is read.
        if (field < 0 || field + 4 > int64_t(n))
            return Fail(what, "offset field lies outside the file");
        // A target is the field's own position plus its signed value, as AmetTarget computes it.
        int64_t at = field + int32_t(MdlGet32(b + field));
        if (!count)
            return at;
        // The product fits 64 bits for any 32-bit count and the sizes used here. With n = 100 and
        // at = 90, three 4-byte items need 12 bytes where 10 remain, so they fail.
        if (at < 0 || uint64_t(at) > n || count * size > n - uint64_t(at))
            return Fail(what, "runs outside the file");
        return at;
    }
    // A NUL-terminated name at the position an offset field leads to.
    bool Name(int64_t field, uint32_t charSize, const char* what) {
        // Span with one item makes sure at least one character lies inside before the scan.
        int64_t at = Span(field, 1, charSize, what);
        if (at < 0)
            return false;
        // Steps by whole characters and stops where a full character no longer fits; the first
        // zero ends the name.
        for (uint64_t p = uint64_t(at); p + charSize <= n; p += charSize)
            if (!(charSize == 2 ? MdlGet16(b + p) : b[p]))
                return true;
        Fail(what, "name is not terminated inside the file");
        return false;
    }
    // No bounds check: callers pass only positions that a Span has accepted.
    uint32_t Word(int64_t at) const { return MdlGet32(b + at); }
    // Logs at level 2 and returns -1, so Span's callers test a single result.
    static int64_t Fail(const char* what, const char* why) {
        LogPrintfA(2, "AmetLoad(): %s: %s", what, why);
        return -1;
    }

private:
    const uint8_t* b;
    uint32_t n;
};

bool CheckRecords(Checker& c, const AmetHeader* h) {
    // Header field 0x1C leads to one offset per effect key, and each offset leads to a record of
    // kAmetRecordWords words.
    int64_t records = c.Span(0x1C, h->keyCount, 4, "effect records");
    if (records < 0)
        return false;
    for (uint32_t k = 0; k < h->keyCount; ++k) {
        int64_t record = c.Span(records + 4 * k, 1, 4 * kAmetRecordWords, "effect record");
        if (record < 0)
            return false;
        // Read only after the record was shown to fit.
        uint32_t stages = c.Word(record + 4 * kAmetRecordStageCount);
        int64_t arrays[kAmetRecordWords] = {};
        // Words from kAmetRecordOps on lead to arrays of one word per stage. The slots of arrays
        // before that stay 0 and are unused.
        for (uint32_t w = kAmetRecordOps; w < kAmetRecordWords; ++w)
            if ((arrays[w] = c.Span(record + 4 * w, stages, 4, "effect stages")) < 0)
                return false;
        for (uint32_t s = 0; s < stages; ++s) {
            uint32_t source = c.Word(arrays[kAmetRecordSources] + 4 * s);
            uint32_t index = c.Word(arrays[kAmetRecordIndices] + 4 * s);
            // kAmetSourceNone needs no index; colour and texture sources must index inside their
            // lists.
            if (source > kAmetSourceNone ||
                (source == kAmetSourceColour && index >= h->colourCount) ||
                (source == kAmetSourceTexture && index >= h->textureCount)) {
                Checker::Fail("effect stage", "unknown source, or its index past the colours or textures");
                return false;
            }
        }
    }
    return true;
}

bool CheckEntries(Checker& c, const AmetHeader* h, bool names) {
    // Field 0x28 leads to one table per key, each holding materialCount entries of kAmetEntryWords
    // words.
    int64_t tables = c.Span(0x28, h->keyCount, 4, "material entry tables");
    if (tables < 0)
        return false;
    for (uint32_t k = 0; k < h->keyCount; ++k) {
        int64_t table = c.Span(tables + 4 * k, h->materialCount, 4 * kAmetEntryWords, "material entries");
        if (table < 0)
            return false;
        for (uint32_t m = 0; m < h->materialCount; ++m) {
            int64_t entry = table + 4 * kAmetEntryWords * m;
            // In name mode the entry's first word leads to a UTF-16 name.
            if (names && !c.Name(entry, 2, "replacement material"))
                return false;
            uint32_t textures = c.Word(entry + 4 * kAmetEntryTextureCount);
            int64_t sources = c.Span(entry + 4 * kAmetEntrySources, textures, 4, "entry texture sources");
            // Checked only when the sources span passed, so -1 from either ends the check here.
            int64_t indices = sources < 0 ? -1 : c.Span(entry + 4 * kAmetEntryIndices, textures, 4, "entry textures");
            if (indices < 0)
                return false;
            for (uint32_t t = 0; t < textures; ++t) {
                uint32_t source = c.Word(sources + 4 * t);
                // Only effect texture indices are checked against textureCount; a model texture's
                // index is not checked here.
                if ((source != kAmetEntryEffectTexture && source != kAmetEntryModelTexture) ||
                    (source == kAmetEntryEffectTexture && c.Word(indices + 4 * t) >= h->textureCount)) {
                    Checker::Fail("entry texture", "unknown source, or its index past the textures");
                    return false;
                }
            }
            uint32_t params = c.Word(entry + 4 * kAmetEntryParamCount);
            int64_t nameIndices = c.Span(entry + 4 * kAmetEntryParamNames, params, 4, "parameter names");
            if (nameIndices < 0 || c.Span(entry + 4 * kAmetEntryParamKinds, params, 4, "parameter kinds") < 0)
                return false;
            int64_t values = c.Span(entry + 4 * kAmetEntryParamValues, params, 4, "parameter values");
            if (values < 0)
                return false;
            for (uint32_t p = 0; p < params; ++p) {
                // Widened to 64 bits, so name + 1 and value + 1 cannot wrap.
                uint64_t name = c.Word(nameIndices + 4 * p), value = c.Word(values + 4 * p);
                // The header gives no count for the constant names (field 0x30) or values (field
                // 0x48), so each index is checked by asking for index + 1 items. Name 5 needs six
                // offsets, and value 2 needs three 16-byte values.
                int64_t nameTable = c.Span(0x30, name + 1, 4, "constant names");
                if (nameTable < 0 || !c.Name(nameTable + 4 * int64_t(name), 1, "constant name") ||
                    c.Span(0x48, value + 1, 16, "constant values") < 0)
                    return false;
            }
        }
    }
    return true;
}

// A list of count words, or of offsets to names in name mode.
bool CheckList(Checker& c, int64_t field, uint32_t count, bool names, const char* what) {
    int64_t list = c.Span(field, count, 4, what);
    if (list < 0)
        return false;
    // In name mode each word leads to a UTF-16 name that must end inside the file.
    for (uint32_t i = 0; names && i < count; ++i)
        if (!c.Name(list + 4 * i, 2, what))
            return false;
    return true;
}

// Bisection over n ascending words.
int32_t FindWord(const uint8_t* list, uint32_t n, uint32_t key) {
    // lo + (hi - lo) / 2 cannot overflow, and the words must be ascending. Over 2, 4, 6, 8, 10,
    // key 8 tries index 2 (6, go up), then index 4 (10, go down), then index 3, which it returns.
    uint32_t lo = 0, hi = n;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t v = AmetWord(list, mid);
        if (v == key)
            return int32_t(mid);
        if (v < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return -1;
}

// The bounded case-sensitive compare of a name of the file with ours.
int CompareName(const uint8_t* name, const wchar_t* ours) {
    // Ours is narrowed to 16 bits per unit. The loop stops at the first difference or a shared
    // terminator, so it does not read past the file's checked name. Names equal over all 260 units
    // count as equal.
    for (uint32_t i = 0; i < 260; ++i) {
        uint32_t a = MdlGet16(name + 2 * i), b = uint16_t(ours[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (!a)
            return 0;
    }
    return 0;
}

}  // namespace

bool AmetCheck(const uint8_t* bytes, uint32_t size) {
    // The whole header, not only its first words: the reads below start there.
    if (size < sizeof(AmetHeader)) {
        LogPrintfA(2, "AmetLoad(): %u bytes hold no header", size);
        return false;
    }
    AmetHeader h;
    // Copied out so the fields can be read whatever the alignment of bytes.
    memcpy(&h, bytes, sizeof h);
    if (h.signature != kSignature) {
        LogPrintfA(2, "AmetLoad(): no \"AMET\" signature");
        return false;
    }
    if (h.version != kAmetVersion) {
        DebugTrace(__FILE__, __LINE__, L"Amet: Incorrect data version %u, current version is %u.", h.version,
                   kAmetVersion);
        return false;
    }
    if (h.size >= size) {
        LogPrintfA(2, "AmetLoad(): size field %u is not below the %u bytes read", h.size, size);
        return false;
    }
    // A clear kAmetFileIdMode flag means references are names, and those names are then checked
    // too.
    const bool names = !(h.flags & kAmetFileIdMode);
    Checker c(bytes, size);
    // Fields 0x14, 0x24, 0x38 and 0x40 lead to the keys, material keys, textures and colours. The
    // && chain stops at the first failure, which has logged its own reason.
    return c.Span(0x14, h.keyCount, 4, "effect keys") >= 0 && CheckRecords(c, &h) &&
           CheckList(c, 0x24, h.materialCount, names, "material keys") && CheckEntries(c, &h, names) &&
           CheckList(c, 0x38, h.textureCount, names, "textures") && c.Span(0x40, h.colourCount, 4, "colours") >= 0;
}

bool AmetLoad(const wchar_t* name, Array<uint8_t>* bytes, AmetHeader** header) {
    ASSERT(name && bytes && header);
    HFile file = FileOpen(name, kFileRead | kFileShareRead, nullptr);
    if (!file)
        return false;
    uint32_t size = 0;
    const void* content = FileReadAll(file, &size);
    // Appended after whatever bytes already holds. The check and *header use the copy from start,
    // which is why content can be freed before the check.
    const uint32_t start = bytes->Count();
    if (content)
        bytes->AddRange(static_cast<const uint8_t*>(content), size);
    FileFreeData(file, content);
    HandleClose(file);
    // A failed check leaves the file's bytes appended and *header untouched.
    if (!content || !AmetCheck(bytes->Data() + start, size))
        return false;
    *header = reinterpret_cast<AmetHeader*>(bytes->Data() + start);
    return true;
}

bool AmetTranslateCodes(AmetHeader* header, uint32_t size) {
    ASSERT(header);
    uint8_t* base = reinterpret_cast<uint8_t*>(header);
    // Records may share their arrays, and an array may even lie over
    // another record's fields: every array is found from the checked file
    // before any word changes, so that no offset is read after a
    // translation may have rewritten it.
    struct Stages {
        uint32_t count;
        uint8_t* ops;
        uint8_t* flags;
        const uint8_t* uvSets;
    };
    Array<Stages> records;
    // Word 7 of the header (field 0x1C) leads to the records table.
    const uint8_t* table = AmetArray(base, 0x1C / 4);
    for (uint32_t k = 0; k < header->keyCount; ++k) {
        const uint8_t* record = AmetArray(table, k);
        records.Add({AmetWord(record, kAmetRecordStageCount),
                     const_cast<uint8_t*>(AmetArray(record, kAmetRecordOps)),
                     const_cast<uint8_t*>(AmetArray(record, kAmetRecordStageFlags)),
                     AmetArray(record, kAmetRecordUvSets)});
    }
    // A word is translated once, marked by its position (the size field is
    // below the bytes, the arrays not).
    Array<uint8_t> done;
    for (const Stages& r : records) {
        for (uint32_t s = 0; s < r.count; ++s) {
            for (uint8_t* word : {r.ops + 4 * s, r.flags + 4 * s}) {
                uint32_t at = uint32_t(word - base);
                // done holds one byte per file position, grown with zeros to reach at. A word
                // shared by two records or stages is therefore translated only once, and an
                // already translated code is not translated again.
                if (done.Count() <= at) {
                    const uint32_t old = done.Count();
                    memset(done.Grow(at + 1 - old), 0, at + 1 - old);
                }
                if (done[at])
                    continue;
                done[at] = 1;
                uint32_t v = MdlGet32(word);
                // The translation is picked by position, so a word in an ops array that is also a
                // flags array gets only the op translation.
                MdlSet32(word, word == r.ops + 4 * s ? MdlTranslateTextureOp(v) : MdlTranslateStageFlags(v));
            }
        }
    }
    // Checked after the translation, which shared or overlapping arrays
    // may have run over any word of a stage.
    bool fit = true;
    for (const Stages& r : records) {
        for (uint32_t s = 0; s < r.count; ++s) {
            uint32_t f = AmetWord(r.flags, s);
            // The uv set is read as signed and must be -3 or more; the flags must be accepted by
            // GrMatStageFlagsFit.
            if (int32_t(AmetWord(r.uvSets, s)) < -3 || !GrMatStageFlagsFit(1, &f))
                fit = false;
        }
    }
    // An array over the file's own offsets or counts has changed them: the
    // readers after this rely on the file as checked, so it is checked again.
    if (fit && !AmetCheck(base, size)) {
        LogPrintfA(2, "AmetTranslateCodes(): the translated codes ran over the file's own fields");
        return false;
    }
    if (!fit)
        LogPrintfA(2, "AmetTranslateCodes(): a stage's uv set or flags are not for the graphics layer");
    return fit;
}

int32_t AmetFindKey(const AmetHeader* header, uint32_t key) {
    ASSERT(header);
    // Word 5 of the header (field 0x14) leads to the ascending effect keys.
    return FindWord(AmetArray(reinterpret_cast<const uint8_t*>(header), 0x14 / 4), header->keyCount, key);
}

const uint8_t* AmetFindEffect(const AmetHeader* header, uint32_t key) {
    int32_t index = AmetFindKey(header, key);
    if (index < 0)
        return nullptr;
    // The key's index picks the same slot in the records table.
    return AmetArray(AmetArray(reinterpret_cast<const uint8_t*>(header), 0x1C / 4), uint32_t(index));
}

static const uint8_t* Entry(const AmetHeader* header, uint32_t keyIndex, int32_t material) {
    // A -1 from FindWord comes back as null.
    if (material < 0)
        return nullptr;
    ASSERT(keyIndex < header->keyCount);
    const uint8_t* table = AmetArray(AmetArray(reinterpret_cast<const uint8_t*>(header), 0x28 / 4), keyIndex);
    // Entries are kAmetEntryWords words each, 32 bytes, so material 3 starts 96 bytes into the
    // key's table.
    return table + 4 * kAmetEntryWords * uint32_t(material);
}

const uint8_t* AmetFindEntryById(const AmetHeader* header, uint32_t keyIndex, uint32_t materialId) {
    ASSERT(header && (header->flags & kAmetFileIdMode));
    const uint8_t* keys = AmetArray(reinterpret_cast<const uint8_t*>(header), 0x24 / 4);
    // Ids are searched over the ascending material keys that header field 0x24 leads to.
    return Entry(header, keyIndex, FindWord(keys, header->materialCount, materialId));
}

const uint8_t* AmetFindEntryByName(const AmetHeader* header, uint32_t keyIndex, const wchar_t* name) {
    ASSERT(header && !(header->flags & kAmetFileIdMode) && name);
    const uint8_t* keys = AmetArray(reinterpret_cast<const uint8_t*>(header), 0x24 / 4);
    // The names must be sorted in CompareName's unit order for this bisection to find them.
    uint32_t lo = 0, hi = header->materialCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        int order = CompareName(AmetArray(keys, mid), name);
        if (!order)
            return Entry(header, keyIndex, int32_t(mid));
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

bool AmetCopyName(const uint8_t* name, wchar_t* out, uint32_t capacity) {
    ASSERT(name && out && capacity);
    // The terminator is copied too, so a name of length L needs capacity L + 1. Capacity 4 takes
    // "abc" but not "abcd".
    for (uint32_t i = 0; i < capacity; ++i) {
        out[i] = wchar_t(MdlGet16(name + 2 * i));
        if (!out[i])
            return true;
    }
    // On failure out is emptied rather than left holding part of the name.
    out[0] = 0;
    return false;
}
