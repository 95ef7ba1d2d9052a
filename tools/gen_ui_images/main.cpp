// Draws the caption button images (three states, light and dark theme), the screen's state and
// notice icons, the group pane's button images and the image check boxes as small PNGs into a folder:
// gen_ui_images <output folder>.
// With --dravel it draws only Dravel's images: the tab strip (133) and the program icon (142):
// gen_ui_images --dravel <output folder>.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string_view>

namespace {

constexpr int kButtonW = 40;
constexpr int kButtonH = 32;

struct Theme {
    QColor ink;
    QColor hotBack;
    QColor pressedBack;
    int offset; // resource ids of the theme start at 1000 + offset
};

using Glyph = std::function<void(QPainter&, const QColor& ink)>;

QPen Pen(const QColor& c, qreal w = 2.0) {
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Glyphs draw in a 20 x 20 box at the origin.
void Nuc(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink));
    p.drawArc(QRectF(2, 2, 16, 16), 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(15.5, 1.5);
    head.lineTo(16.5, 7.5);
    head.lineTo(10.5, 6.0);
    head.closeSubpath();
    p.fillPath(head, ink);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(QPointF(10, 10), 2.5, 2.5);
}

QPainterPath Bell() {
    QPainterPath bell;
    bell.moveTo(4, 15);
    bell.cubicTo(6, 12, 5, 4, 10, 3);
    bell.cubicTo(15, 4, 14, 12, 16, 15);
    bell.closeSubpath();
    return bell;
}

void AlarmOff(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(Bell());
    p.drawLine(QPointF(8.5, 17.5), QPointF(11.5, 17.5));
    p.setPen(Pen(ink, 2));
    p.drawLine(QPointF(3, 3), QPointF(17, 18));
}

void AlarmOn(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.6));
    p.setBrush(QColor(220, 40, 40));
    p.drawPath(Bell());
    p.drawLine(QPointF(8.5, 17.5), QPointF(11.5, 17.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(-1, 3, 6, 10), 120 * 16, 120 * 16);
    p.drawArc(QRectF(15, 3, 6, 10), -60 * 16, 120 * 16);
}

void Export(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink));
    p.drawLine(QPointF(10, 2), QPointF(10, 12));
    p.drawLine(QPointF(6, 8), QPointF(10, 12));
    p.drawLine(QPointF(14, 8), QPointF(10, 12));
    p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(3, 17), QPointF(17, 17), QPointF(17, 12)}));
}

void Roi(QPainter& p, const QColor& ink) {
    QPen dashed = Pen(ink, 1.6);
    dashed.setDashPattern({2, 2});
    dashed.setCapStyle(Qt::FlatCap);
    p.setPen(dashed);
    p.drawRect(QRectF(2, 4, 16, 12));
    p.setPen(Pen(ink, 1.6));
    p.drawLine(QPointF(10, 7), QPointF(10, 13));
    p.drawLine(QPointF(7, 10), QPointF(13, 10));
}

void DisplayGlyph(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(2, 3, 16, 12), 1.5, 1.5);
    p.drawLine(QPointF(7, 18), QPointF(13, 18));
    QLinearGradient ramp(QPointF(4, 0), QPointF(16, 0));
    ramp.setColorAt(0, QColor(40, 40, 160));
    ramp.setColorAt(0.5, QColor(220, 40, 40));
    ramp.setColorAt(1, QColor(250, 230, 80));
    p.fillRect(QRectF(4.5, 5.5, 11, 7), ramp);
}

void Charts(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.6));
    p.drawPolyline(QPolygonF({QPointF(3, 2), QPointF(3, 17), QPointF(18, 17)}));
    p.drawPolyline(QPolygonF({QPointF(5, 14), QPointF(9, 8), QPointF(12, 11), QPointF(17, 4)}));
}

