#include "IpAddressCtrl.h"

#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace {

// A field of 0..255. What cannot stand is corrected when the focus leaves the field (the line edit
// asks for a fixup then): above 255 becomes 255, an empty field shows its 0, so the field always
// shows the number the address is read with.
class FieldValidator : public QIntValidator {
public:
    explicit FieldValidator(QObject* parent) : QIntValidator(0, 255, parent) {}
    void fixup(QString& input) const override {
        bool ok = false;
        const int v = input.trimmed().toInt(&ok);
        input = QString::number(ok ? std::clamp(v, 0, 255) : 0);
    }
};

} // namespace

CIPAddressCtrl::CIPAddressCtrl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    // The four fields stay together at their own width wherever a layout puts the control.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (int i = 0; i < 4; ++i) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("field%1").arg(i));
        edit->setValidator(new FieldValidator(edit));
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 8);
        m_fields[static_cast<std::size_t>(i)] = edit;
        layout->addWidget(edit);
        if (i < 3)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        // A typed dot or a full field moves on to the next field, as the system's control does.
        if (i > 0) {
            QLineEdit* previous = m_fields[static_cast<std::size_t>(i - 1)];
            connect(previous, &QLineEdit::textEdited, edit, [previous, edit](const QString& text) {
                if (text.endsWith(QLatin1Char('.'))) {
                    previous->setText(text.chopped(1));
                    edit->setFocus();
                } else if (text.size() == 3) {
                    edit->setFocus();
                    edit->selectAll();
                }
            });
        }
    }
}

void CIPAddressCtrl::SetAddress(std::uint32_t address) {
    SetAddress(static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
               static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address));
}

void CIPAddressCtrl::SetAddress(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, std::uint8_t f3) {
    const std::uint8_t v[4] = {f0, f1, f2, f3};
    for (int i = 0; i < 4; ++i)
        m_fields[static_cast<std::size_t>(i)]->setText(QString::number(v[i]));
}

int CIPAddressCtrl::GetAddress(std::uint8_t& f0, std::uint8_t& f1, std::uint8_t& f2, std::uint8_t& f3) const {
    std::uint8_t* out[4] = {&f0, &f1, &f2, &f3};
    int filled = 0;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int v = m_fields[static_cast<std::size_t>(i)]->text().toInt(&ok);
        *out[i] = ok ? static_cast<std::uint8_t>(std::clamp(v, 0, 255)) : 0;
        filled += ok ? 1 : 0;
    }
    return filled;
}

std::uint32_t CIPAddressCtrl::Address() const {
    std::uint8_t f[4];
    GetAddress(f[0], f[1], f[2], f[3]);
    return (std::uint32_t{f[0]} << 24) | (std::uint32_t{f[1]} << 16) | (std::uint32_t{f[2]} << 8) | f[3];
}

void CIPAddressCtrl::ClearAddress() {
    for (QLineEdit* edit : m_fields)
        edit->clear();
}

void CIPAddressCtrl::SetReadOnly(bool readOnly) {
    for (QLineEdit* edit : m_fields)
        edit->setReadOnly(readOnly);
}
