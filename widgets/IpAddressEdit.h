#pragma once
// CIpAddressEdit: an IPv4 address field as dialogs use it. It takes and gives
// the address as a 32-bit value with the first octet in the most significant
// byte (a.b.c.d = a << 24 | b << 16 | c << 8 | d), and it may be blank.
//
// The text is four dotted fields of 0 to 255; a field left empty reads as 0.

#include <QLineEdit>
#include <cstdint>

class CIpAddressEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    void SetAddress(std::uint32_t address);
    void ClearAddress();
    bool IsBlank() const;
    // Stores the address into *address and returns how many of the four
    // fields hold a number (0 for a blank field, whose value is 0).
    int GetAddress(std::uint32_t* address) const;

    // The fields of a text as GetAddress reads them; -1 when the text is not
    // up to four dotted numbers of 0 to 255.
    static int ParseAddress(QStringView text, std::uint32_t* address);
};
