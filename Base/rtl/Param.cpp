/*
 * Keeps the client's switches in three static stores: flags, strings and numbers. ParamParseText
 * builds a command parser from the kSwitches table and parses the text. It then copies each row's
 * value into the store chosen by the row's kind, at the row's index minus that store's first
 * index. ParamParse runs this once on the process command line. The getters and setters check each
 * index against its store's range, so a bad index reads as 0 or null and writes nothing.
 */
#include "Param.h"
#include "Cmd.h"
#include "EdError.h"
#include "Str.h"
#include <iterator>

// Flags use indices 0 to 38, giving 39 entries; strings use 39 to 50, giving 12 rows; numbers use
// 51 to 54, giving 4 entries.
static constexpr uint32_t kFlagCount = kParamFlagLast + 1;
static constexpr uint32_t kStringCount = kParamStringLast - kParamStringFirst + 1;
static constexpr uint32_t kNumberCount = kParamNumberLast - kParamNumberFirst + 1;

static uint32_t s_flags[kFlagCount];
static wchar_t s_strings[kStringCount][kParamStringCapacity];
static uint32_t s_numbers[kNumberCount];
// Set before the parse runs, so any later ParamParse call returns at once.
static bool s_parsed;

// Each row gives the value's kind, the switch name and the store index. The parser reports values
// by that index. Indices that have no row here, such as kParamPlayback, are never touched by
// parsing.
static const ParamSwitch kSwitches[] = {
    {kCmdString, L"authsrv", kParamAuthSrv},
    {kCmdFlag, L"bmp", kParamBmp},
    {kCmdString, L"character", kParamCharacter},
    {kCmdFlag, L"diag", kParamDiag},
    {kCmdFlag, L"dsound", kParamDsound},
    {kCmdFlag, L"dx8", kParamDx8},
    {kCmdString, L"email", kParamEmail},
    {kCmdFlag, L"exit", kParamExit},
    {kCmdUint, L"fps", kParamFps},
    {kCmdFlag, L"fqdn", kParamFqdn},
    {kCmdFlag, L"lodfull", kParamLodFull},
    {kCmdFlag, L"image", kParamImage},
    {kCmdString, L"map", kParamMap},
    {kCmdFlag, L"mce", kParamMce},
    {kCmdFlag, L"mute", kParamMute},
    {kCmdFlag, L"newauth", kParamNewAuth},
    {kCmdFlag, L"oldauth", kParamOldAuth},
    {kCmdFlag, L"oldfov", kParamOldFov},
    {kCmdString, L"password", kParamPassword},
    {kCmdFlag, L"perf", kParamPerf},
    {kCmdUint, L"port", kParamPort},
    {kCmdString, L"portal", kParamPortal},
    {kCmdString, L"portaldll", kParamPortalDll},
    {kCmdFlag, L"repair", kParamRepair},
    {kCmdFlag, L"resetmap", kParamResetMap},
    {kCmdFlag, L"nofqdn", kParamNoFqdn},
    {kCmdFlag, L"noshaders", kParamNoShaders},
    {kCmdFlag, L"nosound", kParamNoSound},
    {kCmdFlag, L"noui", kParamNoUi},
    {kCmdFlag, L"sndasio", kParamSndAsio},
    {kCmdFlag, L"sndfastbuf", kParamSndFastBuf},
    {kCmdFlag, L"sndwinmm", kParamSndWinMm},
    {kCmdFlag, L"uninstall", kParamUninstall},
    {kCmdFlag, L"update", kParamUpdate},
    {kCmdFlag, L"windowed", kParamWindowed},
    {kCmdFlag, L"prefresetlocal", kParamPrefResetLocal},
};
// Pins the row count; adding or removing a switch means updating this count.
static_assert(std::size(kSwitches) == 36);

void ParamParseText(const wchar_t* text) {
    HCmdParser parser = CmdParserCreate(kSwitches, uint32_t(std::size(kSwitches)));
    // A null text makes the parser read the process command line, which is how ParamParse calls
    // it.
    CmdParse(parser, nullptr, nullptr, text, nullptr);
    // Every row writes its store, even when its switch is absent, in which case the parser's
    // default is stored. So a parse overwrites earlier ParamSet values for any index that has a
    // switch.
    for (const ParamSwitch& row : kSwitches) {
        switch (row.kind) {
        case kCmdFlag:
            ASSERT(row.index <= kParamFlagLast);
            s_flags[row.index] = CmdGetFlag(parser, row.index);
            break;
        case kCmdString:
            ASSERT(row.index >= kParamStringFirst && row.index <= kParamStringLast);
            // For example, kParamMap (43) lands in s_strings[4]. The copy is cut to
            // kParamStringCapacity, including the terminator.
            StrCopyW(s_strings[row.index - kParamStringFirst], CmdGetString(parser, row.index),
                     kParamStringCapacity);
            break;
        case kCmdUint:
            ASSERT(row.index >= kParamNumberFirst && row.index <= kParamNumberLast);
            // For example, kParamFps (53) lands in s_numbers[2].
            s_numbers[row.index - kParamNumberFirst] = CmdGetNumber(parser, row.index);
            break;
        default:
            ASSERT(!"switch kind");
        }
    }
    // Safe to close here because string values were copied into s_strings, so no store points into
    // the parser.
    HandleClose(parser);
}

void ParamParse() {
    if (s_parsed)
        return;
    s_parsed = true;
    ParamParseText(nullptr);
}

uint32_t ParamGetFlag(uint32_t index) {
    ASSERT(index <= kParamFlagLast);
    // With assertions compiled out, the range check still returns 0.
    return index <= kParamFlagLast ? s_flags[index] : 0;
}

uint32_t ParamSetFlag(uint32_t index, uint32_t value) {
    ASSERT(index <= kParamFlagLast);
    if (index > kParamFlagLast)
        return 0;
    s_flags[index] = value;
    return 1;
}

static bool IsString(uint32_t index) {
    return index >= kParamStringFirst && index <= kParamStringLast;
}

const wchar_t* ParamGetString(uint32_t index) {
    ASSERT(IsString(index));
    return IsString(index) ? s_strings[index - kParamStringFirst] : nullptr;
}

uint32_t ParamSetString(uint32_t index, const wchar_t* text) {
    ASSERT(IsString(index));
    ASSERT(text);
    if (!IsString(index))
        return 0;
    StrCopyW(s_strings[index - kParamStringFirst], text, kParamStringCapacity);
    return 1;
}

uint32_t ParamGetNumber(uint32_t index) {
    ASSERT(index >= kParamNumberFirst && index <= kParamNumberLast);
    if (index < kParamNumberFirst || index > kParamNumberLast)
        return 0;
    return s_numbers[index - kParamNumberFirst];
}
