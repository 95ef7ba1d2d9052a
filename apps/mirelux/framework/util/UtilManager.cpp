/*
 * Gathers the helpers the rest of the program leans on: images and texts from two loadable
 * libraries, one-line text drawing, small geometry, version and time strings, key codes and alarm
 * sounds. Loading a library fills the state its readers use: the resource root for images looked
 * up by id, and the text function for language strings. Until a load succeeds, those readers
 * return empty results. Drawn text goes from font to laid-out line to runs of one brush. A sound
 * passes a suffix check, then the sound service, whose notices come back to a window as posted
 * messages carrying the sound's id.
 */
#include "framework/util/UtilManager.h"

#include "platform/sys/UserFile.h"

#include "framework/util/D2DOutlineRender.h"
#include "framework/util/MediaSoundService.h"
#include "common/DebugTrace.h"
#include "resources/abi/ResourceAbi.h"
#include "platform/sys/ExeDir.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QWidget>

#include <dlfcn.h>

#include <cmath>
#include <utility>

#ifndef QV_VERSION_TEXT
#define QV_VERSION_TEXT ""
#endif

namespace {

// Red sits in the low byte and blue in the third: Rgb(255, 192, 203) gives 0x00CBC0FF. Each part
// must be 0 to 255, or it spills into its neighbour.
constexpr COLORREF Rgb(int r, int g, int b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}

} // namespace

// False means either that nothing was held or that dlclose failed, which is why the destructor
// notes beforehand whether there was a handle.
bool CUtilManager::Library::Free() {
    if (!handle)
        return false;
    const bool ok = dlclose(handle) == 0;
    // Cleared even when dlclose fails, so that a second call cannot close the same handle again.
    handle = nullptr;
    return ok;
}

CUtilManager& CUtilManager::GetInstance() {
    // Built on the first call; the language guarantees that threads arriving together get one
    // finished instance.
    static CUtilManager instance;
    return instance;
}

// The order is what RoiColor indexes, and its bound of 20 must match the number of entries here.
CUtilManager::CUtilManager()
    : m_clrTable{Rgb(255, 0, 0),     Rgb(0, 0, 255),     Rgb(0, 128, 0),     Rgb(255, 255, 0),   Rgb(255, 192, 203),
                 Rgb(75, 0, 130),    Rgb(255, 127, 80),  Rgb(128, 128, 0),   Rgb(255, 0, 255),   Rgb(255, 165, 0),
                 Rgb(0, 254, 254),   Rgb(165, 42, 42),   Rgb(128, 0, 128),   Rgb(255, 255, 240), Rgb(255, 215, 0),
                 Rgb(245, 222, 179), Rgb(128, 128, 128), Rgb(152, 251, 152), Rgb(255, 255, 255), Rgb(0, 0, 0)} {}

CUtilManager::~CUtilManager() {
    // Only libraries this manager opened are closed; the program's own resources are not ours.
    const bool hadRes = m_hResDLLInst.handle != nullptr;
    const bool res = m_hResDLLInst.Free();
    DebugTrace("[ %s ] FreeLibrary(m_hResDLLInst) - bRet : %d", "CUtilManager::~CUtilManager", hadRes ? int(res) : 0);
    // The pointer leads into the language library, so it is dropped before that library is closed.
    m_pLanguageText = nullptr;
    m_hLangDLLInst.Free();
}

bool CUtilManager::LoadResourceDLL(const std::filesystem::path& path) {
    // The old library goes first: after a failed load the manager has no resources at all, not the
    // previous ones.
    m_hResDLLInst.Free();
    m_resourceRoot.clear();
    // RTLD_NOW makes an unresolved function fail here and not at its first call; RTLD_LOCAL keeps
    // the library's names from resolving references in libraries loaded later.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    auto root = reinterpret_cast<QvResourceRootFn>(dlsym(h, kQvResourceRootSymbol));
    // A library that loads but lacks the root function is not usable as resources; it is closed
    // here because no member holds its handle yet.
    if (!root) {
        dlclose(h);
        return false;
    }
    m_hResDLLInst.handle = h;
    // The path is decoded into a QString of its own, so it does not point into the library.
    m_resourceRoot = QString::fromUtf8(root());
    return true;
}

