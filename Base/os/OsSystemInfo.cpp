/*
 * Fills a CRecord describing the machine: processor, system version, memory, network state,
 * optical drive, graphics adapter and Direct3D level, plus sound figures kept from an earlier
 * call. OsSystemInfoGetMachine zeroes the record and fills the cheap fields, and OsSystemInfoGet
 * builds on it, so a probe that fails leaves its field 0. Each probe that needs a system library
 * loads it by the name it is given, looks its entries up by name and frees it before returning. A
 * missing library or export therefore loses only that probe's data.
 */
#include "OsSystemInfo.h"
#include "OsLocal.h"
#include "EdError.h"
#include "ExeTime.h"
#include "Str.h"
#include <windows.h>
#include <d3d8.h>
#include <ddraw.h>
#include <setupapi.h>
#include <cpuid.h>
#include <x86intrin.h>

using OsSystemInfo::CRecord;

// Written once by the sound start-up, copied into every later record.
static char s_soundName[24];
static char s_soundDriver[16];
// Packed by OsSystemInfoSetSound from three numbers; all three statics stay zero until that call.
static uint32_t s_soundWord;

// Rounded to the nearest MiB; the field holds 16 bits, so a larger figure
// stays at the field's maximum rather than wrapping to a small one.
static uint16_t MegabytesRounded(uint64_t bytes) {
    // Adding half a MiB rounds: 1.5 MiB (0x180000) becomes 0x200000, giving 2, while 1.4 MiB gives
    // 1.
    uint64_t mb = (bytes + 0x80000) >> 20;
    return uint16_t(mb > 0xffff ? 0xffff : mb);
}

