// The crash dialog: built in memory (no resources), it explains the
// failure, takes notes and offers to mail the report. Only system calls:
// the heap may be what broke.
#include "EdCrashDialog.h"
#include "EdError.h"
#include "EdLocal.h"
#include "Str.h"

using namespace Ed;

const char* EdMailRelay();
const char* EdMailSender();

// Ten slots of 512 bytes that CrashDialogSetText may overwrite. Initialise puts 0-5 and 9 on
// controls; 6 and 7 are the message boxes after a send succeeds or fails, and 8 is the countdown
// format for button 1.
static char s_texts[10][512] = {
    "&Send report to Brimvale",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can help "
    "prevent this error from occurring in the future by reporting the error to Brimvale. Please press the send "
    "button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for any "
    "purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Brimvale. Your help is appreciated!",
    "An error prevented your email from being sent to Brimvale!",
    "Cancel send:%u",
    "Sho&w details >>",
};
// Used as the mail's reply address only while check box 1005 is ticked; otherwise StartAttempt
// takes EdMailSender().
static char s_replyAddress[128] = "noreply@brimvale.com";
static bool s_unattended = false;

// Each attempt gets 60 s from its start. With kRelayRows at 1, StartAttempt refuses a second
// attempt, so a failed or timed-out send ends with text 7.
enum : uint32_t { kMailTimeoutMs = 60000, kRelayRows = 1 };

void CrashDialogSetText(uint32_t index, const char* text) {
    if (index < 10 && text)
        StrCopyA(s_texts[index], text, sizeof(s_texts[index]));
}

void CrashReportSetReplyAddress(const wchar_t* address) {
    ASSERT(address);
    // With length -1 the terminator is converted too. A zero return, as when the address needs
    // more than 128 bytes, may leave no terminator, so the last byte is forced to zero.
    if (!WideCharToMultiByte(CP_ACP, 0, address, -1, s_replyAddress, sizeof(s_replyAddress), nullptr, nullptr))
        s_replyAddress[sizeof(s_replyAddress) - 1] = 0;  // cut where it stopped
}

void CrashDialogSetUnattended(bool unattended) {
    s_unattended = unattended;
}

