/*
 * Turns the serial_setup text into settings and back, and maps stored numbers to the rows, buttons
 * and cells that show them. Reading and writing each use their own name table, so a new element
 * has to be entered in both. The index functions search the same choice lists the page is filled
 * from, or rely on their fixed order. No state is kept between calls, and stored numbers are not
 * range-checked on reading; odd values are absorbed only when an entry is picked.
 */
#include "setup/SerialSetupRules.h"

#include <array>
#include <utility>

#include "common/XmlHelpers.h"
#include "platform/Format.h"

namespace serialsetup {

namespace {

// The order here is the row order of the bit rate list, so kDefaultBitrateIndex must be adjusted
// if a rate is inserted before 9600.
constexpr std::array<int, 7> kBitrates{2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kDefaultBitrateIndex = 2;  // 9600bps
constexpr int kDefaultDataBitIndex = 3;  // 8

// The members by element name.
int* Member(SerialSettings& s, QStringView name)
{
    // Pairs each element name with a pointer to member, so the result points into the caller's `s`
    // and is valid only as long as that object.
    const std::pair<QStringView, int SerialSettings::*> fields[] = {
        {u"rs_port_num", &SerialSettings::rsPortNum},
        {u"pc_serial_port", &SerialSettings::pcSerialPort},
        {u"send_mode", &SerialSettings::sendMode},
        {u"receive_mode", &SerialSettings::receiveMode},
        {u"pc_serial_bitrate", &SerialSettings::bitrate},
        {u"pc_serial_databit", &SerialSettings::dataBits},
        {u"pc_serial_parity", &SerialSettings::parity},
        {u"pc_serial_stopbit", &SerialSettings::stopBits},
        {u"pc_serial_status", &SerialSettings::status},
    };
    for (const auto& [field, member] : fields)
        if (name == field)
            return &(s.*member);
    return nullptr;
}

}  // namespace

bool ReadSerialConfig(QStringView text, SerialSettings* settings)
{
    if (!settings)
        return false;
    XmlDocument document;
    if (LoadXmlString(text, &document) != S_OK)
        return false;
    // The root element, also behind a declaration or a comment.
    const XmlNode root = document.DocumentElement();
    if (!root)
        return false;
    // Work starts from the current values, so an element absent from the text keeps its old
    // setting.
    SerialSettings read = *settings;
    for (const XmlNode& child : root.ChildNodes()) {
        if (!child.IsElement())
            continue;
        // If a name occurs twice, the later element wins.
        if (int* member = Member(read, child.Name()))
            *member = platform::LenientInt32(child.Text());
    }
    *settings = read;
    return true;
}

QString BuildSerialConfig(const SerialSettings& s)
{
    XmlDocument document = XmlDocument::Create();
    XmlNode root = document.AsNode().AppendElement(u"serial_setup");
    // The array order is the element order in the document.
    const std::pair<QStringView, int> values[] = {
        {u"send_mode", s.sendMode},
        {u"receive_mode", s.receiveMode},
        {u"pc_serial_port", s.pcSerialPort},
        {u"pc_serial_bitrate", s.bitrate},
        {u"pc_serial_databit", s.dataBits},
        {u"pc_serial_parity", s.parity},
        {u"pc_serial_stopbit", s.stopBits},
    };
    for (const auto& [name, value] : values)
        root.AppendElement(name).AppendText(QString::number(value));
    return document.Xml();
}

std::vector<Choice> PortChoices(int rsPortNum, int pcSerialPort, const QString& noneText)
{
    std::vector<Choice> choices{{noneText, kNoPort}};
    if (rsPortNum == 0 && pcSerialPort <= 0)
        return choices;
    // Bit 0 is never looked at. With rsPortNum 10 (bits 1 and 3) and stored port 5, the list is
    // None, COM1, COM3, COM5.
    for (int i = 1; i <= kMaxPcPort; ++i)
        if ((rsPortNum & (1 << i)) != 0 || i == pcSerialPort)
            choices.push_back({QStringLiteral("COM%1").arg(i), i});
    return choices;
}

std::vector<Choice> BitrateChoices()
{
    std::vector<Choice> choices;
    for (int rate : kBitrates)
        choices.push_back({QStringLiteral("%1bps").arg(rate), rate});
    return choices;
}

std::vector<Choice> DataBitChoices()
{
    std::vector<Choice> choices;
    for (int bits = 5; bits <= 8; ++bits)
        choices.push_back({QString::number(bits), bits});
    return choices;
}

std::vector<Choice> ParityChoices(const QString& noneText, const QString& oddText, const QString& evenText)
{
    return {{noneText, 0}, {oddText, 1}, {evenText, 2}};
}

// Values differ from row numbers here: row 1 stands for 2.
std::vector<Choice> StopBitChoices() { return {{QStringLiteral("1"), 0}, {QStringLiteral("2"), 2}}; }

int IndexOfValue(const std::vector<Choice>& choices, int value, int fallback)
{
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == value)
            return static_cast<int>(i);
    return fallback;
}

// Fallback 0 is the "None" row, which PortChoices puts first; a stored 0 or a port above 12 ends
// there.
int PortIndex(const std::vector<Choice>& ports, int pcSerialPort) { return IndexOfValue(ports, pcSerialPort, 0); }

int BitrateIndex(int bitrate) { return IndexOfValue(BitrateChoices(), bitrate, kDefaultBitrateIndex); }

int DataBitIndex(int dataBits) { return IndexOfValue(DataBitChoices(), dataBits, kDefaultDataBitIndex); }

int ParityIndex(int parity) { return parity == 1 || parity == 2 ? parity : 0; }

// A stored 1 also selects row 1, whose value is 2.
int StopBitIndex(int stopBits) { return stopBits != 0 ? 1 : 0; }

int ModeButton(int mode) { return mode == 0 || mode == 1 ? mode : 2; }

// Kinds 1 and 2 become cells 0 and 1. Any other kind, say 7, becomes -1, which RsPortFromCell
// turns into 0, not back into 7.
int RsPortCellValue(int rsPort) { return rsPort == kRs232 || rsPort == kRs422 ? rsPort - 1 : kNoPort; }

int RsPortFromCell(int cellValue) { return cellValue == 0 || cellValue == 1 ? cellValue + 1 : 0; }

}  // namespace serialsetup
