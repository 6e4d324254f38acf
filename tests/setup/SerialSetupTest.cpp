// The serial ports page: its document and list rules without widgets, then the
// page offscreen: what it shows of the live control's text and the cameras,
// the operator's edits, the rights, and what an apply hands the view.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QRadioButton>

#include "PageTestSupport.h"
#include "common/Language.h"
#include "setup/SerialSetup.h"
#include "setup/SerialSetupRules.h"
#include "setup/SetupDlg.h"
#include "siblings/controls/StandInHost.h"

using namespace serialsetup;
using platform::Variant;

namespace {

// The arguments follow the order of the braces, not that of the written text, and all are plain
// ints, so the compiler does not notice two swapped ones. Status may be left out where the result
// goes into BuildSerialConfig, which does not write it.
SerialSettings SerialSetupSettings(int send, int receive, int ports, int port, int rate, int bits, int parity, int stop,
                                   int status = 1)
{
    return SerialSettings{send, receive, ports, port, rate, bits, parity, stop, status};
}

// ---- The document -----------------------------------------------------------------------

TEST(SerialSetupRules, ReadsTheKnownChildrenOfTheRoot)
{
    // None of these values is zero, so a field that was cleared instead of kept shows up in the
    // comparison.
    const SerialSettings start = SerialSetupSettings(2, 2, 4, 3, 57600, 7, 1, 2, 5);
    // The number case shows the reading rule: " 1x" gives 1, "abc" gives 0, "+4800bps" gives 4800,
    // and 99999999999 stops at 2147483647, the largest int. Children count directly under the
    // root, so a send_mode nested in another element changes nothing.
    const struct {
        const char* name;
        const char* text;
        bool read;
        SerialSettings expected;
    } cases[] = {
        {"every value",
         "<serial_setup><rs_port_num>10</rs_port_num><send_mode>1</send_mode><receive_mode>2</receive_mode>"
         "<pc_serial_port>5</pc_serial_port><pc_serial_bitrate>19200</pc_serial_bitrate>"
         "<pc_serial_databit>6</pc_serial_databit><pc_serial_parity>2</pc_serial_parity>"
         "<pc_serial_stopbit>2</pc_serial_stopbit><pc_serial_status>0</pc_serial_status></serial_setup>",
         true, SerialSetupSettings(1, 2, 10, 5, 19200, 6, 2, 2, 0)},
        {"absent children keep their values", "<serial_setup><send_mode>0</send_mode></serial_setup>", true,
         SerialSetupSettings(0, 2, 4, 3, 57600, 7, 1, 2, 5)},
        {"names are exact, other children ignored",
         "<serial_setup><Send_Mode>1</Send_Mode><baud>1</baud><x><send_mode>1</send_mode></x></serial_setup>", true,
         start},
        {"numbers read as the C runtime does",
         "<serial_setup><send_mode> 1x</send_mode><receive_mode>-1</receive_mode><pc_serial_port>abc</pc_serial_port>"
         "<pc_serial_bitrate>+4800bps</pc_serial_bitrate><pc_serial_databit>99999999999</pc_serial_databit>"
         "</serial_setup>",
         true, SerialSetupSettings(1, -1, 4, 0, 4800, 2147483647, 1, 2, 5)},
        {"any root name", "<other><send_mode>1</send_mode></other>", true,
         SerialSetupSettings(1, 2, 4, 3, 57600, 7, 1, 2, 5)},
        {"behind a declaration and a comment",
         "<?xml version=\"1.0\"?><!-- from the control --><serial_setup><send_mode>1</send_mode></serial_setup>", true,
         SerialSetupSettings(1, 2, 4, 3, 57600, 7, 1, 2, 5)},
        {"empty text", "", false, start},
        {"torn text", "<serial_setup><send_mode>1</send_mode>", false, start},
        {"not XML", "send_mode=1", false, start},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so that no case sees what the one before has read. The torn
        // text holds a complete send_mode of 1 and must still leave the copy equal to the start: a
        // failed read changes nothing, not even the values met before the error.
        SerialSettings s = start;
        EXPECT_EQ(ReadSerialConfig(QString::fromUtf8(c.text), &s), c.read) << c.name;
        EXPECT_EQ(s, c.expected) << c.name;
    }
    // The text is well formed here, so the false result comes from the null target alone.
    EXPECT_FALSE(ReadSerialConfig(u"<serial_setup/>", nullptr));
}

TEST(SerialSetupRules, WritesTheSevenValuesInOrderOnOneLine)
{
    // The expected text fixes the order of the elements, the lack of white space between them and
    // that a port of -1 is written as it is.
    EXPECT_EQ(BuildSerialConfig(SerialSetupSettings(0, 0, 0, -1, 9600, 8, 0, 0)),
              QStringLiteral("<serial_setup><send_mode>0</send_mode><receive_mode>0</receive_mode>"
                             "<pc_serial_port>-1</pc_serial_port><pc_serial_bitrate>9600</pc_serial_bitrate>"
                             "<pc_serial_databit>8</pc_serial_databit><pc_serial_parity>0</pc_serial_parity>"
                             "<pc_serial_stopbit>0</pc_serial_stopbit></serial_setup>"));
    // The control's own values are kept but never written; a written text reads back.
    const SerialSettings s = SerialSetupSettings(2, 1, 0x1E, 4, 115200, 5, 1, 2, 7);
    const QString text = BuildSerialConfig(s);
    EXPECT_FALSE(text.contains(QStringLiteral("rs_port_num")));
    EXPECT_FALSE(text.contains(QStringLiteral("pc_serial_status")));
    // The text lacks these two values and the reader keeps what it does not find, so they are set
    // beforehand. The other seven have to come out of the text for the comparison to hold.
    SerialSettings back;
    back.rsPortNum = 0x1E;
    back.status = 7;
    ASSERT_TRUE(ReadSerialConfig(text, &back));
    EXPECT_EQ(back, s);
}

// ---- The lists ----------------------------------------------------------------------------

QStringList ChoiceTexts(const std::vector<serialsetup::Choice>& choices)
{
    QStringList texts;
    for (const serialsetup::Choice& c : choices)
        texts << c.text;
    return texts;
}

// The first number is a bit mask in which bit n offers COMn, for n from 1 to 12. For example
// 0b1010 has bits 1 and 3 set and gives COM1 and COM3. A stored port of 5 is added although its
// bit is clear, and lands in row 3 behind "None". A stored port of 3 is already there and is not
// listed twice.
TEST(SerialSetupRules, PortListOffersTheControlsPortsAndTheStoredOne)
{
    const struct {
        int ports;
        int port;
        QStringList texts;
        int selected;
    } cases[] = {
        {0, 0, {"None"}, 0},
        {0b1010, 5, {"None", "COM1", "COM3", "COM5"}, 3},
        {0b1010, 3, {"None", "COM1", "COM3"}, 2},
        {0b1, 0, {"None"}, 0},                  // bit 0 names no port
        {0, 13, {"None"}, 0},                   // past COM12: not offered
        {1 << 13, 0, {"None"}, 0},
        {0, 12, {"None", "COM12"}, 1},
        {0b100, -1, {"None", "COM2"}, 0},
    };
    for (const auto& c : cases) {
        const std::vector<serialsetup::Choice> choices = PortChoices(c.ports, c.port, QStringLiteral("None"));
        EXPECT_EQ(ChoiceTexts(choices), c.texts) << c.ports << " " << c.port;
        EXPECT_EQ(choices.front().value, kNoPort);
        // A port that has no row, such as 0, -1 or 13, selects row 0, the "None" entry.
        EXPECT_EQ(PortIndex(choices, c.port), c.selected) << c.ports << " " << c.port;
    }
    // A choice carries the port number itself, not its row: row 3 holds 5 here.
    EXPECT_EQ(PortChoices(0b1010, 5, QStringLiteral("None"))[3].value, 5);
}

// The rules translate between stored values and rows or buttons, and values outside a list fall
// back to a fixed one. A rate of 1200 gives row 2, 9600bps; 9 data bits give row 3, "8"; an
// unknown parity gives row 0; and an unknown mode gives button 2.
TEST(SerialSetupRules, EachListShowsAStoredValueOrItsDefault)
{
    EXPECT_EQ(ChoiceTexts(BitrateChoices()),
              (QStringList{"2400bps", "4800bps", "9600bps", "19200bps", "38400bps", "57600bps", "115200bps"}));
    EXPECT_EQ(ChoiceTexts(DataBitChoices()), (QStringList{"5", "6", "7", "8"}));
    EXPECT_EQ(ChoiceTexts(StopBitChoices()), (QStringList{"1", "2"}));
    EXPECT_EQ(StopBitChoices()[1].value, 2);
    EXPECT_EQ(ParityChoices("N", "O", "E"), (std::vector<serialsetup::Choice>{{"N", 0}, {"O", 1}, {"E", 2}}));

    using Rule = int (*)(int);
    // All rules take and return one int, so a function pointer lets a single table run them. The
    // "cell" and "kind" rows are opposite directions: kind 1 becomes cell choice 0, and cell
    // choice 0 becomes kRs232 again. What has no cell choice becomes kNoPort, and a cell value
    // outside the choices becomes kind 0.
    const struct {
        const char* name;
        Rule rule;
        int value;
        int index;
    } cases[] = {
        {"rate", BitrateIndex, 115200, 6}, {"rate", BitrateIndex, 2400, 0}, {"rate", BitrateIndex, 1200, 2},
        {"rate", BitrateIndex, -1, 2},     {"bits", DataBitIndex, 5, 0},    {"bits", DataBitIndex, 9, 3},
        {"parity", ParityIndex, 1, 1},     {"parity", ParityIndex, 2, 2},   {"parity", ParityIndex, 3, 0},
        {"parity", ParityIndex, -1, 0},    {"stop", StopBitIndex, 0, 0},    {"stop", StopBitIndex, 1, 1},
        {"stop", StopBitIndex, 2, 1},      {"mode", ModeButton, 0, 0},      {"mode", ModeButton, 1, 1},
        {"mode", ModeButton, 2, 2},        {"mode", ModeButton, -1, 2},     {"mode", ModeButton, 7, 2},
        {"cell", RsPortCellValue, 1, 0},   {"cell", RsPortCellValue, 2, 1}, {"cell", RsPortCellValue, 0, kNoPort},
        {"cell", RsPortCellValue, 3, kNoPort}, {"cell", RsPortCellValue, -1, kNoPort}, {"kind", RsPortFromCell, 0, kRs232},
        {"kind", RsPortFromCell, 1, kRs422}, {"kind", RsPortFromCell, -1, 0}, {"kind", RsPortFromCell, 2, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rule(c.value), c.index) << c.name << " " << c.value;
}

// ---- The page -------------------------------------------------------------------------------

class SerialSetupFakeView : public platform::MessageTarget {
public:
    // Stands in for the view. A command is recorded before the hook runs, so the hook already
    // finds it in the list; other messages are answered with 0 and leave no trace.
    LRESULT HandleMessage(UINT msg, WPARAM wParam, LPARAM lParam) override
    {
        if (msg == WM_COMMAND) {
            commands.emplace_back(wParam, lParam);
            if (onCommand)
                onCommand();
        }
        return 0;
    }
    std::vector<std::pair<WPARAM, LPARAM>> commands;
    // Optional. It runs inside the page's Apply, which lets a test read the page at the moment
    // when a view would.
    std::function<void()> onCommand;
};

// The kinds used by the fixture are 1, shown as RS-232, and 2, shown as RS-422/485; 0 stands for
// no kind.
std::unique_ptr<CCameraInfo> SerialSetupCamera(const QString& name, int rsPort)
{
    auto camera = std::make_unique<CCameraInfo>();
    camera->SetName(name);
    camera->SetRsPort(rsPort);
    return camera;
}

// A single page object lives through a test while Open may give it several windows, so values of
// an earlier run carry over as they do between runs of the dialog. The camera records, the fake
// view and the recording site belong to the fixture and outlast each window.
class SerialSetupPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CreateLanguage();
        host = std::make_unique<QWidget>();
        host->resize(1000, 700);
        host->show();
        cameras.push_back(SerialSetupCamera(QStringLiteral("Gate"), 1));
        // The empty entry makes list position and grid row differ: "Yard" is cameras[2] but row 1.
        cameras.push_back(nullptr);
        cameras.push_back(SerialSetupCamera(QStringLiteral("Yard"), 2));
        page.SetViewTarget(&view);
    }
    void TearDown() override
    {
        // The window is a child of the host and has to be gone before the host is deleted. The
        // language is taken down after both.
        page.DestroyWindow();
        host.reset();
        DestroyLanguage();
    }
    // The dialog's setters of a run, then the window made and shown.
    void Open(const QString& text, int rights = 1)
    {
        // A second Open in one test replaces the window but not the page. The site's log is
        // emptied as well, so a test's expectations cover the latest run alone.
        page.DestroyWindow();
        site.log.clear();
        page.SetContext(nullptr, rights);
        page.SetConfigXML(text);
        // The page gets the address of the fixture's own list, which is why choices made in the
        // grid can be checked directly in the camera records.
        page.SetCameraList(&cameras);
        ASSERT_NE(page.Create(site, host.get()), nullptr);
        page.ShowWindow(true);
    }
    template <class W>
    W* Control(int id) const
    {
        // Gives null without a window and also when the id belongs to a widget of another type.
        return page.Window() ? page.Window()->findChild<W*>(QString::number(id)) : nullptr;
    }
    QComboBox* List(int id) const { return Control<QComboBox>(id); }
    QRadioButton* Radio(int id) const { return Control<QRadioButton>(id); }
    QStringList Entries(int id) const
    {
        QStringList texts;
        for (int i = 0; i < List(id)->count(); ++i)
            texts << List(id)->itemText(i);
        return texts;
    }
    QString Shown(int id) const { return List(id)->currentText(); }
    // Choosing by text keeps the tests free of row numbers, which shift with the offered ports.
    // findText returns -1 for a missing text, and setCurrentIndex(-1) would clear the list, so the
    // assert stops before that.
    void Select(int id, const QString& text)
    {
        const int index = List(id)->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        List(id)->setCurrentIndex(index);
    }
    // Expects the apply to succeed. A test of a refused apply has to call Apply itself.
    QString Applied()
    {
        EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
        QString text;
        EXPECT_EQ(page.GetSerialConfigXML(&text), S_OK);
        return text;
    }
    static QString Value(const QString& text, const char* name)
    {
        const QString element = QString::fromLatin1(name);
        const int from = text.indexOf(QStringLiteral("<%1>").arg(element));
        const int to = text.indexOf(QStringLiteral("</%1>").arg(element));
        // The length of the tag is the name plus its two brackets. For "<send_mode>1</send_mode>"
        // the name has 9 characters, from is 0 and to is 12, so the value starts at 11 and is 12 -
        // 0 - 9 - 2 = 1 character long. An absent element gives a null string, which differs from
        // any value compared here.
        return from < 0 || to < 0 ? QString() : text.mid(from + element.size() + 2, to - from - element.size() - 2);
    }