void Isotherm(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(7.5, 1.5, 5, 12), 2.5, 2.5);
    p.setBrush(QColor(220, 40, 40));
    p.drawEllipse(QPointF(10, 15.5), 3.5, 3.5);
    p.setPen(Pen(QColor(220, 40, 40), 2));
    p.drawLine(QPointF(10, 13), QPointF(10, 7));
    p.setPen(Pen(ink, 1.2));
    p.drawLine(QPointF(14.5, 5), QPointF(17, 5));
    p.drawLine(QPointF(14.5, 9), QPointF(17, 9));
}

// Four corner brackets, pointing out (enter) or in (leave).
void FullScreen(QPainter& p, const QColor& ink, bool enter) {
    p.setPen(Pen(ink));
    const qreal a = enter ? 2 : 7, b = enter ? 7 : 2;
    for (int sx : {0, 1})
        for (int sy : {0, 1}) {
            const auto X = [sx](qreal v) { return sx ? 20 - v : v; };
            const auto Y = [sy](qreal v) { return sy ? 20 - v : v; };
            p.drawPolyline(QPolygonF({QPointF(X(a), Y(b)), QPointF(X(a), Y(a)), QPointF(X(b), Y(a))}));
        }
}

void Close(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 2.2));
    p.drawLine(QPointF(4, 4), QPointF(16, 16));
    p.drawLine(QPointF(16, 4), QPointF(4, 16));
}

// state 0 normal, 1 hot, 2 pressed (glyph one pixel right and down).
QImage Button(const Glyph& glyph, const Theme& theme, int state) {
    QImage image(kButtonW, kButtonH, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (state == 1)
        p.fillRect(QRectF(1, 1, kButtonW - 2, kButtonH - 2), theme.hotBack);
    else if (state == 2)
        p.fillRect(QRectF(1, 1, kButtonW - 2, kButtonH - 2), theme.pressedBack);
    // The glyph sits on whole pixels. NOLINTNEXTLINE(bugprone-integer-division)
    p.translate((kButtonW - 20) / 2 + (state == 2 ? 1 : 0), (kButtonH - 20) / 2 + (state == 2 ? 1 : 0));
    glyph(p, theme.ink);
    return image;
}

QImage CameraIcon(bool connected) {
    QImage image(32, 25, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // A light stroke over a dark one reads on both the light and the dark caption bar.
    const QColor body = connected ? QColor(240, 240, 240) : QColor(150, 150, 150);
    const QPolygonF lens({QPointF(24, 11), QPointF(29, 8), QPointF(29, 19), QPointF(24, 16)});
    p.setBrush(Qt::NoBrush);
    for (const QPen& pen : {Pen(QColor(50, 50, 50), 3.2), Pen(body, 1.4)}) {
        p.setPen(pen);
        p.drawRoundedRect(QRectF(4, 7, 20, 13), 2, 2);
        p.drawPolygon(lens);
    }
    p.setPen(Pen(QColor(50, 50, 50), 1));
    p.setBrush(connected ? QColor(60, 200, 90) : QColor(220, 60, 60));
    p.drawEllipse(QPointF(8.5, 4.5), 3.2, 3.2);
    if (!connected) {
        p.setPen(Pen(QColor(220, 60, 60), 2));
        p.drawLine(QPointF(3, 22), QPointF(27, 5));
    }
    return image;
}

// The splash's loading ring at the size it is shown: an open arc whose tail fades, turned by the
// splash as it loads.
QImage LoadingRing() {
    constexpr int kSize = 40;
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QConicalGradient sweep(QPointF(kSize / 2.0, kSize / 2.0), 90);
    sweep.setColorAt(0.0, QColor(90, 170, 255, 255));
    sweep.setColorAt(0.3, QColor(90, 170, 255, 255));
    sweep.setColorAt(0.8, QColor(90, 170, 255, 0));
    sweep.setColorAt(1.0, QColor(90, 170, 255, 0));
    QPen pen(QBrush(sweep), 4.0);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.drawArc(QRectF(4, 4, kSize - 8, kSize - 8), 90 * 16, -300 * 16);
    return image;
}

// The splash's built-in logo at the splash's size: a shaded ring on the dark background.
QImage SplashLogo() {
    constexpr int kWidth = 500, kHeight = 300;
    QImage image(kWidth, kHeight, QImage::Format_ARGB32);
    image.fill(QColor(30, 30, 30));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QPointF centre(kWidth / 2.0, kHeight / 2.0 - 10);
    QConicalGradient shade(centre, 200);
    shade.setColorAt(0.0, QColor(70, 130, 200));
    shade.setColorAt(0.5, QColor(35, 60, 90));
    shade.setColorAt(1.0, QColor(70, 130, 200));
    p.setPen(QPen(QBrush(shade), 28.0));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 95.0, 95.0);
    return image;
}

QImage NoticeIcon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath tri;
    tri.moveTo(8, 1);
    tri.lineTo(15, 14.5);
    tri.lineTo(1, 14.5);
    tri.closeSubpath();
    p.fillPath(tri, QColor(245, 190, 40));
    p.setPen(Pen(QColor(40, 40, 40), 1.8));
    p.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
    p.drawPoint(QPointF(8, 12.2));
    return image;
}

