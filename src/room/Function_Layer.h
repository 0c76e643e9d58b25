#pragma once
// Built-in family: layers, layer elements, tile maps and tiles, registered last in the platform group. The order fixes the ids.

void RegisterLayerBuiltins();