    std::unique_ptr<QWidget> host;
    CameraList cameras;
    CSerialSetup page;
    SerialSetupFakeView view;
    pagetest::RecordingSite site;
};

// The text mixes usable values with some outside the lists. The mask 10 is 0b1010, which offers
// COM1 and COM3, and the stored port adds COM5. The rate of 1200 shows as 9600bps, 9 data bits as
// 8, parity 3 as "None", and a stored stop value of 1 selects the second row.
TEST_F(SerialSetupPageTest, ShowsTheControlsTextAndTheCamerasKinds)
{
    Open(QStringLiteral("<serial_setup><rs_port_num>10</rs_port_num><send_mode>1</send_mode>"
                        "<receive_mode>2</receive_mode><pc_serial_port>5</pc_serial_port>"
                        "<pc_serial_bitrate>1200</pc_serial_bitrate><pc_serial_databit>9</pc_serial_databit>"
                        "<pc_serial_parity>3</pc_serial_parity><pc_serial_stopbit>1</pc_serial_stopbit>"
                        "</serial_setup>"));
    EXPECT_EQ(page.Window()->objectName(), QStringLiteral("480"));
    EXPECT_EQ(Entries(CSerialSetup::IDC_PORT), (QStringList{"None", "COM1", "COM3", "COM5"}));
    EXPECT_EQ(Shown(CSerialSetup::IDC_PORT), QStringLiteral("COM5"));
    EXPECT_EQ(Shown(CSerialSetup::IDC_BITRATE), QStringLiteral("9600bps"));
    EXPECT_EQ(Shown(CSerialSetup::IDC_DATABIT), QStringLiteral("8"));
    EXPECT_EQ(Shown(CSerialSetup::IDC_PARITY), QStringLiteral("None"));
    EXPECT_EQ(Shown(CSerialSetup::IDC_STOPBIT), QStringLiteral("2"));
    EXPECT_TRUE(Radio(CSerialSetup::IDC_SEND_SELECTED)->isChecked());
    EXPECT_TRUE(Radio(CSerialSetup::IDC_RECEIVE_ALL)->isChecked());
    EXPECT_EQ(Control<QWidget>(CSerialSetup::IDC_SEND_GROUP)->property("title").toString(),
              QStringLiteral("Send (PC to camera)"));

    // One row per camera of the list, the kind as its choice.
    CGridCtrl& grid = *page.Grid();
    EXPECT_EQ(grid.GetDlgCtrlID(), CSerialSetup::IDC_GRID);
    // The list has three entries, but the empty one gets no row.
    ASSERT_EQ(grid.GetRowCount(), 2);
    EXPECT_EQ(grid.GetValue(0, 0).ToText(), QStringLiteral("Gate"));
    // The cell holds the row of the choice, not the camera's kind: kind 1 is choice 0. GetText
    // gives the words shown for it.
    EXPECT_EQ(grid.GetValue(0, 1).ToInt32(), 0);
    EXPECT_EQ(grid.GetText(1, 1), QStringLiteral("RS-422/485"));
    EXPECT_EQ(grid.GetColumn(0).GetTitle(), QStringLiteral("Camera"));
    EXPECT_EQ(grid.GetColumn(1).GetTitle(), QStringLiteral("Serial port"));

    // Showing nothing changed marks nothing; the control's own values stay.
    EXPECT_FALSE(page.IsModified());
    EXPECT_TRUE(site.log.empty());
    // The mask has no control on the page, so it has to survive in the page's settings from the
    // text that was read.
    EXPECT_EQ(page.Settings().rsPortNum, 10);
}

