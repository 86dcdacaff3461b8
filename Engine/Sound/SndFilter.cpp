/*
 * Turns the 16-bit PCM a decode task writes into a value the main thread can read in step with
 * playback. CSndLevelFilter::Process folds each window of sample values into a smoothed peak level
 * and appends it to a ring. GetValue returns the entry at the read index and moves that index
 * forward by step entries. Init must run before Process, because it sizes the ring and the window.
 * The chain helpers walk next from the filter they are given, while the reference count lives only
 * on the chain's last filter.
 */
#include "SndFilter.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Mem.h"
#include <new>

constexpr auto kRelaxed = std::memory_order_relaxed;

// SndFilterRelease deletes a filter only when its count reaches zero, so any other path that
// destroys a filter trips this check.
CSndFilter::~CSndFilter() { ASSERT(refs.load() == 0); }

// Subclasses call this first, so format is already copied when they derive their window from it.
void CSndFilter::Init(const SndWaveFormat* f, uint32_t size) {
    ASSERT(f);
    format = *f;
    ringSize = size;
    // The sound clock's time: a reader that never sets its step catches up
    // with the writer at once.
    step.store(ExeTimeGetMs(), kRelaxed);
}

// Leaves *value untouched; only the level filter writes a value.
void CSndFilter::GetValue(float*) {}

CSndLevelFilter::~CSndLevelFilter() {
    MemFree(ring.load());
    MemFree(retired);
}

// If the ring already has this size it is reused and zeroed; otherwise a new ring replaces it.
void CSndLevelFilter::Init(const SndWaveFormat* f, uint32_t size) {
    CSndFilter::Init(f, size);
    // The reader starts kReadAhead entries in: a smaller ring could not
    // hold that lead.
    ASSERT(size > kReadAhead);
    Ring* current = ring.load();
    if (!current || current->size != size) {
        // Ring declares one value, so size - 1 more are added: a size of 4096 gives the header
        // plus 4096 atomics.
        auto* fresh = static_cast<Ring*>(MEM_ALLOC(sizeof(Ring) + (size - 1) * sizeof(std::atomic<float>), 0));
        fresh->size = size;
        // The block is raw memory, so each atomic is constructed in place before any load or
        // store.
        for (uint32_t i = 0; i < size; ++i)
            new (&fresh->values[i]) std::atomic<float>(0.0f);
        // The store runs after the size and every entry are set, and it is sequentially
        // consistent, so a reader that loads the new pointer sees a filled ring.
        ring.store(fresh);
        if (current) {
            // Only one old ring is kept: the ring retired before is freed and the one just
            // replaced takes its place.
            MemFree(retired);
            retired = current;
        }
    } else {
        for (uint32_t i = 0; i < size; ++i)
            current->values[i].store(0.0f, kRelaxed);
    }
    // The indices are wrapped into the new size so they stay in range, e.g. 5000 with a size of
    // 4096 becomes 904.
    writeIndex.store(writeIndex.load(kRelaxed) % size, kRelaxed);
    readIndex.store(readIndex.load(kRelaxed) % size, kRelaxed);
    // Sample values per millisecond, e.g. 44 at 44100 Hz; interleaved channel values count one
    // each.
    window = format.samplesPerSec / 1000;
}

