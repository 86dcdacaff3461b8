/*
 * Tests the crash dialog in two ways: pure helpers are checked directly (the extended dialog
 * template walked byte by byte, countdown arithmetic, relay parsing, placement of the mail block
 * and the filtered mailed copy of a report), and the real modal dialog is driven from a second
 * thread. DialogRun::Show starts that driver thread, which polls for the visible dialog and acts
 * on it with posted or sent messages, while the test thread sits in CrashDialogShow until the
 * driver closes the dialog. Mail tests point the process-wide relay, recipients and texts at a
 * local SMTP double and set them back after the run so later tests see the usual values.
 * winsock2.h comes first because an earlier windows.h would pull in the older winsock header,
 * which clashes with it.
 */
#include <winsock2.h>
#include "TestMachineLock.h"
#include "OwnWindow.h"
#include "EdCrashDialog.h"
#include "GameWindow.h"
#include "EdLocal.h"
#include "SmtpDouble.h"
#include "TestPng.h"
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Copies sizeof(T) bytes with memcpy, so the cursor need not be aligned for T, and advances the
// caller's cursor so successive calls walk the buffer field by field.
template <class T>
T Read(const uint8_t*& at) {
    T value;
    memcpy(&value, at, sizeof(T));
    at += sizeof(T);
    return value;
}

// Reads 16-bit units up to and including a zero unit, leaving the cursor past the terminator; a
// zero first unit gives an empty string.
std::wstring ReadText(const uint8_t*& at) {
    std::wstring text;
    while (uint16_t c = Read<uint16_t>(at))
        text += wchar_t(c);
    return text;
}

}  // namespace

// The extended template field by field, as the system reads it.
TEST(EdCrashDialog, TemplateLayout) {
    // The template must start on a 4-byte boundary, and the item alignment below is measured from
    // this start, so both checks depend on the buffer being aligned.
    alignas(4) uint8_t buffer[1024] = {};
    uint32_t size = EdCrashDialogTemplate(buffer, sizeof(buffer));
    ASSERT_GT(size, 0u);
    ASSERT_LE(size, 1024u);
    const uint8_t* at = buffer;
    // Version 1 followed by the 0xFFFF signature marks the extended template form; then come the
    // help id, the extended style and the style.
    EXPECT_EQ(1, Read<uint16_t>(at));
    EXPECT_EQ(0xFFFF, Read<uint16_t>(at));
    EXPECT_EQ(0u, Read<uint32_t>(at));
    EXPECT_EQ(uint32_t(WS_EX_TOPMOST), Read<uint32_t>(at));
    EXPECT_EQ(0x90c80ac0u, Read<uint32_t>(at));
    // Nine items, one per row of kControls below.
    EXPECT_EQ(9, Read<uint16_t>(at));
    // The dialog's x and y are skipped unchecked; only its width and height in dialog units are
    // pinned.
    Read<int16_t>(at);
    Read<int16_t>(at);
    EXPECT_EQ(420, Read<int16_t>(at));
    EXPECT_EQ(122, Read<int16_t>(at));
    EXPECT_EQ(0, Read<uint16_t>(at));  // menu
    EXPECT_EQ(0, Read<uint16_t>(at));  // class
    EXPECT_EQ(L"", ReadText(at));
    // The font block: point size 8, then weight, italic and charset, which go unchecked, and the
    // face name.
    EXPECT_EQ(8, Read<uint16_t>(at));
    Read<uint16_t>(at);
    Read<uint8_t>(at);
    Read<uint8_t>(at);
    EXPECT_EQ(L"MS Shell Dlg", ReadText(at));

    const uint32_t kChild = WS_CHILD | WS_VISIBLE;
    // Each expected item: control id, predefined class atom (0x80 button, 0x81 edit, 0x82 static),
    // style and rectangle in dialog units.
    static const struct { uint32_t id; uint16_t atom; uint32_t style; int16_t x, y, cx, cy; } kControls[] = {
        {1000, 0x82, kChild, 10, 3, 399, 24},
        {1001, 0x82, kChild, 10, 30, 399, 16},
        {1006, 0x80, kChild | WS_TABSTOP, 10, 49, 66, 14},
        {1, 0x80, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 212, 49, 120, 14},
        {2, 0x80, kChild | WS_TABSTOP, 339, 49, 70, 14},
        {1005, 0x80, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 212, 64, 185, 10},
        {1002, 0x82, kChild, 10, 73, 399, 8},
        {1004, 0x81, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_WANTRETURN | ES_MULTILINE, 10, 84, 399, 33},
        {1003, 0x81, kChild | WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_MULTILINE, 10, 121, 399, 126},
    };
    for (const auto& c : kControls) {
        SCOPED_TRACE(c.id);
        // Every item starts on a 4-byte boundary counted from the template's start, so padding
        // after the previous item's last field is skipped first.
        while ((at - buffer) % 4)
            ++at;
        // Help id unchecked, then an extended style of zero.
        Read<uint32_t>(at);
        EXPECT_EQ(0u, Read<uint32_t>(at));
        EXPECT_EQ(c.style, Read<uint32_t>(at));
        EXPECT_EQ(c.x, Read<int16_t>(at));
        EXPECT_EQ(c.y, Read<int16_t>(at));
        EXPECT_EQ(c.cx, Read<int16_t>(at));
        EXPECT_EQ(c.cy, Read<int16_t>(at));
        EXPECT_EQ(c.id, Read<uint32_t>(at));
        // 0xFFFF says the class follows as an atom rather than a name.
        EXPECT_EQ(0xFFFF, Read<uint16_t>(at));
        EXPECT_EQ(c.atom, Read<uint16_t>(at));
        // An empty title, then a creation-data size of zero, so nothing more belongs to this item.
        EXPECT_EQ(L"", ReadText(at));
        EXPECT_EQ(0, Read<uint16_t>(at));
    }
    // The walk must end exactly at the returned size: no bytes are written past the last item.
    EXPECT_EQ(size, uint32_t(at - buffer));
}

