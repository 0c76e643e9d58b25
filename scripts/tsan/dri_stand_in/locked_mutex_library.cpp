// A library named as the software renderer's driver is, which destroys a mutex it still holds:
// the kind of report the renderer itself has been seen to make. suppression_check runs it to show
// that the suppressions cover such a report and nothing of the runner's.
#include <pthread.h>

extern "C" void DestroyALockedMutex()
{
    pthread_mutex_t mutex;
    pthread_mutex_init(&mutex, nullptr);
    pthread_mutex_lock(&mutex);
    pthread_mutex_destroy(&mutex);
}
