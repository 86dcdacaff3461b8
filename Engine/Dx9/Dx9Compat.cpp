/*
 * Derives an adapter's compatibility flags, two tuning words and vendor name from constant tables.
 * Dx9CompatApply resets those fields. For a HAL adapter it then reads the vendor id, device id and
 * driver version from Direct3D and the system version from GetVersion, and passes them to
 * Dx9CompatFill. Fill maps vendor and device to a class and family through kChips, and the version
 * word to a system id through kOses. It then ORs together the flags of every matching kRules row
 * and picks the tuning words by family and the name by class. No state is kept between calls.
 */
#include "Dx9Compat.h"
#include "Dx9Adapter.h"
#include "Dx9Bind.h"
#include "Dx9Local.h"
#include "EdError.h"
#include "Str.h"
#include <windows.h>
#include <d3d9.h>
#include <iterator>

namespace {

// Ranges are inclusive. A vendor's rows share its class; a row whose
// minimum lies above its maximum only names the class.
struct CChipRow {
    uint16_t vendor;
    uint16_t deviceMin;
    uint16_t deviceMax;
    // Each row of a vendor carries the same class, so a device that no range of its vendor holds
    // still gets that class, with family 0.
    uint8_t vendorClass;
    uint8_t family;
};

// The earlier row wins where ranges overlap.
const CChipRow kChips[] = {
    {0x121A, 0x3, 0x4, 1, 1}, {0x121A, 0x5, 0x5, 1, 2}, {0x121A, 0x7, 0x7, 1, 3}, {0x121A, 0x9, 0x9, 1, 4},

    {0x3D3D, 0x4, 0x5, 2, 5}, {0x3D3D, 0x1004, 0x1004, 2, 5}, {0x3D3D, 0x7, 0x7, 2, 6},
    {0x3D3D, 0x9, 0x9, 2, 6}, {0x3D3D, 0x100, 0x100, 2, 6}, {0x3D3D, 0x301, 0x301, 2, 6},
    {0x3D3D, 0x3D04, 0x3D07, 2, 6}, {0x3D3D, 0xA, 0xA, 2, 7},

    {0x1002, 0x4742, 0x4750, 3, 8}, {0x1002, 0x4C47, 0x4C54, 3, 8}, {0x1002, 0x5041, 0x5058, 3, 9},
    {0x1002, 0x5245, 0x534E, 3, 9}, {0x1002, 0x4C46, 0x4C46, 3, 9}, {0x1002, 0x4335, 0x4337, 3, 10},
    {0x1002, 0x4337, 0x4337, 3, 11}, {0x1002, 0x4C59, 0x4C5A, 3, 11}, {0x1002, 0x4C57, 0x4C57, 3, 12},
    {0x1002, 0x4237, 0x4237, 3, 13}, {0x1002, 0x4437, 0x4437, 3, 13}, {0x1002, 0x5159, 0x515A, 3, 13},
    {0x1002, 0xCAB3, 0xCAB3, 3, 13}, {0x1002, 0x5144, 0x5144, 3, 14}, {0x1002, 0x5157, 0x5157, 3, 15},
    {0x1002, 0x4242, 0x4242, 3, 16}, {0x1002, 0x5148, 0x5155, 3, 16}, {0x1002, 0x4966, 0x496F, 3, 17},
    {0x1002, 0x4C64, 0x4C64, 3, 17}, {0x1002, 0x4C66, 0x4C66, 3, 17}, {0x1002, 0x4C67, 0x4C6F, 3, 17},
    {0x1002, 0x514D, 0x516D, 3, 18}, {0x1002, 0x5833, 0x5838, 3, 18}, {0x1002, 0x7834, 0x7834, 3, 18},
    {0x1002, 0x5960, 0x5964, 3, 19}, {0x1002, 0x5940, 0x5942, 3, 19}, {0x1002, 0x5D44, 0x5D44, 3, 19},
    {0x1002, 0x5C41, 0x5C41, 3, 19}, {0x1002, 0x5C43, 0x5C43, 3, 19}, {0x1002, 0x5C61, 0x5C63, 3, 19},
    {0x1002, 0x4150, 0x4152, 3, 20}, {0x1002, 0x4E44, 0x4E45, 3, 21}, {0x1002, 0x4E64, 0x4E65, 3, 21},
    {0x1002, 0x4E50, 0x4E50, 3, 21}, {0x1002, 0x4148, 0x4148, 3, 22}, {0x1002, 0x4168, 0x4168, 3, 22},
    {0x1002, 0x4E48, 0x4E49, 3, 22}, {0x1002, 0x4E4A, 0x4E4B, 3, 22}, {0x1002, 0x4E68, 0x4E6B, 3, 22},
    {0x1002, 0x5B60, 0x5B60, 3, 23}, {0x1002, 0x5B70, 0x5B70, 3, 23}, {0x1002, 0x5B64, 0x5B64, 3, 23},
    {0x1002, 0x5B74, 0x5B74, 3, 23}, {0x1002, 0x3E50, 0x3E50, 3, 24}, {0x1002, 0x3E70, 0x3E70, 3, 24},
    {0x1002, 0x3E54, 0x3E54, 3, 24}, {0x1002, 0x3E74, 0x3E74, 3, 24}, {0x1002, 0x4A48, 0x4A4E, 3, 25},
    {0x1002, 0x4A68, 0x4A6E, 3, 25}, {0x1002, 0x5548, 0x5554, 3, 25}, {0x1002, 0x5568, 0x5568, 3, 25},

    {0x8086, 0x7800, 0x7800, 4, 26}, {0x8086, 0x7120, 0x712A, 4, 27}, {0x8086, 0x1132, 0x1132, 4, 28},
    {0x8086, 0x2562, 0x2562, 4, 29}, {0x8086, 0x2582, 0x2582, 4, 30}, {0x8086, 0x2782, 0x2782, 4, 30},
    {0x8086, 0x2592, 0x2592, 4, 30}, {0x8086, 0x2792, 0x2792, 4, 30}, {0x8086, 0x2772, 0x2772, 4, 31},
    {0x8086, 0x2776, 0x2776, 4, 31}, {0x8086, 0x27A2, 0x27A2, 4, 31}, {0x8086, 0x27A6, 0x27A6, 4, 31},
    {0x8086, 0x2972, 0x2973, 4, 31}, {0x8086, 0x29A2, 0x29A3, 4, 32}, {0x8086, 0x2A02, 0x2A03, 4, 32},
    {0x8086, 0x2992, 0x2993, 4, 32},

    {0x102B, 0x1000, 0x1001, 5, 33}, {0x102B, 0x520, 0x521, 5, 34}, {0x102B, 0x525, 0x525, 5, 35},
    {0x102B, 0x1525, 0x1525, 5, 36}, {0x102B, 0x1527, 0x1527, 5, 37}, {0x102B, 0x2527, 0x2527, 5, 37},

    {0x12D2, 0x18, 0x19, 6, 38},

    {0x10DE, 0x20, 0x20, 6, 39}, {0x10DE, 0x28, 0x2D, 6, 40}, {0x10DE, 0xA0, 0xA0, 6, 40},
    {0x10DE, 0x2E, 0x2F, 6, 40}, {0x10DE, 0x100, 0x10F, 6, 41}, {0x10DE, 0x110, 0x11F, 6, 42},
    {0x10DE, 0x150, 0x15F, 6, 42}, {0x10DE, 0x170, 0x173, 6, 42}, {0x10DE, 0x174, 0x17C, 6, 45},
    {0x10DE, 0x180, 0x18F, 6, 42}, {0x10DE, 0x200, 0x20F, 6, 43}, {0x10DE, 0x250, 0x25F, 6, 44},
    {0x10DE, 0x280, 0x28F, 6, 44}, {0x10DE, 0x300, 0x30F, 6, 46}, {0x10DE, 0x310, 0x31F, 6, 46},
    {0x10DE, 0x321, 0x324, 6, 47}, {0x10DE, 0x330, 0x338, 6, 46}, {0x10DE, 0x341, 0x343, 6, 46},
    {0x10DE, 0x31A, 0x31B, 6, 48}, {0x10DE, 0x324, 0x32C, 6, 48}, {0x10DE, 0x14F, 0x14F, 6, 49},
    {0x10DE, 0x221, 0x221, 6, 49}, {0x10DE, 0xF3, 0xF3, 6, 49}, {0x10DE, 0x161, 0x162, 6, 49},
    {0x10DE, 0x167, 0x167, 6, 49}, {0x10DE, 0x164, 0x164, 6, 49}, {0x10DE, 0xF1, 0xF2, 6, 50},
    {0x10DE, 0x140, 0x148, 6, 50}, {0x10DE, 0x40, 0x4E, 6, 51}, {0x10DE, 0xF0, 0xF0, 6, 51},
    {0x10DE, 0xF9, 0xF9, 6, 51}, {0x10DE, 0xC0, 0xC1, 6, 51}, {0x10DE, 0xC2, 0xC2, 6, 51},
    {0x10DE, 0xC8, 0xC8, 6, 51}, {0x10DE, 0xC9, 0xC9, 6, 51}, {0x10DE, 0x91, 0x92, 6, 52},
    {0x10DE, 0x99, 0x99, 6, 52},

    {0x5333, 0x8A20, 0x8A21, 7, 53}, {0x5333, 0x8A22, 0x8A23, 7, 54}, {0x5333, 0x8C10, 0x8C12, 7, 54},
    {0x5333, 0x9102, 0x9102, 7, 55},

    {0x1039, 0x6300, 0x6300, 8, 56},

    {0x1023, 1, 0, 9, 0},
};

struct COsRow {
    uint16_t version;  // GetVersion's low word: minor version in the high byte
    // Ids start at 1. An unlisted version gets 0, which matches only rules that list no systems.
    uint8_t id;
};

// Matched by exact equality of the whole word: 0x0105 gives id 5, and 0x0205 gives 0.
const COsRow kOses[] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4}, {0x0105, 5}, {0x0006, 6}};

