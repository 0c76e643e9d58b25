#pragma once
// The profiler: what shutdown asks of it.

void Profiler_Finish();
void Profiler_Free();
