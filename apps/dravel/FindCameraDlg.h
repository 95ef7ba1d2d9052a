// Stand-in of the camera finder: answers Cancel until the finder itself replaces it.
#pragma once

#include "pages/PageKit.h"

#include <QString>

class QWidget;

class CFindCameraDlg {
public:
    explicit CFindCameraDlg(QWidget* parent = nullptr) : m_parent(parent) {}
    // pagekit::IDOK with the chosen address in AddressText(), else IDCANCEL.
    int DoModal() { return pagekit::IDCANCEL; }
    QString AddressText() const { return m_strAddress; }

private:
    QWidget* m_parent;
    QString m_strAddress;
};