// Driver versions are DriverVersion as one 64-bit number, high word first.
// A range holds its minimum and not its maximum.
struct CRange {
    // A max of ~0 counts as unbounded and so also holds ~0 itself. A range whose min is not below
    // its max is empty and holds nothing.
    uint64_t min, max;
};

// Version(0x00060000, 0) is 0x0006000000000000, so versions compare first by the high word and
// then by the low word.
constexpr uint64_t Version(uint32_t high, uint32_t low) { return (uint64_t(high) << 32) | low; }
constexpr CRange kAnyDriver = {0, ~0ull};
// The half-open range [v, v + 1) holds v alone.
constexpr CRange Exactly(uint64_t v) { return {v, v + 1}; }
// The half-open range [0, v) holds every driver older than v.
constexpr CRange Below(uint64_t v) { return {0, v}; }

// A rule applies when its class, one of its families and one of its
// systems match the adapter (none listed: any) and one of its driver ranges
// holds the driver; the flags of every applying rule are combined.
struct CRule {
    uint8_t vendorClass;  // 0: any
    uint8_t families[4];  // 0-terminated; none: any
    uint8_t oses[3];      // 0-terminated; none: any
    CRange drivers[2];    // the second is unused when empty
    uint32_t flags;
};

// The same low-word bounds under two high words. Rules pass each 4x/6x pair together so that a
// driver of either line matches.
constexpr CRange k4x1620 = {Version(0x0004000E, 0x000A1620), Version(0x0004000E, 0x000A1629)};
constexpr CRange k6x1620 = {Version(0x0006000E, 0x000A1620), Version(0x0006000E, 0x000A1629)};
constexpr CRange k4x17CE = {Version(0x0004000E, 0x000A17CE), Version(0x0004000E, 0x000A1961)};
constexpr CRange k6x17CE = {Version(0x0006000E, 0x000A17CE), Version(0x0006000E, 0x000A1961)};

