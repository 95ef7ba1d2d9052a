// The look the alarm wizard's schedule and action pages share: image check boxes drawn with the
// resource library's box images, and the theme-tinted fill of their groups.
#pragma once

#include <QString>
#include <QWidget>

class CBCGPGroupEx;
class CStaticEx;
class QAbstractButton;
class QPushButton;
class QWidget;

// Gives the button the box images (unchecked 5120, checked 5118; 5121 and 5119 in a dark theme),
// scaled to the screen's DPI, sizes its icon to them and sets the initial state. Whether the box is
// checked is read from the button itself.
void SetImageCheck(QAbstractButton* button, bool checked);

// A flat checkable button with a caption, ready for SetImageCheck; `id` becomes its object name.
[[nodiscard]] QPushButton* NewImageCheckButton(QWidget* parent, const char* id, const QString& caption);

// The group is filled with the theme's dialog background, each 8-bit channel lowered by `lightBy`
// (`darkBy` in a dark theme) modulo 256, and framed in the theme's border colour.
void TintWizardGroup(CBCGPGroupEx* group, int lightBy, int darkBy);

// A control of the page with its id as the object name.
template <class W>
[[nodiscard]] W* NewWizardControl(QWidget* parent, const char* id) {
    auto* w = new W(parent);
    w->setObjectName(QString::fromLatin1(id));
    return w;
}
// A label with its text set as the dialog template sets it.
[[nodiscard]] CStaticEx* NewWizardLabel(QWidget* parent, const char* id, const QString& text);
// A group captioned with a language text.
[[nodiscard]] CBCGPGroupEx* NewWizardGroup(QWidget* parent, const char* id, unsigned textId);
