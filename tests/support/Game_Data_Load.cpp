/*
 * Resets the registries, then runs both passes over an image, the second only when the first
 * answers true; a pass that answers false leaves loaded false and error empty.
 */
#include "support/Game_Data_Load.h"

#include "game/Runner_Form.h"
#include "room/Room_Views.h"
#include "vm/Variable_Builtin.h"
#include "vm/Code_Function.h"
#include "vm/RuntimeError.h"

void ResetRegistries()
{
    Function_Clear();
    InitBuiltinVariables();
    RegisterCameraFunctions();
}

LoadOutcome LoadImage(std::vector<uint8_t>& image)
{
    ResetRegistries();
    LoadOutcome outcome;
    try {
        outcome.loaded = LoadChunkHeaders(image.data(), image.size()) && ProcessChunks(image.data(), image.size());
    } catch (const ZqTQLException& error) {
        outcome.error = error.what();
    }
    return outcome;
}
