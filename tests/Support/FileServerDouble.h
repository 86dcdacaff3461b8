#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A file server for tests on one loopback address (127.0.0.2, 127.0.0.3, ...
// stand for a pool of them) that speaks the servers' side of the file
// transfer protocol: it checks the client's 21-byte preamble and hello,
// answers with the configured ids after a configurable delay, and serves
// requested files from its table as a header and data messages (bodies up
// to 32,768 bytes), compressed with the client's own compressor and, when
// the client names a version it has, as a delta against it. Server
// messages carry the sequence byte the client sent last, which echoes the
// client's round-trip probes. Faults can be injected. One connection at a
// time; the thread stops with the double.

struct FileServerFile {
    std::string content = {};   // as stored after decompression
    std::string previous = {};  // non-empty: the version a delta is made against
    uint32_t previousId = 0;    // the have id that asks for that delta
};

struct FileServerScript {
    std::vector<uint16_t> ports = {6112, 80};  // listened on; leave 6112 out to refuse it
    uint32_t exeId = 0x70001;
    uint32_t listId = 0x70002;
    uint32_t third = 0x1234;
    bool exeAtOffset12Only = false;  // an older server: offset 28 is 0
    uint32_t helloDelayMs = 0;       // before the hello reply
    bool noHelloReply = false;
    bool holdHello = false;          // the reply waits while this stays set (SetScript releases it)
    bool holdFiles = false;          // requested files wait while this stays set
    std::string rawAfterHello;       // bytes sent as they are right after the hello reply
    // Faults.
    uint32_t badSequenceAfter = 0;   // non-zero: that many messages, then a wrong sequence byte
    bool shortFileData = false;      // a data message with no body in place of the first file's
    uint32_t badChecksumFile = 0;    // this file's checksum goes out wrong (every time)
    uint32_t unexpectedFile = 0;     // sent unasked after the hello reply
    uint32_t closeAfterFiles = 0;    // non-zero: the connection ends in the middle of this file
    uint32_t twiceFile = 0;          // this file goes out twice in a row
    uint32_t paddedFile = 0;         // this file's stored form gets 8 bytes more than it has
    bool stored = false;             // send files as they are, without compressing
};

class FileServerDouble {
public:
    // address: 127.0.0.0 plus this (its last byte 2 or more).
    FileServerDouble(uint32_t address, const FileServerScript& script);
    ~FileServerDouble();
    FileServerDouble(const FileServerDouble&) = delete;
    FileServerDouble& operator=(const FileServerDouble&) = delete;

    // The file table; any thread, any time.
    void SetFile(uint32_t fileId, const FileServerFile& file);
    void SetScript(const FileServerScript& script);
    FileServerScript Script();
    // Codes every whole file of the table now, so that serving it later
    // costs no compression (benchmarks).
    void Prepare();
    void Stop();
    // Ends the current connection at once (the pool sees it drop).
    void Kill();

    // Records.
    uint32_t Connections();
    uint32_t ConnectionsOnPort(uint16_t port);
    std::string FirstBytes();               // the client's first 21 bytes of the last connection
    std::vector<std::string> Messages();    // every client message after them, whole
    std::vector<std::pair<uint32_t, uint32_t>> Requests();  // (file id, have id) in order
    std::vector<uint32_t> FilesSent();      // completed
    std::vector<uint32_t> Windows();        // announced, in order
    uint32_t Acknowledged();
    uint32_t KeepAlives();
    uint32_t Cancels();
    bool Connected();
    bool WaitUntil(const std::function<bool()>& condition, uint32_t timeoutMs = 20000);

    // The checksum the client verifies: CRC-32 over the content, continued
    // over the file id's four bytes.
    static uint32_t Checksum(uint32_t fileId, const std::string& content);

    // A range of loopback addresses of this process's own, 127.0.<range>.x,
    // claimed for as long as the process runs: its number.
    static uint32_t LoopbackRange();

private:
    void Run();
    void Serve(uintptr_t socket, uint16_t port);
    bool SendToClient(uintptr_t socket, uint8_t type, const std::string& body);
    bool SendFile(uintptr_t socket, uint32_t fileId, uint32_t haveId, uint32_t* filesDone);

    uint32_t m_address;
    FileServerScript m_script;
    std::vector<uintptr_t> m_listen;
    std::vector<uint16_t> m_listenPorts;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false, m_kill = false, m_connected = false;
    std::map<uint32_t, FileServerFile> m_files;
    // Compressed forms by (file id, have id), made once.
    std::map<std::pair<uint32_t, uint32_t>, std::string> m_coded;
    uint32_t m_connections = 0;
    std::map<uint16_t, uint32_t> m_portConnections;
    std::string m_first;
    std::vector<std::string> m_messages;
    std::vector<std::pair<uint32_t, uint32_t>> m_requests;
    std::vector<uint32_t> m_sent, m_windows;
    uint32_t m_acked = 0, m_keepAlives = 0, m_cancels = 0;
    uint8_t m_seq = 0xF1;        // the client's last sequence byte, echoed
    uint32_t m_messagesOut = 0;  // this connection's
};