void CSndLevelFilter::Process(const int16_t* samples, uint32_t bytes) {
    ASSERT(samples || !bytes);
    // Two bytes per value; an odd last byte is ignored.
    uint32_t count = bytes / 2;
    float current = level.load(kRelaxed);
    uint32_t write = writeIndex.load(kRelaxed);
    Ring* r = ring.load();
    for (uint32_t i = 0; i < count; ++i) {
        // The entry for a window is written when the first value of the next window arrives, and
        // counter and peak carry a partial window over to the next call.
        if (counter == window) {
            // The peak is scaled so that 32768 maps to 0.9, and delta is the change in velocity
            // that would reach it in one step. Velocity then rises by at most 0.00009 per window
            // and falls by at most 0.00004. For example, current 0, velocity 0 and peak 16384 give
            // a target of 0.45; delta is clamped to 0.00009, and both velocity and current become
            // 0.00009.
            float delta = peak * (0.9f / 32768.0f) - current - velocity;
            delta = delta < -0.00004f ? -0.00004f : delta > 0.00009f ? 0.00009f : delta;
            velocity += delta;
            current += velocity;
            // At either bound velocity is zeroed, so the level stops there instead of carrying
            // momentum past it.
            if (current < 0) {
                current = 0;
                velocity = 0;
            } else if (current > 0.4f) {
                current = 0.4f;
                velocity = 0;
            }
            // Without a ring only level moves; GetValue then falls back to it.
            if (r) {
                r->values[write].store(current, kRelaxed);
                write = (write + 1) % r->size;
                writeIndex.store(write, kRelaxed);
            }
            level.store(current, kRelaxed);
            counter = 0;
            peak = 0;
        }
        int32_t s = samples[i];
        // The value is widened to 32 bits first, so -32768 gives 32768 and does not overflow.
        float magnitude = float(s < 0 ? -s : s);
        if (magnitude > peak)
            peak = magnitude;
        ++counter;
    }
    // Marks that Process has run at least once; until then GetValue returns level.
    hasData.store(1, kRelaxed);
}

// With a step of zero, no data yet or no ring, the latest level is returned. Otherwise the entry
// at the read index is returned, and the index moves forward by up to step entries but never past
// the write index.
void CSndLevelFilter::GetValue(float* value) {
    uint32_t n = step.load(kRelaxed);
    Ring* r = ring.load();
    if (!n || !hasData.load(kRelaxed) || !r) {
        *value = level.load(kRelaxed);
        return;
    }
    uint32_t read = readIndex.load(kRelaxed) % r->size;
    uint32_t write = writeIndex.load(kRelaxed) % r->size;
    // The reader has caught up with the writer, so it gives silence rather than a stale entry.
    if (read == write) {
        *value = 0.0f;
        return;
    }
    *value = r->values[read].load(kRelaxed);
    // Example: size 4096, read 10, write 13, step 5: entry 10 is returned and read stops at 13.
    for (uint32_t i = 0; i < n && read != write; ++i)
        read = (read + 1) % r->size;
    readIndex.store(read, kRelaxed);
}

// Only the read index moves; the ring and the write index are left as they are.
void CSndLevelFilter::Reset() { readIndex.store(kReadAhead, kRelaxed); }

// Any kind other than 0 yields null, after the assertion in debug builds.
CSndFilter* SndFilterCreate(uint32_t kind) {
    ASSERT(kind == 0);
    if (kind != 0)
        return nullptr;
    return new CSndLevelFilter;
}

// The chain's tail holds the reference count shared by the whole chain.
static CSndFilter* Last(CSndFilter* filter) {
    ASSERT(filter);
    while (filter->next)
        filter = filter->next;
    return filter;
}

void SndFilterAddRef(CSndFilter* filter) { Last(filter)->refs.fetch_add(1); }

void SndFilterRelease(CSndFilter* filter) {
    CSndFilter* last = Last(filter);
    uint32_t before = last->refs.fetch_sub(1);
    ASSERT(before != 0);
    // Only the last filter is deleted; the other filters of the chain stay as they are.
    if (before == 1)
        delete last;
}

// Every filter from this one to the tail gets the same format and ring size.
void SndFilterChainInit(CSndFilter* filter, const SndWaveFormat* format, uint32_t ringSize) {
    for (; filter; filter = filter->next)
        filter->Init(format, ringSize);
}

void SndFilterChainReset(CSndFilter* filter) {
    for (; filter; filter = filter->next)
        filter->Reset();
}

void SndFilterChainProcess(CSndFilter* filter, const void* samples, uint32_t bytes) {
    for (; filter; filter = filter->next)
        filter->Process(static_cast<const int16_t*>(samples), bytes);
}

void SndFilterChainSetStep(CSndFilter* filter, uint32_t step) {
    // Each filter takes the same step, so every filter's reader advances at the same rate.
    for (; filter; filter = filter->next)
        filter->step.store(step, kRelaxed);
}
