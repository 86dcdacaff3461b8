/*
 * Converts a shipped model file into its working form. ModelBloatFile opens two write streams on
 * the archive entry and creates two RIFF containers. ModelBloatChunks turns each shipped chunk
 * into its working chunk in container a or b, and both containers are then serialized into their
 * streams. The data chunk also pulls in the animation files named in 3005 lists, depth first
 * through CombineOne and ModelCombineAnimations. Each file is checked against the model's
 * skeleton, their sequence tables are merged, and their names are written as 4008. When a caller
 * passes a slot, ModelBloatState carries the handles between calls, so a second call can copy the
 * impostor streams.
 */
#include "MdlDecompBloat.h"
#include "MdlChunkLocal.h"
#include "MdlDecompChunk.h"
#include "Array.h"
#include "File.h"
#include "Log.h"
#include "Mem.h"
#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <new>

enum : uint32_t {
    kChunkGeometry = 3000,
    kChunkData = 3001,
    kChunkCollision = 3002,
    kChunkTextures = 3003,
    kChunkDataNames = 3004,
    kChunkAnimations = 3005,
    kChunkVersioned = 3006,
    kChunkObstacles = 3007,
    kChunkMaterialFiles = 3008,
    kChunkOtherNames = 3009,
    kChunkUiImpostor = 4003,
    kChunkUiImpostorExtra = 4010,
};
constexpr uint32_t kWorkingSequence = 23;
// The source byte of a sequence record numbers the sources.
constexpr uint32_t kMaxSources = 256;

// Allocated zeroed, so null handles and false flags mean a step has not happened yet. written
// keeps the chunks from being converted twice, and failed carries the result until Finish.
struct ModelBloatState {
    uint32_t kind;
    uint32_t fileId;
    HRiff source;
    HFile streamA;
    HRiff a;
    HFile streamB;
    HRiff b;
    bool written;
    bool failed;
    wchar_t display[16];
};

// A name that maps to a file id is shown as that id in hex. For example, 0x1a2b becomes
// "0x001a2b", because "%#08x" counts the 0x in its width of 8. Any other name is copied as is.
// Both branches cut the output at capacity-1 characters and terminate it.
void ModelDisplayName(const wchar_t* name, wchar_t* out, uint32_t capacity) {
    ASSERT(capacity >= 16);
    uint32_t id = FileNameToId(name);
    if (id) {
        char text[16];
        snprintf(text, sizeof text, "%#08x", id);
        uint32_t i = 0;
        for (; text[i] && i + 1 < capacity; ++i)
            out[i] = wchar_t(text[i]);
        out[i] = 0;
        return;
    }
    uint32_t i = 0;
    for (; name[i] && i + 1 < capacity; ++i)
        out[i] = name[i];
    out[i] = 0;
}

namespace {

// Shows an archive id through its file name, so the result is the hex form whenever the name
// resolves back to an id.
void DisplayId(uint32_t id, wchar_t* out) {
    wchar_t name[4];
    FileIdToName(id, name);
    ModelDisplayName(name, out, 16);
}

// The failure report: the shipped chunk, a checksum of its bytes, and an
// empty working chunk (which the container leaves out).
void ModelDecompFailed(const wchar_t* display, uint32_t chunkId, Array<uint8_t>* working, uint32_t size,
                       const void* bytes, uint32_t flags) {
    LogPrintfA(2, "Model Decomp failed on '%S' chunk %u size %u flags %x", display, chunkId, size, flags);
    LogPrintfA(2, "checksum %x", ModelDecompChecksum(bytes, size));
    if (working)
        working->Clear();
}

// A shipped name list or versioned block: u32 1, then what is copied.
// withLead keeps the leading word in the working chunk.
int ConvertLeadOne(const wchar_t* display, HRiff source, uint32_t from, HRiff to, uint32_t id, bool withLead) {
    uint32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffFindChunk(source, from, &size));
    if (!data)
        return 1;  // absent or empty: an empty working chunk
    Array<uint8_t>* out = RiffBeginChunk(to, id);
    // A chunk shorter than 4 bytes, or with any other leading word, fails. With withLead false the
    // lead is dropped, so a 20-byte chunk gives 16 working bytes.
    int ok = size >= 4 && MdlGet32(data) == 1;
    if (ok)
        MdlPutBytes(out, withLead ? data : data + 4, withLead ? size : size - 4);
    else
        ModelDecompFailed(display, from, out, size, data, 0);
    // The working chunk is ended even on failure, after ModelDecompFailed has cleared it.
    RiffEndChunk(to, id);
    RiffReleaseChunk(source, from);
    return ok;
}

