/*
 * Writes the chat log's visible lines to a numbered text file in a ChatDumps folder. CtDumpChatLog
 * gathers each line whose channel is not hidden into one encoded buffer, with two line breaks
 * after each line, and decodes it. The decoded text goes to CtChatLogWriteDump, which picks the
 * next free file number and reports either the path or a full folder on the notice channel. The
 * data folder is the documents folder unless a test folder has been set.
 */
#include "CtChatLogLocal.h"
#include "Array.h"
#include "CommCli.h"
#include "EdError.h"
#include "InInstall.h"
#include "OsLibrary.h"
#include "OsPath.h"
#include "Path.h"
#include "Str.h"
#include "TextApi.h"

namespace {

enum : uint32_t {
    kChannelNotice = 10,
    kTextLineBreak = 2,
    kTextDumped = 37650,
    kTextFolderFull = 37651,
    kDumpsMax = 999,
};

// Main event context only.
wchar_t s_testDataFolder[kPathMax];

void DataFolder(wchar_t* out) {
    if (s_testDataFolder[0])
        StrCopyW(out, s_testDataFolder, kPathMax);
    else
        InGetDocumentsDir(out, kPathMax);
}

void OnDecoded(void*, const wchar_t* text) { CtChatLogWriteDump(text); }

}  // namespace

// A null folder clears the test folder, so the documents folder is used again.
void CtChatLogTestSetDataFolder(const wchar_t* folder) {
    if (folder)
        StrCopyW(s_testDataFolder, folder, kPathMax);
    else
        s_testDataFolder[0] = 0;
}

void CtDumpChatLog() {
    ASSERT(CtChatLogExists());
    Array<uint16_t> words(256);
    uint32_t position = 0, channel;
    uint64_t time;
    // Position 0 is the oldest slot, so the lines come oldest first.
    while (const uint16_t* line = CtChatLogGetLine(&position, &channel, &time)) {
        if (CtChatLogIsChannelHidden(channel))
            continue;
        TextAppendStringToBuffer(&words, line);
        TextAppendIdToBuffer(&words, kTextLineBreak);
        TextAppendIdToBuffer(&words, kTextLineBreak);
    }
    // An empty log, or one whose lines are all hidden, writes no file.
    if (!words.count)
        return;
    TextDecodeString(words.data, OnDecoded, nullptr);
}

void CtChatLogWriteDump(const wchar_t* text) {
    ASSERT(text);
    wchar_t data[kPathMax], folder[kPathMax];
    DataFolder(data);
    PathJoin(folder, data, L"ChatDumps", kPathMax);
    if (PathCreateDirectory(folder, 0) != OsPath::kCreatedOk)
        return;
    // 0 means no free number up to 999; otherwise the number becomes the name, so 7 gives
    // vt007.txt.
    uint32_t number = PathNextNumber(folder, L"vt???.txt", kDumpsMax);
    if (!number) {
        CommCliShowMessage(kChannelNotice, TextEncodeStringArgs(kTextFolderFull, 7, folder, 0));
        return;
    }
    wchar_t name[16], path[kPathMax];
    StrPrintfW(name, 16, L"vt%03u.txt", number);
    PathJoin(path, folder, name, kPathMax);
    // UTF-16 as it stands, each line feed as a carriage return and line
    // feed, the terminator included.
    Array<wchar_t> out(1024);
    for (const wchar_t* c = text;; ++c) {
        if (*c == L'\n')
            out.Add(L'\r');
        out.Add(*c);
        if (!*c)
            break;
    }
    // The size is in bytes, two per character, and the notice with the path shows only when the
    // write returns 0.
    if (OsFileWriteNew(path, out.data, out.count * 2))
        return;
    CommCliShowMessage(kChannelNotice, TextEncodeStringArgs(kTextDumped, 7, path, 0));
}
