// Targets of the base layer: the compressed stream decoder, the chunked
// container and the command line.
#include "Array.h"
#include "Cmp.h"
#include "Fuzz.h"
#include "Handle.h"
#include "Param.h"
#include "Riff.h"
#include <cstring>
#include <string>

namespace {

// The decoder is given the size the caller's own record names: the input
// starts with it (u32), then a preset length (u16), the preset data and the
// stream. Sizes are capped as an archive entry's are not: the decoder's
// work is what is fuzzed, not the heap.
constexpr uint32_t kCmpMaxDestination = 1u << 20;

void RunDecompress(const uint8_t* data, size_t size) {
    if (size < 6)
        return;
    uint32_t destinationSize;
    memcpy(&destinationSize, data, 4);
    destinationSize %= kCmpMaxDestination + 1;
    uint32_t presetSize = uint32_t(data[4]) | uint32_t(data[5]) << 8;
    data += 6;
    size -= 6;
    if (presetSize > size)
        presetSize = uint32_t(size);
    const uint8_t* preset = data;
    data += presetSize;
    size -= presetSize;
    Array<uint8_t> out;
    out.Resize(destinationSize ? destinationSize : 1);
    CmpDecompress(out.Data(), destinationSize, data, uint32_t(size), presetSize ? preset : nullptr, presetSize);
}

FuzzBytes CmpSeed(const std::string& text, const std::string& preset) {
    std::string compressed(text.size(), '\0');
    uint32_t compressedSize = 0;
    CmpCompress(compressed.data(), &compressedSize, text.data(), uint32_t(text.size()),
                preset.empty() ? nullptr : preset.data(), uint32_t(preset.size()), 0);
    uint32_t n = uint32_t(text.size());
    FuzzBytes out(6 + preset.size() + compressedSize);
    memcpy(out.data(), &n, 4);
    out[4] = uint8_t(preset.size());
    out[5] = uint8_t(preset.size() >> 8);
    if (!preset.empty())
        memcpy(out.data() + 6, preset.data(), preset.size());
    memcpy(out.data() + 6 + preset.size(), compressed.data(), compressedSize);
    return out;
}

void SeedDecompress(std::vector<FuzzBytes>* out) {
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "the quick brown fox jumps over the lazy dog " + std::to_string(i * 37) + "\n";
    out->push_back(CmpSeed(text, ""));
    std::string bytes;
    for (int i = 0; i < 3000; ++i)
        bytes += char((i * i) >> 3);
    out->push_back(CmpSeed(bytes, ""));
    std::string older = text;
    older[100] = 'X';
    older.replace(500, 20, "another twenty bytes");
    out->push_back(CmpSeed(text, older));
}

const FuzzWord kCmpWords[] = {{}};

FuzzRegistration s_decompress({"compress", RunDecompress, SeedDecompress, kCmpWords, 1u << 16, nullptr});

// The container as its readers take it: identified, opened over the
// caller's bytes, and its chunks looked up and released.
void RunRiff(const uint8_t* data, size_t size) {
    if (!RiffIdentify(uint32_t(size), data))
        return;
    HRiff riff = RiffOpen(kRiffBorrowed, uint32_t(size), data);
    if (!riff)
        return;
    for (uint32_t id = 0; id < 8; ++id) {
        uint32_t chunkSize = 0;
        if (RiffFindChunk(riff, id * 0x1000 + (data[size / 2] & 15), &chunkSize))
            RiffReleaseChunk(riff, id * 0x1000 + (data[size / 2] & 15));
    }
    Array<uint8_t> copy;
    RiffWrite(riff, &copy);
    HandleClose(riff);
}

void SeedRiff(std::vector<FuzzBytes>* out) {
    for (uint32_t type : {1u, 2u, 3u, 5u}) {
        HRiff riff = RiffCreate(type);
        for (uint32_t id : {0x1000u, 0x2003u, 0x3007u}) {
            Array<uint8_t>* chunk = RiffBeginChunk(riff, id + type);
            for (uint32_t i = 0; i < 40 + id % 13; ++i)
                chunk->Add(uint8_t(i * type));
            RiffEndChunk(riff, id + type);
        }
        Array<uint8_t> bytes;
        RiffWrite(riff, &bytes);
        HandleClose(riff);
        out->push_back(FuzzBytes(bytes.Data(), bytes.Data() + bytes.Count()));
    }
}

const FuzzWord kRiffWords[] = {FuzzWord::Of("ffvb"), {}};

FuzzRegistration s_riff({"riff", RunRiff, SeedRiff, kRiffWords, 1u << 16, nullptr});

// The client's switches from a command line in UTF-16; "@file" response
// files are read from the disk as the client would.
void RunCommandLine(const uint8_t* data, size_t size) {
    std::wstring text(size / 2, L'\0');
    memcpy(text.data(), data, text.size() * 2);
    ParamParseText(text.c_str());
}

void SeedCommandLine(std::vector<FuzzBytes>* out) {
    for (const wchar_t* line : {L"-windowed -fps 60 -email a@b.c -password \"x y\" -character \"Aren Vale\"",
                                L"/authsrv 127.0.0.1 -port 6112 -nosound -map 12 extra",
                                L"-portaldll C:\\x.dll -noshaders -perf -fps=30"}) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(line);
        out->push_back(FuzzBytes(bytes, bytes + wcslen(line) * 2));
    }
}

const FuzzWord kCommandWords[] = {FuzzWord::Of("-\0"), FuzzWord::Of("/\0"), FuzzWord::Of("\"\0"),
    FuzzWord::Of("@\0"), FuzzWord::Of("=\0"), FuzzWord::Of(" \0"), {}};

FuzzRegistration s_commandLine({"command-line", RunCommandLine, SeedCommandLine, kCommandWords, 4096, nullptr, true});

}  // namespace