// Every rule is tested and its flags are ORed, so row order does not matter, and several rows may
// add the same flag for different matches. Because Lists stops at the first 0, a rule that lists
// families never matches family 0, that is, an unknown device.
const CRule kRules[] = {
    {3, {8}, {}, {kAnyDriver}, 0x8000},
    {3, {9}, {}, {kAnyDriver}, 0x8000},
    {6, {38}, {}, {kAnyDriver}, 0x20},
    {6, {}, {}, {Below(Version(0x00060000, 0))}, 0x4000},
    {6, {}, {}, {Exactly(Version(0x0004000D, 0x000104D8))}, 0x100},
    {6, {}, {}, {Exactly(Version(0x0005000D, 0x000104D8))}, 0x100},
    {6, {}, {}, {Below(Version(0x0006000D, 0x000A0FE8))}, 0x800000},
    {6, {41, 42, 43}, {}, {kAnyDriver}, 0x200000},
    {6, {43}, {}, {kAnyDriver}, 0x400},
    {6, {41, 42, 43, 44}, {}, {kAnyDriver}, 0x1},
    {6, {}, {}, {kAnyDriver}, 0x1000000},
    {3, {13, 14, 15}, {}, {kAnyDriver}, 0x10},
    {6, {46, 47, 48}, {}, {k4x1620, k6x1620}, 0x8},
    {4, {}, {}, {kAnyDriver}, 0x80},
    {6, {}, {2, 3}, {kAnyDriver}, 0x2},
    {3, {13, 10}, {}, {k4x17CE, k6x17CE}, 0x40},
    {4, {27}, {}, {kAnyDriver}, 0x1000},
    {6, {39, 40}, {}, {kAnyDriver}, 0x1000},
    {6, {}, {}, {k4x1620, k6x1620}, 0x200},
    {3, {16, 17, 18, 19}, {}, {kAnyDriver}, 0x20000},
    {4, {30, 31, 32}, {}, {kAnyDriver}, 0x4000040},
    {4, {26, 27, 28, 29}, {}, {kAnyDriver}, 0x8000000},
    {4, {30, 31, 32}, {}, {kAnyDriver}, 0x10000000},
    {3, {}, {1, 2, 3}, {{Version(0x0004000E, 0x00010200), ~0ull}}, 0x10800},
    {0, {}, {1, 2, 3}, {kAnyDriver}, 0x10800},
    {6, {}, {6}, {kAnyDriver}, 0x2000},
    {3, {}, {}, {{Version(0x0004000E, 0x000A0000), Version(0x0004000E, 0x000A23B2)}}, 0x400000},
    {3, {}, {}, {{Version(0x0006000E, 0x000A0000), Version(0x0006000E, 0x000A194C)}}, 0x400000},
    {6, {}, {}, {{Version(0x0004000E, 0x000A0000), Version(0x0004000E, 0x000A1820)}}, 0x400000},
    {6, {}, {}, {{Version(0x0006000E, 0x000A0000), Version(0x0006000E, 0x000A1821)}}, 0x400000},
};

