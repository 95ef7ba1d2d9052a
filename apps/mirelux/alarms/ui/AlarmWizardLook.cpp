/*
 * Creates controls for the wizard's pages and colours them from the theme. An image check box
 * takes two steps: NewImageCheckButton sets the flat style, then SetImageCheck adds caption
 * colours and icon. SetImageCheck and TintWizardGroup read the palette of the widget's window, so
 * the widget must already sit in that window. They take the colours once, at the call.
 */
#include "alarms/ui/AlarmWizardLook.h"

#include "framework/controls/BCGPGroupEx.h"
#include "framework/controls/StaticEx.h"
#include "framework/util/UtilManager.h"

#include <QIcon>
#include <QPixmap>
#include <QPushButton>

#include <cmath>

void SetImageCheck(QAbstractButton* button, bool checked) {
    const CUtilManager& util = CUtilManager::GetInstance();
    // The theme is the window's: a page's own background is its tiled image.
    const QPalette& theme = button->window()->palette();
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light.
    const bool dark = theme.color(QPalette::Window).lightness() < 128;
    // The caption in the theme's text colours (the button draws no face of its own).
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral(" QPushButton { color: %1; } QPushButton:disabled { color: %2; }")
                              .arg(theme.color(QPalette::WindowText).name(),
                                   theme.color(QPalette::Disabled, QPalette::WindowText).name()));
    const QImage off = util.D2DGetBitmapFromPNG(dark ? 5121u : 5120u);
    const QImage on = util.D2DGetBitmapFromPNG(dark ? 5119u : 5118u);
    // Must precede setChecked, which has no effect on a button that isn't checkable.
    button->setCheckable(true);
    // If either image is missing the button gets no new icon, but its state is still set.
    if (!off.isNull() && !on.isNull()) {
        // 96 DPI is scale 1: at 144 DPI a 13 pixel image becomes 19.5, rounded to 20.
        const double scale = button->logicalDpiX() / 96.0;
        const QSize size(int(std::lround(off.width() * scale)), int(std::lround(off.height() * scale)));
        QIcon icon;
        icon.addPixmap(QPixmap::fromImage(off.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                       QIcon::Normal, QIcon::Off);
        icon.addPixmap(QPixmap::fromImage(on.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
                       QIcon::Normal, QIcon::On);
        button->setIcon(icon);
        button->setIconSize(size);
    }
    // A change of state emits toggled, so slots connected earlier run here.
    button->setChecked(checked);
}

QPushButton* NewImageCheckButton(QWidget* parent, const char* id, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(id));
    button->setCheckable(true);
    // Only the box image and the caption: no push-button frame, not even while checked.
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; padding: 0px; }"));
    return button;
}

void TintWizardGroup(CBCGPGroupEx* group, int lightBy, int darkBy) {
    const QPalette& pal = group->window()->palette();
    const QColor back = pal.color(QPalette::Window);
    // The caption tab is filled with the theme's background, not the page's tiled image.
    QPalette own = group->palette();
    own.setColor(QPalette::Window, back);
    group->setPalette(own);
    const int by = back.lightness() < 128 ? darkBy : lightBy;
    // The mask wraps a negative result: 240 lowered by 10 is 230, but 5 lowered by 10 is 251.
    const auto lower = [by](int channel) { return COLORREF((channel - by) & 0xFF); };
    // Red goes in the low byte: channels 0x10, 0x20 and 0x30 give 0x302010.
    group->m_clrBox = lower(back.red()) | (lower(back.green()) << 8) | (lower(back.blue()) << 16);
    const QColor border = pal.color(QPalette::Mid);
    group->m_clrBorder = COLORREF(border.red()) | (COLORREF(border.green()) << 8) | (COLORREF(border.blue()) << 16);
}

CStaticEx* NewWizardLabel(QWidget* parent, const char* id, const QString& text) {
    auto* label = NewWizardControl<CStaticEx>(parent, id);
    label->SetWindowText(text);
    return label;
}

// The group comes untinted; TintWizardGroup is a separate call.
CBCGPGroupEx* NewWizardGroup(QWidget* parent, const char* id, unsigned textId) {
    auto* group = NewWizardControl<CBCGPGroupEx>(parent, id);
    group->setTitle(CUtilManager::GetInstance().LoadLangString(textId));
    return group;
}
