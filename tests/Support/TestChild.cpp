/*
 * Runs a registered test function in a fresh copy of this executable. Static TEST_CHILD objects
 * fill a name-to-function map before main. TestRunChild starts the executable with
 * --test-child=name and waits for it. In the child, TestChildDispatch finds that switch and runs
 * the named function.
 */
#include "TestChild.h"
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

static const char kChildSwitch[] = "--test-child=";

// A function-local static exists before any registration in another file uses it, whatever the
// order of static initialisation.
static std::map<std::string, TestChildProc>& Registry() {
    static std::map<std::string, TestChildProc> registry;
    return registry;
}

TestChildRegistration::TestChildRegistration(const char* name, TestChildProc proc) {
    // A duplicate name replaces the earlier function.
    Registry()[name] = proc;
}

bool TestChildDispatch(int argc, char** argv, int* result) {
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], kChildSwitch, sizeof(kChildSwitch) - 1) != 0)
            continue;
        auto it = Registry().find(argv[i] + sizeof(kChildSwitch) - 1);
        if (it == Registry().end()) {
            fprintf(stderr, "no test child named %s\n", argv[i]);
            *result = 2;
            return true;
        }
        *result = it->second();
        return true;
    }
    return false;
}

uint32_t TestRunChild(const char* name, uint32_t timeoutMs) {
    char path[MAX_PATH];
    if (!GetModuleFileNameA(nullptr, path, sizeof(path))) {
        fprintf(stderr, "TestRunChild(%s): no module file name (error %lu)\n", name, GetLastError());
        return 0xFFFFFFFFu;
    }
    // The path is quoted so that spaces in it survive.
    std::string command = std::string("\"") + path + "\" " + kChildSwitch + name;
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    // CreateProcessA may write into the command line, hence a mutable buffer.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        fprintf(stderr, "TestRunChild(%s): the child could not be started (error %lu)\n", name, GetLastError());
        return 0xFFFFFFFFu;
    }
    DWORD code = 0xFFFFFFFFu;
    // After a timeout or a failed wait, code stays 0xFFFFFFFF.
    if (WaitForSingleObject(process.hProcess, timeoutMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else {
        // Said apart from an exit code of its own, so that a hang reads as one.
        fprintf(stderr, "TestRunChild(%s): the child did not end within %u ms and was ended\n", name, timeoutMs);
        TerminateProcess(process.hProcess, 0xFFFFFFFFu);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
