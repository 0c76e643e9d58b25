#pragma once
// Warns when a persistent managed instance, carried into a new room, holds references to
// instances that the room's saved states cannot hold (they would read back as undefined).
void CheckPersistentReferences();
