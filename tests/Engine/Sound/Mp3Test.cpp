/*
 * Tests the MP3 decoder against mpg123's decodes of the same streams: the fixtures of
 * Mp3Fixtures.inc are compiled in, and the file fixtures are read from disk. Every decode calls
 * Mp3InitTables, then Mp3Open, then Mp3DecodeFrame repeatedly; DecodeAll gathers the PCM and the
 * bytes each call delivered, and Compare measures the difference from a reference. FrameOffsets
 * walks frame headers so that tests can insert, cut or corrupt whole frames at known offsets.
 * FeatureScope forces a processor feature set for one scope, so that the scalar and SSE paths can
 * be decoded and compared.
 */
#include "Mp3Api.h"
#include "Mp3Local.h"
#include "Mp3FileFixtures.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// One compiled-in stream, with its reference and the counts a decode must reproduce; frames is the
// number of calls that deliver PCM.
struct Mp3Fixture {
    const char* name;
    const char* mp3;
    uint32_t mp3Size;
    const char* pcm;  // mpg123's samples, 16-bit little-endian, interleaved
    uint32_t pcmBytes;
    uint32_t channels;
    uint32_t rate;
    uint32_t frameSamples;  // per channel
    uint32_t frames;
    // cutOffset is where a copy of the stream begins, so that frame cutFrame becomes its first
    // frame.
    uint32_t cutFrame;  // a frame whose main data begins in an earlier one (0: none)
    uint32_t cutOffset;
};

#include "Mp3Fixtures.inc"

// A copy, so that tests can insert or flip bytes without touching the fixture.
std::vector<uint8_t> Bytes(const char* data, uint32_t size) {
    return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + size);
}

std::vector<int16_t> Samples(const Mp3Fixture& f) {
    // An odd trailing byte is dropped; the bytes are copied as they are, so the little-endian
    // reference matches only on a little-endian host.
    std::vector<int16_t> out(f.pcmBytes / 2);
    memcpy(out.data(), f.pcm, out.size() * 2);
    return out;
}

struct Decoded {
    std::vector<int16_t> samples;
    // Only calls that returned 1 add an entry here.
    std::vector<uint32_t> frameBytes;  // what each delivering call gave
    int openResult = 0;
    Mp3WaveFormat format{};
    bool ended = false;  // the decoder said so, rather than the guard ending it
};

// Decodes until the stream ends; a call that yields no PCM while data is
// left (a skipped frame) goes on with the next one.
Decoded DecodeAll(const std::vector<uint8_t>& data) {
    // The tables must exist before Mp3Open; the death test below shows Open exiting without them.
    Mp3InitTables();
    Decoded out;
    static Mp3Decoder decoder;
    out.openResult = Mp3Open(&decoder, data.data(), uint32_t(data.size()), &out.format);
    // A stream with no frame leaves samples and frameBytes empty, so callers can assert on
    // openResult alone.
    if (!out.openResult)
        return out;
    // 4608 bytes fits the largest frame these tests decode: 1152 samples × 2 channels × 2 bytes.
    std::vector<uint8_t> buffer(4608);
    // Caps a decode that never reports its end; ended then stays false.
    for (uint32_t guard = 0; guard < 100000; ++guard) {
        uint8_t* p = buffer.data();
        uint32_t count = uint32_t(buffer.size());
        // count goes in as the space available and comes back as the space left, and p is advanced
        // past what was written.
        int result = Mp3DecodeFrame(&decoder, &p, &count);
        EXPECT_TRUE(result == 0 || result == 1);
        if (result == 1) {
            // For example, a full MPEG-1 stereo frame leaves count at 0, so bytes = 4608 - 0 =
            // 4608.
            uint32_t bytes = uint32_t(buffer.size()) - count;
            EXPECT_EQ(buffer.data() + bytes, p);
            out.frameBytes.push_back(bytes);
            size_t at = out.samples.size();
            out.samples.resize(at + bytes / 2);
            memcpy(out.samples.data() + at, buffer.data(), bytes);
        } else if (Mp3AtEnd(&decoder)) {
            out.ended = true;
            break;
        }
    }
    return out;
}

