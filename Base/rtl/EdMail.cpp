// The report mail: a small SMTP client on the mail thread. It uses the
// system directly (sockets, code-page conversion, system memory): the heap
// may be what broke.
#include "EdCrashDialog.h"
#include "EdError.h"
#include "EdLocal.h"
#include "Str.h"
#include <winsock2.h>

using namespace Ed;

// Endpoints of the maker's mail service; the relay and the recipients are
// settings that the start-up may replace.
static const char kSender[] = "noreply@brimvale.com";
static const char kMailDomain[] = "brimvale.com";
static char s_recipients[128] = "crashreport@brimvale.com";
static char s_relay[128] = "crashmail.brimvale.com:6112";

void CrashReportSetRelay(const char* relay) {
    ASSERT(relay);
    StrCopyA(s_relay, relay, sizeof(s_relay));
}

void CrashReportSetRecipients(const char* recipients) {
    ASSERT(recipients);
    StrCopyA(s_recipients, recipients, sizeof(s_recipients));
}

const char* EdMailRelay() {
    return s_relay;
}

const char* EdMailSender() {
    return kSender;
}

EdMailBlock* EdMailBlockPlace(char* text, uint32_t capacity) {
    ASSERT(text && capacity > 2332 + 8);
    uintptr_t place = (reinterpret_cast<uintptr_t>(text) + capacity - 2332) & ~uintptr_t(7);
    reinterpret_cast<char*>(place)[-1] = 0;
    return reinterpret_cast<EdMailBlock*>(place);
}

bool EdMailParseRelay(const char* relay, char* host, uint32_t hostCapacity, uint32_t* port) {
    const char* colon = relay;
    while (*colon && *colon != ':')
        ++colon;
    uint32_t length = static_cast<uint32_t>(colon - relay);
    if (!length || length >= hostCapacity)
        return false;
    MemCopy(host, relay, length);
    host[length] = 0;
    *port = 25;
    if (!*colon)
        return true;
    uint32_t value = 0;
    const char* digit = colon + 1;
    for (; *digit >= '0' && *digit <= '9' && value <= 65535; ++digit)
        value = value * 10 + uint32_t(*digit - '0');
    if (*digit || digit == colon + 1 || !value || value > 65535)
        return false;
    *port = value;
    return true;
}

uint32_t EdMailFilterReport(const char* report, char* out, uint32_t capacity) {
    ASSERT(report && out && capacity);
    static const char* const kRegisters[6] = {"eax", "ebx", "ecx", "edx", "esi", "edi"};
    static const char kStack[] = "*--> Stack <--*";
    static const char kLeftOut[] = "(not mailed)\r\n";
    uint32_t written = 0;
    bool inStack = false;
    const char* line = report;
    while (*line) {
        const char* end = line;
        while (*end && *end != '\n')
            ++end;
        uint32_t length = static_cast<uint32_t>(end - line) + (*end ? 1 : 0);
        bool blank = length <= 2 && (line[0] == '\r' || line[0] == '\n');
        bool keep = true;
        if (inStack) {
            keep = blank;
            inStack = !blank;
        } else {
            // The words around each register: "eax-32 0012ff40  ...".
            for (const char* name : kRegisters)
                if (!StrCompareA(line, name, 3) && (line[3] == '+' || line[3] == '-'))
                    keep = false;
        }
        const char* piece = line;
        uint32_t pieceLength = length;
        if (!keep) {
            pieceLength = 0;
        }
        if (pieceLength && written + pieceLength < capacity) {
            MemCopy(out + written, piece, pieceLength);
            written += pieceLength;
        } else if (pieceLength) {
            break;
        }
        if (!inStack && !StrCompareA(line, kStack, sizeof(kStack) - 1)) {
            inStack = true;
            uint32_t noteLength = sizeof(kLeftOut) - 1;
            if (written + noteLength < capacity) {
                MemCopy(out + written, kLeftOut, noteLength);
                written += noteLength;
            }
        }
        line += length;
    }
    out[written] = 0;
    return written;
}

uint32_t EdCountdownSeconds(uint32_t deadline, uint32_t now) {
    int32_t left = static_cast<int32_t>(deadline - now);
    return left > 0 ? static_cast<uint32_t>(left) / 1000 : 0;
}

namespace {

// An output buffer of system memory that grows by doubling.
struct Out {
    char* bytes = nullptr;
    uint32_t length = 0;
    uint32_t capacity = 0;
    bool failed = false;

