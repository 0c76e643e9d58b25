#pragma once
// The header text of an http_request from a ds map.
#include <cstdint>

// "Key: value" lines ended by CR LF, in the map's order (empty for a handle that names no map);
// the caller frees the text with std::free. An entry whose key or value holds a line break is
// left out with a console line. A "Content-Length" of 0 or more lowers a larger or unknown body
// size to it, and its line carries the size that results.
char* Http_BuildHeaders(int32_t map, int32_t* bodySize);
