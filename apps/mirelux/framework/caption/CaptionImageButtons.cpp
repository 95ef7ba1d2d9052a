/*
 * Lays out a right-aligned row of image buttons, tracks which one is hovered or held, and shows
 * the menus some of them carry. Create comes first, because it replaces the records that layout,
 * images and menus are written into. Menus are parsed from text resources, retitled from the
 * language library and kept in their button's record until PopupMenu shows them. The mouse
 * handlers share m_nHotIdx, m_nPressedIdx and the per-button flags; OnMouseMove and ClearHover
 * return whether to repaint, OnLButtonUp whether a click was completed.
 */
#include "framework/caption/CaptionImageButtons.h"

#include "framework/util/UtilManager.h"

#include "common/DebugTrace.h"
#include "resources/abi/ResourceAbi.h"
#include "resources/abi/CommandIds.h"

#include <QAction>
#include <QFile>
#include <QCursor>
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
    {cmd::Environment, 50104},
    {cmd::RoiPointer, 50105},
    {cmd::RoiSpot, 50106},
    {cmd::RoiLine, 50107},
    {cmd::RoiRectangle, 50108},
    {cmd::RoiEllipse, 50109},
    {cmd::RoiPolygon, 50110},
    {cmd::RoiSpot3x3, 50111},
    {cmd::RoiLoad, 50112},
    {cmd::RoiMergeLoad, 50113},
    {cmd::RoiSave, 50114},
    {cmd::Freeze, 50115},
    {cmd::Live, 50116},
    {cmd::ShowCurrentTime, 50151},
    {cmd::ShowMinMaxTemp, 50121},
    {cmd::ShowMinMaxMarkers, 50120},
    {cmd::InvertPalette, 50136},
    {cmd::Mirror, 50117},
    {cmd::Flip, 50118},
    {cmd::ZoomView, 50137},
    {cmd::TemperatureFilter, 50138},
    {cmd::TemperatureCorrection, 50149},
    {cmd::FocusZoom, 50150},
    {cmd::Statistics, 50152},
    {cmd::ChartProfile, 50153},
    {cmd::ChartHistogram, 50154},
    {cmd::ChartOscilloscope, 50155},
    {cmd::ChartTimePlot, 50156},
    {cmd::PaletteGlowbow, 50123},
    {cmd::PaletteGrey, 50124},
    {cmd::PaletteGrey10, 50125},
    {cmd::PaletteGreyRed, 50126},
    {cmd::PaletteIron, 50127},
    {cmd::PaletteIron10, 50128},
    {cmd::PaletteMedical, 50129},
    {cmd::PaletteMidGreen, 50130},
    {cmd::PaletteMidGrey, 50131},
    {cmd::PaletteRain10, 50132},
    {cmd::PaletteRain900, 50133},
    {cmd::PaletteRainbow, 50134},
    {cmd::PaletteYellow, 50135},
    {cmd::IsothermInterval, 50157},
    {cmd::IsothermAbove, 50158},
    {cmd::IsothermBelow, 50159},
    {cmd::ExportCsv, 50089},
    {cmd::ExportBmp, 50090},
    {cmd::ExportPng, 50091},
    {cmd::ExportJpeg, 50092},
    {cmd::ExportSingleFrame, 50093},
    {cmd::RecordRaw, 50095},
    {cmd::RecordCsv, 50096},
    {cmd::RecordAvi, 50097},
    {cmd::RecordImages, 50098},
    {cmd::RecordCsvStop, 50101},
    {cmd::RecordImagesStop, 50103},
    {cmd::RecordRawStop, 50100},
    {cmd::RecordAviStop, 50102},
    {cmd::FrameRateFull, 50140},
    {cmd::FrameRateHalf, 50141},
    {cmd::FrameRateThird, 50142},
    {cmd::FrameRateQuarter, 50143},
    {cmd::FrameRate1Second, 50144},
    {cmd::FrameRate2Seconds, 50145},
    {cmd::FrameRate3Seconds, 50146},
    {cmd::FrameRate4Seconds, 50147},
    {cmd::FrameRate5Seconds, 50148},
};
// Kept apart from kMenuTexts because the same command appears in both with different texts:
// cmd::ExportCsv gives 50089 for the item itself, but 50088 for the sub-menu that starts with it.
constexpr std::pair<int, unsigned> kSubMenuTexts[] = {
    {cmd::ExportCsv, 50088},         // Export
    {cmd::RecordRaw, 50094},         // Recording
    {cmd::RecordRawStop, 50099},     // Stop recording
    {cmd::ShowMinMaxMarkers, 50119}, // Min / Max
    {cmd::PaletteGlowbow, 50122},    // Palette
    {cmd::FrameRateFull, 50139},     // Frame rate
};

