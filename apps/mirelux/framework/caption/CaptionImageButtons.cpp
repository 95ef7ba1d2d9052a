#include "caption/CaptionImageButtons.h"

#include "util/UtilManager.h"

#include "common/DebugTrace.h"
#include "mirelux_resources/ResourceAbi.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QWidget>
#include <QStringList>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Items that open a sub-menu carry no command; as an unsigned id they lie above 99999.
constexpr int kPopupCommand = -1;

// The language library's caption-menu texts by command id. A sub-menu is named by the command of its
// first item. An item missing here keeps the resource's own text.
constexpr std::pair<int, unsigned> kMenuTexts[] = {
    {40009, 50104}, {40010, 50105}, {40011, 50106}, {40012, 50107}, {40013, 50108}, {40014, 50109}, {40015, 50110},
    {40016, 50111}, {40017, 50112}, {40018, 50113}, {40019, 50114}, {40020, 50115}, {40021, 50116}, {40022, 50151},
    {40023, 50121}, {40024, 50120}, {40026, 50136}, {40027, 50117}, {40028, 50118}, {40029, 50137}, {40030, 50138},
    {40032, 50149}, {40034, 50150}, {40035, 50152}, {40036, 50153}, {40037, 50154}, {40038, 50155}, {40039, 50156},
    {40044, 50123}, {40045, 50124}, {40046, 50125}, {40047, 50126}, {40048, 50127}, {40049, 50128}, {40050, 50129},
    {40051, 50130}, {40052, 50131}, {40053, 50132}, {40054, 50133}, {40055, 50134}, {40056, 50135}, {40067, 50157},
    {40068, 50158}, {40069, 50159}, {40070, 50089}, {40071, 50090}, {40072, 50091}, {40073, 50092}, {40074, 50093},
    {40075, 50095}, {40076, 50096}, {40077, 50097}, {40078, 50098}, {40089, 50101}, {40090, 50103}, {40091, 50100},
    {40092, 50102}, {40100, 50140}, {40101, 50141}, {40102, 50142}, {40103, 50143}, {40104, 50144}, {40105, 50145},
    {40106, 50146}, {40107, 50147}, {40108, 50148},
};
constexpr std::pair<int, unsigned> kSubMenuTexts[] = {
    {40070, 50088}, // Export
    {40075, 50094}, // Recording
    {40091, 50099}, // Stop recording
    {40024, 50119}, // Min / Max
    {40044, 50122}, // Palette
    {40100, 50139}, // Frame rate
};

unsigned TextOf(const std::pair<int, unsigned>* first, const std::pair<int, unsigned>* last, int command) {
    const auto* it = std::find_if(first, last, [command](const auto& row) { return row.first == command; });
    return it != last ? it->second : 0;
}

// Every item, sub-menus included, takes its text from the language library by its command.
void RenameItems(QMenu* menu) {
    const CUtilManager& util = CUtilManager::GetInstance();
    for (QAction* action : menu->actions()) {
        unsigned text = 0;
        if (QMenu* sub = action->menu()) {
            const QList<QAction*> items = sub->actions();
            if (!items.isEmpty())
                text = TextOf(std::begin(kSubMenuTexts), std::end(kSubMenuTexts),
                              CCaptionImageButtons::CommandOf(items.front()));
            RenameItems(sub);
        } else {
            text = TextOf(std::begin(kMenuTexts), std::end(kMenuTexts), CCaptionImageButtons::CommandOf(action));
        }
        const QString label = text ? util.LoadLangString(text) : QString();
        if (!label.isEmpty())
            action->setText(label);
    }
}

} // namespace

_caption_button_info_::_caption_button_info_() = default;

_caption_button_info_::~_caption_button_info_() {
    // The menu goes with its record (DestroyMenu); images are value handles.
    m_menu.reset();
}

const QImage& _caption_button_info_::CurrentImage() const {
    if (m_bHot && !m_bPressed)
        return m_pImage[1];
    if (m_bPressed && !m_bHot)
        return m_pImage[2];
    return m_pImage[0];
}

QMenu* _caption_button_info_::GetPopupMenu() const {
    if (!m_menu)
        return nullptr;
    for (QAction* action : m_menu->actions())
        if (action->menu())
            return action->menu();
    return nullptr;
}

CCaptionImageButtons::CCaptionImageButtons()
    : m_loader([](unsigned id) { return CUtilManager::GetInstance().D2DGetBitmapFromPNG(id); }) {}

CCaptionImageButtons::~CCaptionImageButtons() = default;

int CCaptionImageButtons::Create(int count, int clientWidth, int /*reserved*/, QSize size, int gap) {
    m_buttons.clear();
    m_nCount = std::max(count, 0);
    m_nMargin = 0;
    m_nWidth = size.width();
    m_nHeight = size.height();
    m_nGap = gap;
    m_nHotIdx = -1;
    m_nPressedIdx = -1;
    for (int i = 0; i < m_nCount; ++i) {
        auto button = std::make_shared<_caption_button_info_>();
        button->m_nIndex = i;
        m_buttons.push_back(std::move(button));
    }
    Layout(clientWidth);
    return 1;
}

