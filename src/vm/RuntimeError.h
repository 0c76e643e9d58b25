#pragma once
// Runtime errors raised by the object model, and the native exception that carries them.

#include "vm/RValue.h"

#include <exception>

// STAND-IN: the real exception carries a "ZqTQLException" struct with message, longMessage,
// script, line and stacktrace members; this one carries the formatted message as a string value.
class ZqTQLException : public std::exception {
public:
    explicit ZqTQLException(const char* message);
    ZqTQLException(const ZqTQLException& other);
    ZqTQLException& operator=(const ZqTQLException&) = delete;
    ~ZqTQLException() override;
    const char* what() const noexcept override;

    RValue m_value;
};

// STAND-IN: the real one builds the error report, honours error suppression and lets a script
// try/catch take the error; this one formats up to 1024 bytes and throws ZqTQLException.
int RuntimeError(const char* format, ...) __attribute__((format(printf, 1, 2)));