TEST_F(SerialSetupPageTest, AnApplyWithoutChangesRebuildsTheTextButTellsTheViewNothing)
{
    // The first run with no text: both modes off, no port, 9600, 8, None, 1.
    Open(QStringLiteral(""));
    EXPECT_EQ(Entries(CSerialSetup::IDC_PORT), QStringList{"None"});
    EXPECT_TRUE(Radio(CSerialSetup::IDC_SEND_OFF)->isChecked());
    EXPECT_TRUE(Radio(CSerialSetup::IDC_RECEIVE_OFF)->isChecked());
    EXPECT_EQ(Shown(CSerialSetup::IDC_STOPBIT), QStringLiteral("1"));
    QString before;
    EXPECT_EQ(page.GetSerialConfigXML(&before), S_OK);
    // Opening builds no text. Until an apply the getter returns what SetConfigXML was given, here
    // the empty text.
    EXPECT_TRUE(before.isEmpty());

    // The "None" port goes into the text as -1, and the first stop bit row as 0.
    EXPECT_EQ(Applied(), BuildSerialConfig(SerialSetupSettings(0, 0, 0, -1, 9600, 8, 0, 0)));
    // The apply reports success and tells the dialog "unchanged", yet sends no command, because
    // the page was not marked.
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(site.log, (std::vector<std::string>{"unchanged"}));
    EXPECT_EQ(page.GetSerialConfigXML(nullptr), E_INVALIDARG);
}

