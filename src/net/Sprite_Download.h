#pragma once
// Sprites downloaded from http and https addresses.
#include "net/Async_Events.h"
#include "sprite/Sprite_Runtime.h"

// The completion of a sprite download: makes the Image Loaded event's map ("filename", "id",
// "http_status", "status") and, for status 200 with data, decodes the image into the sprite.
// Answers the event subtype.
int32_t Sprite_OnImageDownloaded(HTTP_REQ_CONTEXT* record, void* userData, int32_t* asyncLoad);
// Frees the request's SpriteLoadRequest (malloc).
void Sprite_FreeLoadRequest(HTTP_REQ_CONTEXT* record);
// Queues the download of an image into the request's sprite.
bool SpriteDownload_Queue(const char* url, SpriteLoadRequest* request);
