#pragma once
// The operating system as the runner reports it to games and to its own subsystems: the system
// type, the user's language and region, the pause state and the URL opener. The pause event's
// two entry points are declared with the input services (shell/Input_Services.h).
#include <string>

// The system type the controller mapping, the debugger and os_type report: 6, Linux.
constexpr int OS_TYPE_LINUX = 6;
int GetOSType();

// True during the frame after a pause event.
bool Os_IsPaused();
// Forgets both pause flags (tests, restart).
void Os_ResetPause();

// The user's language as a two- or three-letter code ("--" when the system's is not known) and
// the region as its ISO 3166 code.
std::string Os_LanguageCode();
std::string Os_RegionCode();

// Opens the URL with the desktop's opener; 0 when it was started, 1 when not (the reason goes to
// the diagnostics console). Backslashes become slashes and doubled slashes single, except the
// pair after a scheme's colon.
int OpenURLInDefaultBrowser(const char* url);
// The URL as OpenURLInDefaultBrowser hands it on.
std::string Os_NormaliseUrl(const char* url);
