#pragma once
// The sequence and timeline tables: what shutdown asks of them.

void Sequence_FreeAll();
void Timeline_FreeAll();
