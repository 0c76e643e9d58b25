/*
 * Turns runtime failures into script exceptions, and shows and records the errors that are to be
 * reported. RuntimeError and FatalError format a message and, unless g_SuppressErrors is set, pass
 * it to Error_Report, which walks the interpreter's frames for the place and the call stack,
 * builds a struct from them and throws it as a ZqTQLException. ReportUnhandledException takes such
 * an exception, gives it to the script's handler or its text to ShowError, and ends the process.
 * ShowError keeps the last text and asks for the quit; g_ErrorAborting then silences further
 * calls.
 */
#include "vm/RuntimeError.h"

#include "core/Game_Data_Reader.h"

#include "core/CommandLine_Switches.h"
#include "core/Console.h"
#include "core/Message_Box.h"
#include "vm/Code_Entry.h"
#include "vm/Code_Main.h"
#include "vm/GC_Main.h"
#include "vm/GC_Object.h"
#include "vm/GCObjectContainer.h"
#include "vm/Language_Exceptions.h"
#include "vm/Object_Property.h"
#include "vm/RefString.h"
#include "vm/VM_Exec.h"
#include "vm/Value_Convert.h"
#include "vm/Value_Text.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

bool g_SuppressErrors = false;
const std::vector<std::string>* g_DebuggerStrings = nullptr;
// RuntimeError sets this only when it holds an error back; FatalError sets it on every call, also
// on one that goes on to throw.
bool g_ErrorWhileSuppressed = false;
bool g_ErrorOccurred = false;
// Set once an aborting error has been shown. ShowError returns at once while it holds, so errors
// raised during the quit open no more dialogs.
bool g_ErrorAborting = false;
bool g_ErrorsAbort = false;

