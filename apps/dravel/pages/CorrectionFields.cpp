/*
 * Keeps three number fields in step across three forms: the text in the edit, the float value and
 * an integer spin position. Typed text is read into the float, checked against its bounds and
 * turned into a position; a spin step goes the other way, from position to float to text. The
 * position is also the last accepted value, from which a rejected entry is restored. Build must
 * run before the other non-static methods that touch the widgets, and PositionsFromValues must
 * follow whenever the floats are set from outside.
 */
#include "pages/CorrectionFields.h"

#include "pages/PageKit.h"
#include "platform/ui/SpinButton.h"
#include "pages/WzPageParts.h"
#include "platform/ui/TextRoom.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// Hands the two new widgets back through the reference parameters. Both are children of the
// returned box, which is itself a child of the owner, so Qt deletes them and the members they land
// in don't own them.
QWidget* EditWithSpin(QWidget* owner, const char* editId, const char* spinId, QLineEdit*& edit,
                      platform::ui::SpinButton*& spin) {
    auto* box = new QWidget(owner);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    edit = new QLineEdit(box);
    edit->setObjectName(QString::fromLatin1(editId));
    edit->setFixedWidth(70);
    spin = new platform::ui::SpinButton(box);
    spin->setObjectName(QString::fromLatin1(spinId));
    row->addWidget(edit);
    row->addWidget(spin);
    row->addStretch(1);
    return box;
}

} // namespace

void CorrectionFields::Build(QWidget* owner, QGridLayout* grid, int row) {
    m_owner = owner;
    grid->addWidget(new QLabel(QStringLiteral("Emissivity [0 ~ 1]"), owner), row, 0);
    grid->addWidget(EditWithSpin(owner, "1043", "1044", m_editEmissivity, m_spinEmissivity), row, 1);
    m_labelAtm = new QLabel(owner);
    m_labelAtm->setObjectName(QStringLiteral("1137"));
    // Room for the wider of its two texts.
    int widest = 0;
    // Both unit texts are measured up front, so a later change of unit can't need more room than
    // the label was given.
    for (bool fahrenheit : {false, true})
        widest = std::max(widest, m_labelAtm->fontMetrics().horizontalAdvance(AtmLabel(fahrenheit)));
    platform::ui::GiveTextRoom(m_labelAtm, widest);
    grid->addWidget(m_labelAtm, row + 1, 0);
    grid->addWidget(EditWithSpin(owner, "1045", "1046", m_editAtmTemp, m_spinAtmTemp), row + 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Transmission [0 ~ 1]"), owner), row + 2, 0);
    grid->addWidget(EditWithSpin(owner, "1049", "1050", m_editTransmission, m_spinTransmission), row + 2, 1);

    m_spinEmissivity->SetRange(1, 100);
    m_spinAtmTemp->SetRange(-500, 1000);
    m_spinTransmission->SetRange(0, 100);
    // Only the sign of the step matters here: the new position is counted from m_nEmissivity, not
    // from what the control passes in. The lambda holds a plain this, so the object has to outlive
    // its use by the spin control.
    m_spinEmissivity->m_onDeltaPos = [this](int, int delta) {
        OnDeltaposEmissivity(delta);
        return false;
    };
    m_spinAtmTemp->m_onDeltaPos = [this](int, int delta) {
        OnDeltaposAtmTemp(delta);
        return false;
    };
    m_spinTransmission->m_onDeltaPos = [this](int, int delta) {
        OnDeltaposTransmission(delta);
        return false;
    };
    // With the owner as context, Qt drops these connections when the owner is destroyed. The
    // signal comes on Return as well as on loss of focus.
    QObject::connect(m_editEmissivity, &QLineEdit::editingFinished, owner, [this] { OnKillFocusEmissivity(); });
    QObject::connect(m_editAtmTemp, &QLineEdit::editingFinished, owner, [this] { OnKillFocusAtmTemp(); });
    QObject::connect(m_editTransmission, &QLineEdit::editingFinished, owner, [this] { OnKillFocusTransmission(); });
}

bool CorrectionFields::Exchange(bool save) {
    if (!save) {
        pagekit::DdxFloat(false, m_editEmissivity, m_fEmissivity);
        pagekit::DdxFloat(false, m_editAtmTemp, m_fAtmTemp);
        pagekit::DdxFloat(false, m_editTransmission, m_fTransmission);
        m_labelAtm->setText(m_strAtmLabel);
        return true;
    }
    // The && stops at the first failed read, so the fields after it aren't read and their floats
    // keep their former values.
    return pagekit::DdxFloat(true, m_editEmissivity, m_fEmissivity) &&
           pagekit::DdxFloat(true, m_editAtmTemp, m_fAtmTemp) &&
           pagekit::DdxFloat(true, m_editTransmission, m_fTransmission);
}

// The casts cut toward zero: 20.0 degrees becomes 200, and 20.57 becomes 205. The stored positions
// also serve as the fallback for rejected entries, so they must be current before the user edits
// anything.
void CorrectionFields::PositionsFromValues() {
    m_nEmissivity = static_cast<int>(m_fEmissivity * 100);
    m_nAtmTemp = static_cast<int>(m_fAtmTemp * 10);
    m_nTransmission = static_cast<int>(m_fTransmission * 100);
    m_spinEmissivity->SetPos(m_nEmissivity);
    m_spinAtmTemp->SetPos(m_nAtmTemp);
    m_spinTransmission->SetPos(m_nTransmission);
}

QString CorrectionFields::AtmLabel(bool fahrenheit) {
    return fahrenheit ? wzpage::Label("Atmospheric Temp. (%c%cF)", wzpage::kDeg1, wzpage::kDeg2)
                      : wzpage::Label("Atmospheric Temp. (%c%cC)", wzpage::kDeg1, wzpage::kDeg2);
}

// Only stores the text; the label shows it after the next Exchange(false).
void CorrectionFields::SetUnitLabel(bool fahrenheit) {
    m_strAtmLabel = AtmLabel(fahrenheit);
}

void CorrectionFields::SetEnabled(bool enable) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_editEmissivity, m_spinEmissivity, m_editAtmTemp, m_spinAtmTemp,
                                                      m_editTransmission, m_spinTransmission})
        w->setEnabled(enable);
}

