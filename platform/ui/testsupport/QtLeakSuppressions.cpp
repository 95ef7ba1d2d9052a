// Linked into GUI test programs, and with the sanitizers into the programs desktop tests start: Qt
// keeps font and platform caches until the process ends, which the leak checker would otherwise
// report on every run.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libQt6Gui.so\n"
           "leak:libfontconfig.so\n"
           "leak:libfreetype.so\n"
           "leak:libharfbuzz.so\n"
           // On a real desktop: the session bus connection the xcb platform opens.
           "leak:libdbus-1.so\n";
}
