#pragma once

// For the layer's own tests: run the Windows 9x code paths on an NT system.
void OsAnsiForceMode(bool ansi);

#include <cstdint>
namespace OsSystemInfo { struct CRecord; }

// The system-information probes one by one, each with the library it loads,
// so that tests can name a library that does not exist.
uint32_t OsSystemInfoProbeConnection(const char* library);  // flags 1 and 2
uint32_t OsSystemInfoProbeDvd(const char* library);         // flags 4 and 8
void OsSystemInfoProbeAdapter(const char* library, OsSystemInfo::CRecord* record);
uint16_t OsSystemInfoProbeVideoMemory(const char* library);
// Versions as (most significant word << 32) | least significant word; 0 when
// the file or its version is missing.
uint16_t OsSystemInfoD3dLevel(bool d3d9Present, uint64_t d3d8Version, uint64_t ddrawVersion);

// SingleInstanceCheck with its 60,000 ms wait shortened.
bool SingleInstanceCheckFor(const wchar_t* title, bool* timedOut, uint32_t timeoutMs);

// The last request id handed out, so that tests can make the counter wrap.
void W9xRequestSetLastId(uint32_t id);