void CorrectionFields::Limit(const char* text) {
    pagekit::Box(m_owner, QString::fromLatin1(text), QStringLiteral("Status Message"));
}

void CorrectionFields::KillFocusRatio(QLineEdit* edit, float& value, int& position, platform::ui::SpinButton* spin) {
    if (!pagekit::DdxFloat(true, edit, value))
        return;
    if (double(value) + 0.005 < 0.01) {
        Limit("Lower bound limit!");
        value = static_cast<float>(position * 0.01);
    } else if (value > 1.0f) {
        Limit("Upper bound limit!");
        value = static_cast<float>(position * 0.01);
    } else {
        // The added 0.001 makes up for floats lying just under their hundredth. 0.95f is about
        // 0.94999999, which would be cut to 94; with the addition it is 95.1 and gives 95.
        position = static_cast<int>((double(value) + 0.001) * 100);
        spin->SetPos(position);
    }
    Exchange(false);
}

void CorrectionFields::OnKillFocusEmissivity() {
    KillFocusRatio(m_editEmissivity, m_fEmissivity, m_nEmissivity, m_spinEmissivity);
}

void CorrectionFields::OnKillFocusTransmission() {
    KillFocusRatio(m_editTransmission, m_fTransmission, m_nTransmission, m_spinTransmission);
}

void CorrectionFields::OnKillFocusAtmTemp() {
    if (!pagekit::DdxFloat(true, m_editAtmTemp, m_fAtmTemp))
        return;
    // Both bounds are themselves accepted. A rejected entry returns to the last position in
    // tenths, so 205 gives 20.5.
    if (m_fAtmTemp < -50.0f) {
        Limit("Lower bound limit!");
        m_fAtmTemp = static_cast<float>(m_nAtmTemp * 0.1);
    } else if (m_fAtmTemp > 150.0f) {
        Limit("Upper bound limit!");
        m_fAtmTemp = static_cast<float>(m_nAtmTemp * 0.1);
    } else {
        m_nAtmTemp = static_cast<int>(m_fAtmTemp * 10);
        m_spinAtmTemp->SetPos(m_nAtmTemp);
    }
    Exchange(false);
}

// Moves the position by one whatever the size of delta; zero counts as down. A step past a bound
// is undone before the box appears: 100 goes to 101, back to 100, then the message. The edits are
// read first because the callers end with Exchange(false), which rewrites all three and would
// otherwise lose text typed in another field.
void CorrectionFields::DeltaposStep(int delta, int& position, int lower, int upper) {
    Exchange(true);
    if (delta < 1) {
        if (--position < lower) {
            ++position;
            Limit("Lower bound limit!");
        }
    } else if (++position > upper) {
        --position;
        Limit("Upper bound limit!");
    }
}

void CorrectionFields::OnDeltaposEmissivity(int delta) {
    DeltaposStep(delta, m_nEmissivity, 1, 100);
    // The float is derived anew from the integer, so repeated steps don't pile up rounding errors.
    // A typed 0.953 has position 95, and one step up makes it 0.96.
    m_fEmissivity = static_cast<float>(m_nEmissivity * 0.01);
    Exchange(false);
}

void CorrectionFields::OnDeltaposTransmission(int delta) {
    DeltaposStep(delta, m_nTransmission, 1, 100);
    m_fTransmission = static_cast<float>(m_nTransmission * 0.01);
    Exchange(false);
}

void CorrectionFields::OnDeltaposAtmTemp(int delta) {
    DeltaposStep(delta, m_nAtmTemp, -500, 1500);
    m_fAtmTemp = static_cast<float>(m_nAtmTemp * 0.1);
    Exchange(false);
}
