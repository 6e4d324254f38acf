// NVR registration tried as an administrator tries it, against two and three
// recorders, each with cameras of its own, across several OKs and restarts.
// The client keeps for each recorder a mail handler of its door's motion and
// one of its lobby's, an FTP folder of its door in the server file and a tour
// of its door in the presets file. After each step the mails each recorder's
// motion produces are counted and the files read: each registered recorder
// has its own values under its own record, none of a deleted one, none handed
// to another, nothing lost across a restart.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QRegularExpression>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/CameraInfo.h"
#include "common/EventTables.h"
#include "common/RecorderUid.h"
#include "events/EventhandlerDlg.h"
#include "events/EventhandlerEditDlg.h"
#include "platform/controls/ControlEvents.h"
#include "platform/controls/RavelLiveCtl.h"
#include "registration/NvrRecorderDialogs.h"
#include "registration/NvrRegistration.h"
#include "setup/ConfigFtpFolders.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "support/RefusedWrites.h"
#include "support/TestEnv.h"
#include "view/NvrAppView.h"
#include "widgets/PropertySheet.h"

namespace flows {
namespace reghunt {
namespace {

using testsupport::WaitUntil;

const QString kLocal = QStringLiteral("127.0.0.1");
// A port where nothing listens on 127.0.0.1: a connection there is refused at once.
constexpr int kNobodyPort = 1;

QString HuntUid(int port, const QString& address = kLocal) { return NvrUidText(ComputeNvrUid(address, port)); }

// A recorder as the world has it: its letter names its cameras ("Door A" and
// "Lobby A" at 192.168.<net>.21, channels 1 and 2, and two more) and what the
// client keeps for it.
struct Unit {
    QString letter;
    int net = 0;
    QString cameras;  // whose camera names it has (none: its own)
    QString Names() const { return cameras.isEmpty() ? letter : cameras; }
    QString Door() const { return QStringLiteral("Door ") + Names(); }
    QString Lobby() const { return QStringLiteral("Lobby ") + Names(); }
    QString Address() const { return QStringLiteral("192.168.%1.21").arg(net); }
    QString DoorMail() const { return QStringLiteral("Door mail ") + letter; }
    QString LobbyMail() const { return QStringLiteral("Lobby mail ") + letter; }
    QString Ftp() const { return QStringLiteral("/srv/ftp/door-") + letter.toLower(); }
    QString Tour() const { return QStringLiteral("Round ") + letter; }
    LONG Key(int channel) const
    {
        return static_cast<LONG>(CCameraInfo(u"", u"camera", Address(), u"2220", QString::number(channel), 0, u"TCP",
                                             u"admin", u"pw")
                                     .GetCameraKey());
    }
    LONG DoorKey() const { return Key(1); }
    LONG LobbyKey() const { return Key(2); }
};
const Unit kA{QStringLiteral("A"), 10};
const Unit kB{QStringLiteral("B"), 20};
const Unit kC{QStringLiteral("C"), 30};
// Recorders whose cameras sit at the addresses of A's (each on a network of
// its own) and carry the same names: only the registration tells them apart.
const Unit kBx{QStringLiteral("B"), 10, QStringLiteral("A")};
const Unit kCx{QStringLiteral("C"), 10, QStringLiteral("A")};

// A record of NVR registration as the files hold it, with whose values the
// client keeps for it (none: nothing).
struct Record {
    QString name;
    int port = 0;
    std::optional<Unit> kept;
    QString address = kLocal;
    QString Tag() const { return HuntUid(port, address); }
};

// The attribute of an element's start tag.
QString Attribute(const QString& startTag, const QString& name)
{
    const QRegularExpression re(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(name));
    const QRegularExpressionMatch m = re.match(startTag);
    return m.hasMatch() ? m.captured(1) : QString();
}
QString ElementText(const QString& element, const QString& name)
{
    const QRegularExpression re(QStringLiteral("<%1>([^<]*)</%1>").arg(name));
    const QRegularExpressionMatch m = re.match(element);
    return m.hasMatch() ? m.captured(1) : QString();
}

class RegistrationHuntFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    void SetUp() override
    {
        FlowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_GT(mail_.Port(), 0);
        AnswerAs(0, kA);
    }

    // ---- The recorders ------------------------------------------------------------------------
    // Simulator 0 is the fixture's; 1 to 3 start on first use, each answering
    // from a reply folder of its own.
    RecorderProcess& Sim(int i)
    {
        if (i == 0)
            return Recorder();
        RecorderProcess& sim = others_[i - 1];
        if (sim.Port() > 0)
            return sim;
        const QString replies = SimReplies(i);
        EXPECT_TRUE(QDir().mkpath(replies));
        const QDir shipped(QStringLiteral(FLOWS_REPLIES_DIR));
        for (const QString& name : shipped.entryList(QDir::Files))
            apptest::WriteBytes(replies + QChar('/') + name, apptest::ReadBytes(shipped.filePath(name)));
        std::string why;
        EXPECT_TRUE(sim.Start(Profile() + QStringLiteral("/sim%1").arg(i), &why, {}, replies)) << why;
        return sim;
    }
    int Port(int i) { return Sim(i).Port(); }
    QString SimReplies(int i) const
    {
        return i == 0 ? RepliesFolder() : Profile() + QStringLiteral("/sim%1/replies").arg(i);
    }
    // The simulator answers as that recorder: its cameras from now on.
    void AnswerAs(int i, const Unit& unit)
    {
        Sim(i);
        QByteArray text = apptest::ReadBytes(QStringLiteral(FLOWS_REPLIES_DIR "/2608.xml"));
        text.replace("192.168.10.", QStringLiteral("192.168.%1.").arg(unit.net).toUtf8());
        text.replace("<name>Front door</name>", ("<name>" + unit.Door() + "</name>").toUtf8());
        text.replace("<name>Lobby</name>", ("<name>" + unit.Lobby() + "</name>").toUtf8());
        apptest::WriteBytes(SimReplies(i) + QStringLiteral("/2608.xml"), text);
        answers_[i] = unit;
    }
    std::optional<Unit> AnswersAs(int i) const
    {
        const auto it = answers_.find(i);
        return it == answers_.end() ? std::nullopt : std::optional<Unit>(it->second);
    }

    // ---- The files ------------------------------------------------------------------------------
    // The installation: the records in the server file, connected to the one
    // at `connected`; the values kept for each record under its tag; the
    // handlers' mails go to the mail sink.
    void WriteInstallation(const std::vector<Record>& records, std::size_t connected)
    {
        QString servers;
        QString nvrs;
        QString handlers;
        QString presets;
        for (const Record& r : records) {
            nvrs += QStringLiteral("  <nvr_server><nvr_name>%1</nvr_name><nvr_ip>%2</nvr_ip><nvr_port>%3</nvr_port>"
                                   "<nvr_login>admin</nvr_login><nvr_password>6083</nvr_password>"
                                   "<nvr_chid>%4</nvr_chid></nvr_server>\n")
                        .arg(r.name, r.address)
                        .arg(r.port)
                        .arg(r.Tag());
            if (!r.kept)
                continue;
            const Unit& u = *r.kept;
            servers += QStringLiteral("  <server><name>%1</name><ip>%2</ip><port>2220</port><channel>1</channel>"
                                      "<ftp_folder>%3</ftp_folder><stream>0</stream><nvr_chid>%4</nvr_chid>"
                                      "</server>\n")
                           .arg(u.Door(), u.Address(), u.Ftp(), r.Tag());
            handlers += Handler(u.DoorMail(), u.DoorKey(), r.Tag()) + Handler(u.LobbyMail(), u.LobbyKey(), r.Tag());
            presets += QStringLiteral("<camera key=\"%1\" nvr_chid=\"%2\"><preset index=\"1\" name=\"Porch %3\"/>"
                                      "<tour name=\"%4\"/></camera>")
                           .arg(u.DoorKey())
                           .arg(r.Tag(), u.letter, u.Tour());
        }
        apptest::WriteBytes(ServerFilePath(),
                            (QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata>\n") + servers + nvrs +
                             QStringLiteral("</xmldata>\n"))
                                .toUtf8());
        const Record& c = records.at(connected);
        apptest::WriteBytes(SettingsPath(),
                            QStringLiteral("<?xml version=\"1.0\"?>\n<xmldata><settings><ip_ss>%1</ip_ss>"
                                           "<port_control>%2</port_control>%3</settings>%4</xmldata>\n")
                                .arg(c.address)
                                .arg(c.port)
                                .arg(mail_.SettingsElements(), handlers)
                                .toUtf8());
        apptest::WriteBytes(PresetsPath(),
                            (QStringLiteral("<?xml version=\"1.0\"?>\n<ptz_presets>") + presets +
                             QStringLiteral("</ptz_presets>\n"))
                                .toUtf8());
    }
    static QString Handler(const QString& name, LONG key, const QString& tag)
    {
        return QStringLiteral("<event_handler server_id=\"%1\" name=\"%2\" enabled=\"1\" nvr_chid=\"%3\">"
                              "<event name=\"Motion\" type=\"%4\" param=\"1\"/>"
                              "<action type=\"%5\" param=\"0\" timeout=\"10\" textparam=\"\" handle_my_cam=\"1\"/>"
                              "</event_handler>")
            .arg(key)
            .arg(name, tag)
            .arg(kEventMotion)
            .arg(kActionEmail);
    }

