/*
 * Provides an SMTP double for tests. It makes a unique temporary folder, writes the embedded
 * Python script into it and starts the script under Wine with Unix paths. After that it only polls
 * that folder for the files the script publishes. Port should be read before the code under test
 * connects, and Record after the session has ended. Record waits for the script to publish, so
 * calling it earlier blocks. The destructor deletes the script, port and record files, then the
 * folder.
 */
#pragma once
// A real SMTP server on 127.0.0.1 for the report mail's tests: a small
// Python program (Linux's own python3, which Wine starts as a Unix process)
// that takes one session, records every command and the message, parses the
// message with Python's email package and writes what it saw.
// Wine gives no handle to wait on for a Unix process, so the two sides meet
// through files: the double writes its port, then its record, each by
// renaming a finished file into place; it ends by itself after one session
// or 60 s without a client.
#include <windows.h>
#include <cstdlib>
#include <map>
#include <string>

// The script takes the folder and a mode. 'refuse-rcpt' answers RCPT with 550, 'refuse-data'
// rejects the message with 554, 'close-after-data' drops the connection with no reply, and
// 'silent' reads until the client closes before it parses. Any other mode accepts normally.
// longestLine counts the stripped line feed, so a CRLF line counts both CR and LF, and bareLf
// counts lines with no CR. Dot-stuffed lines lose one leading dot before parsing. Only an empty
// very first line counts as leadingLf.
inline const char kSmtpDoubleScript[] = R"PY(
import email, email.policy, os, socket, sys

folder, mode = sys.argv[1], sys.argv[2]

def publish(name, text):
    # A test that ended without reading the record (a cancelled send whose
    # connection the relay's process holds until it ends) has taken the
    # folder away: nobody is left to tell.
    try:
        with open(os.path.join(folder, name + '.tmp'), 'wb') as f:
            f.write(text.encode('utf-8'))
        os.rename(os.path.join(folder, name + '.tmp'), os.path.join(folder, name))
    except FileNotFoundError:
        pass

server = socket.socket()
server.bind(('127.0.0.1', 0))
server.listen(1)
server.settimeout(60)
publish('port', str(server.getsockname()[1]))
record = {'commands': [], 'leadingLf': False, 'closedEarly': False}

def encode(record):
    # Each field as "name length" on a line, then its UTF-8 bytes and a line
    # feed: no escaping to undo on the other side.
    out = b''
    for name, value in record.items():
        if isinstance(value, list):
            value = '\n'.join(value)
        value = str(value).encode('utf-8')
        out += name.encode() + b' ' + str(len(value)).encode() + b'\n' + value + b'\n'
    return out.decode('utf-8')
try:
    conn, _ = server.accept()
except socket.timeout:
    publish('record', encode(record))
    sys.exit(0)
conn.settimeout(30)
buffer = b''

def read_line():
    global buffer
    while b'\n' not in buffer:
        chunk = conn.recv(65536)
        if not chunk:
            raise EOFError
        buffer += chunk
    line, buffer = buffer.split(b'\n', 1)
    return line

conn.sendall(b'220 double ESMTP ready\r\n')
try:
    first = True
    while True:
        line = read_line()
        if first and line == b'':
            # The relay's leading line feed: answered as a bad command.
            record['leadingLf'] = True
            first = False
            conn.sendall(b'500 5.5.2 Error: bad syntax\r\n')
            continue
        first = False
        command = line.rstrip(b'\r').decode('latin-1')
        record['commands'].append(command)
        verb = command.split(':')[0].split(' ')[0].lower()
        if verb == 'helo':
            conn.sendall(b'250-double\r\n250 hello\r\n')
        elif verb in ('mail', 'rcpt'):
            if mode == 'refuse-rcpt' and verb == 'rcpt':
                conn.sendall(b'550 5.1.1 no such user\r\n')
            else:
                conn.sendall(b'250 2.1.0 ok\r\n')
        elif verb == 'data':
            conn.sendall(b'354 end with <CRLF>.<CRLF>\r\n')
            lines = []
            while True:
                raw = read_line()
                if raw.rstrip(b'\r') == b'.':
                    break
                lines.append(raw)
            if mode == 'silent':
                while True:
                    if not conn.recv(65536):
                        break
            unstuffed = [l[1:] if l.startswith(b'.') else l for l in lines]
            data = b'\n'.join(unstuffed) + b'\n'
            message = email.message_from_bytes(data, policy=email.policy.default)
            record.update({
                'longestLine': max(len(l) + 1 for l in lines),
                'bareLf': sum(1 for l in lines if not l.endswith(b'\r')),
                'from': str(message['From']),
                'to': str(message['To']),
                'subject': str(message['Subject']),
                'contentType': message.get_content_type(),
                'charset': message.get_content_charset(),
                'encoding': str(message['Content-Transfer-Encoding']),
                'body': message.get_content(),
                'defects': len(message.defects),
            })
            if mode == 'refuse-data':
                conn.sendall(b'554 5.7.1 rejected\r\n')
            elif mode == 'close-after-data':
                break
            else:
                conn.sendall(b'250 2.0.0 queued\r\n')
        elif verb == 'quit':
            conn.sendall(b'221 bye\r\n')
            break
        else:
            conn.sendall(b'502 unknown\r\n')
