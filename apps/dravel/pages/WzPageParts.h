// What the WZ pages share in building their controls and reading the information block.
#pragma once

#include "PageHost.h"
#include "pages/PageKit.h"
#include "qv_link/QvLinkTypes.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QString>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace wzpage {

inline std::uint8_t Byte(const IRF_CAMERA_INFO_T& info, int offset) {
    std::uint8_t b = 0;
    std::memcpy(&b, reinterpret_cast<const std::uint8_t*>(&info) + offset, 1);
    return b;
}
inline std::uint16_t U16(const IRF_CAMERA_INFO_T& info, int offset) {
    return static_cast<std::uint16_t>(Byte(info, offset) | Byte(info, offset + 1) << 8);
}
inline std::uint32_t U32(const IRF_CAMERA_INFO_T& info, int offset) {
    return std::uint32_t{U16(info, offset)} | std::uint32_t{U16(info, offset + 2)} << 16;
}

// One setting whose value is its 16-bit p1, the other words zero.
inline bool SendValue(IDravelPageHost& host, std::uint16_t code, int value) {
    return host.SendCommand(code, static_cast<std::int16_t>(value), 0, 0, 0);
}

// A label formatted as UTF-8 into the 50 bytes the pages give it (the degree sign passed as the two
// characters 0xC2 0xB0), through the page kit's text conversion.
[[gnu::format(printf, 1, 2)]] inline QString Label(const char* format, ...) {
    char buffer[50];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return QString::fromStdString(pagekit::Utf8ToAnsi(buffer));
}
constexpr int kDeg1 = 0xC2;
constexpr int kDeg2 = 0xB0;

// A group of radio buttons in a row, each with its id as object name; the buttons go into out.
inline QGroupBox* RadioGroup(QWidget* parent, const QString& title,
                             std::initializer_list<std::pair<const char*, const char*>> buttons,
                             std::span<QRadioButton*> out) {
    auto* group = new QGroupBox(title, parent);
    auto* row = new QHBoxLayout(group);
    std::size_t i = 0;
    for (const auto& [id, text] : buttons) {
        auto* radio = new QRadioButton(QString::fromUtf8(text), group);
        radio->setObjectName(QString::fromLatin1(id));
        row->addWidget(radio);
        if (i < out.size())
            out[i] = radio;
        ++i;
    }
    row->addStretch(1);
    return group;
}

} // namespace wzpage
