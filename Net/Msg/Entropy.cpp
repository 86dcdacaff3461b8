#include "Entropy.h"
#include "CptApi.h"
#include "EdError.h"
#include "ExeIoCounters.h"
#include "ExeTime.h"
#include "Log.h"
#include "OsLock.h"
#include "OsRandom.h"

// The pool carries forward, so every draw depends on all earlier ones. It
// only adds mixing: the bytes handed out are the system's random source
// XOR the pool's digest, so clocks and counters (which an observer can
// guess) never decide a key on their own.
namespace {

struct CPool {
    OsLock lock;
    uint32_t p[5] = {};
    CPool() { OsLockInit(&lock); }
    ~CPool() { OsLockDelete(&lock); }
};

CPool& Pool() {
    // Made on first use: a static initialiser elsewhere may draw bytes.
    static CPool pool;
    return pool;
}

uint32_t Rol1(uint32_t v) {
    return (v << 1) | (v >> 31);
}

uint8_t* Bytes(uint32_t* words) {
    return reinterpret_cast<uint8_t*>(words);
}

}  // namespace

// The system source in chunks of a fixed size, so no draw needs the heap.
static constexpr uint32_t kChunk = 256;

void EntropyRandomBytes(uint32_t length, void* buffer) {
    if (!length)
        return;
    ASSERT(buffer);
    auto* out = static_cast<uint8_t*>(buffer);
    CPool& pool = Pool();
    OsLockEnter(&pool.lock);

    // Stir the buffer's old contents in, over at least the whole pool.
    uint32_t n = length > 20 ? length : 20;
    uint8_t* p = Bytes(pool.p);
    for (uint32_t k = 0; k < n; ++k)
        p[k % 20] ^= out[k % length];

    // The system source, also stirred in so the pool's digest is no
    // guess either.
    uint8_t fresh[20];
    if (!OsRandomBytes(fresh, sizeof(fresh)))
        LogPrintfA(2, "EntropyRandomBytes(): the system random source failed");
    else
        for (uint32_t k = 0; k < 20; ++k)
            p[k] ^= fresh[k];

    pool.p[0] ^= ExeTimeGetMs();
    pool.p[1] ^= Rol1(pool.p[0]);
    pool.p[2] ^= uint32_t(ExeTimeGetFileTime());
    pool.p[3] ^= Rol1(pool.p[0]);
    pool.p[0] ^= ExeIoGetCounter(5);
    pool.p[1] ^= Rol1(pool.p[0]);
    pool.p[2] ^= ExeIoGetCounter(4);
    pool.p[3] ^= Rol1(pool.p[0]);

    uint32_t digest[5];
    CptHashBuffer(kCptSha1, digest, {20, p});
    for (uint32_t k = 0; k < n; ++k)
        out[k % length] ^= Bytes(digest)[k % 20];
    for (uint32_t k = 0; k < 5; ++k)
        pool.p[k] ^= digest[k];

    for (uint32_t done = 0; done < length; done += kChunk) {
        uint8_t chunk[kChunk];
        uint32_t size = length - done < kChunk ? length - done : kChunk;
        if (!OsRandomBytes(chunk, size)) {
            LogPrintfA(2, "EntropyRandomBytes(): the system random source failed");
            break;
        }
        for (uint32_t k = 0; k < size; ++k)
            out[done + k] ^= chunk[k];
    }
    OsLockLeave(&pool.lock);
}

void EntropyRandomU32(uint32_t* out) {
    EntropyRandomBytes(4, out);
}
