// The HTTP built-ins of the file family: requests handed to the HTTP client, whose finished
// records become HTTP events with a map of the result.
#include "data/Function_File_Routines.h"

#include "core/Console.h"
#include "data/Buffer_Table.h"
#include "data/DS_Native.h"
#include "net/Http_Builtins.h"
#include "net/Http_Client.h"
#include "data/Save_Area.h"
#include "vm/Builtin_Args.h"
#include "vm/Function_Table.h"
#include "vm/Value_Text.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int32_t ASYNC_HTTP = 62;

void SetNumber(RValue& result, double value)
{
    RValue_Free(&result);
    RValue_SetReal(&result, value);
}

bool IsHttpUrl(const char* url)
{
    return url != nullptr && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

const char* UrlOf(const HTTP_REQ_CONTEXT* record)
{
    return record->m_pURL != nullptr ? record->m_pURL : "";
}

// A relaxed load is enough for the completion routines below: they run for a finished record,
// whose block and count no longer change.
int32_t Received(const HTTP_REQ_CONTEXT* record)
{
    return record->m_dataReceived.load(std::memory_order_relaxed);
}

// Makes the event's map from the received bytes as text. Each entry of the call is a key, a number
// and a text, where a null text means that the number is the value. The leading 6 is the number of
// entries and must change with them.
int32_t CompleteText(HTTP_REQ_CONTEXT* record, void* user, int32_t* asyncLoad)
{
    const int32_t received = Received(record);
    // The text is built from a counted range, so the block needs no terminator. It is passed on
    // through c_str(), so the result ends at the first zero byte.
    const std::string text(reinterpret_cast<const char*>(record->m_pData), size_t(received));
    *asyncLoad = DsMap_CreateFromPairs(6, "id", double(record->m_id), nullptr, "url", 0.0, UrlOf(record), "result", 0.0,
                                       text.c_str(), "http_status", double(record->m_httpStatus.load()), nullptr,
                                       "response_headers", double(record->m_headerMap), nullptr, "status",
                                       received == 0 ? -1.0 : 0.0, nullptr);
    std::free(user);
    return ASYNC_HTTP;
}

// Writes the received bytes to the path that F_HttpGetFile copied into user. The status tells only
// whether the file was written: an error page sent by the server is stored as well, and the script
// sees that in http_status. The path is freed last because the map is still built from it.
int32_t CompleteFile(HTTP_REQ_CONTEXT* record, void* user, int32_t* asyncLoad)
{
    const char* path = static_cast<const char*>(user);
    const bool written = WriteWholeFileReplacing(path, record->m_pData, size_t(Received(record)));
    *asyncLoad = DsMap_CreateFromPairs(6, "id", double(record->m_id), nullptr, "url", 0.0, UrlOf(record), "result", 0.0,
                                       path, "http_status", double(record->m_httpStatus.load()), nullptr,
                                       "response_headers", double(record->m_headerMap), nullptr, "status",
                                       written ? 0.0 : -1.0, nullptr);
    std::free(user);
    return ASYNC_HTTP;
}

// Here user is not a pointer to memory but the buffer's handle stored in one, so it must not be
// freed.
int32_t CompleteBuffer(HTTP_REQ_CONTEXT* record, void* user, int32_t* asyncLoad)
{
    const int32_t handle = int32_t(reinterpret_cast<intptr_t>(user));
    const int32_t received = Received(record);
    double position = -1;
    if (IBuffer* buffer = Buffer_Get(handle)) {
        // The data goes in at the buffer's cursor, and the cursor then moves to the end position
        // the copy answers. A negative answer leaves it where it was. The event's result is the
        // final cursor, or -1 when the buffer no longer exists.
        const int32_t end = received > 0 ? Buffer_CopyInto(buffer, record->m_pData, received, 0, received,
                                                           buffer->m_Cursor, true, false, false)
                                         : buffer->m_Cursor;
        if (end >= 0)
            buffer->Seek(0, end);
        position = buffer->m_Cursor;
        // Gives back the reference F_HttpRequest took when it chose this buffer for the answer.
        if (--buffer->m_RefCount < 0)
            g_pDebugConsole->Printf("Decrementing buffer ref count to less than zero\n");
    }
    *asyncLoad = DsMap_CreateFromPairs(8, "id", double(record->m_id), nullptr, "url", 0.0, UrlOf(record), "result",
                                       position, nullptr, "http_status", double(record->m_httpStatus.load()), nullptr,
                                       "response_headers", double(record->m_headerMap), nullptr, "contentLength",
                                       double(received), nullptr, "sizeDownloaded", double(received), nullptr,
                                       "status", received == 0 ? -1.0 : 0.0, nullptr);
    return ASYNC_HTTP;
}

bool HasLineBreak(const char* text)
{
    return std::strpbrk(text, "\r\n") != nullptr;
}

void F_HttpGet(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    const char* url = RValue_StringPtr(&args[0]);
    if (!IsHttpUrl(url))
        return;
    // The id has to be read before the request is made, because building the record moves
    // g_NextRequestId on. The other request built-ins follow the same order.
    SetNumber(result, g_NextRequestId);
    HttpRequestGet(url, CompleteText, nullptr, nullptr);
}

void F_HttpGetFile(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    const char* url = RValue_StringPtr(&args[0]);
    if (!IsHttpUrl(url))
        return;
    const std::string path = ResolveSavePath(ZqGS(args, 1));
    if (path.empty())
        return;
    // The folders are made now so that they exist when CompleteFile writes the file, well after
    // this call has returned.
    CreateDirectoryForFile(path.c_str());
    SetNumber(result, g_NextRequestId);
    // The path is a local string and the request outlives this call, so the record gets its own
    // copy, which CompleteFile frees.
    HttpRequestGet(url, CompleteFile, nullptr, StringDup(path.c_str()));
}

void F_HttpPostString(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    const char* url = RValue_StringPtr(&args[0]);
    if (!IsHttpUrl(url))
        return;
    SetNumber(result, g_NextRequestId);
    HttpRequestPostForm(url, ZqGS(args, 1), CompleteText, nullptr, nullptr);
}

// The fourth argument decides both what is sent and how the answer comes back. A string is sent as
// text, and a buffer with used bytes is sent as it is; both are answered with text. A buffer with
// no used bytes is not sent but receives the answer. With neither a string nor a buffer there is
// no body, and the answer is text.
void F_HttpRequest(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetNumber(result, -1);
    const char* url = RValue_StringPtr(&args[0]);
    if (!IsHttpUrl(url))
        return;
    const std::string method = ZqGS(args, 1);
    const void* body = nullptr;
    int32_t size = -1;
    int32_t target = -1;
    if (const char* text = RValue_StringPtr(&args[3])) {
        body = text;
    } else if (IBuffer* buffer = Buffer_Get(ZqGI32(args, 3))) {
        if (buffer->m_UsedSize > 0) {
            body = buffer->m_pData;
            size = buffer->m_UsedSize;
        } else {
            target = ZqGI32(args, 3);
        }
    }
    // Settled before the headers are built, since Http_BuildHeaders may change size. A text body
    // goes on with -1 even if a Content-Length header supplied a number, while a buffer body goes
    // on with its size, perhaps cut by that header.
    const bool bufferBody = body != nullptr && size >= 0;
    char* headers = Http_BuildHeaders(ZqGI32(args, 2), &size);
    if (target >= 0)
        ++Buffer_Get(target)->m_RefCount; // held until the event has run
    SetNumber(result, g_NextRequestId);
    HttpRequestGeneral(url, method.c_str(), headers, body, bufferBody ? size : -1,
                       target >= 0 ? CompleteBuffer : CompleteText, nullptr,
                       target >= 0 ? reinterpret_cast<void*>(intptr_t(target)) : nullptr);
    std::free(headers);
}

void F_HttpGetRequestCrossorigin(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RValue_Free(&result);
    RValue_SetString(&result, "");
}

void F_HttpSetRequestCrossorigin(RValue&, CInstance*, CInstance*, int, RValue*) {}

constexpr BuiltinRoutine kRoutines[] = {
    {"http_get", F_HttpGet},
    {"http_get_file", F_HttpGetFile},
    {"http_post_string", F_HttpPostString},
    {"http_request", F_HttpRequest},
    {"http_get_request_crossorigin", F_HttpGetRequestCrossorigin},
    {"http_set_request_crossorigin", F_HttpSetRequestCrossorigin},
};

} // namespace

