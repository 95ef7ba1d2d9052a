// Linked into GUI test programs: Qt keeps font and platform caches until the process ends, which
// the leak checker would otherwise report on every run; on a real X desktop the session bus library
// Qt talks to keeps a buffer the same way.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\n"
           "leak:libdbus-1.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libharfbuzz.so\n";
}
