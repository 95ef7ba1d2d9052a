/*
 * Shows one record from the main frame as a red caption and text beside a style icon, in a box of
 * fixed width whose height follows its texts. The constructor places the labels and the button,
 * then OnInitDialog chooses icon and fonts by the record's type and hands the texts to FitToTexts
 * for wrapping and final layout. Closing posts the record's type back to the frame, after which
 * the box deletes itself.
 */
#include "framework/mainframe/MessageBoxDlg.h"

#include "common/DebugTrace.h"
#include "framework/util/UtilManager.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace {

// The same number as CMainFrame::kMsgShowWarningMsgBox; the two must stay equal, or the frame will
// not hear of the close.
constexpr unsigned kMsgShowWarningBox = platform::ui::kWmUser + 54;
constexpr int kWidth = 600;
constexpr int kHeight = 230;

} // namespace

CMessageBoxDlg::CMessageBoxDlg(std::unique_ptr<_msgbox_info_> info, platform::ui::WindowHandle frame)
    : QDialog(nullptr), m_pInfo(std::move(info)), m_hFrame(std::move(frame)) {
    setObjectName(QStringLiteral("5138"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(kWidth, kHeight);

    m_wndCaption = new QLabel(this);
    m_wndCaption->setObjectName(QStringLiteral("5023"));
    m_wndCaption->setGeometry(90, 25, kWidth - 110, 40);
    m_wndText = new QLabel(this);
    m_wndText->setObjectName(QStringLiteral("5024"));
    m_wndText->setGeometry(90, 75, kWidth - 110, 100);
    m_wndText->setWordWrap(true);
    m_wndText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_wndClose = new QPushButton(QStringLiteral("OK"), this);
    m_wndClose->setObjectName(QStringLiteral("5010"));
    m_wndClose->setGeometry(kWidth - 110, kHeight - 42, 90, 28);
    // The close is queued, so it runs from the event loop after the button's click handling has
    // returned, because closing schedules the box's deletion.
    connect(m_wndClose, &QPushButton::clicked, this,
            [this] { QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection); });
    OnInitDialog();
}

CMessageBoxDlg::~CMessageBoxDlg() {
    DebugTrace("[ %s ] Start.", "CMessageBoxDlg::PostNcDestroy");
    DebugTrace("[ %s ] End.", "CMessageBoxDlg::PostNcDestroy");
}

void CMessageBoxDlg::OnInitDialog() {
    const QImage programIcon = CUtilManager::GetInstance().GetIconImage(128);
    if (!programIcon.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(programIcon)));
    setWindowTitle(QStringLiteral("Mirelux"));

    m_fontCaption = QFont(QStringLiteral("Arial"));
    m_fontCaption.setPixelSize(30);
    m_fontCaption.setWeight(QFont::Bold);
    m_fontCaption.setStyleHint(QFont::SansSerif);
    m_fontText = QFont(QStringLiteral("Arial"));
    m_fontText.setPixelSize(20);
    m_fontText.setWeight(QFont::Normal);
    m_fontText.setStyleHint(QFont::SansSerif);

    // Other types get no icon: m_nIconKind stays 0, m_imgIcon stays null and paintEvent draws
    // nothing over the dialog.
    if (m_pInfo->type == 48) {
        m_nIconKind = kIconWarning;
        m_imgIcon = style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this);
    } else if (m_pInfo->type == 16) {
        m_nIconKind = kIconError;
        m_imgIcon = style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this);
        // The caption drops from y 25 to 40. FitToTexts reads this position, so a one-line error
        // text starts at 40 + 40 + 10 = 90 instead of 75.
        m_wndCaption->move(m_wndCaption->pos() + QPoint(0, 15));
    }
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    m_sizeIcon = QSize(iconSize, iconSize);

    for (QLabel* label : {m_wndCaption, m_wndText}) {
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, QColor(255, 0, 0));
        label->setPalette(pal);
    }
    m_wndCaption->setFont(m_fontCaption);
    m_wndCaption->setText(m_pInfo->caption);
    m_wndText->setFont(m_fontText);
    m_wndText->setText(m_pInfo->text);
    FitToTexts();
}

QString CMessageBoxDlg::WrappingText(const QString& text, const QFont& font, int width) {
    // A word wider than the line (a long drive name) gets a break chance (a zero-width space) after each
    // character, so that it is broken where the line ends rather than run past the edge.
    const QFontMetrics fm(font);
    QString out;
    const QStringList words = text.split(QLatin1Char(' '));
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        const QString& word = words[i];
        if (fm.horizontalAdvance(word) <= width) {
            out += word;
            continue;
        }
        // The break chances stay in the label's text(), so a comparison with the record's text
        // must first remove U+200B.
        for (const QChar c : word) {
            out += c;
            out += QChar(0x200B);
        }
    }
    return out;
}

// Needs the fonts and texts already set on the labels, since it measures with label->font() and
// rewrites label->text().
void CMessageBoxDlg::FitToTexts() {
    // Each text as tall as its lines, the text below the caption, the box grown to hold both whole.
    const int width = kWidth - 110;
    for (QLabel* label : {m_wndCaption, m_wndText}) {
        label->setWordWrap(true);
        label->setText(WrappingText(label->text(), label->font(), width));
    }
    const int captionHeight = std::max(40, m_wndCaption->heightForWidth(width));
    m_wndCaption->resize(width, captionHeight);
    const int textTop = std::max(75, m_wndCaption->y() + captionHeight + 10);
    const int textHeight = std::max(100, m_wndText->heightForWidth(width));
    m_wndText->setGeometry(90, textTop, width, textHeight);
    // The 55 px below the text hold the button, whose top is 42 px above the bottom edge, leaving
    // a gap of 13 px. At the minimum sizes 75 + 100 + 55 gives exactly kHeight, 230.
    const int height = std::max(kHeight, textTop + textHeight + 55);
    setFixedSize(kWidth, height);
    m_wndClose->move(kWidth - 110, height - 42);
}

void CMessageBoxDlg::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (m_imgIcon.isNull())
        return;
    QPainter painter(this);
    m_imgIcon.paint(&painter, QRect(QPoint(20, 35), m_sizeIcon));
}

// Sends only the type number, not a pointer, so the message stays valid after the box is gone.
void CMessageBoxDlg::closeEvent(QCloseEvent* event) {
    DebugTrace("[ %s ] Start.", "CMessageBoxDlg::OnClose");
    platform::ui::PostMessage(m_hFrame, kMsgShowWarningBox, platform::ui::WPARAM(m_pInfo->type), 0);
    event->accept();
    DebugTrace("[ %s ] End.", "CMessageBoxDlg::OnClose");
}
