/*
 * Converts a shipped data chunk into the working layout, and checks the layout of a working chunk.
 * Convert reads the shipped sections in order through one MdlCursor. The header, bounds, links and
 * expanded bone tracks go straight into out. The other sections are gathered in separate arrays
 * and appended afterwards in a fixed order, and then the 44 added header bytes are patched with
 * the final counts. ModelDecompData wraps Convert and trims out back to its old length on failure.
 * ModelDataPartialParse walks a working chunk in that same section order, checking each size and
 * keeping pointers to the event and sequence tables.
 */
#include "MdlDecompChunk.h"
#include "MdlDecompCodec.h"
#include "MdlDecompLocal.h"
#include "MdlDataLocal.h"
#include "Log.h"
#include <algorithm>
#include <initializer_list>

// The working header is the shipped 44 bytes followed by 44 bytes of counts (offsets 44 to 87),
// which Convert fills last.
constexpr uint32_t kShippedHeader = 44;
constexpr uint32_t kWorkingHeader = 88;
// A working sequence record is one byte longer: a leading zero byte, then the shipped fields with
// the two trailing 4-byte fields swapped.
constexpr uint32_t kShippedSequence = 22;
constexpr uint32_t kWorkingSequence = 23;
// Sound records naming this sequence id play with any sequence.
constexpr uint32_t kAnySequenceId = 0xd3bdf2c9;


// Each step XORs the byte and the byte shifted left by two into the running value, then shifts the
// whole value left by one. An empty input returns the starting value.
uint32_t ModelDecompChecksum(const void* bytes, uint32_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    uint32_t c = 0xa20b56f5;
    for (uint32_t i = 0; i < size; ++i)
        c = (c ^ p[i] ^ (uint32_t(p[i]) << 2)) << 1;
    return c;
}

