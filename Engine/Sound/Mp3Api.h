#pragma once
#include <cstdint>

// MPEG-1, MPEG-2 and MPEG-2.5 Layer III streams held whole in memory,
// decoded frame by frame to interleaved 16-bit PCM (left first).

// The output format, laid out as the system's 18-byte WAVEFORMATEX so that
// a device adapter can hand it on unchanged.
#pragma pack(push, 1)
struct Mp3WaveFormat {
    uint16_t formatTag;       // 1, PCM
    uint16_t channels;
    uint32_t samplesPerSec;
    uint32_t avgBytesPerSec;  // rate x channels x 2
    uint16_t blockAlign;      // channels x 2
    uint16_t bitsPerSample;   // 16
    uint16_t extraSize;       // 0
};
#pragma pack(pop)
static_assert(sizeof(Mp3WaveFormat) == 18);

namespace IMp3 {

// Side information of one granule of one channel, as the frame gives it.
struct Granule {
    uint16_t part2_3_length;
    uint16_t big_values;
    uint16_t global_gain;
    uint16_t scalefac_compress;
    uint8_t window_switching_flag;
    uint8_t block_type;
    uint8_t mixed_block_flag;
    uint8_t table_select[3];
    uint8_t subblock_gain[3];
    uint8_t region0_count;
    uint8_t region1_count;
    uint8_t preflag;
    uint8_t scalefac_scale;
    uint8_t count1table_select;
};

// Scale factors of one channel: 22 long bands, or 13 short bands x 3 windows
// (the long bands of a mixed block share the long row).
struct ScaleFactors {
    uint8_t l[22];
    uint8_t s[13][3];
};

struct Header {
    uint8_t mpeg25;  // 1 for MPEG-2.5
    uint8_t version;  // 1 for MPEG-1, 0 for MPEG-2 and 2.5
    uint8_t layer;  // 3 for Layer III (the header's code 1)
    uint8_t protection;  // 0 when a CRC follows the header
    uint8_t bitrateIndex;
    uint8_t rateIndex;
    uint8_t padding;
    uint8_t privateBit;
    uint8_t mode;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
    uint8_t modeExtension;
    uint8_t copyright;  // header bit 28
    uint8_t original;  // header bit 29
    uint8_t emphasis;
};

}  // namespace IMp3

// The decoder's whole state, held by the caller (inline, no resources of
// its own: it is dropped with its owner). Mp3Open fills it; only the
// decoder reads or writes its fields.
struct Mp3Decoder {
    // Synthesis: the last 16 time slots of matrixed subband samples per
    // channel, as a ring of 1024 values stepped down by 64 per slot, held
    // twice over so that the window reads it without wrapping.
    float synth[2][2048];
    uint32_t synthOffset[2];

    // The stream.
    const uint8_t* data;
    uint32_t size;
    uint32_t readPos;
    uint32_t streamPos;

    // Bit reservoir.
    uint8_t mainData[8192];
    uint32_t mainFill;
    uint32_t mainBitPos;

    // Header, CRC and side information bytes of the current frame.
    uint8_t headerBytes[4 + 2 + 32];
    uint32_t headerBitPos;

    // One frame of PCM.
    int16_t pcm[1152 * 2];
    uint32_t pcmBytes;
    uint32_t pcmDelivered;

    IMp3::Header header;
    IMp3::Header reference;
    uint8_t referenceSet;

    // Side information.
    uint16_t main_data_begin;
    uint8_t scfsi[2][4];
    IMp3::Granule granule[2][2];
    IMp3::ScaleFactors scale[2];
    uint8_t isMax[2][22 + 13 * 3];  // MPEG-2 intensity: the illegal position per band
    float overlap[2][32][18];
    uint32_t nonzero[2];

    // Frame parameters.
    uint32_t bitrate;  // bits per second, 0 for free format
    uint32_t rate;
    uint32_t frameBytes;  // without the padding byte
    uint32_t mainDataBytes;
    uint32_t channels;
    uint32_t granules;
    uint32_t sideInfoBytes;

    int32_t nextSearch;  // 0 right after Mp3Open, -1: go on at streamPos
    uint8_t ended;  // no whole frame follows: every later search fails at once
};

// Builds the tables once; later calls return at once. Runs before any
// decoder is opened (the decode thread's start-up). Returns 1.
int Mp3InitTables();

// Zero-fills the decoder and finds the first frame from offset 0; 0 when
// there is none within reach. The first Mp3DecodeFrame decodes that same
// frame, or the one after it when that is the encoder's information frame
// ("Xing" or "Info"), which holds no audio. An ID3v1 tag (the last 128
// bytes, starting "TAG") is not part of the stream. format, when not null,
// receives the output format.
int Mp3Open(Mp3Decoder* decoder, const void* data, uint32_t size, Mp3WaveFormat* format);

// Decodes the next frame to *output. 1: PCM copied, *output advanced and
// *count lowered by its size; 0: no frame left, or this frame gave no PCM
// (its main data lies before the stream), as Mp3AtEnd tells; -2: the PCM
// needs more than *count bytes (nothing is copied and the frame's PCM is
// lost).
int Mp3DecodeFrame(Mp3Decoder* decoder, uint8_t** output, uint32_t* count);

// True once no whole frame follows: the search found no further frame
// within reach, or the next one runs past the end of the data (a cut last
// frame is not decoded). Whatever follows the last whole frame (a tag,
// padding, a cut frame) thus ends the stream. After a 0 from
// Mp3DecodeFrame, false means that only that frame gave no PCM.
bool Mp3AtEnd(const Mp3Decoder* decoder);

// Bytes of PCM that one frame gives: callers size their output with it.
uint32_t Mp3FrameBytes(uint32_t rate, uint32_t channels, uint32_t bytesPerSample);