    // What the files keep, each "<value>@<tag>", sorted.
    QStringList HandlersInFile() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(apptest::ReadBytes(SettingsPath()));
        static const QRegularExpression tag(QStringLiteral("<event_handler\\b[^>]*>"));
        for (const QRegularExpressionMatch& m : tag.globalMatch(text))
            out << Attribute(m.captured(0), QStringLiteral("name")) + QChar('@') +
                       Attribute(m.captured(0), QStringLiteral("nvr_chid"));
        out.sort();
        return out;
    }
    QStringList FtpInFile() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(apptest::ReadBytes(ServerFilePath()));
        static const QRegularExpression server(QStringLiteral("<server>(.*?)</server>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        for (const QRegularExpressionMatch& m : server.globalMatch(text)) {
            const QString folder = ElementText(m.captured(1), QStringLiteral("ftp_folder"));
            if (!folder.isEmpty())
                out << folder + QChar('@') + ElementText(m.captured(1), QStringLiteral("nvr_chid"));
        }
        out.sort();
        return out;
    }
    QStringList ToursInFile() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(apptest::ReadBytes(PresetsPath()));
        static const QRegularExpression camera(QStringLiteral("(<camera\\b[^>]*>)(.*?)</camera>"),
                                               QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression tour(QStringLiteral("<tour\\b[^>]*>"));
        for (const QRegularExpressionMatch& m : camera.globalMatch(text))
            for (const QRegularExpressionMatch& t : tour.globalMatch(m.captured(2)))
                out << Attribute(t.captured(0), QStringLiteral("name")) + QChar('@') +
                           Attribute(m.captured(1), QStringLiteral("nvr_chid"));
        out.sort();
        return out;
    }
    QStringList RecordersInFile() const
    {
        QStringList out;
        const QString text = QString::fromUtf8(apptest::ReadBytes(ServerFilePath()));
        static const QRegularExpression nvr(QStringLiteral("<nvr_server>(.*?)</nvr_server>"),
                                            QRegularExpression::DotMatchesEverythingOption);
        for (const QRegularExpressionMatch& m : nvr.globalMatch(text))
            out << ElementText(m.captured(1), QStringLiteral("nvr_name")) + QChar(' ') +
                       ElementText(m.captured(1), QStringLiteral("nvr_ip")) + QChar(':') +
                       ElementText(m.captured(1), QStringLiteral("nvr_port")) + QChar('@') +
                       ElementText(m.captured(1), QStringLiteral("nvr_chid"));
        out.sort();
        return out;
    }

    // The files hold exactly the records given, each with its own values
    // under its tag and nothing else.
    void ExpectFiles(const std::vector<Record>& records)
    {
        QStringList handlers, ftp, tours, recorders;
        for (const Record& r : records) {
            recorders << r.name + QChar(' ') + r.address + QChar(':') + QString::number(r.port) + QChar('@') + r.Tag();
            if (!r.kept)
                continue;
            handlers << r.kept->DoorMail() + QChar('@') + r.Tag() << r.kept->LobbyMail() + QChar('@') + r.Tag();
            ftp << r.kept->Ftp() + QChar('@') + r.Tag();
            tours << r.kept->Tour() + QChar('@') + r.Tag();
        }
        for (QStringList* l : {&handlers, &ftp, &tours, &recorders})
            l->sort();
        EXPECT_EQ(RecordersInFile(), recorders) << "the server file's records";
        EXPECT_EQ(HandlersInFile(), handlers) << "the client settings' handlers";
        EXPECT_EQ(FtpInFile(), ftp) << "the server file's FTP folders";
        EXPECT_EQ(ToursInFile(), tours) << "the presets file's tours";
    }

    // The data folder's files as they are now, as a kill would leave them;
    // put back in place of what a later close wrote.
    std::map<QString, QByteArray> Snapshot() const
    {
        std::map<QString, QByteArray> files;
        const QDir folder(DataFolder());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            files[name] = apptest::ReadBytes(folder.filePath(name));
        return files;
    }
    void PutBack(const std::map<QString, QByteArray>& files) const
    {
        const QDir folder(DataFolder());
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            if (!files.contains(name))
                QFile::remove(folder.filePath(name));
        for (const auto& [name, bytes] : files)
            apptest::WriteBytes(folder.filePath(name), bytes);
    }

    // ---- The program ---------------------------------------------------------------------------
    // One run of the program; what it was told and its connections are
    // counted from its start.
    int Run(const std::function<void(Program&)>& script)
    {
        configuredAtStart_ = ConfiguredCount();
        toldAtStart_ = Operator().Messages().size();
        return RunProgram(script);
    }
    // The view's handlers, "<camera>:<handler>", and FTP folders, "<camera>:<folder>".
    static QStringList ViewHandlers(const Program& program)
    {
        ViewState& state = program.View().State();
        std::lock_guard lock(state.cameraLock);
        QStringList out;
        for (const auto& camera : state.cameras)
            for (const auto& handler : camera->GetEventHandlers())
                out << camera->GetName() + QChar(':') + handler->name;
        out.sort();
        return out;
    }
    static QStringList ViewFtp(const Program& program)
    {
        ViewState& state = program.View().State();
        std::lock_guard lock(state.cameraLock);
        QStringList out;
        for (const auto& camera : state.cameras)
            if (!camera->GetFtpFolder().isEmpty())
                out << camera->GetName() + QChar(':') + camera->GetFtpFolder();
        out.sort();
        return out;
    }