TEST(EdCrashDialog, CountdownNeverWraps) {
    // Seconds round down: 999 ms left gives 0 and 59999 gives 59. The difference is taken modulo
    // 2^32, so {3000, 0xFFFFF000} is 4096 + 3000 = 7096 ms, giving 7, while {5, 0x80000004}
    // differs by 0x80000001, which these cases pin as past.
    static const struct { uint32_t deadline, now, seconds; } kCases[] = {
        {60000, 0, 60},          {60000, 1, 59},
        {1999, 1000, 0},         {2000, 0, 2},
        {0, 1, 0},               // one tick past: not 4294967 seconds
        {5, 0x80000004u, 0},     // long past
        {0x10, 0xFFFFFFF0u, 0},  // 32 ms left across the wrap
        {3000, 0xFFFFF000u, 7},  // 7096 ms left across the wrap
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.deadline << " " << c.now);
        EXPECT_EQ(c.seconds, EdCountdownSeconds(c.deadline, c.now));
    }
}

TEST(EdCrashDialog, RelayText) {
    // A host alone takes port 25; a given port must be all digits within 1..65535, and the host
    // must not be empty.
    static const struct { const char* relay; bool ok; const char* host; uint32_t port; } kCases[] = {
        {"mail.example.com", true, "mail.example.com", 25},
        {"mail.example.com:6112", true, "mail.example.com", 6112},
        {"127.0.0.1:25", true, "127.0.0.1", 25},
        {"host:", false, "", 0},
        {"host:0", false, "", 0},
        {"host:65536", false, "", 0},
        {"host:12x", false, "", 0},
        {":25", false, "", 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.relay);
        // Host and port are compared only on success; what a failed parse leaves in them is not
        // asserted.
        char host[128] = {};
        uint32_t port = 0;
        EXPECT_EQ(c.ok, EdMailParseRelay(c.relay, host, sizeof(host), &port));
        if (c.ok) {
            EXPECT_STREQ(c.host, host);
            EXPECT_EQ(c.port, port);
        }
    }
}

TEST(EdCrashDialog, BlockSitsAtTheBufferEnd) {
    // The buffer is filled with 'x' so the test can see that the placement writes a zero byte just
    // before the block, ending the report text there.
    std::vector<char> text(8192, 'x');
    EdMailBlock* block = EdMailBlockPlace(text.data(), 8192);
    uintptr_t start = reinterpret_cast<uintptr_t>(text.data());
    uintptr_t place = reinterpret_cast<uintptr_t>(block);
    EXPECT_EQ(0u, place % 8);
    // The block goes 2332 bytes before the buffer's end, rounded down to a multiple of 8: a buffer
    // at 0x1000 gives 0x1000 + 5860 = 0x26E4, so the block lands at 0x26E0.
    EXPECT_EQ((start + 8192 - 2332) & ~uintptr_t(7), place);
    EXPECT_EQ(0, reinterpret_cast<char*>(block)[-1]);
    EXPECT_LE(place + sizeof(EdMailBlock), start + 8192);
}

