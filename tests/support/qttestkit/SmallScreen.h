// The 1024 x 768 screen of a test program that runs on the two offscreen screens of two-screens.json
// (TEST_ENV ${QV_TWO_SCREENS_ENV} in its CMake entry), for windows that must keep within a small screen.
#pragma once

#include <QGuiApplication>
#include <QScreen>

namespace qvtest {

// The small screen, or null when the program runs on other screens.
inline QScreen* SmallScreen() {
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().size() == QSize(1024, 768))
            return s;
    return nullptr;
}

} // namespace qvtest
