// Combo box that hands the user's selection changes to one handler of the owning dialog.
#pragma once

#include <QComboBox>

class IComboHandlerEx {
public:
    virtual ~IComboHandlerEx() = default;
    virtual void OnComboSelChange(int id, int index) { (void)id, (void)index; }
};

class CBCGPComboBoxEx : public QComboBox {
    Q_OBJECT
public:
    explicit CBCGPComboBoxEx(QWidget* parent = nullptr);

    IComboHandlerEx* m_pHandler = nullptr;
};