TEST_F(SerialSetupPageTest, EditsMarkThePageAndTheApplyTellsTheView)
{
    // The mask 12 is 0b1100, so COM2 and COM3 are offered and COM3 can be chosen below.
    Open(QStringLiteral("<serial_setup><rs_port_num>12</rs_port_num><pc_serial_port>2</pc_serial_port>"
                        "<pc_serial_status>4</pc_serial_status></serial_setup>"));
    Radio(CSerialSetup::IDC_SEND_ALL)->click();
    EXPECT_TRUE(page.IsModified());
    // Compared right after the first edit, so this does not fix how often the later ones notify
    // the dialog.
    EXPECT_EQ(site.log, std::vector<std::string>{"changed"});
    Radio(CSerialSetup::IDC_RECEIVE_SELECTED)->click();
    Select(CSerialSetup::IDC_PORT, QStringLiteral("COM3"));
    Select(CSerialSetup::IDC_BITRATE, QStringLiteral("115200bps"));
    Select(CSerialSetup::IDC_DATABIT, QStringLiteral("7"));
    Select(CSerialSetup::IDC_PARITY, QStringLiteral("Even"));
    Select(CSerialSetup::IDC_STOPBIT, QStringLiteral("2"));

    // The view reads the page while it handles the command.
    QString seen;
    int sendSeen = -1;
    // Called from within Apply, so the text and the modes have to be stored before the command
    // goes out. The captured locals live until the end of the test, longer than the call.
    view.onCommand = [&] {
        page.GetSerialConfigXML(&seen);
        sendSeen = page.GetSendMode();
    };
    const QString text = Applied();
    // All is 2, Selected is 1, "Even" is 2 and the second stop bit row is 2. The 0 for the port
    // mask has no effect, since the mask is not written.
    EXPECT_EQ(text, BuildSerialConfig(SerialSetupSettings(2, 1, 0, 3, 115200, 7, 2, 2)));
    ASSERT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(view.commands[0], (std::pair<WPARAM, LPARAM>(CSerialSetup::ID_APPLY_SERIAL_SETUP, 0)));
    EXPECT_EQ(seen, text);
    EXPECT_EQ(sendSeen, 2);
    EXPECT_EQ(page.GetReceiveMode(), 1);
    EXPECT_FALSE(page.IsModified());
    EXPECT_EQ(site.log.back(), "unchanged");
    // Status came with the text, has no element in the written one and still has to be there after
    // the apply.
    EXPECT_EQ(page.Settings().status, 4);
}