void CCaptionImageButtons::Layout(int clientWidth) {
    if (m_nCount < 1)
        return;
    for (int i = 0; i < m_nCount; ++i) {
        const int k = m_nCount - i;
        _caption_button_info_& b = *m_buttons[std::size_t(i)];
        b.m_rect = QRect(clientWidth - k * m_nWidth - (k - 1) * m_nGap - m_nMargin - 2, 2, m_nWidth, m_nHeight);
    }
}

void CCaptionImageButtons::SetImageLoader(ImageLoader loader) {
    m_loader = std::move(loader);
}

QImage CCaptionImageButtons::Load(unsigned id) const {
    return m_loader ? m_loader(id) : QImage();
}

std::shared_ptr<_caption_button_info_> CCaptionImageButtons::GetButton(int index) const {
    if (index < 0 || index >= int(m_buttons.size()))
        return nullptr;
    return m_buttons[std::size_t(index)];
}

void CCaptionImageButtons::LoadImages(int index, unsigned baseId) {
    auto button = GetButton(index);
    if (!button || !m_loader)
        return;
    for (unsigned slot = 0; slot < 3; ++slot)
        button->m_pImage[slot] = Load(baseId + slot + 1);
}

void CCaptionImageButtons::ChangeImages(unsigned baseId) {
    auto button = GetButton(0);
    if (!button || !m_loader)
        return;
    for (unsigned slot = 0; slot < 3; ++slot)
        button->m_pImage[slot] = Load(baseId + slot);
}

void CCaptionImageButtons::ReloadSet(int index, unsigned base) {
    auto button = GetButton(index);
    if (!button || !m_loader)
        return;
    for (unsigned slot = 0; slot < 3; ++slot) {
        button->m_pImage[slot] = QImage();
        button->m_pImage[slot] = Load(base + slot + 1);
    }
}

void CCaptionImageButtons::SetAlarmButtonImages(bool on, int index) {
    ReloadSet(index, (m_bDarkTheme ? 2000u : 1000u) + (on ? 13u : 10u));
}

void CCaptionImageButtons::SetFullScreenButtonImages(bool on, int index) {
    ReloadSet(index, (m_bDarkTheme ? 2000u : 1000u) + (on ? 73u : 70u));
}

void CCaptionImageButtons::LoadScreenImages(unsigned firstSet, int alarmIndex, bool alarmOn, int fullScreenIndex,
                                            bool fullScreenOn) {
    for (int i = 0; i < m_nCount; ++i) {
        unsigned base = (firstSet + unsigned(i) + (m_bDarkTheme ? 100u : 0u)) * 10u;
        if ((i == alarmIndex && alarmOn) || (i == fullScreenIndex && fullScreenOn))
            base += 3;
        LoadImages(i, base);
    }
}

void CCaptionImageButtons::LoadMenus(int /*table*/) {
    unsigned menuId = kFirstMenuId;
    for (int i = 0; i < m_nCount; ++i) {
        _caption_button_info_& b = *m_buttons[std::size_t(i)];
        if (!b.m_bHasMenu)
            continue;
        b.m_menu = LoadMenuResource(menuId);
        if (!b.m_menu)
            DebugTrace("[ %s ] Menu %u Load Fail.", "CCaptionImageButtons::LoadMenus", menuId);
        ++menuId;
        if (QMenu* popup = b.GetPopupMenu())
            RenameItems(popup);
    }
}

std::unique_ptr<QMenu> CCaptionImageButtons::LoadMenuResource(unsigned id) {
    QFile file(QStringLiteral("%1/MENU/%2.txt").arg(QLatin1String(kQvResourceDefaultRoot)).arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return ParseMenuDescription(QString::fromUtf8(file.readAll()));
}

std::unique_ptr<QMenu> CCaptionImageButtons::ParseMenuDescription(const QString& text) {
    auto bar = std::make_unique<QMenu>();
    // Open menus by depth; an item at depth d goes into stack[d].
    std::vector<QMenu*> stack{bar.get()};
    bool expectChildren = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        QString line = raw;
        line.remove(QLatin1Char('\r'));
        const QString body = line.trimmed();
        if (body.isEmpty() || body.startsWith(QLatin1Char('#')))
            continue;
        int indent = 0;
        while (indent < line.size() && line[indent] == QLatin1Char(' '))
            ++indent;
        if (indent % 2 != 0)
            return nullptr;
        const std::size_t depth = std::size_t(indent / 2);
        // A line may go back to any open level, or one level into a popup just opened.
        if (depth >= stack.size())
            return nullptr;
        if (expectChildren && depth + 1 != stack.size())
            return nullptr; // an empty popup
        stack.resize(depth + 1);
        QMenu* parent = stack.back();
        const int space = body.indexOf(QLatin1Char(' '));
        const QString head = space < 0 ? body : body.left(space);
        const QString label = space < 0 ? QString() : body.mid(space + 1).trimmed();
        if (head == QLatin1String("popup")) {
            QMenu* sub = parent->addMenu(label);
            sub->menuAction()->setData(kPopupCommand);
            stack.push_back(sub);
            expectChildren = true;
            continue;
        }
        bool ok = false;
        const int command = head.toInt(&ok);
        if (!ok || command <= 0 || command > 99999)
            return nullptr;
        parent->addAction(label)->setData(command);
        expectChildren = false;
    }
    if (expectChildren)
        return nullptr;
    return bar;
}

