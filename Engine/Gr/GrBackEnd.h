#pragma once
#include <cstdint>

// The back ends that execute command packets: Direct3D 9 (kind 1) and the
// null back end (kind 2). An entry takes (device index, byte count,
// packets) and answers a GrResult: the result of the last packet, with 2
// and 3 reported as 0.

enum : uint32_t {
    kGrBackEndDirect3D = 1,
    kGrBackEndNull = 2,
};

// The entry of a kind; any other kind asserts.
uint32_t GrBackEndExecute(uint32_t kind, uint32_t deviceIndex, uint32_t byteCount, const void* packets);
// Kind 0's answer, probed once per process: the first of null, then
// Direct3D, whose adapter 0 answers without the reference-rasteriser flag
// 0x40000; Direct3D when none does.
uint32_t GrBackEndChoose();

// The null back end holds devices and executes nothing. It answers 7 to the
// adapter and mode queries and 0 to everything else; a read-back gets the
// copy routine's zero fill. No object ever becomes resident on it.
uint32_t GrNullBackEndExecute(uint32_t deviceIndex, uint32_t byteCount, const void* packets);

// For tests: sees every buffer handed to the null back end and answers in
// its place by returning true with the result set. The client never sets it.
using GrNullBackEndObserver = bool (*)(uint32_t deviceIndex, uint32_t byteCount, const void* packets,
                                       uint32_t* result);
void GrNullBackEndSetObserver(GrNullBackEndObserver observer);