TEST_F(SerialSetupPageTest, ACamerasKindGoesIntoItsRecord)
{
    Open(QString());
    CGridCtrl& grid = *page.Grid();
    // Row 1 belongs to cameras[2], because the empty entry before it has no row.
    pagetest::Edit(grid, 1, CSerialSetup::kSerialPortColumn);
    pagetest::Choose(grid, CSerialSetup::kSerialPortColumn, QStringLiteral("RS-232"));
    // The choice reaches the record at once, before any apply.
    EXPECT_EQ(cameras[2]->GetRsPort(), kRs232);
    EXPECT_EQ(cameras[0]->GetRsPort(), kRs232);
    EXPECT_TRUE(page.IsModified());
    pagetest::Choose(grid, CSerialSetup::kSerialPortColumn, QStringLiteral("RS-422/485"));
    EXPECT_EQ(cameras[2]->GetRsPort(), kRs422);
    Applied();
    // A changed camera kind marks the page like an edit of the line settings, so the apply sends
    // its command although no serial control was touched.
    EXPECT_EQ(view.commands.size(), 1u);
    EXPECT_EQ(cameras[2]->GetRsPort(), kRs422);

    // Shown again, the grid shows the records as they are now.
    cameras[0]->SetRsPort(kRs422);
    // The record was changed behind the page's back. Showing the page again fills the grid anew
    // without making a new window, so the grid reference taken above still holds.
    page.ShowWindow(false);
    page.ShowWindow(true);
    EXPECT_EQ(grid.GetText(0, 1), QStringLiteral("RS-422/485"));
}

