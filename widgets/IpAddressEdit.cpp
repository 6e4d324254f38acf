#include "widgets/IpAddressEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

namespace {

// Up to four fields of at most three digits; the value check is ParseAddress's.
class AddressValidator : public QRegularExpressionValidator {
public:
    explicit AddressValidator(QObject* parent)
        : QRegularExpressionValidator(QRegularExpression(QStringLiteral("^\\d{0,3}(\\.\\d{0,3}){0,3}$")), parent)
    {
    }
    State validate(QString& input, int& pos) const override
    {
        const State s = QRegularExpressionValidator::validate(input, pos);
        if (s == Invalid)
            return Invalid;
        std::uint32_t value = 0;
        return CIpAddressEdit::ParseAddress(input, &value) < 0 ? Invalid : Acceptable;
    }
};

}  // namespace

CIpAddressEdit::CIpAddressEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new AddressValidator(this));
    setMaxLength(15);
}

void CIpAddressEdit::SetAddress(std::uint32_t a)
{
    setText(QStringLiteral("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 255).arg((a >> 8) & 255).arg(a & 255));
}

void CIpAddressEdit::ClearAddress() { clear(); }

bool CIpAddressEdit::IsBlank() const
{
    std::uint32_t value = 0;
    return ParseAddress(text(), &value) <= 0;
}

int CIpAddressEdit::GetAddress(std::uint32_t* address) const
{
    std::uint32_t value = 0;
    const int fields = ParseAddress(text(), &value);
    if (address)
        *address = fields < 0 ? 0 : value;
    return fields < 0 ? 0 : fields;
}

int CIpAddressEdit::ParseAddress(QStringView text, std::uint32_t* address)
{
    std::uint32_t value = 0;
    int filled = 0;
    int index = 0;
    for (QStringView part : text.split(QLatin1Char('.'))) {
        if (index >= 4)
            return -1;
        std::uint32_t field = 0;
        if (!part.isEmpty()) {
            if (part.size() > 3)
                return -1;
            for (QChar c : part) {
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return -1;
                field = field * 10 + std::uint32_t(c.unicode() - '0');
            }
            if (field > 255)
                return -1;
            ++filled;
        }
        value |= field << (8 * (3 - index));
        ++index;
    }
    if (address)
        *address = value;
    return filled;
}
