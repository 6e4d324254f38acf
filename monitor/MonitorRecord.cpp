/*
 * Turns the recorder list XML into records and converts the numeric texts that come with them.
 * ParseRecorderList() gathers the children of an nvr element in an array indexed by Field and
 * copies that into a record, whose other members keep their defaults. The port stays text in the
 * record: PortNumber() converts it on request and Key() builds on the result. ParseRecorderId() is
 * independent of the records and works on the text it is given.
 */
#include "monitor/MonitorRecord.h"

#include <array>

#include "common/XmlHelpers.h"
#include "platform/Format.h"
#include "platform/Log.h"

namespace {

// The child elements of an nvr element, in the record's order.
enum Field { kName, kIp, kPort, kLogin, kPassword, kNvrChid, kFieldCount };
// Indexed by Field, so a new child element needs the same place in both lists.
constexpr std::array<const char16_t*, kFieldCount> kFieldNames = {u"name", u"ip",       u"port",
                                                                  u"login", u"password", u"nvr_chid"};

int DigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    // Larger than the bases used here (8, 10 and 16), so one comparison with the base rejects
    // foreign characters and digits too big for it alike.
    return 99;
}

}  // namespace

RecorderKey RavelMonitorRecord::Key() const { return RecorderKey{ip, PortNumber()}; }

int RavelMonitorRecord::PortNumber() const { return platform::LenientInt32(port); }

// The connection state, the storage state and the two change flags keep their values.
void RavelMonitorRecord::ClearStorage()
{
    const QString none = QStringLiteral("-");
    recordStatus = startTime = total = used = free = recycle = none;
    earliest = latest = 0;
}

HRESULT ParseRecorderList(QStringView xml, std::vector<RavelMonitorRecord>* out)
{
    if (!out)
        return E_POINTER;
    XmlDocument doc;
    // S_FALSE is a success code that FAILED() would let through; here anything but S_OK counts as
    // a failure.
    if (LoadXmlString(xml, &doc) != S_OK)
        return E_FAIL;
    const XmlNode root = doc.DocumentElement();
    if (!root)
        return E_FAIL;
    std::vector<XmlNode> nodes;
    if (FAILED(SelectNodesToVector(root, u"//nvr", &nodes)))
        return E_FAIL;

    std::vector<RavelMonitorRecord> records;
    records.reserve(nodes.size());
    for (const XmlNode& nvr : nodes) {
        std::array<QString, kFieldCount> values;
        bool tooLong = false;
        for (XmlNode child = nvr.FirstChild(); child; child = child.NextSibling()) {
            if (!child.IsElement())
                continue;
            const QString name = child.Name();
            for (int f = 0; f < kFieldCount; ++f) {
                if (name != QStringView(kFieldNames[f]))
                    continue;
                values[f] = child.Text();
                // Once set, this stays set: an overlong child drops the nvr even when a later
                // child of the same name is short. 254 characters pass, 255 do not.
                tooLong = tooLong || values[f].size() > RavelMonitorRecord::kMaxValueLength;
            }
        }
        if (tooLong) {
            // the values themselves stay out of the log: one may be a password
            qCWarning(lcMonitor) << "A recorder of the list is skipped: a value is longer than"
                                 << RavelMonitorRecord::kMaxValueLength << "characters";
            continue;
        }
        RavelMonitorRecord r;
        r.name = values[kName];
        r.ip = values[kIp];
        r.port = values[kPort];
        r.login = values[kLogin];
        r.password = values[kPassword];
        r.nvrChid = values[kNvrChid];
        records.push_back(std::move(r));
    }
    *out = std::move(records);
    return S_OK;
}

std::int64_t ParseRecorderId(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\n' || text[i] == u'\r' ||
                     text[i] == u'\v' || text[i] == u'\f'))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    bool converted = false;
    if (i < n && text[i] == u'0') {
        converted = true;  // the "0" alone is a number
        ++i;
        // The prefix counts only with a hexadecimal digit after it: "0x1F" gives 31, while in
        // "0xg" the x ends the octal digits and the result is 0. "010" gives 8.
        if (i + 1 < n && (text[i] == u'x' || text[i] == u'X') && DigitValue(text[i + 1]) < 16) {
            base = 16;
            ++i;
        } else {
            base = 8;
        }
    }
    // digits beyond 64 bits wrap around, so that an unsigned text keeps its bits
    std::uint64_t value = 0;
    for (; i < n && DigitValue(text[i]) < base; ++i) {
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(DigitValue(text[i]));
        converted = true;
    }
    if (!converted)
        return -1;
    // Unsigned negation wraps instead of overflowing: "-5" becomes 2^64 - 5, which the cast below
    // turns into -5.
    if (negative)
        value = 0 - value;
    return static_cast<std::int64_t>(value);
}