    // The preset names of the last presets document the live control was
    // given in this run (none given: "<none>"): the presets it holds.
    static QStringList LivePresets(const Program& program)
    {
        const auto live = program.Live();
        QString last;
        bool given = false;
        for (const StandInCall& call : CallsNamed(live.Get(), QStringLiteral("SetConfigXML")))
            if (call.Int(0) == LiveXmlKind::Presets) {
                last = call.Text(1);
                given = true;
            }
        if (!given)
            return {QStringLiteral("<none>")};
        static const QRegularExpression name(QStringLiteral("<preset\\b[^>]*\\bname=\"([^\"]*)\""));
        QStringList names;
        for (const QRegularExpressionMatch& m : name.globalMatch(last))
            names << m.captured(1);
        names.sort();
        return names;
    }
    // The operator connects to the recorder of that name from the monitoring
    // grid; the program is connected and configured with `sim`'s cameras.
    ::testing::AssertionResult ConnectTo(const Program& program, const QString& name, int sim)
    {
        const qsizetype configured = ConfiguredCount();
        const qsizetype reads = Sim(sim).Count(2608);
        program.Press(QKeySequence(Qt::CTRL | Qt::Key_N));
        QTableView* grid = program.MonitorGrid();
        if (!grid)
            return ::testing::AssertionFailure() << "no monitor grid";
        int row = -1;
        if (!WaitUntil(
                [&] {
                    for (int r = 0; r < grid->model()->rowCount(); ++r)
                        if (grid->model()->index(r, 1).data().toString() == name)
                            row = r;
                    return row >= 0;
                },
                kStateWait))
            return ::testing::AssertionFailure() << "the grid lists no " << name.toStdString();
        const QRect cell = grid->visualRect(grid->model()->index(row, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
        if (auto r = WaitConnected(program, configured); !r)
            return r;
        if (!Sim(sim).WaitForCommands(2608, reads + 1))
            return ::testing::AssertionFailure() << "the cameras were not read from simulator " << sim;
        return WaitForCameras(program, sim);
    }
    // The program started connected to `sim` and holds its cameras.
    ::testing::AssertionResult Started(const Program& program, int sim)
    {
        if (auto r = WaitConnected(program, configuredAtStart_); !r)
            return r;
        return WaitForCameras(program, sim);
    }
    // The view holds the cameras simulator `sim` answers.
    ::testing::AssertionResult WaitForCameras(const Program& program, int sim)
    {
        const std::optional<Unit> unit = AnswersAs(sim);
        if (!unit)
            return ::testing::AssertionSuccess();
        if (WaitUntil([&] { return program.CameraNames().contains(unit->Door()); }, kStateWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the view holds "
                                             << program.CameraNames().join(QChar(',')).toStdString();
    }

    // The recorder at `sim` reports motion of its door, then of its lobby;
    // once the lobby's mail came (every mail of the door's motion came before
    // it), the mails of each since the push.
    struct Mails {
        qsizetype door = -1;
        qsizetype lobby = -1;
        QStringList all;
    };
    Mails MailsOnMotion(int sim, qsizetype lobbyMails = 1, qsizetype doorMails = 0)
    {
        const Unit unit = *AnswersAs(sim);
        const qsizetype before = mail_.Mails().size();
        const auto push = [&](int channel) {
            const QString text = QStringLiteral("<event><addr>%1:2220:%2</addr><event_id>1000</event_id><state>1</state>"
                                                "<time>%3</time><server_id>1a2b</server_id></event>")
                                     .arg(unit.Address())
                                     .arg(channel)
                                     .arg(QDateTime::currentSecsSinceEpoch());
            EXPECT_TRUE(Sim(sim).Control("notify 2832 " + text.toStdString()));
        };
        push(1);
        push(2);
        Mails out;
        WaitUntil(
            [&] {
                const QStringList since = mail_.Mails().mid(before);
                return since.filter(unit.Lobby()).size() >= lobbyMails && since.filter(unit.Door()).size() >= doorMails;
            },
            kStateWait);
        out.all = mail_.Mails().mid(before);
        out.door = out.all.filter(unit.Door()).size();
        out.lobby = out.all.filter(unit.Lobby()).size();
        return out;
    }
    // Connected to `sim`, which answers as `unit`: each of its two motions
    // sends one mail, its door has its FTP folder, and nothing else is there.
    void ExpectOwn(const Program& program, int sim, const Unit& unit)
    {
        SCOPED_TRACE("the recorder " + unit.letter.toStdString());
        const QStringList own{unit.Door() + QChar(':') + unit.DoorMail(), unit.Lobby() + QChar(':') + unit.LobbyMail()};
        WaitUntil([&] { return ViewHandlers(program) == own; }, kQuickWait);
        EXPECT_EQ(ViewHandlers(program), own);
        EXPECT_EQ(ViewFtp(program), QStringList{unit.Door() + QChar(':') + unit.Ftp()});
        const QStringList presets{QStringLiteral("Porch ") + unit.letter};
        WaitUntil([&] { return LivePresets(program) == presets; }, kQuickWait);
        EXPECT_EQ(LivePresets(program), presets) << "the presets the live control was given";
        const Mails mails = MailsOnMotion(sim);
        EXPECT_EQ(mails.door, 1) << mails.all.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(mails.lobby, 1) << mails.all.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(mails.all.size(), 2) << mails.all.join(QStringLiteral("|")).toStdString();
    }
    // Connected to a recorder for which the client keeps nothing of its
    // cameras. A record of its own keeps nothing at all (no presets either).
    void ExpectNothing(const Program& program, bool newRecord = false)
    {
        EXPECT_EQ(ViewHandlers(program), QStringList{});
        EXPECT_EQ(ViewFtp(program), QStringList{});
        if (newRecord) {
            EXPECT_EQ(LivePresets(program).filter(QStringLiteral("Porch")), QStringList{})
                << "the presets the live control holds";
        }
    }


    // ---- Values the operator makes ----------------------------------------------------------------
    // Ctrl+H: a handler of the camera's motion that sends a mail.
    void MakeMailHandler(const Program& program, const QString& camera, const QString& name)
    {
        const auto checkRow = [](QListWidget* list, const QString& text) {
            ASSERT_NE(list, nullptr);
            const auto items = list->findItems(text, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1) << text.toStdString();
            items.front()->setCheckState(Qt::Checked);
        };
        EXPECT_TRUE(OperateDialog<PropertySheet>(
            QStringLiteral("handler sheet"), [&] { program.Press(QKeySequence(Qt::CTRL | Qt::Key_H)); },
            [&](PropertySheet& sheet) {
                auto* sources = Child<QTreeWidget>(&sheet, CEventhandlerDlg::IDC_SOURCES);
                ASSERT_NE(sources, nullptr);
                bool found = false;
                for (int i = 0; i < sources->topLevelItemCount() && !found; ++i)
                    if (sources->topLevelItem(i)->text(1) == camera) {
                        sources->setCurrentItem(sources->topLevelItem(i));
                        sources->topLevelItem(i)->setSelected(true);
                        found = true;
                    }
                ASSERT_TRUE(found) << camera.toStdString();
                Operator().Expect<CEventhandlerEditDlg>(QStringLiteral("handler edit"), [&](CEventhandlerEditDlg& edit) {
                    Show(&edit);
                    Type(Child<QLineEdit>(&edit, CEventhandlerEditDlg::IDC_NAME), name);
                    checkRow(Child<QListWidget>(&edit, CEventhandlerEditDlg::IDC_EVENTS), QStringLiteral("Motion"));
                    checkRow(Child<QListWidget>(&edit, CEventhandlerEditDlg::IDC_ACTIONS), QStringLiteral("E-mail send"));
                    Click(Child<QAbstractButton>(&edit, platform::IDOK));
                    return edit.result();
                });
                Click(Child<QAbstractButton>(&sheet, CEventhandlerDlg::IDC_ADD));
                Operator().Withdraw(QStringLiteral("handler edit"));
            },
            platform::IDOK))
            << "Ctrl+H opened the handler sheet";
    }
    // NVR remote setup, storage page, "Configure folders": the camera's FTP
    // folder; the record page's "send only modified" too, then OK.
    void SetFtpFolder(const Program& program, const QString& camera, const QString& folder)
    {
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
            [&](CSetupDlg& setup) {
                Click(Child<QToolButton>(&setup, kRecordGroupButton));
                ShowTab(setup, 0);
                QWidget* storage = setup.Pages().storage ? setup.Pages().storage->Page().Window() : nullptr;
                ASSERT_NE(storage, nullptr);
                bool ran = false;
                Operator().Expect<CConfigFtpFolders>(QStringLiteral("folders"), [&](CConfigFtpFolders& dialog) {
                    ran = true;
                    Show(&dialog);
                    CGridCtrl* grid = dialog.Grid();
                    int row = -1;
                    for (int r = 0; r < grid->GetRowCount(); ++r)
                        if (grid->GetText(r, 0) == camera)
                            row = r;
                    EXPECT_GE(row, 0) << camera.toStdString();
                    if (row >= 0) {
                        grid->Grid().SetCurrentRow(row);
                        dialog.m_column = 1;
                        dialog.OnModified(CConfigFtpFolders::kGrid, 1, VARIANT(folder));
                    }
                    Click(Child<QAbstractButton>(&dialog, platform::IDOK));
                    return dialog.result();
                });
                Click(Child<QAbstractButton>(storage, CStorageSetup::kConfigureFolders));
                Operator().Withdraw(QStringLiteral("folders"));
                EXPECT_TRUE(ran) << "the folders dialog opened";
                // (The button stays hidden in this system; the folders come
                // back to the view with the cameras of the servers configuration.)
                ClickSendModifiedOnly(setup);
            },
            platform::IDOK))
            << "NVR remote setup opened";
    }
    // The operator edits the presets in the live control (it holds `document`
    // from then on), and the control asks for them to be saved.
    void SavePresetsFromTheLiveControl(const Program& program, const QString& document)
    {
        program.Frame().Controls()->Live().Call(&IRavelLiveCtl::SetConfigXML, LiveXmlKind::Presets, document);
        const platform::FireResult fired = program.Live()->Raise(
            DISPID_LIVE_NOTICE, {platform::Variant(ControlNotice::SavePresets), platform::Variant(0), platform::Variant(0)});
        EXPECT_EQ(fired.sinks, 1);
    }

    // ---- NVR registration -------------------------------------------------------------------------
    // One OK after which the program connects anew, to simulator `sim`.
    void RegistrationThenConnected(const Program& program, int rows, const std::function<void()>& work, int sim)
    {
        const qsizetype configured = ConfiguredCount();
        const qsizetype reads = Sim(sim).Count(2608);
        Registration(program, rows, work);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected anew after the OK";
        ASSERT_TRUE(Sim(sim).WaitForCommands(2608, reads + 1)) << "the cameras read from simulator " << sim;
        ASSERT_TRUE(WaitForCameras(program, sim));
    }
    // NVR registration left with Cancel after `work`.
    void RegistrationCancelled(const Program& program, int rows, const std::function<void()>& work)
    {
        Registration(program, rows, work, platform::IDCANCEL);
    }
    // The sheet's Apply.
    void ApplyNow() { Click(Child<QAbstractButton>(sheet_, kSheetApply)); }
    static constexpr int kSheetApply = 12321;
    // The selected row moves up ("<<") or down (">>").
    void Up(int port, const QString& address = kLocal)
    {
        Select(Row(port, address));
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_UP));
    }
    void Down(int port, const QString& address = kLocal)
    {
        Select(Row(port, address));
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_DOWN));
    }
    // The registration's rows, "<name> <address>:<port>", in order.
    QStringList Rows() const
    {
        QStringList out;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            out << list_->topLevelItem(i)->text(0) + QChar(' ') + list_->topLevelItem(i)->text(1) + QChar(':') +
                       list_->topLevelItem(i)->text(2);
        return out;
    }
    // One OK of NVR registration, which lists `rows` recorders; `work` is what
    // the operator does in it with the helpers below.
    void Registration(const Program& program, int rows, const std::function<void()>& work,
                      int button = platform::IDOK)
    {
        const bool ran = OperateDialog<PropertySheet>(
            QStringLiteral("NVR registration"), [&] { program.Choose(cmd::kNvrRegistration); },
            [&](PropertySheet& sheet) {
                sheet_ = &sheet;
                list_ = Child<QTreeWidget>(&sheet, CNVRRegistration::IDC_LIST);
                ASSERT_NE(list_, nullptr);
                if (rows >= 0) {
                    ASSERT_EQ(list_->topLevelItemCount(), rows) << Rows().join(QChar('|')).toStdString();
                }
                work();
                sheet_ = nullptr;
                list_ = nullptr;
            },
            button);
        ASSERT_TRUE(ran) << "NVR registration opened";
    }
    QTreeWidgetItem* Row(int port, const QString& address = kLocal)
    {
        for (int i = 0; i < list_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = list_->topLevelItem(i);
            if (row->text(1) == address && row->text(2) == QString::number(port))
                return row;
        }
        ADD_FAILURE() << "no row " << address.toStdString() << ':' << port;
        return nullptr;
    }
    void Select(QTreeWidgetItem* row)
    {
        list_->clearSelection();
        row->setSelected(true);
        list_->setCurrentItem(row);
    }
    // Modify of the row at that port: the new address (empty: as it is) and port.
    void Modify(int port, int newPort, const QString& newAddress = {}, const QString& address = kLocal)
    {
        QTreeWidgetItem* row = Row(port, address);
        ASSERT_NE(row, nullptr);
        Select(row);
        bool ran = false;
        Operator().Expect<CNVRAddCamera>(QStringLiteral("NVR dialog"), [&](CNVRAddCamera& dialog) {
            ran = true;
            Show(&dialog);
            if (!newAddress.isEmpty())
                Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_ADDRESS), newAddress);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_PORT), QString::number(newPort));
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_MODIFY));
        Operator().Withdraw(QStringLiteral("NVR dialog"));
        ASSERT_TRUE(ran);
        ASSERT_NE(Row(newPort, newAddress.isEmpty() ? address : newAddress), nullptr) << "modified";
    }
    // Modify of several rows at once: the port given to each.
    void ModifySeveral(const std::vector<std::pair<QString, int>>& rows, int newPort)
    {
        list_->clearSelection();
        for (const auto& [address, port] : rows) {
            QTreeWidgetItem* row = Row(port, address);
            ASSERT_NE(row, nullptr);
            row->setSelected(true);
        }
        bool ran = false;
        Operator().Expect<CNVRModifyCameras>(QStringLiteral("NVRs dialog"), [&](CNVRModifyCameras& dialog) {
            ran = true;
            Show(&dialog);
            Click(Child<QAbstractButton>(&dialog, CNVRModifyCameras::IDC_USE_PORT));
            Type(Child<QLineEdit>(&dialog, CNVRModifyCameras::IDC_PORT), QString::number(newPort));
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_MODIFY));
        Operator().Withdraw(QStringLiteral("NVRs dialog"));
        ASSERT_TRUE(ran);
        for (const auto& [address, port] : rows)
            ASSERT_NE(Row(newPort, address), nullptr) << "modified";
    }
    void Delete(int port, const QString& address = kLocal)
    {
        QTreeWidgetItem* row = Row(port, address);
        ASSERT_NE(row, nullptr);
        Select(row);
        const int rows = list_->topLevelItemCount();
        Operator().AnswerMessage(QStringLiteral("You really want to remove?"), platform::IDYES);
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_DELETE));
        ASSERT_EQ(list_->topLevelItemCount(), rows - 1) << "deleted";
    }
    void Add(const QString& name, int port, const QString& address = kLocal)
    {
        list_->clearSelection();
        const int rows = list_->topLevelItemCount();
        Operator().Expect<CNVRAddCamera>(QStringLiteral("NVR dialog"), [&](CNVRAddCamera& dialog) {
            Show(&dialog);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_NAME), name);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_ADDRESS), address);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_PORT), QString::number(port));
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            return dialog.result();
        });
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_ADD));
        Operator().Withdraw(QStringLiteral("NVR dialog"));
        ASSERT_EQ(list_->topLevelItemCount(), rows + 1) << "added";
    }
    // Add, with the port typed as the text given.
    void AddTyped(const QString& name, const QString& portText, const QString& address = kLocal)
    {
        list_->clearSelection();
        Operator().Expect<CNVRAddCamera>(QStringLiteral("NVR dialog"), [&](CNVRAddCamera& dialog) {
            Show(&dialog);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_NAME), name);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_ADDRESS), address);
            Type(Child<QLineEdit>(&dialog, CNVRAddCamera::IDC_PORT), portText);
            Click(Child<QAbstractButton>(&dialog, platform::IDOK));
            if (dialog.isVisible())
                Click(Child<QAbstractButton>(&dialog, platform::IDCANCEL));
            return dialog.result();
        });
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_ADD));
        Operator().Withdraw(QStringLiteral("NVR dialog"));
    }
    int RowCount() const { return list_->topLevelItemCount(); }
    // Delete of the row of that name.
    void DeleteNamed(const QString& name)
    {
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < list_->topLevelItemCount(); ++i)
            if (list_->topLevelItem(i)->text(0) == name)
                row = list_->topLevelItem(i);
        ASSERT_NE(row, nullptr) << name.toStdString();
        Select(row);
        Operator().AnswerMessage(QStringLiteral("You really want to remove?"), platform::IDYES);
        Click(Child<QAbstractButton>(sheet_, CNVRRegistration::IDC_DELETE));
    }
    // The row at that port is the one the client is to use.
    void Check(int port, const QString& address = kLocal)
    {
        QTreeWidgetItem* row = Row(port, address);
        ASSERT_NE(row, nullptr);
        row->setCheckState(0, Qt::Checked);
    }

    // Waits until the operator was told a message that holds the text
    // (since the `from`-th message).
    bool ToldSinceStart(const QString& text) { return ToldSince(toldAtStart_, text).has_value(); }
    ::testing::AssertionResult WaitTold(const QString& text, std::size_t from = 0)
    {
        if (WaitUntil([&] { return ToldSince(from, text).has_value(); }, kStateWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "not told \"" << text.toStdString() << "\"; told: " << Told(from);
    }
    std::string Told(std::size_t from = 0) const
    {
        QStringList told;
        const auto& messages = const_cast<RegistrationHuntFlows*>(this)->Operator().Messages();
        for (std::size_t i = from; i < messages.size(); ++i)
            told << messages[i].text;
        return told.join(QChar('|')).toStdString();
    }

    MailSink mail_;
    qsizetype configuredAtStart_ = 0;
    std::size_t toldAtStart_ = 0;

private:
    const apptest::LoopbackDiscovery loopback_;  // the registration page's version requests stay on loopback
    RecorderProcess others_[3];
    std::map<int, Unit> answers_;
    PropertySheet* sheet_ = nullptr;
    QTreeWidget* list_ = nullptr;
};

const QString kHuntOtherCamerasTold = QStringLiteral("has none of the cameras the client keeps for the NVR registered there");

// Three recorders, each with its own: connected to each in turn, each runs
// its own handlers; across a restart (which connects to the one used last)
// nothing moves.
TEST_F(RegistrationHuntFlows, ThreeRecordersEachRunTheirOwnAcrossARestart)
{
    AnswerAs(1, kB);
    AnswerAs(2, kC);
    const std::vector<Record> records{{QStringLiteral("NVR A"), Port(0), kA},
                                      {QStringLiteral("NVR B"), Port(1), kB},
                                      {QStringLiteral("NVR C"), Port(2), kC}};
    WriteInstallation(records, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 2));
        ExpectOwn(program, 2, kC);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(records);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        ExpectOwn(program, 2, kC);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(records);
}