// Turns a ds map into "Key: value" lines, each ended by a carriage return and a line feed, in a
// block the caller frees. An index without a map gives an empty text. The ds lock is held for the
// whole walk, so the map cannot change under the iterator.
char* Http_BuildHeaders(int32_t map, int32_t* bodySize)
{
    std::string text;
    DsMutexScope lock;
    if (CDS_Map* headers = DsMap_Find(map)) {
        ConversionDepthScope depth;
        CDS_Map::Iterator it(headers);
        while (DsMapEntry* entry = it.Next()) {
            // Keys and values can be numbers as well as strings, so both are turned into new
            // texts, which every branch below leaves to be freed at the end of the loop.
            char* key = RValue_ToNewText(&entry->m_key, 64);
            char* value = RValue_ToNewText(&entry->m_value, 64);
            const char* keyString = RValue_StringPtr(&entry->m_key);
            if (HasLineBreak(key) || HasLineBreak(value)) {
                // A line break would start a header of the map's own making.
                g_pDebugConsole->Printf("http_request: header \"%s\" holds a line break and is not sent\n", key);
            } else if (keyString != nullptr && std::strcmp(keyString, "Content-Length") == 0) {
                // The header can shorten a known body but not lengthen it: with 50 bytes, "20"
                // gives 20 and "80" leaves 50. An unknown size of -1 takes the header's number.
                // The line is then written from the size settled on, not from the map's text.
                const long length = std::strtol(value, nullptr, 10);
                if (length >= 0 && length <= INT32_MAX && (*bodySize < 0 || *bodySize > length))
                    *bodySize = int32_t(length);
                // A length that is still unknown is the client's to work out.
                if (*bodySize >= 0)
                    text += std::string(key) + ": " + std::to_string(*bodySize) + "\r\n";
            } else {
                text += std::string(key) + ": " + value + "\r\n";
            }
            std::free(key);
            std::free(value);
        }
    }
    return StringDup(text.c_str());
}

static BuiltinRoutines FileHttp_Routines()
{
    return kRoutines;
}

namespace {
// Runs during static initialisation and leaves the table's accessor where the file family can find
// it.
const bool s_RoutinesOffered = (g_pFileHttpRoutines = FileHttp_Routines, true);
} // namespace