// The icon of a notice that reports something done: a white tick on a green disc, unlike the
// warning triangle at a glance.
QImage InformationIcon() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 160, 70));
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    p.setPen(Pen(Qt::white, 2.0));
    QPainterPath tick;
    tick.moveTo(4.2, 8.3);
    tick.lineTo(6.9, 11.0);
    tick.lineTo(11.8, 5.2);
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
    return image;
}

// Group pane glyphs (20 x 20 box, like the caption glyphs).
void Folder(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 1.8));
    QPainterPath path;
    path.moveTo(2, 5);
    path.lineTo(8, 5);
    path.lineTo(10, 7);
    path.lineTo(18, 7);
    path.lineTo(18, 16);
    path.lineTo(2, 16);
    path.closeSubpath();
    p.drawPath(path);
}

void Plus(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 2.4));
    p.drawLine(QPointF(10, 3), QPointF(10, 17));
    p.drawLine(QPointF(3, 10), QPointF(17, 10));
}

void Refresh(QPainter& p, const QColor& ink) {
    p.setPen(Pen(ink, 2.0));
    p.drawArc(QRectF(3, 3, 14, 14), 30 * 16, 300 * 16);
    QPainterPath head;
    head.moveTo(17.5, 2.5);
    head.lineTo(17.5, 8);
    head.lineTo(12, 8);
    p.drawPath(head);
}

void Chevrons(QPainter& p, const QColor& ink, bool right) {
    p.setPen(Pen(ink, 2.0));
    for (qreal x : {4.0, 10.0}) {
        const qreal tip = right ? x + 6 : x;
        const qreal back = right ? x : x + 6;
        p.drawLine(QPointF(back, 4), QPointF(tip, 10));
        p.drawLine(QPointF(tip, 10), QPointF(back, 16));
    }
}

// A 32 x 32 pane button: the glyph alone, or on a highlight when the mouse is over it.
QImage PaneButton(const Glyph& glyph, bool highlighted) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (highlighted)
        p.fillRect(QRectF(1, 1, 30, 30), QColor(92, 153, 218));
    p.translate(6, 6);
    glyph(p, highlighted ? QColor(255, 255, 255) : QColor(70, 70, 70));
    return image;
}

// The collapsed strip's group icon: three stacked screens.
QImage GroupIcon() {
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Pen(QColor(70, 70, 70), 1.4));
    p.setBrush(QColor(235, 235, 235));
    for (int i = 2; i >= 0; --i)
        p.drawRoundedRect(QRectF(2 + 2 * i, 2 + 3 * i, 12, 9), 1.5, 1.5);
    return image;
}