// Returns 0 for a command that has no row, which RenameItems takes as "keep the present text".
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
            // The sub-menu is looked up by its first item, so renaming has to happen before
            // DeleteMenuCommand can take that item away. If the first item is itself a sub-menu,
            // CommandOf gives -1, no row matches and the label stays.
            const QList<QAction*> items = sub->actions();
            if (!items.isEmpty())
                text = TextOf(std::begin(kSubMenuTexts), std::end(kSubMenuTexts),
                              CCaptionImageButtons::CommandOf(items.front()));
            RenameItems(sub);
        } else {
            text = TextOf(std::begin(kMenuTexts), std::end(kMenuTexts), CCaptionImageButtons::CommandOf(action));
        }
        // An empty string from the language library counts as no text, so an item is not left with
        // a blank label.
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

// Slot 1 is shown for hot alone and slot 2 for pressed alone. With both flags set or both clear it
// is slot 0, which is why the mouse handlers clear one flag when they set the other.
const QImage& _caption_button_info_::CurrentImage() const {
    if (m_bHot && !m_bPressed)
        return m_pImage[1];
    if (m_bPressed && !m_bHot)
        return m_pImage[2];
    return m_pImage[0];
}

// The parsed resource is an outer menu that only wraps the real one; its first entry with a
// sub-menu is what drops down from the button. The result stays owned by m_menu, so it dies when
// the menus are loaded again.
QMenu* _caption_button_info_::GetPopupMenu() const {
    if (!m_menu)
        return nullptr;
    for (QAction* action : m_menu->actions())
        if (action->menu())
            return action->menu();
    return nullptr;
}

// The default loader asks for the CUtilManager instance at each load, not at construction;
// SetImageLoader can replace it.
CCaptionImageButtons::CCaptionImageButtons()
    : m_loader([](unsigned id) { return CUtilManager::GetInstance().D2DGetBitmapFromPNG(id); }) {}

CCaptionImageButtons::~CCaptionImageButtons() = default;

// Starts over with new records, so images, menus and flags set on the earlier ones are gone and
// must be set again. A negative count becomes 0, and the hover and press indices are reset because
// they would point into the old row.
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
        // k counts buttons from the right edge, the last one having k = 1. With clientWidth 800,
        // three buttons 30 wide, a gap of 4 and margin 0, the left edges are 700, 734 and 768, so
        // the row ends 2 pixels before the edge.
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

// An index outside the row gives null, so callers can pass an index for a button that does not
// exist. The shared pointer keeps a record alive for its holder even if Create replaces the row.
std::shared_ptr<_caption_button_info_> CCaptionImageButtons::GetButton(int index) const {
    if (index < 0 || index >= int(m_buttons.size()))
        return nullptr;
    return m_buttons[std::size_t(index)];
}

void CCaptionImageButtons::LoadImages(int index, unsigned baseId) {
    auto button = GetButton(index);
    if (!button || !m_loader)
        return;
    // The images are numbered from one past baseId: base 1010 loads 1011, 1012 and 1013 into slots
    // 0 to 2.
    for (unsigned slot = 0; slot < 3; ++slot)
        button->m_pImage[slot] = Load(baseId + slot + 1);
}

void CCaptionImageButtons::ChangeImages(unsigned baseId) {
    auto button = GetButton(0);
    if (!button || !m_loader)
        return;
    // Here baseId is itself the first image, without the offset of one that LoadImages and
    // ReloadSet add.
    for (unsigned slot = 0; slot < 3; ++slot)
        button->m_pImage[slot] = Load(baseId + slot);
}