// A source of sequences: the model itself (index 0) or an animation file
// whose working model data stays read while the tables are merged.
struct Source {
    uint32_t fileId;
    HFile file;
    const void* data;
    HRiff riff;
    ModelDataParts parts;
};

// sources[0] is the model itself, and each later entry is an animation file in the order it was
// accepted. names holds their names as 16-bit units with terminators, in that same order. stopped
// is set once the source limit is hit, and it ends every list still being read.
struct Combine {
    const wchar_t* display;
    Array<Source> sources;
    Array<uint8_t> names;  // 4008's strings
    bool stopped;
};

// Undoes whatever CombineOne managed to open: first the held 4001 chunk and the container that
// borrows the file data, then the data and the file. Null members are skipped, so a half-opened
// source can be closed.
void CloseSource(Source* s) {
    if (s->riff) {
        RiffReleaseChunk(s->riff, 4001);
        HandleClose(s->riff);
    }
    if (s->file) {
        FileFreeData(s->file, s->data);
        HandleClose(s->file);
    }
}

// Declared ahead because it and CombineOne call each other for nested lists.
void ModelCombineAnimations(Combine* c, HRiff container);

// One animation file named in a 3005 list.
void CombineOne(Combine* c, const wchar_t* name) {
    uint32_t id = FileNameToId(name);
    wchar_t shown[16];
    ModelDisplayName(name, shown, 16);
    // Names in a model from the archive are downloaded content: only other
    // archive entries may be named, never a path on the disk.
    if (!id) {
        LogPrintfA(2, "MdlBloat: unable to find anim file %S", name);
        LogPrintfA(2, "failed to combine skeleton %S", shown);
        return;
    }
    // Source ids stay unique, so the depth-first recursion ends even when lists name each other.
    for (const Source& s : c->sources) {
        if (s.fileId == id) {  // the model itself, or a cycle
            LogPrintfA(2, "MdlBloat: anim file 0x%x is already combined", id);
            LogPrintfA(2, "failed to combine skeleton %S", shown);
            return;
        }
    }
    // At most 256 sources, the model included, so each animation's index fits the record's source
    // byte as 1 to 255. The limit is logged once.
    if (c->sources.Count() >= kMaxSources) {
        if (!c->stopped)
            LogPrintfA(2, "MdlBloat: more than %u skeleton sources on '%S'; combining stops", kMaxSources - 1,
                       c->display);
        c->stopped = true;
        return;
    }
    Source s = {id, nullptr, nullptr, nullptr, {}};
    const char* failure = nullptr;
    // Stream 2 of an animation file must hold a working container whose 4001 chunk parses. Its
    // skeleton, track count and visibility must equal the model's, which at this point come from
    // the model's shipped header.
    if (!FileExistsId(0, id, 2)) {
        LogPrintfA(2, "MdlBloat: unable to find anim file 0x%x", id);
        failure = "";
    } else {
        s.file = FileOpenArchiveId(0, id, 2, kFileRead, nullptr);
        uint32_t size = 0;
        s.data = s.file ? FileReadAll(s.file, &size) : nullptr;
        const ModelDataParts& own = c->sources[0].parts;
        const void* chunk = nullptr;
        uint32_t chunkSize = 0;
        if (!s.data) {
            LogPrintfA(2, "MdlBloat: unable to lock file %x", id);
            failure = "";
        } else if (!RiffIdentify(size, s.data) || !(s.riff = RiffOpen(kRiffBorrowed, size, s.data))) {
            failure = "failed to create riff";
        } else if (!(chunk = RiffFindChunk(s.riff, 4001, &chunkSize)) ||
                   !ModelDataPartialParse(chunk, chunkSize, &s.parts)) {
            failure = "MdlBloat: Parse error";
        } else if (s.parts.skeleton != own.skeleton) {
            failure = "MdlBloat: Model signatures differ";
        } else if (s.parts.trackCount != own.trackCount) {
            failure = "MdlBloat: Animation counts differ";
        } else if (s.parts.visibility != own.visibility) {
            failure = "MdlBloat: Vis signatures differ";
        }
    }
    // An empty failure string means the cause was already logged, so only the summary line
    // follows.
    if (failure) {
        if (*failure)
            LogPrintfA(2, "%s", failure);
        LogPrintfA(2, "failed to combine skeleton %S", shown);
        CloseSource(&s);
        return;
    }
    // The source stays open because its parts point into the held 4001 chunk, which Merge reads.
    // ConvertData closes it afterwards.
    c->sources.Add(s);
    // The name is stored with its terminator, so the k-th name belongs to source k+1.
    for (const wchar_t* p = name;; ++p) {
        MdlPut16(&c->names, *p);
        if (!*p)
            break;
    }
    // Its own list, depth first, from its shipped stream; without one it
    // stays combined and only its list is skipped.
    HFile shipped = FileExistsId(0, id, 0) ? FileOpenArchiveId(0, id, 0, kFileRead, nullptr) : nullptr;
    if (!shipped) {
        LogPrintfA(2, "MdlBloat: unable to find anim file 0x%x", id);
        return;
    }
    uint32_t size = 0;
    const void* data = FileReadAll(shipped, &size);
    HRiff riff = data && RiffIdentify(size, data) ? RiffOpen(kRiffBorrowed, size, data) : nullptr;
    if (!data)
        LogPrintfA(2, "MdlBloat: unable to lock file %x", id);
    else if (!riff)
        LogPrintfA(2, "failed to create riff");
    else
        ModelCombineAnimations(c, riff);
    if (riff)
        HandleClose(riff);
    if (data)
        FileFreeData(shipped, data);
    HandleClose(shipped);
}