template <typename F>
static F Proc(HMODULE module, const char* name) {
    // Casting through void* turns the pointer GetProcAddress returns into F; a missing export
    // gives null.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Without CPUID every processor field stays as the caller left it, which is zero after
// OsSystemInfoGetMachine.
static void ProbeProcessor(CRecord* record) {
    unsigned int a, b, c, d;
    // Answers 0 when the ID flag of EFLAGS cannot be toggled (no CPUID).
    if (__get_cpuid_max(0, nullptr) < 1)
        return;
    __cpuid(0, a, b, c, d);
    // Leaf 0 returns the vendor text in EBX, EDX, ECX order, so the 12 bytes read as one string
    // such as "AuthenticAMD".
    MemCopy(record->vendor, &b, 4);
    MemCopy(record->vendor + 4, &d, 4);
    MemCopy(record->vendor + 8, &c, 4);
    __cpuid(1, a, b, c, d);
    // The low 12 bits of leaf 1's EAX hold the stepping, model and family.
    record->signature = uint16_t(a & 0xfff);
    uint16_t features = 0;
    if (d & (1u << 15)) features |= OsSystemInfo::kFeatureCmov;
    if (c & (1u << 7)) features |= OsSystemInfo::kFeatureSpeedStep;
    if (d & (1u << 28)) features |= OsSystemInfo::kFeatureHyperThreading;
    if (d & (1u << 23)) features |= OsSystemInfo::kFeatureMmx;
    if (d & (1u << 18)) features |= OsSystemInfo::kFeatureSerialNumber;
    if (d & (1u << 25)) features |= OsSystemInfo::kFeatureSse;
    if (d & (1u << 26)) features |= OsSystemInfo::kFeatureSse2;
    if (c & (1u << 0)) features |= OsSystemInfo::kFeatureSse3;
    if (d & (1u << 4)) features |= OsSystemInfo::kFeatureTsc;
    // Only an AMD vendor whose extended leaves reach 0x80000001 is asked for the extra feature
    // bit.
    if (MemCompare(record->vendor, "AuthenticAMD", 12) == 0 && __get_cpuid_max(0x80000000u, nullptr) >= 0x80000001u) {
        __cpuid(0x80000001u, a, b, c, d);
        if (d & (1u << 31))
            features |= OsSystemInfo::kFeature3dNow;
    }
    record->features = features;
}

static uint32_t ClockMs() {
    return ExeTimeGetMs();
}

// Counts time-stamp cycles over at least 100 ms with the process at the top
// of the scheduler, so that nothing else runs between the two readings.
static uint16_t MeasureMhz() {
    HANDLE process = GetCurrentProcess();
    HANDLE thread = GetCurrentThread();
    DWORD oldClass = GetPriorityClass(process);
    int oldPriority = GetThreadPriority(thread);
    SetPriorityClass(process, REALTIME_PRIORITY_CLASS);
    SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
    uint32_t start = ClockMs();
    uint32_t begin;
    // Waiting for the millisecond to change starts the count at a tick edge, so a partial first
    // millisecond does not shorten the interval.
    while ((begin = ClockMs()) == start) {
    }
    uint64_t cyclesBegin = __rdtsc();
    uint32_t ms;
    // Loops until ExeTimeDiff reports at least 100 ms; ms may end above 100, and the division uses
    // that figure.
    while ((ms = uint32_t(ExeTimeDiff(ClockMs(), begin))) < 100) {
    }
    uint64_t cycles = __rdtsc() - cyclesBegin;
    SetThreadPriority(thread, oldPriority);
    // GetPriorityClass answers 0 on failure, and restoring 0 would fail, so the normal class is
    // used instead.
    SetPriorityClass(process, oldClass ? oldClass : NORMAL_PRIORITY_CLASS);
    // Cycles per ms divided by 1000 gives MHz, with 0.1 added before truncation. For example,
    // 266,595,000 cycles in 100 ms give 2666 rather than 2665.
    uint64_t mhz = (cycles + uint64_t(ms) * 100) / (uint64_t(ms) * 1000);
    return uint16_t(mhz > 0xffff ? 0xffff : mhz);
}

// RtlGetVersion tells the truth; GetVersion answers what the program's
// manifest claims to support (6.2 at most on later systems).
void OsSystemVersion(uint32_t* major, uint32_t* minor) {
    ASSERT(major && minor);
    using RtlGetVersionProc = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleA("ntdll");
    auto rtlGetVersion = ntdll ? Proc<RtlGetVersionProc>(ntdll, "RtlGetVersion") : nullptr;
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (rtlGetVersion && rtlGetVersion(&info) == 0) {
        *major = info.dwMajorVersion;
        *minor = info.dwMinorVersion;
        return;
    }
    // GetVersion keeps the major version in its lowest byte and the minor version in the next.
    DWORD version = GetVersion();
    *major = version & 0xff;
    *minor = (version >> 8) & 0xff;
}

bool OsSystemVersionAtLeast(uint32_t major, uint32_t minor) {
    uint32_t actualMajor, actualMinor;
    OsSystemVersion(&actualMajor, &actualMinor);
    // The major is compared first: 10.0 meets 6.2, and 6.1 does not.
    return actualMajor > major || (actualMajor == major && actualMinor >= minor);
}

static void ProbeVersion(CRecord* record) {
    uint32_t major, minor;
    OsSystemVersion(&major, &minor);
    record->osMajor = uint8_t(major);
    record->osMinor = uint8_t(minor);
}

uint32_t OsSystemInfoProbeConnection(const char* library) {
    using ConnectedStateProc = BOOL(WINAPI*)(DWORD*, DWORD);
    HMODULE module = LoadLibraryA(library);
    auto connectedState = module ? Proc<ConnectedStateProc>(module, "InternetGetConnectedState") : nullptr;
    // Stays kFlagNoConnectionState when the library or its export is missing; otherwise only the
    // lowest state bit is reported, as kFlagModem.
    uint32_t flags = OsSystemInfo::kFlagNoConnectionState;
    if (connectedState) {
        DWORD state = 0;
        connectedState(&state, 0);  // FALSE only means offline; the flags still hold
        flags = (state & 1) ? uint32_t(OsSystemInfo::kFlagModem) : 0u;
    }
    if (module)
        FreeLibrary(module);
    return flags;
}

// {4D36E965-E325-11CE-BFC1-08002BE10318}, {53F56308-B6BF-11D0-94F2-00A0C91EFB8B}
static const GUID kCdromClass = {0x4d36e965, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}};
static const GUID kCdromInterface = {0x53f56308, 0xb6bf, 0x11d0, {0x94, 0xf2, 0x00, 0xa0, 0xc9, 0x1e, 0xfb, 0x8b}};