namespace {

// Lives on CrashDialogShow's stack for the dialog's whole life. DialogProc finds it through
// DWLP_USER. attempts counts calls that got past StartAttempt's checks; thread is the running
// sender or null; deadline is a GetTickCount value.
struct DialogRecord {
    uint32_t attempts;
    HANDLE thread;
    uint32_t deadline;
    uint32_t shown;  // the countdown value on button 1
    const char* kind;
    const char* file;
    int line;
    uint32_t capacity;
    char* text;
    const char* program;
};

// Dialog units.
struct Control {
    uint16_t id;
    uint16_t atom;  // 0x80 button, 0x81 edit, 0x82 static
    uint32_t style;
    int16_t x, y, cx, cy;
};

constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;
// Template order is also tab order. Ids 1 and 2 are the values the dialog manager sends for Enter
// and Escape. The report box (1003) spans y 121 to 247, below the 122-unit dialog, until
// ShowDetails enlarges the window.
const Control kControls[9] = {
    {1000, 0x82, kChildVisible, 10, 3, 399, 24},
    {1001, 0x82, kChildVisible, 10, 30, 399, 16},
    {1006, 0x80, kChildVisible | WS_TABSTOP, 10, 49, 66, 14},
    {1, 0x80, kChildVisible | WS_TABSTOP | BS_DEFPUSHBUTTON, 212, 49, 120, 14},
    {2, 0x80, kChildVisible | WS_TABSTOP, 339, 49, 70, 14},
    {1005, 0x80, kChildVisible | WS_TABSTOP | BS_AUTOCHECKBOX, 212, 64, 185, 10},
    {1002, 0x82, kChildVisible, 10, 73, 399, 8},
    {1004, 0x81, kChildVisible | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN | ES_MULTILINE, 10, 84, 399, 33},
    {1003, 0x81, kChildVisible | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE, 10, 121, 399, 126},
};

// Appends fields at the current position. Align pads with zeros relative to the absolute address,
// so the buffer itself must be 4-aligned. It stops at end rather than overrun.
struct Writer {
    uint8_t* at;
    uint8_t* end;
    void Align(uint32_t to) {
        while ((reinterpret_cast<uintptr_t>(at) & (to - 1)) && at < end)
            *at++ = 0;
    }
    template <class T>
    void Put(T value) {
        ASSERT(at + sizeof(T) <= end);
        MemCopy(at, &value, sizeof(T));
        at += sizeof(T);
    }
    // Writes every character as 16 bits, the terminator included, so an empty string writes one
    // zero unit.
    void PutText(const wchar_t* text) {
        do
            Put<uint16_t>(static_cast<uint16_t>(*text));
        while (*text++);
    }
};

// Runs on every 50 ms tick but sets the button text only when the whole-second value differs from
// shown.
void UpdateCountdown(HWND dialog, DialogRecord* record) {
    uint32_t seconds = EdCountdownSeconds(record->deadline, GetTickCount());
    if (seconds == record->shown)
        return;
    record->shown = seconds;
    char text[600];
    // The translated text is the format: only its one "%u" is honoured.
    StrPrintfA(text, sizeof(text), "%s", s_texts[8]);
    char formatted[600];
    const char* percent = text;
    while (*percent && !(percent[0] == '%' && percent[1] == 'u'))
        ++percent;
    if (*percent) {
        // For "Cancel send:%u" and 42 seconds, head is 12. "Cancel send:" is copied, then "42" and
        // the empty remainder are printed after it, giving "Cancel send:42".
        uint32_t head = static_cast<uint32_t>(percent - text);
        MemCopy(formatted, text, head);
        StrPrintfA(formatted + head, sizeof(formatted) - head, "%u%s", seconds, percent + 2);
    } else {
        StrCopyA(formatted, text, sizeof(formatted));
    }
    SetDlgItemTextA(dialog, 1, formatted);
}

// A sender still running is killed, and its handle is closed and cleared. Later calls then do
// nothing. This happens before a new attempt, on WM_DESTROY and after the dialog returns.
void StopThread(DialogRecord* record) {
    if (!record->thread)
        return;
    DWORD code = 0;
    if (GetExitCodeThread(record->thread, &code) && code == STILL_ACTIVE)
        TerminateThread(record->thread, 1);
    CloseHandle(record->thread);
    record->thread = nullptr;
}

// A failed return makes the caller show text 7. Timer 1 starts only on the first attempt. Once
// started, the reply choice and the notes are frozen and "Don't send" is hidden, leaving button 1
// as the only way to cancel.
bool StartAttempt(HWND dialog, DialogRecord* record) {
    // The mail's data goes at the end of the report buffer.
    if (record->attempts >= kRelayRows || record->capacity < 4096)
        return false;
    StopThread(record);
    if (record->attempts++ == 0)
        SetTimer(dialog, 1, 50, nullptr);
    ShowWindow(GetDlgItem(dialog, 1005), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, 2), SW_HIDE);
    bool reply = IsDlgButtonChecked(dialog, 1005) == BST_CHECKED;
    EnableWindow(GetDlgItem(dialog, 1005), FALSE);

    // Notes are read wide so that no character is lost to the code page.
    wchar_t notesWide[513] = {};
    // 513 units hold the 512 characters EM_LIMITTEXT allows plus a terminator. One UTF-16 unit
    // takes at most 3 UTF-8 bytes, hence 3 × 512 + 1 = 1537.
    GetDlgItemTextW(dialog, 1004, notesWide, 513);
    char notes[1537] = {};
    StrWideToUtf8(notes, notesWide, sizeof(notes));
    EnableWindow(GetDlgItem(dialog, 1004), FALSE);

    EdMailBlock* block = EdMailBlockPlace(record->text, record->capacity);
    block->report = record->text;
    if (!EdMailParseRelay(EdMailRelay(), block->relayHost, sizeof(block->relayHost), &block->port))
        block->relayHost[0] = 0;  // the thread's lookup fails
    StrCopyA(block->replyAddress, reply ? s_replyAddress : EdMailSender(), sizeof(block->replyAddress));
    // Keeps only what follows the last backslash: "src\Base\Crc.cpp" becomes "Crc.cpp".
    const char* file = record->file ? record->file : "";
    for (const char* c = file; *c; ++c)
        if (*c == '\\')
            file = c + 1;
    // For example "Error:Assertion prog (Crc.cpp:42) (notes)", with the suffix only when notes
    // were typed.
    StrPrintfA(block->subject, sizeof(block->subject), "Error:%s %s (%s:%u)%s", record->kind ? record->kind : "",
               record->program ? record->program : "", file, unsigned(record->line), notes[0] ? " (notes)" : "");
    block->notes[0] = 0;
    if (notes[0])
        StrPrintfA(block->notes, sizeof(block->notes), "User notes:\r\n%s\r\n", notes);

