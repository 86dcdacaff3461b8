#pragma once
#include <cstdint>

// Choosing the folder the client installs itself into. Every candidate gets
// the install folder name (install text 8) joined to it. Checks create the
// folder to prove it can be written and remove again only the folders they
// created themselves. Main thread only; needs InInit.

// The recorded install's folder; else, unless this program is the installer
// ("VtSetup.exe", "VtSetupFull.exe"), its own folder; else the first usable
// of program files, documents, the registry's program-files folder and "C:\".
void InFolderDefault(uint32_t capacity, wchar_t* out);
// Joins the install folder name to path (in place) and checks it.
bool InFolderTry(uint32_t capacity, wchar_t* path);
// 0 when path can be created and written (then made absolute in place), else
// the system's error code (3 for an empty path). created (kPathMax
// characters, may be null) receives the outermost folder the check made,
// empty when it made none.
uint32_t InFolderCheck(uint32_t capacity, wchar_t* path, wchar_t* created);
// Checks the folder and its free space (3600 million bytes, 2000 on the 9x
// family); a refusal is shown in a message box over owner. 1 if acceptable.
int InFolderValidate(void* owner, uint32_t capacity, const wchar_t* path);
// The folder dialog, starting at path; 1 and the chosen folder in path when
// the user confirmed one.
int InFolderBrowse(uint32_t capacity, wchar_t* path);