    void Put(const char* data, uint32_t size) {
        if (failed)
            return;
        if (length + size + 1 > capacity) {
            uint32_t wanted = capacity ? capacity : 65536;
            while (wanted < length + size + 1)
                wanted *= 2;
            auto* grown = static_cast<char*>(SystemAlloc(wanted));
            if (!grown) {
                failed = true;
                return;
            }
            if (bytes) {
                MemCopy(grown, bytes, length);
                SystemFree(bytes);
            }
            bytes = grown;
            capacity = wanted;
        }
        if (!bytes)
            return;
        MemCopy(bytes + length, data, size);
        length += size;
        bytes[length] = 0;
    }
    void Put(const char* text) { Put(text, StrLenA(text)); }
};

// A line of the message on the wire: a leading "." is doubled so that the
// relay does not read it as the end of the data.
void PutLine(Out* out, const char* line, uint32_t length) {
    if (length && line[0] == '.')
        out->Put(".", 1);
    out->Put(line, length);
    out->Put("\r\n", 2);
}

// Quoted-printable: lines of at most 76 characters, soft breaks "=" at the
// end of a cut line, "=XX" for "=", control bytes, bytes past 126 and a
// blank or tab that would end a line. Line ends in the text (CRLF, LF or a
// lone CR) become the message's CRLF.
void PutQuotedPrintable(Out* out, const char* text, uint32_t size) {
    static const char kHex[] = "0123456789ABCDEF";
    char line[128];
    uint32_t used = 0;
    for (uint32_t i = 0; i < size; ++i) {
        uint8_t c = static_cast<uint8_t>(text[i]);
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < size && text[i + 1] == '\n')
                ++i;
            PutLine(out, line, used);
            used = 0;
            continue;
        }
        bool atLineEnd = i + 1 >= size || text[i + 1] == '\r' || text[i + 1] == '\n';
        char encoded[3];
        uint32_t width = 1;
        if (c == '=' || c > 126 || (c < 32 && c != '\t') || ((c == ' ' || c == '\t') && atLineEnd)) {
            encoded[0] = '=';
            encoded[1] = kHex[c >> 4];
            encoded[2] = kHex[c & 15];
            width = 3;
        } else {
            encoded[0] = static_cast<char>(c);
        }
        // 75 characters and the soft break's "=".
        if (used + width > 75) {
            line[used++] = '=';
            PutLine(out, line, used);
            used = 0;
        }
        MemCopy(line + used, encoded, width);
        used += width;
    }
    if (used)
        PutLine(out, line, used);
}

// Narrow text in the ANSI code page to UTF-8, in system memory.
char* AnsiToUtf8(const char* text, uint32_t* length) {
    *length = 0;
    int wideCount = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (wideCount <= 0)
        return nullptr;
    auto* wide = static_cast<wchar_t*>(SystemAlloc(size_t(wideCount) * sizeof(wchar_t)));
    if (!wide)
        return nullptr;
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, wideCount);
    int bytes = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    char* utf8 = bytes > 0 ? static_cast<char*>(SystemAlloc(size_t(bytes))) : nullptr;
    if (utf8) {
        WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8, bytes, nullptr, nullptr);
        *length = uint32_t(bytes - 1);
    }
    SystemFree(wide);
    return utf8;
}

}  // namespace

char* EdMailCompose(const EdMailBlock* block, uint32_t* length) {
    ASSERT(block && length);
    *length = 0;
    uint32_t reportLength = StrLenA(block->report);
    auto* filtered = static_cast<char*>(SystemAlloc(reportLength + 64));
    if (!filtered)
        return nullptr;
    EdMailFilterReport(block->report, filtered, reportLength + 64);
    Out body;
    body.Put(filtered);
    SystemFree(filtered);
    body.Put("\r\n*--> Email from <--*\r\n");
    body.Put(block->replyAddress);
    body.Put("\r\n\r\n");
    if (body.failed)
        return nullptr;
    uint32_t utf8Length = 0;
    char* utf8 = AnsiToUtf8(body.bytes, &utf8Length);
    SystemFree(body.bytes);
    if (!utf8)
        return nullptr;

    Out message;
    message.Put("From: ");
    message.Put(kSender);
    message.Put(" <");
    message.Put(kSender);
    message.Put(">\r\nTo: ");
    message.Put(s_recipients);
    message.Put("\r\nSubject: ");
    message.Put(block->subject);
    message.Put("\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=\"utf-8\""
                "\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n");
    PutQuotedPrintable(&message, utf8, utf8Length);
    SystemFree(utf8);
    // The notes are UTF-8 already.
    PutQuotedPrintable(&message, block->notes, StrLenA(block->notes));
    message.Put(".\r\n");
    if (message.failed) {
        SystemFree(message.bytes);
        return nullptr;
    }
    *length = message.length;
    return message.bytes;
}

