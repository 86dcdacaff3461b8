#pragma once
#include <cstdint>

// The Direct3D 9 back end's entry: one call per handed-over buffer of
// command packets, on one thread at a time. It keeps a record per
// front-end device id, made by packet 12 and freed by packet 5.

struct Dx9Device;  // the back end's record of one device
struct GrDdiCallbacks;
struct GrPacket;

// Records the first calling thread and asserts that every later call comes
// from it, until the device table empties again. Runs the packets at
// 24-bit x87 precision and gives the caller's precision back. The result
// is the last packet's, with 2 and 3 reported as 0.
uint32_t Dx9DdiExecute(uint32_t deviceIndex, uint32_t byteCount, const void* packets);
// One packet; advance gets the bytes to the next one (a draw batch
// advances by its batch size).
uint32_t Dx9DdiDispatch(uint32_t deviceIndex, Dx9Device* device, const GrPacket* packet, uint32_t* advance);

// The back end's copy of the callback table (from the last packet 12), or
// null before any.
const GrDdiCallbacks* Dx9DdiGetCallbacks();
// The device table's length (trailing empty entries go after packets 5
// and 26) and whether a thread owns the back end. For diagnostics and tests.
uint32_t Dx9DdiDeviceTableLength();
bool Dx9DdiHasOwner();

// For tests: sees every packet just before its dispatch, inside the entry's
// precision. The client never sets it.
void Dx9DdiSetObserver(void (*observer)(uint32_t deviceIndex, const GrPacket* packet));