namespace {

// Logs at level 2 and returns false, which the int-returning callers pass on as 0.
bool Fail(const char* what) {
    LogPrintfA(2, "ModelDecompData(): %s", what);
    return false;
}

// Keyed tracks {u32 key, u32 n, n u32 times, n values}: copied as they are.
bool CopyTracks(MdlCursor* c, uint32_t valueSize, uint32_t maxCount, Array<uint8_t>* out, uint32_t* count) {
    // The caps match the header fields the counts are written to: the colour count is 16 bits at
    // +80, and the other counts are single bytes at +84 to +87.
    if (!c->U32(count) || *count > maxCount)
        return Fail("track count out of range");
    for (uint32_t i = 0; i < *count; ++i) {
        const uint8_t* head = c->Take(8);
        // The body is (4 + valueSize) * n bytes, computed in 64 bits so a forged n cannot wrap.
        // For example, valueSize 4 and n 3 give 24 bytes.
        const uint8_t* body = head ? c->Take((4ull + valueSize) * MdlGet32(head + 4)) : nullptr;
        if (!body)
            return Fail("track runs past the chunk");
        // c->p now sits past the body, so the head and body are copied as one span.
        MdlPutBytes(out, head, uint32_t(c->p - head));
    }
    return true;
}

// Coded key times followed by n values of valueSize bytes, into plain u32
// times and the values, decoded straight into out.
bool ExpandKeys(MdlCursor* c, uint32_t n, uint32_t valueSize, Array<uint8_t>* out) {
    // The times are decoded straight into 4n bytes grown in out. On failure those bytes are left
    // half-written, and ModelDecompData trims them away.
    if (!MdlDecodeKeyTimesTo(&c->p, c->end, n, out->Grow(4 * n)))
        return Fail("key times do not decode");
    const uint8_t* values = c->Take(uint64_t(valueSize) * n);
    if (!values)
        return Fail("key values run past the chunk");
    MdlPutBytes(out, values, valueSize * n);
    return true;
}

// Bone tracks: the 16-byte heads of all tracks, then per track its key
// counts and keys. The working size follows from the heads, so out is
// sized once; unless the chunk is too short to hold the keys the heads
// claim (the decoding then fails on its own), which must not make a
// forged count allocate.
bool ExpandTracks(MdlCursor* c, const uint8_t* heads, uint32_t trackCount, Array<uint8_t>* out) {
    // Working bytes per track are a 16-byte head, 6 bytes of counts, 16 per position or scale key
    // (time and three floats) and 20 per rotation key (time and quaternion). For p=2, r=1, s=0
    // this gives 16+6+32+20=74 bytes, with least=30.
    uint64_t working = 16ull * trackCount, least = 0;
    for (uint32_t t = 0; t < trackCount; ++t) {
        const uint8_t* h = heads + 22 * t;
        uint64_t p = MdlGet16(h + 16), r = MdlGet16(h + 18), s = MdlGet16(h + 20);
        working += 6 + 16 * p + 20 * r + 16 * s;
        least += 13 * p + 4 * r + 13 * s;  // a byte of time, and the values or codes
    }
    // The reserve happens only when the remaining bytes could hold the keys and the total stays
    // below 2^31.
    if (least <= c->Left() && out->Count() + working < 0x7fffffffu && out->Count() + working > out->capacity)
        out->SetCapacity(uint32_t(out->Count() + working));
    // All 16-byte heads come first, then each track's counts and keys, in the same order
    // ModelDataPartialParse skips them.
    for (uint32_t t = 0; t < trackCount; ++t)
        MdlPutBytes(out, heads + 22 * t, 16);
    for (uint32_t t = 0; t < trackCount; ++t) {
        const uint8_t* h = heads + 22 * t;
        uint32_t p = MdlGet16(h + 16), r = MdlGet16(h + 18), s = MdlGet16(h + 20);
        MdlPutBytes(out, h + 16, 6);
        if (!ExpandKeys(c, p, 12, out))
            return false;
        // The rotation block holds r u32 times followed by r quaternions of four floats, starting
        // at keys + 4r.
        uint8_t* keys = out->Grow(20 * r);
        if (!MdlDecodeRotationKeysTo(&c->p, c->end, r, keys, keys + 4 * r))
            return Fail("rotation keys do not decode");
        if (!ExpandKeys(c, s, 12, out))
            return false;
    }
    return true;
}

struct Sound {
    uint32_t index;  // in the final sequence table, or the any-sequence index
    int32_t time;
    const uint8_t* record;  // 21 bytes
};

// The working header, bounds, links and bone tracks go straight to out (the
// tracks are nearly all of a model's bytes); the other sections are
// gathered apart, since they are written in another order than they come.
int Convert(const void* shipped, uint32_t size, const wchar_t* name, const ModelCombinedTables* combined,
            Array<uint8_t>* out, ModelDecompDataInfo* info) {
    MdlCursor c(shipped, size);
    const uint8_t* header = c.Take(kShippedHeader);
    if (!header)
        return Fail("header runs past the chunk");
    uint32_t flags = MdlGet32(header + 8);
    info->flagWord = MdlGet32(header + 28);
    uint32_t boundsCount = MdlGet32(header + 20), sequenceCount = MdlGet32(header + 24);
    const uint8_t* bounds = c.Take(16ull * boundsCount);
    if (!bounds)
        return Fail("bounds run past the chunk");
    info->bounds.Clear();
    MdlPutBytes(&info->bounds, bounds, 16 * boundsCount);
    // out may already hold earlier data, so the header is found through base. Its pointer is taken
    // only after the last append, because growth can move the storage.
    uint32_t base = out->Count();
    MdlPutBytes(out, header, kShippedHeader);
    out->Grow(kWorkingHeader - kShippedHeader);  // every byte is set at the end
    MdlPutBytes(out, bounds, 16 * boundsCount);

    // Working sections, gathered here and written in their own order.
    Array<uint8_t> visibility, events, sequences, deformers, sounds, transforms, colours, scales, floats,
        bytes, fours, attachments;
    uint32_t linkCount = 0, trackCount = 0, trackWord = 0, visCount = 0, eventCount = 0, deformerCount = 0;
    uint32_t transformCount = 0, transformWord = 0, colourCount = 0, scaleCount = 0, floatCount = 0, byteCount = 0;
    uint32_t fourCount = 0, attachmentCount = 0, soundExtra = 0;

    if (flags & kSecLinks) {
        if (!c.U32(&linkCount) || !c.Has(24ull * linkCount))
            return Fail("link locations run past the chunk");
        // Has has already confirmed these bytes, so Take cannot return null here.
        MdlPutBytes(out, c.Take(24ull * linkCount), 24 * linkCount);
    }
    if (flags & kSecTracks) {
        if (!c.U32(&trackCount) || !c.U32(&trackWord))
            return Fail("bone tracks run past the chunk");
        // Each 22-byte head is 16 bytes copied as they are, followed by three u16 counts
        // (position, rotation and scale keys) at +16, +18 and +20.
        const uint8_t* heads = c.Take(22ull * trackCount);
        if (!heads)
            return Fail("bone track heads run past the chunk");
        if (!ExpandTracks(&c, heads, trackCount, out))
            return 0;
    }
    if (flags & kSecEvents) {
        // Each event is 5 bytes, matching the 4-byte time and 1-byte value blocks that
        // ModelDataPartialParse reads. The cap fits the 16-bit count at +60.
        if (!c.U32(&eventCount) || eventCount > 0xFFFF || !c.Has(5ull * eventCount))
            return Fail("events run past the chunk");
        MdlPutBytes(&events, c.Take(5ull * eventCount), 5 * eventCount);
    }
    // Sequences are present whether or not any flag is set; their count comes from the shipped
    // header.
    const uint8_t* shippedSequences = c.Take(uint64_t(kShippedSequence) * sequenceCount);
    if (!shippedSequences)
        return Fail("sequences run past the chunk");
    for (uint32_t k = 0; k < sequenceCount; ++k) {
        const uint8_t* s = shippedSequences + kShippedSequence * k;
        MdlPut8(&sequences, 0);
        MdlPutBytes(&sequences, s, 14);      // id, start, end, first and end event
        MdlPutBytes(&sequences, s + 18, 4);  // B: the loop start
        MdlPutBytes(&sequences, s + 14, 4);  // A
    }
    // Each deformer is a 16-byte head whose u32 at +12 counts the 4-byte entries that follow it.
    if (flags & kSecDeformers) {
        if (!c.U32(&deformerCount) || deformerCount > 0xFFFF)
            return Fail("deformer count out of range");
        for (uint32_t k = 0; k < deformerCount; ++k) {
            const uint8_t* head = c.Take(16);
            if (!head || !c.Take(4ull * MdlGet32(head + 12)))
                return Fail("deformers run past the chunk");
            MdlPutBytes(&deformers, head, uint32_t(c.p - head));
        }
    }
    const uint8_t* soundRecords = nullptr;
    uint32_t soundCount = 0, soundSize = 0;
    const uint8_t* soundTail = nullptr;
    if (flags & kSecSounds) {
        uint32_t word;
        if (!c.U32(&word) || !c.U32(&soundExtra))
            return Fail("sounds run past the chunk");
        // The low 16 bits of word give the sound count, and bit 16 selects 21-byte records instead
        // of 20-byte ones. After the records come soundExtra entries of 12 bytes, copied
        // unchanged.
        soundCount = word & 0xFFFF;
        soundSize = (word & 0x10000) ? 21 : 20;
        soundRecords = c.Take(uint64_t(soundSize) * soundCount);
        soundTail = soundRecords ? c.Take(12ull * soundExtra) : nullptr;
        if (!soundTail)
            return Fail("sounds run past the chunk");
    }
    if ((flags & kSecColours) && !CopyTracks(&c, 4, 0xFFFF, &colours, &colourCount))
        return 0;
    // Each 24-byte head gives 20 bytes to the transforms array and two u16 key counts to blocks.
    // The blocks, with their expanded keys, are appended only after all the heads.
    if (flags & kSecTexTransforms) {
        if (!c.U32(&transformCount) || !c.U32(&transformWord))
            return Fail("texture transforms run past the chunk");
        Array<uint8_t> blocks;
        for (uint32_t k = 0; k < transformCount; ++k) {
            const uint8_t* head = c.Take(24);
            if (!head)
                return Fail("texture transforms run past the chunk");
            MdlPutBytes(&transforms, head, 20);
            MdlPutBytes(&blocks, head + 20, 4);
            if (!ExpandKeys(&c, MdlGet16(head + 20), 12, &blocks) || !ExpandKeys(&c, MdlGet16(head + 22), 12, &blocks))
                return 0;
        }
        MdlPutBytes(&transforms, blocks.Data(), blocks.Count());
    }
    if ((flags & kSecFloats) && !CopyTracks(&c, 4, 0xFF, &floats, &floatCount))
        return 0;
    if ((flags & kSecBytes) && !CopyTracks(&c, 1, 0xFF, &bytes, &byteCount))
        return 0;
    if ((flags & kSecFours) && !CopyTracks(&c, 16, 0xFF, &fours, &fourCount))
        return 0;
    if (flags & kSecAttachments) {
        // Each shipped attachment is 6 bytes in three columns: 4n bytes copied as they are, then
        // two byte columns. Each column byte is widened to a u32, giving 12 bytes per attachment.
        // With count 2, the widened bytes are a[8], a[10], then a[9], a[11].
        if (!c.U32(&attachmentCount) || attachmentCount > 0xFFFF || !c.Has(6ull * attachmentCount))
            return Fail("attachment keys run past the chunk");
        const uint8_t* a = c.Take(6ull * attachmentCount);
        MdlPutBytes(&attachments, a, 4 * attachmentCount);
        for (uint32_t k = 0; k < attachmentCount; ++k) {
            MdlPut32(&attachments, a[4 * attachmentCount + k]);
            MdlPut32(&attachments, a[5 * attachmentCount + k]);
        }
    }
    if (flags & kSecVisibility) {
        if (!c.U32(&visCount))
            return Fail("visibility tracks run past the chunk");
        for (uint32_t k = 0; k < visCount; ++k) {
            const uint8_t* head = c.Take(12);
            // The 0xFFFF cap on the key count matches the check in ModelDataPartialParse.
            if (!head || MdlGet32(head + 4) > 0xFFFF || !c.Take(4ull * MdlGet32(head + 4)))
                return Fail("visibility tracks run past the chunk");
            MdlPutBytes(&visibility, head, uint32_t(c.p - head));
        }
    }
    if ((flags & kSecScales) && !CopyTracks(&c, 4, 0xFF, &scales, &scaleCount))
        return 0;
    // Leftover bytes are refused, so the sections must account for exactly size bytes.
    if (c.Left())
        return Fail("bytes left after the sections");
    // Combined tables replace both the sequences and the events; the events flag is set when they
    // bring any events.
    if (combined) {
        sequenceCount = combined->sequences.Count() / kWorkingSequence;
        sequences.Clear();
        MdlPutBytes(&sequences, combined->sequences.Data(), combined->sequences.Count());
        eventCount = combined->eventTimes.Count();
        events.Clear();
        MdlPutBytes(&events, combined->eventTimes.Data(), 4 * eventCount);
        MdlPutBytes(&events, combined->eventValues.Data(), eventCount);
        if (eventCount)
            flags |= kSecEvents;
    }

    // Sounds follow the final sequence table (sorted by id): the first
    // entry of the id plus the variant, when that entry still has the id.
    Array<Sound> kept;
    Array<uint8_t> widened;
    // Every sound is widened to 21 bytes. For a 20-byte record, byte 8 becomes the 16-bit variant
    // at 8 and 9, and bytes 9 to 19 move up by one.
    widened.Make(21 * soundCount);
    for (uint32_t k = 0; k < soundCount; ++k) {
        const uint8_t* r = soundRecords + soundSize * k;
        uint8_t* w = widened.Data() + 21 * k;
        if (soundSize == 21) {
            memcpy(w, r, 21);
        } else {
            memcpy(w, r, 8);
            MdlSet16(w + 8, r[8]);
            memcpy(w + 10, r + 9, 11);
        }
    }
    const uint8_t* seq = sequences.Data();
    for (uint32_t k = 0; k < soundCount; ++k) {
        const uint8_t* w = widened.Data() + 21 * k;
        // Each record holds its time at +0, the sequence id at +4 and the variant at +8.
        uint32_t id = MdlGet32(w + 4), variant = MdlGet16(w + 8);
        if (id == kAnySequenceId) {
            // Any-sequence sounds are sorted with time 0, whatever time their record holds.
            kept.Add({kAnySequenceIndex, 0, w});
            continue;
        }
        // This is a lower-bound search over the ids at +1 of each 23-byte record, so it relies on
        // the table being sorted by id. With ids [5,5,9], id 5 variant 1 gives index 1 and is
        // kept; variant 2 gives index 2, whose id is 9, so that sound is dropped.
        uint32_t lo = 0, hi = sequenceCount;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (MdlGet32(seq + kWorkingSequence * mid + 1) < id)
                lo = mid + 1;
            else
                hi = mid;
        }
        uint32_t index = lo + variant;
        if (index < sequenceCount && MdlGet32(seq + kWorkingSequence * index + 1) == id) {
            kept.Add({index, int32_t(MdlGet32(w)), w});
            continue;
        }
        // A dropped sound leaves no bytes, and the header count is kept.Count(), so the table
        // stays consistent with or without the log line.
        if (name)
            LogPrintfA(2, "Model (%S): Sound effect missing sequence %u:%u", name, id, variant);
    }
    // Sounds are sorted by sequence index, then by time. The sort is stable, so equal keys keep
    // the record order.
    std::stable_sort(kept.begin(), kept.end(), [](const Sound& a, const Sound& b) {
        return a.index != b.index ? a.index < b.index : a.time < b.time;
    });
    // All indices come first, then 18 bytes per sound: the time, record byte 10 widened to a u32,
    // and record bytes 11 to 20. Together that is 22 bytes per sound, as ModelDataPartialParse
    // expects.
    for (const Sound& s : kept)
        MdlPut32(&sounds, s.index);
    for (const Sound& s : kept) {
        MdlPut32(&sounds, uint32_t(s.time));
        MdlPut32(&sounds, s.record[10]);
        MdlPutBytes(&sounds, s.record + 11, 10);
    }
    if (soundTail)
        MdlPutBytes(&sounds, soundTail, 12 * soundExtra);

