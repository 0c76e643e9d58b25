#pragma once
// A room's record in a saved game: its settings, legacy backgrounds, views and tiles, its layers
// and its instances. The room writes itself with `CRoom::Serialise`.

struct CLayer;
class CRoom;
class IBuffer;

// Writes one layer in the saved-layer form that `ReadRoomLayer` reads: backgrounds, tilemaps,
// sprites and tiles, each group written from its last element to its first, so that the reader,
// which puts every element at the head, gives them back in their drawing order.
void WriteRoomLayer(const CLayer* layer, IBuffer* buffer);

// Fills a fresh room from its record. With registerInstances (the room that is current once the
// game is loaded) the instances join their object types' lists, the instance id map and their
// layers once the whole record has been read. False for a record that is cut or whose counts the
// bytes left cannot hold: reading stops there, the instance being read is freed, and the room
// keeps what was read whole before it.
bool RoomReadState(CRoom* room, IBuffer* buffer, bool registerInstances);

// Enters the instances of a loaded room that is becoming the current one into the process-wide
// records: active live ones into their object types' lists, every one into the instance id map
// and onto its layer.
void RoomRegisterLoadedInstances(CRoom* room);