// The three recorders move round while the program is closed (A to B's
// address, B to C's, C to A's); the program starts on A's record and is told
// that the recorder there has none of A's cameras. The administrator
// follows them in one OK (through a free port): each record has its own
// again, in this run and the next.
TEST_F(RegistrationHuntFlows, ThreeRecordersThatMovedRoundAreFollowedInOneOk)
{
    AnswerAs(1, kB);
    AnswerAs(2, kC);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR C"), p2, kC}},
                      0);
    AnswerAs(0, kC);
    AnswerAs(1, kA);
    AnswerAs(2, kB);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        ExpectNothing(program);
        RegistrationThenConnected(
            program, 3,
            [&] {
                Modify(p0, kNobodyPort);
                Modify(p2, p0);
                Modify(p1, p2);
                Modify(kNobodyPort, p1);
            },
            1);
        ExpectOwn(program, 1, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 2));
        ExpectOwn(program, 2, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 0));
        ExpectOwn(program, 0, kC);
    });
    EXPECT_EQ(first, 1);
    const std::vector<Record> now{{QStringLiteral("NVR A"), p1, kA}, {QStringLiteral("NVR B"), p2, kB},
                                  {QStringLiteral("NVR C"), p0, kC}};
    ExpectFiles(now);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kC);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 1));
        ExpectOwn(program, 1, kA);
        EXPECT_FALSE(ToldSinceStart(kHuntOtherCamerasTold)) << Told(toldAtStart_);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(now);
}

// The administrator swaps two records' ports in one OK though the recorders
// did not move: each record finds the other's cameras (told, nothing of
// either dropped), across a restart; swapped back in one OK, each has its
// own.
TEST_F(RegistrationHuntFlows, TwoRecordsSwappedByMistakeAndBackAcrossARestartKeepTheirOwn)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const auto swap = [&] {
        Modify(p0, kNobodyPort);
        Modify(p1, p0);
        Modify(kNobodyPort, p1);
    };
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        RegistrationThenConnected(program, 2, swap, 1);
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        ExpectNothing(program);
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, told)) << "told of the second record too";
        ExpectNothing(program);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p1, kA}, {QStringLiteral("NVR B"), p0, kB}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_)) << "told again in the next run";
        ExpectNothing(program);
        RegistrationThenConnected(program, 2, swap, 1);
        ExpectOwn(program, 1, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}});
}