// The words around the registers and the stack bytes stay in the local
// log: they may hold passwords or keys.
TEST(EdCrashDialog, MailedCopyLeavesOutRawMemory) {
    // Lines opening with a register and a signed offset (eax-32, edi+48) are dropped while the
    // blank line after them stays; the Stack section body becomes "(not mailed)"; the Code section
    // and a log line merely mentioning eax pass through unchanged.
    const char report[] =
        "*--> Crash <--*\r\nAccess violation\r\n\r\n"
        "*--> Thread 0x10 <--*\r\neax=00000001 ebx=00000002\r\n\r\n"
        "eax-32 0012ff00  41414141 42424242 43434343 44444444 \r\n"
        "edi+48 0012ff30  00000000 00000000 00000000 00000000 \r\n"
        "\r\n*--> Code <--*\r\n00401000  5589e583 ec08c745 fc000000 00c9c390 U.......\r\n\r\n"
        "*--> Stack <--*\r\n0012ff40  73736170 64726f77 00000000 00000000 password........\r\n"
        "0012ff50  00000000 00000000 00000000 00000000 ................\r\n\r\n"
        "*--> Error Logs <--*\r\n(2) eax-like text in a log line stays\r\n\r\n";
    const char expected[] =
        "*--> Crash <--*\r\nAccess violation\r\n\r\n"
        "*--> Thread 0x10 <--*\r\neax=00000001 ebx=00000002\r\n\r\n"
        "\r\n*--> Code <--*\r\n00401000  5589e583 ec08c745 fc000000 00c9c390 U.......\r\n\r\n"
        "*--> Stack <--*\r\n(not mailed)\r\n\r\n"
        "*--> Error Logs <--*\r\n(2) eax-like text in a log line stays\r\n\r\n";
    char out[2048];
    // The returned length counts the filtered text without its terminator.
    uint32_t length = EdMailFilterReport(report, out, sizeof(out));
    EXPECT_STREQ(expected, out);
    EXPECT_EQ(strlen(expected), length);
}

namespace {

// The dialog of this process by its title, once it is visible; null once
// the showing call has returned without one. No time limit: a driver that
// gave up would leave a modal dialog waiting for ever, so a loaded machine
// only makes the test slower.
HWND WaitForWindow(const wchar_t* title, const std::atomic<bool>& returned) {
    while (!returned) {
        HWND window = TestFindOwnWindow(L"#32770", title);
        // Only a visible window is handed to the driver; one that exists but is not shown yet
        // keeps the loop polling.
        if (window && IsWindowVisible(window))
            return window;
        Sleep(10);
    }
    return nullptr;
}

// A message box titled like the dialog: the other #32770 window of that
// title; gives its static text. Null once the dialog itself is gone.
HWND WaitForMessageBox(HWND dialog, std::string* text) {
    while (IsWindow(dialog)) {
        HWND box = nullptr;
        // Passing the previous match continues the search after it, so every window of that class
        // and title is visited; the dialog itself shares the title and is skipped.
        while ((box = TestFindOwnWindow(L"#32770", L"CrashTest.exe", box)) != nullptr)
            if (box != dialog && IsWindowVisible(box)) {
                char buffer[512] = {};
                // 0xFFFF is the id the message box gives its text control.
                GetDlgItemTextA(box, 0xFFFF, buffer, sizeof(buffer));
                *text = buffer;
                return box;
            }
        Sleep(10);
    }
    return nullptr;
}

// Text longer than 1023 characters is cut; a missing item yields an empty string.
std::string ItemText(HWND dialog, int id) {
    char buffer[1024] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof(buffer));
    return buffer;
}

