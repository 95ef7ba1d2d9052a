/*
 * Keeps a choice as an option index in the grid item's value; the in-place combo box changes it
 * through Choose, which stores first so that listeners read the new index.
 */
#include "screens/environment/EnvOptionProp.h"

#include <QComboBox>

CEnvOptionProp::CEnvOptionProp(const QString& name, int id, const QStringList& options, int index,
                               const QString& description)
    : Property(name, QVariant(index), description, id), m_options(options) {
    AllowEdit(false);
}

CEnvOptionProp* CEnvOptionProp::MakeBool(const QString& name, int id, bool value, const QString& trueText,
                                         const QString& falseText, const QString& description) {
    return new CEnvOptionProp(name, id, {trueText, falseText}, value ? 0 : 1, description);
}

int CEnvOptionProp::GetIndex() const {
    const int index = GetValue().toInt();
    // A stored value outside the list reads as option 0: with two options, 2 gives 0.
    return index >= 0 && index < m_options.size() ? index : 0;
}

void CEnvOptionProp::Choose(int index) {
    if (index < 0 || index >= m_options.size() || index == GetIndex())
        return;
    SetValue(QVariant(index));
    NotifyChanged();
}

QString CEnvOptionProp::FormatProperty() const {
    // With no options GetIndex still gives 0, and value() then returns an empty string.
    return m_options.value(GetIndex());
}

QWidget* CEnvOptionProp::OnCreateInPlaceControl(QWidget* parent) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("inPlaceOptions"));
    combo->addItems(m_options);
    combo->setCurrentIndex(GetIndex());
    // activated also fires when the current option is picked again: Choose ignores that, but the
    // edit still ends.
    QObject::connect(combo, &QComboBox::activated, combo, [this](int index) {
        Choose(index);
        if (platform::propgrid::PropertyGrid* grid = GetList())
            grid->EndEditItem(true);
    });
    return combo;
}