// A camera whose recorder gives it no serial-port kind (rs_port 0) shows
// "None", not a number; choosing a kind sets it, and an apply without a
// choice leaves it as the recorder gave it.
TEST_F(SerialSetupPageTest, ACameraWithoutASerialPortKindShowsNone)
{
    // Set before Open, because the grid takes the kinds over when the page is opened.
    cameras[0]->SetRsPort(0);
    Open(QString());
    CGridCtrl& grid = *page.Grid();
    EXPECT_EQ(grid.GetText(0, CSerialSetup::kSerialPortColumn), QStringLiteral("None"));
    EXPECT_EQ(grid.GetText(1, CSerialSetup::kSerialPortColumn), QStringLiteral("RS-422/485"));
    Applied();
    // "None" in the cell must not be turned into one of the two real kinds on the way back.
    EXPECT_EQ(cameras[0]->GetRsPort(), 0);
    pagetest::Edit(grid, 0, CSerialSetup::kSerialPortColumn);
    pagetest::Choose(grid, CSerialSetup::kSerialPortColumn, QStringLiteral("RS-232"));
    EXPECT_EQ(cameras[0]->GetRsPort(), kRs232);
}

TEST_F(SerialSetupPageTest, TheSetupRightEnablesEveryControlAndThePortTheLineSettings)
{
    const int lineLists[] = {CSerialSetup::IDC_BITRATE, CSerialSetup::IDC_DATABIT, CSerialSetup::IDC_PARITY,
                             CSerialSetup::IDC_STOPBIT};
    // The mask 2 has bit 1 set, so COM1 is on offer; the last argument takes the right away.
    Open(QStringLiteral("<serial_setup><rs_port_num>2</rs_port_num></serial_setup>"), 0);
    for (QWidget* w : page.Window()->findChildren<QWidget*>()) {
        // Controls carry their id as object name, so widgets without a name are none of the page's
        // own controls and are passed over.
        if (!w->objectName().isEmpty()) {
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        }
    }
    EXPECT_FALSE(page.Grid()->isEnabled());

    // With the right all start enabled, also with no port chosen.
    Open(QStringLiteral("<serial_setup><rs_port_num>2</rs_port_num></serial_setup>"), 1);
    EXPECT_EQ(Shown(CSerialSetup::IDC_PORT), QStringLiteral("None"));
    for (int id : lineLists)
        EXPECT_TRUE(List(id)->isEnabled()) << id;
    EXPECT_TRUE(Radio(CSerialSetup::IDC_SEND_OFF)->isEnabled());
    // "None" is already selected, and a combo box does not signal when its current row is set
    // again. Going to COM1 first makes the return to "None" a real change that switches the line
    // lists off.
    Select(CSerialSetup::IDC_PORT, QStringLiteral("COM1"));
    Select(CSerialSetup::IDC_PORT, QStringLiteral("None"));
    for (int id : lineLists)
        EXPECT_FALSE(List(id)->isEnabled()) << id;
    // The port is back where it started, but the mark stays: it records that an edit happened, not
    // that values differ.
    EXPECT_TRUE(page.IsModified());
    Select(CSerialSetup::IDC_PORT, QStringLiteral("COM1"));
    for (int id : lineLists)
        EXPECT_TRUE(List(id)->isEnabled()) << id;
}

