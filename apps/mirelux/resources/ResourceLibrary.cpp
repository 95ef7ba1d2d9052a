// Resource library: the compiled image resource registers itself when the library is loaded.
#include "resources/abi/ResourceAbi.h"

QV_RESOURCE_EXPORT const char* QvResourceRoot() {
    return ":/mirelux";
}
