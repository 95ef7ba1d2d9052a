/*
 * Maps command ids to a handler and an optional rule, and keeps menus in step with the rules.
 * Attach hooks a menu tree so that each opening runs Apply, which asks State for every command
 * item. Run asks State again before it calls the handler, so a choice made on an outdated menu is
 * refused.
 */
#include "screens/screenbase/ScreenCommandTable.h"

#include "framework/caption/CaptionImageButtons.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

namespace {

constexpr const char* kRadioGroupName = "commandRadioGroup";

// Radio marks are drawn for the items of an exclusive group; one group a menu holds them.
QActionGroup* RadioGroupOf(QMenu* menu) {
    // Direct children only: a sub-menu parented to this menu may hold a group of the same name,
    // which a recursive search could return.
    auto* group = menu->findChild<QActionGroup*>(QLatin1String(kRadioGroupName), Qt::FindDirectChildrenOnly);
    if (!group) {
        group = new QActionGroup(menu);
        group->setObjectName(QLatin1String(kRadioGroupName));
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    return group;
}

} // namespace

// Both ends are included: 5 to 7 writes three rows, each with its own copies; first above last
// writes none.
void ScreenCommandTable::SetRange(int first, int last, const Handler& handler, const Rule& rule) {
    for (int id = first; id <= last; ++id)
        m_rows[id] = Row{handler, rule};
}

std::vector<int> ScreenCommandTable::Ids() const {
    std::vector<int> ids;
    ids.reserve(m_rows.size());
    for (const auto& row : m_rows)
        ids.push_back(row.first);
    return ids;
}

CommandState ScreenCommandTable::State(int id) const {
    const auto it = m_rows.find(id);
    if (it == m_rows.end())
        return CommandState::Disabled();
    return it->second.rule ? it->second.rule(id) : CommandState{};
}

bool ScreenCommandTable::Run(int id) const {
    const auto it = m_rows.find(id);
    if (it == m_rows.end() || !State(id).enabled || !it->second.handler)
        return false;
    // A copy: the handler may replace rows of the table.
    const Handler handler = it->second.handler;
    handler(id);
    return true;
}

void ScreenCommandTable::Apply(QMenu* menu) const {
    if (!menu)
        return;
    for (QAction* action : menu->actions()) {
        if (QMenu* sub = action->menu()) {
            Apply(sub);
            continue;
        }
        const int id = CCaptionImageButtons::CommandOf(action);
        // Items without a positive command id keep the state they have.
        if (id <= 0)
            continue;
        const CommandState state = State(id);
        action->setEnabled(state.enabled);
        if (state.radio) {
            action->setCheckable(true);
            if (!action->actionGroup())
                RadioGroupOf(menu)->addAction(action);
            // Checking one item unchecks the group's previous one.
            action->setChecked(*state.radio);
        } else if (state.checked) {
            action->setCheckable(true);
            action->setChecked(*state.checked);
        }
    }
}

void ScreenCommandTable::Attach(QMenu* menu) const {
    if (!menu)
        return;
    // The menu as context ends the connection with it, but the captured table must outlive the
    // menu.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, menu] { Apply(menu); });
    for (QAction* action : menu->actions())
        if (QMenu* sub = action->menu())
            Attach(sub);
}