// Posted, not sent, so the driver thread never blocks inside the dialog's handler; the send
// handler shows a modal message box, and a sent click would wait until that box closed. The
// control's handle goes in lParam as a real click supplies it.
void Press(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// One dialog run: holds the desktop lock for its lifetime, owns the report buffer handed to the
// dialog, and keeps what CrashDialogShow returned.
struct DialogRun {
    // Windows of other test processes on the one desktop would take the
    // activation and the keys the driver sends.
    TestMachineLock desktop{L"VtTestDesktop"};
    std::vector<char> buffer;
    int result = -1;
    // The buffer is as large as the capacity passed to CrashDialogShow; a report must be shorter
    // than that, since it is copied with its terminator.
    DialogRun() : buffer(Ed::kReportCapacity, 0) {}
    void Show(const std::string& report, const std::function<void(HWND)>& drive) {
        memcpy(buffer.data(), report.c_str(), report.size() + 1);
        // With unattended mode off the dialog really shows; it is switched back on after the run
        // so that any later crash dialog in the test process shows nothing.
        CrashDialogSetUnattended(false);
        std::atomic<bool> returned{false};
        // The driver starts before the modal call, because CrashDialogShow blocks this thread
        // until the dialog closes and only the driver can close it.
        std::thread driver([&] {
            HWND dialog = WaitForWindow(L"CrashTest.exe", returned);
            if (dialog)
                drive(dialog);
        });
        result = CrashDialogShow("CrashTest.exe", "Assertion", "C:\\src\\Game\\File.cpp", 42,
                                 Ed::kReportCapacity, buffer.data());
        // Set before joining, so a driver still polling for a window that never came stops and the
        // join cannot hang.
        returned = true;
        driver.join();
        CrashDialogSetUnattended(true);
    }
};

// Built to exercise the mailed copy: a register-word line and a stack line holding "password" that
// must be left out, a lone "." line that SMTP dot-stuffing must carry through, and a last line
// without an ending that tests extend.
const char kReport[] =
    "*--> Crash <--*\r\nAssertion failed\r\n\r\n"
    "*--> Thread 0x10 <--*\r\neax=00000001\r\n\r\n"
    "eax-32 0012ff00  41414141 42424242 43434343 44444444 \r\n\r\n"
    "*--> Stack <--*\r\n0012ff40  73736170 64726f77 00000000 00000000 password........\r\n\r\n"
    ".\r\n"
    "A line that only SMTP's limit would cut: ";

}  // namespace

TEST(EdCrashDialog, UnattendedShowsNothing) {
    // Unattended mode returns 0 at once and creates no dialog window.
    std::vector<char> buffer(8192, 0);
    CrashDialogSetUnattended(true);
    EXPECT_EQ(0, CrashDialogShow("CrashTest.exe", "Assertion", "File.cpp", 1, 8192, buffer.data()));
    EXPECT_EQ(nullptr, TestFindOwnWindow(L"#32770", L"CrashTest.exe"));
}

TEST(EdCrashDialog, ShowsTextsAndGrowsForDetails) {
    // Index 10 lies outside the table of texts and must change nothing; index 1 replaces the label
    // of the second button and is set back after the run, since the texts are shared by the whole
    // process.
    CrashDialogSetText(10, "not a text of the table");
    CrashDialogSetText(1, "Nicht senden");
    // The driver thread only records what it sees here; every assertion runs after Show has joined
    // that thread, so the join orders these writes before the reads.
    struct Seen {
        std::string title, send, dontSend, details, check, text1000;
        bool reportHidden = false, checked = false, detailsHidden = false, reportShown = false;
        LRESULT limit = 0;
        int grewBy = 0, expected = -1, movedUp = 0;
        HWND focus = nullptr, notes = nullptr;
    } seen;
    DialogRun run;
    run.Show(kReport, [&](HWND dialog) {
        char title[64] = {};
        GetWindowTextA(dialog, title, sizeof(title));
        seen.title = title;
        seen.send = ItemText(dialog, 1);
        seen.dontSend = ItemText(dialog, 2);
        seen.details = ItemText(dialog, 1006);
        seen.check = ItemText(dialog, 1005);
        seen.text1000 = ItemText(dialog, 1000);
        // The report edit starts hidden and appears only after the details button.
        seen.reportHidden = !IsWindowVisible(GetDlgItem(dialog, 1003));
        seen.checked = SendDlgItemMessageW(dialog, 1005, BM_GETCHECK, 0, 0) == BST_CHECKED;
        seen.limit = SendDlgItemMessageW(dialog, 1004, EM_GETLIMITTEXT, 0, 0);
        // The dialog turns visible a moment before it is activated and its
        // saved focus restored; read the focus once activation is through.
        GUITHREADINFO info = {};
        // Up to 500 polls of 10 ms, about five seconds, for activation to finish.
        for (int i = 0; i < 500; ++i) {
            info = {};
            info.cbSize = sizeof(info);
            GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &info);
            if (info.hwndActive == dialog && info.hwndFocus)
                break;
            Sleep(10);
        }
        seen.focus = info.hwndFocus;
        seen.notes = GetDlgItem(dialog, 1004);
        RECT before, report, notes;
        GetWindowRect(dialog, &before);
        GetWindowRect(GetDlgItem(dialog, 1003), &report);
        GetWindowRect(GetDlgItem(dialog, 1004), &notes);
        // The growth expected from the details button is the distance from the notes edit's bottom
        // to the report edit's bottom, the room the report takes once shown.
        seen.expected = report.bottom - notes.bottom;
        // Sent rather than posted so the resize has finished when the call returns and the
        // rectangle read next is the grown one.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
        RECT after;
        GetWindowRect(dialog, &after);
        seen.grewBy = (after.bottom - after.top) - (before.bottom - before.top);
        seen.movedUp = before.top - after.top;
        seen.detailsHidden = !IsWindowVisible(GetDlgItem(dialog, 1006));
        seen.reportShown = IsWindowVisible(GetDlgItem(dialog, 1003));
        Press(dialog, 2);
    });
    CrashDialogSetText(1, "Don't send");
    EXPECT_EQ(0, run.result);
    EXPECT_EQ("CrashTest.exe", seen.title);
    EXPECT_EQ("&Send report to Brimvale", seen.send);
    EXPECT_EQ("Nicht senden", seen.dontSend);
    EXPECT_EQ("Sho&w details >>", seen.details);
    EXPECT_EQ("&Include email reply address", seen.check);
    EXPECT_EQ(0u, seen.text1000.find("A serious error has occurred"));
    EXPECT_TRUE(seen.reportHidden);
    EXPECT_TRUE(seen.checked);
    EXPECT_EQ(512, seen.limit);
    EXPECT_EQ(seen.notes, seen.focus);
    EXPECT_GT(seen.expected, 0);
    EXPECT_EQ(seen.expected, seen.grewBy);
    // Half the growth goes above: growing by 200 pixels moves the top up by 100, keeping the
    // dialog centred vertically.
    EXPECT_EQ(seen.expected / 2, seen.movedUp);
    EXPECT_TRUE(seen.detailsHidden);
    EXPECT_TRUE(seen.reportShown);
}

