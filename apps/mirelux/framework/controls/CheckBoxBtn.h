// Button (usually a push-like check box) that hands its clicks to one handler of the owning dialog.
#pragma once

#include <QPushButton>

class ICheckBoxBtnHandlerEx {
public:
    virtual ~ICheckBoxBtnHandlerEx() = default;
    virtual void OnCheckBoxClicked(int id) { (void)id; }
};

class CCheckBoxBtn : public QPushButton {
    Q_OBJECT
public:
    explicit CCheckBoxBtn(QWidget* parent = nullptr);

    ICheckBoxBtnHandlerEx* m_pHandler = nullptr;
};