    // This order must match the walk in ModelDataPartialParse.
    const std::initializer_list<Array<uint8_t>*> rest = {&visibility, &events,  &sequences, &deformers,
                                                         &sounds,     &transforms, &colours, &scales,
                                                         &floats,     &bytes,   &fours,     &attachments};
    // The total is summed in 64 bits and reserved once, before the appends.
    uint64_t total = out->Count();
    for (const Array<uint8_t>* s : rest)
        total += s->Count();
    if (total > out->capacity)
        out->SetCapacity(uint32_t(total));
    for (Array<uint8_t>* s : rest)
        MdlPutBytes(out, s->Data(), s->Count());
    uint8_t* h = out->Data() + base;
    // flags and sequenceCount may differ from the shipped header when combined tables were
    // applied.
    MdlSet32(h + 8, flags);
    MdlSet32(h + 24, sequenceCount);
    MdlSet32(h + 44, trackCount);
    MdlSet32(h + 48, trackWord);
    MdlSet32(h + 52, linkCount);
    MdlSet32(h + 56, visCount);
    MdlSet16(h + 60, eventCount);
    MdlSet16(h + 62, attachmentCount);
    MdlSet32(h + 64, kept.Count());
    MdlSet32(h + 68, soundExtra);
    MdlSet32(h + 72, transformCount);
    MdlSet32(h + 76, transformWord);
    MdlSet16(h + 80, colourCount);
    MdlSet16(h + 82, deformerCount);
    // CopyTracks capped these counts at 0xFF, so each fits in a byte.
    h[84] = uint8_t(scaleCount);
    h[85] = uint8_t(floatCount);
    h[86] = uint8_t(byteCount);
    h[87] = uint8_t(fourCount);
    return 1;
}

}  // namespace

