#pragma once
// Readable reports of saved rollback states on the diagnostics console: a summary with a hex
// dump, and the field-by-field differences of two states of the same frame.
#include <cstdint>

class CInstance;

// The summary and the hex dump between two rules.
void WriteStateLog(const uint8_t* bytes, int length);
void WriteStateSummary(const uint8_t* bytes, int length);
// A is the state first saved for the frame, B the re-simulated one.
void DiffRollbackStates(const uint8_t* a, int lengthA, const uint8_t* b, int lengthB);

// The name of an instance's object type as the reports print it.
const char* RollbackObjectName(const CInstance* inst);
