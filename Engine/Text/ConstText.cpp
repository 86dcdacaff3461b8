#include "ConstText.h"
#include "LangLocal.h"
#include "EdError.h"
#include "OsLocale.h"
#include <array>
#include <iterator>

// ---- Embedded texts ----

// English, by id. The translations are content that comes with the
// product's other texts; until they are supplied every language shows
// these.
static const char* const kEnglish[] = {
    "Veltrane is currently installed at this location:",
    "What would you like to do?",
    "Internet Cafe Setup",
    "> Run Veltrane from its current location",
    "> Reinstall Veltrane to its current location",
    "> Uninstall Veltrane",
    "> Patch Veltrane",
    "Repairing data archive...",
    "Unable To Connect\n\nVeltrane is unable to connect to the Brimvale network. Please verify that your Internet "
    "connection is working, or try again in a few minutes.",
    "Unable To Install\n\nThe installer could not write Veltrane to the specified directory. Please check that you "
    "have administrative access, that you have permission to install programs in the specified directory, and "
    "that there is sufficient space available on the drive.",
    "Unable To Open Archive File\n\nVeltrane is unable to access its archive file %S. Please verify that this file "
    "is accessible and writeable, and that no other program is currently using it.",
    "Already Running\n\nVeltrane is unable to start because another copy is already running on this computer, or "
    "because the application has insufficient rights to successfully detect whether another copy is already "
    "running on this computer.",
    "Change...",
    "OK",
    "Connecting to Brimvale",
    "Connecting to Brimvale...",
    "Downloading...",
    "Downloading %u.%uMB (%uKB/sec)",
    "Downloading %uKB (%uKB/sec)",
    "Decompressing",
    "Loading",
    "Download failed!",
    "%u file remaining",
    "%u files remaining",
    "Installing data archive...",
    "Please insert disc %u.",
    "Disable virus scanner if you experience installation issues.",
    "Veltrane",
    "&Location",
    "&Folders",
    "Select installation folder",
    "Invalid folder name",
    "Error: unable to create folder.",
    "OK",
    "Cancel",
    "C:\\Program Files",
    "Veltrane Web Site",
    "Veltrane Support Web Site",
    "https://www.veltrane.com/",
    "https://www.veltrane.com/support/support.html",
    "The location you've chosen to install Veltrane is on a disk that doesn't have enough free space.\n"
    "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional disk "
    "space to proceed with installation.",
    "Uninstall Successful",
    "&Send report to Brimvale",
    "Don't send",
    "A serious error has occurred that prevents the program from continuing to run; however, your help can help "
    "prevent this error from occurring in the future by reporting the error to Brimvale. Please press the send "
    "button to report this error.",
    "Your assistance in tracking this error is greatly appreciated, and your email address will not be used for "
    "any purpose other than in relation to this error report.",
    "&Please enter any notes you think might be helpful to solving this problem.",
    "&Include email reply address",
    "Your error log has been sent to Brimvale. Your help is appreciated!",
    "An error prevented your email from being sent to Brimvale!",
    "Cancel send:%u",
    "Sho&w details >>",
    "Veltrane",
    "Yes",
    "No",
    "OK",
    "Do you want to continue?",
    // Code page 1252: 0x92 is the right single quotation mark.
    "Veltrane has detected that your System\x92s Video Card is an unsupported hardware device. Please be certain "
    "that your Video Card meets the minimum system requirements to play Veltrane as intended.",
    "Veltrane has encountered an unrecoverable graphics driver error and must terminate.\n\nClicking on the URL "
    "below will open a web page with more information.",
    "Unable to initialize 3D output. Please verify that you have installed DirectX 8 and an updated video "
    "driver.\n\nClick the URL below to open a web page with more information.",
    "Unable to revert to previous video settings. Please verify that you have installed DirectX 8 and an updated "
    "video driver.\n\nClick the URL below to open a web page with more information.",
    "Gathering adapter settings",
    "Detecting network connections",
    "Discovering external address",
    "Checking server connectivity",
    "Tracing network routes",
    "Running DirectX diagnostic",
    "Testing",
    "Complete",
    "&Cancel",
    "Canceling",
    "&View results",
};
static_assert(std::size(kEnglish) == kConstTxtEmbCount);

