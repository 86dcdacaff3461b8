/*
 * Tests the table lookups that turn a display adapter's vendor id, device id, driver version and
 * OS version word into a compatibility record. Dx9CompatFindChip gives a vendor class and chip
 * family, Dx9CompatOsId maps a version word to an OS row id, and Dx9CompatFill combines both with
 * the driver version to fill a Dx9AdapterRecord's ids, compatibility flags, two tuning words and
 * vendor name. Every expected value is written out in full, so a change to any rule table shows up
 * as a changed constant in one of the cases.
 */
#include "Dx9Adapter.h"
#include "Dx9Compat.h"
#include "Dx9Local.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// Packs a driver version into 64 bits with the high word in the upper half. For example,
// Version(0x0004000D, 0x000104D8) is 0x0004000D000104D8, whose four 16-bit parts are 4, 13, 1 and
// 1240.
constexpr uint64_t Version(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }

// The OsId test below expects 0 for this word, so cases that use it see no OS row's flags at all.
constexpr uint32_t kOsUnknown = 0x0106;  // what Wine reports: no row

// Ranges within a vendor are searched in table order and the first match wins, as the overlapping
// cases show. A device inside a known vendor but outside every range keeps the vendor class with
// family 0. An unknown vendor gives 0 for both.
TEST(Dx9Compat, ChipFamilyAndVendorClass) {
    static const struct {
        uint32_t vendor, device, vendorClass, family;
    } kCases[] = {
        {0x10DE, 0x0201, 6, 43},
        {0x10DE, 0x020F, 6, 43},
        {0x10DE, 0x0210, 6, 0},   // past every range of the vendor: its class
        {0x10DE, 0x06CD, 6, 0},
        {0x10DE, 0x031A, 6, 46},  // 0x310-0x31F comes before 0x31A-0x31B
        {0x10DE, 0x0324, 6, 47},  // 0x321-0x324 comes before 0x324-0x32C
        {0x10DE, 0x0325, 6, 48},
        {0x1002, 0x4337, 3, 10},  // 0x4335-0x4337 comes before the single 0x4337
        {0x1002, 0x4335, 3, 10},
        {0x1002, 0x4C59, 3, 11},
        {0x1002, 0x5568, 3, 25},
        {0x121A, 0x0004, 1, 1},
        {0x121A, 0x0006, 1, 0},
        {0x3D3D, 0x1004, 2, 5},
        {0x8086, 0x7800, 4, 26},
        {0x8086, 0x2992, 4, 32},
        {0x102B, 0x2527, 5, 37},
        {0x12D2, 0x0019, 6, 38},
        {0x5333, 0x9102, 7, 55},
        {0x1039, 0x6300, 8, 56},
        {0x1023, 0x0000, 9, 0},   // a class without device ranges
        {0x1023, 0x0001, 9, 0},
        {0x1234, 0x0201, 0, 0},   // unknown vendor
    };
    // SCOPED_TRACE prints the ids in hex, so a failing row can be matched against the table at a
    // glance.
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.vendor << " " << c.device);
        Dx9CompatChip chip = Dx9CompatFindChip(c.vendor, c.device);
        EXPECT_EQ(c.vendorClass, chip.vendorClass);
        EXPECT_EQ(c.family, chip.family);
    }
}

// Only six words map to ids 1 to 6. Their near neighbours, such as 0x0104 beside 0x0004 or 0x0206
// beside 0x0106, and zero all give 0, so the match is on the whole word and not on its low byte
// alone.
TEST(Dx9Compat, OsIdFromTheLowWordOfTheVersion) {
    static const struct {
        uint32_t word, id;
    } kCases[] = {
        {0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6},
        {0x0106, 0}, {0x0206, 0}, {0x000A, 0}, {0x0000, 0}, {0x0104, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word);
        EXPECT_EQ(c.id, Dx9CompatOsId(c.word));
    }
}

