/*
 * Answers what the runner asks about the system and keeps the pause state. A registered pause
 * waits in one flag until the once-a-frame step turns it into the paused flag, and the next step
 * without a new registration clears it again. The language goes from the locale's code through a
 * table of ids and back to a code, while the region is passed on as the locale gives it. A URL is
 * normalised first and then handed to xdg-open as a separate process.
 */
#include "shell/Os_Services.h"

#include "core/Console.h"
#include "platform/process/Platform_Process.h"
#include "platform/system/Platform_System.h"
#include "shell/Input_Services.h"

#include <cstring>
#include <iterator>

namespace {

bool s_pauseRegistered = false;
bool s_paused = false;

// Ids and codes may both repeat in the table, so the order of rows decides the answer.
struct LanguageRow
{
    int id;
    const char* code;
};

// Windows primary language ids and their codes, searched from the top: an id or a code that
// appears twice resolves to its first row.
constexpr LanguageRow kLanguages[] = {
    {54, "af"}, {28, "sq"}, {132, "gsw"}, {94, "am"}, {1, "ar"}, {43, "hy"}, {77, "as"}, {44, "az"},
    {109, "ba"}, {45, "eu"}, {35, "be"}, {69, "bn"}, {126, "br"}, {2, "bg"}, {146, "ku"}, {92, "chr"},
    {3, "ca"}, {4, "zh"}, {131, "co"}, {26, "hr"}, {5, "cs"}, {6, "da"}, {140, "prs"}, {101, "dv"},
    {19, "nl"}, {9, "en"}, {37, "et"}, {56, "fo"}, {100, "fil"}, {11, "fi"}, {12, "fr"}, {98, "fy"},
    {86, "gl"}, {55, "ka"}, {7, "de"}, {8, "el"}, {111, "kl"}, {71, "gu"}, {104, "ha"}, {117, "haw"},
    {13, "he"}, {57, "hi"}, {14, "hu"}, {15, "is"}, {112, "ig"}, {33, "id"}, {93, "iu"}, {60, "ga"},
    {52, "xh"}, {53, "zu"}, {16, "it"}, {17, "ja"}, {75, "kn"}, {63, "kk"}, {83, "kh"}, {134, "qut"},
    {135, "rw"}, {87, "kok"}, {18, "ko"}, {64, "ky"}, {84, "lo"}, {38, "lv"}, {39, "lt"}, {46, "dsb"},
    {110, "lb"}, {47, "mk"}, {62, "ms"}, {76, "ml"}, {58, "mt"}, {129, "mi"}, {122, "arn"}, {78, "mr"},
    {124, "moh"}, {80, "mn"}, {97, "ne"}, {20, "no"}, {130, "oc"}, {72, "or"}, {99, "ps"}, {21, "pl"},
    {22, "pt"}, {103, "ff"}, {70, "pa"}, {107, "quz"}, {24, "ro"}, {23, "rm"}, {25, "ru"}, {133, "sah"},
    {59, "smn"}, {79, "sa"}, {108, "nso"}, {50, "tn"}, {91, "si"}, {27, "sk"}, {36, "sl"}, {10, "es"},
    {65, "sw"}, {29, "sv"}, {90, "syr"}, {40, "tg"}, {95, "tzm"}, {73, "ta"}, {68, "tt"}, {74, "te"},
    {30, "th"}, {81, "bo"}, {115, "ti"}, {31, "tr"}, {66, "tk"}, {34, "uk"}, {46, "hsb"}, {32, "ur"},
    {128, "ug"}, {67, "uz"}, {3, "ca"}, {42, "vi"}, {82, "cy"}, {136, "wo"}, {120, "ii"}, {106, "yo"},
};
// Stops the build when an edit loses or adds a row by accident.
static_assert(std::size(kLanguages) == 120);

} // namespace

int GetOSType()
{
    return OS_TYPE_LINUX;
}

void RegisterPauseEvent()
{
    s_pauseRegistered = true;
}

void ProcessPauseEvent()
{
    // A registration is tested first, so one that arrives while already paused keeps the pause for
    // another frame.
    if (s_pauseRegistered) {
        g_pDebugConsole->Printf("Pause event has been registered for this frame\n");
        s_paused = true;
        s_pauseRegistered = false;
    } else if (s_paused) {
        g_pDebugConsole->Printf("Pause event has been unregistered\n");
        s_paused = false;
    }
}

bool Os_IsPaused()
{
    return s_paused;
}

void Os_ResetPause()
{
    // Clearing only the paused flag would let a registration still waiting pause the next frame.
    s_paused = s_pauseRegistered = false;
}

// The locale names a language by its code; the code gives the Windows id of the first row that
// holds it, and that id the code of the first row that holds the id.
std::string Os_LanguageCode()
{
    std::string language, territory;
    PlatformSystem_Locale(&language, &territory);
    for (const LanguageRow& byCode : kLanguages) {
        if (language != byCode.code)
            continue;
        // This search cannot fail, as the row found by code holds the id itself. For example,
        // "hsb" has id 46, whose first row is "dsb", so "dsb" is returned.
        for (const LanguageRow& byId : kLanguages)
            if (byId.id == byCode.id)
                return byId.code;
    }
    return "--";
}

std::string Os_RegionCode()
{
    std::string language, territory;
    PlatformSystem_Locale(&language, &territory);
    return territory;
}

std::string Os_NormaliseUrl(const char* url)
{
    std::string out;
    for (const char* c = url != nullptr ? url : ""; *c != '\0'; ++c) {
        const char ch = *c == '\\' ? '/' : *c;
        const size_t n = out.size();
        if (ch == '/' && n >= 1 && out[n - 1] == '/' && (n < 2 || out[n - 2] != ':'))
            continue;
        out.push_back(ch);
    }
    return out;
}

int OpenURLInDefaultBrowser(const char* url)
{
    const std::string opener = PlatformProcess_Find("xdg-open");
    if (opener.empty()) {
        g_pDebugConsole->Printf("OpenURL: Failed to identify registry key.\n");
        return 1;
    }
    // The URL is the opener's only argument; one that begins with '-' would read as an option.
    const std::string target = Os_NormaliseUrl(url);
    PlatformChild child;
    // The order of the tests matters: the process starts only after the target is known to be
    // non-empty and not an option.
    if (target.empty() || target[0] == '-' || !PlatformProcess_Start(opener, {"xdg-open", target}, false, &child)) {
        g_pDebugConsole->Printf("OpenURL: ShellExecute failed.\n");
        return 1;
    }
    // Nothing waits for the opener, so 0 tells that it started, not that a page opened.
    PlatformProcess_Detach(&child);
    return 0;
}