// Largest and RMS difference, leaving out samples that the reference
// clipped (its rounding of an overload need not be ours).
struct Difference {
    int largest = 0;
    double rms = 0;
};

Difference Compare(const int16_t* ours, const int16_t* reference, size_t count) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < count; ++i) {
        // Samples at either clip limit are skipped, but they still count in the RMS divisor below,
        // so they act as zero error.
        if (reference[i] == 32767 || reference[i] == -32768)
            continue;
        int e = std::abs(int(ours[i]) - int(reference[i]));
        d.largest = std::max(d.largest, e);
        sum += double(e) * e;
    }
    // An empty range gives 0 instead of dividing by zero.
    d.rms = count ? std::sqrt(sum / double(count)) : 0;
    return d;
}

const Mp3Fixture& Fixture(const char* name) {
    for (const auto& f : kMp3Fixtures)
        if (!strcmp(f.name, name))
            return f;
    // An unknown name fails the test, but the first fixture is returned so the caller can still
    // run.
    ADD_FAILURE() << name;
    return kMp3Fixtures[0];
}

// Frame lengths from the header, as the standard gives them (Layer III).
uint32_t FrameLength(const uint8_t* h) {
    // Row 0 holds the MPEG-2 and 2.5 Layer III rates and row 1 the MPEG-1 ones; column 0 is free
    // format.
    static const uint32_t kBitrate[2][15] = {
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}};
    static const uint32_t kRate[3][3] = {{11025, 12000, 8000}, {22050, 24000, 16000}, {44100, 48000, 32000}};
    // Bit 3 of byte 1 set means MPEG-1; bit 4 clear means MPEG-2.5.
    uint32_t version = (h[1] >> 3) & 1, mpeg25 = !((h[1] >> 4) & 1);
    uint32_t rate = kRate[version ? 2 : mpeg25 ? 0 : 1][(h[2] >> 2) & 3];
    // For example, 128 kbit/s at 44100 Hz in MPEG-1 gives 128000 × 144 / 44100 = 417 after
    // truncation, plus 1 when the padding bit is set.
    return kBitrate[version][h[2] >> 4] * 1000 * (version ? 144 : 72) / rate + ((h[2] >> 1) & 1);
}

std::vector<uint32_t> FrameOffsets(const std::vector<uint8_t>& data) {
    std::vector<uint32_t> out;
    // Assumes the data starts on a header and that every step lands on another; a final offset may
    // belong to a cut frame.
    for (uint32_t pos = 0; pos + 4 <= data.size(); pos += FrameLength(&data[pos]))
        out.push_back(pos);
    return out;
}

class FeatureScope {
public:
    // Mp3ForceFeatures returns the setting it replaces, which the destructor restores even when an
    // assertion leaves the scope early.
    explicit FeatureScope(uint32_t features) : m_previous(Mp3ForceFeatures(features)) {}
    ~FeatureScope() { Mp3ForceFeatures(m_previous); }

private:
    uint32_t m_previous;
};

}  // namespace

TEST(Mp3, MatchesMpg123) {
    for (const auto& f : kMp3Fixtures) {
        SCOPED_TRACE(f.name);
        Decoded d = DecodeAll(Bytes(f.mp3, f.mp3Size));
        // Every fixture must open, and every call that yields PCM must yield exactly one whole
        // frame.
        ASSERT_EQ(1, d.openResult);
        EXPECT_EQ(f.channels, d.format.channels);
        EXPECT_EQ(f.rate, d.format.samplesPerSec);
        ASSERT_EQ(f.frames, d.frameBytes.size());
        for (uint32_t bytes : d.frameBytes)
            EXPECT_EQ(f.frameSamples * f.channels * 2, bytes);
        std::vector<int16_t> reference = Samples(f);
        ASSERT_EQ(reference.size(), d.samples.size());
        Difference diff = Compare(d.samples.data(), reference.data(), reference.size());
        // Prints the figures for every fixture, not only for failing ones.
        printf("%-16s %6zu samples: largest difference %d, RMS %.4f\n", f.name, reference.size(), diff.largest, diff.rms);
        EXPECT_LE(diff.largest, 1);
    }
}

