#pragma once
#include "CtlTestSupport.h"
#include "File.h"
#include "Mem.h"
#include "Prop.h"
#include "StringFileWriter.h"
#include "TextApi.h"
#include "TextLocal.h"
#include "TextMemoryFile.h"
#include <new>
#include <string>

// A text context of the test's own, whose string 1 reads "%str1%": an
// encoded text made by Encoded shows its literal argument once decoded; one
// made by Undecoded stays on its way until the test ends. The string file
// is in memory and ready, so after the first load every decode arrives
// inside the request. CtlTextControls puts controls on the input fixture
// with it.
namespace CtlTest {

// The text context and its string file, for any fixture on a property set
// made without slots: Start after the set exists, Stop before it goes.
struct TestStrings {
    static constexpr uint32_t kStrings = 64;  // a file
    static constexpr uint32_t kFileId = 7102;

    static void Start() {
        PropSet(kPropSlotText, new (MEM_ALLOC(sizeof(TextContext), kMemZero)) TextContext);
        using namespace TestTextFile;
        s_fileId = kFileId;
        TextCacheSetFileOps(&kMemoryFiles);
        TextCacheConfigure(Download, kStrings);
        // The second file (strings 64 to 127) is not served until Stop.
        wchar_t name[4], absent[4];
        FileIdToName(kFileId, name);
        FileIdToName(kFileId + 1, absent);
        const wchar_t* files[] = {name, absent};
        TextCacheSetFiles(0, 2, files);
        StringFileWriter writer;
        for (uint32_t id = 0; id < kStrings; ++id) {
            if (id == 1)
                writer.Packed(L"%str1%");
            else
                writer.Empty();
        }
        s_file = {writer.Bytes(), true};
        TextCacheTick(32);
    }
    // No decode may outlive the text context: the held-back file is served
    // at last. The context itself goes with the property set.
    static void Stop() {
        TestTextFile::s_fileId = kFileId + 1;
        for (int i = 0; i < 4; ++i)
            TextCacheTick(10000);
    }
    // After the property set is gone.
    static void StopFiles() { TextCacheSetFileOps(nullptr); }
    // Valid until the text buffers are released; controls copy it.
    static wchar_t* Encoded(const wchar_t* text) {
        return reinterpret_cast<wchar_t*>(const_cast<uint16_t*>(TextEncodeStringArgs(1, 7, text, 0)));
    }
    // A text that stays on its way until Stop.
    static wchar_t* Undecoded(const wchar_t* text) {
        return reinterpret_cast<wchar_t*>(const_cast<uint16_t*>(TextEncodeStringArgs(64, 7, text, 0)));
    }
    static void Arrive() { TextCacheTick(32); }
};

class CtlTextControls : public CtlControls, protected TestStrings {
protected:
    void SetUp() override {
        CtlControls::SetUp();
        Start();
    }
    void TearDown() override {
        Stop();
        CtlControls::TearDown();
        StopFiles();
    }
};

}  // namespace CtlTest
