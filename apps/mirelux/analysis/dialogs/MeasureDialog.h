// Base of the measurement dialogs of a screen: Enter and Esc neither confirm nor cancel.
#pragma once

#include <QDialog>

class CMeasureDialog : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void keyPressEvent(QKeyEvent* ev) override;
};
