// What the voices and the debug overlay take from the parts of the audio system that are not
// built yet. The mixer's thread check builds this file with the mixer alone, so nothing here
// reaches beyond it.
#include "audio/Audio_Buffer_Sound.h"
#include "audio/Audio_Debug.h"
#include "audio/Audio_Recording.h"

// STAND-IN: the sync-group overlay; until the script side of sync groups is built it draws nothing.
void Audio_SyncGroupDebugDraw() {}

// STAND-IN: until play queues are built no voice has queued buffers to report.
void Audio_PostQueueEvents(CNoise*, int32_t, bool) {}

// STAND-IN: until recording is built there is nothing to deliver.
void Audio_DeliverRecordings() {}