void CCaptionImageButtons::ReloadSet(int index, unsigned base) {
    auto button = GetButton(index);
    if (!button || !m_loader)
        return;
    for (unsigned slot = 0; slot < 3; ++slot) {
        // Drops the record's hold on the old image before the new one is loaded, so the two need
        // not be in memory together.
        button->m_pImage[slot] = QImage();
        button->m_pImage[slot] = Load(base + slot + 1);
    }
}

void CCaptionImageButtons::SetAlarmButtonImages(bool on, int index) {
    // ReloadSet adds one to three to this base: the light theme loads 1011-1013 for off and
    // 1014-1016 for on, the dark theme 2011-2013 and 2014-2016.
    ReloadSet(index, (m_bDarkTheme ? 2000u : 1000u) + (on ? 13u : 10u));
}

void CCaptionImageButtons::SetFullScreenButtonImages(bool on, int index) {
    ReloadSet(index, (m_bDarkTheme ? 2000u : 1000u) + (on ? 73u : 70u));
}

void CCaptionImageButtons::LoadScreenImages(unsigned firstSet, int alarmIndex, bool alarmOn, int fullScreenIndex,
                                            bool fullScreenOn) {
    for (int i = 0; i < m_nCount; ++i) {
        // Ten ids belong to each button, and the dark theme lies 1000 ids higher. With firstSet
        // 100, button 1 gets base 1010 in the light theme and 2010 in the dark one; its "on"
        // images start 3 later, which agrees with the bases in SetAlarmButtonImages.
        unsigned base = (firstSet + unsigned(i) + (m_bDarkTheme ? 100u : 0u)) * 10u;
        if ((i == alarmIndex && alarmOn) || (i == fullScreenIndex && fullScreenOn))
            base += 3;
        LoadImages(i, base);
    }
}

// Menu ids are handed out in button order to the buttons with m_bHasMenu, so those flags must be
// set after Create and before this call. Loading again also brings back items that PopupMenu
// removed.
void CCaptionImageButtons::LoadMenus(int /*table*/) {
    unsigned menuId = kFirstMenuId;
    for (int i = 0; i < m_nCount; ++i) {
        _caption_button_info_& b = *m_buttons[std::size_t(i)];
        if (!b.m_bHasMenu)
            continue;
        b.m_menu = LoadMenuResource(menuId);
        if (!b.m_menu)
            DebugTrace("[ %s ] Menu %u Load Fail.", "CCaptionImageButtons::LoadMenus", menuId);
        // Counts on even after a failed load; otherwise the following buttons would get their
        // neighbour's menu.
        ++menuId;
        if (QMenu* popup = b.GetPopupMenu())
            RenameItems(popup);
    }
}

// A file that cannot be opened and a description that cannot be parsed both come back as null.
std::unique_ptr<QMenu> CCaptionImageButtons::LoadMenuResource(unsigned id) {
    QFile file(QStringLiteral("%1/MENU/%2.txt").arg(QLatin1String(kQvResourceDefaultRoot)).arg(id));
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return ParseMenuDescription(QString::fromUtf8(file.readAll()));
}

// Two spaces of indent make one level; a line is either "popup Label" or "command Label". For
// "popup File", then "  101 Open", the popup goes into the bar at depth 0 and the item into the
// popup at depth 1. A malformed line rejects the whole text, and the half-built menus are deleted
// with bar. Text without entries gives an empty bar, not null.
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
        // After a popup at depth d the stack holds d + 2 menus, so the next entry must be at depth
        // d + 1.
        if (expectChildren && depth + 1 != stack.size())
            return nullptr; // an empty popup
        // Going back to a shallower depth closes the deeper popups, leaving the parent for this
        // line on top.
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
        // Ids start at 1 because PopupMenu passes on only positive commands, and -1 marks a
        // sub-menu.
        if (!ok || command <= 0 || command > 99999)
            return nullptr;
        parent->addAction(label)->setData(command);
        expectChildren = false;
    }
    // The check in the loop needs a following line, so a popup on the last line is caught here.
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
    // actions() returns a copy of the list, so items can be removed and deleted during the loop.
    // It runs to the end, taking out repeated ids too.
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            // The recursive call stands first in the condition; the other way round, one removal
            // would stop the search of later sub-menus.
            removed = DeleteMenuCommand(sub, id) || removed;
        } else if (CommandOf(action) == id) {
            menu->removeAction(action);
            delete action;
            removed = true;
        }
    }
    return removed;
}

