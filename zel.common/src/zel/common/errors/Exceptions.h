// All exception kinds of the errors namespace in one include.
#pragma once

#include "zel/common/errors/FatalError.h"
#include "zel/common/errors/IllegalStateException.h"
#include "zel/common/errors/InterruptedException.h"
#include "zel/common/errors/InvalidArgumentException.h"
#include "zel/common/errors/NotImplementedException.h"
#include "zel/common/errors/NullPointerException.h"
#include "zel/common/errors/OutOfRangeException.h"
#include "zel/common/errors/SystemException.h"
