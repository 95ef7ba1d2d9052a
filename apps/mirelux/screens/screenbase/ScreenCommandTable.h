// Command table of a screen: for each menu command id the handler and the rule that enables, checks
// or radio-marks its item while a menu opens. A command runs only while its rule enables it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QMenu;

// How an item shows while its menu opens; unset marks leave the item as the menu has it.
struct CommandState {
    bool enabled = true;
    std::optional<bool> checked; // a check mark
    std::optional<bool> radio;   // a radio mark

    static CommandState Enable(bool on) { return {on, std::nullopt, std::nullopt}; }
    static CommandState Check(bool on) { return {true, on, std::nullopt}; }
    static CommandState Radio(bool on) { return {true, std::nullopt, on}; }
    static CommandState Disabled() { return {false, std::nullopt, std::nullopt}; }
};

class ScreenCommandTable {
public:
    using Handler = std::function<void(int id)>;
    using Rule = std::function<CommandState(int id)>;

    // Sets (or replaces) the row of ids first..last; a null rule leaves the item enabled.
    void SetRange(int first, int last, const Handler& handler, const Rule& rule = {});
    void Set(int id, const Handler& handler, const Rule& rule = {}) { SetRange(id, id, handler, rule); }

    [[nodiscard]] bool Has(int id) const { return m_rows.count(id) != 0; }
    // The ids that have a row, in order.
    [[nodiscard]] std::vector<int> Ids() const;
    // The state the rule gives now; an id without a row is disabled.
    [[nodiscard]] CommandState State(int id) const;
    // Asks the rule again and runs the handler when it enables the command; false when nothing ran.
    bool Run(int id) const;

    // Applies the states to every command item of the menu and its sub-menus.
    void Apply(QMenu* menu) const;
    // Applies the states each time the menu or one of its sub-menus opens.
    void Attach(QMenu* menu) const;

private:
    struct Row {
        Handler handler;
        Rule rule;
    };
    std::map<int, Row> m_rows;
};