// Processes the 3005 list of container, each name in turn, depth first.
void ModelCombineAnimations(Combine* c, HRiff container) {
    uint32_t size = 0;
    const uint8_t* data = static_cast<const uint8_t*>(RiffFindChunk(container, kChunkAnimations, &size));
    if (!data)
        return;
    // The list is u32 1, a u32 count, then that many zero-terminated u16 names. A wrong lead or an
    // unreadable count leaves the list unread.
    MdlCursor cursor(data, size);
    uint32_t lead, n;
    if (cursor.U32(&lead) && lead == 1 && cursor.U32(&n)) {
        Array<wchar_t> name;
        for (uint32_t k = 0; k < n && !c->stopped; ++k) {
            name.Clear();
            uint32_t ch = 1;
            // ch starts non-zero so the first unit is read. The terminating 0 is added too, which
            // makes name.Data() a terminated string.
            while (ch && cursor.U16(&ch))
                name.Add(wchar_t(ch));
            if (ch)
                break;  // a name without its end
            CombineOne(c, name.Data());
        }
    }
    RiffReleaseChunk(container, kChunkAnimations);
}

// One candidate sequence: the id read at byte 1 of its 23-byte record, the index of its source,
// and the record in place.
struct Entry {
    uint32_t id, source;
    const uint8_t* record;
};

// The sequences of every source that are its own (source byte 0), sorted
// by id and source; for each id only the earliest source's entries stay.
void Merge(Combine* c, ModelCombinedTables* out) {
    // Example: source 0 has ids 5 and 7, and source 1 has ids 5 and 9. Sorting gives 5/0, 5/1,
    // 7/0, 9/1. Then 5/1 is dropped because the first entry of id 5 is from source 0, while 7 and
    // 9 both stay. Several entries of one id from that earliest source all stay.
    Array<Entry> entries;
    for (uint32_t s = 0; s < c->sources.Count(); ++s) {
        const ModelDataParts& p = c->sources[s].parts;
        for (uint32_t k = 0; k < p.sequenceCount; ++k) {
            const uint8_t* r = p.sequences + kWorkingSequence * k;
            // A non-zero source byte marks a record taken from another file, as written below, and
            // such records are not merged again.
            if (r[0] == 0)
                entries.Add({MdlGet32(r + 1), s, r});
        }
    }
    // The stable sort keeps each source's own record order among entries with equal id and source.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.id != b.id ? a.id < b.id : a.source < b.source;
    });
    Array<Entry> kept;
    for (uint32_t k = 0; k < entries.Count(); ++k) {
        const Entry& e = entries[k];
        uint32_t firstOfId = k;
        // Walks back to the first entry of this id; after the sort, that entry has the lowest
        // source holding the id.
        while (firstOfId && entries[firstOfId - 1].id == e.id)
            --firstOfId;
        if (entries[firstOfId].source == e.source)
            kept.Add(e);
    }
    // At most 0xFFFF merged sequences are kept; the rest, at the highest ids, are dropped.
    if (kept.Count() >= 0x10000) {
        LogPrintfA(2, "skeleton exceeds maximum sequences after combination");
        kept.SetCount(0xFFFF);
    }
    for (const Entry& e : kept) {
        const ModelDataParts& p = c->sources[e.source].parts;
        // Bytes 13 and 14 are the first and end index of the sequence's events in its source's
        // event table. They are rebased onto the merged table below.
        uint32_t first = e.record[13], end = e.record[14];
        if (first > end || end > p.eventCount)
            first = end = 0;  // a range the reader would refuse: no events
        uint32_t base = out->eventTimes.Count();
        // Example: with 250 events merged, a sequence with 10 events would reach 260, so it gets
        // none and both indices become 250, an empty range. With 300 events merged, both become
        // 255.
        if (base + (end - first) > 0xFF) {
            // Event indices are bytes in the record.
            LogPrintfA(2, "MdlBloat: events of sequence %u on '%S' do not fit; dropped", e.id, c->display);
            first = end = 0;
            base = std::min<uint32_t>(base, 0xFF);
        }
        for (uint32_t k = first; k < end; ++k) {
            out->eventTimes.Add(MdlGet32(p.eventTimes + 4 * k));
            out->eventValues.Add(p.eventValues[k]);
        }
        uint8_t* r = out->sequences.Grow(kWorkingSequence);
        memcpy(r, e.record, kWorkingSequence);
        // The source byte now names where the record came from, 0 for the model.
        r[0] = uint8_t(e.source);
        r[13] = uint8_t(base);
        r[14] = uint8_t(base + (end - first));
    }
}