// A recorder deleted in one OK and added back at its address in a later OK
// of the same run is a new record: what the client kept for the deleted one
// went at the first OK and does not come back, in this run or the next.
TEST_F(RegistrationHuntFlows, ARecorderDeletedAndAddedBackInALaterOkHasNothingOfTheDeleted)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const std::vector<Record> after{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, std::nullopt}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 2, [&] { Delete(p1); });
        Registration(program, 1, [&] {
            Add(QStringLiteral("NVR B"), p1);
            Check(p0);
        });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectNothing(program, true);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// While the program was closed recorder A went away, B took A's address and
// a new recorder C came to B's old one. One OK deletes A, moves B onto A's
// address and adds C at B's old one: B has its own (one mail a motion), C
// nothing and no warning, nothing of A anywhere; across a restart too.
TEST_F(RegistrationHuntFlows, DeleteAMoveBOntoItAndAddCAtBsOldAddressInOneOk)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    AnswerAs(0, kB);
    AnswerAs(1, kC);
    const std::vector<Record> after{{QStringLiteral("NVR B"), p0, kB}, {QStringLiteral("NVR C"), p1, std::nullopt}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        Registration(program, 2, [&] {
            Delete(p0);
            Modify(p1, p0);
            Add(QStringLiteral("NVR C"), p1);
            Check(p0);
        });
        ExpectOwn(program, 0, kB);
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 1));
        ExpectNothing(program, true);
        EXPECT_EQ(ToldSince(told, kHuntOtherCamerasTold), std::nullopt) << "C has nothing kept to warn of";
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        ExpectOwn(program, 0, kB);
        EXPECT_FALSE(ToldSinceStart(kHuntOtherCamerasTold)) << Told(toldAtStart_);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// One OK mistypes A's port (nothing answers there) and deletes B; the next
// run types A's port back: A has its own, B nothing, C its own.
TEST_F(RegistrationHuntFlows, AMistypeWithADeleteInOneOkTypedBackInTheNextRun)
{
    AnswerAs(1, kB);
    AnswerAs(2, kC);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR C"), p2, kC}},
                      0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 3, [&] {
            Modify(p0, kNobodyPort);
            Delete(p1);
        });
        EXPECT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 2));
        ExpectOwn(program, 2, kC);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), kNobodyPort, kA}, {QStringLiteral("NVR C"), p2, kC}});
    const std::vector<Record> after{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR C"), p2, kC}};
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        RegistrationThenConnected(
            program, 2,
            [&] {
                Modify(kNobodyPort, p0);
                Check(p0);
            },
            0);
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// A's port is mistyped onto an unregistered recorder B (told in each run);
// the next run types it back and registers B at that port in the same OK:
// A has its own, B nothing of A's and no warning, in this run and the next.
TEST_F(RegistrationHuntFlows, AMistypeOntoAnotherRecorderTypedBackAndThatRecorderRegisteredInOneOk)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        RegistrationThenConnected(program, 1, [&] { Modify(p0, p1); }, 1);
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        ExpectNothing(program);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p1, kA}});
    const std::vector<Record> after{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, std::nullopt}};
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        RegistrationThenConnected(
            program, 1,
            [&] {
                Modify(p1, p0);
                Add(QStringLiteral("NVR B"), p1);
                Check(p0);
            },
            0);
        ExpectOwn(program, 0, kA);
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectNothing(program, true);
        EXPECT_EQ(ToldSince(told, kHuntOtherCamerasTold), std::nullopt) << "B has nothing kept to warn of";
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
    const int third = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectOwn(program, 0, kA);
        EXPECT_FALSE(ToldSinceStart(kHuntOtherCamerasTold)) << Told(toldAtStart_);
    });
    EXPECT_EQ(third, 1);
    ExpectFiles(after);
}

// The recorder's address is written as a host name instead of its dotted
// address (the same recorder): its own follow, across a restart, and back.
TEST_F(RegistrationHuntFlows, ARecordersAddressWrittenAsAHostNameKeepsItsOwn)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    const QString host = QStringLiteral("localhost");
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        RegistrationThenConnected(program, 2, [&] { Modify(p0, p0, host); }, 0);
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p0, kA, host}, {QStringLiteral("NVR B"), p1, kB}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        RegistrationThenConnected(program, 2, [&] { Modify(p0, p0, kLocal, host); }, 0);
        ExpectOwn(program, 0, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}});
}

// While the program was closed A went away, B took A's address and C B's.
// One OK deletes A and moves B and C on: each has its own, nothing of A.
TEST_F(RegistrationHuntFlows, DeleteAndTwoMovesOntoTheFreedAddressesInOneOk)
{
    AnswerAs(1, kB);
    AnswerAs(2, kC);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR C"), p2, kC}},
                      0);
    AnswerAs(0, kB);
    AnswerAs(1, kC);
    AnswerAs(2, kA);
    const std::vector<Record> after{{QStringLiteral("NVR B"), p0, kB}, {QStringLiteral("NVR C"), p1, kC}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 3, [&] {
            Delete(p0);
            Modify(p1, p0);
            Modify(p2, p1);
            Check(p0);
        });
        ExpectOwn(program, 0, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 1));
        ExpectOwn(program, 1, kC);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        ExpectOwn(program, 1, kC);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        ExpectOwn(program, 0, kB);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// A is deleted in one OK; in a later OK of the same run (or of the next run)
// B is moved onto A's address: B has its own alone (one mail a motion), and
// nothing of A comes back.
TEST_F(RegistrationHuntFlows, ADeletedRecordersAddressTakenInALaterOkGivesNothingOfIt)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "the move in the next run" : "the move in the same run");
        AnswerAs(0, kA);
        AnswerAs(1, kB);
        const int p0 = Port(0), p1 = Port(1);
        WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 1);
        const auto moveB = [&](Program& program) {
            AnswerAs(0, kB);  // B is at A's old address now
            RegistrationThenConnected(program, 1, [&] { Modify(p1, p0); }, 0);
            ExpectOwn(program, 0, kB);
        };
        const int first = Run([&](Program& program) {
            ASSERT_TRUE(Started(program, 1));
            ExpectOwn(program, 1, kB);
            Registration(program, 2, [&] { Delete(p0); });
            if (!restart)
                moveB(program);
        });
        EXPECT_EQ(first, 1);
        if (restart) {
            ExpectFiles({{QStringLiteral("NVR B"), p1, kB}});
            const int second = Run([&](Program& program) {
                ASSERT_TRUE(Started(program, 1));
                moveB(program);
            });
            EXPECT_EQ(second, 1);
        }
        ExpectFiles({{QStringLiteral("NVR B"), p0, kB}});
    }
}

// While the program was closed A moved to another address and a new
// recorder N, whose cameras sit at the addresses of A's, came to A's old
// one. One OK moves A and adds N at A's old address: A has its own, N none
// of it.
TEST_F(RegistrationHuntFlows, ARecorderMovedAwayAndANewOneAddedAtItsOldAddressInOneOk)
{
    AnswerAs(1, kB);
    AnswerAs(2, kA);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const std::vector<Record> after{{QStringLiteral("NVR A"), p2, kA}, {QStringLiteral("NVR B"), p1, kB},
                                    {QStringLiteral("NVR N"), p0, std::nullopt}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        RegistrationThenConnected(
            program, 2,
            [&] {
                Modify(p0, p2);
                Add(QStringLiteral("NVR N"), p0);
                Check(p2);
            },
            2);
        ExpectOwn(program, 2, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR N"), 0));
        ExpectNothing(program, true);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 2));
        ExpectOwn(program, 2, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// While the program was closed A moved to a free address and B took A's
// old one. The administrator follows them in two OKs of one run (A first,
// then B onto A's old address): each has its own, in this run and the next.
TEST_F(RegistrationHuntFlows, ARecorderMovedAwayInOneOkAndAnotherOntoItsAddressInTheNext)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    AnswerAs(2, kA);
    AnswerAs(0, kB);
    AnswerAs(1, kC);
    const std::vector<Record> after{{QStringLiteral("NVR A"), p2, kA}, {QStringLiteral("NVR B"), p0, kB}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        RegistrationThenConnected(program, 2, [&] { Modify(p0, p2); }, 2);
        ExpectOwn(program, 2, kA);
        RegistrationThenConnected(
            program, 2,
            [&] {
                Modify(p1, p0);
                Check(p0);
            },
            0);
        ExpectOwn(program, 0, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 2));
        ExpectOwn(program, 2, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        ExpectOwn(program, 2, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        ExpectOwn(program, 0, kB);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// Rows reordered, one deleted and a new one added at its address, and a
// mistype corrected, all in one OK: the rows' order changes nothing of whose
// values are whose; the recorder added back at the deleted one's address is
// that recorder.
TEST_F(RegistrationHuntFlows, ReorderDeleteReAddAndACorrectedMistypeInOneOk)
{
    AnswerAs(1, kB);
    AnswerAs(2, kC);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR C"), p2, kC}},
                      0);
    const std::vector<Record> after{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B2"), p1, kB},
                                    {QStringLiteral("NVR C"), p2, kC}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 3, [&] {
            Up(p2);
            Up(p2);
            Down(p0);
            EXPECT_EQ(Rows(), (QStringList{QStringLiteral("NVR C 127.0.0.1:%1").arg(p2),
                                           QStringLiteral("NVR B 127.0.0.1:%1").arg(p1),
                                           QStringLiteral("NVR A 127.0.0.1:%1").arg(p0)}));
            Modify(p2, kNobodyPort);
            Delete(p1);
            Add(QStringLiteral("NVR B2"), p1);
            Modify(kNobodyPort, p2);
            Up(p1);
            Check(p0);
        });
        ExpectOwn(program, 0, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B2"), 1));
        ExpectOwn(program, 1, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 2));
        ExpectOwn(program, 2, kC);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        ExpectOwn(program, 2, kC);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B2"), 1));
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// A Modify applied with the sheet's Apply, then a delete left with Cancel:
// the applied move stands with the recorder's own, the cancelled delete
// changes nothing; typed back in the next OK, the recorder has its own.
TEST_F(RegistrationHuntFlows, AnAppliedModifyAndACancelledDeleteInOneSheet)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        RegistrationCancelled(program, 2, [&] {
            Modify(p1, kNobodyPort);
            ApplyNow();
            Delete(kNobodyPort);
        });
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), kNobodyPort, kB}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 2, [&] { Modify(kNobodyPort, p1); });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}});
}