namespace {

// Unconsumed reply text of the relay.
struct Replies {
    SOCKET socket;
    char buffer[1461];
    uint32_t used;
    uint32_t refusalsToSkip;  // replies to the leading line feed
};

bool Matches(const char* line, uint32_t length, const char* pattern) {
    uint32_t i = 0;
    for (; pattern[i]; ++i)
        if (i >= length || (pattern[i] != '?' && pattern[i] != line[i]))
            return false;
    return true;
}

// Waits for a reply line that starts with the pattern. Other lines are
// passed over (the lines of a multi-line reply), except a last line that
// refuses (4xx or 5xx): that fails the wait. Fails too when the relay
// closes or the receive fails.
bool WaitFor(Replies* r, const char* pattern) {
    uint32_t patternLength = StrLenA(pattern);
    for (;;) {
        uint32_t start = 0;
        for (uint32_t i = 0; i < r->used; ++i) {
            if (r->buffer[i] != '\n')
                continue;
            const char* line = r->buffer + start;
            uint32_t length = i - start;
            bool matched = Matches(line, length, pattern);
            bool refusal = !matched && length >= 4 && (line[0] == '4' || line[0] == '5') && line[3] == ' ';
            start = i + 1;
            if (refusal && !r->refusalsToSkip)
                return false;
            if (refusal)
                --r->refusalsToSkip;
            if (matched) {
                MemMove(r->buffer, r->buffer + start, r->used - start);
                r->used -= start;
                (void)patternLength;
                return true;
            }
        }
        MemMove(r->buffer, r->buffer + start, r->used - start);
        r->used -= start;
        if (r->used >= sizeof(r->buffer) - 1)
            r->used = 0;  // a line longer than the buffer: drop it
        int got = recv(r->socket, r->buffer + r->used, int(sizeof(r->buffer) - 1 - r->used), 0);
        if (got <= 0)
            return false;
        r->used += uint32_t(got);
    }
}

bool SendText(SOCKET socket, const char* text, uint32_t length) {
    while (length) {
        int sent = send(socket, text, int(length > 0x10000 ? 0x10000 : length), 0);
        if (sent <= 0)
            return false;
        text += sent;
        length -= uint32_t(sent);
    }
    return true;
}

bool SendCommand(SOCKET socket, const char* a, const char* b = "", const char* c = "") {
    return SendText(socket, a, StrLenA(a)) && SendText(socket, b, StrLenA(b)) && SendText(socket, c, StrLenA(c));
}

// The dialogue once connected; true when the relay took the message.
bool Dialogue(SOCKET socket, const EdMailBlock* block, const char* message, uint32_t length) {
    Replies* r = static_cast<Replies*>(SystemAlloc(sizeof(Replies)));
    if (!r)
        return false;
    r->socket = socket;
    r->used = 0;
    r->refusalsToSkip = 0;
    // The default relay expects one line feed first and answers it.
    if (block->port != 25) {
        if (!SendText(socket, "\n", 1)) {
            SystemFree(r);
            return false;
        }
        r->refusalsToSkip = 1;
    }
    bool delivered = false;
    bool ok = WaitFor(r, "2?? ") && SendCommand(socket, "helo ", kMailDomain, "\r\n") && WaitFor(r, "2?? ") &&
              SendCommand(socket, "mail from:<", kSender, ">\r\n");
    // One recipient command per address; blanks before each are skipped.
    const char* cursor = s_recipients;
    while (ok) {
        while (*cursor == ' ' || *cursor == '\t')
            ++cursor;
        const char* end = cursor;
        while (*end && *end != ';')
            ++end;
        char address[128];
        uint32_t size = static_cast<uint32_t>(end - cursor);
        MemCopy(address, cursor, size);
        address[size] = 0;
        ok = WaitFor(r, "2?? ") && SendCommand(socket, "rcpt to:<", address, ">\r\n");
        if (!*end)
            break;
        cursor = end + 1;
    }
    ok = ok && WaitFor(r, "2?? ") && SendCommand(socket, "data\r\n") && WaitFor(r, "354 ") &&
         SendText(socket, message, length);
    if (ok && WaitFor(r, "2?? ")) {
        delivered = true;
        if (SendCommand(socket, "quit\r\n"))
            WaitFor(r, "2?? ");
    }
    SystemFree(r);
    return delivered;
}

}  // namespace

unsigned long __stdcall CrashReportSend(void* parameter) {
    auto* block = static_cast<const EdMailBlock*>(parameter);
    uint32_t length = 0;
    char* message = EdMailCompose(block, &length);
    if (!message)
        return 1;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data)) {
        SystemFree(message);
        return 1;
    }
    bool delivered = false;
    hostent* host = gethostbyname(block->relayHost);
    if (host && host->h_addrtype == AF_INET && host->h_length == 4) {
        for (char** address = host->h_addr_list; *address && !delivered; ++address) {
            SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
            if (s == INVALID_SOCKET)
                break;
            sockaddr_in to = {};
            to.sin_family = AF_INET;
            to.sin_port = htons(static_cast<u_short>(block->port));
            MemCopy(&to.sin_addr, *address, 4);
            if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
                delivered = Dialogue(s, block, message, length);
                closesocket(s);
                break;  // one connected relay address is the attempt
            }
            closesocket(s);
        }
    }
    WSACleanup();
    SystemFree(message);
    return delivered ? 0 : 1;
}
