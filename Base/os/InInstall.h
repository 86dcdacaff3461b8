#pragma once
#include <cstdint>

// The client as an installed Windows program: where it is installed (values
// under "Software\Brimvale\Veltrane", current user first, then all users),
// where its documents go, whether it may write where it is installed and
// how it restarts elevated, installing a downloaded executable with its
// registry entries and shortcuts, and removing all of that again.
// Main thread only.

constexpr uint32_t kInTextCount = 15;

// The 15 texts of the current language (see InText) and the game-explorer
// instance GUID (16 bytes). Once, before any other call.
void InInit(const char* const texts[kInTextCount], const uint8_t guid[16]);

enum InText : uint32_t {
    kInTextTitle = 0,          // message-box caption, shortcut and folder name
    kInTextLocation = 1,       // folder dialog labels
    kInTextFolders = 2,
    kInTextPrompt = 3,         // folder dialog title
    kInTextInvalidFolder = 4,  // also the caption of the folder messages
    kInTextError = 5,          // folder cannot be made, elevation impossible
    kInTextOk = 6,
    kInTextCancel = 7,
    kInTextDefaultRoot = 8,    // the install folder name joined to every candidate
    kInTextWebName = 9,
    kInTextSupportName = 10,
    kInTextWebUrl = 11,
    kInTextSupportUrl = 12,
    kInTextDiskSpace = 13,     // "%u" needed, "%u" free (millions of bytes)
    kInTextUninstalled = 14,
};

const char* InGetText(uint32_t index);
void InGetTextW(uint32_t index, uint32_t capacity, wchar_t* out);

// The installed executable's path ("Path"), absolute; empty when none.
void InGetInstallPath(uint32_t capacity, wchar_t* out);
void InGetCdValue(wchar_t* out, uint32_t capacity);
// Written in every scope that holds "Path".
void InSetChapter(uint32_t chapter);
int32_t InGetTerritory();  // -1 when missing
void InSetTerritory(int32_t value);

// Before Windows Vista the executable's folder; later the user's documents
// folder joined with the title.
void InGetDocumentsDir(wchar_t* out, uint32_t capacity);
// 1 when the user may write system locations; else 0, and either an
// elevated restart is arranged for InRelaunchElevated or text 5 is shown.
int InRequireAdmin();
// At process exit: starts the program again elevated ("runas") with this
// run's arguments when InRequireAdmin asked for it.
void InRelaunchElevated();

// Installs the executable at target (through a ".tmp" beside it when target
// is the running program) with its registry values and shortcuts, all users
// first and the current user when that fails; then hands it to the
// self-patch launcher. 1 on success.
int InInstallExecutable(const void* bytes, uint32_t size, const wchar_t* target, bool patchArgument);
// Removes what the recorded install made, in the scope where it was found.
void InUninstall();

// CSIDL folder ids (with the create flag when wanted). 1 and the path, or 0.
int InGetSpecialFolder(uint32_t folder, uint32_t capacity, wchar_t* out);

struct _SHELLEXECUTEINFOW;
// A wide request with its verb and SEE_MASK_UNICODE set; on the 9x family
// it goes through the ANSI call. The shell's answer.
int InShellExecute(_SHELLEXECUTEINFOW* request);
