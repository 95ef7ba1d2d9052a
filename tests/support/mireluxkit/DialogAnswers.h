// What a user answers in the dialogs a screen opens: its message boxes, and the file dialogs it
// opens window-modal.
#pragma once

#include "framework/msgbox/MSGBox.h"
#include "qttestkit/PumpUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <filesystem>
#include <vector>

namespace qvtest {

// Answers the program's message boxes as they come up (each runs its own event loop) with the
// button a test chose, and keeps what they said.
class BoxAnswerer {
public:
    explicit BoxAnswerer(int button = IDOK) : answer(button) {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<CMSGBox*>(w); box && box->isVisible()) {
                    texts.push_back(box->windowTitle() + QLatin1Char('|') + box->ContentsAsText());
                    lastShot = box->grab().toImage();
                    box->OnCommand(answer);
                }
        });
        m_timer.start();
    }
    int answer;
    std::vector<QString> texts; // "caption|contents" of each box answered
    QImage lastShot;            // the last box as it was shown

private:
    QTimer m_timer;
};

// Waits for the visible file dialog of `owner`, checks that it shows `folder`, puts the file's name
// into its name box and clicks its Save (or Open) button; false when no dialog came, it showed
// another folder or it stayed open.
inline bool ChooseInFileDialog(QWidget* owner, const std::filesystem::path& folder, const QString& name) {
    using namespace std::chrono_literals;
    QFileDialog* dlg = nullptr;
    PumpUntil(
        [&] {
            for (QFileDialog* d : owner->findChildren<QFileDialog*>())
                if (d->isVisible())
                    dlg = d;
            return dlg != nullptr;
        },
        10s);
    auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit || std::filesystem::path(dlg->directory().absolutePath().toStdString()) != folder)
        return false;
    // The name goes into the name box whole: typed key by key, the box's completion selects rows of
    // the folder's list on the way, and a selected row wins over the typed name.
    dlg->selectFile(name); // clears the list's selection
    edit->setText(name);
    // The dialog's Save (or Open) button.
    auto* box = dlg->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QPushButton* accept = nullptr;
    for (QAbstractButton* b : box ? box->buttons() : QList<QAbstractButton*>{})
        if (box->buttonRole(b) == QDialogButtonBox::AcceptRole)
            accept = qobject_cast<QPushButton*>(b);
    if (!accept)
        return false;
    accept->click();
    return PumpUntil([&] { return !dlg->isVisible(); }, 10s);
}

} // namespace qvtest
