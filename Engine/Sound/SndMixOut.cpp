/*
 * Runs the mixer's output threads and opens or closes the output device a system asked for.
 * SndMixOutputOpen picks one of three kinds: the null output, DirectSound, or the wave output. It
 * opens the device, then starts a time-critical thread that keeps calling SndMixRender on the
 * system as the device consumes audio. DirectSound writes into a looping buffer up to the play
 * cursor. The wave output refills each queued block as it comes back. The clocked null output
 * mixes as many frames as the system clock says are due. SndMixOutputClose must stop that thread
 * before the device is torn down, because the thread reads the device's buffer and blocks.
 */
#include "SndMixLocal.h"
#include "Log.h"
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <cstring>

// The mixer's outputs. Each one owns a thread that asks the mixer for
// blocks as the output takes them: DirectSound through a looping secondary
// buffer whose play cursor paces the thread, the multimedia wave output
// through a ring of queued blocks, and the null output (tests only) either
// against the system clock or not at all (the test steps it). Both system
// libraries are loaded at run time, so a machine without them still runs.

enum class OutKind { Null, DirectSound, WaveOut };

struct MixOutput {
    // Chooses which open and close routines apply; a Null output has no device to release.
    OutKind kind = OutKind::Null;
    SndMixSystem* system = nullptr;
    HANDLE thread = nullptr;
    // Manual-reset event; once set, every wait in the thread sees it and the loop ends.
    HANDLE stop = nullptr;
    // DirectSound.
    HMODULE dsound = nullptr;
    IDirectSound8* ds = nullptr;
    IDirectSoundBuffer* buffer = nullptr;
    // Size of the looping buffer, dspSamples × dspCount × 4 bytes (16,384 for the defaults 1024 ×
    // 4).
    DWORD bufferBytes = 0;
    // Byte offset in the buffer where the next mixed audio goes; it trails the play cursor round
    // the ring.
    DWORD writeAt = 0;
    // Wave output.
    HMODULE winmm = nullptr;
    HWAVEOUT wave = nullptr;
    // Auto-reset event the wave output signals as blocks finish; one signal may stand for several
    // returned blocks.
    HANDLE done = nullptr;
    WAVEHDR* headers = nullptr;
    uint8_t* blocks = nullptr;
    uint32_t blockCount = 0;
    uint32_t blockBytes = 0;
    // Kept after open because the thread and CloseWaveOut call them once the library's other
    // entries are out of scope.
    decltype(&waveOutWrite) write = nullptr;
    decltype(&waveOutReset) reset = nullptr;
    decltype(&waveOutUnprepareHeader) unprepare = nullptr;
    decltype(&waveOutClose) close = nullptr;
};

