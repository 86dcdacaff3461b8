#pragma once
#include <cstdint>

struct IDirect3D9;
struct Dx9AdapterRecord;

// Drivers known to misbehave get workaround flags, by vendor, chip family,
// operating system and driver version; chip families also choose the two
// tuning words. The meaning of each flag lies with the code that reads it.

// Fills the compatibility fields of a record whose ordinal and device type
// are set: only a HAL adapter gets flags, from its identifier.
void Dx9CompatApply(IDirect3D9* d3d, Dx9AdapterRecord* record);

// The tables alone: sets vendor and device ids, compatibility flags (always
// with 0x1), tuning words and vendor name. driverVersion is the identifier's
// DriverVersion, high word first; osVersion the low word of GetVersion.
void Dx9CompatFill(Dx9AdapterRecord* record, uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion,
                   uint32_t osVersion);
