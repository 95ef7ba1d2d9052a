/*
 * Runs the pages' dialogs and moves values between input controls and the variables behind them.
 * Boxes go through Ui(), which returns the service installed with SetUi() or else the built-in
 * one. A number is read with DdxInt() or DdxFloat() and its range then checked with the matching
 * Ddv function; these report a bad entry through Fail(). For camera settings, AwaitAnswers()
 * registers a callback with the host, and TellAnswers() turns the answer into a box. The installed
 * service and the folder last chosen in a file dialog are kept between calls.
 */
#include "pages/PageKit.h"

#include "PageHost.h"

#include "platform/ui/FileDialogColumns.h"
#include "platform/ui/TextRoom.h"

#include <QColorDialog>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace pagekit {
namespace {

UiService g_defaultUi;
// Null means the default service. The pointer is kept without ownership, so an installed service
// has to live until SetUi() is called again.
UiService* g_ui = nullptr;

// The box comes first because it takes the focus while open; afterwards the whole entry is
// selected so that typing replaces it. A null edit gives a box without an owner.
void Fail(QLineEdit* edit, const QString& text) {
    Box(edit ? edit->window() : nullptr, text, kProgramCaption, BoxIcon::Warning);
    if (edit) {
        edit->setFocus();
        edit->selectAll();
    }
}

} // namespace

int UiService::MessageBox(QWidget* parent, const QString& text, const QString& caption, BoxButtons buttons,
                          BoxIcon icon) {
    QMessageBox box(ModalOwner(parent));
    box.setWindowTitle(caption);
    box.setText(text);
    platform::ui::GiveCaptionRoom(box);
    switch (icon) {
    case BoxIcon::Information: box.setIcon(QMessageBox::Information); break;
    case BoxIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case BoxIcon::Error:
    case BoxIcon::Stop: box.setIcon(QMessageBox::Critical); break;
    case BoxIcon::Question: box.setIcon(QMessageBox::Question); break;
    case BoxIcon::None: break;
    }
    switch (buttons) {
    case BoxButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case BoxButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case BoxButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // Callers get BoxResult numbers instead of Qt's; anything but Ok, Yes or No, Cancel included,
    // comes back as IDCANCEL.
    switch (box.exec()) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: return IDCANCEL;
    }
}

namespace {

// The program's file dialogs, opened wide enough for their columns within the screen.
QString RunFileDialog(QWidget* parent, const QString& caption, const QString& fileName, const QString& filter,
                      bool save) {
    QFileDialog dialog(ModalOwner(parent), caption, fileName, filter);
    // A name without a folder: the dialog opens in the folder of the file last chosen, or, when that
    // folder has gone since (or none was chosen yet), in the working folder, never in a folder that no
    // longer exists.
    static QString lastFolder;
    // For example "a.txt" has the path "." and gets the remembered folder, while "/data/a.txt"
    // keeps its own. Open and save dialogs share the one remembered folder.
    if (fileName.isEmpty() || QFileInfo(fileName).path() == QStringLiteral("."))
        dialog.setDirectory(!lastFolder.isEmpty() && QFileInfo(lastFolder).isDir() ? lastFolder : QDir::currentPath());
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    platform::ui::FitFileDialogColumns(dialog, QString(), QStringLiteral("udf File"));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // value(0) yields an empty string for an empty list, where indexing would be out of range. A
    // cancelled dialog has already returned without touching lastFolder.
    QString chosen = dialog.selectedFiles().value(0);
    if (!chosen.isEmpty())
        lastFolder = QFileInfo(chosen).absolutePath();
    return chosen;
}

} // namespace

QString UiService::OpenFileName(QWidget* parent, const QString& caption, const QString& filter) {
    return RunFileDialog(parent, caption, QString(), filter, false);
}

QString UiService::SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                const QString& filter) {
    return RunFileDialog(parent, caption, fileName, filter, true);
}

std::optional<QColor> UiService::PickColour(QWidget* parent, const QColor& initial) {
    const QColor c = QColorDialog::getColor(initial, ModalOwner(parent));
    if (!c.isValid())
        return std::nullopt;
    return c;
}

bool UiService::OpenUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

UiService& Ui() {
    return g_ui ? *g_ui : g_defaultUi;
}

void SetUi(UiService* service) {
    g_ui = service;
}

QWidget* ModalOwner(QWidget* widget) {
    QWidget* owner = widget ? widget->window() : nullptr;
    // From a sub-dialog placed on a page, window() gives the sub-dialog itself; its parent, the
    // page, is no window, so the loop moves up to the window containing the page. A dialog whose
    // parent is a window is the owner at once.
    while (owner && owner->parentWidget() && !owner->parentWidget()->isWindow())
        owner = owner->parentWidget()->window();
    return owner;
}

QString RefusalText(std::uint16_t reason) {
    if (reason == 1)
        return QStringLiteral("This function not supported within a connected camera.");
    return QStringLiteral("The camera refused the setting (reason %1).").arg(reason);
}