static bool ContainsDvd(const char* text) {
    // OR-ing 0x20 folds upper case to lower. The && stops at the first mismatch, so at a
    // terminator the test ends before reading past it.
    for (; *text; ++text)
        if ((text[0] | 0x20) == 'd' && (text[1] | 0x20) == 'v' && (text[2] | 0x20) == 'd')
            return true;
    return false;
}

// The drive itself says whether it is a DVD drive (device type 51) or a
// CD drive (type 2).
static bool MediaIsDvd(const char* devicePath) {
    // Access 0 opens the device for queries only, without read or write rights.
    HANDLE device = CreateFileA(devicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device == INVALID_HANDLE_VALUE)
        return false;
    DWORD media[256] = {};
    DWORD returned = 0;
    // A call that succeeds must also have filled at least the first DWORD before that DWORD is
    // compared.
    bool dvd = DeviceIoControl(device, 0x2D0C04, nullptr, 0, media, sizeof(media), &returned, nullptr)
               && returned >= sizeof(DWORD) && media[0] == 51;
    CloseHandle(device);
    return dvd;
}

uint32_t OsSystemInfoProbeDvd(const char* library) {
    using GetClassDevsProc = HDEVINFO(WINAPI*)(const GUID*, PCSTR, HWND, DWORD);
    using EnumInterfacesProc = BOOL(WINAPI*)(HDEVINFO, SP_DEVINFO_DATA*, const GUID*, DWORD, SP_DEVICE_INTERFACE_DATA*);
    using InterfaceDetailProc = BOOL(WINAPI*)(HDEVINFO, SP_DEVICE_INTERFACE_DATA*, SP_DEVICE_INTERFACE_DETAIL_DATA_A*,
                                              DWORD, DWORD*, SP_DEVINFO_DATA*);
    using RegistryPropertyProc = BOOL(WINAPI*)(HDEVINFO, SP_DEVINFO_DATA*, DWORD, DWORD*, BYTE*, DWORD, DWORD*);
    using DestroyListProc = BOOL(WINAPI*)(HDEVINFO);

    HMODULE module = LoadLibraryA(library);
    if (!module)
        return OsSystemInfo::kFlagNoDriveSearch;
    auto getClassDevs = Proc<GetClassDevsProc>(module, "SetupDiGetClassDevsA");
    auto enumInterfaces = Proc<EnumInterfacesProc>(module, "SetupDiEnumDeviceInterfaces");
    auto interfaceDetail = Proc<InterfaceDetailProc>(module, "SetupDiGetDeviceInterfaceDetailA");
    auto registryProperty = Proc<RegistryPropertyProc>(module, "SetupDiGetDeviceRegistryPropertyA");
    auto destroyList = Proc<DestroyListProc>(module, "SetupDiDestroyDeviceInfoList");
    // All five entries are needed; without any one of them the search counts as impossible rather
    // than as finding no drive.
    if (!getClassDevs || !enumInterfaces || !interfaceDetail || !registryProperty || !destroyList) {
        FreeLibrary(module);
        return OsSystemInfo::kFlagNoDriveSearch;
    }
    uint32_t flags = 0;
    HDEVINFO set = getClassDevs(&kCdromClass, nullptr, nullptr, DIGCF_PRESENT);
    if (set != INVALID_HANDLE_VALUE) {
        SP_DEVICE_INTERFACE_DATA iface{};
        iface.cbSize = sizeof(iface);
        // Stops at the first DVD drive found, or when the interfaces run out.
        for (DWORD i = 0; !flags && enumInterfaces(set, nullptr, &kCdromInterface, i, &iface); ++i) {
            union {
                SP_DEVICE_INTERFACE_DETAIL_DATA_A detail;
                char bytes[sizeof(DWORD) + 1024];
            } buffer;
            // cbSize must be the fixed structure's size, not the buffer's; the union adds 1024
            // bytes of room for the path.
            buffer.detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
            if (!interfaceDetail(set, &iface, &buffer.detail, sizeof(buffer), nullptr, nullptr))
                continue;
            // Forces a terminator at the buffer's last byte before the path is scanned.
            buffer.bytes[sizeof(buffer) - 1] = 0;
            // The path text is tried first; only when it lacks "dvd" is the drive opened and
            // asked.
            if (ContainsDvd(buffer.detail.DevicePath) || MediaIsDvd(buffer.detail.DevicePath))
                flags = OsSystemInfo::kFlagDvd;
        }
        destroyList(set);
    }
    FreeLibrary(module);
    return flags;
}

