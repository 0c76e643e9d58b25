#pragma once
// The profiler: timed samples bracketed while it is on.

void ProfilerBeginSample(int nameId, int category);
void ProfilerEndSample();