// Each expected flag word is an OR of the bits the tables grant. For example, the family-43 base
// is 0x200000|0x400|0x1|0x1000000 = 0x01200401. Old drivers add 0x4000 and 0x800000, giving
// 0x01A04401, and the exact 4.13.1240 and 5.13.1240 versions add 0x100 as well, giving 0x01A04501.
// The two range cases add 0x400000, and only the range minimum adds 0x200.
TEST(Dx9Compat, FlagsTuningWordsAndVendorName) {
    // Expected flags are the rules of the tables worked by hand.
    static const struct {
        const char* name;
        uint32_t vendor, device;
        uint64_t driver;
        uint32_t os;
        uint32_t flags;
        uint32_t tuning0, tuning1;
        const wchar_t* vendorName;
    } kCases[] = {
        // Family 43: 0x200000, 0x400, 0x1 and 0x1000000 with any driver;
        // old drivers add 0x4000 and 0x800000.
        {"nv43 oldest driver", 0x10DE, 0x0201, 0, kOsUnknown, 0x01A04401, 1, 1, L"nvidia"},
        {"nv43 exactly 4.13.1240", 0x10DE, 0x0201, Version(0x0004000D, 0x000104D8), kOsUnknown, 0x01A04501, 1, 1,
         L"nvidia"},
        {"nv43 one above", 0x10DE, 0x0201, Version(0x0004000D, 0x000104D9), kOsUnknown, 0x01A04401, 1, 1, L"nvidia"},
        {"nv43 exactly 5.13.1240", 0x10DE, 0x0201, Version(0x0005000D, 0x000104D8), kOsUnknown, 0x01A04501, 1, 1,
         L"nvidia"},
        {"nv43 just below 6.13.4072", 0x10DE, 0x0201, Version(0x0006000D, 0x000A0FE7), kOsUnknown, 0x01A00401, 1, 1,
         L"nvidia"},
        {"nv43 at 6.13.4072", 0x10DE, 0x0201, Version(0x0006000D, 0x000A0FE8), kOsUnknown, 0x01200401, 1, 1,
         L"nvidia"},
        {"nv43 range minimum", 0x10DE, 0x0201, Version(0x0004000E, 0x000A1620), kOsUnknown, 0x01E04601, 1, 1,
         L"nvidia"},
        {"nv43 range maximum", 0x10DE, 0x0201, Version(0x0004000E, 0x000A1629), kOsUnknown, 0x01E04401, 1, 1,
         L"nvidia"},
        {"nv46 second range", 0x10DE, 0x031A, Version(0x0006000E, 0x000A1620), kOsUnknown, 0x01400209, 1, 1,
         L"nvidia"},
        {"nv45", 0x10DE, 0x0174, Version(0x00080000, 0), kOsUnknown, 0x01000001, 0, 1, L"nvidia"},
        {"nv39", 0x10DE, 0x0020, Version(0x00080000, 0), kOsUnknown, 0x01001001, 0, 0, L"nvidia"},
        // Wine's adapter: no family, vendor class 6.
        {"wine", 0x10DE, 0x06CD, Version(0x00080015, 0x000D23AF), kOsUnknown, 0x01000001, 2, 2, L"nvidia"},
        {"wine, os 6", 0x10DE, 0x06CD, Version(0x00080015, 0x000D23AF), 0x0006, 0x01002001, 2, 2, L"nvidia"},
        {"wine, os 2", 0x10DE, 0x06CD, Version(0x00080015, 0x000D23AF), 0x0A04, 0x01010803, 2, 2, L"nvidia"},
        {"ati family 10 range minimum", 0x1002, 0x4337, Version(0x0004000E, 0x000A17CE), kOsUnknown, 0x00400041, 2, 2,
         L"ati"},
        {"ati family 10 range maximum", 0x1002, 0x4337, Version(0x0004000E, 0x000A1961), kOsUnknown, 0x00400001, 2, 2,
         L"ati"},
        {"ati family 14", 0x1002, 0x5144, 0, kOsUnknown, 0x00000011, 1, 0, L"ati"},
        {"ati family 9, os 1", 0x1002, 0x4C46, Version(0x0004000E, 0x00010200), 0x0004, 0x00018801, 2, 2, L"ati"},
        {"ati family 9, os 1, older", 0x1002, 0x4C46, Version(0x0004000E, 0x000101FF), 0x0004, 0x00018801, 2, 2,
         L"ati"},
        {"ati family 17", 0x1002, 0x4966, 0, kOsUnknown, 0x00020001, 1, 1, L"ati"},
        {"intel family 26", 0x8086, 0x7800, 0, kOsUnknown, 0x08000081, 0, 0, L"intel"},
        {"intel family 27", 0x8086, 0x7125, 0, kOsUnknown, 0x08001081, 0, 0, L"intel"},
        {"intel family 30", 0x8086, 0x2582, 0, kOsUnknown, 0x140000C1, 1, 1, L"intel"},
        {"3dlabs", 0x3D3D, 0x1004, 0, kOsUnknown, 0x00000001, 2, 2, L"3dlabs"},
        {"matrox", 0x102B, 0x0525, 0, kOsUnknown, 0x00000001, 2, 2, L"matrox"},
        {"s3: no name", 0x5333, 0x9102, 0, kOsUnknown, 0x00000001, 2, 2, L""},
        {"sis", 0x1039, 0x6300, 0, kOsUnknown, 0x00000001, 2, 2, L"sis"},
        {"class 9: no name", 0x1023, 0x0001, 0, kOsUnknown, 0x00000001, 2, 2, L""},
        // An unknown vendor meets only the rules of any class: the OS rows.
        {"unknown vendor", 0x1234, 0x0201, 0, kOsUnknown, 0x00000001, 2, 2, L""},
        {"unknown vendor, os 2", 0x1234, 0x0201, 0, 0x0A04, 0x00010801, 2, 2, L""},
        {"unknown vendor, os 6", 0x1234, 0x0201, 0, 0x0006, 0x00000001, 2, 2, L""},
    };
    // Each case starts from a zeroed record, so only what Dx9CompatFill writes can match the
    // expectations.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Dx9AdapterRecord record = {};
        // The tuning words and the vendor name are pre-filled with junk, so a case expecting 0 or
        // an empty name proves that Fill overwrites them rather than leaving them alone.
        record.tuning[0] = record.tuning[1] = 7;
        record.vendorName[0] = L'x';
        Dx9CompatFill(&record, c.vendor, c.device, c.driver, c.os);
        EXPECT_EQ(c.vendor, record.vendorId);
        EXPECT_EQ(c.device, record.deviceId);
        EXPECT_EQ(c.flags, record.compatFlags) << std::hex << record.compatFlags;
        EXPECT_EQ(c.tuning0, record.tuning[0]);
        EXPECT_EQ(c.tuning1, record.tuning[1]);
        // The vendor name is compared as a whole wide string, so an empty expected name means Fill
        // must write a terminator at index 0 over the 'x'.
        EXPECT_EQ(std::wstring(c.vendorName), record.vendorName);
    }
}

// Masks compatFlags so that only the four family bits are asserted. Other bits may come and go
// with the driver, but these four and both tuning words of 1 must hold from driver 0 up to all
// ones.
TEST(Dx9Compat, Nvidia43GetsItsFlagsWithAnyDriver) {
    static const uint64_t kDrivers[] = {
        0, Version(0x0004000D, 0x000104D8), Version(0x0006000E, 0x000A1620), Version(0x00080015, 0x000D23AF),
        ~0ull,
    };
    for (uint64_t driver : kDrivers) {
        SCOPED_TRACE(testing::Message() << std::hex << driver);
        Dx9AdapterRecord record = {};
        Dx9CompatFill(&record, 0x10DE, 0x0201, driver, kOsUnknown);
        uint32_t wanted = 0x200000 | 0x400 | 0x1 | 0x1000000;
        EXPECT_EQ(wanted, record.compatFlags & wanted);
        EXPECT_EQ(1u, record.tuning[0]);
        EXPECT_EQ(1u, record.tuning[1]);
    }
}

}  // namespace
