#pragma once

// Moves every plain file of the current folder whose name holds an at sign to the path that reads
// each at sign as a folder separator, creating the folders on the way. Returns the number moved.
int MoveAtSignFiles();