// Files that end in a tag, in padding or in a cut frame, and files led by
// the encoder's information frame: the decode reaches the end and gives
// what mpg123 gives, frame for frame.
TEST(Mp3, EndingsAndInformationFramesMatchMpg123) {
    for (const auto& f : kMp3FileFixtures) {
        SCOPED_TRACE(f.name);
        std::string file = Mp3FileFixtureRead(f.name, ".mp3");
        std::string pcm = Mp3FileFixtureRead(f.name, ".pcm");
        // Checks that the reference file is the one the fixture table describes before decoding
        // against it.
        ASSERT_EQ(f.pcmBytes, pcm.size());
        Decoded d = DecodeAll(std::vector<uint8_t>(file.begin(), file.end()));
        ASSERT_EQ(1, d.openResult);
        // The decode must reach the decoder's own end rather than the guard in DecodeAll.
        EXPECT_TRUE(d.ended);
        EXPECT_EQ(f.channels, d.format.channels);
        EXPECT_EQ(f.rate, d.format.samplesPerSec);
        // The PCM file's length is in bytes, so the sample count is doubled.
        ASSERT_EQ(pcm.size(), d.samples.size() * 2);
        EXPECT_LE(Compare(d.samples.data(), reinterpret_cast<const int16_t*>(pcm.data()), d.samples.size()).largest,
                  1);
    }
}

// Once ended, the decoder stays ended; a cut first frame is no frame at all.
TEST(Mp3, EndIsFinal) {
    Mp3InitTables();
    std::string file = Mp3FileFixtureRead("ShortZeros", ".mp3");
    static Mp3Decoder decoder;
    ASSERT_EQ(1, Mp3Open(&decoder, file.data(), uint32_t(file.size()), nullptr));
    std::vector<uint8_t> buffer(4608);
    uint32_t frames = 0;
    for (;;) {
        uint8_t* p = buffer.data();
        uint32_t count = 4608;
        int result = Mp3DecodeFrame(&decoder, &p, &count);
        // The call that reaches the end returns 0, so a nonzero result with the end reported fails
        // here.
        ASSERT_FALSE(Mp3AtEnd(&decoder) && result);
        if (Mp3AtEnd(&decoder))
            break;
        ASSERT_EQ(1, result);
        ASSERT_LT(++frames, 1000u);
    }
    // Each call gives 4608 bytes, so the reference length must be a whole number of such frames.
    EXPECT_EQ(Mp3FileFixtureNamed("ShortZeros").pcmBytes, frames * 4608);
    // Further calls after the end still return 0, leave count untouched and keep reporting the
    // end.
    for (int again = 0; again < 2; ++again) {
        uint8_t* p = buffer.data();
        uint32_t count = 4608;
        EXPECT_EQ(0, Mp3DecodeFrame(&decoder, &p, &count));
        EXPECT_EQ(4608u, count);
        EXPECT_TRUE(Mp3AtEnd(&decoder));
    }
    // The first frame alone, one byte short.
    std::vector<uint32_t> offsets = FrameOffsets(std::vector<uint8_t>(file.begin(), file.begin() + 4096));
    // offsets[1] is the first frame's length: Open accepts exactly that many bytes and refuses one
    // fewer.
    ASSERT_GT(offsets.size(), 1u);
    EXPECT_EQ(1, Mp3Open(&decoder, file.data(), offsets[1], nullptr));
    EXPECT_EQ(0, Mp3Open(&decoder, file.data(), offsets[1] - 1, nullptr));
}

TEST(Mp3, ProcessorPathsAgree) {
    Mp3InitTables();
    uint32_t machine = IMp3::ReadFeatures();
    // Path 0 is decoded again after the baseline, so the scalar path is also checked against
    // itself.
    std::vector<uint32_t> paths = {0};
    if (machine & IMp3::kFeatureSse)
        paths.push_back(IMp3::kFeatureSse);
    // 3DNow! has no variants of its own: it runs the scalar stages.
    for (const auto& f : kMp3Fixtures) {
        SCOPED_TRACE(f.name);
        std::vector<uint8_t> data = Bytes(f.mp3, f.mp3Size);
        Decoded scalar;
        {
            // The baseline decodes with every feature switched off.
            FeatureScope scope(0);
            scalar = DecodeAll(data);
        }
        for (uint32_t path : paths) {
            SCOPED_TRACE(path);
            FeatureScope scope(path);
            // Mp3GetFeatures reports the forced set, not what the machine has.
            EXPECT_EQ(path, Mp3GetFeatures());
            Decoded other = DecodeAll(data);
            ASSERT_EQ(scalar.samples.size(), other.samples.size());
            Difference diff = Compare(other.samples.data(), scalar.samples.data(), scalar.samples.size());
            EXPECT_LE(diff.largest, 1);
        }
    }
}

