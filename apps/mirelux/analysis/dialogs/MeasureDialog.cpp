/*
 * Swallows Enter and Esc before QDialog can turn them into accept or reject.
 */
#include "analysis/dialogs/MeasureDialog.h"

#include <QKeyEvent>

void CMeasureDialog::keyPressEvent(QKeyEvent* ev) {
    if (ev->key() == Qt::Key_Return || ev->key() == Qt::Key_Enter || ev->key() == Qt::Key_Escape) {
        ev->accept();
        return;
    }
    QDialog::keyPressEvent(ev);
}