// Dravel's tab images: eight 16 x 16 glyphs side by side on magenta, which the dialog makes
// transparent (Video, Display, Comm, System, Palette, Alarm, Analysis, Isotherm).
QImage DravelTabStrip() {
    QImage image(8 * 16, 16, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 255));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QColor ink(40, 60, 110);
    auto cell = [&](int i) { return QRect(16 * i, 0, 16, 16); };
    p.setPen(ink);
    // Video: a camera body and lens.
    p.setBrush(QColor(120, 140, 190));
    p.drawRect(cell(0).adjusted(1, 4, -6, -4));
    p.drawPolygon(QPolygon({QPoint(11, 6), QPoint(15, 4), QPoint(15, 11), QPoint(11, 9)}));
    // Display: a monitor.
    p.setBrush(QColor(170, 210, 240));
    p.drawRect(cell(1).adjusted(1, 2, -2, -5));
    p.drawLine(16 + 5, 13, 16 + 10, 13);
    // Comm: two linked dots.
    p.setBrush(QColor(90, 170, 90));
    p.drawEllipse(QRect(32 + 1, 9, 5, 5));
    p.drawEllipse(QRect(32 + 9, 2, 5, 5));
    p.drawLine(32 + 5, 10, 32 + 10, 6);
    // System: a gear-like square with a hole.
    p.setBrush(QColor(150, 150, 150));
    p.drawRect(cell(3).adjusted(3, 3, -4, -4));
    p.setBrush(QColor(255, 0, 255));
    p.drawRect(cell(3).adjusted(6, 6, -7, -7));
    // Palette: three colour bands.
    const QColor bands[] = {QColor(230, 60, 40), QColor(250, 200, 40), QColor(40, 90, 220)};
    for (int k = 0; k < 3; ++k)
        p.fillRect(QRect(64 + 2 + 4 * k, 2, 4, 12), bands[k]);
    // Alarm: a bell.
    p.setBrush(QColor(240, 190, 40));
    p.drawPolygon(QPolygon({QPoint(80 + 8, 1), QPoint(80 + 13, 11), QPoint(80 + 2, 11)}));
    p.drawRect(QRect(80 + 7, 12, 2, 2));
    // Analysis: a cross-hair spot.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRect(96 + 3, 3, 9, 9));
    p.drawLine(96 + 7, 1, 96 + 7, 14);
    p.drawLine(96 + 1, 7, 96 + 14, 7);
    // Isotherm: a thermometer.
    p.setBrush(QColor(220, 50, 50));
    p.drawRect(QRect(112 + 6, 1, 3, 10));
    p.drawEllipse(QRect(112 + 4, 10, 7, 5));
    return image;
}

// Dravel's program icon: a camera with a setup wheel.
QImage DravelIcon() {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Pen(QColor(30, 45, 80), 1.5));
    p.setBrush(QColor(70, 110, 170));
    p.drawRoundedRect(QRectF(3, 9, 20, 15), 2, 2);
    p.drawPolygon(QPolygonF({QPointF(23, 13), QPointF(30, 9), QPointF(30, 24), QPointF(23, 20)}));
    p.setBrush(QColor(250, 170, 40));
    p.drawEllipse(QPointF(13, 16.5), 5, 5);
    p.setBrush(QColor(255, 235, 200));
    p.drawEllipse(QPointF(13, 16.5), 2, 2);
    return image;
}

// Tiled behind the alarm wizard's pages: a faint diagonal grain that keeps text readable.
QImage WizardPageBackground() {
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(QColor(246, 247, 249));
    QPainter p(&image);
    p.setPen(Pen(QColor(236, 239, 243), 1));
    for (int x = -32; x < 32; x += 8)
        p.drawLine(QPointF(x, 32), QPointF(x + 32, 0));
    return image;
}