// What the operator made in a run for a recorder (a handler, an FTP folder,
// a preset) follows it through a later OK that moves it while another
// recorder is connected, and across a restart.
TEST_F(RegistrationHuntFlows, ValuesMadeInARunFollowTheirRecorderMovedWhileAnotherIsConnected)
{
    AnswerAs(1, kB);
    AnswerAs(2, kA);  // where A will be
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const QString lobbyFtp = QStringLiteral("/srv/ftp/lobby-a");
    const QString newHandler = QStringLiteral("New lobby mail A");
    const auto expectMade = [&](const Program& program, int sim) {
        QStringList handlers{kA.Door() + QChar(':') + kA.DoorMail(), kA.Lobby() + QChar(':') + kA.LobbyMail(),
                             kA.Lobby() + QChar(':') + newHandler};
        handlers.sort();
        WaitUntil([&] { return ViewHandlers(program) == handlers; }, kQuickWait);
        EXPECT_EQ(ViewHandlers(program), handlers);
        EXPECT_EQ(ViewFtp(program), (QStringList{kA.Door() + QChar(':') + kA.Ftp(), kA.Lobby() + QChar(':') + lobbyFtp}));
        const QStringList presets{QStringLiteral("Gate A"), QStringLiteral("Porch A")};
        WaitUntil([&] { return LivePresets(program) == presets; }, kQuickWait);
        EXPECT_EQ(LivePresets(program), presets);
        const Mails mails = MailsOnMotion(sim, 2);
        EXPECT_EQ(mails.door, 1) << mails.all.join(QStringLiteral("|")).toStdString();
        EXPECT_EQ(mails.lobby, 2) << mails.all.join(QStringLiteral("|")).toStdString();
    };
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        MakeMailHandler(program, kA.Lobby(), newHandler);
        SetFtpFolder(program, kA.Lobby(), lobbyFtp);
        SavePresetsFromTheLiveControl(
            program, QStringLiteral("<ptz_presets><camera key=\"%1\"><preset index=\"1\" name=\"Porch A\"/>"
                                    "<preset index=\"2\" name=\"Gate A\"/><tour name=\"Round A\"/></camera></ptz_presets>")
                         .arg(kA.DoorKey()));
        EXPECT_TRUE(WaitUntil([&] { return ToursInFile() != QStringList{}; }, kQuickWait));
        expectMade(program, 0);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kB);
        Registration(program, 2, [&] { Modify(p0, p2); });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 2));
        expectMade(program, 2);
    });
    EXPECT_EQ(first, 1);
    const QString a = HuntUid(p2), b = HuntUid(p1);
    const auto expectFiles = [&] {
        QStringList handlers{kA.DoorMail() + '@' + a, kA.LobbyMail() + '@' + a, kB.DoorMail() + '@' + b,
                             kB.LobbyMail() + '@' + b, newHandler + '@' + a};
        handlers.sort();
        EXPECT_EQ(HandlersInFile(), handlers);
        QStringList ftp{kA.Ftp() + '@' + a, kB.Ftp() + '@' + b, lobbyFtp + '@' + a};
        ftp.sort();
        EXPECT_EQ(FtpInFile(), ftp);
        EXPECT_EQ(ToursInFile(), (QStringList{kA.Tour() + '@' + a, kB.Tour() + '@' + b}));
    };
    expectFiles();
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        expectMade(program, 2);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(second, 1);
    expectFiles();
}

// What the operator made in a run for a recorder goes with the recorder
// when it is deleted later in the run while another is connected: nothing
// of it in the files, nor on the recorder added back at its address in the
// next run.
TEST_F(RegistrationHuntFlows, ValuesMadeInARunGoWithTheirRecorderDeletedLater)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        MakeMailHandler(program, kA.Lobby(), QStringLiteral("New lobby mail A"));
        SetFtpFolder(program, kA.Lobby(), QStringLiteral("/srv/ftp/lobby-a"));
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        Registration(program, 2, [&] { Delete(p0); });
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kB}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        Registration(program, 1, [&] {
            Add(QStringLiteral("NVR A"), p0);
            Check(p1);
        });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectNothing(program, true);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR A"), p0, std::nullopt}});
}


// Two records (one written with the host's name) given one new port with
// Modify of several rows: both reach the recorder there, A's own. A has its
// own; B is told of and keeps its own aside, across a restart; B's address
// typed back, B has its own.
TEST_F(RegistrationHuntFlows, TwoRecordsGivenANewPortTogetherKeepTheirOwn)
{
    AnswerAs(1, kB);
    AnswerAs(2, kA);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    const QString host = QStringLiteral("localhost");
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB, host}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        RegistrationThenConnected(program, 2, [&] { ModifySeveral({{kLocal, p0}, {host, p1}}, p2); }, 2);
        ExpectOwn(program, 2, kA);
        const std::size_t told = Operator().Messages().size();
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 2));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, told));
        ExpectNothing(program);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p2, kA}, {QStringLiteral("NVR B"), p2, kB, host}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
        RegistrationThenConnected(program, 2, [&] { Modify(p2, p1, {}, host); }, 1);
        ExpectOwn(program, 1, kB);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 2));
        ExpectOwn(program, 2, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR A"), p2, kA}, {QStringLiteral("NVR B"), p1, kB, host}});
}

// One OK modifies A and then deletes it: A is deleted, its values go; added
// back at its first address in a later OK it has none of them.
TEST_F(RegistrationHuntFlows, ARecorderModifiedAndThenDeletedInOneOkTakesItsOwnAlong)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 1);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        Registration(program, 2, [&] {
            Modify(p0, kNobodyPort);
            Delete(kNobodyPort);
        });
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kB}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        Registration(program, 1, [&] {
            Add(QStringLiteral("NVR A"), p0);
            Check(p1);
        });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectNothing(program, true);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR A"), p0, std::nullopt}});
}

// A recorder's cameras were all replaced: the program tells the operator to
// delete it, confirm with OK and register it again. Done so (the two OKs in
// one run, or a restart between them), the new cameras are the recorder's:
// no warning from then on, and a handler made for them runs, across a
// restart.
TEST_F(RegistrationHuntFlows, ARecorderWhoseCamerasWereReplacedDeletedAndRegisteredAgainAsToldIsWarnedNoMore)
{
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart ? "a restart between the two OKs" : "the two OKs in one run");
        AnswerAs(0, kA);
        AnswerAs(1, kB);
        const int p0 = Port(0), p1 = Port(1);
        WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
        AnswerAs(0, kC);  // A's cameras replaced
        const QString handler = QStringLiteral("Door mail C");
        const auto registerAgain = [&](Program& program) {
            Registration(program, 1, [&] { Add(QStringLiteral("NVR A"), p0); });
            ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
            const std::size_t told = Operator().Messages().size();
            ExpectNothing(program, true);
            MakeMailHandler(program, kC.Door(), handler);
            const Mails mails = MailsOnMotion(0, 0, 1);
            EXPECT_EQ(mails.door, 1) << mails.all.join(QStringLiteral("|")).toStdString();
            EXPECT_EQ(ToldSince(told, kHuntOtherCamerasTold), std::nullopt) << Told(told);
        };
        const int first = Run([&](Program& program) {
            ASSERT_TRUE(Started(program, 0));
            EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, toldAtStart_));
            ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
            Registration(program, 2, [&] { Delete(p0); });
            if (!restart)
                registerAgain(program);
        });
        EXPECT_EQ(first, 1);
        if (restart) {
            const int second = Run([&](Program& program) {
                ASSERT_TRUE(Started(program, 1));
                registerAgain(program);
            });
            EXPECT_EQ(second, 1);
        }
        const int last = Run([&](Program& program) {
            ASSERT_TRUE(Started(program, 0));
            EXPECT_EQ(ViewHandlers(program), QStringList{kC.Door() + QChar(':') + handler});
            const Mails mails = MailsOnMotion(0, 0, 1);
            EXPECT_EQ(mails.door, 1) << mails.all.join(QStringLiteral("|")).toStdString();
            EXPECT_FALSE(ToldSinceStart(kHuntOtherCamerasTold)) << Told(toldAtStart_);
        });
        EXPECT_EQ(last, 1);
        QStringList handlers{handler + '@' + HuntUid(p0), kB.DoorMail() + '@' + HuntUid(p1), kB.LobbyMail() + '@' + HuntUid(p1)};
        handlers.sort();
        EXPECT_EQ(HandlersInFile(), handlers);
    }
}