TEST(Mp3, FeaturesFollowTheProcessor) {
    // The machine's own answer, asked with the same gates: MMX first.
    unsigned int a, b, c, d;
    uint32_t expected = 0;
    // CPUID leaf 1: bit 23 of EDX is MMX and bit 25 is SSE; SSE and 3DNow! are only expected when
    // MMX is present.
    __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(1), "c"(0));
    if (d & (1u << 23)) {
        if (d & (1u << 25))
            expected |= IMp3::kFeatureSse;
        __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000000u), "c"(0));
        // Leaf 0x80000001 is queried only if leaf 0x80000000 says it exists; bit 31 of its EDX is
        // 3DNow!.
        if (a >= 0x80000001u) {
            __asm__ volatile("cpuid" : "=a"(a), "=b"(b), "=c"(c), "=d"(d) : "a"(0x80000001u), "c"(0));
            if (d & (1u << 31))
                expected |= IMp3::kFeature3dNow;
        }
    }
    EXPECT_EQ(expected, IMp3::ReadFeatures());
}

TEST(Mp3, JunkBeforeTheFirstFrame) {
    const Mp3Fixture& f = Fixture("StereoNoise");
    std::vector<int16_t> reference = Samples(f);
    // Mp3Open's search finds the first frame after 4000 leading bytes but not after 5000.
    for (uint32_t junk : {4000u, 5000u}) {
        SCOPED_TRACE(junk);
        std::vector<uint8_t> data(junk);
        for (uint32_t i = 0; i < junk; ++i)
            data[i] = uint8_t(i * 7 % 0xe0);  // never a sync byte
        std::vector<uint8_t> mp3 = Bytes(f.mp3, f.mp3Size);
        data.insert(data.end(), mp3.begin(), mp3.end());
        Decoded d = DecodeAll(data);
        if (junk == 5000) {
            EXPECT_EQ(0, d.openResult);
            continue;
        }
        ASSERT_EQ(1, d.openResult);
        ASSERT_EQ(reference.size(), d.samples.size());
        EXPECT_LE(Compare(d.samples.data(), reference.data(), reference.size()).largest, 1);
    }
}

TEST(Mp3, SkipsLayerTwoAndForeignRateFrames) {
    const Mp3Fixture& f = Fixture("JointTones");
    std::vector<int16_t> reference = Samples(f);
    std::vector<uint8_t> mp3 = Bytes(f.mp3, f.mp3Size);
    std::vector<uint32_t> offsets = FrameOffsets(mp3);
    ASSERT_GT(offsets.size(), 6u);
    // A Layer II frame (MPEG-1, 128 kbit/s, 44100 Hz) and a Layer III frame
    // at 48000 Hz, each with a silent body.
    std::vector<uint8_t> layer2 = {0xff, 0xfd, 0x80, 0x00};
    // 417 is FrameLength's value for this header: 128000 × 144 / 44100, truncated.
    layer2.resize(417);
    std::vector<uint8_t> rate48 = {0xff, 0xfb, 0x94, 0x00};
    // 128000 × 144 / 48000 = 384.
    rate48.resize(384);
    struct Case { const char* name; const std::vector<uint8_t>* frame; };
    for (const Case& c : {Case{"Layer II", &layer2}, Case{"48000 Hz", &rate48}}) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> data = mp3;
        // The foreign frame goes in before frame 3; the frame count and samples must equal the
        // original's, so it yields no delivering call and leaves its neighbours decoding as
        // before.
        data.insert(data.begin() + offsets[3], c.frame->begin(), c.frame->end());
        Decoded d = DecodeAll(data);
        ASSERT_EQ(1, d.openResult);
        ASSERT_EQ(f.frames, d.frameBytes.size());
        ASSERT_EQ(reference.size(), d.samples.size());
        EXPECT_LE(Compare(d.samples.data(), reference.data(), reference.size()).largest, 1);
    }
}

