// The library's debug-output object: made at load, removed at unload; diagnostic lines go to it.
#pragma once

namespace qvcl {
void OpenDebugObject();
void CloseDebugObject();
} // namespace qvcl