// The program is killed right after an OK of NVR registration (the files
// as the OK left them): the next start has each recorder's own where the OK
// put it, whatever the OK did (a move, a delete with a move onto the
// deleted one's address, a mistype).
TEST_F(RegistrationHuntFlows, AKillRightAfterAnOkLosesNothingOfWhatTheOkDid)
{
    struct Case {
        const char* what;
        std::function<void(int, int, int)> work;  // in the sheet, with p0, p1, p2
        std::vector<std::pair<int, Unit>> answers;                          // the simulators after the OK
        std::function<std::vector<Record>(int, int, int)> after;
        int startSim;  // where the next start connects
        Unit startUnit;
    };
    const std::vector<Case> cases{
        {"A moved to where it is now",
         [this](int p0, int, int p2) { Modify(p0, p2); },
         {{2, kA}},
         [](int, int p1, int p2) {
             return std::vector<Record>{{QStringLiteral("NVR A"), p2, kA}, {QStringLiteral("NVR B"), p1, kB}};
         },
         2, kA},
        {"A deleted and B moved onto its address",
         [this](int p0, int p1, int) {
             Delete(p0);
             Modify(p1, p0);
             Check(p0);
         },
         {{0, kB}},
         [](int p0, int, int) { return std::vector<Record>{{QStringLiteral("NVR B"), p0, kB}}; },
         0, kB},
        {"A's port mistyped onto B's old one, B moved away",
         [this](int p0, int p1, int p2) {
             Modify(p1, p2);
             Modify(p0, p1);
         },
         {{2, kB}},
         [](int, int p1, int p2) {
             return std::vector<Record>{{QStringLiteral("NVR A"), p1, kA}, {QStringLiteral("NVR B"), p2, kB}};
         },
         2, kB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AnswerAs(0, kA);
        AnswerAs(1, kB);
        AnswerAs(2, kC);
        const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
        WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
        std::map<QString, QByteArray> killed;
        const int first = Run([&](Program& program) {
            ASSERT_TRUE(Started(program, 0));
            for (const auto& [sim, unit] : c.answers)
                AnswerAs(sim, unit);
            Registration(program, 2, [&] { c.work(p0, p1, p2); });
            killed = Snapshot();
        });
        EXPECT_EQ(first, 1);
        const std::vector<Record> after = c.after(p0, p1, p2);
        ExpectFiles(after);  // as the close left them
        PutBack(killed);
        SCOPED_TRACE("started after the kill");
        const int second = Run([&](Program& program) {
            for (const Record& r : after) {
                if (r.kept && r.kept->letter == c.startUnit.letter) {
                    ASSERT_TRUE(ConnectTo(program, r.name, c.startSim));
                }
            }
            ExpectOwn(program, c.startSim, c.startUnit);
        });
        EXPECT_EQ(second, 1);
        ExpectFiles(after);
        if (HasFailure())
            break;
    }
}


// Within one run, across an outage, another recorder (other cameras) comes
// to answer at A's address, and after another outage A is back there: the
// operator is told when the other answers, nothing of A's is given to the
// other's cameras nor dropped, and A back has its own; across a restart too.
TEST_F(RegistrationHuntFlows, AnotherRecorderAtARegisteredAddressAfterAnOutageWithinARunTakesNothing)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    const std::vector<Record> records{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}};
    WriteInstallation(records, 0);
    const auto outage = [&](const Program& program, const Unit& then) {
        const qsizetype reads = Sim(0).Count(2608);
        ASSERT_TRUE(Sim(0).Control("away 2"));
        AnswerAs(0, then);
        // (Back after the outage, the cameras are read again.)
        ASSERT_TRUE(Sim(0).WaitForCommands(2608, reads + 1));
        ASSERT_TRUE(WaitForCameras(program, 0));
    };
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        const std::size_t told = Operator().Messages().size();
        outage(program, kC);
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, told)) << "told when the other recorder answers";
        ExpectNothing(program);
        outage(program, kA);
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(records);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        EXPECT_FALSE(ToldSinceStart(kHuntOtherCamerasTold)) << Told(toldAtStart_);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(records);
}

// The recorder at A's address is reconfigured with other cameras while the
// program is connected and says so (cfg_modify): the list read again is
// not A's; told, nothing dropped; A's list back, A has its own.
TEST_F(RegistrationHuntFlows, ARecorderThatChangesToOtherCamerasWhileConnectedTakesNothing)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    const std::vector<Record> records{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}};
    WriteInstallation(records, 0);
    const auto reconfigured = [&](const Program& program, const Unit& then) {
        const qsizetype reads = Sim(0).Count(2608);
        AnswerAs(0, then);
        ASSERT_TRUE(Sim(0).Control("notify 2833 <local_event><addr>" + kA.Address().toStdString() +
                                   ":2220:1</addr><cfg_modify>1</cfg_modify><server_id>1a2b</server_id></local_event>"));
        ASSERT_TRUE(Sim(0).WaitForCommands(2608, reads + 1));
        ASSERT_TRUE(WaitForCameras(program, 0));
    };
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        const std::size_t told = Operator().Messages().size();
        reconfigured(program, kC);
        EXPECT_TRUE(WaitTold(kHuntOtherCamerasTold, told)) << "told when the other cameras are read";
        ExpectNothing(program);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(records);
    AnswerAs(0, kA);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(records);
}


// ---- Recorders with the same cameras ----------------------------------------------------------
// Each recorder's cameras sit at the addresses of A's and carry their names:
// only the registration tells what the client keeps for one from the
// other's. A motion runs the connected record's handlers alone (one mail
// each), the live control holds its presets alone.
class RegistrationHuntSameCameraFlows : public RegistrationHuntFlows {};

// One OK deletes A, moves B onto A's address and adds C at B's old one.
TEST_F(RegistrationHuntSameCameraFlows, DeleteAMoveBOntoItAndAddCAtBsOldAddressInOneOk)
{
    AnswerAs(1, kBx);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kBx}}, 0);
    const std::vector<Record> after{{QStringLiteral("NVR B"), p0, kBx}, {QStringLiteral("NVR C"), p1, std::nullopt}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        Registration(program, 2, [&] {
            Delete(p0);
            Modify(p1, p0);
            Add(QStringLiteral("NVR C"), p1);
            Check(p0);
        });
        ExpectOwn(program, 0, kBx);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 1));
        ExpectNothing(program, true);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        ExpectOwn(program, 0, kBx);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// A deleted; in the next run B moved onto A's address, then a new record
// added at B's old one, in two OKs.
TEST_F(RegistrationHuntSameCameraFlows, ADeletedThenBMovedOntoItsAddressAndANewOneAtBsInLaterOks)
{
    AnswerAs(1, kBx);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kBx}}, 1);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        Registration(program, 2, [&] { Delete(p0); });
        ExpectOwn(program, 1, kBx);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kBx}});
    const std::vector<Record> after{{QStringLiteral("NVR B"), p0, kBx}, {QStringLiteral("NVR N"), p1, std::nullopt}};
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        RegistrationThenConnected(program, 1, [&] { Modify(p1, p0); }, 0);
        ExpectOwn(program, 0, kBx);
        Registration(program, 1, [&] {
            Add(QStringLiteral("NVR N"), p1);
            Check(p0);
        });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR N"), 1));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        ExpectOwn(program, 0, kBx);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// Three records moved round in one OK (A to B's port, B to C's, C to A's):
// each has its own on the recorder it now names, across a restart.
TEST_F(RegistrationHuntSameCameraFlows, ThreeRecordsMovedRoundInOneOkKeepTheirOwn)
{
    AnswerAs(1, kBx);
    AnswerAs(2, kCx);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kBx}, {QStringLiteral("NVR C"), p2, kCx}},
                      0);
    const std::vector<Record> after{{QStringLiteral("NVR A"), p1, kA}, {QStringLiteral("NVR B"), p2, kBx},
                                    {QStringLiteral("NVR C"), p0, kCx}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        RegistrationThenConnected(
            program, 3,
            [&] {
                Modify(p0, kNobodyPort);
                Modify(p2, p0);
                Modify(p1, p2);
                Modify(kNobodyPort, p1);
            },
            1);
        ExpectOwn(program, 1, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 2));
        ExpectOwn(program, 2, kBx);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR C"), 0));
        ExpectOwn(program, 0, kCx);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kCx);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 1));
        ExpectOwn(program, 1, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// A moved away (to a port where nothing answers) and B moved onto A's old
// address in one OK, A typed onto B's old one in the next run: each has its
// own.
TEST_F(RegistrationHuntSameCameraFlows, AMovedAwayAndBOntoItsOldAddressInOneOk)
{
    AnswerAs(1, kBx);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kBx}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 2, [&] {
            Modify(p0, kNobodyPort);
            Modify(p1, p0);
        });
        EXPECT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 0));
        ExpectOwn(program, 0, kBx);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR A"), kNobodyPort, kA}, {QStringLiteral("NVR B"), p0, kBx}});
    const std::vector<Record> after{{QStringLiteral("NVR A"), p1, kA}, {QStringLiteral("NVR B"), p0, kBx}};
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kBx);
        Registration(program, 2, [&] { Modify(kNobodyPort, p1); });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 1));
        ExpectOwn(program, 1, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}