// What an animation file must share with the model, from the shipped
// header and the bone track section's count.
bool ShippedSkeleton(const void* shipped, uint32_t size, ModelDataParts* parts) {
    // Walks a 44-byte header, then 16 bytes for each of the count at header offset 20. When the
    // flag word has the links bit (0x0008), it skips a u32 count and 24 bytes per item. When it
    // has the tracks bit (0x0010), the next u32 is the track count; without it the count stays 0.
    // Skeleton and visibility come from header offsets 12 and 16.
    MdlCursor c(shipped, size);
    const uint8_t* h = c.Take(44);
    if (!h || !c.Take(16ull * MdlGet32(h + 20)))
        return false;
    uint32_t flags = MdlGet32(h + 8), n;
    parts->skeleton = MdlGet32(h + 12);
    parts->visibility = MdlGet32(h + 16);
    parts->trackCount = 0;
    if ((flags & 0x0008) && (!c.U32(&n) || !c.Take(24ull * n)))
        return false;
    return !(flags & 0x0010) || c.U32(&parts->trackCount);
}

// 3001 to 4001 with the animation files of its 3005 lists combined; the
// combined list goes to 4008.
int ConvertData(const wchar_t* display, uint32_t fileId, HRiff source, HRiff a, ModelDecompDataInfo* info) {
    uint32_t size = 0;
    const void* shipped = RiffFindChunk(source, kChunkData, &size);
    if (!shipped)
        return 1;
    Array<uint8_t>* out = RiffBeginChunk(a, 4001);
    // The 3005 lists are followed only when the shipped header reads. Otherwise only the model's
    // own data is converted.
    Combine c = {display, {}, {}, false};
    Source self = {fileId, nullptr, nullptr, nullptr, {}};
    if (ShippedSkeleton(shipped, size, &self.parts)) {
        c.sources.Add(self);
        ModelCombineAnimations(&c, source);
    }
    int ok;
    if (c.sources.Count() > 1) {
        // The model's own table first, quietly; the merged one is final.
        Array<uint8_t> own;
        // Only the parse of own is kept, in sources[0].parts. This replaces the header-only parts
        // so Merge sees the model's own sequences and events.
        ok = ModelDecompData(shipped, size, nullptr, nullptr, &own, info) &&
             ModelDataPartialParse(own.Data(), own.Count(), &c.sources[0].parts);
        if (ok) {
            ModelCombinedTables tables;
            Merge(&c, &tables);
            ok = ModelDecompData(shipped, size, display, &tables, out, info);
        }
    } else {
        ok = ModelDecompData(shipped, size, display, nullptr, out, info);
    }
    if (!ok)
        ModelDecompFailed(display, kChunkData, out, size, shipped, info->flagWord);
    RiffEndChunk(a, 4001);
    // Index 0 is skipped because the model's entry holds no file of its own.
    for (uint32_t s = 1; s < c.sources.Count(); ++s)
        CloseSource(&c.sources[s]);
    if (c.sources.Count() > 1) {
        // 4008 holds the number of animation sources, then their names. The name at position k-1
        // belongs to source byte k.
        Array<uint8_t>* list = RiffBeginChunk(a, 4008);
        MdlPut32(list, c.sources.Count() - 1);
        MdlPutBytes(list, c.names.Data(), c.names.Count());
        RiffEndChunk(a, 4008);
    }
    RiffReleaseChunk(source, kChunkData);
    return ok;
}

}  // namespace