TEST_F(SerialSetupPageTest, LaterRunsKeepTheValuesOfTheLastApplyWhenTheTextDoesNotParse)
{
    // A port past COM12 is not offered: None shows and is written back as -1.
    Open(QStringLiteral("<serial_setup><pc_serial_port>13</pc_serial_port><send_mode>1</send_mode>"
                        "</serial_setup>"));
    EXPECT_EQ(Entries(CSerialSetup::IDC_PORT), QStringList{"None"});
    // Marks the page and gives the receive mode a value that the text did not hold, so the next
    // run can show that applied values are kept.
    Radio(CSerialSetup::IDC_RECEIVE_ALL)->click();
    const QString applied = Applied();
    EXPECT_EQ(Value(applied, "pc_serial_port"), QStringLiteral("-1"));
    EXPECT_EQ(Value(applied, "send_mode"), QStringLiteral("1"));

    // Next run: a text that does not parse leaves the applied values.
    Open(QStringLiteral("<serial_setup><send_mode>0"));
    // The torn text says 0 for the send mode; the checked button still shows the applied 1, so
    // nothing was taken from the failed read.
    EXPECT_TRUE(Radio(CSerialSetup::IDC_SEND_SELECTED)->isChecked());
    EXPECT_TRUE(Radio(CSerialSetup::IDC_RECEIVE_ALL)->isChecked());
    EXPECT_EQ(Shown(CSerialSetup::IDC_PORT), QStringLiteral("None"));
    // The written text said -1 while the page's own settings hold 0. PortIndex leads both to the
    // "None" row.
    EXPECT_EQ(page.Settings().pcSerialPort, 0);

    // A text behind a declaration is read like any other.
    Open(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<serial_setup><send_mode>0</send_mode>"
                        "</serial_setup>"));
    // Shows that a readable text does replace the kept values, after the run that could not read
    // its own.
    EXPECT_TRUE(Radio(CSerialSetup::IDC_SEND_OFF)->isChecked());
}