// A refused chunk leaves out as it was.
int ModelDecompData(const void* shipped, uint32_t size, const wchar_t* name, const ModelCombinedTables* combined,
                    Array<uint8_t>* out, ModelDecompDataInfo* info) {
    uint32_t before = out->Count();
    int ok = Convert(shipped, size, name, combined, out, info);
    // Trimming out back to its old count removes everything Convert appended, including a partly
    // written header.
    if (!ok)
        out->SetCount(before);
    return ok;
}

int ModelDataPartialParse(const void* chunk, uint32_t size, ModelDataParts* parts) {
    *parts = {};
    MdlCursor c(chunk, size);
    const uint8_t* h = c.Take(kWorkingHeader);
    if (!h)
        return 0;
    uint32_t flags = MdlGet32(h + 8);
    parts->skeleton = MdlGet32(h + 12);
    parts->visibility = MdlGet32(h + 16);
    parts->trackCount = MdlGet32(h + 44);
    if (!c.Take(16ull * MdlGet32(h + 20)))
        return 0;
    if ((flags & kSecLinks) && !c.Take(24ull * MdlGet32(h + 52)))
        return 0;
    if (flags & kSecTracks) {
        if (!c.Take(16ull * parts->trackCount))
            return 0;
        for (uint32_t t = 0; t < parts->trackCount; ++t) {
            const uint8_t* k = c.Take(6);
            // After the heads, each track has 6 bytes of counts, then 16, 20 and 16 bytes per key,
            // as ExpandTracks wrote them.
            if (!k || !c.Take(16ull * MdlGet16(k) + 20ull * MdlGet16(k + 2) + 16ull * MdlGet16(k + 4)))
                return 0;
        }
    }
    if (flags & kSecVisibility) {
        for (uint32_t k = 0; k < MdlGet32(h + 56); ++k) {
            const uint8_t* head = c.Take(12);
            if (!head)
                return 0;
            // This cap is the same 0xFFFF that Convert checks, but here it has its own log line.
            if (MdlGet32(head + 4) > 0xFFFF) {
                LogPrintfA(2, "PartialSkeleton decomp error");
                return 0;
            }
            if (!c.Take(4ull * MdlGet32(head + 4)))
                return 0;
        }
    }
    if (flags & kSecEvents) {
        parts->eventCount = MdlGet16(h + 60);
        parts->eventTimes = c.Take(4ull * parts->eventCount);
        // The values block is taken only when the times fit; otherwise the parse is refused.
        parts->eventValues = parts->eventTimes ? c.Take(parts->eventCount) : nullptr;
        if (!parts->eventValues)
            return 0;
    }
    parts->sequenceCount = MdlGet32(h + 24);
    parts->sequences = c.Take(uint64_t(kWorkingSequence) * parts->sequenceCount);
    if (!parts->sequences)
        return 0;
    if (flags & kSecDeformers)
        for (uint32_t k = 0; k < MdlGet16(h + 82); ++k) {
            const uint8_t* head = c.Take(16);
            if (!head || !c.Take(4ull * MdlGet32(head + 12)))
                return 0;
        }
    // Sounds take 22 bytes each, for the count at +64, plus 12 bytes per extra entry.
    if ((flags & kSecSounds) && !c.Take(22ull * MdlGet32(h + 64) + 12ull * MdlGet32(h + 68)))
        return 0;
    if (flags & kSecTexTransforms) {
        if (!c.Take(20ull * MdlGet32(h + 72)))
            return 0;
        for (uint32_t k = 0; k < MdlGet32(h + 72); ++k) {
            const uint8_t* b = c.Take(4);
            if (!b || !c.Take(16ull * MdlGet16(b) + 16ull * MdlGet16(b + 2)))
                return 0;
        }
    }
    // Counts are read at their header widths, in the section order Convert appends: colours,
    // scales, floats, bytes, fours.
    const struct {
        uint32_t flag, count, valueSize;
    } kTracks[] = {{kSecColours, MdlGet16(h + 80), 4}, {kSecScales, h[84], 4}, {kSecFloats, h[85], 4},
                   {kSecBytes, h[86], 1},            {kSecFours, h[87], 16}};
    for (const auto& t : kTracks)
        if (flags & t.flag)
            for (uint32_t k = 0; k < t.count; ++k) {
                const uint8_t* head = c.Take(8);
                if (!head || !c.Take((4ull + t.valueSize) * MdlGet32(head + 4)))
                    return 0;
            }
    // Each widened attachment is 12 bytes.
    if ((flags & kSecAttachments) && !c.Take(12ull * MdlGet16(h + 62)))
        return 0;
    // Without an events section, both event pointers point just past the last section with a count
    // of 0, so they are not null.
    if (!parts->eventTimes) {
        parts->eventTimes = c.p;
        parts->eventValues = c.p;
    }
    // The result is 1 only when the sections end exactly at the chunk's end.
    return c.Left() == 0;
}
