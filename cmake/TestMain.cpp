// Shared main of the test programs: sets the environment the test's CMake entry asks for
// (values already in the environment win), then runs GoogleTest. Weak, so a test program that
// needs its own main (one that owns a QApplication) simply defines one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

extern const char* const qv_test_environment; // "NAME=value" entries separated by '\n'

__attribute__((weak)) int main(int argc, char** argv) {
    std::string entries = qv_test_environment;
    std::size_t start = 0;
    while (start < entries.size()) {
        std::size_t end = entries.find('\n', start);
        if (end == std::string::npos)
            end = entries.size();
        const std::string entry = entries.substr(start, end - start);
        const std::size_t eq = entry.find('=');
        if (eq != std::string::npos && eq > 0)
            setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 0);
        start = end + 1;
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
