#pragma once
// The audio system: what start-up asks of it.

// Audio, sequences, networking.
void Audio_QueueSystemStatus();