// Families min..max choose the tuning words; the last matching row wins.
struct CFamilyWords {
    uint8_t min, max;
    uint32_t words[2];
};

// The ranges do not overlap. Family 0 and families 18, 33 to 37 and 53 and above match no row and
// keep the 2, 2 defaults.
const CFamilyWords kFamilyWords[] = {
    {13, 13, {1, 0}}, {14, 14, {1, 0}}, {15, 15, {1, 0}}, {16, 17, {1, 1}}, {19, 24, {1, 1}},
    {25, 25, {2, 2}}, {26, 29, {0, 0}}, {30, 32, {1, 1}}, {38, 42, {0, 0}}, {43, 44, {1, 1}},
    {45, 45, {0, 1}}, {46, 46, {1, 1}}, {47, 48, {0, 1}}, {49, 49, {1, 1}}, {50, 52, {2, 2}},
};

struct CVendorName {
    uint8_t vendorClass;
    const wchar_t* name;
};

// Classes 1, 7 and 9 have no entry and end with an empty name.
const CVendorName kVendorNames[] = {{2, L"3dlabs"}, {3, L"ati"}, {4, L"intel"}, {5, L"matrox"}, {6, L"nvidia"}, {8, L"sis"}};

// An empty list (first entry 0) accepts any value. Otherwise the scan stops at capacity or at the
// first 0, so a full list needs no terminator and the value 0 can never match.
bool Lists(const uint8_t* values, uint32_t capacity, uint32_t value) {
    if (!values[0])
        return true;
    for (uint32_t i = 0; i < capacity && values[i]; ++i) {
        if (values[i] == value)
            return true;
    }
    return false;
}

