#pragma once
// Built-in family: vertex buffers, registered after the buffer built-ins. The order fixes the ids.

void VertexBuilder_Register();