// What the operator made for A in a run (a handler, presets) is A's alone:
// B, with the same cameras, has none of it; A deleted later in the run takes
// it along.
TEST_F(RegistrationHuntSameCameraFlows, ValuesMadeForOneRecorderAreNotAnothersWithTheSameCameras)
{
    AnswerAs(1, kBx);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kBx}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        MakeMailHandler(program, kA.Lobby(), QStringLiteral("New lobby mail A"));
        SavePresetsFromTheLiveControl(
            program, QStringLiteral("<ptz_presets><camera key=\"%1\"><preset index=\"1\" name=\"Porch A\"/>"
                                    "<preset index=\"2\" name=\"Gate A\"/><tour name=\"Round A\"/></camera></ptz_presets>")
                         .arg(kA.DoorKey()));
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kBx);
        Registration(program, 2, [&] { Delete(p0); });
        ExpectOwn(program, 1, kBx);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kBx}});
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        ExpectOwn(program, 1, kBx);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kBx}});
}


// A recorder added with its port typed with a leading zero ("0" and A's
// port): it is A's address and port. It is refused as a duplicate, or, if it
// is taken, deleting it later leaves A's own.
TEST_F(RegistrationHuntFlows, ARecorderAddedAtARegisteredPortWithALeadingZeroTakesNothingOfIt)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    const std::vector<Record> records{{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}};
    WriteInstallation(records, 0);
    const QString zeroed = QStringLiteral("0") + QString::number(p0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        const std::size_t told = Operator().Messages().size();
        int rows = 2;
        Registration(program, 2, [&] {
            AddTyped(QStringLiteral("NVR X"), zeroed);
            rows = RowCount();
            Check(p0);
        });
        if (rows == 2) {
            EXPECT_TRUE(ToldSince(told, QStringLiteral("Adding duplicate NVRs prohibited")).has_value()) << Told(told);
            return;
        }
        // Taken: the program connects to A, then the copy goes again.
        ExpectOwn(program, 0, kA);
        Registration(program, 3, [&] {
            DeleteNamed(QStringLiteral("NVR X"));
            Check(p0);
        });
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(records);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(records);
}

// A server file holding one recorder twice (the same address and port under
// two names: a file of an earlier version, or edited by hand). Nothing of
// A's is lost at the start, nor by an OK of NVR registration that changes
// nothing or deletes the second name: the recorder at that address and port
// is still registered.
TEST_F(RegistrationHuntFlows, ARecorderListedTwiceInTheFileLosesNothingAtAnOk)
{
    for (const bool deleteCopy : {false, true}) {
        SCOPED_TRACE(deleteCopy ? "the copy deleted" : "an OK without a change");
        AnswerAs(0, kA);
        AnswerAs(1, kB);
        const int p0 = Port(0), p1 = Port(1);
        const std::vector<Record> twice{{QStringLiteral("NVR A"), p0, kA},
                                        {QStringLiteral("NVR A copy"), p0, std::nullopt},
                                        {QStringLiteral("NVR B"), p1, kB}};
        WriteInstallation(twice, 0);
        const int first = Run([&](Program& program) {
            ASSERT_TRUE(Started(program, 0));
            ExpectOwn(program, 0, kA);
            Registration(program, 3, [&] {
                if (deleteCopy)
                    DeleteNamed(QStringLiteral("NVR A copy"));
                Check(p0);
            });
            ExpectOwn(program, 0, kA);
        });
        EXPECT_EQ(first, 1);
        const std::vector<Record> after = deleteCopy
                                              ? std::vector<Record>{{QStringLiteral("NVR A"), p0, kA},
                                                                    {QStringLiteral("NVR B"), p1, kB}}
                                              : twice;
        ExpectFiles(after);
        const int second = Run([&](Program& program) {
            ASSERT_TRUE(Started(program, 0));
            ExpectOwn(program, 0, kA);
        });
        EXPECT_EQ(second, 1);
        ExpectFiles(after);
        if (HasFailure())
            break;
    }
}

// A recorder registered with a name of XML's own characters: the files stay
// whole and every recorder's own is there after a restart.
TEST_F(RegistrationHuntFlows, ARecorderNamedWithMarkupCharactersLeavesTheFilesWhole)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    const QString name = QStringLiteral("B <&> \"q\" 'a'");
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 1, [&] {
            Add(name, p1);
            Check(p0);
        });
        ASSERT_TRUE(ConnectTo(program, name, 1));
        ExpectNothing(program, true);
        MakeMailHandler(program, kB.Door(), kB.DoorMail());
    });
    EXPECT_EQ(first, 1);
    for (const QString& file : {ServerFilePath(), SettingsPath(), PresetsPath()})
        EXPECT_TRUE(IsWholeXmlFile(file)) << file.toStdString();
    EXPECT_EQ(TextsInFile(ServerFilePath(), u"/xmldata/nvr_server/nvr_name"), (QStringList{QStringLiteral("NVR A"), name}));
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 1));
        EXPECT_EQ(ViewHandlers(program), QStringList{kB.Door() + QChar(':') + kB.DoorMail()});
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectOwn(program, 0, kA);
    });
    EXPECT_EQ(second, 1);
}


// Every recorder deleted in one OK; in a later OK both are registered again
// at their addresses: nothing of before comes back, in this run or the next.
TEST_F(RegistrationHuntFlows, EveryRecorderDeletedAndRegisteredAgainLaterKeepsNothing)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        Registration(program, 2, [&] {
            Delete(p0);
            Delete(p1);
        });
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({});
    const std::vector<Record> after{{QStringLiteral("NVR A"), p0, std::nullopt}, {QStringLiteral("NVR B"), p1, std::nullopt}};
    const int second = Run([&](Program& program) {
        Registration(program, 0, [&] {
            Add(QStringLiteral("NVR A"), p0);
            Add(QStringLiteral("NVR B"), p1);
        });
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR A"), 0));
        ExpectNothing(program, true);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectNothing(program, true);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}


// A's link is lost (the recorder gone from its address) and, while the
// program tries to reach it, one OK moves A to where it is now and deletes
// B: A has its own there, B's went, across a restart.
TEST_F(RegistrationHuntFlows, ARecorderMovedWhileItsLinkIsLostKeepsItsOwn)
{
    AnswerAs(1, kB);
    AnswerAs(2, kA);
    const int p0 = Port(0), p1 = Port(1), p2 = Port(2);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const std::vector<Record> after{{QStringLiteral("NVR A"), p2, kA}};
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        ASSERT_TRUE(Sim(0).Control("away 600"));
        ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        RegistrationThenConnected(
            program, 2,
            [&] {
                Modify(p0, p2);
                Delete(p1);
            },
            2);
        ExpectOwn(program, 2, kA);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles(after);
    const int second = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 2));
        ExpectOwn(program, 2, kA);
    });
    EXPECT_EQ(second, 1);
    ExpectFiles(after);
}


// The data folder takes no write for a while (no room): one OK deletes A
// (the save fails and is told), a later OK registers a recorder at A's
// address again, which answers with other cameras. What the file not
// written still holds of A is not the new record's: no warning of other
// cameras, nothing kept for it; once the folder takes writes again the
// files hold nothing of A.
TEST_F(RegistrationHuntFlows, ADeletedRecordersUnwrittenRecordIsNotTheNextOneAtItsAddress)
{
    AnswerAs(1, kB);
    const int p0 = Port(0), p1 = Port(1);
    WriteInstallation({{QStringLiteral("NVR A"), p0, kA}, {QStringLiteral("NVR B"), p1, kB}}, 0);
    const int first = Run([&](Program& program) {
        ASSERT_TRUE(Started(program, 0));
        ExpectOwn(program, 0, kA);
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        AnswerAs(0, kC);  // another recorder at A's address from now on (written before no write is taken)
        {
            testsupport::RefusedWrites refused(testsupport::RefusalWay::NoRoom, DataFolder());
            ASSERT_TRUE(refused.Holds());
            const std::size_t told = Operator().Messages().size();
            Registration(program, 2, [&] { Delete(p0); });
            EXPECT_GT(Operator().Messages().size(), told) << "the failed save is told";
            Registration(program, 1, [&] {
                Add(QStringLiteral("NVR N"), p0);
                Check(p1);
            });
            const std::size_t before = Operator().Messages().size();
            ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR N"), 0));
            ExpectNothing(program, true);
            EXPECT_EQ(ToldSince(before, kHuntOtherCamerasTold), std::nullopt) << Told(before);
        }
        ASSERT_TRUE(ConnectTo(program, QStringLiteral("NVR B"), 1));
        ExpectOwn(program, 1, kB);
    });
    EXPECT_EQ(first, 1);
    ExpectFiles({{QStringLiteral("NVR B"), p1, kB}, {QStringLiteral("NVR N"), p0, std::nullopt}});
    EXPECT_FALSE(QString::fromUtf8(apptest::ReadBytes(ServerFilePath())).contains(kA.Address()))
        << "nothing of A's cameras is kept with the new record";
}

}  // namespace
}  // namespace reghunt
}  // namespace flows
