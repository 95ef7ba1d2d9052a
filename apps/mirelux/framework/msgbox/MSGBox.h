// The program's own modal message box: same arguments and results as the system's box.
#pragma once

#include <QDialog>
#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class CButtonMBEx;
class QCheckBox;

// Box styles and results (the system's values).
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_CANCELTRYCONTINUE = 0x6;
inline constexpr unsigned MB_TYPEMASK = 0xF;
inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_USERICON = 0x80;
inline constexpr unsigned MB_ICONMASK = 0xF0;
inline constexpr unsigned MB_DEFBUTTON1 = 0x000;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFBUTTON4 = 0x300;
inline constexpr unsigned MB_DEFMASK = 0xF00;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_HELP = 0x4000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr unsigned MB_RIGHT = 0x80000;
inline constexpr unsigned MB_RTLREADING = 0x100000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;
inline constexpr int IDHELP = 9;
inline constexpr int IDTRYAGAIN = 10;
inline constexpr int IDCONTINUE = 11;

// Standard icon ids the box shows.
inline constexpr int IDI_HAND = 32513;
inline constexpr int IDI_QUESTION = 32514;
inline constexpr int IDI_EXCLAMATION = 32515;
inline constexpr int IDI_ASTERISK = 32516;

inline constexpr unsigned DC_HASDEFID = 0x534B;

// Parameters of one box; MSGBox fills the defaults.
struct _msgbox_params_ {
    QWidget* hwndOwner = nullptr;
    QString lpszText;
    QString lpszCaption;
    unsigned dwStyle = 0;
    QIcon lpszIcon; // with MB_USERICON
    unsigned dwContextHelpId = 0;
    std::function<void(unsigned contextHelpId)> lpfnMsgBoxCallback;
    bool bNativeControls = false;
    bool bNativeCaption = false;
    bool bButtonBand = true;
    bool bShowCheckBox = false;
    bool bChecked = false;
    bool bCheckSeparator = false;
    QString strCheckBoxText;
    int* pCheckBoxResult = nullptr;
    QFont* pTextFont = nullptr;
    QFont* pButtonFont = nullptr;
    QString strInstruction;
    bool bExtraButtons = false;
    int nExtraButtonIds[4] = {0, 0, 0, 0};
    QString strExtraButtonTexts[4];
    int nCentre = 1; // 0 none, 1 on the owner's main window, 2 on the owner
    bool bWordBreak = true;
    bool bExpandTabs = true;
    QWidget* pParent = nullptr;
};

// Modal box on the GUI thread; the id of the button that ended it, or -1 without an application.
// Called from any other thread, the box is posted to the GUI thread and 0 comes back at once: a worker
// never waits for the user.
int MSGBox(QWidget* owner, const QString& text, const QString& caption, unsigned style);
int MSGBoxIndirect(const _msgbox_params_& params);

// The box shown by the GUI thread's event loop, from any thread. A worker that needs the answer hands
// the rest of its step to `done`, which runs on the GUI thread with the button id and the check box's
// state. The box keeps copies of the fonts; pCheckBoxResult is not written (`done` gets the state), and
// an owner deleted before the box shows leaves it without owner.
using MSGBoxDone = std::function<void(int id, bool checked)>;
void PostMSGBox(_msgbox_params_ params, MSGBoxDone done = {});

class CMSGBox : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCheckBoxId = 0xFFF0;

    explicit CMSGBox(const _msgbox_params_& params);
    ~CMSGBox() override;

    // DM_GETDEFID / DM_SETDEFID.
    [[nodiscard]] unsigned GetDefID() const;
    void SetDefID(int id);

    // A command from a button, Escape or the close box.
    void OnCommand(int id);

    // The box as text, the way Ctrl+C copies it.
    [[nodiscard]] QString ContentsAsText() const;

    [[nodiscard]] unsigned Style() const { return m_nStyle; }
    [[nodiscard]] int IconId() const { return m_nIconId; }
    [[nodiscard]] int DefaultButtonIndex() const { return m_nDefButton; }
    [[nodiscard]] bool CanCancel() const { return m_bCanCancel; }
    [[nodiscard]] QRect TextRect() const { return m_rcText; }
    [[nodiscard]] QRect IconRect() const { return m_rcIcon; }
    [[nodiscard]] int ButtonCount() const { return int(m_buttons.size()); }
    [[nodiscard]] CButtonMBEx* Button(int index) const { return m_buttons.at(std::size_t(index)); }

protected:
    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    void CreateButtons();
    void Layout();
    void CopyToClipboard() const;
    int HorzUnits(int units) const { return units * m_baseWidth / 4; }
    int VertUnits(int units) const { return units * m_baseHeight / 8; }

    _msgbox_params_ m_params;
    unsigned m_nStyle = 0;
    QString m_strCaption;
    QString m_strInstruction;
    QString m_strText;
    QString m_strCheckBox;
    QFont m_fontInstruction;
    QFont m_fontText;
    QFont m_fontButton;
    QIcon m_icon;
    int m_nIconId = 0;
    QRect m_rcIcon;
    QRect m_rcText;
    QRect m_rcInstruction;
    QRect m_rcBand;
    std::vector<CButtonMBEx*> m_buttons;
    QCheckBox* m_pCheckBox = nullptr;
    int m_nDefButton = -1;
    bool m_bCanCancel = false;
    bool m_bInitialised = false;
    int m_baseWidth = 6;
    int m_baseHeight = 13;
    QPoint m_dragOffset;
    bool m_bDragging = false;
};
