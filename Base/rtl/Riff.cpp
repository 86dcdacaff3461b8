#include "Riff.h"
#include "EdError.h"
#include "Hash.h"
#include "Log.h"
#include "Mem.h"
#include "Str.h"
#include <cstddef>

struct RiffChunk {
    HashLink link{};           // the table's list of all keeps first-added order
    uint32_t id = 0;
    bool writing = false;
    uint32_t locks = 0;
    const uint8_t* data = nullptr;  // into the source buffer, or into bytes
    uint32_t size = 0;
    Array<uint8_t> bytes{256};  // filled by the writer of a rewritten chunk
};

class RiffContainer : public CRefObject {
public:
    RiffContainer() { chunks.Init(HASH_OFFSET(RiffChunk, link), 8, 1024); }
    ~RiffContainer() override;

    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t total = kRiffHeaderSize;
    uint8_t* ownSource = nullptr;  // null when borrowed or created empty
    Hash<RiffChunk> chunks;
};

RiffContainer::~RiffContainer() {
    while (RiffChunk* chunk = chunks.First()) {
        chunks.Remove(chunk);
        delete chunk;
    }
    MemFree(ownSource);
}

static uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

static void AppendU32(Array<uint8_t>* out, uint32_t value) {
    uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    out->AddRange(bytes, 4);
}

static RiffContainer* GetContainer(HRiff riff) {
    RiffContainer* container = static_cast<RiffContainer*>(HandleGetObject(riff, 0));
    ASSERT(container);
    return container;
}

static RiffChunk* FindChunk(RiffContainer* container, uint32_t id) {
    return container->chunks.Find(HashU32(id), [id](RiffChunk* c) { return c->id == id; });
}

static RiffChunk* AddChunk(RiffContainer* container, uint32_t id) {
    RiffChunk* chunk = new RiffChunk;
    chunk->id = id;
    container->chunks.Insert(chunk, HashU32(id));
    return chunk;
}

uint32_t RiffIdentify(uint32_t size, const void* data) {
    ASSERT(data);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (size < kRiffHeaderSize || ReadU32(bytes) != kRiffMagic)
        return 0;
    uint32_t type = bytes[4];
    return type >= 1 && type <= kRiffMaxType ? type : 0;
}

static HRiff Wrap(RiffContainer* container) {
    return HandleCreate(container, "HRiff", 0, nullptr, nullptr);
}

HRiff RiffCreate(uint32_t type) {
    if (type < 1 || type > kRiffMaxType)
        return nullptr;
    RiffContainer* container = new RiffContainer;
    container->type = type;
    container->flags = kRiffWritable;
    return Wrap(container);
}

HRiff RiffOpen(uint32_t flags, uint32_t size, const void* data) {
    if (!size || !data)
        return nullptr;
    // The bytes come from a file: a header that is not a container's is
    // refused here rather than trusted (type 0 included, which no reader has).
    if (!RiffIdentify(size, data)) {
        LogPrintfA(2, "RiffOpen(): the data is not a chunked container");
        return nullptr;
    }
    RiffContainer* container = new RiffContainer;
    container->flags = flags;
    const uint8_t* source = static_cast<const uint8_t*>(data);
    if (!(flags & kRiffBorrowed)) {
        container->ownSource = static_cast<uint8_t*>(MEM_ALLOC_COPY(data, size, 0));
        source = container->ownSource;
    }
    container->type = source[4];
    uint32_t cursor = kRiffHeaderSize;
    // size - cursor is what remains; comparing against it cannot wrap, even
    // for a chunk that claims 0xFFFFFFFF bytes.
    while (size - cursor >= 8) {
        uint32_t id = ReadU32(source + cursor);
        uint32_t chunkSize = ReadU32(source + cursor + 4);
        if (chunkSize > size - cursor - 8)
            break;  // a truncated last chunk; what follows cannot be framed
        const uint8_t* chunkData = source + cursor + 8;
        cursor += 8 + chunkSize;
        if (!chunkSize) {
            LogPrintfA(1, "Riff: Discarding zero byte chunk %u", id);
            continue;
        }
        RiffChunk* chunk = FindChunk(container, id);
        if (!chunk) {
            chunk = AddChunk(container, id);
        } else {
            // The later chunk replaces the earlier one, so only it is counted;
            // counting both would leave total above what RiffWrite writes.
            container->total -= chunk->size + 8;
        }
        chunk->data = chunkData;
        chunk->size = chunkSize;
        container->total += chunkSize + 8;
    }
    return Wrap(container);
}

void RiffWrite(HRiff riff, Array<uint8_t>* out) {
    RiffContainer* container = GetContainer(riff);
    ASSERT(out);
    uint32_t start = out->Count();
    AppendU32(out, kRiffMagic);
    out->Add(uint8_t(container->type));
    for (RiffChunk* chunk = container->chunks.First(); chunk; chunk = container->chunks.Next(chunk)) {
        if (!chunk->size)
            continue;  // also every chunk being written: its size is 0 until it ends
        AppendU32(out, chunk->id);
        AppendU32(out, chunk->size);
        // The chunk's bytes may be this very array's storage only if the
        // caller passed a chunk array as out, which is our own misuse.
        out->AddRange(chunk->data, chunk->size);
    }
    ASSERT(out->Count() - start == container->total);
}

const void* RiffFindChunk(HRiff riff, uint32_t id, uint32_t* size) {
    if (size)
        *size = 0;
    RiffContainer* container = GetContainer(riff);
    RiffChunk* chunk = FindChunk(container, id);
    if (!chunk)
        return nullptr;
    ASSERT(!chunk->writing);
    if (!chunk->size)
        return nullptr;
    ++chunk->locks;
    if (size)
        *size = chunk->size;
    return chunk->data;
}

void RiffReleaseChunk(HRiff riff, uint32_t id) {
    RiffContainer* container = GetContainer(riff);
    RiffChunk* chunk = FindChunk(container, id);
    ASSERT(chunk && !chunk->writing && chunk->locks);
    --chunk->locks;
}

Array<uint8_t>* RiffBeginChunk(HRiff riff, uint32_t id) {
    RiffContainer* container = GetContainer(riff);
    ASSERT(container->flags & (kRiffWritable | kRiffNewChunksOnly));
    RiffChunk* chunk = FindChunk(container, id);
    if (chunk) {
        ASSERT(!(container->flags & kRiffNewChunksOnly));
        ASSERT(!chunk->writing && !chunk->locks);
        if (chunk->size)
            container->total -= chunk->size + 8;
    } else {
        chunk = AddChunk(container, id);
    }
    chunk->writing = true;
    chunk->data = nullptr;
    chunk->size = 0;
    chunk->bytes.Clear();
    return &chunk->bytes;
}

void RiffEndChunk(HRiff riff, uint32_t id) {
    RiffContainer* container = GetContainer(riff);
    ASSERT(container->flags & (kRiffWritable | kRiffNewChunksOnly));
    RiffChunk* chunk = FindChunk(container, id);
    ASSERT(chunk && chunk->writing);
    chunk->writing = false;
    chunk->data = chunk->bytes.Data();
    chunk->size = chunk->bytes.Count();
    if (chunk->size)
        container->total += chunk->size + 8;
}

uint32_t RiffGetSize(HRiff riff) {
    return GetContainer(riff)->total;
}

uint32_t RiffGetType(HRiff riff) {
    return GetContainer(riff)->type;
}
