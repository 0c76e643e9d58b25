// Sprites added from http and https addresses: the download is an HTTP request whose completion
// decodes the image into the sprite and reports it as an Image Loaded event.
#include "net/Sprite_Download.h"

#include "core/Console.h"
#include "data/DS_Native.h"
#include "net/Http_Client.h"
#include "sprite/Sprite_Class.h"
#include "sprite/Sprite_Main.h"

#include <cstdlib>

namespace {

constexpr int32_t ASYNC_IMAGE_LOADED = 60;

enum : int32_t {
    LOAD_PRECISE = 1,
    LOAD_TRANSPARENT = 2,
    LOAD_SMOOTH = 4,
    LOAD_PRELOAD = 8,
};

} // namespace

// The request travels as the download's user data and is released by Sprite_FreeLoadRequest, so it
// must come from malloc.
bool SpriteDownload_Queue(const char* url, SpriteLoadRequest* request)
{
    return HttpRequestGet(url, Sprite_OnImageDownloaded, Sprite_FreeLoadRequest, request);
}

int32_t Sprite_OnImageDownloaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad)
{
    const auto* request = static_cast<const SpriteLoadRequest*>(userData);
    const char* url = record->m_pURL != nullptr ? record->m_pURL : "";
    const int32_t status = record->m_httpStatus.load();
    const int32_t received = record->m_dataReceived.load(std::memory_order_relaxed);
    // Without a request the index is -1, for which Sprite_Data must answer null: the request is
    // read after that test.
    const int32_t index = request != nullptr ? request->sprite : -1;
    *asyncLoad = DsMap_CreateFromPairs(4, "filename", 0.0, url, "id", double(index), nullptr, "http_status",
                                       double(status), nullptr, "status", received > 0 ? 0.0 : -1.0, nullptr);
    CSprite* sprite = Sprite_Data(index);
    // The event's map is already made, so a failure is reported too. A 404 page of 500 bytes gives
    // "status" 0 and "http_status" 404, but is not decoded. The sprite may also have gone during
    // the download.
    if (status != 200 || received <= 0 || sprite == nullptr || record->m_pData == nullptr)
        return ASYNC_IMAGE_LOADED;
    SpriteLoadOptions options;
    options.imageCount = request->imageCount;
    // The flags are bits that add up: 5 asks for precise (1) and smooth (4).
    options.precise = (request->flags & LOAD_PRECISE) != 0;
    options.transparent = (request->flags & LOAD_TRANSPARENT) != 0;
    options.smooth = (request->flags & LOAD_SMOOTH) != 0;
    options.preload = (request->flags & LOAD_PRELOAD) != 0;
    options.xOrigin = request->xOrigin;
    options.yOrigin = request->yOrigin;
    // The image's own alpha is kept only when the transparent option is off.
    options.keepAlpha = !options.transparent;
    if (!sprite->LoadFromImageBytes(record->m_pData, size_t(received), options))
        g_pDebugConsole->Printf("Failed to decode data in Sprite_Add %s\n", url);
    sprite->index = index;
    sprite->name = Sprite_SlotName(index);
    if (g_SpriteChanged != nullptr)
        g_SpriteChanged(index);
    return ASYNC_IMAGE_LOADED;
}

void Sprite_FreeLoadRequest(HTTP_REQ_CONTEXT* record)
{
    std::free(record->m_pUserData);
    // Cleared so that a second call frees null, which does nothing.
    record->m_pUserData = nullptr;
}
