// Lock annotations for clang's thread-safety analysis, checked by scripts/check-thread-safety.py: the
// annotated lock types and their guards live in the system layer so the libraries below common use
// them too.
#pragma once

#include "platform/sys/ThreadSafety.h"