// Sending through a real SMTP server: the whole dialogue, a message that
// Python's email package reads back, and the success message.
TEST(EdCrashDialog, MailsTheReportThroughTheRelay) {
    // A port of 0 means the double did not start listening.
    SmtpDouble server("accept");
    uint32_t port = server.Port();
    ASSERT_NE(0u, port);
    CrashReportSetRelay(("127.0.0.1:" + std::to_string(port)).c_str());
    // Recipients are separated by ';' with spaces and tabs around them, and each becomes its own
    // rcpt command below.
    CrashReportSetRecipients("first@example.com; \tsecond@example.com");
    CrashReportSetReplyAddress(L"player@example.com");
    // The 1200 'y' characters join kReport's unterminated last line into one very long line, which
    // quoted-printable must break to at most 78 columns while the decoded body keeps it whole.
    std::string report = kReport + std::string(1200, 'y') + "\r\nend of report\r\n";
    // Notes: text outside the code page, a lone "." line, a long line.
    std::wstring notes = L"Beim \u00d6ffnen \u2014 \u65e5\u672c\r\n.\r\n" + std::wstring(400, L'z');
    std::string boxText;
    DialogRun run;
    run.Show(report, [&](HWND dialog) {
        SetDlgItemTextW(dialog, 1004, notes.c_str());
        Press(dialog, 1);
        // If the dialog vanishes before any box appears, the wait returns null and boxText stays
        // empty, failing the check below.
        if (HWND box = WaitForMessageBox(dialog, &boxText))
            PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    CrashReportSetRelay("crashmail.brimvale.com:6112");
    CrashReportSetRecipients("crashreport@brimvale.com");
    EXPECT_EQ("Your error log has been sent to Brimvale. Your help is appreciated!", boxText);
    EXPECT_EQ(0, run.result);

    auto record = server.Record();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ("True", record["leadingLf"]);  // a port other than 25
    EXPECT_EQ("helo brimvale.com\n"
              "mail from:<noreply@brimvale.com>\n"
              "rcpt to:<first@example.com>\n"
              "rcpt to:<second@example.com>\n"
              "data\n"
              "quit",
              record["commands"]);
    EXPECT_EQ("Error:Assertion CrashTest.exe (File.cpp:42) (notes)", record["subject"]);
    EXPECT_NE(std::string::npos, record["from"].find("noreply@brimvale.com"));
    EXPECT_EQ("text/plain", record["contentType"]);
    EXPECT_EQ("utf-8", record["charset"]);
    EXPECT_EQ("quoted-printable", record["encoding"]);
    EXPECT_EQ("0", record["defects"]);
    EXPECT_EQ("0", record["bareLf"]);
    EXPECT_LE(atoi(record["longestLine"].c_str()), 78);
    // Carriage returns are dropped so the body checks can use bare "\n".
    std::string body;
    for (char c : record["body"])
        if (c != '\r')
            body += c;
    EXPECT_NE(std::string::npos, body.find("\n.\n")) << body;  // the report's "." line, intact
    EXPECT_NE(std::string::npos, body.find(std::string(1200, 'y')));
    EXPECT_NE(std::string::npos, body.find("end of report"));
    // The register words and the stack bytes of kReport must be absent from the mail.
    EXPECT_EQ(std::string::npos, body.find("41414141"));
    EXPECT_EQ(std::string::npos, body.find("password"));
    EXPECT_NE(std::string::npos, body.find("*--> Email from <--*\nplayer@example.com\n"));
    EXPECT_NE(std::string::npos,
              body.find("User notes:\nBeim \xc3\x96" "ffnen \xe2\x80\x94 \xe6\x97\xa5\xe6\x9c\xac\n.\n" +
                        std::string(400, 'z')));
}

// What the relay answers decides: only a 2xx to the end of the data is a
// delivery; a refusal of any command ends the attempt.
TEST(EdCrashDialog, DeliveredOnlyWhenTheRelayTakesTheData) {
    // Each mode of the double, what CrashReportSend must return, and the last command the double
    // received; a refused rcpt ends the dialogue before any data command.
    static const struct { const char* mode; unsigned long exitCode; const char* lastCommand; } kCases[] = {
        {"accept", 0, "quit"},
        {"refuse-data", 1, "data"},
        {"close-after-data", 1, "data"},
        {"refuse-rcpt", 1, "rcpt to:<only@example.com>"},
    };
    CrashReportSetRecipients("only@example.com");
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.mode);
        SmtpDouble server(c.mode);
        uint32_t port = server.Port();
        ASSERT_NE(0u, port);
        std::vector<char> buffer(8192, 0);
        strcpy(buffer.data(), "*--> Crash <--*\r\nreport\r\n");
        // The block is filled by hand, zeroed first so every field not set here is zero.
        EdMailBlock* block = EdMailBlockPlace(buffer.data(), 8192);
        memset(block, 0, sizeof(*block));
        block->report = buffer.data();
        block->port = port;
        strcpy(block->relayHost, "127.0.0.1");
        strcpy(block->replyAddress, "player@example.com");
        strcpy(block->subject, "Error:Crash Vt.exe (File.cpp:1)");
        EXPECT_EQ(c.exitCode, CrashReportSend(block));
        auto record = server.Record();
        const std::string& commands = record["commands"];
        // The last line of the recorded commands; with a single command rfind gives npos, and npos
        // + 1 wraps to 0, taking the whole string.
        std::string last = commands.substr(commands.rfind('\n') + 1);
        EXPECT_EQ(c.lastCommand, last);
    }
    CrashReportSetRecipients("crashreport@brimvale.com");
}

