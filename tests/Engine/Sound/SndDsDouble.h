/*
 * Stands in for the DirectSound 8 entry points and objects, recording what the device under test
 * asks for. Create, Enumerate and DeviceId take the place of the DLL's exports, and Create hands
 * out the single Device in g_device. Device makes Buffers through CreateSoundBuffer and
 * DuplicateSoundBuffer and keeps every one in its buffers list. That lets a test read a buffer's
 * calls after the device has released it. Setup fields steer the results of later calls, and
 * buffers read them through g_device, so g_device must stay set while any buffer is in use. The
 * Listener, Buffer3d and Properties sub-objects forward identity and reference counts to their
 * owning Buffer and store what they are told in its fields.
 */
#pragma once
#include "SndTest.h"
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// A recording DirectSound 8 double, handed to the DirectSound device in
// place of "dsound.dll"'s entry points. One device object at a time (the
// device takes it through a plain function); buffers keep their bytes and
// note every call the device makes on them. Test thread only.
namespace dsdouble {

// Enumerate and DeviceId both report this GUID, so the enumerated card and the default device's id
// always agree.
constexpr GUID kDriverGuid = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

struct Buffer;

// One IKsPropertySet::Set call, with its payload copied so it stays readable after the caller's
// memory is gone.
struct PropertyCall {
    GUID set;
    ULONG id;
    std::vector<uint8_t> data;
};

// What the device may meet, set before Init.
struct Setup {
    bool refuseLongDescriptor = false;  // only the 20-byte descriptor is accepted
    bool refusePrimary3d = false;
    bool refusePriority = false;
    DWORD speakerConfig = DSSPEAKER_STEREO;
    // CreateSoundBuffer compares this with LiveHardware, so the default of zero makes every
    // DSBCAPS_LOCHARDWARE request fail with DSERR_ALLOCATED.
    uint32_t hardwareBuffers = 0;       // hardware buffers that may live at once
    // While empty, Buffer::QueryInterface never hands out the property set interface.
    std::vector<GUID> eaxSets;          // property sets that support get and set
    bool eaxSetFails = false;
    HRESULT createResult = DS_OK;       // for secondary buffers
    HRESULT duplicateResult = DS_OK;
    HRESULT statusResult = DS_OK;
    HRESULT playResult = DS_OK;
    bool faultInCaps = false;           // GetCaps of the device faults
    // Each faulting commit uses up one count.
    int commitFaults = 0;               // the next commits that fault
    bool loseNextLock = false;
};

struct Device;
// Create fails with E_INVALIDARG while this is null.
inline Device* g_device = nullptr;
// A fault the compiler cannot see coming: the driver writes through null.
inline int* volatile g_nowhere = nullptr;
// The default device's driver file, in the system folder's "drivers".
inline const char* g_driverModule = "VtNoSuchDriver.sys";

// Reached only through QueryInterface on a primary buffer created with DSBCAPS_CTRL3D; each setter
// that is not stubbed stores its values and apply flag in the owning Buffer.
struct Listener final : IDirectSound3DListener {
    Buffer* owner;
    explicit Listener(Buffer* b) : owner(b) {}
    STDMETHOD(QueryInterface)(REFIID, void**) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetAllParameters)(LPDS3DLISTENER) override { return E_NOTIMPL; }
    STDMETHOD(GetDistanceFactor)(D3DVALUE*) override { return E_NOTIMPL; }
    STDMETHOD(GetDopplerFactor)(D3DVALUE*) override { return E_NOTIMPL; }
    STDMETHOD(GetOrientation)(D3DVECTOR*, D3DVECTOR*) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(D3DVECTOR*) override { return E_NOTIMPL; }
    STDMETHOD(GetRolloffFactor)(D3DVALUE*) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(D3DVECTOR*) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DLISTENER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetDistanceFactor)(D3DVALUE f, DWORD apply) override;
    STDMETHOD(SetDopplerFactor)(D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetOrientation)(D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override;
    STDMETHOD(SetPosition)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override;
    STDMETHOD(SetRolloffFactor)(D3DVALUE f, DWORD apply) override;
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(CommitDeferredSettings)() override;
};

