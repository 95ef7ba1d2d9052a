// An IPv4 address control: four fields of 0..255 separated by dots, read and set as one 32-bit
// number whose most significant byte is the first field (the Comm and Network pages use it too).
#pragma once

#include <QWidget>

#include <array>
#include <cstdint>

class QLineEdit;

class CIPAddressCtrl : public QWidget {
public:
    explicit CIPAddressCtrl(QWidget* parent = nullptr);

    void SetAddress(std::uint32_t address);
    void SetAddress(std::uint8_t f0, std::uint8_t f1, std::uint8_t f2, std::uint8_t f3);
    // The four fields; an empty field reads 0. Returns the number of fields that hold a value.
    int GetAddress(std::uint8_t& f0, std::uint8_t& f1, std::uint8_t& f2, std::uint8_t& f3) const;
    std::uint32_t Address() const;
    void ClearAddress();
    // Read-only fields keep their text against typing and still show it.
    void SetReadOnly(bool readOnly);
    // The field edits, for tests and keyboard focus ("field0".."field3").
    QLineEdit* Field(int index) const { return m_fields[static_cast<std::size_t>(index)]; }

private:
    std::array<QLineEdit*, 4> m_fields{};
};
