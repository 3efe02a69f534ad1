/*
 * Creates a thread's generator on its first call and returns that same object afterwards.
 */
#include "Random.h"

CRandom& ThreadRandom()
{
    thread_local CRandom generator;
    return generator;
}