// Nothing answers on the relay's port: one attempt, then the failure
// message, and the dialog stays until the user closes it.
TEST(EdCrashDialog, FailureMessageKeepsTheDialogOpen) {
    SOCKET probe = INVALID_SOCKET;
    uint32_t port = 0;
    {
        WSADATA data;
        // Sockets need WSAStartup first; WSACleanup after the run balances it.
        WSAStartup(MAKEWORD(1, 1), &data);
        probe = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address carries port 0, so the system picks a free port, which getsockname
        // then reports.
        bind(probe, reinterpret_cast<sockaddr*>(&at), sizeof(at));
        int size = sizeof(at);
        getsockname(probe, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        closesocket(probe);  // a port that was just free: nothing listens
    }
    CrashReportSetRelay(("127.0.0.1:" + std::to_string(port)).c_str());
    std::string boxText;
    bool stillThere = false, sendHidden = false;
    DialogRun run;
    run.Show(kReport, [&](HWND dialog) {
        Press(dialog, 1);
        if (HWND box = WaitForMessageBox(dialog, &boxText)) {
            // After a failed send the send button is hidden.
            sendHidden = !IsWindowVisible(GetDlgItem(dialog, 1));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            // Up to 3000 polls of 10 ms for the box to close before the dialog is checked.
            for (int i = 0; i < 3000 && IsWindow(box); ++i)
                Sleep(10);
        }
        stillThere = IsWindow(dialog) != FALSE;
        // Closing through the system menu ends the modal run so Show can return.
        PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    });
    CrashReportSetRelay("crashmail.brimvale.com:6112");
    WSACleanup();
    EXPECT_EQ("An error prevented your email from being sent to Brimvale!", boxText);
    EXPECT_TRUE(sendHidden);
    EXPECT_TRUE(stillThere);
    EXPECT_EQ(0, run.result);
}

// While the relay keeps quiet the send button counts down in the user's
// language and cancels the send when pressed.
TEST(EdCrashDialog, CountdownOnTheSendButton) {
    // The silent double never answers, so the send keeps waiting and the countdown runs.
    SmtpDouble server("silent");
    uint32_t port = server.Port();
    ASSERT_NE(0u, port);
    CrashReportSetRelay(("127.0.0.1:" + std::to_string(port)).c_str());
    // Text 8 is the countdown label, with %u taking the seconds left; it is set back after the
    // run.
    CrashDialogSetText(8, "Abbrechen (%u s)");
    std::string label;
    DialogRun run;
    run.Show(kReport, [&](HWND dialog) {
        Press(dialog, 1);
        // rfind with position 0 tests for the prefix; up to 3000 polls of 10 ms.
        for (int i = 0; i < 3000 && label.rfind("Abbrechen", 0) != 0; ++i) {
            Sleep(10);
            label = ItemText(dialog, 1);
        }
        Press(dialog, 1);  // now "cancel"
    });
    CrashDialogSetText(8, "Cancel send:%u");
    CrashReportSetRelay("crashmail.brimvale.com:6112");
    // Either value is accepted because the first read may fall before or after the first whole
    // second has passed: 60000 ms left shows 60, 59999 shows 59.
    EXPECT_TRUE(label == "Abbrechen (60 s)" || label == "Abbrechen (59 s)") << label;
    EXPECT_EQ(0, run.result);
}

// The game window of this process, found by its class, owns the dialog;
// when it is top-most it is hidden so that it does not cover the dialog.
TEST(EdCrashDialog, GameWindowOwnsTheDialog) {
    HWND game = TestGameWindowCreate(L"game", 320, 200);
    ASSERT_NE(nullptr, game);
    // Made top-most so the test can see the dialog hide it.
    SetWindowPos(game, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND owner = nullptr;
    bool gameVisible = true;
    DialogRun run;
    run.Show(kReport, [&](HWND dialog) {
        owner = GetWindow(dialog, GW_OWNER);
        gameVisible = IsWindowVisible(game) != FALSE;
        Press(dialog, 2);
    });
    TestGameWindowDestroy(game);
    EXPECT_EQ(game, owner);
    EXPECT_FALSE(gameVisible);
}

namespace {

// The screen's pixels in a rectangle (screen coordinates), 0x00RRGGBB
// words, rows from the top.
std::vector<uint32_t> Grab(const RECT& r) {
    // Returns an empty vector for an empty rectangle or when the bitmap cannot be made.
    const int width = r.right - r.left, height = r.bottom - r.top;
    std::vector<uint32_t> pixels;
    if (width <= 0 || height <= 0)
        return pixels;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    // A negative height makes a top-down bitmap, so the first row in memory is the top screen row.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
        // GDI may batch the copy; flushing makes the bits complete before they are read.
        GdiFlush();
        pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(width) * size_t(height));
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The test executable's folder plus the name; with no separator find_last_of gives npos, npos + 1
// wraps to 0, and the name stands alone.
std::string BesideTheTest(const std::string& name) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

// The dialog's thread draws a moment after it is asked to: the picture is
// the screen once two grabs a little apart agree (a bounded wait), or the
// last grab at the bound.
void KeepPicture(HWND dialog, const RECT& area, const std::string& name) {
    // Invalidates the dialog and all its children and repaints them now.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    std::vector<uint32_t> last = Grab(area);
    // At most 100 rounds of 50 ms, about five seconds, waiting for two equal grabs.
    for (int i = 0; i < 100; ++i) {
        Sleep(50);
        std::vector<uint32_t> now = Grab(area);
        const bool same = now == last;
        last = std::move(now);
        if (same)
            break;
    }
    TestWritePng(BesideTheTest(name), uint32_t(area.right - area.left), uint32_t(area.bottom - area.top), last);
}

// Shared edges count as inside, so equal rectangles pass.
bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// How the player sees the dialog: what lies past an edge or is cut off,
// one line each.
std::vector<std::string> LayoutFindings(HWND dialog) {
    std::vector<std::string> found;
    RECT window, client;
    GetWindowRect(dialog, &window);
    GetClientRect(dialog, &client);
    // The client rectangle is mapped to screen coordinates, the same space as the children's
    // window rectangles.
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    if (!Inside(window, work))
        found.push_back("the dialog " + Describe(window) + " runs past the work area " + Describe(work));
    // The smallest window the game runs in: a dialog that reports on it is
    // no larger.
    if (window.right - window.left > 800 || window.bottom - window.top > 600)
        found.push_back("the dialog " + Describe(window) + " is larger than an 800 by 600 game window");
    HDC screen = GetDC(nullptr);
    // Walks the dialog's direct children; hidden ones, such as the report edit before details, are
    // skipped.
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c))
            continue;
        const std::string id = "control " + std::to_string(GetDlgCtrlID(c));
        RECT r;
        GetWindowRect(c, &r);
        if (!Inside(r, client))
            found.push_back(id + " " + Describe(r) + " lies outside the client area " + Describe(client));
        wchar_t kind[32] = {};
        GetClassNameW(c, kind, 32);
        const LONG style = GetWindowLongW(c, GWL_STYLE);
        const bool label = !lstrcmpiW(kind, L"Static");
        const bool button = !lstrcmpiW(kind, L"Button");
        if (!label && !button)
            continue;
        wchar_t text[1024] = {};
        GetWindowTextW(c, text, 1024);
        RECT inner;
        GetClientRect(c, &inner);
        // The control's own font is selected so the measurement matches how the control draws its
        // text.
        HGDIOBJ old = SelectObject(screen, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
        if (label) {
            // The label breaks its text into lines at its width; every line
            // must show.
            RECT need = {0, 0, inner.right, 0};
            // With the width fixed to the label's, DT_CALCRECT returns the height word-wrapping
            // needs.
            DrawTextW(screen, text, -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
            if (need.bottom > inner.bottom)
                found.push_back(id + "'s text needs " + std::to_string(need.bottom) + " rows, it has " +
                                std::to_string(inner.bottom));
        } else {
            // One line beside the check box's mark, or inside the push
            // button's raised edge.
            RECT need = {0, 0, 0, 0};
            DrawTextW(screen, text, -1, &need, DT_CALCRECT | DT_SINGLELINE);
            // The low four style bits give the button type; a check box loses the mark's width and
            // one edge, a push button two edges.
            const int room = (style & 0xF) == BS_AUTOCHECKBOX
                                 ? inner.right - GetSystemMetrics(SM_CXMENUCHECK) - GetSystemMetrics(SM_CXEDGE)
                                 : inner.right - 2 * GetSystemMetrics(SM_CXEDGE);
            if (need.right > room)
                found.push_back(id + "'s text needs " + std::to_string(need.right) + " columns, it has " +
                                std::to_string(room));
        }
        SelectObject(screen, old);
    }
    ReleaseDC(nullptr, screen);
    return found;
}

// One finding per line, for the failure message.
std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

}  // namespace

// The dialog as the player meets it over a game window of 800 by 600, and
// grown for the details: inside the work area and the size of the game's
// window, each visible control inside its client area, each text whole.
// The screen is kept beside the test as EdCrashDialog-shown.png and
// EdCrashDialog-details.png.
TEST(EdCrashDialog, LiesInsideTheScreenWithEveryControlInside) {
    // 800 by 600 is the smallest game window the layout must fit.
    HWND game = TestGameWindowCreate(L"game", 800, 600);
    ASSERT_NE(nullptr, game);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    std::vector<std::string> shown, details;
    RECT first = {}, grown = {};
    DialogRun run;
    run.Show(kReport, [&](HWND dialog) {
        GetWindowRect(dialog, &first);
        KeepPicture(dialog, work, "EdCrashDialog-shown.png");
        shown = LayoutFindings(dialog);
        // Sent so the dialog has grown before its rectangle and picture are taken.
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(1006, BN_CLICKED), 0);
        GetWindowRect(dialog, &grown);
        KeepPicture(dialog, work, "EdCrashDialog-details.png");
        details = LayoutFindings(dialog);
        Press(dialog, 2);
    });
    TestGameWindowDestroy(game);
    EXPECT_EQ(0, run.result);
    EXPECT_GT(first.right - first.left, 0);
    EXPECT_GT(grown.bottom - grown.top, first.bottom - first.top);
    EXPECT_TRUE(shown.empty()) << Lines(shown);
    EXPECT_TRUE(details.empty()) << Lines(details);
}
