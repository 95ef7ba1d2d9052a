// The rendered-image writer of the output jobs: layout, drawing on a QImage and encoding.
#include "model/output/OutputListManager.h"
#include "model/output/OutputFiles.h"

#include "common/DebugTrace.h"
#include "common/ThreadSafety.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cstring>
#include <mutex>

namespace {

const QColor kGrey = QColor(100, 100, 100);
const QColor kLightGrey = QColor(230, 230, 230);

// Built at first use, so the lock exists whenever a font is set or read. It guards the one family
// name that the writers of every manager share.
qv::Mutex& FontLock() {
    static qv::Mutex lock;
    return lock;
}

// Hands out a reference, so the lock must be held until the caller has finished copying from it or
// assigning to it. Arial stays in force until SetTextFontFamily replaces it.
QString& FontFamily() QV_REQUIRES(FontLock()) {
    static QString family = QStringLiteral("Arial");
    return family;
}

// Red sits in the lowest byte and blue in the third: 0x0000FF gives pure red, 0xFF0000 pure blue.
// The top byte is ignored.
QColor FromColorRef(std::uint32_t c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A rectangle filled grey and outlined in black.
void DrawBand(QPainter& p, const QRectF& r) {
    p.fillRect(r, kGrey);
    p.setPen(QPen(Qt::black, 0.3));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
}

// Centred outlined text.
void DrawText(QPainter& p, const QRectF& r, const QString& text, int pixelSize, int weight, const QColor& fill,
              const QColor& outline, qreal outlineWidth) {
    if (text.isEmpty() || r.isEmpty())
        return;
    QFont font;
    {
        // Held only while the family name is copied, so jobs drawing on other threads do not wait
        // for this one's text.
        qv::MutexLock lock(FontLock());
        font.setFamily(FontFamily());
    }
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    QPainterPath path;
    path.addText(0, 0, font, text);
    // Centred by the box of the real outlines, not by font metrics: the path starts at the origin
    // and moves by the distance between the two centres.
    const QRectF b = path.boundingRect();
    path.translate(r.center() - b.center());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(r);
    // A stroke runs astride the outline and the fill then covers its inner half, so the pen is
    // doubled: an outlineWidth of 0.5 gives a pen of 1.0, of which 0.5 stays visible.
    p.strokePath(path, QPen(outline, outlineWidth * 2));
    p.fillPath(path, fill);
    p.restore();
}

QString Fixed1(float v) {
    return QString::number(double(v), 'f', 1);
}

// An arrow mark at an extreme with its temperature beside it, kept inside bounds.
void DrawMark(QPainter& p, QPointF at, float temp, bool isMax, const QRectF& bounds) {
    QPainterPath arrow;
    arrow.moveTo(at);
    arrow.lineTo(at + QPointF(-6, 12));
    arrow.lineTo(at + QPointF(6, 12));
    arrow.closeSubpath();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.fillPath(arrow, isMax ? QColor(255, 0, 0) : QColor(0, 0, 255));
    p.strokePath(arrow, QPen(Qt::black, 1));
    p.restore();
    // Starts one pixel under the arrow. For an extreme at x = 10 the label would span -20 to 40;
    // with bounds that start at 0 it moves to 0 to 60.
    QRectF label(at.x() - 30, at.y() + 13, 60, 18);
    if (label.right() > bounds.right())
        label.moveRight(bounds.right());
    if (label.left() < bounds.left())
        label.moveLeft(bounds.left());
    // No room below, so the label goes above the tip, where it does not cover the arrow.
    if (label.bottom() > bounds.bottom())
        label.moveBottom(at.y() - 1);
    DrawText(p, label, Fixed1(temp), 13, 700, Qt::white, Qt::black, 0.5);
}

} // namespace

void COutputListManager::SetTextFontFamily(const QString& family) {
    qv::MutexLock lock(FontLock());
    FontFamily() = family;
}

// Runs on the job's thread before each picture, with the settings kept in that frame's snapshot,
// so a changed option applies from the next snapshot taken.
void COutputListManager::CopyImageOptions(_output_data_info_& job, const _output_settings_& s) {
    job.m_bRealSize = s.m_bRealSize;
    job.m_bIncColorBar = s.m_bIncColorBar;
    job.m_bShowMinMax = s.m_bShowMinMax;
    job.m_bShowROI = s.m_bShowROI;
    job.m_bShowROIName = s.m_bShowROIName;
    job.m_bTimeStamp = s.m_bTimeStamp;
    job.m_nTimeStampDateType = std::uint32_t(s.m_nTimeStampDateType);
    job.m_nTimeStampLoc = std::uint32_t(s.m_nTimeStampLoc);
    job.m_bTitle = s.m_bTitle;
    job.m_strTitle = s.m_strTitleText;
}

// Must run before DrawOutputImage, which takes the canvas size and the picture's place from the
// job. A 640 x 480 frame at real size with title, colour bar and stamp band gives a canvas of 730
// x 560 and a picture from (0, 40) to (640, 520).
void COutputListManager::CalcImageLayout(_output_data_info_& job, const _output_frame_info_& s) {
    float w = float(s.m_nWidth), h = float(s.m_nHeight);
    if (!job.m_bRealSize && s.m_nClientWidth > 0 && s.m_nClientHeight > 0) {
        w = float(s.m_nClientWidth);
        h = float(s.m_nClientHeight);
    }
    job.m_fCanvasWidth = w;
    job.m_fCanvasHeight = h;
    job.m_nImageWidth = int(w);
    job.m_nImageHeight = int(h);
    if (job.m_bIncColorBar)
        job.m_fCanvasWidth += 90;
    // Location 0 gives the stamp a band of its own under the picture. Any other value adds no
    // height, and the stamp is written over the last 40 rows.
    if (job.m_bTimeStamp && job.m_nTimeStampLoc == 0)
        job.m_fCanvasHeight += 40;
    float top = 0;
    if (job.m_bTitle) {
        top = 40;
        job.m_fCanvasHeight += 40;
    }
    job.m_imageRect = {0, top, float(job.m_nImageWidth), top + float(job.m_nImageHeight)};
}

// Month 3 and day 5 read 03/05 in order 1 and 05/03 in order 2, while order 0 puts the year first.
// An unknown order gives an empty text, which DrawText skips.
QString COutputListManager::GetDateTimeText(std::uint32_t order, const platform::LocalTime& t) {
    const char* format = "%.2d/%.2d/%.4d %.2d:%.2d:%.2d.%.3d";
    switch (order) {
    case 0:
        return QString::fromStdString(FormatString("%.4d/%.2d/%.2d %.2d:%.2d:%.2d.%.3d", t.year, t.month, t.day, t.hour,
                                                   t.minute, t.second, t.millisecond));
    case 1:
        return QString::fromStdString(
            FormatString(format, t.month, t.day, t.year, t.hour, t.minute, t.second, t.millisecond));
    case 2:
        return QString::fromStdString(
            FormatString(format, t.day, t.month, t.year, t.hour, t.minute, t.second, t.millisecond));
    default: return {};
    }
}

// Paints in layers, each over the earlier ones: title band, frame, whole-frame alarm, ROIs, alarm
// border and labels, extremes, colour bar, title, time stamp. Moving a step changes what covers
// what.
QImage COutputListManager::DrawOutputImage(_output_data_info_& job, const _output_frame_info_& s) {
    const int cw = int(job.m_fCanvasWidth), ch = int(job.m_fCanvasHeight);
    // A QImage with a zero side is null and cannot be painted on, hence at least 1 x 1.
    QImage canvas(std::max(cw, 1), std::max(ch, 1), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(kGrey);
    // Each job draws on a canvas of its own from its own snapshot: nothing of the manager's but the
    // atomics is read, and the text's font family is taken under its lock.
    QPainter p(&canvas);
    const QRectF image(job.m_imageRect[0], job.m_imageRect[1], job.m_imageRect[2] - job.m_imageRect[0],
                       job.m_imageRect[3] - job.m_imageRect[1]);
    // Also colours the alarm border further down, which stays black when no whole-frame alarm is
    // on.
    QColor brush = Qt::black;

    // The last alarm that is on and watches the whole frame (ROI 0).
    const _output_alarm_info_* candidate = nullptr;
    for (const _output_alarm_info_& a : s.m_alarms)
        if (a.m_bOn && std::find(a.m_conditionRois.begin(), a.m_conditionRois.end(), 0) != a.m_conditionRois.end())
            candidate = &a;

    if (image.top() != 0)
        DrawBand(p, QRectF(0, 0, job.m_fCanvasWidth, image.top()));

    if (s.m_nWidth > 0 && s.m_nHeight > 0) {
        // The pipeline leaves the fourth byte 0; an RGB32 picture must have it set, or it draws black.
        QImage frame(s.m_nWidth, s.m_nHeight, QImage::Format_RGB32);
        for (int y = 0; y < s.m_nHeight; ++y) {
            const std::uint32_t* from = s.m_colour.data() + std::size_t(y) * std::size_t(s.m_nWidth);
            auto* to = reinterpret_cast<std::uint32_t*>(frame.scanLine(y));
            for (int x = 0; x < s.m_nWidth; ++x)
                to[x] = from[x] | 0xFF000000u;
        }
        // Scales the frame to the picture's rectangle: one to one at real size, stretched to the
        // client size otherwise.
        p.drawImage(image.toRect(), frame);
    }

    if (candidate) {
        brush = FromColorRef(candidate->m_emphasisColor);
        if (!candidate->m_bFillROI) {
            // The pen runs astride its line, so a width of 4 is drawn 2 pixels further in and
            // stays wholly on the picture.
            const qreal half = candidate->m_nLineWidth / 2.0;
            p.setPen(QPen(brush, candidate->m_nLineWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRect(image.adjusted(half, half, -half, -half));
        } else {
            p.save();
            p.setOpacity(candidate->m_fFillAlpha);
            p.fillRect(image, brush);
            p.restore();
        }
    }

    if (job.m_bShowROI && s.m_roiDrawing && s.m_roiDrawing->Count() > 0) {
        p.save();
        s.m_roiDrawing->Draw(p, job.m_bRealSize, image);
        p.restore();
    }

    if (s.m_bAlarmOption) {
        p.setPen(QPen(brush, 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(image);
        QRectF label(int(image.left()) + 10, int(image.top()) + 10, 30, 30);
        bool drawn = false;
        for (std::size_t k = 0; k < s.m_alarms.size(); ++k) {
            const _output_alarm_info_& a = s.m_alarms[k];
            if (!a.m_bEnable)
                continue;
            // Only a drawn label moves the next one down, while the number stays the alarm's
            // position. With the first and third alarms enabled, A01 and A03 stand 25 pixels apart
            // with no gap for the second.
            if (drawn)
                label.translate(0, 25);
            drawn = true;
            const QString text = QString::asprintf("A%02d", int(k) + 1);
            if (a.m_bOn)
                DrawText(p, label, text, 13, 800, FromColorRef(a.m_emphasisColor), Qt::black, 1.0);
            else
                DrawText(p, label, text, 13, 800, kGrey, kLightGrey, 1.0);
        }
    }

    if (job.m_bShowMinMax && s.m_nWidth > 0 && s.m_nHeight > 0) {
        // The half added in place() aims at a pixel's centre: in a frame 640 wide shown at 1280,
        // fx is 2 and pixel 0 lies at 1.0 from the left edge.
        const qreal fx = image.width() / s.m_nWidth, fy = image.height() / s.m_nHeight;
        const auto place = [&](float x, float y) {
            return QPointF(image.left() + (x + 0.5) * fx, image.top() + (y + 0.5) * fy);
        };
        DrawMark(p, place(s.m_fMinX, s.m_fMinY), s.m_fMin, false, image);
        DrawMark(p, place(s.m_fMaxX, s.m_fMaxY), s.m_fMax, true, image);
    }

    const bool stampBand = job.m_bTimeStamp && job.m_nTimeStampLoc == 0;
    if (job.m_bIncColorBar) {
        // The column ends above the stamp's band, which runs across the full canvas width.
        const qreal bottom = stampBand ? job.m_fCanvasHeight - 40 : job.m_fCanvasHeight;
        const QRectF column(job.m_nImageWidth, image.top(), job.m_fCanvasWidth - job.m_nImageWidth,
                            bottom - image.top());
        DrawBand(p, column);
        // The bar in its export mode, over the gradient of the camera's palette (first colour at the bottom).
        const QRectF area(column.left() + 10, column.top() + 10, column.width() - 60, column.height() - 20);
        if (s.m_colorBar && area.height() > 0 && area.width() > 0) {
            // Runs upwards, so entry 0 of the palette lies at 1/256 from the bottom and entry 255
            // exactly at the top.
            QLinearGradient gradient(area.bottomLeft(), area.topLeft());
            for (int i = 0; i < 256; ++i)
                gradient.setColorAt((i + 1) / 256.0,
                                    QColor(s.m_palette[std::size_t(i) * 3], s.m_palette[std::size_t(i) * 3 + 1],
                                           s.m_palette[std::size_t(i) * 3 + 2]));
            const QBrush scale(gradient);
            s.m_colorBar->Draw(p, m_nDarkTheme.load(), &scale, s.m_greyScale, area);
        }
    }

    if (job.m_bTitle && !job.m_strTitle.isEmpty())
        DrawText(p, QRectF(0, 0, int(job.m_fCanvasWidth), int(image.top())), job.m_strTitle, 25, 800, Qt::white,
                 Qt::black, 0.5);

    // The stamp is the clock's time when the picture is drawn, not a time kept with the frame.
    if (job.m_bTimeStamp) {
        const QRectF band(0, job.m_fCanvasHeight - 40, job.m_fCanvasWidth, 40);
        if (job.m_nTimeStampLoc == 0)
            DrawBand(p, band);
        DrawText(p, band, GetDateTimeText(job.m_nTimeStampDateType, Clock().Now()), 15, 800, Qt::white, Qt::black, 0.5);
    }
    p.end();
    return canvas;
}

// On success path names the file really made, which Create may have numbered. A failing encoder
// leaves result untouched, since no system call failed and no file was opened.
bool COutputListManager::OutputImage(_output_frame_info_& s, _output_data_info_& job, QString& path,
                                     OutputWriteResult* result) {
    const char* format = nullptr;
    switch (job.m_nKind) {
    case kExportBMP: format = "bmp"; break;
    case kExportPNG: format = "png"; break;
    default: format = "jpg"; break;
    }
    const QImage picture = DrawOutputImage(job, s).convertToFormat(QImage::Format_RGB32);
    if (path.isEmpty())
        return false;
    // Encoded in memory first: a failing encoder and a failing file each tell their own reason.
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // BMP and PNG keep the writer's default; the recorded and alarm pictures are JPEG too and take
    // this quality.
    if (job.m_nKind != kExportBMP && job.m_nKind != kExportPNG)
        writer.setQuality(90);
    if (!writer.write(picture)) {
        DebugTrace("[ %d ] OutputImage OutputImageFileWrite Fail. ( %s: %s )", job.m_nScreenIdx,
                   path.toUtf8().constData(), writer.errorString().toUtf8().constData());
        return false;
    }
    OutputFile file(result);
    if (!file.Create(path)) {
        DebugTrace("[ %d ] OutputImage OutputImageFileWrite Fail. ( %s cannot be created: %s )", job.m_nScreenIdx,
                   path.toUtf8().constData(), std::strerror(file.Error()));
        return false;
    }
    // Both steps must succeed, because a full disk may show only when the file is closed.
    const bool ok = file.Write(encoded.constData(), std::size_t(encoded.size())) && file.Close();
    if (!ok) {
        DebugTrace("[ %d ] OutputImage OutputImageFileWrite Fail. ( %s: %s )", job.m_nScreenIdx,
                   path.toUtf8().constData(), std::strerror(file.Error()));
        // A picture cut short is no picture: its file goes.
        file.Discard(path);
    }
    return ok;
}