// Returns as soon as the menu is up; the choice arrives later through the callback, which is
// therefore copied into the connection. Items in removed are deleted from the kept menu, so they
// are also absent at later showings until LoadMenus runs again.
bool CCaptionImageButtons::PopupMenu(int index, QWidget* owner, const std::vector<int>& removed,
                                     const std::function<void(int command)>& command) {
    const auto button = GetButton(index);
    QMenu* menu = button && button->m_bHasMenu ? button->GetPopupMenu() : nullptr;
    if (!menu || !owner)
        return false;
    for (const int id : removed)
        DeleteMenuCommand(menu, id);
    // The menu stays with its button; its choices go to the owner's handler of this showing.
    QObject::disconnect(menu, &QMenu::triggered, owner, nullptr);
    // Without the disconnect above, handlers would pile up and one choice would run the command
    // once for each earlier showing.
    QObject::connect(menu, &QMenu::triggered, owner, [command](QAction* action) {
        const int id = CommandOf(action);
        if (id > 0 && command)
            command(id);
    });
    QObject::disconnect(menu, &QMenu::aboutToHide, owner, nullptr);
    // While the menu is open the button may miss the pointer leaving, so its hover is cleared on
    // hiding unless the pointer is still over it. The button is looked up anew, since Create may
    // have replaced the row meanwhile.
    QObject::connect(menu, &QMenu::aboutToHide, owner, [this, owner, index] {
        const auto shown = GetButton(index);
        if (shown && !shown->m_rect.contains(owner->mapFromGlobal(QCursor::pos())) && ClearHover())
            owner->update();
    });
    menu->popup(owner->mapToGlobal(QPoint(button->m_rect.left(), button->m_rect.y() + button->m_rect.height())));
    return true;
}

// While a button is held, the others do not light up and m_nHotIdx stays on the held one, which
// OnLButtonUp relies on. Moving off it swaps pressed for hot; moving back swaps them again. The
// result is true only when something visible changed, so moves within one button cause no repaint.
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

// Also forgets a held button, so a release that comes afterwards is no click. The old state is
// read before it is reset, to tell whether a repaint is due.
bool CCaptionImageButtons::ClearHover() {
    bool changed = m_nHotIdx >= 0 || m_nPressedIdx >= 0;
    for (const auto& b : m_buttons) {
        changed = changed || b->m_bHot || b->m_bPressed;
        b->m_bHot = 0;
        b->m_bSpare = 0;
        b->m_bPressed = 0;
    }
    m_nHotIdx = -1;
    m_nPressedIdx = -1;
    return changed;
}

bool CCaptionImageButtons::OnLButtonDown(QPoint point) {
    // The press says where the pointer is: a closed menu or the pointer's leave and return may have
    // cleared the hover with no move since, and the press still lands on the button under it.
    OnMouseMove(point);
    if (m_nHotIdx < 0 || m_nHotIdx >= m_nCount)
        return false;
    _caption_button_info_& b = *m_buttons[std::size_t(m_nHotIdx)];
    // The hot index can still name a held button that the pointer has left, so the position is
    // tested as well.
    if (!b.m_rect.contains(point))
        return false;
    b.m_bPressed = 1;
    b.m_bHot = 0;
    m_nPressedIdx = m_nHotIdx;
    return true;
}

bool CCaptionImageButtons::OnLButtonUp(QPoint point) {
    // The hold ends with every release, including those that return early below, so the index is
    // saved first for the comparison.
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
    // Press on button 1 and release elsewhere: its flags are cleared and no click is reported. A
    // release with no press before it leaves the hover as it is.
    if (pressed >= 0) {
        b.m_bHot = 0;
        b.m_bSpare = 0;
        b.m_bPressed = 0;
    }
    return false;
}
