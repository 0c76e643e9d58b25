/*
 * Prints a saved rollback state to the debug console as a readable summary followed by a hex dump
 * of the same bytes. The summary walks the buffer once from the front, so each part starts where
 * the last one stopped: frame number, instance section, inputs, random state. Instances are
 * decoded into temporary detached copies, which have to be released before returning.
 */
#include "rollback/Rollback_State_Report.h"

#include "core/Console.h"
#include "core/Random_Numbers.h"
#include "game/Instance.h"
#include "game/Object_Type.h"
#include "rollback/Rollback_Inputs.h"
#include "rollback/Rollback_Serialize.h"

#include <vector>

const char* RollbackObjectName(const CInstance* inst)
{
    return inst->m_pObject && inst->m_pObject->m_pName ? inst->m_pObject->m_pName : "<undefined>";
}

void WriteStateLog(const uint8_t* bytes, int length)
{
    tagIConsole* out = g_pDebugConsole;
    out->Printf("--------------------------\n");
    WriteStateSummary(bytes, length);
    out->Printf("\n");
    for (int i = 0; i < length; ++i) {
        out->Printf("%02x ", bytes[i]);
        // Ends a row after 32 bytes: i = 31 closes the first, i = 63 the second.
        if ((i + 1) % 32 == 0)
            out->Printf("\n");
    }
    out->Printf("\n--------------------------\n");
}

void WriteStateSummary(const uint8_t* bytes, int length)
{
    tagIConsole* out = g_pDebugConsole;
    // A negative length becomes an empty buffer instead of wrapping to a huge size_t.
    RollbackReadBuffer in(bytes, size_t(length > 0 ? length : 0));
    uint64_t frame = 0;
    in.Get(frame);
    out->Printf("** state summary **\n");
    out->Printf("current frame: %d\n", int(frame));
    out->Printf("size: %d bytes\n\n", length);
    std::vector<CInstance*> instances;
    if (ReadInstancesDetached(in, instances)) {
        out->Printf("number of instances: %d\n", int(instances.size()));
        for (const CInstance* inst : instances)
            out->Printf("- %s, x: %4f, y: %4f\n", RollbackObjectName(inst), double(inst->i_x), double(inst->i_y));
        out->Printf("\n");
        std::vector<uint8_t> inputs(static_cast<size_t>(AllInputsSize()));
        in.GetBytes(inputs.data(), inputs.size());
        out->Printf("\ninput data:\n");
        for (uint8_t b : inputs)
            out->Printf("%02x ", b);
        out->Printf("\n");
        RandomState random{};
        in.GetBytes(&random, sizeof random);
        out->Printf("random state:\n");
        out->Printf("seed: %d\n", int(random.seed));
        out->Printf("index: %d\n", int(random.index));
        out->Printf("state: ");
        for (uint32_t word : random.state)
            out->Printf("%04x ", word);
        out->Printf("\n");
    }
    // Runs after a failed read too, since the list then still holds the instances made before the
    // failure.
    ReleaseDetachedInstances(instances);
}