TEST(Mp3, CrcValueIsIgnored) {
    const Mp3Fixture& f = Fixture("Crc");
    std::vector<uint8_t> data = Bytes(f.mp3, f.mp3Size);
    // With the protection bit clear, a 16-bit CRC follows the 4-byte header at bytes 4 and 5,
    // which the loop below alters in every frame.
    ASSERT_EQ(0, data[1] & 1);  // protected
    Decoded original = DecodeAll(data);
    for (uint32_t offset : FrameOffsets(data)) {
        data[offset + 4] ^= 0x5a;
        data[offset + 5] ^= 0xc3;
    }
    Decoded changed = DecodeAll(data);
    ASSERT_EQ(1, changed.openResult);
    EXPECT_EQ(original.samples, changed.samples);
}

TEST(Mp3, FirstFrameWithEarlierMainData) {
    uint32_t tried = 0;
    for (const auto& f : kMp3Fixtures) {
        if (!f.cutFrame)
            continue;
        SCOPED_TRACE(f.name);
        ++tried;
        std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(f.mp3) + f.cutOffset,
                                  reinterpret_cast<const uint8_t*>(f.mp3) + f.mp3Size);
        Mp3InitTables();
        static Mp3Decoder decoder;
        ASSERT_EQ(1, Mp3Open(&decoder, data.data(), uint32_t(data.size()), nullptr));
        std::vector<uint8_t> buffer(4608, 0xab);
        uint8_t* p = buffer.data();
        uint32_t count = 4608;
        // The first frame's main data lies before the cut, so the call yields nothing: it returns
        // 0, writes nothing, and leaves p and count untouched.
        EXPECT_EQ(0, Mp3DecodeFrame(&decoder, &p, &count));
        EXPECT_EQ(buffer.data(), p);
        EXPECT_EQ(4608u, count);
        // The next frame decodes from the first one's main data. The filter
        // bank's history equals a whole decode's once a full granule has
        // passed after that one: the following frame for MPEG-1 (two
        // granules a frame), the one after it for MPEG-2 and 2.5.
        uint32_t settled = f.cutFrame + (f.frameSamples == 1152 ? 2 : 3);
        std::vector<int16_t> reference = Samples(f);
        uint32_t frameSamples = f.frameSamples * f.channels;
        for (uint32_t frame = f.cutFrame + 1; frame < f.frames; ++frame) {
            SCOPED_TRACE(frame);
            p = buffer.data();
            count = 4608;
            ASSERT_EQ(1, Mp3DecodeFrame(&decoder, &p, &count));
            ASSERT_EQ(frameSamples * 2, 4608 - count);
            if (frame < settled)
                continue;
            std::vector<int16_t> ours(frameSamples);
            memcpy(ours.data(), buffer.data(), frameSamples * 2);
            // Frames keep the original numbering, so frame n is compared with the reference at n ×
            // frameSamples.
            EXPECT_LE(Compare(ours.data(), reference.data() + size_t(frame) * frameSamples, frameSamples).largest, 1);
        }
        p = buffer.data();
        count = 4608;
        // After the last frame, no PCM is left.
        EXPECT_EQ(0, Mp3DecodeFrame(&decoder, &p, &count));
    }
    EXPECT_GT(tried, 0u);
}

TEST(Mp3, ModeAndChannelsMayChangeBetweenFrames) {
    const Mp3Fixture& mono = Fixture("Silence");
    const Mp3Fixture& stereo = Fixture("JointTones");
    std::vector<uint8_t> data = Bytes(mono.mp3, mono.mp3Size);
    std::vector<uint8_t> second = Bytes(stereo.mp3, stereo.mp3Size);
    data.insert(data.end(), second.begin(), second.end());
    Decoded d = DecodeAll(data);
    ASSERT_EQ(1, d.openResult);
    // The format reports the first frame, which is mono, while each call below delivers its own
    // frame's channel count.
    EXPECT_EQ(1, d.format.channels);
    ASSERT_EQ(mono.frames + stereo.frames, d.frameBytes.size());
    for (uint32_t i = 0; i < d.frameBytes.size(); ++i)
        EXPECT_EQ(i < mono.frames ? 2304u : 4608u, d.frameBytes[i]) << i;
    std::vector<int16_t> first = Samples(mono), rest = Samples(stereo);
    ASSERT_EQ(first.size() + rest.size(), d.samples.size());
    EXPECT_LE(Compare(d.samples.data(), first.data(), first.size()).largest, 1);
    EXPECT_LE(Compare(d.samples.data() + first.size(), rest.data(), rest.size()).largest, 1);
}

