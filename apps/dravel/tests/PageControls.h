// Drives a page's controls by their ids as a user would: find, choose, type, click; keeps pictures of
// what the tests show.
#pragma once

#include "qttestkit/TextFit.h"
#include "testkit/ExeDir.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

namespace dravel_test {

template <class T>
T* In(QWidget& page, const char* id) {
    T* w = page.findChild<T*>(QString::fromLatin1(id));
    EXPECT_NE(nullptr, w) << id;
    return w;
}

inline void Click(QWidget& page, const char* id) {
    In<QAbstractButton>(page, id)->click();
}

// Selects an item as the user does (the list's "activated").
inline void Choose(QWidget& page, const char* id, int index) {
    auto* list = In<QComboBox>(page, id);
    list->setCurrentIndex(index);
    emit list->activated(index);
}

// Types a text and leaves the field.
inline void Type(QWidget& page, const char* id, const QString& text) {
    auto* edit = In<QLineEdit>(page, id);
    edit->setText(text);
    emit edit->editingFinished();
}

// Keeps a picture of the widget beside the tests (screenshots/<name>.png).
inline void SaveShot(QWidget& w, const QString& name) {
    const QString dir = QString::fromStdString((qvtest::ExeDir().parent_path() / "screenshots").string());
    QDir().mkpath(dir);
    w.grab().save(dir + QStringLiteral("/") + name + QStringLiteral(".png"));
}

// Checks that a shown window's texts show whole and keeps its picture (screenshots/textfit_<name>.png).
inline void ExpectTextsWhole(QWidget& window, const QString& name) {
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.CheckWindow(&window);
    EXPECT_TRUE(fit.Faults().empty()) << name.toStdString() << "\n" << fit.Report();
    SaveShot(window, QStringLiteral("textfit_") + name);
}

// Checks that the labels and buttons of a shown window with these texts (a '\n' where the text has one)
// keep a few pixels beside their text, and that each text is there.
inline void ExpectRoomBeside(QWidget& window, const QStringList& texts) {
    QCoreApplication::processEvents();
    qvtest::TextFitChecker fit;
    fit.SetMargin(8);
    QStringList found;
    for (QWidget* w : window.findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(w))
            text = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            text = button->text();
        if (!w->isVisible() || !texts.contains(text))
            continue;
        found << text;
        fit.CheckControl(&window, w);
    }
    for (const QString& text : texts)
        EXPECT_TRUE(found.contains(text)) << text.toStdString();
    EXPECT_TRUE(fit.Faults().empty()) << fit.Report();
}

} // namespace dravel_test
