// What the WZ pages share in building their controls and reading the information block.
#pragma once

#include "PageHost.h"
#include "pages/PageKit.h"
#include "qv_link/QvByteReader.h"
#include "qv_link/QvLinkProtocol.h"
#include "qv_link/QvLinkTypes.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QString>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>

namespace wzpage {

namespace field = qvlink::wire::info;
using qvlink::wire::Field;

// Fields of the information block, each read at its place with the width its type gives.
inline std::uint8_t Byte(const IRF_CAMERA_INFO_T& info, Field f) {
    return qvlink::ByteReader::Over(info).U8At(f.offset);
}
inline std::uint16_t U16(const IRF_CAMERA_INFO_T& info, Field f) {
    return qvlink::ByteReader::Over(info).LE16At(f.offset);
}
inline std::int16_t I16(const IRF_CAMERA_INFO_T& info, Field f) {
    return static_cast<std::int16_t>(U16(info, f));
}
inline std::uint32_t U32(const IRF_CAMERA_INFO_T& info, Field f) {
    return qvlink::ByteReader::Over(info).LE32At(f.offset);
}
// A reader over the bytes of one field that holds several values in a row.
inline qvlink::ByteReader Within(const IRF_CAMERA_INFO_T& info, Field f) {
    auto block = qvlink::ByteReader::Over(info);
    block.Seek(f.offset);
    return block.Sub(f.width);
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
