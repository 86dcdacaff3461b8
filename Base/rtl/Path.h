#pragma once
#include <cstdint>

// Composing and splitting wide paths, and the program's identity. Every out
// buffer is non-null with a non-zero capacity and is always terminated; a
// result that does not fit is cut.

void PathGetProgramDir(wchar_t* out, uint32_t capacity);  // ends in '\'
// out may be the folder's or the name's buffer.
void PathJoin(wchar_t* out, const wchar_t* folder, const wchar_t* name, uint32_t capacity);
void PathGetDirectory(wchar_t* out, const wchar_t* path, uint32_t capacity);     // drive and folder
void PathRemoveExtension(wchar_t* out, const wchar_t* path, uint32_t capacity);
// out must not be the extension's buffer. The extension's '.' is optional.
void PathSetExtension(wchar_t* out, const wchar_t* path, const wchar_t* extension, uint32_t capacity);
// Keeps the path's own extension when it has one.
void PathSetDefaultExtension(wchar_t* out, const wchar_t* path, const wchar_t* extension, uint32_t capacity);
void PathCopyFileName(wchar_t* out, const wchar_t* path, uint32_t capacity);     // name and extension

const wchar_t* PathGetProductAbbrev();  // "Vt": folder and file names
const wchar_t* PathGetProductName();    // "Veltrane"
const wchar_t* PathGetServiceId();      // "vt1", sent to the servers
uint32_t GetBuildId();                  // 36882: crash reports, recordings, diagnostics
