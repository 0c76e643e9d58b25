// What the voices take from the parts of the audio system that are not built yet. The mixer's
// thread check builds this file with the mixer alone, so nothing here reaches beyond it.
#include "audio/Audio_Recording.h"

// STAND-IN: until recording is built there is nothing to deliver.
void Audio_DeliverRecordings() {}