namespace {

std::string s_lastError;
ZqObjectBase* s_exceptionPrototype = nullptr;

// A thrown string is its own message; an object gives its "message" member when that is a string.
// Other values have none, and the result is null.
const char* MessageOf(const RValue* v)
{
    if (RValue_Kind(v) == VALUE_STRING)
        return RValue_GetString(v);
    if (RValue_Kind(v) == VALUE_OBJECT && v->pObj) {
        const RValue* m = v->pObj->FindVarByName("message");
        if (m && RValue_Kind(m) == VALUE_STRING)
            return RValue_GetString(m);
    }
    return nullptr;
}

// The unit name, line and source line of a position in a code block.
struct Position {
    const char* unit = nullptr;
    int32_t line = 0;
    const char* sourceLine = nullptr;
};

Position PositionOf(VMBuffer* lineInfo, const char* source, int32_t offset)
{
    Position p;
    if (!lineInfo)
        return p;
    const int32_t* record = Code_FindLineInfo(lineInfo, offset);
    if (!record) {
        p.line = -1;
        return p;
    }
    p.line = Code_GetLineNumber(record, source, &p.unit);
    p.sourceLine = Code_GetSourceLine(record, source);
    return p;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Each result is cut at 32767 bytes, and each call takes 32 KB of stack.
std::string Format(const char* format, ...)
{
    char buffer[32768];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}


// Made at the first error and shared by later ones. The container keeps it alive, since a static
// pointer alone is nothing the collector would see.
ZqObjectBase* ExceptionPrototype()
{
    if (!s_exceptionPrototype) {
        s_exceptionPrototype = AllocObject(0, int32_t(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        s_exceptionPrototype->m_class = "[[ZqTQLException]]";
        GCContainerAdd(s_exceptionPrototype);
    }
    return s_exceptionPrototype;
}

void SetMember(ZqObjectBase* obj, const char* name, RValue* value)
{
    SetVarRValue(obj, name, value, RVF_DEFAULT_MEMBER);
    // Dropping the caller's value after the store lets Error_Report refill one RValue for member
    // after member.
    RValue_Free(value);
}

} // namespace

void Error_ForgetExceptionPrototype()
{
    GCContainerRemove(s_exceptionPrototype);
    // Left set, the pointer would give the next error a prototype the container no longer holds;
    // cleared, it makes ExceptionPrototype build a new one.
    s_exceptionPrototype = nullptr;
}

// The value lives while the exception does, also through native code that runs scripts before
// the exception ends (the unhandled-exception handler). It is pinned, not kept by the global
// container: the container's write barrier would leave a young value in a remembered set for
// good, and every caught error's value would outlive it.
ZqTQLException::ZqTQLException(const RValue* value)
{
    m_value.kind = value->kind;
    m_value.flags = value->flags;
    RValue_Copy(&m_value, value);
    if (RValue_Kind(&m_value) == VALUE_OBJECT && m_value.pObj)
        GC_Pin(m_value.pObj);
}

// A throw may copy the exception and destroy the original while unwinding. Each copy takes a pin
// of its own, matched by the one its destructor gives back.
ZqTQLException::ZqTQLException(const ZqTQLException& other) : std::exception(other)
{
    m_value.kind = other.m_value.kind;
    m_value.flags = other.m_value.flags;
    RValue_Copy(&m_value, &other.m_value);
    if (RValue_Kind(&m_value) == VALUE_OBJECT && m_value.pObj)
        GC_Pin(m_value.pObj);
}

ZqTQLException::~ZqTQLException()
{
    // Unpinned first, while m_value still surely names the object.
    if (RValue_Kind(&m_value) == VALUE_OBJECT && m_value.pObj)
        GC_Unpin(m_value.pObj);
    RValue_Free(&m_value);
}

const char* ZqTQLException::what() const noexcept
{
    // The result is never null: a thrown number, for example, gives an empty text.
    const char* text = MessageOf(&m_value);
    return text ? text : "";
}

namespace {
[[noreturn]] void ReportFormatted(const char* format, va_list args)
{
    char message[1024];
    std::vsnprintf(message, sizeof message, format, args);
    // Nothing is shown at this point, so a script that catches the error sees no dialog. The abort
    // argument counts only together with a direct report. The call ends in a throw, which makes
    // this function noreturn.
    Error_Report(message, true, false);
}
} // namespace

// Returns, with 0, only while errors are suppressed; otherwise it throws. Callers need a way on
// for the first case, as NewRecord has in making a record without text, and must leave nothing
// half done for the second.
int RuntimeError(const char* format, ...)
{
    if (g_SuppressErrors) {
        g_ErrorWhileSuppressed = true;
        return 0;
    }
    va_list args;
    va_start(args, format);
    ReportFormatted(format, args);
}

namespace {

void ReportGameDataFailure(const char* report)
{
    // Passed as an argument, so that a percent sign in the report is not read as a format
    // directive.
    RuntimeError("%s", report);
}

// The chunk reader sits below the interpreter: a damaged file fails the load through this report
// as soon as the interpreter is linked in.
const bool s_GameDataReportInstalled = (g_pGameDataReportFailure = ReportGameDataFailure, true);

} // namespace

// Under suppression this also aborts the frame, when there is one, where RuntimeError just returns
// to its caller.
void FatalError(VMFrame* frame, const char* format, ...)
{
    g_ErrorWhileSuppressed = true;
    if (g_SuppressErrors) {
        if (frame)
            VM_AbortFrame(frame);
        return;
    }
    va_list args;
    va_start(args, format);
    ReportFormatted(format, args);
}

ErrorReportHooks g_ErrorReportHooks;
ErrorShader g_ErrorShader;

static const char* Error_Place(const char* (*hook)())
{
    const char* name = hook ? hook() : nullptr;
    return name ? name : "<undefined>";
}
static int32_t g_ErrorEventAction = 0;

// Ends in a throw in every case, also after ShowError has asked for the quit. A null message is
// taken as empty. Without a current frame the stack trace is empty, the script is "unknown" and
// the line is 0.
void Error_Report(const char* message, bool abort, bool reportDirectly)
{
    VMFrame* current = g_pCurrentVMFrame;
    Position here;
    const char* unit = nullptr;
    int32_t action = g_ErrorEventAction + 1;
    std::vector<std::string> stack;
    if (current) {
        here = PositionOf(VM_FrameLineInfo(current), VM_FrameSource(current), current->currentInstruction);
        unit = here.unit;
        // Innermost frame first, each followed by its call records, so element 0 of the script's
        // stacktrace is where the error arose.
        for (VMFrame* f = current; f; f = f->outer) {
            Position p = PositionOf(VM_FrameLineInfo(f), VM_FrameSource(f), f->currentInstruction);
            stack.push_back(Format("%s (line %d)", p.unit ? p.unit : (VM_FrameName(f) ? VM_FrameName(f) : ""), p.line));
            VM_ForEachCallRecord(f, [&](VMCallRecord* r) {
                if (r->code->m_pLineInfo) {
                    Position q = PositionOf(r->code->m_pLineInfo, r->code->m_pSource, r->pc);
                    const char* name = q.unit ? q.unit : (r->code->m_pName ? r->code->m_pName : "");
                    stack.push_back(Format("%s (line %d) - %s", name, q.line, q.sourceLine ? q.sourceLine : ""));
                    if (q.unit && std::strncmp(q.unit, "tql_Object", 10) == 0) {
                        // The action number is the run of digits ending the unit's name:
                        // "tql_Object_a_12" gives 12, and a name without such digits gives 0. A
                        // later match overwrites an earlier one, so frames further out win. With
                        // no match the number stays 1.
                        const char* digits = q.unit + std::strlen(q.unit);
                        while (digits > q.unit && digits[-1] >= '0' && digits[-1] <= '9')
                            --digits;
                        action = std::atoi(digits);
                    }
                } else {
                    stack.push_back(r->code->m_pName ? r->code->m_pName : "");
                }
            });
        }
    }
    const char* creationRoom = g_ErrorReportHooks.roomCreationName ? g_ErrorReportHooks.roomCreationName() : nullptr;
    const char* shaderName = g_ErrorShader.name;
    // Cleared as soon as it is read, so that the next error is not reported as a shader failure
    // too.
    g_ErrorShader.name = nullptr;
    int32_t timeStep = 0;
    const char* timeline = g_ErrorReportHooks.timelineMoment ? g_ErrorReportHooks.timelineMoment(&timeStep) : nullptr;
    // The first context that applies picks the wording: a shader being compiled, then room
    // creation code, then a time line, and otherwise the current event and object.
    const std::string header =
        shaderName != nullptr
            ? Format("FATAL ERROR in %s Shader compilation\n\nShaderName: %s\n\n%s\n",
                     g_ErrorShader.stage == 0 ? "Vertex" : "Fragment", shaderName, message ? message : "")
        : creationRoom
            ? Format("%sFATAL ERROR in Room Creation Code for room %s\n\n\n%s\n", "", creationRoom,
                     message ? message : "")
        : timeline
            ? Format("%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", "", action, timeStep,
                     timeline, message ? message : "")
            : Format("%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", "", action,
                     Error_Place(g_ErrorReportHooks.eventName), Error_Place(g_ErrorReportHooks.eventObjectName),
                     message ? message : "");
    std::string longMessage = header;
    if (current) {
        longMessage = header + "\n";
        const char* where = unit ? unit : (VM_FrameName(current) ? VM_FrameName(current) : "");
        if (VM_FrameLineInfo(current))
            longMessage += Format(" at %s (line %d) - %s\n", where, here.line, here.sourceLine ? here.sourceLine : "");
        else
            longMessage += Format("at %s\n", VM_FrameName(current) ? VM_FrameName(current) : "");
    }
    // The exception is still thrown afterwards. If this call aborted, g_ErrorAborting keeps
    // ReportUnhandledException from showing the error a second time.
    if (reportDirectly)
        ShowError(longMessage.c_str(), abort);

    RValue value;
    RValue_NewStruct(&value);
    ZqObjectBase* obj = value.pObj;
    // ReportUnhandledException compares this name to tell these structs from other thrown values;
    // the two must change together.
    obj->m_class = "ZqTQLException";
    obj->m_prototype = ExceptionPrototype();
    ContextStackScope owner(obj);
    RValue member;
    member.flags = 0;
    RValue_InitString(&member, message ? message : "");
    SetMember(obj, "message", &member);
    RValue_InitString(&member, longMessage.c_str());
    SetMember(obj, "longMessage", &member);
    const char* script = unit ? unit : (current && VM_FrameName(current) ? VM_FrameName(current) : "unknown");
    RValue_InitString(&member, script);
    SetMember(obj, "script", &member);
    // A frame with line information but no record for its instruction gives -1 here.
    RValue_SetReal(&member, current && VM_FrameLineInfo(current) ? here.line : 0);
    SetMember(obj, "line", &member);
    RefDynamicArrayOfRValue* trace = CreateArrayRef();
    for (size_t i = 0; i < stack.size(); ++i) {
        RValue text;
        text.flags = 0;
        RValue_InitString(&text, stack[i].c_str());
        ArraySetElement(trace, &text, nullptr, int32_t(i));
        RValue_Free(&text);
    }
    // The array is put into the value by hand, and SetMember then releases it like the members
    // before it.
    member.pArray = trace;
    member.flags = 0;
    member.kind = VALUE_ARRAY;
    SetMember(obj, "stacktrace", &member);
    ZqTQLException exception(&value);
    throw exception;
}

const char* Error_LastText() { return s_lastError.c_str(); }

void Error_SetLastText(const char* text) { s_lastError = text ? text : ""; }

// Asks for the quit but does not perform it, so callers go on running. Without a dialog, as in a
// headless run, the text is still recorded and an abort still takes effect.
void ShowError(const char* text, bool abort)
{
    if (g_ErrorAborting)
        return;
    abort = abort || g_ErrorsAbort;
    // With a dialog hook, an error that need not abort lets the dialog's answer decide; one that
    // must abort ignores the answer. ShowMessage offers no choice and leaves abort as it was.
    if (!g_Headless && g_ShowErrorDialogs) {
        if (g_ErrorReportHooks.showErrorDialog == nullptr)
            ShowMessage(text);
        else if (abort)
            g_ErrorReportHooks.showErrorDialog(text, false);
        else
            abort = g_ErrorReportHooks.showErrorDialog(text, true);
    }
    // Keys held while the report was read must not stay down.
    if (g_ErrorReportHooks.clearInput)
        g_ErrorReportHooks.clearInput();
    s_lastError = text ? text : "";
    if (!g_SuppressErrors)
        g_pErrorConsole->Printf("ERROR!!! :: %s\n", text ? text : "");
    g_ErrorOccurred = true;
    if (abort) {
        // Set before the hooks run, so an error they show returns at once instead of starting the
        // quit again.
        g_ErrorAborting = true;
        if (g_ErrorReportHooks.requestQuit)
            g_ErrorReportHooks.requestQuit();
        if (g_ErrorReportHooks.postQuit)
            g_ErrorReportHooks.postQuit();
    }
}

void ClearRuntimeErrorReentry() { g_ErrorAborting = false; }

// Does not return: both branches end in std::exit, with code 1 unless a handler's result replaces
// it.
void ReportUnhandledException(const ZqTQLException& exception)
{
    int exitCode = 1;
    if (RValue_Kind(&g_UnhandledExceptionHandler) != VALUE_UNDEFINED &&
        RValue_Kind(&g_UnhandledExceptionHandler) != VALUE_UNSET) {
        RValue result;
        // Preset so that a handler that throws before giving a result still leaves exit code 1.
        RValue_SetReal(&result, 1.0);
        RValue arg;
        arg.kind = exception.m_value.kind;
        arg.flags = exception.m_value.flags;
        RValue_Copy(&arg, &exception.m_value);
        RValue* args[1] = {&arg};
        try {
            // An exception from the handler itself is dropped, since it would otherwise leave this
            // function before the exit.
            CallMethodValue(g_pGlobalObject, g_pGlobalObject, &result, 1, &g_UnhandledExceptionHandler, args);
        } catch (const ZqTQLException&) {
        }
        // Must come before the conversion, which stands outside the try: an error raised there
        // through RuntimeError now returns instead of throwing.
        g_SuppressErrors = true;
        exitCode = RValue_ToInt32(&result);
        RValue_Free(&arg);
    } else {
        std::string text;
        const RValue* v = &exception.m_value;
        ZqObjectBase* obj = RValue_Kind(v) == VALUE_OBJECT ? v->pObj : nullptr;
        // Structs built by Error_Report carry a long message and a stack trace to print. Anything
        // else a script threw, its own structs included, is printed as a plain value.
        if (obj && obj->m_class && std::strcmp(obj->m_class, "ZqTQLException") == 0) {
            const std::string rule(92, '#');
            const RValue* longMessage = obj->FindVarByName("longMessage");
            text = rule + "\n" + (longMessage && RValue_GetString(longMessage) ? RValue_GetString(longMessage) : "") +
                   "\n" + rule + "\n";
            const RValue* trace = obj->FindVarByName("stacktrace");
            if (trace && RValue_Kind(trace) == VALUE_ARRAY && trace->pArray)
                for (int32_t i = 0; i < trace->pArray->m_length; ++i) {
                    const char* line = RValue_GetString(&trace->pArray->m_elements[i]);
                    text += std::string(line ? line : "") + "\n";
                }
        } else {
            text = VM_ValueText(v) + "\n";
        }
        ShowError(text.c_str(), true);
    }
    // Flushes all output streams before std::exit runs exit handlers and static destructors, so
    // the report is out even if one of those fails.
    std::fflush(nullptr);
    std::exit(exitCode);
}

// One "name:line" per line, innermost first, with -1 where the code has no line information
// (PositionOf alone would say 0). Outside the interpreter a single entry of the same shape is
// returned. The result is a copy made by StringDup.
char* BuildCallStackText()
{
    if (!g_pCurrentVMFrame)
        return StringDup("allocated_outside_vm:-1");
    std::string text;
    for (VMFrame* f = g_pCurrentVMFrame; f; f = f->outer) {
        Position p = PositionOf(VM_FrameLineInfo(f), VM_FrameSource(f), f->currentInstruction);
        text += Format("%s:%d\n", VM_FrameName(f) ? VM_FrameName(f) : "", VM_FrameLineInfo(f) ? p.line : -1);
        VM_ForEachCallRecord(f, [&](VMCallRecord* r) {
            Position q = PositionOf(r->code->m_pLineInfo, r->code->m_pSource, r->pc);
            text += Format("%s:%d\n", r->code->m_pName ? r->code->m_pName : "", r->code->m_pLineInfo ? q.line : -1);
        });
    }
    return StringDup(text.c_str());
}

std::string VM_ValueText(const RValue* v)
{
    int32_t capacity = 256;
    char* block = static_cast<char*>(std::malloc(size_t(capacity)));
    if (!block)
        return "";
    block[0] = '\0';
    char* cursor = block;
    // Cursor, block and capacity go by address, so the call can move the text to a larger block.
    // Only their values after it count, for the length and for the free.
    RValue_ToString(&cursor, &block, &capacity, v);
    // The length comes from the cursor, not from a terminator, so a zero byte inside the text does
    // not cut it.
    std::string text(block, size_t(cursor - block));
    std::free(block);
    return text;
}