// Container a receives the working model: 3000 as 4000, the name lists, 3006 as 4009, and 3001 as
// 4001 and 4008. Container b receives the signatures 4012, collision 4004, bounds 4007 and
// obstacles 4011. Every converter runs even after another fails; ok only records that one failed.
int ModelBloatChunks(const wchar_t* display, uint32_t fileId, HRiff source, HRiff a, HRiff b) {
    int ok = 1;
    uint32_t size = 0;
    uint32_t geometryWord = 0;
    if (const void* shipped = RiffFindChunk(source, kChunkGeometry, &size)) {
        Array<uint8_t>* out = RiffBeginChunk(a, 4000);
        if (!ModelDecompGeometry(shipped, size, out, &geometryWord)) {
            ModelDecompFailed(display, kChunkGeometry, out, size, shipped, geometryWord);
            ok = 0;
        }
        RiffEndChunk(a, 4000);
        RiffReleaseChunk(source, kChunkGeometry);
    }
    static const struct {
        uint32_t from, to;
    } kNameLists[] = {{kChunkTextures, 4005}, {kChunkDataNames, 4006}, {kChunkMaterialFiles, 4013},
                      {kChunkOtherNames, 4014}};
    for (const auto& l : kNameLists)
        ok &= ConvertLeadOne(display, source, l.from, a, l.to, false);
    ok &= ConvertLeadOne(display, source, kChunkVersioned, a, 4009, true);
    ModelDecompDataInfo info;
    ok &= ConvertData(display, fileId, source, a, &info);

    // 4012 is written in every case: lead 1, then the geometry and data flag words. geometryWord
    // stays 0 when there is no 3000 chunk.
    Array<uint8_t>* signatures = RiffBeginChunk(b, 4012);
    MdlPut32(signatures, 1);
    MdlPut32(signatures, geometryWord);
    MdlPut32(signatures, info.flagWord);
    RiffEndChunk(b, 4012);

    if (const uint8_t* shipped = static_cast<const uint8_t*>(RiffFindChunk(source, kChunkCollision, &size))) {
        Array<uint8_t>* out = RiffBeginChunk(b, 4004);
        // Collision is copied unchanged after a check: lead 2, and a count whose 16-byte entries
        // fit after the 8-byte head. The product is taken in 64 bits so a huge count cannot wrap.
        // Example: a 40-byte chunk allows a count up to 2.
        bool good = size >= 8 && MdlGet32(shipped) == 2 && uint64_t(MdlGet32(shipped + 4)) * 16 <= size - 8;
        if (good) {
            MdlPutBytes(out, shipped, size);
        } else {
            ModelDecompFailed(display, kChunkCollision, out, size, shipped, 0);
            ok = 0;
        }
        RiffEndChunk(b, 4004);
        RiffReleaseChunk(source, kChunkCollision);
    }
    if (info.bounds.Count()) {
        Array<uint8_t>* out = RiffBeginChunk(b, 4007);
        MdlPut32(out, 1);
        // Bounds are 16-byte entries, so a 48-byte buffer gives count 3.
        MdlPut32(out, info.bounds.Count() / 16);
        MdlPutBytes(out, info.bounds.Data(), info.bounds.Count());
        RiffEndChunk(b, 4007);
    }
    if (const uint8_t* shipped = static_cast<const uint8_t*>(RiffFindChunk(source, kChunkObstacles, &size))) {
        // A chunk under 5 bytes is released without writing 4011 and without counting as a
        // failure.
        if (size >= 5) {
            MdlCursor c(shipped, size);
            uint32_t lead = 0, n = 0;
            // Expected layout: lead 1, a non-zero count, then per entry a type, a count, and 16
            // bytes per counted item. Trailing bytes are allowed, and a chunk that passes is
            // copied whole.
            bool good = c.U32(&lead) && lead == 1 && c.U32(&n) && n;
            for (uint32_t k = 0; good && k < n; ++k) {
                uint32_t type, count;
                good = c.U32(&type) && c.U32(&count) && c.Take(16ull * count);
            }
            Array<uint8_t>* out = RiffBeginChunk(b, 4011);
            if (good) {
                MdlPutBytes(out, shipped, size);
            } else {
                ModelDecompFailed(display, kChunkObstacles, out, size, shipped, 0);
                ok = 0;
            }
            RiffEndChunk(b, 4011);
        }
        RiffReleaseChunk(source, kChunkObstacles);
    }
    return ok;
}

