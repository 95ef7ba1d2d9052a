// What the RV pages share in building their controls: drop-down lists, white-on-black read-outs,
// up-downs that hold their position in range, and the packing of 16-bit values.
#pragma once

#include "PageHost.h"
#include "pages/StandInPage.h"
#include "pages/WzPageParts.h"
#include "platform/ui/SpinButton.h"

#include <QComboBox>
#include <QLabel>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace rvpage {

using wzpage::Byte;
using wzpage::Field;
using wzpage::I16;
using wzpage::U16;
using wzpage::U32;
namespace field = qvlink::wire::info;

// A byte the camera keeps as a signed value (0xFB is -5).
inline std::int16_t SignedByte(const IRF_CAMERA_INFO_T& info, Field f) {
    return static_cast<std::int8_t>(Byte(info, f));
}

// A value as the 16-bit first word of a setting: two's complement for negative values.
inline std::int16_t Word(int value) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

inline QComboBox* List(QWidget* parent, const char* id, std::initializer_list<const char*> items) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(id));
    for (const char* item : items)
        list->addItem(QString::fromUtf8(item));
    return list;
}

// A value static painted white on black.
inline QLabel* ReadOut(QWidget* parent, const char* id) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(id));
    label->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: black; padding: 1px 4px; }"));
    label->setMinimumWidth(70);
    label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return label;
}

// An up-down with its range; onPos gets the new position (old + step, held in range) before the
// control moves to it, as the pages' delta-position handlers do.
template <class F>
platform::ui::SpinButton* Spin(QWidget* parent, const char* id, int lower, int upper, F onPos) {
    auto* spin = new platform::ui::SpinButton(parent);
    spin->setObjectName(QString::fromLatin1(id));
    spin->SetRange(lower, upper);
    spin->m_onDeltaPos = [spin, onPos](int pos, int delta) {
        onPos(std::clamp(pos + delta, spin->Lower(), spin->Upper()));
        return false;
    };
    return spin;
}

// Selects an index, or nothing when it lies beyond the list.
inline void Select(QComboBox* list, int index) {
    list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

// "%.1f" of tenths, and of tenths in Fahrenheit.
inline QString Tenths(int tenths) {
    return QString::asprintf("%.1f", tenths / 10.0);
}
inline QString TenthsF(int tenths) {
    return QString::asprintf("%.1f", tenths / 10.0 * 1.8 + 32);
}

} // namespace rvpage
