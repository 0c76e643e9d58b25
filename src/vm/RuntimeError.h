#pragma once
// Runtime errors: the one printf-style entry of the whole runtime, the interpreter's own entry,
// the report they build and the native exception that carries it to a script try or to the top.

#include "vm/RValue.h"

#include <exception>
#include <string>
#include <vector>

struct VMFrame;

// Carries one script value: for runtime errors a "ZqTQLException" struct with "message",
// "longMessage", "script", "line" and "stacktrace"; for rethrown script values that struct.
class ZqTQLException : public std::exception {
public:
    // Wraps a copy of value.
    explicit ZqTQLException(const RValue* value);
    ZqTQLException(const ZqTQLException& other);
    ZqTQLException& operator=(const ZqTQLException&) = delete;
    ~ZqTQLException() override;
    // The "message" member (or the text of a plain string value).
    const char* what() const noexcept override;

    RValue m_value;
};

extern bool g_SuppressErrors;
// The debugger's string constants while its watch or condition code runs, which a push of the
// debugger-string type reads by index; null at all other times.
extern const std::vector<std::string>* g_DebuggerStrings;
extern bool g_ErrorWhileSuppressed;
extern bool g_ErrorOccurred;
extern bool g_ErrorAborting;
extern bool g_ErrorsAbort;

// Formats (1024 bytes at most) and throws the report; returns 0 only while errors are suppressed.
int RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The interpreter's entry: as RuntimeError, but with errors suppressed the frame ends after the
// current instruction.
void FatalError(VMFrame* frame, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Builds the report of message and throws it.
[[noreturn]] void Error_Report(const char* message, bool abort, bool reportDirectly);
// Records and shows an error report.
void ShowError(const char* text, bool abort);
// The text of the running script call stack, one "name:line" line per position; free with
// StringFree.
char* BuildCallStackText();
// The last shown error text (empty before any).
const char* Error_LastText();
// Replaces it (error_last); null leaves none.
void Error_SetLastText(const char* text);

[[noreturn]] void ReportUnhandledException(const ZqTQLException& exception);
void ClearRuntimeErrorReentry(); // lets the next run report errors again
// The collector frees the exception prototype with the game's other objects when the game ends
// or the variable names are read afresh; the next use makes a new one.
void Error_ForgetExceptionPrototype();

// What an error report needs of the running game. Each field is filled by its owner when that
// owner is linked in; a null field stands for "not known" (no event, no room) or "nothing to do".
struct ErrorReportHooks
{
    // The room's name while its creation code runs, else null.
    const char* (*roomCreationName)() = nullptr;
    // The current event's name and the name of the object whose event it is; null outside an event.
    const char* (*eventName)() = nullptr;
    const char* (*eventObjectName)() = nullptr;
    // While a timeline moment runs, the timeline's name, with the moment's time in *step; else null.
    const char* (*timelineMoment)(int32_t* step) = nullptr;
    // An aborting error asks the game to quit at its next room change...
    void (*requestQuit)() = nullptr;
    // ...and the main window to close; held keys and buttons are released after any report.
    void (*postQuit)() = nullptr;
    void (*clearInput)() = nullptr;
    // Shows a report to the player; true when the player chose to end the game.
    bool (*showErrorDialog)(const char* text, bool allowIgnore) = nullptr;
};
extern ErrorReportHooks g_ErrorReportHooks;

// A game shader whose compile error is being raised: the next report names it and its stage
// (0 vertex, 1 pixel) instead of an event, and forgets it.
struct ErrorShader
{
    const char* name = nullptr;
    int32_t stage = 0;
};
extern ErrorShader g_ErrorShader;
