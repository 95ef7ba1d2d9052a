// The library's debug-output object, named "qv_ispcl_sdk", writing a daily log file.
#include "ClDebugObject.h"

#include "ClDiag.h"

#ifdef QV_HAVE_QV_DBG
#error "connect the debug library here"
#endif

namespace qvcl {

// Without the debug library nothing is written: the engine works the same.
void OpenDebugObject() {}
void CloseDebugObject() {}

} // namespace qvcl
