// Modeless warning or error box that the free-space watch asks the main frame to show.
#pragma once

#include "framework/msgbox/MsgBoxInfo.h"
#include "platform/ui/Message.h"

#include <QDialog>
#include <QFont>
#include <QIcon>

#include <memory>

class QLabel;
class QPushButton;

class CMessageBoxDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kIconWarning = 32515;
    static constexpr int kIconError = 32513;

    // Takes the record; `frame` is told when the box has closed. The box deletes itself on close.
    CMessageBoxDlg(std::unique_ptr<_msgbox_info_> info, platform::ui::WindowHandle frame);
    ~CMessageBoxDlg() override;

    [[nodiscard]] int Type() const { return m_pInfo->type; }
    [[nodiscard]] int IconKind() const { return m_nIconKind; }
    [[nodiscard]] QLabel* CaptionLabel() const { return m_wndCaption; }
    [[nodiscard]] QLabel* TextLabel() const { return m_wndText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void OnInitDialog();
    // The texts wrapped within the box's width and the box made tall enough for them.
    static QString WrappingText(const QString& text, const QFont& font, int width);
    void FitToTexts();

    std::unique_ptr<_msgbox_info_> m_pInfo;
    platform::ui::WindowHandle m_hFrame;
    QLabel* m_wndCaption = nullptr;
    QLabel* m_wndText = nullptr;
    QPushButton* m_wndClose = nullptr;
    int m_nIconKind = 0;
    QIcon m_imgIcon;
    QSize m_sizeIcon;
    QFont m_fontCaption;
    QFont m_fontText;
};
