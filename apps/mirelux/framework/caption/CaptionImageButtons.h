// Row of image buttons at the right end of a window's caption bar: state, hit tests, images and menus.
#pragma once

#include <QRect>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QWidget;

struct _caption_button_info_ {
    _caption_button_info_();
    ~_caption_button_info_();
    _caption_button_info_(const _caption_button_info_&) = delete;
    _caption_button_info_& operator=(const _caption_button_info_&) = delete;

    // The image of the current state: hot only -> 1, pressed only -> 2, else 0.
    [[nodiscard]] const QImage& CurrentImage() const;
    // The menu shown for the button: the first sub-menu of its menu resource (null without one).
    [[nodiscard]] QMenu* GetPopupMenu() const;

    std::array<QImage, 4> m_pImage; // 0 normal, 1 hot, 2 pressed; 3 unused
    QRect m_rect;
    int m_nIndex = 0;
    std::unique_ptr<QMenu> m_menu;
    int m_bHasMenu = 1;
    QString m_strText1;
    QString m_strText2;
    int m_bHot = 0;
    int m_bSpare = 0;
    int m_bPressed = 0;
};

class CCaptionImageButtons {
public:
    // Returns the PNG image of a resource id (null when absent).
    using ImageLoader = std::function<QImage(unsigned id)>;

    // Menu text tables of LoadMenus.
    enum MenuTable { kLiveTable = 0, kPlayerTable = 1 };
    static constexpr unsigned kFirstMenuId = 305;

    CCaptionImageButtons();
    ~CCaptionImageButtons();
    CCaptionImageButtons(const CCaptionImageButtons&) = delete;
    CCaptionImageButtons& operator=(const CCaptionImageButtons&) = delete;

    // Always 1. `reserved` is unused.
    int Create(int count, int clientWidth, int reserved, QSize size, int gap);
    void Layout(int clientWidth);

    // Images of the resource library; tests may read them from elsewhere.
    void SetImageLoader(ImageLoader loader);
    // Dark theme: the alarm and full-screen image sets start at 2000 instead of 1000.
    void SetDarkTheme(bool dark) { m_bDarkTheme = dark; }
    [[nodiscard]] bool IsDarkTheme() const { return m_bDarkTheme; }
    // Slots 0-2 of button `index` from base + 1 .. base + 3.
    void LoadImages(int index, unsigned baseId);
    // Button 0: slots 0-2 from base .. base + 2.
    void ChangeImages(unsigned baseId);
    void SetAlarmButtonImages(bool on, int index);
    void SetFullScreenButtonImages(bool on, int index);
    // A screen's row: button i shows image set firstSet + i (ids set x 10 + 1 to + 3, the dark theme
    // 1000 higher); the alarm and full-screen buttons start with their "on" images when on.
    void LoadScreenImages(unsigned firstSet, int alarmIndex, bool alarmOn, int fullScreenIndex, bool fullScreenOn);

    // Menus 305 and up for the buttons that have one, each item's text from the language library by
    // its command id (the live screen and the player share the texts).
    void LoadMenus(int table);
    // Reads menu resource `id` of the resource library: the menu bar whose first sub-menu is shown.
    [[nodiscard]] static std::unique_ptr<QMenu> LoadMenuResource(unsigned id);
    // Parses a menu description (see the resource library's MENU files); null when malformed.
    [[nodiscard]] static std::unique_ptr<QMenu> ParseMenuDescription(const QString& text);
    // Removes the item with command `id` from `menu` and its sub-menus; false when absent.
    static bool DeleteMenuCommand(QMenu* menu, int id);
    // Shows the menu of button `index` below the button in `owner`, without the commands `removed`; its
    // choices go to `command`. When the menu closes with the pointer off the button, the button loses
    // its hover look (the owner sees no pointer move to tell it). False for a button without a menu.
    bool PopupMenu(int index, QWidget* owner, const std::vector<int>& removed,
                   const std::function<void(int command)>& command);
    // Command id of a menu action (-1 for an item that opens a sub-menu).
    [[nodiscard]] static int CommandOf(const QAction* action);

    // Mouse; point in owner client coordinates.
    bool OnMouseMove(QPoint point);
    // The pointer has left the row (left the window, or a menu or dialog of a button closed with the
    // pointer elsewhere): no button stays hot or pressed. True when a button's look changed.
    bool ClearHover();
    bool OnLButtonDown(QPoint point);
    bool OnLButtonUp(QPoint point);

    [[nodiscard]] int GetCount() const { return m_nCount; }
    [[nodiscard]] int GetHotIndex() const { return m_nHotIdx; }
    [[nodiscard]] int GetPressedIndex() const { return m_nPressedIdx; }
    [[nodiscard]] QSize GetSize() const { return {m_nWidth, m_nHeight}; }
    // Null for an invalid index.
    [[nodiscard]] std::shared_ptr<_caption_button_info_> GetButton(int index) const;
    [[nodiscard]] const std::vector<std::shared_ptr<_caption_button_info_>>& Buttons() const { return m_buttons; }

private:
    [[nodiscard]] QImage Load(unsigned id) const;
    void ReloadSet(int index, unsigned base);

    int m_nCount = 0;
    int m_nMargin = 0;
    int m_nGap = 0;
    int m_nHotIdx = -1;
    int m_nPressedIdx = -1;
    int m_nWidth = 0;
    int m_nHeight = 0;
    std::vector<std::shared_ptr<_caption_button_info_>> m_buttons;

    bool m_bDarkTheme = false;
    ImageLoader m_loader;
};
