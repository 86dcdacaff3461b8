/*
 * Compares the system information record from OsSystemInfoGet against independent sources. These
 * are the host's /proc files read through Wine's Z: drive, GetSystemInfo, and Direct3D 9's own
 * adapter description. The record is fetched once per suite into a shared static, and every
 * fixture test only reads it. Other tests call the individual probes with a library that does not
 * exist or one lacking the entry points. They also check the Direct3D level derived from packed
 * file versions and how sound strings are cut into the record.
 */
#include "OsSystemInfo.h"
#include "OsLocal.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <d3d9.h>
#include <cstdio>
#include <cstring>
#include <string>

// The host's own description, read through Wine's view of the Linux root.
static std::string HostCpuField(const char* name) {
    // Z: maps the Linux root under Wine; if the file cannot be opened the empty result tells the
    // caller there is no host description.
    FILE* file = fopen("Z:\\proc\\cpuinfo", "r");
    if (!file)
        return "";
    char line[8192];
    std::string value;
    while (fgets(line, sizeof(line), file)) {
        // The name must be followed by a space or tab, so a lookup of "model" does not stop at a
        // "model name" line.
        if (strncmp(line, name, strlen(name)) == 0 && (line[strlen(name)] == ' ' || line[strlen(name)] == '\t')) {
            const char* colon = strchr(line, ':');
            // The value starts two characters after the colon, past ": ", and trailing newlines
            // and spaces are trimmed off.
            value = colon ? colon + 2 : "";
            while (!value.empty() && (value.back() == '\n' || value.back() == ' '))
                value.pop_back();
            break;
        }
    }
    fclose(file);
    return value;
}

static bool HostHasFlag(const std::string& flags, const char* flag) {
    // Padding both sides with spaces matches whole words only, so "sse" is not found inside
    // "sse2".
    return (" " + flags + " ").find(std::string(" ") + flag + " ") != std::string::npos;
}

static uint64_t HostMemTotalBytes() {
    FILE* file = fopen("Z:\\proc\\meminfo", "r");
    if (!file)
        return 0;
    unsigned long long kb = 0;
    char line[256];
    // Stops at the MemTotal line; if none matches, kb stays 0 and the test's check against zero
    // fails.
    while (fgets(line, sizeof(line), file))
        if (sscanf(line, "MemTotal: %llu kB", &kb) == 1)
            break;
    fclose(file);
    return kb * 1024;
}

class OsSystemInfoTest : public testing::Test {
protected:
    // Fetched once for every test in the suite; tests only read s_record and never change it.
    static void SetUpTestSuite() { OsSystemInfoGet(&s_record); }
    static OsSystemInfo::CRecord s_record;
};
OsSystemInfo::CRecord OsSystemInfoTest::s_record;

TEST_F(OsSystemInfoTest, HeaderAndProcessorAgreeWithTheHost) {
    const auto& r = s_record;
    // Header checks: version 3, size 92, and two reserved fields that must stay zero.
    EXPECT_EQ(3, r.version);
    EXPECT_EQ(92, r.size);
    EXPECT_EQ(0, r.zero0);
    EXPECT_EQ(0, r.zero1);
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    EXPECT_EQ(uint8_t(system.dwNumberOfProcessors), r.processors);

    std::string vendor = HostCpuField("vendor_id");
    ASSERT_FALSE(vendor.empty()) << "no /proc/cpuinfo";
    EXPECT_EQ(vendor, std::string(r.vendor, 12));
    unsigned family = std::stoul(HostCpuField("cpu family"));
    unsigned model = std::stoul(HostCpuField("model"));
    unsigned stepping = std::stoul(HostCpuField("stepping"));
    // Family, capped at 15, goes to bits 8-11, the low four bits of model to bits 4-7, and
    // stepping below them; family 6, model 158, stepping 10 gives 0x6EA.
    EXPECT_EQ(((family > 15 ? 15 : family) << 8) | ((model & 15) << 4) | stepping, r.signature);

    std::string flags = HostCpuField("flags");
    // Each cpuinfo flag must match its feature bit exactly, both present or both absent; Linux
    // names SSE3 "pni".
    static const struct { const char* flag; uint16_t bit; } kFlags[] = {
        {"cmov", OsSystemInfo::kFeatureCmov}, {"est", OsSystemInfo::kFeatureSpeedStep},
        {"ht", OsSystemInfo::kFeatureHyperThreading}, {"mmx", OsSystemInfo::kFeatureMmx},
        {"pn", OsSystemInfo::kFeatureSerialNumber}, {"sse", OsSystemInfo::kFeatureSse},
        {"sse2", OsSystemInfo::kFeatureSse2}, {"pni", OsSystemInfo::kFeatureSse3},
        {"tsc", OsSystemInfo::kFeatureTsc},
    };
    for (const auto& f : kFlags) {
        SCOPED_TRACE(f.flag);
        EXPECT_EQ(HostHasFlag(flags, f.flag), (r.features & f.bit) != 0);
    }
    // The 3DNow bit is expected only on AMD processors that list the flag.
    bool amd3dNow = vendor == "AuthenticAMD" && HostHasFlag(flags, "3dnow");
    EXPECT_EQ(amd3dNow, (r.features & OsSystemInfo::kFeature3dNow) != 0);
    // The clock is measured only with a time-stamp counter.
    if (r.features & OsSystemInfo::kFeatureTsc)
        EXPECT_GT(r.mhz, 100);
    else
        EXPECT_EQ(0, r.mhz);
}