TEST(Mp3, FrameBytes) {
    static const struct { uint32_t rate, channels, bytes; } kCases[] = {
        {22050, 1, 1152}, {44100, 2, 4608}, {8000, 2, 2304}, {31999, 1, 1152}, {32000, 1, 2304}, {48000, 1, 2304},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.rate);
        // 1152 samples a frame at 32000 Hz and above, 576 below: 22050 mono gives 576 × 2 = 1152,
        // and 31999 mono gives the same.
        EXPECT_EQ(c.bytes, Mp3FrameBytes(c.rate, c.channels, 2));
    }
}

TEST(Mp3, OutputTooSmall) {
    const Mp3Fixture& f = Fixture("JointTones");
    std::vector<int16_t> reference = Samples(f);
    Mp3InitTables();
    static Mp3Decoder decoder;
    ASSERT_EQ(1, Mp3Open(&decoder, f.mp3, f.mp3Size, nullptr));
    std::vector<uint8_t> buffer(4608, 0xab);
    uint8_t* p = buffer.data();
    // One byte short of the frame: the call returns -2 and leaves the buffer, p and count as they
    // were.
    uint32_t count = 4607;
    EXPECT_EQ(-2, Mp3DecodeFrame(&decoder, &p, &count));
    EXPECT_EQ(buffer.data(), p);
    EXPECT_EQ(4607u, count);
    EXPECT_EQ(std::vector<uint8_t>(4608, 0xab), buffer);
    // That frame's PCM is lost; the next call gives the second frame.
    count = 4608;
    // The frame refused above is not given again; this call gives the second frame, which starts
    // 2304 samples into the reference.
    ASSERT_EQ(1, Mp3DecodeFrame(&decoder, &p, &count));
    EXPECT_EQ(0u, count);
    std::vector<int16_t> second(2304);
    memcpy(second.data(), buffer.data(), 4608);
    EXPECT_LE(Compare(second.data(), reference.data() + 2304, 2304).largest, 1);
}

TEST(Mp3, EndOfData) {
    const Mp3Fixture& f = Fixture("Mpeg25Rate8");
    Mp3InitTables();
    static Mp3Decoder decoder;
    ASSERT_EQ(1, Mp3Open(&decoder, f.mp3, f.mp3Size, nullptr));
    std::vector<uint8_t> buffer(1152);
    for (uint32_t i = 0; i < f.frames; ++i) {
        uint8_t* p = buffer.data();
        uint32_t count = 1152;
        ASSERT_EQ(1, Mp3DecodeFrame(&decoder, &p, &count));
    }
    uint8_t* p = buffer.data();
    uint32_t count = 1152;
    // Past the last frame, calls return 0 with count untouched, and do so again on a repeat.
    EXPECT_EQ(0, Mp3DecodeFrame(&decoder, &p, &count));
    EXPECT_EQ(1152u, count);
    EXPECT_EQ(0, Mp3DecodeFrame(&decoder, &p, &count));
    // Nothing at all, and data too short for a frame's side information.
    static const uint8_t kHeaderOnly[] = {0xff, 0xfb, 0x90, 0x00, 0x00};
    // Neither an empty buffer nor a header with one byte after it is accepted as a stream.
    EXPECT_EQ(0, Mp3Open(&decoder, kHeaderOnly, 0, nullptr));
    EXPECT_EQ(0, Mp3Open(&decoder, kHeaderOnly, sizeof(kHeaderOnly), nullptr));
}

