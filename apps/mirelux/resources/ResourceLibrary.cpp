// Resource library: the compiled image resource registers itself when the library is loaded.
#include "mirelux_resources/ResourceAbi.h"

QV_RESOURCE_EXPORT const char* QvResourceRoot() {
    return ":/mirelux";
}
