// Push button of the message box; the focused button takes the default look.
#pragma once

#include <QPushButton>

class CMSGBox;

class CButtonMBEx : public QPushButton {
    Q_OBJECT
public:
    CButtonMBEx(int id, const QString& text, CMSGBox* box);

    [[nodiscard]] int Id() const { return m_nId; }
    [[nodiscard]] bool IsDefault() const { return m_bDefault; }
    void SetDefault(bool on);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    CMSGBox* m_pBox;
    int m_nId;
    bool m_bDefault = false;
};