namespace {

// One embedded text in the eleven languages 0-10, each in the ANSI code
// page of its language; null where the translation is not supplied.
struct CEmbeddedText {
    uint32_t id;
    const char* text[11];
};

}  // namespace

static const auto s_embedded = [] {
    std::array<CEmbeddedText, kConstTxtEmbCount> t{};
    for (uint32_t i = 0; i < kConstTxtEmbCount; ++i) {
        t[i].id = i;
        t[i].text[0] = kEnglish[i];
    }
    return t;
}();

uint32_t ConstTxtEmbLanguage(uint32_t codePageIndex, uint32_t userLanguage) {
    switch (codePageIndex) {
    case 1: return userLanguage >= 2 && userLanguage <= 5 ? userLanguage : 0;  // western
    case 2: return userLanguage == 1 ? 1 : 0;                                   // Korean
    case 3: return userLanguage == 6 ? 6 : 0;                                   // traditional Chinese
    case 4: return userLanguage == 7 ? 7 : 0;                                   // simplified Chinese
    case 5: return userLanguage == 8 ? 8 : 0;                                   // Japanese
    case 6: return userLanguage == 9 ? 9 : 0;                                   // central European
    case 7: return userLanguage == 10 ? 10 : 0;                                 // Cyrillic
    default: return 0;
    }
}

const char* ConstTxtEmbGetLanguage(uint32_t id, uint32_t language) {
    ASSERT(id < kConstTxtEmbCount && language <= 10);
    const CEmbeddedText& e = s_embedded[id];
    return e.text[language] ? e.text[language] : e.text[0];
}

const char* ConstTxtEmbGet(uint32_t id) {
    ASSERT(id < kConstTxtEmbCount);
    return ConstTxtEmbGetLanguage(id, ConstTxtEmbLanguage(OsGetCodePageIndex(), OsGetUserLanguage()));
}

// ---- String files ----

// Archive file ids of the string files by row and file. The ids are
// content-archive data; until the archive's own are supplied the rows hold
// placeholders in a block of ids of their own, row r's file i at
// kPlaceholderFirst + r * 128 + i, except the first two files of row 0,
// whose ids are known.
constexpr uint32_t kPlaceholderFirst = 0x00F00000;

static constexpr bool RowHasFiles(uint32_t row) {
    return row <= 10 || row == 17;
}

static constexpr uint32_t FileId(uint32_t row, uint32_t file) {
    if (row == 0 && file == 0)
        return 13230;
    if (row == 0 && file == 1)
        return 185424;
    return kPlaceholderFirst + row * 128 + file;
}

// Two characters of 256 and up that name an archive file by id, then 0.
using CName = std::array<wchar_t, 3>;
static constexpr auto kNames = [] {
    std::array<std::array<CName, kConstTextFilesPerRow>, kConstTextFileRows> t{};
    for (uint32_t row = 0; row < kConstTextFileRows; ++row) {
        if (!RowHasFiles(row))
            continue;
        for (uint32_t file = 0; file < kConstTextFilesPerRow; ++file) {
            uint32_t id = FileId(row, file);
            t[row][file] = {wchar_t((id - 1) % 65280 + 256), wchar_t((id - 1) / 65280 + 256), 0};
        }
    }
    return t;
}();

static const auto s_rows = [] {
    std::array<std::array<const wchar_t*, kConstTextFilesPerRow>, kConstTextFileRows> t{};
    for (uint32_t row = 0; row < kConstTextFileRows; ++row) {
        for (uint32_t file = 0; file < kConstTextFilesPerRow; ++file)
            t[row][file] = RowHasFiles(row) ? kNames[row][file].data() : nullptr;
    }
    return t;
}();

const wchar_t* const* ConstTextGetStringFiles(uint32_t row) {
    ASSERT(row < kConstTextFileRows);
    return s_rows[row].data();
}

// ---- Enciphered strings ----

// Which strings are stored enciphered is data of the string tables; until
// it is supplied no bit is set, and every string is read in plain.
static const uint32_t kEncrypted[(kConstTextEncryptedBits + 31) / 32] = {};

const uint32_t* ConstTextGetEncryptedTable(uint32_t* bitCount) {
    ASSERT(bitCount);
    *bitCount = kConstTextEncryptedBits;
    return kEncrypted;
}
