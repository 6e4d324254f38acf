#pragma once
// CIpAddressEdit: an IPv4 address field as dialogs use it. It takes and gives
// the address as a 32-bit value with the first octet in the most significant
// byte (a.b.c.d = a << 24 | b << 16 | c << 8 | d), and it may be blank.
//
// The field takes digits and dots only and otherwise keeps what was typed:
// "999.1.1.1" stays as it is, for the dialog to refuse with a message that
// names the field, never read as another address. An address is read as
// common/NetInput reads one (four fields of 0 to 255, no leading zeros).
// What is typed is bounded to one character past the longest address; a text
// the dialog sets (a recorder's value as it holds it) is kept whole.

#include <QLineEdit>
#include <cstdint>
#include <optional>

class CIpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    void SetAddress(std::uint32_t address);
    void ClearAddress();
    // Nothing typed but dots (or nothing at all).
    bool IsBlank() const;
    // The address the text is; nothing for a blank field or a text that is
    // not an address.
    std::optional<std::uint32_t> Address() const;
};