// Reached only through QueryInterface on a secondary buffer created with DSBCAPS_CTRL3D; its three
// recording setters all write the owner's one apply3d field, so it holds the flag of the latest of
// them.
struct Buffer3d final : IDirectSound3DBuffer {
    Buffer* owner;
    explicit Buffer3d(Buffer* b) : owner(b) {}
    STDMETHOD(QueryInterface)(REFIID, void**) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetAllParameters)(LPDS3DBUFFER) override { return E_NOTIMPL; }
    STDMETHOD(GetConeAngles)(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetConeOrientation)(D3DVECTOR*) override { return E_NOTIMPL; }
    STDMETHOD(GetConeOutsideVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetMaxDistance)(D3DVALUE*) override { return E_NOTIMPL; }
    STDMETHOD(GetMinDistance)(D3DVALUE*) override { return E_NOTIMPL; }
    STDMETHOD(GetMode)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetPosition)(D3DVECTOR*) override { return E_NOTIMPL; }
    STDMETHOD(GetVelocity)(D3DVECTOR*) override { return E_NOTIMPL; }
    STDMETHOD(SetAllParameters)(LPCDS3DBUFFER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(SetConeAngles)(DWORD, DWORD, DWORD) override { return DS_OK; }
    STDMETHOD(SetConeOrientation)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    STDMETHOD(SetConeOutsideVolume)(LONG, DWORD) override { return DS_OK; }
    STDMETHOD(SetMaxDistance)(D3DVALUE d, DWORD apply) override;
    STDMETHOD(SetMinDistance)(D3DVALUE d, DWORD apply) override;
    STDMETHOD(SetMode)(DWORD, DWORD) override { return DS_OK; }
    STDMETHOD(SetPosition)(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    STDMETHOD(SetVelocity)(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
};

// Handed out only for hardware 3D buffers while Setup::eaxSets is non-empty; Get is not
// implemented, so only Set and QuerySupport are exercised.
struct Properties final : IKsPropertySet {
    Buffer* owner;
    explicit Properties(Buffer* b) : owner(b) {}
    STDMETHOD(QueryInterface)(REFIID, void**) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(Get)(REFGUID, ULONG, LPVOID, ULONG, LPVOID, ULONG, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(Set)(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG bytes) override;
    STDMETHOD(QuerySupport)(REFGUID set, ULONG id, ULONG* support) override;
};

// One buffer object with every interface the device asks of it.
struct Buffer final : IDirectSoundBuffer8 {
    // Starts at one for the reference returned by CreateSoundBuffer or DuplicateSoundBuffer.
    LONG refs = 1;
    DWORD descSize = 0;
    DWORD flags = 0;
    GUID algorithm{};
    WAVEFORMATEX format{};
    std::vector<uint8_t> bytes;
    // Null until the buffer is first duplicated; from then on Data and Size use it instead of
    // bytes.
    std::shared_ptr<std::vector<uint8_t>> shared;  // duplicates share it
    Buffer* duplicateOf = nullptr;
    // Device::buffers owns the object, so reaching zero only marks it and never frees it.
    bool released = false;
    bool playing = false;
    DWORD playFlags = 0;
    // Gets the flags of every Play call, failed ones included.
    std::vector<DWORD> plays;
    std::vector<LONG> volumes;
    std::vector<LONG> pans;
    std::vector<DWORD> frequencies;
    std::vector<WAVEFORMATEX> formats;
    // -1 marks a distance never set; position stays at zero until Buffer3d::SetPosition is called.
    float minDistance = -1, maxDistance = -1, position[3] = {};
    // 0xFF marks an apply flag never written, here and in the listener's apply fields.
    DWORD apply3d = 0xFF;
    Listener listener{this};
    Buffer3d buffer3d{this};
    Properties properties{this};
    std::vector<PropertyCall> sets;
    // Listener.
    float distanceFactor = -1, rolloff = -1, listenerPos[3] = {}, front[3] = {}, top[3] = {};
    DWORD distanceApply = 0xFF, rolloffApply = 0xFF, positionApply = 0xFF, orientationApply = 0xFF;
    int commits = 0;

    // Once a duplicate exists, source and duplicate read and write the same shared vector.
    uint8_t* Data() { return shared ? shared->data() : bytes.data(); }
    DWORD Size() { return DWORD(shared ? shared->size() : bytes.size()); }

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override;
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
    STDMETHOD_(ULONG, Release)() override {
        if (--refs == 0)
            released = true;  // kept for the test to read
        return ULONG(refs);
    }
    // Reports the flags the buffer was created with and its current byte count.
    STDMETHOD(GetCaps)(LPDSBCAPS caps) override {
        caps->dwFlags = flags;
        caps->dwBufferBytes = Size();
        return DS_OK;
    }
    // Fixed cursor values, the same on every call.
    STDMETHOD(GetCurrentPosition)(LPDWORD play, LPDWORD write) override {
        if (play)
            *play = 1234;
        if (write)
            *write = 2234;
        return DS_OK;
    }
    // Copies at most size bytes but always reports the full WAVEFORMATEX size as written.
    STDMETHOD(GetFormat)(LPWAVEFORMATEX f, DWORD size, LPDWORD written) override {
        memcpy(f, &format, size < sizeof(format) ? size : sizeof(format));
        if (written)
            *written = sizeof(format);
        return DS_OK;
    }
    STDMETHOD(GetVolume)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetPan)(LPLONG) override { return E_NOTIMPL; }
    STDMETHOD(GetFrequency)(LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetStatus)(LPDWORD status) override;
    STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
    STDMETHOD(Lock)(DWORD offset, DWORD n, LPVOID* p1, LPDWORD n1, LPVOID* p2, LPDWORD n2, DWORD) override;
    STDMETHOD(Play)(DWORD, DWORD, DWORD f) override;
    STDMETHOD(SetCurrentPosition)(DWORD) override { return DS_OK; }
    // Only recorded; GetFormat keeps returning the format given at creation.
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX f) override {
        formats.push_back(*f);
        return DS_OK;
    }
    STDMETHOD(SetVolume)(LONG v) override {
        volumes.push_back(v);
        return DS_OK;
    }
    STDMETHOD(SetPan)(LONG p) override {
        pans.push_back(p);
        return DS_OK;
    }
    STDMETHOD(SetFrequency)(DWORD f) override {
        frequencies.push_back(f);
        return DS_OK;
    }
    // After Stop, GetStatus reports zero.
    STDMETHOD(Stop)() override {
        playing = false;
        return DS_OK;
    }
    STDMETHOD(Unlock)(LPVOID, DWORD, LPVOID, DWORD) override { return DS_OK; }
    STDMETHOD(Restore)() override { return DS_OK; }
    STDMETHOD(SetFX)(DWORD, LPDSEFFECTDESC, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(AcquireResources)(DWORD, DWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHOD(GetObjectInPath)(REFGUID, DWORD, REFGUID, LPVOID*) override { return E_NOTIMPL; }
};

struct Device final : IDirectSound8 {
    Setup setup;
    LONG refs = 1;
    bool released = false;
    DWORD level = 0;
    HWND window = nullptr;
    DWORD speakerSet = 0xFFFFFFFF;
    std::vector<std::unique_ptr<Buffer>> buffers;  // every buffer made, in order
    std::vector<DWORD> refusedSizes;

    // Counts hardware buffers not yet fully released, so a release frees a slot. With
    // hardwareBuffers at 2 and two live, a third hardware request fails until one is released.
    uint32_t LiveHardware() {
        uint32_t n = 0;
        for (auto& b : buffers)
            n += !b->released && (b->flags & DSBCAPS_LOCHARDWARE);
        return n;
    }
    // Gives the first buffer made with DSBCAPS_PRIMARYBUFFER, or null when none was.
    Buffer* Primary() {
        for (auto& b : buffers)
            if (b->flags & DSBCAPS_PRIMARYBUFFER)
                return b.get();
        return nullptr;
    }
    Buffer* Last() { return buffers.empty() ? nullptr : buffers.back().get(); }
    // Undoes the casts CreateSoundBuffer uses, treating the engine's voice handle as the buffer's
    // IDirectSoundBuffer8 pointer.
    static Buffer* Of(SndVoice* v) { return static_cast<Buffer*>(reinterpret_cast<IDirectSoundBuffer8*>(v)); }

    STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
    STDMETHOD_(ULONG, AddRef)() override { return ULONG(++refs); }
    STDMETHOD_(ULONG, Release)() override {
        if (--refs == 0)
            released = true;
        return ULONG(refs);
    }
    // The checks run in a fixed order: descriptor size, long-descriptor refusal (which records the
    // size), 3D refusal for the primary, the forced result for secondaries, and the hardware
    // limit. Each failure leaves *out null.
    STDMETHOD(CreateSoundBuffer)(LPCDSBUFFERDESC d, LPDIRECTSOUNDBUFFER* out, IUnknown*) override {
        *out = nullptr;
        if (d->dwSize != sizeof(DSBUFFERDESC) && d->dwSize != sizeof(DSBUFFERDESC1))
            return DSERR_INVALIDPARAM;
        if (setup.refuseLongDescriptor && d->dwSize == sizeof(DSBUFFERDESC)) {
            refusedSizes.push_back(d->dwSize);
            return DSERR_INVALIDPARAM;
        }
        bool primary = (d->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
        if (primary && setup.refusePrimary3d && (d->dwFlags & DSBCAPS_CTRL3D))
            return DSERR_CONTROLUNAVAIL;
        if (!primary && FAILED(setup.createResult))
            return setup.createResult;
        if ((d->dwFlags & DSBCAPS_LOCHARDWARE) && LiveHardware() >= setup.hardwareBuffers)
            return DSERR_ALLOCATED;
        auto b = std::make_unique<Buffer>();
        b->descSize = d->dwSize;
        b->flags = d->dwFlags;
        // Only the full-size descriptor carries guid3DAlgorithm; a short one leaves algorithm all
        // zero.
        if (d->dwSize == sizeof(DSBUFFERDESC))
            b->algorithm = d->guid3DAlgorithm;
        if (d->lpwfxFormat)
            b->format = *d->lpwfxFormat;
        // Every byte starts as 0xEE, so any byte still holding that value was never written
        // through Lock.
        b->bytes.assign(d->dwBufferBytes, 0xEE);
        *out = reinterpret_cast<LPDIRECTSOUNDBUFFER>(static_cast<IDirectSoundBuffer8*>(b.get()));
        buffers.push_back(std::move(b));
        return DS_OK;
    }
    // Reports no capability flags, unless faultInCaps makes it fault first.
    STDMETHOD(GetCaps)(LPDSCAPS caps) override {
        if (setup.faultInCaps) {
            *g_nowhere = 1;
        }
        caps->dwFlags = 0;
        return DS_OK;
    }
    // The first duplicate copies the source's bytes into a new shared vector, and the source and
    // every duplicate then use that one vector. The duplicate copies the source's description
    // size, flags and format but not its algorithm.
    STDMETHOD(DuplicateSoundBuffer)(LPDIRECTSOUNDBUFFER from, LPDIRECTSOUNDBUFFER* out) override {
        *out = nullptr;
        if (FAILED(setup.duplicateResult))
            return setup.duplicateResult;
        auto* source = static_cast<Buffer*>(reinterpret_cast<IDirectSoundBuffer8*>(from));
        if (!source->shared)
            source->shared = std::make_shared<std::vector<uint8_t>>(source->bytes);
        auto b = std::make_unique<Buffer>();
        b->descSize = source->descSize;
        b->flags = source->flags;
        b->format = source->format;
        b->shared = source->shared;
        b->duplicateOf = source;
        *out = reinterpret_cast<LPDIRECTSOUNDBUFFER>(static_cast<IDirectSoundBuffer8*>(b.get()));
        buffers.push_back(std::move(b));
        return DS_OK;
    }
    // Only DSSCL_PRIORITY can be refused; window and level hold the last level that succeeded.
    STDMETHOD(SetCooperativeLevel)(HWND w, DWORD l) override {
        if (l == DSSCL_PRIORITY && setup.refusePriority)
            return DSERR_INVALIDPARAM;
        window = w;
        level = l;
        return DS_OK;
    }
    STDMETHOD(Compact)() override { return DS_OK; }
    STDMETHOD(GetSpeakerConfig)(LPDWORD c) override {
        *c = setup.speakerConfig;
        return DS_OK;
    }
    STDMETHOD(SetSpeakerConfig)(DWORD c) override {
        speakerSet = c;
        return DS_OK;
    }
    STDMETHOD(Initialize)(LPCGUID) override { return DS_OK; }
    STDMETHOD(VerifyCertification)(LPDWORD) override { return E_NOTIMPL; }
};

// Ignores the requested GUID and adds a reference for the caller, so the device's count goes from
// 1 to 2 on the first call.
inline HRESULT WINAPI Create(LPCGUID, IDirectSound8** out, IUnknown*) {
    if (!g_device)
        return E_INVALIDARG;
    *out = g_device;
    g_device->AddRef();
    return DS_OK;
}

// Reports two entries in order: the primary driver with a null GUID and empty module, then the
// test card with kDriverGuid and g_driverModule. The callbacks' return values are ignored, so both
// are always reported.
inline HRESULT WINAPI Enumerate(LPDSENUMCALLBACKA callback, void* context) {
    callback(nullptr, "Primary Sound Driver", "", context);
    GUID g = kDriverGuid;
    callback(&g, "Test Card", g_driverModule, context);
    return DS_OK;
}

// Gives kDriverGuid whatever GUID is asked about.
inline HRESULT WINAPI DeviceId(LPCGUID, GUID* out) {
    *out = kDriverGuid;
    return DS_OK;
}

// Each interface is granted only for the buffer kinds it names. A primary never yields the buffer
// interface, the listener needs a primary 3D buffer, the 3D interface a secondary 3D buffer, and
// the property set a hardware 3D buffer with eaxSets non-empty. Each success adds to the owner's
// count, which the sub-objects share.
inline HRESULT STDMETHODCALLTYPE Buffer::QueryInterface(REFIID iid, void** out) {
    *out = nullptr;
    static const GUID kBuffer8 = {0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
    static const GUID kListener = {0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
    static const GUID k3d = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
    static const GUID kProps = {0x31EFAC30, 0x515C, 0x11D0, {0xA9, 0xAA, 0x00, 0xAA, 0x00, 0x61, 0xBE, 0x93}};
    bool primary = (flags & DSBCAPS_PRIMARYBUFFER) != 0;
    bool positioned = (flags & DSBCAPS_CTRL3D) != 0;
    if (IsEqualGUID(iid, kBuffer8) && !primary)
        *out = static_cast<IDirectSoundBuffer8*>(this);
    else if (IsEqualGUID(iid, kListener) && primary && positioned)
        *out = &listener;
    else if (IsEqualGUID(iid, k3d) && !primary && positioned)
        *out = &buffer3d;
    else if (IsEqualGUID(iid, kProps) && (flags & DSBCAPS_LOCHARDWARE) && positioned &&
             !g_device->setup.eaxSets.empty())
        *out = &properties;
    if (!*out)
        return E_NOINTERFACE;
    ++refs;
    return S_OK;
}

// On a forced failure *status is left unwritten. The looping bit is set only while playing after a
// Play with DSBPLAY_LOOPING.
inline HRESULT STDMETHODCALLTYPE Buffer::GetStatus(LPDWORD status) {
    if (FAILED(g_device->setup.statusResult))
        return g_device->setup.statusResult;
    *status = playing ? DSBSTATUS_PLAYING | (playFlags & DSBPLAY_LOOPING ? DSBSTATUS_LOOPING : 0) : 0;
    return DS_OK;
}

// Splits a region that runs past the end the way DirectSound does. With Size 100, offset 80 and n
// 40, the first part is 20 bytes at Data()+80 and the second is the other 20 at Data(). When the
// region fits, *p2 is null and *n2 zero. loseNextLock fails exactly one call and then clears
// itself.
inline HRESULT STDMETHODCALLTYPE Buffer::Lock(DWORD offset, DWORD n, LPVOID* p1, LPDWORD n1, LPVOID* p2,
                                               LPDWORD n2, DWORD) {
    if (g_device->setup.loseNextLock) {
        g_device->setup.loseNextLock = false;
        return DSERR_BUFFERLOST;
    }
    if (offset > Size() || n > Size())
        return DSERR_INVALIDPARAM;
    DWORD first = n < Size() - offset ? n : Size() - offset;
    *p1 = Data() + offset;
    *n1 = first;
    if (p2)
        *p2 = first < n ? Data() : nullptr;
    if (n2)
        *n2 = first < n ? n - first : 0;
    return DS_OK;
}

// The flags are recorded before the forced result is checked, so a failed Play still shows in
// plays but leaves playing and playFlags unchanged.
inline HRESULT STDMETHODCALLTYPE Buffer::Play(DWORD, DWORD, DWORD f) {
    plays.push_back(f);
    if (FAILED(g_device->setup.playResult))
        return g_device->setup.playResult;
    playing = true;
    playFlags = f;
    return DS_OK;
}

// Gives each sub-object its owner's QueryInterface and reference count, so references taken
// through any of them keep the one Buffer alive.
#define DSDOUBLE_SUB(Type)                                                                              \
    inline HRESULT STDMETHODCALLTYPE Type::QueryInterface(REFIID iid, void** out) {                    \
        return owner->QueryInterface(iid, out);                                                        \
    }                                                                                                  \
    inline ULONG STDMETHODCALLTYPE Type::AddRef() { return owner->AddRef(); }                          \
    inline ULONG STDMETHODCALLTYPE Type::Release() { return owner->Release(); }
DSDOUBLE_SUB(Listener)
DSDOUBLE_SUB(Buffer3d)
DSDOUBLE_SUB(Properties)
#undef DSDOUBLE_SUB

inline HRESULT STDMETHODCALLTYPE Listener::SetDistanceFactor(D3DVALUE f, DWORD apply) {
    owner->distanceFactor = f;
    owner->distanceApply = apply;
    return DS_OK;
}
inline HRESULT STDMETHODCALLTYPE Listener::SetRolloffFactor(D3DVALUE f, DWORD apply) {
    owner->rolloff = f;
    owner->rolloffApply = apply;
    return DS_OK;
}
inline HRESULT STDMETHODCALLTYPE Listener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    owner->listenerPos[0] = x;
    owner->listenerPos[1] = y;
    owner->listenerPos[2] = z;
    owner->positionApply = apply;
    return DS_OK;
}
inline HRESULT STDMETHODCALLTYPE Listener::SetOrientation(D3DVALUE fx, D3DVALUE fy, D3DVALUE fz, D3DVALUE tx,
                                                          D3DVALUE ty, D3DVALUE tz, DWORD apply) {
    float f[3] = {fx, fy, fz}, t[3] = {tx, ty, tz};
    memcpy(owner->front, f, sizeof(f));
    memcpy(owner->top, t, sizeof(t));
    owner->orientationApply = apply;
    return DS_OK;
}
// While commitFaults is above zero, a commit uses up one count and then writes through g_nowhere;
// commits counts only the calls that get past that point.
inline HRESULT STDMETHODCALLTYPE Listener::CommitDeferredSettings() {
    if (g_device->setup.commitFaults > 0) {
        --g_device->setup.commitFaults;
        *g_nowhere = 1;
    }
    ++owner->commits;
    return DS_OK;
}

inline HRESULT STDMETHODCALLTYPE Buffer3d::SetMinDistance(D3DVALUE d, DWORD apply) {
    owner->minDistance = d;
    owner->apply3d = apply;
    return DS_OK;
}
inline HRESULT STDMETHODCALLTYPE Buffer3d::SetMaxDistance(D3DVALUE d, DWORD apply) {
    owner->maxDistance = d;
    owner->apply3d = apply;
    return DS_OK;
}
inline HRESULT STDMETHODCALLTYPE Buffer3d::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    owner->position[0] = x;
    owner->position[1] = y;
    owner->position[2] = z;
    owner->apply3d = apply;
    return DS_OK;
}

// The call is recorded, with its data copied byte for byte, even when eaxSetFails makes it return
// E_FAIL; the instance arguments are ignored.
inline HRESULT STDMETHODCALLTYPE Properties::Set(REFGUID set, ULONG id, LPVOID, ULONG, LPVOID data, ULONG bytes) {
    auto* p = static_cast<uint8_t*>(data);
    owner->sets.push_back({set, id, std::vector<uint8_t>(p, p + bytes)});
    return g_device->setup.eaxSetFails ? E_FAIL : S_OK;
}
// Claims get and set support only for property sets listed in eaxSets and ignores the property id;
// otherwise support stays zero and the call returns E_NOTIMPL.
inline HRESULT STDMETHODCALLTYPE Properties::QuerySupport(REFGUID set, ULONG, ULONG* support) {
    *support = 0;
    for (const GUID& g : g_device->setup.eaxSets)
        if (IsEqualGUID(g, set))
            *support = KSPROPERTY_SUPPORT_GET | KSPROPERTY_SUPPORT_SET;
    return *support ? S_OK : E_NOTIMPL;
}

}  // namespace dsdouble