namespace {

// Serializes the whole container into a buffer and writes it to the stream in one call.
void WriteStream(HFile file, HRiff riff) {
    Array<uint8_t> bytes;
    RiffWrite(riff, &bytes);
    FileWrite(file, bytes.Data(), bytes.Count());
}

// A chunk of the source written whole as a stream of its own.
void CopyChunkToStream(ModelBloatState* s, uint32_t chunkId, uint32_t stream) {
    uint32_t size = 0;
    const void* data = RiffFindChunk(s->source, chunkId, &size);
    if (!data)
        return;
    // A stream that cannot be opened is skipped without a log, and the chunk is still released.
    HFile file = FileOpenArchiveId(0, s->fileId, stream, kFileWrite, nullptr);
    if (file) {
        FileWrite(file, data, size);
        HandleClose(file);
    }
    RiffReleaseChunk(s->source, chunkId);
}

// Closes whichever handles were opened and frees the state. Callers clear any slot that points at
// it before calling this.
void Finish(ModelBloatState* s) {
    for (HHandle h : {s->streamA, s->a, s->streamB, s->b, s->source})
        if (h)
            HandleClose(h);
    MemFree(s);
}

}  // namespace

// Without a slot, the whole conversion runs in one call. With a slot and a kind 5 container, the
// first call writes both streams and keeps the state in *slot; the next call copies the impostor
// chunks and frees it. The source container borrows data, so the first call's bytes must stay
// valid until then.
int ModelBloatFile(uint32_t fileId, uint32_t size, const void* data, ModelBloatState** slot) {
    ModelBloatState* s = slot ? *slot : nullptr;
    if (!s) {
        s = static_cast<ModelBloatState*>(MEM_ALLOC(sizeof(ModelBloatState), kMemZero));
        s->fileId = fileId;
        if (slot)
            *slot = s;
    }
    // A set streamA marks that opening is done, so a resumed call skips this block.
    if (!s->streamA) {
        s->kind = RiffIdentify(size, data);
        DisplayId(fileId, s->display);
        uint32_t error = 0;
        // Only kinds 2 and 5 are converted, and only into a writable default archive. Anything
        // else ends below with success.
        if ((s->kind == 2 || s->kind == 5) && FileArchiveIsWritable(0)) {
            s->streamA = FileOpenArchiveId(0, fileId, kMdlStreamBloatedModel, kFileWrite, &error);
            if (!s->streamA)
                DebugTrace(__FILE__, __LINE__, L"MdlBloat: unable to open #%x (%u) MDL_STREAM_BLOATED_MODEL", fileId,
                           error);
        }
        if (s->streamA) {
            s->source = RiffOpen(kRiffBorrowed, size, data);
            // Container a takes the source's kind, while b is always created with kind 2.
            s->a = RiffCreate(s->kind);
            s->streamB = FileOpenArchiveId(0, fileId, kMdlStreamCollision, kFileWrite, &error);
            if (!s->streamB)
                DebugTrace(__FILE__, __LINE__, L"MdlBloat: unable to open #%x (%u) MDL_STREAM_COLLISION", fileId,
                           error);
            else
                s->b = RiffCreate(2);
        }
        if (!s->streamA || !s->source || !s->streamB) {
            // Nothing was converted, so nothing failed.
            if (slot)
                *slot = nullptr;
            Finish(s);
            return 1;
        }
    }
    if (!s->written) {
        if (!ModelBloatChunks(s->display, s->fileId, s->source, s->a, s->b))
            s->failed = true;
        WriteStream(s->streamA, s->a);
        WriteStream(s->streamB, s->b);
        s->written = true;
        // Returning here keeps s in *slot with written set, so the next call goes straight to the
        // impostor copy.
        if (slot && s->kind == 5)
            return !s->failed;
    }
    if (s->kind == 5) {
        CopyChunkToStream(s, kChunkUiImpostor, kMdlStreamUiImpostor);
        CopyChunkToStream(s, kChunkUiImpostorExtra, kMdlStreamUiImpostorExtra);
    }
    // The result is read before Finish frees s.
    bool failed = s->failed;
    if (slot)
        *slot = nullptr;
    Finish(s);
    return !failed;
}
