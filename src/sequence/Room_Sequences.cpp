// A room's sequence list: the room gets a new layer "Sequence" at depth 0 with one sequence
// element per listed sequence. The elements get their sequence instances when the room sets its
// layers up.
#include "sequence/Sequence_Manager.h"

#include "core/Little_Endian.h"
#include "game/Room.h"
#include "room/Layer.h"
#include "room/Room_Layers.h"

void Room_LoadSequences(CRoom* room, const uint8_t* indices, int32_t count)
{
    if (!room || count <= 0)
        return;
    if (!g_LayerPoolsReady)
        InitLayerPools();
    CLayer* layer = CreateLayer(room, 0, "Sequence");
    SetMaxLayerIdInData(layer->m_id);
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = int32_t(ReadU32LE(indices + 4 * size_t(i)));
        if (!Sequence_Data(index))
            continue;
        CLayerSequenceElement* element = NewSequenceElement();
        element->m_sequenceIndex = index;
        element->m_instanceIndex = -1;
        AddElementToLayer(room, layer, element, false);
    }
}

namespace {
const bool s_RoomHookFilled = (g_pRoomLoadSequences = Room_LoadSequences, true);
} // namespace
