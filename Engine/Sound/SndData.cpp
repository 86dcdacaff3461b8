#include "SndLocal.h"
#include "SndTest.h"
#include "SndDecode.h"
#include "EdError.h"
#include "Str.h"

// Fades until the decode thread runs them, and the tests' records and
// stand-in formats.

namespace {

struct FormatOverride {
    wchar_t name[260];
    SndWaveFormat format;
    uint32_t bytes;
};

Array<FormatOverride> s_formats{8};

// Builds 16-bit PCM with tag 1; for example, 2 channels at 44100 give blockAlign 4 and
// avgBytesPerSec 176400.
SndWaveFormat MakeFormat(uint32_t channels, uint32_t rate) {
    SndWaveFormat f{};
    f.formatTag = 1;
    f.channels = uint16_t(channels);
    f.samplesPerSec = rate;
    f.blockAlign = uint16_t(channels * 2);
    f.avgBytesPerSec = rate * f.blockAlign;
    f.bitsPerSample = 16;
    return f;
}

struct Fade {
    int32_t fromMb;
    uint32_t ms;
};
Array<Fade> s_fades{8};
Array<SndTestPlay> s_plays{16};

}  // namespace

bool SndTestStandInFormat(const wchar_t* name, SndWaveFormat* format, uint32_t* bytes) {
    *format = MakeFormat(1, 22050);
    *bytes = 44100;
    // The default is mono 22050 Hz with 44100 bytes. The walk does not stop at a match, so the
    // last matching override wins. Names match without regard to case.
    for (const FormatOverride& o : s_formats) {
        if (!StrCompareNoCaseW(o.name, name)) {
            *format = o.format;
            *bytes = o.bytes;
        }
    }
    return true;
}

void SndFadeVoice(SndVoice* voice, int32_t fromMb, uint32_t ms) {
    ASSERT(voice && ms);
    s_fades.Add(Fade{fromMb, ms});
    SndDecodeFade(voice, ms, fromMb);
}

void SndFadesClear() { s_fades.Clear(); }

void SndTestSetFormat(const wchar_t* name, uint32_t channels, uint32_t samplesPerSec, uint32_t bytes) {
    FormatOverride o{};
    StrCopyW(o.name, name, 260);
    o.format = MakeFormat(channels, samplesPerSec);
    o.bytes = bytes;
    s_formats.Add(o);
}

uint32_t SndTestFadeCount() { return s_fades.count; }

void SndTestFadeAt(uint32_t index, int32_t* fromMb, uint32_t* ms) {
    *fromMb = s_fades[index].fromMb;
    *ms = s_fades[index].ms;
}

void SndTestRecordPlay(const wchar_t* name, const SndPlayParams* params, HSound handle) {
    // The record is kept in the client too: only the latest plays stay, so
    // that a long session's sounds do not grow it without end.
    if (s_plays.count >= kSndTestMaxPlays)
        s_plays.RemoveRange(0, s_plays.count - kSndTestMaxPlays / 2);
    SndTestPlay p{};
    StrCopyW(p.name, name, 260);
    p.flags = params->flags;
    for (int i = 0; i < 3; ++i)
        p.position[i] = params->position[i];
    p.range = params->range;
    p.handle = handle;
    s_plays.Add(p);
}

void SndTestClearPlays() { s_plays.Clear(); }
uint32_t SndTestPlayCount() { return s_plays.count; }
const SndTestPlay* SndTestPlayAt(uint32_t index) { return index < s_plays.count ? &s_plays[index] : nullptr; }

const SndTestPlay* SndTestFindPlay(const wchar_t* name) {
    // The walk runs from newest to oldest, so the latest play of a name is found. This match is
    // case-sensitive, unlike the format lookup.
    for (uint32_t i = s_plays.count; i-- > 0;) {
        if (!StrCompareW(s_plays[i].name, name))
            return &s_plays[i];
    }
    return nullptr;
}

void SndTestEndSound(HSound sound) {
    CSoundHandle* h = SndHandleOf(sound);
    // This does nothing if the handle no longer resolves or has no sound.
    if (h && h->sound)
        SndSoundDestroy(h->sound);
}