void OsSystemInfoProbeAdapter(const char* library, CRecord* record) {
    using CreateProc = IDirect3D8*(WINAPI*)(UINT);
    HMODULE module = LoadLibraryA(library);
    if (!module)
        return;
    if (auto create = Proc<CreateProc>(module, "Direct3DCreate8")) {
        if (IDirect3D8* d3d = create(120)) {
            D3DADAPTER_IDENTIFIER8 id{};
            // Only adapter 0 is asked. On any failure the adapter fields keep their earlier
            // values, which are zero after OsSystemInfoGetMachine.
            if (SUCCEEDED(d3d->GetAdapterIdentifier(0, D3DENUM_NO_WHQL_LEVEL, &id))) {
                record->adapterDevice = id.DeviceId;
                record->adapterVendor = id.VendorId;
                // Keeps only the low 16 bits of the version's low part.
                record->driverBuild = id.DriverVersion.LowPart & 0xffff;
            }
            d3d->Release();
        }
    }
    FreeLibrary(module);
}

// {15E65EC0-3B9C-11D2-B92F-00609797EA5B}
static const GUID kIidDirectDraw7 = {0x15e65ec0, 0x3b9c, 0x11d2, {0xb9, 0x2f, 0x00, 0x60, 0x97, 0x97, 0xea, 0x5b}};

uint16_t OsSystemInfoProbeVideoMemory(const char* library) {
    using CreateProc = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);
    HMODULE module = LoadLibraryA(library);
    if (!module)
        return 0;
    uint16_t mb = 0;
    IDirectDraw* draw = nullptr;
    auto create = Proc<CreateProc>(module, "DirectDrawCreate");
    if (create && SUCCEEDED(create(nullptr, &draw, nullptr)) && draw) {
        IDirectDraw7* draw7 = nullptr;
        // The total comes from the DirectDraw7 interface; without that interface, or when the
        // query fails, the result stays 0.
        if (SUCCEEDED(draw->QueryInterface(kIidDirectDraw7, reinterpret_cast<void**>(&draw7))) && draw7) {
            DDSCAPS2 caps{};
            caps.dwCaps = DDSCAPS_LOCALVIDMEM | DDSCAPS_3DDEVICE;  // 0x10002000
            DWORD total = 0, available = 0;
            if (SUCCEEDED(draw7->GetAvailableVidMem(&caps, &total, &available)))
                mb = MegabytesRounded(total);
            draw7->Release();
        }
        draw->Release();
    }
    FreeLibrary(module);
    return mb;
}

