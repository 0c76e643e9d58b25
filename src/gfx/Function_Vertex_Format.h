#pragma once
// Built-in family: vertex formats, registered after the shader built-ins. The order fixes the ids.

void VertexFormat_Register();