// The image check boxes of the alarm wizard and the chart buttons: a 16 x 16 box, ticked or not,
// in ink that suits a light or a dark background.
QImage CheckBox(bool checked, bool dark) {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor frame = dark ? QColor(200, 200, 200) : QColor(70, 70, 70);
    p.setPen(Pen(frame, 1));
    p.setBrush(dark ? QColor(40, 40, 44) : QColor(255, 255, 255));
    p.drawRect(QRectF(2.5, 2.5, 11, 11));
    if (checked) {
        p.setPen(Pen(dark ? QColor(120, 180, 240) : QColor(40, 100, 170), 1.8));
        p.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5)}));
    }
    return image;
}

bool Save(const QImage& image, const QDir& dir, int id) {
    const QString path = dir.filePath(QStringLiteral("%1.png").arg(id));
    if (!image.save(path, "PNG", 0)) { // quality 0 is the strongest compression: small files
        std::fprintf(stderr, "gen_ui_images: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const bool dravel = argc == 3 && std::string_view(argv[1]) == "--dravel";
    if (argc != 2 && !dravel) {
        std::fprintf(stderr, "usage: gen_ui_images [--dravel] <output folder>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const char* folder = argv[argc - 1];
    QDir dir(QString::fromLocal8Bit(folder));
    if (!dir.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "gen_ui_images: cannot create %s\n", folder);
        return 1;
    }
    if (dravel) {
        const bool ok = Save(DravelTabStrip(), dir, 133) && Save(DravelIcon(), dir, 142);
        return ok ? 0 : 1;
    }

    const Theme themes[] = {
        {QColor(64, 64, 64), QColor(200, 210, 222), QColor(160, 176, 196), 0},
        {QColor(225, 225, 225), QColor(80, 88, 98), QColor(62, 123, 188), 1000},
    };
    // Button i of the live screen uses ids (100 + i) * 10 + 1..3; the alarm button's "on" set and
    // the full-screen button's "leave" set follow at + 3.
    struct Set {
        int base;
        Glyph glyph;
    };
    const Set sets[] = {
        {1000, Nuc},
        {1010, AlarmOff},
        {1013, AlarmOn},
        {1020, Export},
        {1030, Roi},
        {1040, DisplayGlyph},
        {1050, Charts},
        {1060, Isotherm},
        {1070, [](QPainter& p, const QColor& c) { FullScreen(p, c, true); }},
        {1073, [](QPainter& p, const QColor& c) { FullScreen(p, c, false); }},
        {1080, Close},
    };
    bool ok = true;
    for (const Theme& theme : themes)
        for (const Set& set : sets)
            for (int state = 0; state < 3; ++state)
                ok = Save(Button(set.glyph, theme, state), dir, set.base + theme.offset + state + 1) && ok;
    // Group pane and collapsed strip: normal and highlighted images.
    const Set paneSets[] = {
        {107, Folder},
        {110, Plus},
        {116, Refresh},
        {131, [](QPainter& p, const QColor& c) { Chevrons(p, c, true); }},
        {134, [](QPainter& p, const QColor& c) { Chevrons(p, c, false); }},
    };
    for (const Set& set : paneSets)
        for (int h = 0; h < 2; ++h)
            ok = Save(PaneButton(set.glyph, h == 1), dir, set.base + h) && ok;
    ok = Save(GroupIcon(), dir, 276) && ok;
    ok = Save(CameraIcon(true), dir, 5031) && ok;
    ok = Save(CameraIcon(false), dir, 5032) && ok;
    ok = Save(NoticeIcon(), dir, 5124) && ok;
    ok = Save(InformationIcon(), dir, 5122) && ok;
    ok = Save(LoadingRing(), dir, 102) && ok;
    ok = Save(SplashLogo(), dir, 5126) && ok;
    ok = Save(WizardPageBackground(), dir, 144) && ok;
    // Checked 5118 (dark 5119), unchecked 5120 (dark 5121).
    for (const bool dark : {false, true}) {
        ok = Save(CheckBox(true, dark), dir, dark ? 5119 : 5118) && ok;
        ok = Save(CheckBox(false, dark), dir, dark ? 5121 : 5120) && ok;
    }
    return ok ? 0 : 1;
}