namespace {

WAVEFORMATEX OutputFormat() {
    WAVEFORMATEX f{};
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = kSndMixOutputRate;
    f.wBitsPerSample = 16;
    // One frame is 2 channels × 2 bytes, so block align is 4 and the byte rate is 176,400 per
    // second.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = kSndMixOutputRate * 4;
    return f;
}

// Mixes into a locked stretch of an output buffer (whole frames).
void RenderBytes(SndMixSystem* system, void* to, DWORD bytes) {
    // Skips a null region or one smaller than a frame; bytes / 4 drops any partial frame.
    if (to && bytes >= 4)
        SndMixRender(system, static_cast<int16_t*>(to), bytes / 4);
}

DWORD WINAPI NullThread(void* arg) {
    auto* o = static_cast<MixOutput*>(arg);
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    uint64_t mixed = 0;
    Array<int16_t> block;
    while (WaitForSingleObject(o->stop, 10) == WAIT_TIMEOUT) {
        QueryPerformanceCounter(&now);
        // Frames due since the thread began: elapsed counter ticks × 44,100 / ticks per second;
        // 0.1 s at a 10 MHz counter gives 1,000,000 × 44,100 / 10,000,000 = 4,410.
        uint64_t due = uint64_t(now.QuadPart - start.QuadPart) * kSndMixOutputRate / uint64_t(frequency.QuadPart);
        while (due > mixed) {
            uint64_t frames = due - mixed;
            // Mixes the backlog in pieces of at most dspSamples frames; 4,410 due with 1,024 per
            // piece gives 1,024 four times and then 314. The samples are not sent anywhere here.
            uint32_t n = frames < o->system->dspSamples ? uint32_t(frames) : o->system->dspSamples;
            block.Make(n * 2);
            SndMixRender(o->system, block.Data(), n);
            mixed += n;
        }
    }
    return 0;
}

DWORD WINAPI DirectSoundThread(void* arg) {
    auto* o = static_cast<MixOutput*>(arg);
    // Wakes about twice per block: 1,024 frames last 23 ms, so the period is 11 ms; a tiny block
    // that rounds to 0 still waits 1 ms.
    DWORD period = o->system->dspSamples * 1000 / kSndMixOutputRate / 2;
    while (WaitForSingleObject(o->stop, period ? period : 1) == WAIT_TIMEOUT) {
        DWORD play = 0, write = 0;
        if (FAILED(o->buffer->GetCurrentPosition(&play, &write)))
            continue;
        // Bytes from writeAt up to the play cursor, wrapping round the ring; writeAt 12,000 and
        // play 2,000 in 16,384 bytes gives 6,384.
        DWORD bytes = (play + o->bufferBytes - o->writeAt) % o->bufferBytes;
        // Rounds down to whole frames so writeAt stays frame-aligned.
        bytes &= ~DWORD(3);
        if (!bytes)
            continue;
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        HRESULT hr = o->buffer->Lock(o->writeAt, bytes, &p1, &n1, &p2, &n2, 0);
        // A lost buffer is restored and left for the next wake; writeAt is unchanged, so that
        // stretch is mixed again then.
        if (hr == DSERR_BUFFERLOST) {
            o->buffer->Restore();
            continue;
        }
        if (FAILED(hr))
            continue;
        // The locked range may wrap, so each of the two regions is mixed in turn, in order.
        RenderBytes(o->system, p1, n1);
        RenderBytes(o->system, p2, n2);
        o->buffer->Unlock(p1, n1, p2, n2);
        o->writeAt = (o->writeAt + bytes) % o->bufferBytes;
    }
    return 0;
}

DWORD WINAPI WaveOutThread(void* arg) {
    auto* o = static_cast<MixOutput*>(arg);
    HANDLE waits[2] = {o->stop, o->done};
    while (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        for (uint32_t i = 0; i < o->blockCount; ++i) {
            WAVEHDR* h = &o->headers[i];
            if (!(h->dwFlags & WHDR_DONE))
                continue;
            // Clearing the flag first keeps the next scan from refilling this block before the
            // device returns it again.
            h->dwFlags &= ~DWORD(WHDR_DONE);
            RenderBytes(o->system, h->lpData, h->dwBufferLength);
            o->write(o->wave, h, sizeof(WAVEHDR));
        }
    }
    return 0;
}

void CloseDirectSound(MixOutput* o) {
    if (o->buffer) {
        o->buffer->Stop();
        o->buffer->Release();
    }
    if (o->ds)
        o->ds->Release();
    if (o->dsound)
        FreeLibrary(o->dsound);
    o->buffer = nullptr;
    o->ds = nullptr;
    o->dsound = nullptr;
}

bool OpenDirectSound(MixOutput* o) {
    o->dsound = LoadLibraryA("dsound.dll");
    auto create = o->dsound ? reinterpret_cast<decltype(&DirectSoundCreate8)>(
                                  reinterpret_cast<void*>(GetProcAddress(o->dsound, "DirectSoundCreate8")))
                            : nullptr;
    if (!create) {
        CloseDirectSound(o);
        return false;
    }
    // A failed create may leave garbage in ds, so ds is cleared before CloseDirectSound, which
    // releases whatever is set.
    HRESULT hr = create(nullptr, &o->ds, nullptr);
    if (FAILED(hr)) {
        LogPrintfA(0, "Mixer: DirectSound output failed %#x", unsigned(hr));
        o->ds = nullptr;
        CloseDirectSound(o);
        return false;
    }
    // Uses the desktop window for the cooperative level; the window passed to Init is not used
    // here.
    o->ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_NORMAL);
    WAVEFORMATEX format = OutputFormat();
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    // GETCURRENTPOSITION2 gives the play cursor the thread paces by; GLOBALFOCUS keeps sound
    // playing when another application has focus.
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = o->system->dspSamples * o->system->dspCount * 4;
    desc.lpwfxFormat = &format;
    hr = o->ds->CreateSoundBuffer(&desc, &o->buffer, nullptr);
    if (FAILED(hr)) {
        LogPrintfA(0, "Mixer: DirectSound output buffer failed %#x", unsigned(hr));
        o->buffer = nullptr;
        CloseDirectSound(o);
        return false;
    }
    o->bufferBytes = desc.dwBufferBytes;
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // Silences the whole buffer before looping playback starts, so the ring plays quiet until the
    // thread first fills it.
    if (SUCCEEDED(o->buffer->Lock(0, o->bufferBytes, &p1, &n1, &p2, &n2, 0))) {
        memset(p1, 0, n1);
        o->buffer->Unlock(p1, n1, p2, n2);
    }
    // The thread's first pass fills from the start of the buffer up to wherever the play cursor
    // has reached.
    o->writeAt = 0;
    if (FAILED(o->buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        CloseDirectSound(o);
        return false;
    }
    return true;
}

void CloseWaveOut(MixOutput* o) {
    if (o->wave) {
        // Reset hands every queued block back, so each can be unprepared before the device closes.
        o->reset(o->wave);
        for (uint32_t i = 0; i < o->blockCount; ++i)
            if (o->headers[i].dwFlags & WHDR_PREPARED)
                o->unprepare(o->wave, &o->headers[i], sizeof(WAVEHDR));
        o->close(o->wave);
    }
    if (o->done)
        CloseHandle(o->done);
    delete[] o->headers;
    delete[] o->blocks;
    if (o->winmm)
        FreeLibrary(o->winmm);
    // Clearing every field makes a later close, or the failure paths in OpenWaveOut, touch nothing
    // already freed.
    o->wave = nullptr;
    o->done = nullptr;
    o->headers = nullptr;
    o->blocks = nullptr;
    o->winmm = nullptr;
}

template <class F>
F Entry(HMODULE module, const char* name) {
    // Goes through void* to turn the FARPROC into the caller's typed function pointer.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

bool OpenWaveOut(MixOutput* o) {
    o->winmm = LoadLibraryA("winmm.dll");
    if (!o->winmm)
        return false;
    auto count = Entry<decltype(&waveOutGetNumDevs)>(o->winmm, "waveOutGetNumDevs");
    auto open = Entry<decltype(&waveOutOpen)>(o->winmm, "waveOutOpen");
    auto prepare = Entry<decltype(&waveOutPrepareHeader)>(o->winmm, "waveOutPrepareHeader");
    o->write = Entry<decltype(&waveOutWrite)>(o->winmm, "waveOutWrite");
    o->reset = Entry<decltype(&waveOutReset)>(o->winmm, "waveOutReset");
    o->unprepare = Entry<decltype(&waveOutUnprepareHeader)>(o->winmm, "waveOutUnprepareHeader");
    o->close = Entry<decltype(&waveOutClose)>(o->winmm, "waveOutClose");
    // Fails when any entry is missing or no wave device exists; wave is still null, so
    // CloseWaveOut calls none of the entries.
    if (!count || !open || !prepare || !o->write || !o->reset || !o->unprepare || !o->close || !count()) {
        CloseWaveOut(o);
        return false;
    }
    o->done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    WAVEFORMATEX format = OutputFormat();
    // WAVE_MAPPER lets the system pick the device; CALLBACK_EVENT makes each finished block signal
    // done.
    MMRESULT r = open(&o->wave, WAVE_MAPPER, &format, reinterpret_cast<DWORD_PTR>(o->done), 0, CALLBACK_EVENT);
    if (r != MMSYSERR_NOERROR) {
        LogPrintfA(0, "Mixer: wave output failed %u", unsigned(r));
        o->wave = nullptr;
        CloseWaveOut(o);
        return false;
    }
    o->blockCount = o->system->dspCount;
    o->blockBytes = o->system->dspSamples * 4;
    o->headers = new WAVEHDR[o->blockCount]{};
    // Zero-filled, so the blocks queued below play as silence.
    o->blocks = new uint8_t[size_t(o->blockCount) * o->blockBytes]();
    for (uint32_t i = 0; i < o->blockCount; ++i) {
        WAVEHDR* h = &o->headers[i];
        h->lpData = reinterpret_cast<LPSTR>(o->blocks + size_t(i) * o->blockBytes);
        h->dwBufferLength = o->blockBytes;
        if (prepare(o->wave, h, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
            CloseWaveOut(o);
            return false;
        }
        // The first round goes out as silence; the thread fills each block
        // as it comes back.
        h->dwFlags &= ~DWORD(WHDR_DONE);
        // Every block is queued at open, so the device starts with dspCount blocks of latency
        // before the thread's first refill.
        o->write(o->wave, h, sizeof(WAVEHDR));
    }
    return true;
}

BOOL CALLBACK AddDriver(GUID*, const char* description, const char*, void* context) {
    auto* drivers = static_cast<Array<SndMixTestDriver>*>(context);
    SndMixTestDriver d{};
    // d is zero-initialized and at most 63 bytes are copied, so the name always ends in a
    // terminator.
    strncpy(d.name, description ? description : "", sizeof(d.name) - 1);
    // The mix is ours: every driver takes 16-bit stereo at any rate the
    // mixer resamples to, and none mixes in hardware for us.
    d.caps = 0;
    d.minFrequency = 100;
    d.maxFrequency = 200000;
    d.speakerMode = kSndMixSpeakerStereo;
    drivers->Add(d);
    // Returning false stops the enumeration, so at most 32 drivers are listed.
    return drivers->Count() < 32;
}

}  // namespace

void SndMixListDrivers(Array<SndMixTestDriver>* drivers) {
    HMODULE dsound = LoadLibraryA("dsound.dll");
    if (!dsound)
        return;
    auto enumerate = Entry<decltype(&DirectSoundEnumerateA)>(dsound, "DirectSoundEnumerateA");
    // DirectSound enumerates the primary driver first, which gives the "Primary Sound Driver"
    // order the mixer reports.
    if (enumerate)
        enumerate(AddDriver, drivers);
    FreeLibrary(dsound);
}

bool SndMixOutputOpen(SndMixSystem* system) {
    auto* o = new MixOutput;
    o->system = system;
    LPTHREAD_START_ROUTINE proc = nullptr;
    if (system->nullOutput) {
        o->kind = OutKind::Null;
        // A stepped null output gets no thread; it mixes only when the test calls SndMixTestStep.
        if (system->nullClocked)
            proc = NullThread;
    } else if (system->output == kSndMixOutputWinMm) {
        o->kind = OutKind::WaveOut;
        if (!OpenWaveOut(o)) {
            delete o;
            return false;
        }
        proc = WaveOutThread;
    } else {
        // The default output, and ASIO, which has no equivalent here.
        o->kind = OutKind::DirectSound;
        if (!OpenDirectSound(o)) {
            delete o;
            return false;
        }
        proc = DirectSoundThread;
    }
    if (proc) {
        o->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        o->thread = CreateThread(nullptr, 0, proc, o, 0, nullptr);
        // A thread that fails to start undoes the device open, so system->out stays null.
        if (!o->thread) {
            CloseHandle(o->stop);
            if (o->kind == OutKind::DirectSound)
                CloseDirectSound(o);
            else if (o->kind == OutKind::WaveOut)
                CloseWaveOut(o);
            delete o;
            return false;
        }
        SetThreadPriority(o->thread, THREAD_PRIORITY_TIME_CRITICAL);
    }
    // Set only on success; SndMixOutputClose with no output does nothing.
    system->out = o;
    return true;
}

void SndMixOutputClose(SndMixSystem* system) {
    MixOutput* o = system->out;
    if (!o)
        return;
    // Only outputs with a thread have a stop event; the thread is joined before its device is
    // closed.
    if (o->thread) {
        SetEvent(o->stop);
        WaitForSingleObject(o->thread, INFINITE);
        CloseHandle(o->thread);
        CloseHandle(o->stop);
    }
    if (o->kind == OutKind::DirectSound)
        CloseDirectSound(o);
    else if (o->kind == OutKind::WaveOut)
        CloseWaveOut(o);
    delete o;
    system->out = nullptr;
}
