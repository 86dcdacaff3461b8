// A stand-in for the adaptive-music library, for the sound tests only. It
// plays a square wave at a fixed format, reports a volume the test sets,
// keeps the music state block it was started with and delivers data in the
// chunk sizes the test asks for. Built three ways: whole, without
// ArtistrySetLogging, and with ArtistryInitialize failing.
#include <cstdint>

#define ARTISTRY_EXPORT extern "C" __declspec(dllexport)

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kChannels = 2;
constexpr uint32_t kPeriodFrames = 50;  // a 441 Hz square wave
constexpr int16_t kAmplitude = 8000;

int32_t s_volume = 0;
const uint32_t* s_request = nullptr;
uint32_t s_requestCopy[6] = {};
uint32_t s_chunks[16] = {};
uint32_t s_chunkCount = 0;
uint32_t s_chunkNext = 0;
uint32_t s_frame = 0;  // frames delivered since the start
int32_t s_calls[5] = {};  // initialize, destroy, start, stop, get data

}  // namespace

ARTISTRY_EXPORT int32_t ArtistryInitialize() {
    ++s_calls[0];
#ifdef VT_ARTISTRY_INIT_FAILS
    return 0;
#else
    return 1;
#endif
}

ARTISTRY_EXPORT int32_t ArtistryDestroy() {
    ++s_calls[1];
    return 1;
}

#ifndef VT_ARTISTRY_NO_LOGGING
ARTISTRY_EXPORT int32_t ArtistrySetLogging(int32_t) { return 1; }
#endif

ARTISTRY_EXPORT int32_t ArtistryStart(const uint32_t* request) {
    ++s_calls[2];
    s_request = request;
    for (int i = 0; i < 6; ++i)
        s_requestCopy[i] = request[i];
    s_frame = 0;
    s_chunkNext = 0;
    return 1;
}

ARTISTRY_EXPORT int32_t ArtistryStop() {
    ++s_calls[3];
    s_request = nullptr;
    return 1;
}

ARTISTRY_EXPORT int32_t ArtistryGetFormat(uint8_t* format) {
    // The 18-byte wave format, little-endian.
    const uint32_t block = kChannels * 2;
    const uint32_t fields[7][2] = {{1, 2}, {kChannels, 2}, {kRate, 4}, {kRate * block, 4},
                                   {block, 2}, {16, 2}, {0, 2}};
    uint8_t* p = format;
    for (const auto& f : fields) {
        for (uint32_t i = 0; i < f[1]; ++i)
            *p++ = uint8_t(f[0] >> (8 * i));
    }
    return 1;
}

// Whole frames only; the next listed chunk size caps the call, and after
// the list every call fills what it is asked for.
ARTISTRY_EXPORT uint32_t ArtistryGetData(uint8_t* buffer, uint32_t bytes) {
    ++s_calls[4];
    uint32_t give = bytes;
    if (s_chunkNext < s_chunkCount) {
        uint32_t cap = s_chunks[s_chunkNext++];
        give = cap < bytes ? cap : bytes;
    }
    give -= give % (kChannels * 2);
    auto* out = reinterpret_cast<int16_t*>(buffer);
    for (uint32_t n = 0; n < give / (kChannels * 2); ++n, ++s_frame) {
        int16_t v = (s_frame % kPeriodFrames) < kPeriodFrames / 2 ? kAmplitude : int16_t(-kAmplitude);
        for (uint32_t c = 0; c < kChannels; ++c)
            *out++ = v;
    }
    return give;
}

ARTISTRY_EXPORT int32_t ArtistryGetVolume() { return s_volume; }

// What the tests steer and read.
ARTISTRY_EXPORT void ArtistryTestSetVolume(int32_t mb) { s_volume = mb; }

ARTISTRY_EXPORT void ArtistryTestSetChunks(const uint32_t* sizes, uint32_t count) {
    s_chunkCount = count < 16 ? count : 16;
    for (uint32_t i = 0; i < s_chunkCount; ++i)
        s_chunks[i] = sizes[i];
    s_chunkNext = 0;
}

// The block as given to the last start, and the block as it reads now
// (zeros once stopped); calls counts initialize, destroy, start, stop and
// get data.
ARTISTRY_EXPORT void ArtistryTestRead(uint32_t startBlock[6], uint32_t liveBlock[6], int32_t calls[5]) {
    for (int i = 0; i < 6; ++i) {
        startBlock[i] = s_requestCopy[i];
        liveBlock[i] = s_request ? s_request[i] : 0;
    }
    for (int i = 0; i < 5; ++i)
        calls[i] = s_calls[i];
}
