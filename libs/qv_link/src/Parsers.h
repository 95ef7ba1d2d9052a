// Receive side: one packet per call into the connection record.
#pragma once

#include "qv_link/QvLinkTypes.h"

namespace qvlink {

// The main road's parser; timeoutMs bounds each wait for bytes (negative: no limit).
IRF_RESULT_T GetIRImages2(IRF_SOCKET sock, IRF_HANDLE* timer, IRF_IR_CAM_DATA_T* data, int timeoutMs = -1);

// Prints a line to the debugger output.
void DebugOut(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace qvlink