    // The thread gets only the block, which lives inside the caller's report buffer, not the
    // record. The deadline is set even if CreateThread fails, and resetting shown forces button 1
    // to show the countdown at once.
    record->thread = CreateThread(nullptr, 0, CrashReportSend, block, 0, nullptr);
    record->deadline = GetTickCount() + kMailTimeoutMs;
    record->shown = 0xFFFFFFFFu;
    UpdateCountdown(dialog, record);
    return record->thread != nullptr;
}

// Killing the timer first keeps Progress from running again while the task-modal box waits.
void Tell(HWND dialog, DialogRecord* record, const char* text) {
    KillTimer(dialog, 1);
    ShowWindow(GetDlgItem(dialog, 1), SW_HIDE);
    MessageBoxA(nullptr, text, record->program, MB_OK | MB_TASKMODAL);
}

// Exit code 0 means the sender succeeded. A missing thread, any other exit code or a passed
// deadline leads to another attempt. The signed difference survives tick-count wrap: a deadline of
// 0x10 against a current 0xFFFFFFF0 gives +0x20, not yet expired.
void Progress(HWND dialog, DialogRecord* record) {
    UpdateCountdown(dialog, record);
    DWORD code = STILL_ACTIVE;
    if (record->thread)
        GetExitCodeThread(record->thread, &code);
    if (record->thread && code == 0) {
        Tell(dialog, record, s_texts[6]);
        EndDialog(dialog, 0);
        return;
    }
    bool expired = static_cast<int32_t>(record->deadline - GetTickCount()) <= 0;
    if (!record->thread || code != STILL_ACTIVE || expired) {
        if (!StartAttempt(dialog, record))
            Tell(dialog, record, s_texts[7]);
    }
}

// Grows the window by the screen distance between the bottoms of the notes and report boxes. It
// moves the window up by half of that so it stays centred, and replaces the details button by the
// report.
void ShowDetails(HWND dialog) {
    RECT report, notes, window;
    GetWindowRect(GetDlgItem(dialog, 1003), &report);
    GetWindowRect(GetDlgItem(dialog, 1004), &notes);
    GetWindowRect(dialog, &window);
    int grow = report.bottom - notes.bottom;
    MoveWindow(dialog, window.left, window.top - grow / 2, window.right - window.left,
               window.bottom - window.top + grow, TRUE);
    ShowWindow(GetDlgItem(dialog, 1006), SW_HIDE);
    ShowWindow(GetDlgItem(dialog, 1003), SW_SHOW);
}

// The record is stored first because DialogProc reads DWLP_USER on every message. Before
// WM_INITDIALOG that read yields null, which the timer and destroy cases check.
void Initialise(HWND dialog, DialogRecord* record) {
    SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
    SetWindowTextA(dialog, record->program ? record->program : "");
    // The graphics library is bound here, not at load: a crash report must
    // not depend on it.
    if (HMODULE gdi = LoadLibraryA("gdi32.dll")) {
        using CreateFontProc = HFONT(WINAPI*)(int, int, int, int, int, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                                              DWORD, DWORD, LPCSTR);
        auto createFont =
            reinterpret_cast<CreateFontProc>(reinterpret_cast<void*>(GetProcAddress(gdi, "CreateFontA")));
        if (createFont) {
            HFONT font = createFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");
            if (font)
                SendDlgItemMessageA(dialog, 1003, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        }
    }
    SetDlgItemTextA(dialog, 1003, record->text);
    // Matches the 513-unit buffer StartAttempt reads the notes into.
    SendDlgItemMessageA(dialog, 1004, EM_LIMITTEXT, 512, 0);
    // Pairs control ids with s_texts indices; 6, 7 and 8 are used outside this table.
    static const struct { int id; uint32_t text; } kTexts[] = {
        {1, 0}, {2, 1}, {1000, 2}, {1001, 3}, {1002, 4}, {1005, 5}, {1006, 9},
    };
    for (const auto& t : kTexts)
        SetDlgItemTextA(dialog, t.id, s_texts[t.text]);
    ShowWindow(GetDlgItem(dialog, 1003), SW_HIDE);
    CheckDlgButton(dialog, 1005, BST_CHECKED);
    SetFocus(GetDlgItem(dialog, 1004));
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* record = reinterpret_cast<DialogRecord*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        Initialise(dialog, reinterpret_cast<DialogRecord*>(lparam));
        return FALSE;  // the focus is set
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        // Before a send, button 1 starts one. While the thread handle exists, it closes the
        // dialog, and WM_DESTROY then stops the sender.
        case 1:
            if (record->thread)
                EndDialog(dialog, 0);  // the button says "Cancel send" now
            else if (!StartAttempt(dialog, record))
                Tell(dialog, record, s_texts[7]);
            return TRUE;
        case 2:
            EndDialog(dialog, 0);
            return TRUE;
        case 1006:
            ShowDetails(dialog);
            return TRUE;
        }
        break;
    case WM_SYSCOMMAND:
        // The system uses the low four bits of SC_ codes internally, so they are masked off before
        // comparing.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    case WM_TIMER:
        if (wparam == 1 && record)
            Progress(dialog, record);
        return TRUE;
    case WM_DESTROY:
        if (record)
            StopThread(record);
        break;
    }
    return FALSE;
}

}  // namespace

