// Process-wide utilities: interface libraries, language texts, ROI colours, text drawing, paths, sounds.
#pragma once

#include "platform/ui/Message.h"
#include "common/ThreadSafety.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QPainter;
class QWidget;

using COLORREF = std::uint32_t; // 0x00BBGGRR
using SoundId = std::uint32_t;  // one opened sound of the sound service, 0 = none

inline QColor ColorFromRef(COLORREF c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Parameters of one outlined text; windows keep one per text item and refill it before drawing.
struct _d2d_text_info_ {
    struct Effect {
        int start = 0;
        int length = 0;
        QBrush brush;
    };

    QString strText;
    QString strFontName = QStringLiteral("Arial");
    float fFontSize = 10.0f; // pixels at 96 DPI
    QRect rcArea;            // top-left is the origin; width and height bound the line
    int bFill = 1;
    QColor clrFill = QColor::fromRgbF(1, 1, 1, 1);
    int bOutline = 1;
    QColor clrOutline = QColor::fromRgbF(0, 0, 0, 1);
    float fOutlineWidth = 0.5f;
    int nFontWeight = 800;   // 100..900
    int nFontStyle = 0;      // 0 normal, 1 oblique, 2 italic
    int nFontStretch = 5;    // 1..9, 5 normal
    int nTextAlign = 2;      // 0 leading, 1 trailing, 2 centre, 3 justified
    int nParagraphAlign = 2; // 0 near, 1 far, 2 centre
    int nEffectCount = 0;    // used entries of effects (0..4)
    std::array<Effect, 4> effects{};
};

// Where one laid-out text line lands: the shown text (cut with an ellipsis when too wide) and
// its baseline origin.
struct TextLine {
    QString text;
    QPointF baseline;
    qreal width = 0;
};

// What a sound service tells of a sound it plays, each at most once and on the GUI thread.
struct SoundNotices {
    std::function<void()> started; // the device has begun to play: the sound is heard
    std::function<void()> ended;   // it played to its end
    std::function<void()> failed;  // the device failed before the end (the service traces why)
};

// Plays alarm sounds; the program's default decodes the file and plays it through ALSA, tests may install their own.
class ISoundService {
public:
    virtual ~ISoundService() = default;
    // 0 when the file cannot be opened.
    virtual SoundId Open(const QString& path, const QString& deviceType, const QString& alias) = 0;
    // `ended` is called once (on the GUI thread) when playing has finished.
    virtual bool Play(SoundId id, std::function<void()> ended) = 0;
    virtual bool Close(SoundId id) = 0;
    // Why the file cannot be played, a sentence; empty when it can. This default looks only at whether
    // the path names a regular file that can be read.
    [[nodiscard]] virtual std::string Check(const QString& path);
    // Play that also tells when the sound is really heard and when it fails. This default, for a
    // service that cannot tell, says it started once Play took the sound.
    virtual bool PlayWatched(SoundId id, SoundNotices notices);
};

class CUtilManager {
public:
    static CUtilManager& GetInstance();
    ~CUtilManager();
    CUtilManager(const CUtilManager&) = delete;
    CUtilManager& operator=(const CUtilManager&) = delete;

    // Interface libraries, loaded by path at start. A failed load leaves the program's own
    // (empty) resources in use.
    bool LoadResourceDLL(const std::filesystem::path& path);
    bool LoadLanguageDLL(const std::filesystem::path& path);
    [[nodiscard]] bool HasResourceDLL() const { return m_hResDLLInst.handle != nullptr; }
    [[nodiscard]] bool HasLanguageDLL() const { return m_hLangDLLInst.handle != nullptr; }

    // Text of a language string id; empty without a language library, "#<id>" when the library
    // has no text for it.
    [[nodiscard]] QString LoadLangString(unsigned id) const;

    // PNG image `id` of the resource library (null image when absent), or from a file.
    [[nodiscard]] QImage D2DGetBitmapFromPNG(unsigned id) const;
    [[nodiscard]] static QImage D2DGetBitmapFromPNG(const QString& path);
    // Icon image `id` of the resource library (the program icon is 128).
    [[nodiscard]] QImage GetIconImage(unsigned id) const;

    [[nodiscard]] static QString GetSDKErrorText(int code);
    [[nodiscard]] static QString GetWindowText(const QWidget* wnd);
    [[nodiscard]] static QString GetPairValue(const QString& text, const QString& delimiter);

    // Text drawing.
    [[nodiscard]] static QFont D2DSetTextFormat(const QString& font, float size, int weight);
    [[nodiscard]] static QFont FontOf(const _d2d_text_info_& info);
    [[nodiscard]] static TextLine LayoutText(const _d2d_text_info_& info);
    static bool D2DDrawText(QPainter& target, const _d2d_text_info_& info);

    // Geometry.
    [[nodiscard]] static QPointF ProjectPointOnLine(QPoint a, QPoint b, QPoint p);
    [[nodiscard]] static bool GetLineIntersection(QPointF a1, QPointF a2, QPointF b1, QPointF b2);

    // Paths, version, time.
    [[nodiscard]] static QString GetExeFolder();
    [[nodiscard]] static QString GetExePath(bool full);
    [[nodiscard]] static QString GetSystemDrive();
    [[nodiscard]] static QString GetFileVersion();
    [[nodiscard]] static QString GetDateString();
    [[nodiscard]] static QString GetTimeStamp();

    // Sounds. The notices PlaySoundFile posts to its window (kMmMciNotify, lParam the sound's id):
    // wParam kSoundStarted once the sound is heard, kSoundPlayedToEnd at its end, kSoundFailed when the
    // device failed on the way.
    static constexpr platform::ui::WPARAM kSoundPlayedToEnd = 1;
    static constexpr platform::ui::WPARAM kSoundFailed = 8;
    static constexpr platform::ui::WPARAM kSoundStarted = 0x100;
    [[nodiscard]] static QString GetSoundDeviceType(const QString& path);
    // Why the file cannot be played as an alarm's sound, a sentence; empty when it can.
    [[nodiscard]] std::string CheckSoundFile(const QString& path);
    SoundId PlaySoundFile(const QString& path, const QString& alias, const platform::ui::WindowHandle& notify);
    void StopSound(SoundId id);
    // Replaces the sound service (tests); null restores the default.
    void SetSoundService(std::shared_ptr<ISoundService> service);

    // Keys and bits.
    [[nodiscard]] static bool IsNumericKey(unsigned vk, int flags);
    // The key code IsNumericKey knows for a Qt key; 0 for keys it has no code for.
    [[nodiscard]] static unsigned VirtualKeyOf(int qtKey);
    [[nodiscard]] static int ToBinaryDigits(int n);
    [[nodiscard]] static int WeekDayToBinaryDigits(int day);

    [[nodiscard]] QColor RoiColor(int index) const;

    COLORREF m_clrTable[20];
    std::atomic<int> m_bUpdateDownloaded{0};

private:
    CUtilManager();

    // A loaded library; closed only when this manager opened it.
    struct Library {
        void* handle = nullptr;
        ~Library() { Free(); }
        bool Free();
    };

    [[nodiscard]] std::shared_ptr<ISoundService> SoundService();

    Library m_hResDLLInst;
    Library m_hLangDLLInst;
    const char* (*m_pLanguageText)(unsigned) = nullptr;
    QString m_resourceRoot;

    mutable qv::Mutex m_soundLock;
    std::shared_ptr<ISoundService> m_sound QV_GUARDED_BY(m_soundLock);
};