except (EOFError, socket.timeout, ConnectionError):
    record['closedEarly'] = True
conn.close()
publish('record', encode(record))
)PY";

// Starts the double in a fresh folder; Port() waits (bounded) for it.
class SmtpDouble {
public:
    // The folder name joins the process id, the tick count and a per-process serial, so two
    // doubles made in the same tick still get separate folders. If CreateProcessA fails, m_started
    // stays false and neither Port nor Record waits.
    explicit SmtpDouble(const char* mode) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        m_folder = std::wstring(temp) + L"VtSmtp-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                   std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++Serial()) + L"\\";
        CreateDirectoryW(m_folder.c_str(), nullptr);
        std::wstring script = m_folder + L"smtp.py";
        HANDLE file = CreateFileW(script.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written;
        // The size excludes the literal's terminating null.
        WriteFile(file, kSmtpDoubleScript, sizeof(kSmtpDoubleScript) - 1, &written, nullptr);
        CloseHandle(file);
        // mode is appended unquoted, so it must be a single word; the data() buffer is mutable
        // because CreateProcessA may write into its command line.
        std::string command = "/usr/bin/python3 \"" + UnixPath(script) + "\" \"" + UnixPath(m_folder) + "\" " + mode;
        STARTUPINFOA startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process = {};
        if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &process)) {
            m_started = true;
            CloseHandle(process.hThread);
            // Nothing waits on the process, so both handles are closed at once; the script ends on
            // its own.
            CloseHandle(process.hProcess);
        }
    }
    ~SmtpDouble() {
        for (const wchar_t* name : {L"smtp.py", L"port", L"record"})
            DeleteFileW((m_folder + name).c_str());
        RemoveDirectoryW(m_folder.c_str());
    }

    // 0 when the double did not start listening within 30 s.
    uint32_t Port() { return m_started ? static_cast<uint32_t>(atoi(WaitFor(L"port").c_str())) : 0; }
    // The record's fields once the session ended; empty after 60 s without.
    std::map<std::string, std::string> Record() {
        // Each field is "name length" up to a line feed, then exactly length bytes and one more
        // line feed. Values may contain line feeds, because the length decides where they end. For
        // example, "defects 1\n0\n" yields defects = "0". Parsing stops at the first malformed
        // field and keeps the fields before it.
        std::map<std::string, std::string> fields;
        std::string bytes = m_started ? WaitFor(L"record", 60000) : std::string();
        size_t at = 0;
        while (at < bytes.size()) {
            size_t blank = bytes.find(' ', at), end = bytes.find('\n', at);
            // blank > end means the line holding the name has no space.
            if (blank == std::string::npos || end == std::string::npos || blank > end)
                break;
            size_t length = strtoul(bytes.c_str() + blank + 1, nullptr, 10);
            // A value that would run past the data is taken as a partial record.
            if (end + 1 + length > bytes.size())
                break;
            fields[bytes.substr(at, blank - at)] = bytes.substr(end + 1, length);
            at = end + 1 + length + 1;
        }
        return fields;
    }

private:
    // A function-local static, so the count is shared by every double in the process.
    static uint32_t& Serial() {
        static uint32_t serial = 0;
        return serial;
    }
    // Looks up Wine's wine_get_unix_file_name in kernel32 at run time, so outside Wine it yields
    // an empty string; the returned buffer is freed on the process heap, and a null result gives
    // an empty string.
    static std::string UnixPath(const std::wstring& path) {
        using Proc = char*(CDECL*)(const wchar_t*);
        auto convert = reinterpret_cast<Proc>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
        if (!convert)
            return std::string();
        char* unix = convert(path.c_str());
        std::string result = unix ? unix : "";
        HeapFree(GetProcessHeap(), 0, unix);
        return result;
    }
    // Any file found is complete, because the script renames finished files into place. The
    // timeout counts only the 10 ms sleeps, so the real wait can be longer. On timeout the result
    // is empty, which atoi turns into port 0.
    std::string WaitFor(const wchar_t* name, uint32_t timeoutMs = 30000) {
        for (uint32_t waited = 0; waited < timeoutMs; waited += 10) {
            HANDLE file = CreateFileW((m_folder + name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                std::string bytes;
                char chunk[65536];
                DWORD read;
                // Reads until ReadFile fails or reports 0 bytes.
                while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read)
                    bytes.append(chunk, read);
                CloseHandle(file);
                return bytes;
            }
            Sleep(10);
        }
        return std::string();
    }

    // Ends in a backslash, so file names are appended directly.
    std::wstring m_folder;
    bool m_started = false;
};
