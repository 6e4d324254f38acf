#pragma once
// The serial ports page without widgets: the PC side of the serial relay as
// the live control keeps it (the serial_setup document), the choices of the
// page's five lists and which entry shows a stored value, the radio button of
// a send or receive mode, and a camera's serial-port kind in its grid cell.
//
// The document: one element serial_setup whose children each hold a decimal
// number, written in this order and no others:
//   send_mode, receive_mode          0 off, 1 the selected camera, 2 all
//   pc_serial_port                   -1 none, 1..12
//   pc_serial_bitrate                2400 ... 115200
//   pc_serial_databit                5..8
//   pc_serial_parity                 0 none, 1 odd, 2 even
//   pc_serial_stopbit                0 one stop bit, 2 two
// The live control's own text may add rs_port_num (bit i: COM port i exists)
// and pc_serial_status; both are read and kept, never written.

#include <QString>
#include <QStringView>
#include <vector>

namespace serialsetup {

// What the page edits of the PC side. Initial values: both modes off, no
// port, 9600 bps, 8 data bits, no parity, one stop bit.
struct SerialSettings {
    int sendMode = 0;
    int receiveMode = 0;
    int rsPortNum = 0;     // bit i set: COM port i may be offered (i = 1..12)
    int pcSerialPort = 0;  // 0 or -1: none
    int bitrate = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
    int status = 1;        // kept as the control gave it; nothing uses it

    friend bool operator==(const SerialSettings&, const SerialSettings&) = default;
};

// The list value of "None" in the port list.
inline constexpr int kNoPort = -1;
// The highest COM port the page offers.
inline constexpr int kMaxPcPort = 12;

// Reads the document into `settings`: each child of the root element whose
// name is exactly one of the nine names above sets its member from its text,
// read as the C runtime reads a number (leading blanks and a sign, digits up
// to the first other character, 0 for none); other children are ignored.
// A text that does not parse (also an empty one) changes nothing: false.
bool ReadSerialConfig(QStringView text, SerialSettings* settings);

// The document of the seven written values, as one line of XML without a
// declaration.
QString BuildSerialConfig(const SerialSettings& settings);

// One entry of a drop-down list: what it shows and the value it stands for.
struct Choice {
    QString text;
    int value = 0;
    friend bool operator==(const Choice&, const Choice&) = default;
};

// The port list: "None" (kNoPort), then "COM%i" for each port i of 1..12
// that rsPortNum has (bit i) or that is the stored port; with neither a port
// mask nor a stored port, "None" alone.
std::vector<Choice> PortChoices(int rsPortNum, int pcSerialPort, const QString& noneText);
// "2400bps" ... "115200bps".
std::vector<Choice> BitrateChoices();
// "5" ... "8".
std::vector<Choice> DataBitChoices();
// None 0, Odd 1, Even 2, in the texts given.
std::vector<Choice> ParityChoices(const QString& noneText, const QString& oddText, const QString& evenText);
// "1" 0, "2" 2.
std::vector<Choice> StopBitChoices();

// The entry whose value is `value`; `fallback` when there is none.
int IndexOfValue(const std::vector<Choice>& choices, int value, int fallback);

// Which entry each list shows for a stored value: the port's entry or
// "None"; the rate's entry or "9600bps"; the data bits' entry or "8"; "Odd"
// for 1, "Even" for 2, "None" for anything else; "2" for any non-zero stop
// bits, else "1".
int PortIndex(const std::vector<Choice>& ports, int pcSerialPort);
int BitrateIndex(int bitrate);
int DataBitIndex(int dataBits);
int ParityIndex(int parity);
int StopBitIndex(int stopBits);

// The radio button (0 off, 1 selected camera, 2 all cameras) that shows a
// stored mode: 0 and 1 their own, any other value the third.
int ModeButton(int mode);

// A camera's serial-port kind (rs_port: 1 RS-232, 2 RS-422/485) as the value
// of its grid cell, and back. A camera with no kind (rs_port 0, as recorders
// report cameras without a serial port, or any other value) shows "None"
// (kNoPort), as the page shows no port. A cell value other than 0 or 1
// gives none.
inline constexpr int kRs232 = 1;
inline constexpr int kRs422 = 2;
int RsPortCellValue(int rsPort);
int RsPortFromCell(int cellValue);  // 0 when the value stands for no kind

}  // namespace serialsetup
