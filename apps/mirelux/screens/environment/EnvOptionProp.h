// Property-grid item that holds one of a fixed list of options (a bool is the list "true", "false").
#pragma once

#include "platform/propgrid/PropertyGrid.h"

#include <QStringList>

class CEnvOptionProp : public platform::propgrid::Property {
public:
    // A list item: the value is the chosen option's index.
    CEnvOptionProp(const QString& name, int id, const QStringList& options, int index, const QString& description);
    // A bool item shown with the two texts; option 0 is true.
    static CEnvOptionProp* MakeBool(const QString& name, int id, bool value, const QString& trueText,
                                    const QString& falseText, const QString& description);

    [[nodiscard]] int GetIndex() const;
    [[nodiscard]] bool GetBool() const { return GetIndex() == 0; }
    // Chooses an option as the user does: stores it and tells the grid's owner when it changed.
    void Choose(int index);
    [[nodiscard]] const QStringList& Options() const { return m_options; }

    QString FormatProperty() const override;
    QWidget* OnCreateInPlaceControl(QWidget* parent) override;
    // The list shows the chosen option itself.
    [[nodiscard]] bool ShowsValueBesideControl() const override { return false; }
    bool OnUpdateValue() override { return true; }

private:
    QStringList m_options;
};