int CCaptionImageButtons::CommandOf(const QAction* action) {
    if (!action || action->menu())
        return kPopupCommand;
    bool ok = false;
    const int id = action->data().toInt(&ok);
    return ok ? id : kPopupCommand;
}

bool CCaptionImageButtons::DeleteMenuCommand(QMenu* menu, int id) {
    if (!menu)
        return false;
    bool removed = false;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            removed = DeleteMenuCommand(sub, id) || removed;
        } else if (CommandOf(action) == id) {
            menu->removeAction(action);
            delete action;
            removed = true;
        }
    }
    return removed;
}

bool CCaptionImageButtons::PopupMenu(int index, QWidget* owner, const std::vector<int>& removed,
                                     const std::function<void(int command)>& command) const {
    const auto button = GetButton(index);
    QMenu* menu = button && button->m_bHasMenu ? button->GetPopupMenu() : nullptr;
    if (!menu || !owner)
        return false;
    for (const int id : removed)
        DeleteMenuCommand(menu, id);
    // The menu stays with its button; its choices go to the owner's handler of this showing.
    QObject::disconnect(menu, &QMenu::triggered, owner, nullptr);
    QObject::connect(menu, &QMenu::triggered, owner, [command](QAction* action) {
        const int id = CommandOf(action);
        if (id > 0 && command)
            command(id);
    });
    menu->popup(owner->mapToGlobal(QPoint(button->m_rect.left(), button->m_rect.y() + button->m_rect.height())));
    return true;
}

bool CCaptionImageButtons::OnMouseMove(QPoint point) {
    bool repaint = false;
    for (int i = 0; i < m_nCount; ++i) {
        _caption_button_info_& b = *m_buttons[std::size_t(i)];
        if (b.m_rect.contains(point)) {
            if (i == m_nPressedIdx) {
                // Back over the held button: it shows pressed again.
                repaint = repaint || !b.m_bPressed || b.m_bHot;
                b.m_bPressed = 1;
                b.m_bHot = 0;
            } else if (m_nPressedIdx >= 0 && m_nPressedIdx < m_nCount) {
                _caption_button_info_& held = *m_buttons[std::size_t(m_nPressedIdx)];
                repaint = repaint || held.m_bPressed;
                held.m_bHot = 1;
                held.m_bPressed = 0;
            } else {
                b.m_bHot = 1;
                b.m_bPressed = 0;
                if (i != m_nHotIdx) {
                    m_nHotIdx = i;
                    repaint = true;
                }
            }
        } else if (i == m_nPressedIdx) {
            repaint = repaint || b.m_bPressed;
            b.m_bHot = 1;
            b.m_bPressed = 0;
        } else {
            b.m_bHot = 0;
            b.m_bSpare = 0;
            b.m_bPressed = 0;
            if (i == m_nHotIdx) {
                m_nHotIdx = -1;
                repaint = true;
            }
        }
    }
    return repaint;
}

bool CCaptionImageButtons::OnLButtonDown(QPoint point) {
    if (m_nHotIdx < 0 || m_nHotIdx >= m_nCount)
        return false;
    _caption_button_info_& b = *m_buttons[std::size_t(m_nHotIdx)];
    if (!b.m_rect.contains(point))
        return false;
    b.m_bPressed = 1;
    b.m_bHot = 0;
    m_nPressedIdx = m_nHotIdx;
    return true;
}

bool CCaptionImageButtons::OnLButtonUp(QPoint point) {
    const int pressed = m_nPressedIdx;
    m_nPressedIdx = -1;
    if (m_nHotIdx < 0 || m_nHotIdx >= m_nCount)
        return false;
    _caption_button_info_& b = *m_buttons[std::size_t(m_nHotIdx)];
    // A click is a press and a release over the same button.
    if (b.m_rect.contains(point) && pressed == m_nHotIdx) {
        b.m_bHot = 1;
        b.m_bPressed = 0;
        return true;
    }
    if (pressed >= 0) {
        b.m_bHot = 0;
        b.m_bSpare = 0;
        b.m_bPressed = 0;
    }
    return false;
}