TEST(Mp3, OpenFillsTheFormat) {
    static const struct { const char* name; Mp3WaveFormat format; } kCases[] = {
        {"Mpeg2Rate22Mono", {1, 1, 22050, 44100, 2, 16, 0}},
        {"JointTones", {1, 2, 44100, 176400, 4, 16, 0}},
        {"Mpeg25Rate11", {1, 2, 11025, 44100, 4, 16, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Mp3Fixture& f = Fixture(c.name);
        Mp3InitTables();
        static Mp3Decoder decoder;
        Mp3WaveFormat format;
        // 0xcd fills the whole structure, so any byte that Open leaves unwritten breaks the memcmp
        // below.
        memset(&format, 0xcd, sizeof(format));
        ASSERT_EQ(1, Mp3Open(&decoder, f.mp3, f.mp3Size, &format));
        EXPECT_EQ(0, memcmp(&c.format, &format, sizeof(format)));
        // The first decode gives that same first frame.
        std::vector<int16_t> reference = Samples(f);
        // 2304 samples = 4608 bytes, the count passed below.
        std::vector<int16_t> pcm(2304);
        uint8_t* p = reinterpret_cast<uint8_t*>(pcm.data());
        uint32_t count = 4608;
        ASSERT_EQ(1, Mp3DecodeFrame(&decoder, &p, &count));
        uint32_t samples = f.frameSamples * f.channels;
        EXPECT_EQ(samples * 2, 4608 - count);
        EXPECT_LE(Compare(pcm.data(), reference.data(), samples).largest, 1);
    }
}

TEST(Mp3, InitTablesBuildsOnce) {
    EXPECT_EQ(1, Mp3InitTables());
    const float* pow43 = IMp3::g_tables.pow43;
    const IMp3::HuffNode* tree = IMp3::g_tables.huff[13].tree;
    // A second call returns 1 and keeps the same table addresses.
    EXPECT_EQ(1, Mp3InitTables());
    EXPECT_EQ(pow43, IMp3::g_tables.pow43);
    EXPECT_EQ(tree, IMp3::g_tables.huff[13].tree);
    // The tables the standard leaves out have no tree.
    EXPECT_EQ(nullptr, IMp3::g_tables.huff[4].tree);
    EXPECT_EQ(nullptr, IMp3::g_tables.huff[14].tree);
}

TEST(Mp3DeathTest, OpenBeforeTheTables) {
    // A death test's child is a fresh process: nothing has built the tables.
    static const uint8_t kData[4] = {};
    // Runs in a fresh process where no test has built the tables; the exit message must name
    // Mp3Decode.cpp.
    EXPECT_EXIT({
        static Mp3Decoder decoder;
        Mp3Open(&decoder, kData, sizeof(kData), nullptr);
    }, testing::ExitedWithCode(1), "Mp3Decode\\.cpp");
}

TEST(Mp3DeathTest, DecodeFrameNullArguments) {
    EXPECT_EXIT({
        Mp3InitTables();
        static Mp3Decoder decoder;
        uint32_t count = 0;
        Mp3DecodeFrame(&decoder, nullptr, &count);
    }, testing::ExitedWithCode(1), "Mp3Decode\\.cpp");
    // Three channels is refused; the message comes from Mp3Tables.cpp.
    EXPECT_EXIT(Mp3FrameBytes(44100, 3, 2), testing::ExitedWithCode(1), "Mp3Tables\\.cpp");
}

// ---- Corrupt streams ----

namespace {

// Decodes until the search fails, with a guard after the output area:
// every result is one the contract allows and nothing is written past
// the count.
void DecodeGuarded(const std::vector<uint8_t>& data) {
    static Mp3Decoder decoder;
    // A stream that does not open has nothing to guard.
    if (!Mp3Open(&decoder, data.data(), uint32_t(data.size()), nullptr))
        return;
    // 64 bytes of 0x5c follow the 4608 offered; any of them changing means a write past count.
    std::vector<uint8_t> buffer(4608 + 64, 0x5c);
    for (uint32_t calls = 0;; ++calls) {
        ASSERT_LT(calls, 20000u);
        uint8_t* p = buffer.data();
        uint32_t count = 4608;
        int result = Mp3DecodeFrame(&decoder, &p, &count);
        ASSERT_TRUE(result == 1 || result == 0 || result == -2) << result;
        for (uint32_t i = 4608; i < buffer.size(); ++i)
            ASSERT_EQ(0x5c, buffer[i]);
        if (result == 1) {
            ASSERT_EQ(buffer.data() + (4608 - count), p);
        }
        // The loop ends only at the decoder's own end; -2 and skipped frames go on, bounded by the
        // 20000-call check.
        if (result == 0 && Mp3AtEnd(&decoder))
            break;
    }
}

// Writes the low count bits of value from the most significant one down, counting bits from the
// top of byte 0; for example, offset 20 with count 9 covers bits 4–7 of byte 2 and 0–4 of byte 3.
void SetBits(std::vector<uint8_t>& data, uint32_t bitOffset, uint32_t count, uint32_t value) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bit = bitOffset + i;
        uint8_t mask = uint8_t(0x80 >> (bit & 7));
        if ((value >> (count - 1 - i)) & 1)
            data[bit >> 3] |= mask;
        else
            data[bit >> 3] &= uint8_t(~mask);
    }
}

}  // namespace