bool CUtilManager::LoadLanguageDLL(const std::filesystem::path& path) {
    // Cleared before the close, so that no call goes into unloaded code; if the new load fails,
    // LoadLangString gives empty strings.
    m_pLanguageText = nullptr;
    m_hLangDLLInst.Free();
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    auto fn = reinterpret_cast<QvLanguageTextFn>(dlsym(h, kQvLanguageTextSymbol));
    if (!fn) {
        dlclose(h);
        return false;
    }
    m_hLangDLLInst.handle = h;
    m_pLanguageText = fn;
    return true;
}

// Without a library the result is empty; with one that has no text for the id, the number itself
// is shown, so id 50426 would read "#50426".
QString CUtilManager::LoadLangString(unsigned id) const {
    if (!m_pLanguageText)
        return {};
    const char* text = m_pLanguageText(id);
    if (!text)
        return QStringLiteral("#%1").arg(id);
    return QString::fromUtf8(text);
}

namespace {
// The most bytes read from an image on disk, 64 MiB; the program's own images, loaded by ':'
// paths, are not held to it.
constexpr std::uint64_t kLargestImageFile = 64u * 1024 * 1024;
} // namespace

QImage CUtilManager::D2DGetBitmapFromPNG(unsigned id) const {
    if (m_resourceRoot.isEmpty())
        return {};
    const QString path = QStringLiteral("%1/PNG/%2.png").arg(m_resourceRoot).arg(id);
    QImage image(path);
    if (image.isNull())
        DebugTrace("[ %d ] %s Fail. [ 0x%08X : %s ]", -1, "D2DGetBitmapFromPNG CreateDecoderFromStream", 0x88982F50u,
                   "resource not found");
    // A null image stays null through the conversion, so a missing picture is traced and the
    // caller can test isNull().
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage CUtilManager::D2DGetBitmapFromPNG(const QString& path) {
    // A file on disk is read only when it is a regular one; the program's own images are resources.
    QImage image;
    // A leading ':' is Qt's mark for a path inside the compiled-in resources.
    if (path.startsWith(QLatin1Char(':'))) {
        image.load(path);
    } else if (const auto bytes = platform::ReadUserFile(path.toStdString(), kLargestImageFile)) {
        // No format is named, so Qt finds it from the bytes and the file's suffix does not matter.
        image.loadFromData(QByteArray::fromStdString(*bytes));
    }
    if (image.isNull()) {
        DebugTrace("[ %d ] %s Fail. [ 0x%08X : %s ]", -1, "D2DGetBitmapFromPNG CreateDecoderFromFilename", 0x80070002u,
                   "file cannot be decoded");
        return {};
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Unlike the PNG getters, this keeps the format the file was read in and does not trace a failure.
QImage CUtilManager::GetIconImage(unsigned id) const {
    if (m_resourceRoot.isEmpty())
        return {};
    return QImage(QStringLiteral("%1/ICON/%2.png").arg(m_resourceRoot).arg(id));
}

// Codes 1 and -100 give an empty text, so there is nothing to show for them; a number not listed,
// 0 included, gives "Unknown Error."
QString CUtilManager::GetSDKErrorText(int code) {
    switch (code) {
    case 1:
    case -100: return {};
    case -1: return QStringLiteral("Invalid Handle.");
    case -2: return QStringLiteral("File Open Error.");
    case -3: return QStringLiteral("File Close Error.");
    case -4: return QStringLiteral("TSQ File Read Error.");
    case -5: return QStringLiteral("File Stream Buffer Allocation Error.");
    case -6: return QStringLiteral("End of TSQ File.");
    case -7: return QStringLiteral("Begin of TSQ File.");
    case -8: return QStringLiteral("TSQ File Write Error.");
    case -9: return QStringLiteral("Not Found WS2_32.dll.");
    case -10: return QStringLiteral("Connection error from a Camera.");
    case -11: return QStringLiteral("Disconnected from a Camera.");
    case -12: return QStringLiteral("Unknown Network Packet ID.");
    case -13: return QStringLiteral("Message Sending Error.");
    case -14: return QStringLiteral("First Frame size Error.");
    case -15: return QStringLiteral("Image Filter Size Error.");
    case -16: return QStringLiteral("Image Frame Count is Bigger than Limit.");
    case -17: return QStringLiteral("Palette File open Error.");
    case -18: return QStringLiteral("TSQ File Signature Error.");
    case -19: return QStringLiteral("Unsupported Filter Type.");
    case -20: return QStringLiteral("Unsupported Packet Type.");
    case -1000: return QStringLiteral("Buffer Allocation Error.");
    case -1001: return QStringLiteral("Invalid API Parameter.");
    case -1002: return QStringLiteral("INvalid Model Type.");
    case -1003: return QStringLiteral("Unsupported Model Type.");
    case -1004: return QStringLiteral("Not Enough memory.");
    case -1005: return QStringLiteral("Error Packet size.");
    default: return QStringLiteral("Unknown Error.");
    }
}

QString CUtilManager::GetWindowText(const QWidget* wnd) {
    return wnd ? wnd->windowTitle() : QString();
}

// Gives the second field only when there are exactly two. Split at "=", "a=b" gives "b", while
// "a=b=c" has three fields and gives nothing.
QString CUtilManager::GetPairValue(const QString& text, const QString& delimiter) {
    if (delimiter.isEmpty())
        return {};
    QStringList fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = text.indexOf(delimiter, start);
        if (at < 0) {
            // Text after the last delimiter counts only when there is some: "a=" has one field and
            // so no value, and "a=b=" still has two.
            if (start < text.size())
                fields << text.mid(start);
            break;
        }
        fields << text.mid(start, at - start);
        start = at + 1;
    }
    return fields.size() == 2 ? fields[1] : QString();
}

QFont CUtilManager::D2DSetTextFormat(const QString& font, float size, int weight) {
    QFont f(font);
    // The size is in units of 1/96 inch and Qt wants points of 1/72 inch: 16 becomes 12. The floor
    // is there because Qt refuses a point size of zero or less.
    f.setPointSizeF(std::max(0.1, size * 72.0 / 96.0));
    // Qt takes weights from 1 to 1000 only.
    f.setWeight(QFont::Weight(std::clamp(weight, 1, 1000)));
    f.setStyle(QFont::StyleNormal);
    f.setStretch(QFont::Unstretched);
    return f;
}

QFont CUtilManager::FontOf(const _d2d_text_info_& info) {
    // Percentages for stretch values 1 to 9, with 5 as normal width. Entry 0 is the fallback: 3
    // gives 75, while 0 or 12 gives 100.
    static constexpr int kStretch[] = {100, 50, 62, 75, 87, 100, 112, 125, 150, 200};
    QFont f = D2DSetTextFormat(info.strFontName, info.fFontSize, info.nFontWeight);
    f.setStyle(info.nFontStyle == 2   ? QFont::StyleItalic
               : info.nFontStyle == 1 ? QFont::StyleOblique
                                      : QFont::StyleNormal);
    f.setStretch(kStretch[(info.nFontStretch >= 1 && info.nFontStretch <= 9) ? info.nFontStretch : 0]);
    return f;
}

// Places the line within the box; D2DDrawText draws from this same result, so a change of measure
// here moves the drawn text too.
TextLine CUtilManager::LayoutText(const _d2d_text_info_& info) {
    const QFont font = FontOf(info);
    const QFontMetricsF fm(font);
    const QRectF box(info.rcArea);
    TextLine line;
    // One line, never wrapped; too wide ends in an ellipsis.
    QString text = info.strText;
    // One character replaces one character, so the positions that the effect ranges count stay the
    // same.
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line.text = fm.horizontalAdvance(text) > box.width() ? fm.elidedText(text, Qt::ElideRight, box.width()) : text;
    line.width = fm.horizontalAdvance(line.text);
    qreal x = box.left();
    if (info.nTextAlign == 1)
        x = box.left() + box.width() - line.width;
    else if (info.nTextAlign == 2)
        x = box.left() + (box.width() - line.width) / 2;
    qreal top = box.top();
    if (info.nParagraphAlign == 1)
        top = box.top() + box.height() - fm.height();
    else if (info.nParagraphAlign == 2)
        top = box.top() + (box.height() - fm.height()) / 2;
    // Glyphs are placed by their baseline, not their top. Centred in a box from 0 to 30 with a
    // font 20 high and an ascent of 15, top is 5 and the baseline is 20.
    line.baseline = QPointF(x, top + fm.ascent());
    return line;
}

bool CUtilManager::D2DDrawText(QPainter& target, const _d2d_text_info_& info) {
    std::optional<QBrush> fill, outline;
    if (info.bFill)
        fill = QBrush(info.clrFill);
    if (info.bOutline)
        outline = QBrush(info.clrOutline);
    CD2DOutlineRender render(&target, info.fOutlineWidth, outline, fill, info.bFill != 0, info.bOutline != 0);

    const QFont font = FontOf(info);
    const QFontMetricsF fm(font);
    const TextLine line = LayoutText(info);
    if (line.text.isEmpty())
        return true;

    // Split the shown line into runs at the effect ranges; each run is drawn as one geometry.
    const int count = std::clamp(info.nEffectCount, 0, int(info.effects.size()));
    // One brush pointer for each shown character, null where no effect applies. The pointers lead
    // into info.effects and are used only during this call.
    std::vector<const QBrush*> brushOf(std::size_t(line.text.size()), nullptr);
    for (int e = 0; e < count; ++e) {
        const auto& fx = info.effects[std::size_t(e)];
        // Ranges are cut to the shown text, which an ellipsis may have shortened: start -2 with
        // length 5 covers characters 0 to 2. Where ranges overlap, the later effect wins.
        for (int i = std::max(0, fx.start); i < fx.start + fx.length && i < int(line.text.size()); ++i)
            brushOf[std::size_t(i)] = &fx.brush;
    }
    int runStart = 0;
    while (runStart < int(line.text.size())) {
        int runEnd = runStart + 1;
        // Pointers are compared, not colours. In ten characters, an effect at 3 of length 4 gives
        // the runs 0-2, 3-6 and 7-9.
        while (runEnd < int(line.text.size()) && brushOf[std::size_t(runEnd)] == brushOf[std::size_t(runStart)])
            ++runEnd;
        QPainterPath glyphs;
        // Each run starts at the width of all text before it, so the runs join into one line
        // measured from the shared baseline point.
        glyphs.addText(QPointF(fm.horizontalAdvance(line.text.left(runStart)), 0), font,
                       line.text.mid(runStart, runEnd - runStart));
        render.DrawGlyphRun(line.baseline, glyphs, brushOf[std::size_t(runStart)]);
        runStart = runEnd;
    }
    return true;
}

// The foot may lie beyond either end, as t is not limited to 0..1: for a (0,0), b (10,0) and p
// (15,4), t is 1.5 and the result (15,0).
QPointF CUtilManager::ProjectPointOnLine(QPoint a, QPoint b, QPoint p) {
    const float dx = float(b.x() - a.x()), dy = float(b.y() - a.y());
    const float dd = dx * dx + dy * dy;
    if (dd == 0.0f)
        return QPointF(a); // a line through one point: its foot is that point
    const float t = (float(p.x() - a.x()) * dx + float(p.y() - a.y()) * dy) / dd;
    return QPointF(float(a.x()) + t * dx, float(a.y()) + t * dy);
}

// Tells whether two segments meet, by crossing their full lines as y = mx + c and then testing the
// point against both. For (0,0)-(10,10) and (0,10)-(10,0), the slopes are 1 and -1, c2 is 10, and
// the lines cross at (5,5), so true.
bool CUtilManager::GetLineIntersection(QPointF a1, QPointF a2, QPointF b1, QPointF b2) {
    const bool aVert = a1.x() == a2.x();
    const bool bVert = b1.x() == b2.x();
    double m1 = 0, c1 = 0, m2 = 0, c2 = 0;
    if (!aVert) {
        m1 = (a2.y() - a1.y()) / (a2.x() - a1.x());
        c1 = a1.y() - m1 * a1.x();
    }
    if (!bVert) {
        m2 = (b2.y() - b1.y()) / (b2.x() - b1.x());
        c2 = b1.y() - m2 * b1.x();
    }
    double x = 0, y = 0;
    // A vertical line has no slope, so it takes its own branch below; two of them count as not
    // meeting, even when they overlap.
    if (aVert && bVert)
        return false;
    if (bVert) {
        x = b1.x();
        y = m1 * x + c1;
    } else if (aVert) {
        x = a1.x();
        y = m2 * x + c2;
    } else {
        if (m1 == m2)
            return false; // parallel: no intersection point
        x = -(c1 - c2) / (m1 - m2);
        y = m1 * x + c1;
    }
    // The crossing and the end points are cut toward zero to whole numbers before they are
    // compared.
    const auto trunc = [](double v) { return double(static_cast<long long>(v)); };
    const QPointF X(trunc(x), trunc(y));
    const auto within = [&](QPointF p, QPointF q) {
        p = QPointF(trunc(p.x()), trunc(p.y()));
        q = QPointF(trunc(q.x()), trunc(q.y()));
        const QPointF d = q - p;
        const double len2 = d.x() * d.x() + d.y() * d.y();
        if (len2 == 0)
            return X == p;
        // The cut point may lie slightly off the line, so its projection is tested instead of an
        // exact match. Both ends count, so segments that only touch there do meet.
        const double t = ((X.x() - p.x()) * d.x() + (X.y() - p.y()) * d.y()) / len2;
        return t >= 0 && t <= 1;
    };
    return within(a1, a2) && within(b1, b2);
}

// The result ends in exactly the '/' a caller needs to append a file name; one already there is
// not doubled.
QString CUtilManager::GetExeFolder() {
    QString dir = QString::fromStdString(platform::ExecutableDir().string());
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString CUtilManager::GetExePath(bool full) {
    if (!full)
        return GetExeFolder();
    std::error_code ec;
    // The error_code form does not throw; a link that cannot be read gives an empty path.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? QString() : QString::fromStdString(exe.string());
}

QString CUtilManager::GetSystemDrive() {
    return QStringLiteral("/");
}

QString CUtilManager::GetFileVersion() {
    const QString version = QStringLiteral(QV_VERSION_TEXT);
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() < 2)
        return QStringLiteral("Unknown Version");
    QStringList four;
    for (int i = 0; i < 4; ++i)
        four << QString::number(i < parts.size() ? parts[i].toInt() : 0);
    return four.join(QLatin1Char('.'));
}

QString CUtilManager::GetDateString() {
    const QDate d = QDate::currentDate();
    return QString::asprintf("%.4d%.2d%.2d", d.year(), d.month(), d.day());
}

QString CUtilManager::GetTimeStamp() {
    // Date and time come from one reading of the clock, so midnight cannot fall between them. 4
    // March 2031, 09:05:07.042 gives "20310304_090507042".
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return QString::asprintf("%.4d%.2d%.2d_%.2d%.2d%.2d%.3d", d.year(), d.month(), d.day(), t.hour(), t.minute(),
                             t.second(), t.msec());
}

// Goes by the last suffix alone, in any case, without reading the file: "Bell.MP3" is accepted and
// "bell.wav.bak" is not. Empty means refused, which both callers test first.
QString CUtilManager::GetSoundDeviceType(const QString& path) {
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("wav"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("WaveAudio");
    if (suffix.compare(QLatin1String("mp3"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("MPEGVideo");
    return {};
}

// The shared pointer keeps a service alive for a caller still using it after SetSoundService has
// put another in its place.
std::shared_ptr<ISoundService> CUtilManager::SoundService() {
    qv::MutexLock lock(m_soundLock);
    if (!m_sound)
        m_sound = std::make_shared<MediaSoundService>();
    return m_sound;
}

// StopSound asks whichever service is current, so sounds should be stopped before the swap. A null
// service makes the next SoundService call create the default one.
void CUtilManager::SetSoundService(std::shared_ptr<ISoundService> service) {
    qv::MutexLock lock(m_soundLock);
    m_sound = std::move(service);
}

std::string CUtilManager::CheckSoundFile(const QString& path) {
    if (GetSoundDeviceType(path).isEmpty())
        return "Only WAV and MP3 files are played.";
    return SoundService()->Check(path);
}

// Returns the id that StopSound takes, or 0 when nothing plays; each failure is traced with its
// step.
SoundId CUtilManager::PlaySoundFile(const QString& path, const QString& alias,
                                    const platform::ui::WindowHandle& notify) {
    const QString type = GetSoundDeviceType(path);
    if (type.isEmpty()) {
        DebugTrace("[ %s ] MCI_OPEN Fail. [ %s ]", "CUtilManager::PlaySoundFile", "unsupported sound file type");
        return 0;
    }
    // Held for the whole call, so that opening, playing and closing reach the same service even if
    // it is replaced meanwhile.
    auto service = SoundService();
    const SoundId id = service->Open(path, type, alias);
    if (id == 0) {
        DebugTrace("[ %s ] MCI_OPEN Fail. [ %s ]", "CUtilManager::PlaySoundFile", "the file cannot be opened");
        return 0;
    }
    // Window and id are captured by value, since a notice can run after this function has
    // returned. All three notices post the same message: the first parameter tells what happened,
    // the second which sound.
    const auto tell = [notify, id](platform::ui::WPARAM what) {
        return [notify, id, what] {
            platform::ui::PostMessage(notify, platform::ui::kMmMciNotify, what, platform::ui::LPARAM(id));
        };
    };
    if (!service->PlayWatched(id, {tell(kSoundStarted), tell(kSoundPlayedToEnd), tell(kSoundFailed)})) {
        // Nothing plays: no device is left open that a caller would take for a playing sound.
        DebugTrace("[ %s ] MCI_PLAY Fail. [ %s ]", "CUtilManager::PlaySoundFile", "the device cannot play");
        service->Close(id);
        return 0;
    }
    return id;
}

void CUtilManager::StopSound(SoundId id) {
    if (!SoundService()->Close(id))
        DebugTrace("[ %s ] MCI_CLOSE Fail. [ %u ]", "CUtilManager::StopSound", unsigned(id));
}

// Decides which keys a number field lets through. Flag 1 admits 110 and 190, flag 2 admits 109 and
// 189: key 190 passes with flags 1 or 3 but not with 2.
bool CUtilManager::IsNumericKey(unsigned vk, int flags) {
    switch (vk) {
    case 8:
    case 13:
    case 27:
    case 35:
    case 36:
    case 37:
    case 38:
    case 39:
    case 40:
    case 45:
    case 46: return true;
    case 110:
    case 190: return (flags & 1) != 0;
    case 109:
    case 189: return (flags & 2) != 0;
    default: return (vk >= 48 && vk <= 57) || (vk >= 96 && vk <= 105);
    }
}

// Turns Qt keys into the codes IsNumericKey tests: Key_7 becomes 55. A key without a code gives 0,
// which IsNumericKey refuses.
unsigned CUtilManager::VirtualKeyOf(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return unsigned(48 + key - Qt::Key_0);
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return unsigned(65 + key - Qt::Key_A);
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Period: return 190;
    case Qt::Key_Minus: return 189;
    default: return 0;
    }
}

// Writes the bits of n as decimal digits: 5 adds 1, 0 and 100 and gives 101. Zero and negative
// numbers give 0.
int CUtilManager::ToBinaryDigits(int n) {
    // Ten binary digits (n up to 1023) still fit; higher bits are not shown.
    long long result = 0, place = 1;
    for (int bit = 0; bit < 10 && n > 0; ++bit, n >>= 1, place *= 10)
        result += (n & 1) * place;
    return int(result);
}

// Each day from 1 to 7 gets a digit of its own: day 1 gives 1, day 3 gives 100, day 7 gives
// 1000000.
int CUtilManager::WeekDayToBinaryDigits(int day) {
    if (day < 1 || day > 7)
        return 0;
    return ToBinaryDigits(1 << (day - 1));
}

// An index outside the table gives white, which is also entry 18, so the colour does not reveal a
// bad index.
QColor CUtilManager::RoiColor(int index) const {
    if (index < 0 || index >= 20)
        return QColor(Qt::white);
    return ColorFromRef(m_clrTable[index]);
}
