// A push button showing a colour that drops down a grid of named colours (CColourPopup) and tells
// its parent every step: opened, hot colour, closed, chosen or cancelled.
#pragma once

#include "pages/ColorRef.h"

#include <QPushButton>
#include <QString>

#include <functional>

class CColourPopup;

class CColorButton : public QPushButton {
public:
    // Messages of the popup to its button and of the button to its parent (WM_USER + n).
    static constexpr unsigned kMsgHotChanged = 0x400 + 1001;
    static constexpr unsigned kMsgOpened = 0x400 + 1002;
    static constexpr unsigned kMsgClosed = 0x400 + 1003;
    static constexpr unsigned kMsgChosen = 0x400 + 1004;
    static constexpr unsigned kMsgCancelled = 0x400 + 1005;

    explicit CColorButton(QWidget* parent = nullptr);

    // The button's control id: its object name as a number.
    int ControlId() const;
    // From the popup: a hot cell, a choice or a cancel, each with its colour.
    void OnPopupMessage(unsigned msg, COLORREF colour);
    CColourPopup* Popup() const { return m_popup; }

    // The parent's handler: (message, colour, control id), called synchronously.
    std::function<void(unsigned, COLORREF, int)> onMessage;

    COLORREF m_clrCurrent = CLR_DEFAULT;
    COLORREF m_clrAutomatic;
    QString m_strAutomaticText = QStringLiteral("Automatic");
    QString m_strMoreColorsText = QStringLiteral("More Colors...");
    bool m_bPopupOpen = false;
    bool m_bTrackHover = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnClicked();
    void Notify(unsigned msg, COLORREF colour);

    CColourPopup* m_popup = nullptr;
};
