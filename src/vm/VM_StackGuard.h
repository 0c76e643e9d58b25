#pragma once
// The interpreter's guard against native stack overflow. Native re-entry into the interpreter is
// bounded by depth first; a real overflow of the native stack (a fault next to the guard area of
// the running thread's stack) is caught on an alternate signal stack. Both end with the same
// "Stack overflow" report.

// Arms the guard for the calling thread: its stack bounds, an alternate signal stack, and (once
// per process) the fault handler. Cheap after the first call on a thread.
void VM_ArmStackGuard();

// Reports a stack overflow in the code entry name: "Stack Overflow detected!!! exiting..." on
// standard output, then in a headless run the runtime error "Stack overflow detected - <name>"
// (which returns only while errors are suppressed); otherwise a message box with the name, and
// the process ends with exit code 1.
void VM_StackOverflow(const char* name);