// Fields of the side information that the stream may set to anything.
TEST(Mp3, CorruptSideInformationStaysInBounds) {
    Mp3InitTables();
    const Mp3Fixture& f = Fixture("JointTones");
    std::vector<uint8_t> mp3 = Bytes(f.mp3, f.mp3Size);
    std::vector<uint32_t> offsets = FrameOffsets(mp3);
    ASSERT_GT(offsets.size(), 4u);
    // MPEG-1 joint stereo at 44100 Hz without CRC: the side information
    // starts at byte 4; granule 0 of channel 0 at its bit 20, 59 bits each.
    static const struct { const char* name; uint32_t at, bits, value; } kCases[] = {
        {"main_data_begin 511", 0, 9, 511},
        {"big_values 511", 20 + 12, 9, 511},
        {"region counts past the last band", 20 + 49, 7, 0x7f},
        {"table 4", 20 + 34, 5, 4},
        {"table 14", 20 + 39, 5, 14},
        {"linbits table in every region", 20 + 34, 15, 0x7fff},
        {"part2_3_length 4095", 20, 12, 4095},
        {"window switching with block type 0", 20 + 33, 3, 0x4},
        {"mixed block", 20 + 33, 4, 0xb},
        {"short block, all gains", 20 + 33, 26, 0x2ffffff},
        {"big_values of the last granule", 20 + 3 * 59 + 12, 9, 500},
        {"scalefac_compress 15", 20 + 29, 4, 15},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Frame 0 and frame 2 are altered separately, so both the first frame and one with earlier
        // frames before it are tried.
        for (uint32_t frame : {0u, 2u}) {
            std::vector<uint8_t> data = mp3;
            // The 4 bytes are the frame header, so at counts from the start of the side
            // information.
            SetBits(data, (offsets[frame] + 4) * 8 + c.at, c.bits, c.value);
            DecodeGuarded(data);
        }
    }
    // Free format (bit rate index 0) in one frame and in all of them.
    std::vector<uint8_t> data = mp3;
    // Clearing the high nibble sets the bit rate index to 0, which is free format.
    data[offsets[2] + 2] &= 0x0f;
    DecodeGuarded(data);
    for (uint32_t offset : offsets)
        data[offset + 2] &= 0x0f;
    DecodeGuarded(data);
}

// Random bit flips anywhere in valid files.
TEST(Mp3, RandomBitFlipsStayInBounds) {
    Mp3InitTables();
    uint32_t seed = 12345;
    // A fixed seed, so every run flips the same bits.
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const auto& f : kMp3Fixtures) {
        SCOPED_TRACE(f.name);
        for (uint32_t trial = 0; trial < 12; ++trial) {
            std::vector<uint8_t> data = Bytes(f.mp3, f.mp3Size);
            // Between 1 and 40 flips in each of 12 trials per fixture.
            uint32_t flips = 1 + next() % 40;
            for (uint32_t i = 0; i < flips; ++i) {
                uint32_t bit = next() % (uint32_t(data.size()) * 8);
                // Bits are numbered from the top of each byte, as in SetBits.
                data[bit >> 3] ^= uint8_t(0x80 >> (bit & 7));
            }
            DecodeGuarded(data);
        }
    }
}