void AwaitAnswers(QWidget* page, IDravelPageHost& host, bool sent, std::function<void(SettingAnswer)> tell) {
    // The old wait is replaced before tell runs, because tell may open a modal box, which keeps
    // processing events while it is open.
    if (!sent) {
        // The wait ends here: what did go is not told.
        host.AwaitAnswers(page, [](SettingAnswer) {});
        tell(SettingAnswer{SettingAnswer::Kind::NotSent, 0});
        return;
    }
    host.AwaitAnswers(page, std::move(tell));
}

void TellAnswers(QWidget* page, IDravelPageHost& host, bool sent, const QString& done) {
    // Page and text are captured by value since the answer may arrive after this call has
    // returned.
    AwaitAnswers(page, host, sent, [page, done](SettingAnswer answer) {
        const QString warning = QStringLiteral("Warning Message");
        switch (answer.kind) {
        case SettingAnswer::Kind::Taken: Box(page, done, QStringLiteral("Information")); break;
        case SettingAnswer::Kind::Refused: Box(page, RefusalText(answer.reason), warning, BoxIcon::Warning); break;
        case SettingAnswer::Kind::Silent:
            Box(page, QStringLiteral("The camera did not answer the setting; it may not have taken it."), warning,
                BoxIcon::Warning);
            break;
        case SettingAnswer::Kind::NotSent:
            Box(page, QStringLiteral("Failed to send the setting to the camera!"), warning, BoxIcon::Warning);
            break;
        case SettingAnswer::Kind::Lost: break;
        }
    });
}

int Box(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon, BoxButtons buttons) {
    return Ui().MessageBox(parent, text, caption, buttons, icon);
}

void DdxRadio(bool save, std::span<QRadioButton* const> group, int& index) {
    if (save) {
        // -1 reports that no button is checked. Null entries are skipped but still count: with {A,
        // null, C} and C checked, index becomes 2.
        index = -1;
        for (std::size_t i = 0; i < group.size(); ++i)
            if (group[i] && group[i]->isChecked()) {
                index = static_cast<int>(i);
                break;
            }
        return;
    }
    // An index outside the group clears every button, which an exclusive group would refuse.
    for (std::size_t i = 0; i < group.size(); ++i) {
        if (!group[i])
            continue;
        const bool exclusive = group[i]->autoExclusive();
        group[i]->setAutoExclusive(false);
        group[i]->setChecked(static_cast<int>(i) == index);
        group[i]->setAutoExclusive(exclusive);
    }
}

bool DdxInt(bool save, QLineEdit* edit, int& value) {
    if (!save) {
        edit->setText(QString::number(value));
        return true;
    }
    // Trimming matters at the end of the text: strtol skips leading blanks but would stop at a
    // trailing one, and the check below would refuse the entry.
    const QByteArray text = edit->text().trimmed().toLatin1();
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.constData(), &end, 10);
    // An empty text needs its own test, as strtol returns 0 for it with end at the terminator.
    // "12a" stops at the a; 3000000000 is caught by the int limits where long has 64 bits and by
    // ERANGE where it has 32.
    if (text.isEmpty() || *end != '\0' || errno == ERANGE || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max()) {
        Fail(edit, QStringLiteral("Please enter an integer."));
        return false;
    }
    value = static_cast<int>(v);
    return true;
}

bool DdxFloat(bool save, QLineEdit* edit, float& value) {
    if (!save) {
        edit->setText(FormatFloat(value));
        return true;
    }
    const QByteArray text = edit->text().trimmed().toLatin1();
    char* end = nullptr;
    const double v = std::strtod(text.constData(), &end);
    // strtod also accepts "nan" and "inf" and turns 1e999 into infinity, all refused by isfinite;
    // 1e39 is finite as a double but too large for a float.
    if (text.isEmpty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > std::numeric_limits<float>::max()) {
        Fail(edit, QStringLiteral("Please enter a number."));
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

// Both bounds are allowed values. The check changes nothing: after DdxInt() the variable already
// holds the number that is refused here.
bool DdvMinMaxInt(QLineEdit* edit, int value, int minimum, int maximum) {
    if (value >= minimum && value <= maximum)
        return true;
    Fail(edit, QString::asprintf("Please enter an integer between %d and %d.", minimum, maximum));
    return false;
}

bool DdvMinMaxFloat(QLineEdit* edit, float value, float minimum, float maximum) {
    // NaN fails both comparisons and is therefore refused.
    if (value >= minimum && value <= maximum)
        return true;
    Fail(edit,
         QStringLiteral("Please enter a number between %1 and %2.").arg(FormatFloat(minimum), FormatFloat(maximum)));
    return false;
}

QString FormatFloat(double value) {
    // Six significant digits hide the noise of a widened float: 0.1f becomes 0.1, and 1234567
    // becomes 1.23457e+06, a form DdxFloat() can read.
    return QString::asprintf("%.*g", 6, value);
}

std::string Utf8ToAnsi(const std::string& text) {
    return text;
}

} // namespace pagekit