// Both slots are tested, and the second slot is empty when a rule lists one range. Example:
// k4x1620 holds Version(0x0004000E, 0x000A1625) but not ...0x000A1629, its exclusive end.
bool Holds(const CRange* ranges, uint64_t version) {
    for (uint32_t i = 0; i < 2; ++i) {
        const CRange& r = ranges[i];
        if (r.min < r.max && version >= r.min && (version < r.max || r.max == ~0ull))
            return true;
    }
    return false;
}

}  // namespace

// The first row of the vendor whose inclusive range holds the device decides the family. For
// vendor 0x1002 and device 0x4337, the row 0x4335..0x4337 comes first and gives family 10, not 11.
// An unknown vendor gives {0, 0}, and a vendor with no matching range keeps the class of its rows.
Dx9CompatChip Dx9CompatFindChip(uint32_t vendorId, uint32_t deviceId) {
    Dx9CompatChip chip = {0, 0};
    for (const CChipRow& row : kChips) {
        if (row.vendor != vendorId)
            continue;
        chip.vendorClass = row.vendorClass;
        if (deviceId >= row.deviceMin && deviceId <= row.deviceMax) {
            chip.family = row.family;
            break;
        }
    }
    return chip;
}

// Returns 0 for a version word not in kOses.
uint32_t Dx9CompatOsId(uint32_t versionLowWord) {
    for (const COsRow& row : kOses) {
        if (row.version == versionLowWord)
            return row.id;
    }
    return 0;
}

void Dx9CompatFill(Dx9AdapterRecord* record, uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion,
                   uint32_t osVersion) {
    ASSERT(record);
    record->vendorId = vendorId;
    record->deviceId = deviceId;
    Dx9CompatChip chip = Dx9CompatFindChip(vendorId, deviceId);
    uint32_t os = Dx9CompatOsId(osVersion);
    // The defaults for a family with no row in kFamilyWords.
    record->tuning[0] = 2;
    record->tuning[1] = 2;
    uint32_t flags = 0;
    for (const CRule& rule : kRules) {
        if ((rule.vendorClass && rule.vendorClass != chip.vendorClass) ||
            !Lists(rule.families, std::size(rule.families), chip.family) ||
            !Lists(rule.oses, std::size(rule.oses), os) || !Holds(rule.drivers, driverVersion))
            continue;
        flags |= rule.flags;
    }
    // 0x1 is set whatever the rules give.
    record->compatFlags = flags | 0x1;
    for (const CFamilyWords& row : kFamilyWords) {
        if (chip.family >= row.min && chip.family <= row.max) {
            record->tuning[0] = row.words[0];
            record->tuning[1] = row.words[1];
        }
    }
    // Cleared first, so a class without a name leaves an empty string.
    record->vendorName[0] = 0;
    for (const CVendorName& row : kVendorNames) {
        if (row.vendorClass == chip.vendorClass)
            StrCopyW(record->vendorName, row.name, std::size(record->vendorName));
    }
}

void Dx9CompatApply(IDirect3D9* d3d, Dx9AdapterRecord* record) {
    ASSERT(d3d && record);
    // The fields are reset first, so a non-HAL adapter ends with flags 0 and tuning 2, 2, and its
    // ids are left untouched.
    record->tuning[0] = 2;
    record->tuning[1] = 2;
    record->compatFlags = 0;
    if (record->deviceType != D3DDEVTYPE_HAL)
        return;
    D3DADAPTER_IDENTIFIER9 identifier = {};
    DX9_CHECK(d3d->GetAdapterIdentifier(record->ordinal, 0, &identifier));
    // HighPart is a signed LONG. The cast keeps its bits as the upper 32 bits of the version,
    // matching the tables' Version values.
    uint64_t driver = Version(uint32_t(identifier.DriverVersion.HighPart), identifier.DriverVersion.LowPart);
    // Only the low word of GetVersion is passed: the major version in its low byte and the minor
    // in its high byte, as kOses expects.
    Dx9CompatFill(record, identifier.VendorId, identifier.DeviceId, driver, GetVersion() & 0xFFFF);
}