TEST_F(OsSystemInfoTest, MemoryAndSystemVersion) {
    const auto& r = s_record;
    uint64_t bytes = HostMemTotalBytes();
    ASSERT_NE(0u, bytes);
    // Rounds to the nearest megabyte by adding half a megabyte before shifting by 20: 1.5 MB is
    // 0x180000, plus 0x80000 gives 0x200000, which is 2.
    uint64_t mb = (bytes + 0x80000) >> 20;
    // The record's field saturates at 0xffff megabytes.
    EXPECT_EQ(mb > 0xffff ? 0xffff : mb, r.memoryMb);
    EXPECT_GE(r.osMajor, 5);
}

// Wine carries wininet, setupapi, d3d8, d3d9 and ddraw; the test prefix has
// no optical drive.
TEST_F(OsSystemInfoTest, GraphicsAndOtherProbes) {
    const auto& r = s_record;
    EXPECT_EQ(0u, r.flags & (OsSystemInfo::kFlagNoConnectionState | OsSystemInfo::kFlagNoDriveSearch));
    // 0x9020 is the level OsSystemInfoD3dLevel gives whenever d3d9 is present, as the table test
    // below shows.
    EXPECT_EQ(0x9020, r.d3dLevel);
    EXPECT_NE(0, r.videoMb);

    // The same adapter as Direct3D 9 describes it.
    HMODULE d3d9 = LoadLibraryA("d3d9.dll");
    ASSERT_TRUE(d3d9);
    // The entry point is looked up by name and cast through void* to its function signature.
    auto create = reinterpret_cast<IDirect3D9*(WINAPI*)(UINT)>(
        reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")));
    ASSERT_TRUE(create);
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    ASSERT_TRUE(d3d);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(D3D_OK, d3d->GetAdapterIdentifier(0, 0, &id));
    EXPECT_EQ(id.VendorId, r.adapterVendor);
    EXPECT_EQ(id.DeviceId, r.adapterDevice);
    // Only the low 16 bits of the driver version's low part are kept as the build number.
    EXPECT_EQ(id.DriverVersion.LowPart & 0xffff, r.driverBuild);
    EXPECT_NE(0u, r.adapterVendor);
    d3d->Release();
    FreeLibrary(d3d9);
}

TEST(OsSystemInfo, MissingLibrariesFailSoftly) {
    // A library that cannot be loaded only sets the matching "no" flag instead of failing.
    EXPECT_EQ(OsSystemInfo::kFlagNoConnectionState, OsSystemInfoProbeConnection("vtmissing.dll"));
    EXPECT_EQ(OsSystemInfo::kFlagNoDriveSearch, OsSystemInfoProbeDvd("vtmissing.dll"));
    // A library without the entry points counts as missing.
    EXPECT_EQ(OsSystemInfo::kFlagNoConnectionState, OsSystemInfoProbeConnection("kernel32.dll"));
    EXPECT_EQ(OsSystemInfo::kFlagNoDriveSearch, OsSystemInfoProbeDvd("kernel32.dll"));
    // The adapter probe must leave the zeroed record untouched both for a missing library and for
    // one without the entry point.
    OsSystemInfo::CRecord record{};
    OsSystemInfoProbeAdapter("vtmissing.dll", &record);
    OsSystemInfoProbeAdapter("kernel32.dll", &record);
    OsSystemInfo::CRecord zero{};
    EXPECT_EQ(0, memcmp(&zero, &record, sizeof(record)));
    EXPECT_EQ(0, OsSystemInfoProbeVideoMemory("vtmissing.dll"));
}

// Packs a four-part file version, 16 bits per part with major first, so V(4, 8, 1, 901) is
// 0x0004000800010385.
static uint64_t V(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return (uint64_t(a) << 48) | (uint64_t(b) << 32) | (uint64_t(c) << 16) | d;
}

TEST(OsSystemInfo, Direct3dLevelFromFileVersions) {
    // Fields: whether d3d9 exists, the d3d8 and ddraw versions, and the expected level. The rows
    // show d3d8 build 901 giving 0x8161 and 881 giving 0x8120, ddraw alone needing 5.1.2258.400 or
    // 4.9, and zero when nothing qualifies.
    static const struct { bool d3d9; uint64_t d3d8, ddraw; uint16_t level; } kCases[] = {
        {true, 0, 0, 0x9020},
        {false, V(4, 8, 1, 901), 0, 0x8161},
        {false, V(5, 1, 2600, 901), 0, 0x8161},
        {false, V(5, 1, 2600, 900), 0, 0x8120},
        {false, V(4, 8, 1, 881), 0, 0x8120},
        {false, V(4, 8, 1, 880), V(4, 8, 0, 400), 0x8020},
        {false, V(6, 0, 0, 0), 0, 0},                 // another major version never counts
        {false, 0, V(5, 1, 2258, 400), 0x8020},
        {false, 0, V(5, 1, 2258, 399), 0},
        {false, 0, V(4, 9, 0, 0), 0x8020},
        {false, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.d3d8 << " " << c.ddraw);
        EXPECT_EQ(c.level, OsSystemInfoD3dLevel(c.d3d9, c.d3d8, c.ddraw));
    }
}

TEST(OsSystemInfo, SoundPartIsCutAndCarried) {
    // The name comes back cut to 23 characters and the driver to 15. The packed word puts the last
    // number in the low bits, the first at bit 4 and the second at bit 16: 1 + 48 + 131072.
    OsSystemInfoSetSound("A sound device name that is too long", "driver-name-longer", 3, 2, 1);
    OsSystemInfo::CRecord record;
    // The sound strings set above reach the record through OsSystemInfoGet.
    OsSystemInfoGet(&record);
    EXPECT_STREQ("A sound device name tha", record.soundName);
    EXPECT_STREQ("driver-name-lon", record.soundDriver);
    EXPECT_EQ(1u + (3u << 4) + (2u << 16), record.soundWord);
}