static uint64_t FileVersion(const char* file) {
    char block[8192];
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(file, &handle);
    // A version block above 8192 bytes gives 0, as does a file without one.
    if (!size || size > sizeof(block) || !GetFileVersionInfoA(file, 0, size, block))
        return 0;
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block, "\\", reinterpret_cast<void**>(&info), &length) || !info || length < sizeof(*info))
        return 0;
    // The packing matches Version(): each of the four parts takes 16 bits, so 5.1.2600.901 equals
    // Version(5, 1, 2600, 901).
    return (uint64_t(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
}

static uint64_t Version(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint64_t(a) << 48) | (uint64_t(b) << 32) | (uint64_t(c) << 16) | d;
}

// A version counts only against the minimum of its own major version.
static bool AtLeast(uint64_t version, uint64_t minimum) {
    return (version >> 48) == (minimum >> 48) && version >= minimum;
}

uint16_t OsSystemInfoD3dLevel(bool d3d9Present, uint64_t d3d8, uint64_t ddraw) {
    // The checks run from the highest level down and the first match wins. The mere presence of
    // d3d9.dll is enough for the top level.
    if (d3d9Present)
        return 0x9020;
    if (AtLeast(d3d8, Version(4, 8, 1, 901)) || AtLeast(d3d8, Version(5, 1, 2600, 901)))
        return 0x8161;
    if (AtLeast(d3d8, Version(4, 8, 1, 881)) || AtLeast(d3d8, Version(5, 1, 2600, 881)))
        return 0x8120;
    if (AtLeast(ddraw, Version(4, 8, 0, 400)) || AtLeast(ddraw, Version(5, 1, 2258, 400)))
        return 0x8020;
    return 0;
}

void OsSystemInfoGetMachine(CRecord* record) {
    ASSERT(record);
    // Zeroing first is what lets each later probe leave its field 0 on failure.
    MemZero(record, sizeof(*record));
    record->version = 3;
    record->size = sizeof(CRecord);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    record->processors = uint8_t(system.dwNumberOfProcessors);
    ProbeProcessor(record);
    ProbeVersion(record);
}

void OsSystemInfoGet(CRecord* record) {
    // This must run first, because it zeroes the record and sets the feature bits that the next
    // test reads.
    OsSystemInfoGetMachine(record);
    // The frequency is measured only when the processor reports a time-stamp counter, which
    // MeasureMhz reads.
    if (record->features & OsSystemInfo::kFeatureTsc)
        record->mhz = MeasureMhz();

    // GlobalMemoryStatus caps the total at 2 GB in a 32-bit process that is
    // not large-address aware, which would misreport every modern machine;
    // the extended query gives the machine's own figure at both widths.
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof(memory);
    record->memoryMb = GlobalMemoryStatusEx(&memory) ? MegabytesRounded(memory.ullTotalPhys) : 0;

    // The flags of both probes are OR-ed into one field.
    record->flags = OsSystemInfoProbeConnection("wininet.dll") | OsSystemInfoProbeDvd("setupapi.dll");
    OsSystemInfoProbeAdapter("d3d8.dll", record);
    record->videoMb = OsSystemInfoProbeVideoMemory("ddraw.dll");
    // d3d9.dll counts only by being present; d3d8.dll and ddraw.dll are judged by their version
    // numbers.
    record->d3dLevel = OsSystemInfoD3dLevel(FileVersion("d3d9.dll") != 0, FileVersion("d3d8.dll"),
                                            FileVersion("ddraw.dll"));

    MemCopy(record->soundName, s_soundName, sizeof(s_soundName));
    MemCopy(record->soundDriver, s_soundDriver, sizeof(s_soundDriver));
    record->soundWord = s_soundWord;
}

void OsSystemInfoSetSound(const char* name, const char* driver, uint32_t a, uint32_t b, uint32_t c) {
    ASSERT(name && driver);
    StrCopyA(s_soundName, name, sizeof(s_soundName));
    StrCopyA(s_soundDriver, driver, sizeof(s_soundDriver));
    // The parts are added, not OR-ed. For example, a=2, b=1 and c=3 give 3 + 32 + 65536 = 65571,
    // and a c of 16 or more carries into a's bits.
    s_soundWord = c + (a << 4) + (b << 16);
}
