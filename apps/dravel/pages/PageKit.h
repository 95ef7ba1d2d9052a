// What every Dravel page and dialog shares: bound-control exchange with the framework's validation
// texts, one replaceable service for message boxes, file and colour dialogs and web addresses, and
// the text conversion of the unit labels.
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

class IDravelPageHost;
struct SettingAnswer;
class QLineEdit;
class QRadioButton;
class QWidget;

namespace pagekit {

// Results of a message box, with the framework's numbers.
enum BoxResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };
enum class BoxButtons { Ok, OkCancel, YesNo };
enum class BoxIcon { None, Information, Warning, Error, Question, Stop };

// Everything that asks the user or leaves the program. Tests install their own (answers and records).
class UiService {
public:
    virtual ~UiService() = default;
    virtual int MessageBox(QWidget* parent, const QString& text, const QString& caption, BoxButtons buttons,
                           BoxIcon icon);
    // Empty when cancelled.
    virtual QString OpenFileName(QWidget* parent, const QString& caption, const QString& filter);
    // fileName: the name the dialog offers.
    virtual QString SaveFileName(QWidget* parent, const QString& caption, const QString& fileName,
                                 const QString& filter);
    virtual std::optional<QColor> PickColour(QWidget* parent, const QColor& initial);
    // Opens the address with the desktop's handler; false when it could not.
    virtual bool OpenUrl(const QUrl& url);
};

UiService& Ui();
// Installs a service (not owned); nullptr restores the default one.
void SetUi(UiService* service);

// The window that owns a modal window opened from `widget`: its window, or when that window belongs
// to an ordinary widget (a page's sub-dialog), the window further up. A window owned by an ordinary
// widget is greyed with it, and the connection greys the pages: a modal window there would block
// the program while taking no input.
QWidget* ModalOwner(QWidget* widget);

// Shorthand for the common box: text, caption, OK, icon.
// What the user is told of a setting the camera refused with this reason word.
QString RefusalText(std::uint16_t reason);
// Hands `tell` what became of what a page sent since host.BeginAnswers() (GUI thread, once); `sent`
// false (a send failed) ends the wait and is told at once as not sent.
void AwaitAnswers(QWidget* page, IDravelPageHost& host, bool sent, std::function<void(SettingAnswer)> tell);
// Tells the user what became of the settings a page sent since host.BeginAnswers(): `done` once the
// camera took them all, its reason when it refused one, that it did not answer; `sent` false (a send
// failed) is told at once. A connection that ended first is told by the dialog's own box.
void TellAnswers(QWidget* page, IDravelPageHost& host, bool sent, const QString& done);

int Box(QWidget* parent, const QString& text, const QString& caption, BoxIcon icon = BoxIcon::None,
        BoxButtons buttons = BoxButtons::Ok);

// Caption of the validation boxes.
inline const QString kProgramCaption = QStringLiteral("Dravel");

// Bound-control exchange: save = true reads the controls into the member, false writes the member
// into the controls. Each returns false (after the box, with the focus on the control) when a
// read fails; the member then keeps its value.
void DdxRadio(bool save, std::span<QRadioButton* const> group, int& index);
bool DdxInt(bool save, QLineEdit* edit, int& value);
bool DdxFloat(bool save, QLineEdit* edit, float& value);
bool DdvMinMaxInt(QLineEdit* edit, int value, int minimum, int maximum);
bool DdvMinMaxFloat(QLineEdit* edit, float value, float minimum, float maximum);

// A float as the framework shows it: "%.*g" with 6 digits.
QString FormatFloat(double value);

// UTF-8 text for the camera labels; the program speaks UTF-8 throughout, so this is the identity.
std::string Utf8ToAnsi(const std::string& text);

} // namespace pagekit
