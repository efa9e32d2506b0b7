/*
 * Provides a TEgoData whose bytes are all zero, padding included.
 */
#include "egodata/TEgoData.h"

#include <cstring>

TEgoData zeroEgoData()
{
    TEgoData e;
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    return e;
}