// Builds an extended dialog template. The fixed header with its font fields takes 64 bytes, and
// each control takes 32, so 9 controls make 352 bytes, well inside the 1024 asserted. Returns the
// bytes written.
uint32_t EdCrashDialogTemplate(void* buffer, uint32_t capacity) {
    ASSERT(buffer && capacity >= 1024);
    Writer w = {static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + capacity};
    w.Put<uint16_t>(1);       // extended template, version 1
    w.Put<uint16_t>(0xFFFF);
    w.Put<uint32_t>(0);       // help id
    w.Put<uint32_t>(WS_EX_TOPMOST);
    w.Put<uint32_t>(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFOREGROUND |
                    DS_MODALFRAME | DS_SETFONT);
    // Must equal the number of controls the loop below writes.
    w.Put<uint16_t>(9);
    w.Put<int16_t>(0);
    w.Put<int16_t>(0);
    w.Put<int16_t>(420);
    w.Put<int16_t>(122);
    w.Put<uint16_t>(0);  // no menu
    w.Put<uint16_t>(0);  // the system's dialog class
    w.PutText(L"");      // the title is set at initialisation
    w.Put<uint16_t>(8);  // points
    w.Put<uint16_t>(FW_NORMAL);
    w.Put<uint8_t>(0);   // not italic
    w.Put<uint8_t>(DEFAULT_CHARSET);
    w.PutText(L"MS Shell Dlg");
    for (const Control& c : kControls) {
        w.Align(4);
        w.Put<uint32_t>(0);  // help id
        w.Put<uint32_t>(0);  // extended style
        w.Put<uint32_t>(c.style);
        w.Put<int16_t>(c.x);
        w.Put<int16_t>(c.y);
        w.Put<int16_t>(c.cx);
        w.Put<int16_t>(c.cy);
        w.Put<uint32_t>(c.id);
        // 0xFFFF followed by an ordinal names a system class by atom instead of by a string.
        w.Put<uint16_t>(0xFFFF);
        w.Put<uint16_t>(c.atom);
        w.PutText(L"");      // texts come from the table at initialisation
        w.Put<uint16_t>(0);  // no creation data
    }
    return static_cast<uint32_t>(w.at - static_cast<uint8_t*>(buffer));
}

int CrashDialogShow(const char* program, const char* kind, const char* file, int line, uint32_t capacity,
                    char* text) {
    if (s_unattended || !text)
        return 0;
    // Only a window of this class belonging to this process becomes the owner; one from another
    // process is ignored.
    HWND owner = FindWindowW(L"Brimvale_Dx_Window_Class", nullptr);
    DWORD process = 0;
    if (owner)
        GetWindowThreadProcessId(owner, &process);
    if (process != GetCurrentProcessId())
        owner = nullptr;
    if (owner && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
        // A full-screen game window would cover the dialog.
        HWND next = GetWindow(owner, GW_HWNDNEXT);
        ShowWindow(owner, SW_HIDE);
        if (next)
            SetForegroundWindow(next);
    }
    // Raises the cursor's display count so the user can reach the dialog even if the program had
    // hidden it.
    ShowCursor(TRUE);
    // On the stack: the heap may be what broke. DWORD-aligned as the
    // system requires.
    alignas(4) uint8_t buffer[1024];
    EdCrashDialogTemplate(buffer, sizeof(buffer));
    DialogRecord record = {};
    record.kind = kind;
    record.file = file;
    record.line = line;
    record.capacity = capacity;
    record.text = text;
    record.program = program;
    // No real countdown equals this, so the first UpdateCountdown always writes.
    record.shown = 0xFFFFFFFFu;
    INT_PTR result = DialogBoxIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<DLGTEMPLATE*>(buffer),
                                             owner, DialogProc, reinterpret_cast<LPARAM>(&record));
    // WM_DESTROY normally stops the sender already. This call also covers a dialog that was never
    // created, so no sender outlives the record on this stack.
    StopThread(&record);
    // DialogBoxIndirectParamA returns -1 when the dialog cannot be made; every EndDialog here
    // passes 0.
    return result == -1 ? 0 : static_cast<int>(result);
}
