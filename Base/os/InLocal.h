#pragma once
#include <cstdint>
#include "Array.h"
#include "OsPath.h"
#include "OsReg.h"

// The install steps and the module's seams, shared by its files and tests.

namespace In {

enum : uint32_t {  // step kind bits
    kAllUsers = 1,
    kCurrentUser = 2,
    kOptional = 4,
    kNotifyShell = 8,  // tell the shell that the link's folder changed
};

enum StepType : uint32_t {
    InStepCreateDir,
    InStepKeepDir,
    InStepWriteFile,
    InStepWriteExe,
    InStepShellLink,
    InStepUrlLink,
    InStepRegString,
    InStepRegDword,
    InStepDeleteFiles,
    InStepGameExplorer,
};

// One reversible step of an install: the destructor, Apply and Remove in
// this order of virtual slots. what names the step's file, folder or key
// (with the value name after '|') for logs and tests.
class CStep {
public:
    CStep(StepType type, uint32_t kind) : type(type), kind(kind) {}
    virtual ~CStep() = default;
    virtual bool Apply() = 0;
    virtual void Remove() = 0;
    StepType type;
    uint32_t kind;
    wchar_t what[2 * kPathMax] = {};
};

}  // namespace In

using InStepList = Array<In::CStep*>;

// Builds the steps of an install of target, the executable being written to
// file (bytes null for the uninstall list, which only removes).
void InBuildSteps(InStepList* steps, const wchar_t* target, const wchar_t* file, const void* bytes, uint32_t size);
// Applies in order under the scope rule; a failure that stops the install
// removes the steps from the failed one backwards. Destroys the list; true
// when no step failed. scope (may be null) receives the chosen scope bits.
bool InApplySteps(InStepList* steps, uint32_t* scope);
// Removes from start (the last step when start >= count) back to the
// first, skipping steps of the other scope, then destroys the list.
void InRemoveSteps(InStepList* steps, uint32_t start, uint32_t scope);

// Where "Path" is recorded: kCurrentUser, kAllUsers or both; 0 for none.
uint32_t InFindInstall(wchar_t* path, uint32_t capacity);
const wchar_t* InProductKey();  // "Software\Brimvale\Veltrane"
const uint8_t* InGetGuid();     // the game-explorer instance, 16 bytes

// The self-delete batch for a running executable that cannot be deleted:
// written to batchPath; ANSI text with every '%' doubled.
bool InWriteSelfDeleteBatch(const wchar_t* executable, const wchar_t* batchPath);
// The arguments of a command line less its first token and leading blanks.
const wchar_t* InCommandArguments(const wchar_t* commandLine);
// Windows 8 (6.2) or later.
bool InIsWindows8OrLater(uint32_t major, uint32_t minor);
// The decision of InRequireAdmin once the facts are known.
int InRequireAdminWith(bool admin, bool accountControl, uint32_t major, uint32_t minor, const wchar_t* program);
bool InRestartPending();
void InClearRestart();

// Message boxes go through one function that tests can replace; null puts
// the system's back. owner is a window handle or null.
using InMessageBoxProc = int (*)(void* owner, const wchar_t* text, const wchar_t* caption, uint32_t flags);
void InSetMessageBoxProc(InMessageBoxProc proc);
int InMessageBox(void* owner, const wchar_t* text, const wchar_t* caption, uint32_t flags);
// For tests, which run as administrator: registry steps under this root
// fail as they would for a user without rights (null: none fail).
void InFailRegistryRoot(HRegKey root);

// The folder picker's free-space query (bytes free for this user on the
// folder's volume), replaceable by tests; null puts the system's back.
using InFreeSpaceProc = uint64_t (*)(const wchar_t* folder);
void InFolderSetFreeSpaceProc(InFreeSpaceProc proc);
// Whether freeBytes meet the need of the system family; both figures in
// millions of bytes.
bool InFolderHasSpace(uint64_t freeBytes, bool family9x, uint32_t* needMb, uint32_t* freeMb);
