#include "vm/RuntimeError.h"

#include <cstdarg>
#include <cstdio>

ZqTQLException::ZqTQLException(const char* message)
{
    m_value.flags = 0;
    RValue_InitString(&m_value, message);
}

ZqTQLException::ZqTQLException(const ZqTQLException& other) : std::exception(other)
{
    m_value.kind = other.m_value.kind;
    m_value.flags = other.m_value.flags;
    RValue_Copy(&m_value, &other.m_value);
}

ZqTQLException::~ZqTQLException() { RValue_Free(&m_value); }

const char* ZqTQLException::what() const noexcept
{
    const char* text = RValue_GetString(&m_value);
    return text ? text : "";
}

// STAND-IN: see the declaration.
int RuntimeError(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    throw ZqTQLException(message);
}