// The dialog puts the page into the serial slot and hands it the live
// control's serial set-up before a run: an empty text without a control.
TEST(SerialSetupDialog, TheDialogHandsThePageTheLiveControlsText)
{
    SetupPageSet set;
    // The dialog takes over the page through the set, so a plain pointer is kept before the move.
    // It is valid for as long as the dialog lives.
    auto made = std::make_unique<CSerialSetup>();
    CSerialSetup* page = made.get();
    set.serial = std::move(made);
    CSetupDlg dialog(std::move(set));
    EXPECT_EQ(dialog.SlotPage(setupdlg::Slot::Serial), page);

    // Gives the page a text first, so that the empty one read below proves that InitSerial
    // replaced it.
    page->SetConfigXML(QStringLiteral("<serial_setup><send_mode>1</send_mode></serial_setup>"));
    dialog.InitSerial();
    QString text;
    ASSERT_EQ(page->GetSerialConfigXML(&text), S_OK);
    EXPECT_TRUE(text.isEmpty());
    // QString tells an empty text from a null one; the page has to be handed the former.
    EXPECT_FALSE(text.isNull());

    const platform::LiveControl live = standin::NewLive();
    ASSERT_TRUE(live);
    const QString given = QStringLiteral("<serial_setup><rs_port_num>6</rs_port_num></serial_setup>");
    ASSERT_EQ(live.Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::SerialSetup, given), S_OK);
    dialog.SetLiveControl(live);
    // Runs again after the live control is set, since this is the call that fetches the text and
    // hands it to the page.
    dialog.InitSerial();
    ASSERT_EQ(page->GetSerialConfigXML(&text), S_OK);
    // The text comes back exactly as the control gave it, with the port mask that
    // BuildSerialConfig would leave out: handing it over does not rebuild it.
    EXPECT_EQ(text, given);
}

// A changed page without a target has nobody to tell, so Apply refuses and keeps the mark. That
// mark is what lets the second Apply, with a target, send the edit after all.
TEST_F(SerialSetupPageTest, ChangesNoViewTookStayToBeApplied)
{
    page.SetViewTarget(nullptr);
    Open(QStringLiteral(""));
    Radio(CSerialSetup::IDC_SEND_ALL)->click();
    ASSERT_TRUE(page.IsModified());
    EXPECT_EQ(page.Apply(), PSNRET_INVALID_NOCHANGEPAGE);
    EXPECT_TRUE(page.IsModified());
    page.SetViewTarget(&view);
    EXPECT_EQ(page.Apply(), PSNRET_NOERROR);
    // One command in total: the refused apply was not queued and sent later.
    EXPECT_EQ(view.commands.size(), 1u);
    EXPECT_FALSE(page.IsModified());
}

}  // namespace
