// Targets of what the client reads from its disk and its content: the
// archive (open, repair, every stream read and a commit over the damaged
// file), MP3 frames, glyph records, whole font range files and
// material-effect files.
#include "Amet.h"
#include "AmetFileWriter.h"
#include "Crc.h"
#include "ExeArchive.h"
#include "FntRle.h"
#include "Fuzz.h"
#include "GrFont.h"
#include "Handle.h"
#include "EvtLocal.h"
#include "ExeTime.h"
#include "Mp3Api.h"
#include "Prop.h"
#include "SndApi.h"
#include "SndScript.h"
#include "SndScriptWriter.h"
#include "SndTest.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>

namespace {

// ---- The archive ----

// The file layer's side in memory: writes land in the image at once,
// flushes and notifications complete when pumped, as a worker would
// complete them after the caller left the file lock.
struct MemoryDisk {
    FuzzBytes image;
    std::deque<uint32_t> completions;
    ExeArchiveObject* archive = nullptr;

    static MemoryDisk* Of(void* owner) { return static_cast<MemoryDisk*>(owner); }
    void Apply(uint64_t offset, const void* bytes, uint32_t size) {
        // A table past the end of a fuzzed file could name any offset: the
        // image grows only as far as a real file would be let grow here.
        if (offset > (64u << 20) || size > (64u << 20))
            return;
        if (image.size() < offset + size)
            image.resize(size_t(offset + size));
        memcpy(image.data() + offset, bytes, size);
    }
    ExeArchiveCallbacks Callbacks() {
        ExeArchiveCallbacks c{};
        c.owner = this;
        c.read = [](void* o, uint64_t offset, uint32_t size, void* destination) {
            auto* out = static_cast<FuzzBytes*>(destination);
            out->assign(std::min<uint32_t>(size, 64u << 20), 0);
            MemoryDisk* d = Of(o);
            for (uint32_t i = 0; i < out->size() && offset + i < d->image.size(); ++i)
                (*out)[i] = d->image[size_t(offset + i)];
            return true;
        };
        c.readSync = [](void* o, uint64_t offset, void* bytes, uint32_t size) {
            MemoryDisk* d = Of(o);
            if (offset >= d->image.size())
                return 0u;
            uint32_t n = uint32_t(std::min<uint64_t>(size, d->image.size() - offset));
            memcpy(bytes, d->image.data() + offset, n);
            return n;
        };
        c.flush = [](void* o) {
            Of(o)->completions.push_back(0);
            return true;
        };
        c.notify = [](void* o) {
            Of(o)->completions.push_back(2);
            return true;
        };
        c.write = [](void* o, uint64_t offset, const void* bytes, uint32_t size) {
            Of(o)->Apply(offset, bytes, size);
            return true;
        };
        c.writeSync = c.write;
        return c;
    }
    void Pump() {
        while (!completions.empty()) {
            uint32_t kind = completions.front();
            completions.pop_front();
            ExeArchiveIoComplete(archive, kind, true);
        }
    }
};

// The archive opened over a damaged file as the client opens "Vt.dat"
// (repairing what it can, never making a new one here), every stream read
// back, one written and committed.
void RunArchive(const uint8_t* data, size_t size) {
    MemoryDisk disk;
    disk.image.assign(data, data + size);
    disk.archive = ExeArchiveOpen(false, disk.Callbacks(), size, nullptr, nullptr);
    if (!disk.archive)
        return;
    Array<ExeArchiveStreamRecord> records;
    ExeArchiveEnumerate(disk.archive, &records);
    for (uint32_t i = 0; i < records.Count() && i < 64; ++i) {
        const ExeArchiveStreamRecord& r = records[i];
        uint32_t entry = ExeArchiveFind(disk.archive, r.lowestId, r.stream);
        if (!entry)
            continue;
        uint32_t streamSize = 0, trailer = 0;
        ExeArchiveGetInfo(disk.archive, r.lowestId, r.stream, &streamSize, &trailer);
        FuzzBytes bytes;
        uint32_t crc = 0;
        if (ExeArchiveRead(disk.archive, entry, &bytes, &crc))
            CrcCompute(0, bytes.data(), uint32_t(bytes.size()));
        uint32_t lowest = 0, highest = 0;
        ExeArchiveGetIdRange(disk.archive, r.lowestId, &lowest, &highest);
    }
    static const uint8_t kNew[40] = {1, 2, 3};
    ExeArchiveWrite(disk.archive, 0x7777, 0, kNew, sizeof(kNew), 0);
    if (records.Count())
        ExeArchiveDelete(disk.archive, records[0].lowestId);
    ExeArchiveSetAutoCommit(disk.archive, true);
    disk.Pump();
    ExeArchiveClose(disk.archive);
}

void SeedArchive(std::vector<FuzzBytes>* out) {
    for (uint32_t files : {1u, 5u}) {
        MemoryDisk disk;
        disk.archive = ExeArchiveOpen(true, disk.Callbacks(), 0, nullptr, nullptr);
        if (!disk.archive)
            continue;
        for (uint32_t i = 0; i < files; ++i) {
            FuzzBytes bytes(100 + i * 300, uint8_t(i * 17));
            ExeArchiveWrite(disk.archive, 0x100 + i, uint8_t(i % 2), bytes.data(), uint32_t(bytes.size()), i % 2);
        }
        if (files > 1)
            ExeArchiveAlias(disk.archive, 0x900, 0x101);
        ExeArchiveSetAutoCommit(disk.archive, true);
        disk.Pump();
        uint64_t end = ExeArchiveClose(disk.archive);
        disk.image.resize(size_t(end));
        out->push_back(disk.image);
    }
}

const FuzzWord kNoWords[] = {{}};

FuzzRegistration s_archive({"archive", RunArchive, SeedArchive, kNoWords, 1u << 16, nullptr});

// ---- MP3 ----

void SetUpMp3() {
    Mp3InitTables();
}

// The decode thread's loop over one sound's bytes, into a buffer of a few
// frames as the sound cache sizes it.
void RunMp3(const uint8_t* data, size_t size) {
    auto* decoder = new Mp3Decoder;
    Mp3WaveFormat format;
    if (Mp3Open(decoder, data, uint32_t(size), &format)) {
        static uint8_t pcm[4 * 1152 * 2 * 2];
        for (uint32_t frames = 0; frames < 200 && !Mp3AtEnd(decoder); ++frames) {
            uint8_t* output = pcm;
            uint32_t count = sizeof(pcm);
            if (Mp3DecodeFrame(decoder, &output, &count) == -2)
                break;
        }
    }
    delete decoder;
}

// Frames of silence, MPEG-1 and MPEG-2, mono and stereo: the side
// information all zero, the main data empty.
void SeedMp3(std::vector<FuzzBytes>* out) {
    struct Header {
        uint8_t b1, b2, b3;
        uint32_t bytes;
    };
    for (Header h : {Header{0xFB, 0x90, 0x00, 417}, Header{0xFB, 0x90, 0xC0, 417}, Header{0xF3, 0x40, 0x00, 104},
                     Header{0xFB, 0x50, 0x40, 208}}) {
        FuzzBytes file;
        for (int frame = 0; frame < 3; ++frame) {
            FuzzBytes f(h.bytes, 0);
            f[0] = 0xFF;
            f[1] = h.b1;
            f[2] = h.b2;
            f[3] = h.b3;
            for (size_t i = 40; i < f.size(); ++i)
                f[i] = uint8_t(i * 13);
            file.insert(file.end(), f.begin(), f.end());
        }
        out->push_back(file);
    }
}

const FuzzWord kMp3Words[] = {FuzzWord::Of("\xff\xfb"), FuzzWord::Of("\xff\xf3"), FuzzWord::Of("\xff\xe3"),
    FuzzWord::Of("Xing"), FuzzWord::Of("Info"), FuzzWord::Of("TAG"), FuzzWord::Of("ID3"), {}};

FuzzRegistration s_mp3({"mp3", RunMp3, SeedMp3, kMp3Words, 1u << 15, SetUpMp3});

// ---- Glyph records ----

// A block of glyph records read record after record, as the font layer
// measures and draws them: by runs, by pixels and skipped.
void RunGlyphs(const uint8_t* data, size_t size) {
    const uint8_t* limit = data + size;
    const uint8_t* at = data;
    for (uint32_t glyph = 0; glyph < 256 && at < limit; ++glyph) {
        uint32_t length = FntRleRecordLength(at, limit);
        FntRle reader;
        if (FntRleOpen(&reader, at, limit)) {
            uint8_t coverage = 0;
            uint32_t run = 0;
            switch (glyph % 3) {
            case 0:
                while (FntRleNextRun(&reader, &coverage, &run)) {
                }
                break;
            case 1:
                while (FntRleNextPixel(&reader, &coverage)) {
                }
                break;
            default:
                FntRleSkip(&reader, 3);
                FntRleSkip(&reader, 0xFFFFFFFF);
                break;
            }
            if (!reader.bad && FntRleEnd(&reader) > limit)
                FuzzReportFinding("crash", "a glyph record ended past its bound");
        }
        if (!length)
            break;
        at += length;
    }
}

void SeedGlyphs(std::vector<FuzzBytes>* out) {
    const FntRleBuiltin& builtin = FntRleGetBuiltin();
    const uint8_t* at = builtin.data;
    const uint8_t* end = builtin.data + builtin.bytes;
    // Blocks of a few glyphs each from the built-in font.
    while (at < end) {
        const uint8_t* start = at;
        for (int i = 0; i < 6 && at < end; ++i) {
            uint32_t length = FntRleRecordLength(at, end);
            if (!length) {
                at = end;
                break;
            }
            at += length;
        }
        out->push_back(FuzzBytes(start, at));
        if (out->size() > 24)
            break;
    }
}

FuzzRegistration s_glyphs({"glyph-records", RunGlyphs, SeedGlyphs, kNoWords, 4096, nullptr});

// ---- Font range files ----

std::wstring s_rangePath;
constexpr uint16_t kRangeFirst = 0x100;

void SetUpFontRange() { s_rangePath = FuzzScratchFile(L"font-range", L"fnt"); }

// The first byte tells how many codes the range holds (its low seven bits
// n: 2n + 1 codes from 0x100) and, in its top bit, whether the font derives its thresholds too;
// the rest is the range file on the disk. A text of every code of the range,
// with letters of the built-in range between them, is measured: the first
// glyph asked for reads the whole file, record after record, and the font
// is analysed from its glyphs. Then the idle ranges are let go.
void RunFontRange(const uint8_t* data, size_t size) {
    const uint32_t head = FuzzTakeByte(&data, &size);
    const uint16_t codes = uint16_t((head & 0x7F) * 2 + 1);
    if (FILE* f = _wfopen(s_rangePath.c_str(), L"wb")) {
        fwrite(data, 1, size, f);
        fclose(f);
    }
    HGrFont font = GrFontCreate(head >> 7, {24, 21});
    GrFontAddRange(font, kRangeFirst, uint16_t(kRangeFirst + codes), s_rangePath.c_str());
    std::wstring text;
    for (uint16_t n = 0; n < codes; ++n) {
        text += wchar_t(kRangeFirst + n);
        if (n % 8 == 7)
            text += L"Ay ";
    }
    uint32_t count = 0;
    float width = 0;
    GrFontMeasure(font, text.c_str(), uint32_t(text.size()), 1e6f, 21.0f, kGrFontBold, &count, &width);
    GrFontGetMetrics(font);
    HandleClose(font);
    GrFontReleaseIdleRanges();
}

// Range files of the built-in font's records, a few codes each, with the
// first byte telling their count.
void SeedFontRange(std::vector<FuzzBytes>* out) {
    const FntRleBuiltin& builtin = FntRleGetBuiltin();
    const uint8_t* at = builtin.data;
    const uint8_t* end = builtin.data + builtin.bytes;
    for (uint32_t records : {1u, 5u, 17u}) {
        const uint8_t* start = at;
        for (uint32_t i = 0; i < records && at < end; ++i) {
            const uint32_t length = FntRleRecordLength(at, end);
            if (!length)
                break;
            at += length;
        }
        FuzzBytes bytes = {uint8_t((records - 1) / 2 | (records == 5 ? 0x80 : 0))};
        bytes.insert(bytes.end(), start, at);
        out->push_back(bytes);
    }
}

// The file is written and read back on the disk for each input: the tests' run takes
// a few hundred.
FuzzRegistration s_fontRange({"font-range", RunFontRange, SeedFontRange, kNoWords, 1u << 14, SetUpFontRange, false,
                             300});

// ---- Material effect files ----

// A material-effect file as the model layer takes one: checked whole, then
// its codes translated in place.
void RunAmet(const uint8_t* data, size_t size) {
    if (!AmetCheck(data, uint32_t(size)))
        return;
    FuzzBytes copy(data, data + size);
    AmetTranslateCodes(reinterpret_cast<AmetHeader*>(copy.data()), uint32_t(copy.size()));
}

void SeedAmet(std::vector<FuzzBytes>* out) {
    for (bool byId : {false, true}) {
        AmetFile file;
        file.byId = byId;
        AmetEffect effect;
        effect.key = 3;
        effect.stages = {{1, 1, 0, 0, 0}, {14, 0, 0, 2, -1}, {2, 2, 0, 0, 1}};
        file.effects = {effect, {7, 1, {{4, 1, 1, 0, 0}}}};
        AmetEntry entry;
        entry.textures = {{1, 0}, {2, 1}};
        entry.params = {{0, 3, 0}, {1, 4, 0}};
        if (byId) {
            file.materialIds = {0x10, 0x20};
            entry.materialId = 0x10;
        } else {
            file.materialNames = {L"metal", L"stone"};
            entry.materialName = L"metal";
        }
        file.entries = {{entry, AmetEntry{}}, {AmetEntry{}, entry}};
        file.constNames = {"gloss", "tint"};
        file.constValues = {{1, 0.5f, 0.25f, 1}};
        file.textureIds = {0x500, 0x501};
        file.textureNames = {L"a.dds", L"b.dds"};
        file.colours = {0xFF808080, 0x40102030};
        out->push_back(FuzzFromString(AmetWrite(file)));
    }
}

const FuzzWord kAmetWords[] = {FuzzWord::Of("AMET"), FuzzWord::Of("AMAT"), {}};

FuzzRegistration s_amet({"amet", RunAmet, SeedAmet, kAmetWords, 1u << 15, nullptr});

// ---- Sound scripts ----

// The sound front end on the fuzzer's own clock, with the mute device and
// stand-in sound data: scripts play without files or a sound card.
uint32_t s_soundMs = 0x1000;
const ExeTimeSource kSoundClock = {
    [] { return s_soundMs; },
    [] { return uint64_t(s_soundMs); },
    [] { return uint64_t(1000); },
    [] { return uint64_t(0x01D0000012345678); },
};

void SetUpSoundScript() {
    ExeTimeSetSource(&kSoundClock);
    SndTestSetStandInData(true);
    SndSetDeviceChoice(kSndDeviceMute);
    SndInit(1);
    SndUpdate();
}

// A compiled script as a scripted sound runs it: its code made from the
// container, one context run turn after turn on the sound clock (its
// variables set, its signals polled) until it ends, then stopped.
void RunSoundScript(const uint8_t* data, size_t size) {
    if (RiffIdentify(uint32_t(size), data) != 8)
        return;
    // Scripts draw random numbers: each input draws the same ones on every
    // run, as the leak check's second run needs.
    SndScriptSeedRandom(1);
    HRiff riff = RiffOpen(0, uint32_t(size), data);
    if (!riff)
        return;
    HSndScriptCode code = SndScriptCodeCreate(L"C:\\snd\\fuzz.snd", riff);
    HandleClose(riff);
    if (!code)
        return;
    const float at[3] = {1, 2, 3};
    HSndScriptContext context = SndScriptContextCreate(code, at, 50.0f, 0);
    if (context) {
        SndScriptSetVar(context, 1, 7);
        for (uint32_t turn = 0; turn < 64; ++turn) {
            uint32_t wait = SndScriptRun(context);
            SndScriptPollSignal(context);
            if (!wait)
                break;
            s_soundMs += wait < 10000 ? wait : 10000;
            SndUpdate();
        }
        SndScriptStop(context, 0);
        HandleClose(context);
    }
    HandleClose(code);
    SndUpdate();
    SndTestClearPlays();
}

void SeedSoundScript(std::vector<FuzzBytes>* out) {
    SndScriptWriter a;
    a.String(L"a.wav").String(L"b.wav").Play(0).Wait(100).Play(1).Signal(3).Wait(50).Op(10);
    out->push_back(a.Bytes());
    SndScriptWriter loop;
    loop.String(L"loop.wav");
    uint16_t top = loop.Here();
    loop.Play(0).Wait(200).Local(4, 0).Jump(20, top).Op(10);
    out->push_back(loop.Bytes());
    // Global variables of new ids on every turn, counted on in a global
    // variable of their own, so that each run makes ids the last did not.
    SndScriptWriter counter;
    counter.String(L"a.wav");
    uint16_t turn = counter.Here();
    for (int i = 0; i < 30; ++i) {
        counter.Push(1000).Op(47).Push(1).Op(4).Local(1, 0).Push(1000).Op(46);
        counter.Push(1).Local(0, 0).Push(0x10000000).Op(4).Op(46);
    }
    counter.Wait(1).Jump(9, turn);
    out->push_back(counter.Bytes());
}

const FuzzWord kSoundWords[] = {FuzzWord::Of("ffvb\x08"), {}};

FuzzRegistration s_soundScript({"sound-script", RunSoundScript, SeedSoundScript, kSoundWords, 8192,
                                SetUpSoundScript});

// ---- Event playback ----

// A recorded event log as the playback reads it: the header checked, the
// records fed in blocks (a record may straddle two reads; the rest is
// offered again with the next block), then each record dispatched to the
// context, unpaced.
void RunPlayback(const uint8_t* data, size_t size) {
    uint32_t buildId = 0;
    EvtRecParseHeader(data, uint32_t(size), &buildId);
    // The property set of a main context, every slot made (the context
    // record and its clock among them), as a playback context has.
    PropContext* props = PropContextCreate(kPropInteractive);
    ExeThreadSetSlots(props);
    auto* context = static_cast<EvtContext*>(PropGet(kPropSlotEventContext));
    context->flags = kEvtCtxMain | kEvtCtxPlayback | kEvtCtxUnpaced;

    uint32_t block = 1 + FuzzTakeByte(&data, &size) * 5;
    FuzzBytes pending;
    size_t at = 0;
    bool open = true;
    while (open && at < size) {
        size_t n = std::min<size_t>(block, size - at);
        pending.insert(pending.end(), data + at, data + at + n);
        at += n;
        uint32_t length = uint32_t(pending.size());
        open = EvtPlaybackFeed(context, pending.data(), &length) != 0;
        pending.erase(pending.begin(), pending.begin() + length);
    }
    EvtQueueReader reader;
    EvtQueueReaderAttach(&reader, &context->playback);
    const void* payload;
    uint32_t kind, recordSize;
    bool external;
    for (uint32_t n = 0; n < 256 && EvtQueueReaderNext(&reader, &payload, &kind, &recordSize, &external); ++n)
        EvtPlaybackDispatch(context, kind, recordSize, payload, external);
    EvtQueueReaderClose(&reader);

    ExeThreadSetSlots(nullptr);
    PropContextDestroy(props);
}

void SeedPlayback(std::vector<FuzzBytes>* out) {
    // A time step, a posted event with its payload, a shutdown.
    FuzzBytes records = {7, 0x81, 5, 0, 0, 0, 35, 14, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 'h', 'i', 25, 1, 2, 6};
    out->push_back(records);
    FuzzBytes steps = {1};
    for (uint32_t i = 0; i < 20; ++i) {
        FuzzBytes step = {0x81, uint8_t(i * 3), 0, 0, 0};
        steps.insert(steps.end(), step.begin(), step.end());
    }
    out->push_back(steps);
}

FuzzRegistration s_playback({"event-playback", RunPlayback, SeedPlayback, kNoWords, 4096, nullptr});

}  // namespace
