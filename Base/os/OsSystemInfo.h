#pragma once
#include <cstddef>
#include <cstdint>

namespace OsSystemInfo {

// The machine description the login sends to the authentication server and
// crash reports print. A wire record: little-endian, 92 bytes, version 3.
struct CRecord {
    uint8_t version;          // 3
    uint8_t zero0;
    uint16_t size;            // 92
    uint8_t processors;       // low byte of the count
    uint8_t zero1;
    uint16_t features;        // kFeature... bits
    uint16_t mhz;             // 0 without a time-stamp counter
    uint16_t signature;       // family, model, stepping (CPUID 1 EAX, low 12 bits)
    char vendor[12];          // CPUID 0 vendor text, not terminated
    uint8_t osMajor;
    uint8_t osMinor;
    uint16_t memoryMb;        // physical memory, rounded to the nearest MiB
    uint32_t flags;           // kFlag... bits
    uint32_t adapterDevice;
    uint32_t driverBuild;     // low 16 bits of the driver version's low word
    uint32_t adapterVendor;
    uint16_t videoMb;
    uint16_t d3dLevel;        // 0x9020, 0x8161, 0x8120, 0x8020 or 0
    char soundName[24];       // terminated within the field
    char soundDriver[16];     // terminated within the field
    uint32_t soundWord;       // c + (a << 4) + (b << 16), see OsSystemInfoSetSound
};

enum : uint16_t {
    kFeature3dNow = 0x1,
    kFeatureCmov = 0x2,
    kFeatureSpeedStep = 0x4,
    kFeatureHyperThreading = 0x8,
    kFeatureMmx = 0x10,
    kFeatureSerialNumber = 0x20,
    kFeatureSse = 0x40,
    kFeatureSse2 = 0x80,
    kFeatureSse3 = 0x100,
    kFeatureTsc = 0x200,
};

enum : uint32_t {
    kFlagModem = 1,             // the internet connection is a modem connection
    kFlagNoConnectionState = 2, // the connection state could not be read
    kFlagDvd = 4,               // a DVD drive was found
    kFlagNoDriveSearch = 8,     // the drive search could not run
};

}  // namespace OsSystemInfo

static_assert(sizeof(OsSystemInfo::CRecord) == 92);
static_assert(offsetof(OsSystemInfo::CRecord, vendor) == 12);
static_assert(offsetof(OsSystemInfo::CRecord, flags) == 28);
static_assert(offsetof(OsSystemInfo::CRecord, d3dLevel) == 46);
static_assert(offsetof(OsSystemInfo::CRecord, soundName) == 48);
static_assert(offsetof(OsSystemInfo::CRecord, soundWord) == 88);

// Zeroes and fills the record. Every probe fails softly. Raises the process
// to real-time priority for about 100 ms to time the processor: call it from
// one thread at a time.
void OsSystemInfoGet(OsSystemInfo::CRecord* record);
// Only the fields that need no probing of devices and no timing: processor
// count, vendor, signature and features, and the system's version; the rest
// stay zero. For the crash report, which must not load drivers or wait.
void OsSystemInfoGetMachine(OsSystemInfo::CRecord* record);

// The system's real version (5.1 XP, 6.0 Vista, 6.2 Windows 8, 10.0 ...),
// whatever the program's manifest says. AtLeast compares major, then minor.
void OsSystemVersion(uint32_t* major, uint32_t* minor);
bool OsSystemVersionAtLeast(uint32_t major, uint32_t minor);

// The sound start-up reports its device once; later records carry it. Names
// are cut to 23 and 15 characters.
void OsSystemInfoSetSound(const char* name, const char* driver, uint32_t a, uint32_t b, uint32_t c);
