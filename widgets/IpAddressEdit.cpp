#include "widgets/IpAddressEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "common/NetInput.h"

namespace {

// One character past the longest address, "255.255.255.255": a text cut
// there is still no address, so a longer one typed is refused, not shortened
// into one.
constexpr int kMaxTypedText = 16;

}  // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    // Only the characters of an address, and no more of them than the
    // longest address and one; whether they make one is the reader's
    // question, so nothing typed is changed into something else. The bound
    // is the validator's, which judges only what is typed: a text the dialog
    // puts in (a recorder's value in its own spelling) stays whole, so that
    // it reads back as it was given and goes back unchanged.
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9.]{0,%1}$").arg(kMaxTypedText)), this));
}

void CIpAddressEdit::SetAddress(std::uint32_t a)
{
    setText(QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255));
}

void CIpAddressEdit::ClearAddress() { clear(); }

bool CIpAddressEdit::IsBlank() const
{
    for (QChar c : text()) {
        if (c != u'.')
            return false;
    }
    return true;
}

std::optional<std::uint32_t> CIpAddressEdit::Address() const { return netinput::ParseIpv4(text()); }
