#pragma once
#include "SndDevice.h"
#include <atomic>
#include <cstdint>

// Filters watch the 16-bit PCM a decode task writes (decode thread) and turn
// it into a value the main thread reads in step with playback. Filters chain
// through next; every chain operation runs over the whole chain.
class CSndFilter {
public:
    virtual ~CSndFilter();
    // ringSize: the stream's buffer size in bytes, one ring entry per byte.
    virtual void Init(const SndWaveFormat* format, uint32_t ringSize);
    virtual void GetValue(float* value);
    virtual void Process(const int16_t* samples, uint32_t bytes) = 0;
    virtual void Reset() = 0;

    std::atomic<uint32_t> refs{1};
    SndWaveFormat format{};
    uint32_t ringSize = 0;
    // Written by the main thread, read wherever the value is taken.
    std::atomic<uint32_t> step{0};
    CSndFilter* next = nullptr;
};

// The smoothed loudness of a sound, 0.0 to 0.4, one ring entry per window of
// samplesPerSec / 1000 sample values. The decode thread writes the ring, the
// indices and the level while the main thread reads them: each is a 32-bit
// atomic used with relaxed order, as the reader only needs some recent value.
class CSndLevelFilter final : public CSndFilter {
public:
    static constexpr uint32_t kReadAhead = 200;

    // The ring and its size travel together, so that a reader never pairs
    // one ring with another's size.
    struct Ring {
        uint32_t size;
        std::atomic<float> values[1];  // size of them
    };

    ~CSndLevelFilter() override;
    void Init(const SndWaveFormat* format, uint32_t ringSize) override;
    void GetValue(float* value) override;
    void Process(const int16_t* samples, uint32_t bytes) override;
    void Reset() override;
    float RingAt(uint32_t index) const { return ring.load()->values[index].load(std::memory_order_relaxed); }

    // A later Init with another size publishes a new ring; the one it
    // replaces may still be read on the main thread, so it is kept until
    // the next replacement or the filter's end.
    std::atomic<Ring*> ring{nullptr};
    Ring* retired = nullptr;
    std::atomic<uint32_t> readIndex{kReadAhead};
    std::atomic<uint32_t> writeIndex{0};
    uint32_t window = 0;
    uint32_t counter = 0;
    float peak = 0;
    std::atomic<float> level{0};
    float velocity = 0;
    std::atomic<uint32_t> hasData{0};
};

// Kind 0, the level filter, is the only kind; it starts with one reference.
CSndFilter* SndFilterCreate(uint32_t kind);
// The count kept on the last filter of the chain; the release that drops it
// to 0 destroys that filter.
void SndFilterAddRef(CSndFilter* filter);
void SndFilterRelease(CSndFilter* filter);
void SndFilterChainInit(CSndFilter* filter, const SndWaveFormat* format, uint32_t ringSize);
void SndFilterChainReset(CSndFilter* filter);
void SndFilterChainProcess(CSndFilter* filter, const void* samples, uint32_t bytes);
void SndFilterChainSetStep(CSndFilter* filter, uint32_t step);
