// One application object for the control tests, made on first use.
#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QTest>
#include <QWidget>

inline QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "mirelux_controls_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: Qt's own statics go first at exit and the application must not outlive them.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Number of pixels of `color` in the rectangle of a rendered widget.
inline int CountPixels(const QImage& image, const QRect& area, const QColor& color) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            if (image.pixelColor(x, y).rgb() == color.rgb())
                ++n;
        }
    }
    return n;
}

inline QImage Render(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Pixels of a strongly red colour (text is antialiased, so its edges are blends).
inline int CountReddish(const QImage& image, const QRect& area) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 90 && c.blue() < 90)
                ++n;
        }
    }
    return n;
}

// Shows a window and makes it the active one, so focus changes reach its widgets.
inline bool ShowActive(QWidget& w) {
    w.show();
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// First base of fixtures whose members are widgets: the application exists before them.
struct WithApp {
    WithApp() { TestApp(); }
};

// Keeps a picture of the widget beside the tests (screenshots/<name>.png) for a reader to look at.
inline void SaveShot(QWidget& w, const QString& name) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    w.grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}
