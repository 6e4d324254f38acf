// Two operators on one recorder, and one operator across an outage, tried
// from outside: every write this program sends is built as it goes out, from
// the recorder's values read then, with only what its operator changed on
// them. The other operator's change of another field stays; a change of the
// same field the operator edited refuses the write, which is told and leaves
// the edit waiting; what waits for a recorder that is away holds the edit and
// is built when the recorder is back; a command nobody's edit calls for is
// not sent, and one carrying the PC's clock does not wait.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "FlowSupport.h"
#include "app/FrameCommands.h"
#include "app/MainFrame.h"
#include "common/RecorderUid.h"
#include "events/TimeEventAssignDlg.h"
#include "link/NetworkMngr.h"
#include "platform/controls/RavelLiveCtl.h"
#include "registration/NvrRecorderDialogs.h"
#include "registration/NvrRegistration.h"
#include "setup/GeneralSettingsDlg.h"
#include "setup/NetworkSetup.h"
#include "setup/RecordGridRules.h"
#include "setup/RecorgSetup.h"
#include "setup/SetupDlg.h"
#include "setup/StorageSetup.h"
#include "setup/SystemSetup.h"
#include "support/OtherClient.h"
#include "support/TestEnv.h"
#include "support/TimeEventGrid.h"
#include "view/NvrAppView.h"
#include "view/SetupPageMask.h"
#include "view/SetupPages.h"
#include "widgets/PropertySheet.h"

namespace flows {
namespace hunt {
namespace {

using testsupport::OtherClient;
using testsupport::WaitUntil;


// One field of a setup page that writes the recorder, and what the other
// operator writes of the same field and of another one.
struct PageField {
    const char* name;
    int groupButton;
    int tab;  // -1: the group's page as it shows
    setupdlg::Slot slot;
    int write;
    int read;
    int field;  // the line edit the operator types in
    QString shown;
    QString mine;
    QString mineHeld;  // in the recorder's read once the operator's edit is on it
    QString theirsSame;
    QString theirsSameHeld;
    QString theirsOther;
    QString theirsOtherHeld;
    QString setting;  // how the operator is told the field's setting
};

const std::vector<PageField>& PageFields()
{
    static const std::vector<PageField> fields{
        {"network", kNetworkGroupButton, -1, setupdlg::Slot::Network, 2628, 2627, CNetworkSetup::kPortHttp,
         QStringLiteral("80"), QStringLiteral("8080"), QStringLiteral("http=\"8080\""),
         QStringLiteral("<network><port control=\"%PORT%\" relay=\"2323\" http=\"9090\" enable_rtsp=\"1\" "
                        "rtsp=\"554\"/></network>"),
         QStringLiteral("http=\"9090\""),
         QStringLiteral("<network><dns><prim_dns>10.20.30.40</prim_dns></dns></network>"),
         QStringLiteral("<prim_dns>10.20.30.40</prim_dns>"), QStringLiteral("Ports")},
        {"storage", kRecordGroupButton, 0, setupdlg::Slot::Storage, 2643, 2642, CStorageSetup::kDays,
         QStringLiteral("30"), QStringLiteral("45"), QStringLiteral("<delete_old_files days=\"45\""),
         QStringLiteral("<storage_tab><force_create>0</force_create><delete_old_files days=\"60\"/></storage_tab>"),
         QStringLiteral("<delete_old_files days=\"60\""),
         QStringLiteral("<storage_tab><force_create>0</force_create><delete_old_files days=\"30\"/>"
                        "<disk id=\"2\"><name>Disk 2</name><enable>1</enable><reserved>40960</reserved>"
                        "<hash_size>0</hash_size><force_change>0</force_change><is_recycle>1</is_recycle></disk>"
                        "</storage_tab>"),
         QStringLiteral("<reserved>40960</reserved>"), QStringLiteral("Max duration of data keeping")},
        {"system", kSystemGroupButton, -1, setupdlg::Slot::System, 2632, 2631, CSystemSetup::kNtpServer,
         QStringLiteral("pool.ntp.org"), QStringLiteral("my.ntp"), QStringLiteral("<server>my.ntp</server>"),
         QStringLiteral("<time_settings><NTP><sync>1</sync><server>their.ntp</server></NTP></time_settings>"),
         QStringLiteral("<server>their.ntp</server>"),
         QStringLiteral("<time_settings><time_zone><GMT>+09:00</GMT><Region>Osaka, Sapporo, Tokyo</Region>"
                        "</time_zone><tz_change>1</tz_change></time_settings>"),
         QStringLiteral("<Region>Osaka, Sapporo, Tokyo</Region>"), QStringLiteral("Synchronization")},
    };
    return fields;
}

class HuntFlows : public FlowTest {
protected:
    bool OwnReplies() const override { return true; }

    // The other operator logs in; `others_` are his sessions from then on
    // (told by his login ID: this program may open sessions meanwhile).
    std::unique_ptr<OtherClient> OtherOperator()
    {
        auto other = std::make_unique<OtherClient>(Recorder().Port());
        EXPECT_TRUE(other->LoggedIn());
        others_ = Recorder().PeersLoggedInAs(OtherClient::DefaultLogin());
        EXPECT_EQ(others_.size(), 2u) << "the other operator's two sessions";
        return other;
    }
    // This program's sessions go and the recorder refuses its logins; the
    // other operator stays connected. Returns once the view holds neither
    // session, as an apply then finds it.
    void RefuseThisProgram(const Program& program)
    {
        ASSERT_TRUE(Recorder().RefuseAllBut(others_));
        ASSERT_TRUE(WaitUntil([&] { return !program.View().IsRecorderConnected(1); }, kStateWait));
    }
    void TakeThisProgramAgain(const Program& program)
    {
        ASSERT_TRUE(Recorder().Control("login 0"));
        program.View().NetworkManager()->RetryLoginNow();
    }
    // The commands of that code this program sent (not the other operator's).
    std::vector<LoggedCommand> SentByThisProgram(int code)
    {
        std::vector<LoggedCommand> out;
        for (LoggedCommand& command : Recorder().Commands(code))
            if (!others_.contains(command.peer))
                out.push_back(std::move(command));
        return out;
    }
    ::testing::AssertionResult Settled(const Program& program)
    {
        if (WaitUntil(
                [&] {
                    CNetworkMngr* manager = program.View().NetworkManager();
                    return program.ShowsConnected() && program.View().IsRecorderConnected(0) && manager &&
                           manager->PendingCommands().empty();
                },
                kStateWait))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the program did not settle: " << program.Status().toStdString();
    }
    // What the operator was told from the `from`-th message on.
    std::string ToldFrom(std::size_t from)
    {
        QStringList texts;
        for (std::size_t i = from; i < Operator().Messages().size(); ++i)
            texts << Operator().Messages()[i].text;
        return texts.isEmpty() ? std::string("nothing") : texts.join(QStringLiteral(" | ")).toStdString();
    }
    // The first message from the `from`-th on that is not the network page's
    // question whether the connection may be lost.
    std::optional<QString> ToldBesidesTheQuestion(std::size_t from)
    {
        for (std::size_t i = from; i < Operator().Messages().size(); ++i)
            if (!Operator().Messages()[i].text.contains(QStringLiteral("Connection to NVR will be lost")))
                return Operator().Messages()[i].text;
        return std::nullopt;
    }
    QString RecorderName() { return QStringLiteral("127.0.0.1:%1").arg(Recorder().Port()); }

    // The program connected, NVR remote setup open for `operate`; then cancelled.
    void InRemoteSetup(const std::function<void(Program&, CSetupDlg&)>& operate)
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            ASSERT_TRUE(WaitForStorageStatus(program));
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); },
                [&](CSetupDlg& setup) { operate(program, setup); }, platform::IDCANCEL))
                << "NVR remote setup opened";
        });
        EXPECT_EQ(code, 1);
    }
    // The page of the field shown, its values read; its line edit.
    QLineEdit* ShowField(CSetupDlg& setup, const PageField& f)
    {
        Click(Child<QToolButton>(&setup, f.groupButton));
        if (f.tab >= 0)
            ShowTab(setup, f.tab);
        ISetupPage* page = nullptr;
        switch (f.slot) {
        case setupdlg::Slot::Network: page = setup.Pages().network.get(); break;
        case setupdlg::Slot::Storage: page = setup.Pages().storage.get(); break;
        case setupdlg::Slot::System: page = setup.Pages().system.get(); break;
        default: break;
        }
        EXPECT_NE(page, nullptr) << f.name;
        if (!page)
            return nullptr;
        if (f.slot == setupdlg::Slot::System) {
            auto* system = dynamic_cast<CSystemSetup*>(page);
            EXPECT_TRUE(system &&
                        WaitUntil([&] { return system->IsVersionKnown() && !system->IsBusy(); }, kStateWait));
        }
        auto* field = Child<QLineEdit>(page->Page().Window(), f.field);
        EXPECT_NE(field, nullptr) << f.name;
        if (field) {
            EXPECT_TRUE(WaitUntil([&] { return field->text() == f.shown; }, kStateWait))
                << f.name << ": " << field->text().toStdString();
        }
        return field;
    }
    QString WithPort(QString text) { return text.replace(QStringLiteral("%PORT%"), QString::number(Recorder().Port())); }

    std::set<int> others_;  // the other operator's sessions
};

class HuntFlowsOnFields : public HuntFlows, public ::testing::WithParamInterface<std::size_t> {
protected:
    const PageField& Field() const { return PageFields()[GetParam()]; }
    bool PageBusy(CSetupDlg& setup) const
    {
        return Field().slot == setupdlg::Slot::System && setup.Pages().system->IsBusy();
    }
    // The recorder refuses the program; the operator types his value and
    // applies; the other operator writes `theirs`; the recorder takes the
    // program again. An apply refused while the program was away keeps the
    // edit on the page, and the operator applies again. How many of the
    // field's writes this program had sent before.
    qsizetype ApplyWhileAwayThenTakenBack(Program& program, CSetupDlg& setup, OtherClient& other,
                                          const QString& theirs)
    {
        const PageField& f = Field();
        QLineEdit* field = ShowField(setup, f);
        EXPECT_NE(field, nullptr);
        if (!field)
            return 0;
        const qsizetype mine = static_cast<qsizetype>(SentByThisProgram(f.write).size());
        RefuseThisProgram(program);
        Type(field, f.mine);
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        EXPECT_TRUE(other.Write(f.write, WithPort(theirs)));
        EXPECT_EQ(static_cast<qsizetype>(SentByThisProgram(f.write).size()), mine) << "sent while away";
        const bool refused = ToldSince(told, QStringLiteral("Failed settings.")).has_value();
        TakeThisProgramAgain(program);
        EXPECT_TRUE(WaitUntil([&] { return program.View().IsRecorderConnected(0) && !PageBusy(setup); },
                              kStateWait + kStateWait));
        if (refused) {
            EXPECT_TRUE(setup.IsSlotMarked(f.slot)) << "the edit refused while away is kept on the page";
            EXPECT_EQ(field->text(), f.mine);
            if (f.slot == setupdlg::Slot::Network) {
                EXPECT_TRUE(WaitUntil([&] { return program.View().IsRecorderConnected(1); }, kStateWait));
            }
            Apply(setup);
        }
        return mine;
    }
};

// ---- The setup pages' fields -------------------------------------------------------------------------

// The operator types his value; the other operator then writes the same field
// before the apply. Expected: nothing of that code goes from this program,
// the operator is told (naming the setting and the recorder), the page keeps
// the edit, and the recorder keeps the other operator's value.
TEST_P(HuntFlowsOnFields, ASetupFieldTheOtherOperatorChangedTooIsRefusedAtTheApply)
{
    {
        const PageField& f = Field();
        InRemoteSetup([&](Program& program, CSetupDlg& setup) {
            std::unique_ptr<OtherClient> other = OtherOperator();
            QLineEdit* field = ShowField(setup, f);
            ASSERT_NE(field, nullptr);
            const qsizetype mine = static_cast<qsizetype>(SentByThisProgram(f.write).size());
            Type(field, f.mine);
            ASSERT_TRUE(other->Write(f.write, WithPort(f.theirsSame)));
            const std::size_t told = Operator().Messages().size();
            Apply(setup);
            ASSERT_TRUE(WaitUntil([&] { return ToldBesidesTheQuestion(told).has_value(); }, kStateWait))
                << "the refusal was never told; sent: " << Recorder().LastPayload(f.write).toStdString();
            if (f.slot == setupdlg::Slot::System) {
                ASSERT_TRUE(WaitUntil([&] { return !setup.Pages().system->IsBusy(); }, kStateWait));
            }
            EXPECT_EQ(static_cast<qsizetype>(SentByThisProgram(f.write).size()), mine)
                << "sent over the other's change: " << Recorder().LastPayload(f.write).toStdString();
            const std::optional<QString> held = other->Read(f.read);
            ASSERT_TRUE(held);
            EXPECT_TRUE(held->contains(f.theirsSameHeld)) << held->toStdString();
            EXPECT_TRUE(setup.IsSlotMarked(f.slot)) << "the edit waits on the page";
            const QString refusal = ToldBesidesTheQuestion(told).value_or(QString());
            EXPECT_TRUE(refusal.contains(QStringLiteral("changed on the NVR")) && refusal.contains(f.setting))
                << "told: " << ToldFrom(told);
            (void)program;
        });
    }
}

// The program's link is down (the recorder refuses its login) when the
// operator applies his field; the other operator then changes another field
// of the same settings. Once the recorder takes the program again, the edit
// goes onto the recorder's values then: it waited and goes by itself, or,
// refused at the apply, it stayed on the page and the next apply sends it.
// Both changes are held.
TEST_P(HuntFlowsOnFields, ASetupFieldAppliedWhileAwayGoesOntoTheOtherOperatorsChangeWhenBack)
{
    const PageField& f = Field();
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        std::unique_ptr<OtherClient> other = OtherOperator();
        const qsizetype mine = ApplyWhileAwayThenTakenBack(program, setup, *other, f.theirsOther);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil([&] { return static_cast<qsizetype>(SentByThisProgram(f.write).size()) > mine; },
                              kStateWait))
            << "never sent; told: " << ToldFrom(0);
        const std::optional<QString> held = other->Read(f.read);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->contains(f.mineHeld)) << held->toStdString();
        EXPECT_TRUE(held->contains(f.theirsOtherHeld)) << "the other's change stays: " << held->toStdString();
    });
}

// The same outage, but the other operator changes the very field the
// operator's edit is of. Once the program is back nothing goes over that
// change: the operator is told what changed, the edit is kept, and the
// recorder keeps the other operator's value.
TEST_P(HuntFlowsOnFields, ASetupFieldAppliedWhileAwayMeetsTheOtherOperatorsChangeOfItWhenBack)
{
    const PageField& f = Field();
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        std::unique_ptr<OtherClient> other = OtherOperator();
        const std::size_t told = Operator().Messages().size();
        const qsizetype mine = ApplyWhileAwayThenTakenBack(program, setup, *other, f.theirsSame);
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(WaitUntil(
            [&] { return ToldSince(told, QStringLiteral("changed on the NVR")).has_value(); }, kStateWait))
            << "never told; told: " << ToldFrom(told);
        EXPECT_TRUE(ToldSince(told, QStringLiteral("changed on the NVR"))->contains(f.setting));
        EXPECT_EQ(static_cast<qsizetype>(SentByThisProgram(f.write).size()), mine)
            << "sent over the other's change: " << Recorder().LastPayload(f.write).toStdString();
        const std::optional<QString> held = other->Read(f.read);
        ASSERT_TRUE(held);
        EXPECT_TRUE(held->contains(f.theirsSameHeld)) << held->toStdString();
        EXPECT_TRUE(WaitUntil([&] { return setup.IsSlotMarked(f.slot); }, kQuickWait)) << "the edit is kept";
    });
}

// The recorder refuses the program when the operator applies a network or
// storage field: nothing is sent, and the operator is told "Failed settings."
// with why (the NVR is not connected), naming the settings; the page keeps
// the edit. (The system page waits for the link instead: network and
// storage only.)
class HuntFlowsRefusedFields : public HuntFlowsOnFields {};

TEST_P(HuntFlowsRefusedFields, ASetupFieldRefusedWhileAwayIsToldWithTheReason)
{
    const PageField& f = Field();
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        QLineEdit* field = ShowField(setup, f);
        ASSERT_NE(field, nullptr);
        RefuseThisProgram(program);
        Type(field, f.mine);
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return ToldSince(told, QStringLiteral("Failed settings.")).has_value(); },
                              kStateWait))
            << "told: " << ToldFrom(told);
        const QString refusal = *ToldSince(told, QStringLiteral("Failed settings."));
        EXPECT_NE(refusal.trimmed(), QStringLiteral("Failed settings.")) << "no reason given: " << ToldFrom(told);
        EXPECT_TRUE(refusal.contains(QStringLiteral("The NVR is not connected"))) << refusal.toStdString();
        const QString settings =
            f.write == 2628 ? QStringLiteral("\"Network settings\"") : QStringLiteral("\"Storage settings\"");
        EXPECT_TRUE(refusal.contains(settings)) << "names the settings: " << refusal.toStdString();
        EXPECT_TRUE(setup.IsSlotMarked(f.slot)) << "the edit is kept";
    });
}

INSTANTIATE_TEST_SUITE_P(Pages, HuntFlowsOnFields, ::testing::Range<std::size_t>(0, 3),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(PageFields()[info.param].name);
                         });
INSTANTIATE_TEST_SUITE_P(Pages, HuntFlowsRefusedFields, ::testing::Range<std::size_t>(0, 2),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(PageFields()[info.param].name);
                         });

// The recorder's owner removes Disk 2, or adds a Disk 3 (the recorder tells
// nobody), while the storage page shows the two disks it read; the operator
// changes the delete-old days only. The storage configuration goes onto the
// recorder's disks as they are then: Disk 2 is not put back, Disk 3 is
// written, if at all, as the recorder holds it.
enum class OwnersDisks { Disk2Removed, Disk3Added };
class HuntFlowsDisks : public HuntFlows, public ::testing::WithParamInterface<OwnersDisks> {};

TEST_P(HuntFlowsDisks, TheStorageDaysGoOntoTheOwnersDisks)
{
    const bool removed = GetParam() == OwnersDisks::Disk2Removed;
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        const PageField& days = PageFields()[1];
        QLineEdit* field = ShowField(setup, days);
        ASSERT_NE(field, nullptr);
        QFile reply(RepliesFolder() + QStringLiteral("/2642.xml"));
        ASSERT_TRUE(reply.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(reply.readAll());
        reply.close();
        const qsizetype from = text.indexOf(QStringLiteral("<disk>"), text.indexOf(QStringLiteral("<disk>")) + 1);
        const qsizetype to = text.indexOf(QStringLiteral("</disk>"), from) + 7;
        ASSERT_TRUE(text.mid(from, to - from).contains(QStringLiteral("<name>Disk 2</name>")));
        if (removed) {
            text.remove(from, to - from);
        } else {
            QString disk3 = text.mid(from, to - from);
            disk3.replace(QStringLiteral("<name>Disk 2</name>"), QStringLiteral("<name>Disk 3</name>"));
            disk3.replace(QStringLiteral("<reserved>1024</reserved>"), QStringLiteral("<reserved>2048</reserved>"));
            text.insert(to, disk3);
        }
        apptest::WriteBytes(reply.fileName(), text.toUtf8());
        const qsizetype sends = Recorder().Count(2643);
        const std::size_t told = Operator().Messages().size();
        Type(field, QStringLiteral("45"));
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2643, sends + 1)) << "never sent; told: " << ToldFrom(told);
        const QString sent = Recorder().LastPayload(2643);
        EXPECT_TRUE(sent.contains(QStringLiteral("<delete_old_files days=\"45\""))) << sent.toStdString();
        if (removed) {
            EXPECT_FALSE(sent.contains(QStringLiteral("Disk 2"))) << "the removed disk is put back: " << sent.toStdString();
        } else if (sent.contains(QStringLiteral("Disk 3"))) {
            const QString disk3 = sent.mid(sent.indexOf(QStringLiteral("<name>Disk 3</name>")));
            EXPECT_TRUE(disk3.left(disk3.indexOf(QStringLiteral("</disk>"))).contains(QStringLiteral("<reserved>2048</reserved>")))
                << sent.toStdString();
        }
        (void)program;
    });
}

INSTANTIATE_TEST_SUITE_P(Disks, HuntFlowsDisks, ::testing::Values(OwnersDisks::Disk2Removed, OwnersDisks::Disk3Added),
                         [](const ::testing::TestParamInfo<OwnersDisks>& info) {
                             return std::string(info.param == OwnersDisks::Disk2Removed ? "Disk2Removed" : "Disk3Added");
                         });

// ---- Holidays ----------------------------------------------------------------------------------------

// Manager setup's general page: the operator adds 14 July while the program
// is refused by the recorder, and applies (refused and told; the page keeps
// the edit, applied again once the program is back). Meanwhile the other
// operator adds another day (both are on the recorder then), or the same day
// with a description (refused and told, nothing sent over it, the page keeps
// the edit).
struct HolidayCase {
    const char* name;
    QString otherDate;
    QString otherDescription;
    bool conflict;
};
class HuntFlowsHolidays : public HuntFlows, public ::testing::WithParamInterface<HolidayCase> {};

TEST_P(HuntFlowsHolidays, HolidaysAppliedWhileAwayAreBuiltWhenTheRecorderIsBack)
{
    const HolidayCase& c = GetParam();
    {
        WriteConnectedInstallation();
        const int code = RunProgram([&](Program& program) {
            ASSERT_TRUE(WaitConnected(program));
            std::unique_ptr<OtherClient> other = OtherOperator();
            EXPECT_TRUE(OperateDialog<CSetupDlg>(
                QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); },
                [&](CSetupDlg& setup) {
                    RefuseThisProgram(program);
                    AddHolidayOnTheGeneralPage(setup, QDate(2026, 7, 14));
                    const std::size_t told = Operator().Messages().size();
                    const qsizetype mine = static_cast<qsizetype>(SentByThisProgram(2646).size());
                    Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                    OtherAddsHoliday(*other, c.otherDate, c.otherDescription);
                    const bool refused = ToldSince(told, QStringLiteral("Failed settings.")).has_value();
                    TakeThisProgramAgain(program);
                    ASSERT_TRUE(WaitUntil([&] { return program.View().IsRecorderConnected(0); }, kStateWait));
                    if (refused) {
                        // Refused while away: the edit stays on the page for the next apply.
                        EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::General)) << "the edit is kept";
                        Click(Child<QAbstractButton>(&setup, CSetupDlg::IDC_APPLY));
                    }
                    if (!c.conflict) {
                        ASSERT_TRUE(WaitUntil(
                            [&] { return static_cast<qsizetype>(SentByThisProgram(2646).size()) > mine; },
                            kStateWait))
                            << "never sent; told: " << ToldFrom(told);
                        const QStringList days = HolidayDays(other->Read(2645).value_or(QString()));
                        EXPECT_TRUE(days.contains(QStringLiteral("2026.07.14 "))) << days.join(u", ").toStdString();
                        EXPECT_TRUE(days.contains(QStringLiteral("2026.05.01 Labour Day")))
                            << days.join(u", ").toStdString();
                        EXPECT_TRUE(days.contains(QStringLiteral("*.12.25 Christmas Day")))
                            << days.join(u", ").toStdString();
                        return;
                    }
                    ASSERT_TRUE(WaitUntil(
                        [&] { return ToldSince(told, QStringLiteral("changed on the NVR")).has_value(); }, kStateWait))
                        << "never told; told: " << ToldFrom(told);
                    EXPECT_EQ(static_cast<qsizetype>(SentByThisProgram(2646).size()), mine)
                        << Recorder().LastPayload(2646).toStdString();
                    EXPECT_TRUE(HolidayDays(other->Read(2645).value_or(QString()))
                                    .contains(QStringLiteral("2026.07.14 Bastille Day")));
                    EXPECT_TRUE(setup.IsSlotMarked(setupdlg::Slot::General)) << "the edit is kept";
                },
                platform::IDCANCEL));
        });
        EXPECT_EQ(code, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Days, HuntFlowsHolidays,
    ::testing::Values(HolidayCase{"AnotherDay", QStringLiteral("2026.05.01"), QStringLiteral("Labour Day"), false},
                      HolidayCase{"TheSameDay", QStringLiteral("2026.07.14"), QStringLiteral("Bastille Day"), true}),
    [](const ::testing::TestParamInfo<HolidayCase>& info) { return std::string(info.param.name); });

// The date and time a time settings command carries, or none.
std::optional<QDateTime> CarriedClock(const QString& payload)
{
    static const QRegularExpression clock(QStringLiteral(
        "<date><day>(\\d+)</day><month>(\\d+)</month><year>(\\d+)</year></date>"
        "<time><hour>(\\d+)</hour><min>(\\d+)</min><sec>(\\d+)</sec></time>"));
    const QRegularExpressionMatch m = clock.match(payload);
    if (!m.hasMatch())
        return std::nullopt;
    const QDateTime at(QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt()),
                       QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()));
    return at.isValid() ? std::optional<QDateTime>(at) : std::nullopt;
}

// ---- The PC's clock ----------------------------------------------------------------------------------

// NVR remote setup's System page: the operator ticks "Automatically
// synchronize with PC" and presses OK while the recorder is away; the page
// waits for the link, which comes back 25 s later. What carries the PC's
// clock goes as the link is back, with the PC's clock of that moment (not the
// one of the OK), and nothing carrying it waits in the queue meanwhile.
TEST_F(HuntFlows, ThePcsClockGoesAsTheRecorderIsBackNotAsTheOperatorPressedOk)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const qsizetype clocks = Recorder().Count(2692);
        const qsizetype times = Recorder().Count(2632);
        QDateTime pressed;
        bool ran = false;
        Operator().Expect<CSetupDlg>(QStringLiteral("setup"), [&](CSetupDlg& setup) {
            ran = true;
            Show(&setup);
            Click(Child<QToolButton>(&setup, kSystemGroupButton));
            auto* page = dynamic_cast<CSystemSetup*>(setup.Pages().system.get());
            EXPECT_NE(page, nullptr);
            if (!page)
                return setup.result();
            EXPECT_TRUE(WaitUntil([&] { return page->IsVersionKnown() && !page->IsBusy(); }, kStateWait));
            auto* pc = Child<QCheckBox>(page->Window(), CSystemSetup::kPcSync);
            EXPECT_NE(pc, nullptr);
            if (!pc)
                return setup.result();
            if (!pc->isChecked())
                QTest::mouseClick(pc, Qt::LeftButton, {}, QPoint(pc->height() / 2, pc->height() / 2));
            EXPECT_TRUE(pc->isChecked());
            EXPECT_TRUE(Recorder().Control("away 600"));
            EXPECT_TRUE(WaitUntil([&] { return !program.View().IsRecorderConnected(1); }, kStateWait));
            pressed = QDateTime::currentDateTime();
            Click(Child<QAbstractButton>(&setup, platform::IDOK));
            // The outage goes on for 25 s (a wait for the time, not an assertion).
            EXPECT_TRUE(WaitUntil([&] { return pressed.secsTo(QDateTime::currentDateTime()) >= 25; }, kStateWait));
            for (const PendingCommand& waiting : program.View().NetworkManager()->PendingCommands())
                EXPECT_NE(waiting.code, 2692) << "a command carrying the PC's clock waits for the recorder";
            EXPECT_TRUE(Recorder().Control("away 0"));
            EXPECT_TRUE(WaitUntil([&] { return !setup.isVisible() || !page->IsBusy(); }, kStateWait + kStateWait));
            EXPECT_TRUE(WaitUntil([&] { return !setup.isVisible(); }, kStateWait)) << "told: " << ToldFrom(0);
            return setup.result();
        });
        program.Choose(cmd::kNvrRemoteSetup);
        Operator().Withdraw(QStringLiteral("setup"));
        ASSERT_TRUE(ran);
        ASSERT_TRUE(Settled(program));
        // The page's time settings carry the PC's clock. The sync the client's
        // options ask for when a recorder comes back may go too, once the page
        // turned it on before the return was handled (a busy machine): with
        // the PC's clock of then as well.
        const std::vector<LoggedCommand> syncs = Recorder().Commands(2692);
        EXPECT_LE(static_cast<qsizetype>(syncs.size()), clocks + 1);
        for (std::size_t i = static_cast<std::size_t>(clocks); i < syncs.size(); ++i) {
            const std::optional<QDateTime> synced = CarriedClock(syncs[i].text);
            ASSERT_TRUE(synced) << syncs[i].text.toStdString();
            EXPECT_GE(pressed.secsTo(*synced), 20) << "a sync with the PC's clock of the OK: "
                                                   << syncs[i].text.toStdString();
        }
        ASSERT_EQ(Recorder().Count(2632), times + 1) << "one time settings command";
        const std::optional<QDateTime> carried = CarriedClock(Recorder().LastPayload(2632));
        ASSERT_TRUE(carried) << Recorder().LastPayload(2632).toStdString();
        EXPECT_GE(pressed.secsTo(*carried), 20) << "the PC's clock of the OK, 25 s before the send: "
                                                << Recorder().LastPayload(2632).toStdString() << " pressed at "
                                                << pressed.toString(Qt::ISODate).toStdString();
    });
    EXPECT_EQ(code, 1);
}

// ---- MPEG-TS destinations ---------------------------------------------------------------------------

// The network page's streaming dialog: the operator renames the first
// destination "Desk" and applies while the recorder refuses the program; the
// other operator adds a destination "Lobby" meanwhile. When the program is
// back, the servers configuration carries "Desk" onto the recorder's list as
// it is then: "Lobby" and "Video wall" stay. When the recorder does not give
// its destinations as the program is back, nothing carries them: the
// operator is told "Failed settings." and why, and the edit is kept.
enum class DestinationsRead { Answered, Fails };
class HuntFlowsDestinations : public HuntFlows, public ::testing::WithParamInterface<DestinationsRead> {};

TEST_P(HuntFlowsDestinations, ADestinationRenamedWhileAwayGoesOntoTheOtherOperatorsListWhenBack)
{
    const bool fails = GetParam() == DestinationsRead::Fails;
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        std::unique_ptr<OtherClient> other = OtherOperator();
        QAbstractButton* configure = ShowStreaming(setup);
        ASSERT_NE(configure, nullptr);
        RefuseThisProgram(program);
        RenameFirstDestination(Operator(), configure, QStringLiteral("Desk"));
        ASSERT_TRUE(setup.IsSlotMarked(setupdlg::Slot::Network));
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        const std::optional<QString> destinations = other->Read(2668);
        ASSERT_TRUE(destinations);
        QString added = *destinations;
        added.replace(QStringLiteral("</mpeg_ts_receiver_list>"),
                      QStringLiteral("<ts_receiver id=\"3\"><name>Lobby</name><address>192.168.10.41</address>"
                                     "<port>5008</port></ts_receiver></mpeg_ts_receiver_list>"));
        ASSERT_TRUE(other->Write(2609, QStringLiteral("<srv_config><apply_mask>256</apply_mask>%1</srv_config>")
                                           .arg(added.mid(added.indexOf(QStringLiteral("<mpeg_ts_receiver_list"))))));
        const qsizetype mine = static_cast<qsizetype>(SentByThisProgram(2609).size());
        if (fails) {
            ASSERT_TRUE(Recorder().Control("status 2668 1"));
            const std::size_t beforeBack = Operator().Messages().size();
            TakeThisProgramAgain(program);
            EXPECT_TRUE(WaitUntil([&] { return ToldSince(beforeBack, QStringLiteral("Failed settings.")).has_value(); },
                                  kStateWait + kStateWait))
                << "told: " << ToldFrom(beforeBack);
            for (const LoggedCommand& sent : SentByThisProgram(2609))
                EXPECT_FALSE(sent.text.contains(QStringLiteral("<mpeg_ts_receiver_list"))) << sent.text.toStdString();
            EXPECT_TRUE(WaitUntil([&] { return setup.IsSlotMarked(setupdlg::Slot::Network); }, kQuickWait))
                << "the edit is kept";
            ASSERT_TRUE(Recorder().Control("status 2668 0"));
            return;
        }
        TakeThisProgramAgain(program);
        ASSERT_TRUE(WaitUntil([&] { return static_cast<qsizetype>(SentByThisProgram(2609).size()) > mine; },
                              kStateWait + kStateWait))
            << "never sent; told: " << ToldFrom(told);
        ASSERT_TRUE(Settled(program));
        const std::optional<QString> now = other->Read(2668);
        ASSERT_TRUE(now);
        // What this program sent of the servers configuration since it was back.
        auto sentSince = [&] {
            std::string out;
            const std::vector<LoggedCommand> configurations = SentByThisProgram(2609);
            for (std::size_t i = static_cast<std::size_t>(mine); i < configurations.size(); ++i)
                out += "\n  " + configurations[i].text.left(160).toStdString() + " ... " +
                       (configurations[i].text.contains(QStringLiteral("<mpeg_ts_receiver_list"))
                            ? configurations[i].text.mid(configurations[i].text.indexOf(QStringLiteral("<mpeg_ts_receiver_list")), 400).toStdString()
                            : std::string("(no destinations)"));
            return out + "\ntold: " + ToldFrom(told);
        };
        for (const char* name : {"Desk", "Video wall", "Lobby"})
            EXPECT_TRUE(now->contains(QStringLiteral("<name>%1</name>").arg(QLatin1String(name))))
                << name << ": " << now->toStdString() << "\nsent:" << sentSince();
        EXPECT_FALSE(now->contains(QStringLiteral("<name>Control room</name>"))) << now->toStdString();
        ASSERT_TRUE(Settled(program));
    });
}

INSTANTIATE_TEST_SUITE_P(Read, HuntFlowsDestinations,
                         ::testing::Values(DestinationsRead::Answered, DestinationsRead::Fails),
                         [](const ::testing::TestParamInfo<DestinationsRead>& info) {
                             return std::string(info.param == DestinationsRead::Fails ? "Fails" : "Answered");
                         });

// ---- The recording page --------------------------------------------------------------------------------

// The recording page of the open remote setup.
CRecorgSetup* RecordingPage(CSetupDlg& setup)
{
    Click(Child<QToolButton>(&setup, kRecordGroupButton));
    ShowTab(setup, 1);
    return dynamic_cast<CRecorgSetup*>(setup.Pages().recordSetup.get());
}

// The operator enters a value into a cell of a camera's row.
void EditCell(CRecorgSetup& page, int row, int column, int value)
{
    ASSERT_TRUE(page.Grid()->Grid().SetCurrentRow(row));
    page.Grid()->SetValue(row, column, platform::Variant(value));
    page.OnModified(CRecorgSetup::IDC_GRID, column, platform::Variant(value));
}

// In NVR remote setup's recording page the operator edits the Front door's
// I-frame to 40 while the recorder is away, and applies: the servers
// configuration waits for the recorder.
void ApplyFrontDoorIFrameWhileAway(OperatorPrompts& prompts, RecorderProcess& recorder, const Program& program)
{
    bool ran = false;
    prompts.Expect<CSetupDlg>(QStringLiteral("remote setup"), [&](CSetupDlg& setup) {
        ran = true;
        Show(&setup);
        CRecorgSetup* page = RecordingPage(setup);
        EXPECT_NE(page, nullptr);
        EXPECT_TRUE(recorder.Control("away 600"));
        EXPECT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        if (page) {
            EditCell(*page, kFrontDoorRow, recgrid::kIFrame, 40);
            Apply(setup);
        }
        Click(Child<QAbstractButton>(&setup, platform::IDCANCEL));
        return setup.result();
    });
    program.Choose(cmd::kNvrRemoteSetup);
    prompts.Withdraw(QStringLiteral("remote setup"));
    EXPECT_TRUE(ran) << "NVR remote setup opened";
}

// The recorder is away; the operator edits the Front door's I-frame and
// applies, then the Yard's frame rate and applies again: one servers
// configuration waits. Meanwhile the recorder's owner changes the Lobby's
// I-frame. When the recorder is back, the one configuration carries both of
// the operator's edits onto the Lobby as the recorder holds it.
TEST_F(HuntFlows, TwoEditsAppliedWhileAwayBothGoOntoTheOwnersChangeWhenBack)
{
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CRecorgSetup* page = RecordingPage(setup);
        ASSERT_NE(page, nullptr);
        const qsizetype sends = Recorder().Count(2609);
        ASSERT_TRUE(Recorder().Control("away 600"));
        ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        EditCell(*page, kFrontDoorRow, recgrid::kIFrame, 40);
        Apply(setup);
        EditCell(*page, kYardRow, recgrid::kFrameRate, 9);
        const QString yardRate = QStringLiteral("<framerate>%1</framerate>")
                                     .arg(page->CameraOfRow(kYardRow)->GetFrameRate(1, 0), 0, 'f', 1);
        ASSERT_NE(yardRate, QStringLiteral("<framerate>15.0</framerate>"));
        Apply(setup);
        EditCameras([](QString& text) {
            const qsizetype lobby = text.indexOf(QStringLiteral("<name>Lobby</name>"));
            const qsizetype at = text.indexOf(QStringLiteral("<iframe>25</iframe>"), lobby);
            ASSERT_GT(at, lobby);
            text.replace(at, 19, QStringLiteral("<iframe>33</iframe>"));
        });
        ASSERT_TRUE(Recorder().Control("away 0"));
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1, kStateWait + kStateWait));
        ASSERT_TRUE(Settled(program));
        EXPECT_EQ(Recorder().Count(2609), sends + 1) << "one configuration went out";
        const QString sent = Recorder().LastPayload(2609);
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Front door")).contains(QStringLiteral("<iframe>40</iframe>")))
            << "the first edit: " << ConfiguredCamera(sent, QStringLiteral("Front door")).toStdString();
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Yard")).contains(yardRate))
            << "the second edit, " << yardRate.toStdString() << ": "
            << ConfiguredCamera(sent, QStringLiteral("Yard")).left(800).toStdString();
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Lobby")).contains(QStringLiteral("<iframe>33</iframe>")))
            << "the owner's change: " << ConfiguredCamera(sent, QStringLiteral("Lobby")).toStdString();
    });
}

// The recorder tells nobody of its owner's change of the Yard's frame rate
// (from 15 to 12) while the recording page shows 15; the operator sets it to
// 9 and applies. Nothing goes over the owner's change: told, naming the
// camera, and the page keeps the edit.
TEST_F(HuntFlows, AnUntoldChangeOfTheFieldTheOperatorEditedRefusesTheServersConfiguration)
{
    InRemoteSetup([&](Program&, CSetupDlg& setup) {
        CRecorgSetup* page = RecordingPage(setup);
        ASSERT_NE(page, nullptr);
        ASSERT_EQ(page->CameraOfRow(kYardRow)->GetFrameRate(1, 0), 15.0);
        const auto edited = [&](const QString& payload) {
            return !ConfiguredCamera(payload, QStringLiteral("Yard"))
                        .contains(QStringLiteral("<framerate>12.0</framerate>"));
        };
        EditCameras([](QString& text) {
            const qsizetype yard = text.indexOf(QStringLiteral("<name>Yard</name>"));
            const qsizetype at = text.indexOf(QStringLiteral("<framerate>15.0</framerate>"), yard);
            ASSERT_GT(at, yard);
            text.replace(at, 27, QStringLiteral("<framerate>12.0</framerate>"));
        });
        const qsizetype sends = Recorder().Count(2609);
        const std::size_t told = Operator().Messages().size();
        EditCell(*page, kYardRow, recgrid::kFrameRate, 9);
        Apply(setup);
        ASSERT_TRUE(WaitUntil([&] { return Operator().Messages().size() > told || Recorder().Count(2609) > sends; },
                              kStateWait));
        const std::vector<LoggedCommand> configurations = Recorder().Commands(2609);
        for (std::size_t i = static_cast<std::size_t>(sends); i < configurations.size(); ++i)
            EXPECT_FALSE(edited(configurations[i].text))
                << "sent over the owner's change: " << configurations[i].text.left(800).toStdString();
        EXPECT_TRUE(ToldSince(told, QStringLiteral("Yard"))) << "told: " << ToldFrom(told);
        EXPECT_TRUE(WaitUntil([&] { return setup.IsSlotMarked(setupdlg::Slot::RecordSetup); }, kQuickWait))
            << "the edit is kept";
    });
}

// One apply of the record group while the recorder refuses the program: the
// Front door's I-frame (which waits for the recorder) with another setting
// of the group that goes at once or not at all (the "send only modified"
// option, or the storage page's days). Nothing of it is lost: once the
// program is back, what waited goes by itself and what was refused is still
// on its page for the next apply; the recorder ends with all of it.
enum class AlongWithTheCameras { SendOnlyModified, StorageDays };
class HuntFlowsRecordGroup : public HuntFlows, public ::testing::WithParamInterface<AlongWithTheCameras> {};

TEST_P(HuntFlowsRecordGroup, AnApplyOfTheRecordGroupWhileAwayLosesNothing)
{
    const bool option = GetParam() == AlongWithTheCameras::SendOnlyModified;
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        std::unique_ptr<OtherClient> other = OtherOperator();
        CRecorgSetup* page = RecordingPage(setup);
        ASSERT_NE(page, nullptr);
        auto* onlyModified = Child<QCheckBox>(page->Page().Window(), CRecorgSetup::IDC_SEND_MODIFIED_ONLY);
        ASSERT_NE(onlyModified, nullptr);
        const bool wanted = !onlyModified->isChecked();
        EditCell(*page, kFrontDoorRow, recgrid::kIFrame, 40);
        if (option) {
            Click(onlyModified);
        } else {
            ShowTab(setup, 0);
            auto* days = Child<QLineEdit>(setup.Pages().storage->Page().Window(), CStorageSetup::kDays);
            ASSERT_NE(days, nullptr);
            ASSERT_TRUE(WaitUntil([&] { return days->text() == QStringLiteral("30"); }, kStateWait));
            Type(days, QStringLiteral("45"));
        }
        const setupdlg::Slot other_slot = option ? setupdlg::Slot::RecordSetup : setupdlg::Slot::Storage;
        RefuseThisProgram(program);
        const std::size_t told = Operator().Messages().size();
        Apply(setup);
        TakeThisProgramAgain(program);
        ASSERT_TRUE(WaitUntil([&] { return program.View().IsRecorderConnected(0) && program.View().IsRecorderConnected(1); },
                              kStateWait));
        ASSERT_TRUE(Settled(program));
        if (setup.IsSlotMarked(setupdlg::Slot::RecordSetup) || setup.IsSlotMarked(other_slot))
            Apply(setup);
        ASSERT_TRUE(Settled(program));
        const QString cameras = other->Read(2608).value_or(QString());
        EXPECT_TRUE(ConfiguredCamera(cameras, QStringLiteral("Front door")).contains(QStringLiteral("<iframe>40</iframe>")))
            << "the I-frame edit is lost; told: " << ToldFrom(told);
        if (option) {
            EXPECT_EQ(other->Read(2624).value_or(QString()),
                      QStringLiteral("<send_only_modified><record_value>%1</record_value></send_only_modified>")
                          .arg(wanted ? 1 : 0))
                << "the option is lost; told: " << ToldFrom(told);
        } else {
            EXPECT_TRUE(other->Read(2642).value_or(QString()).contains(QStringLiteral("<delete_old_files days=\"45\"")))
                << "the days are lost; told: " << ToldFrom(told);
        }
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup));
        EXPECT_FALSE(setup.IsSlotMarked(other_slot));
    });
}

INSTANTIATE_TEST_SUITE_P(Along, HuntFlowsRecordGroup,
                         ::testing::Values(AlongWithTheCameras::SendOnlyModified, AlongWithTheCameras::StorageDays),
                         [](const ::testing::TestParamInfo<AlongWithTheCameras>& info) {
                             return std::string(info.param == AlongWithTheCameras::SendOnlyModified ? "SendOnlyModified"
                                                                                                   : "StorageDays");
                         });

// The recorder's owner changes one member of the Front door (the recorder
// tells nobody), while the operator's recording page edits the Front door's
// I-frame. Another member of the same camera is no conflict: the servers
// configuration carries the operator's I-frame with the owner's change.
struct OwnerChange {
    const char* name;
    QString from;  // the Front door's member as the reply holds it
    QString to;
    QString camera;  // the camera's name afterwards
    QString kept;    // what the camera sent carries of the change
};
class HuntFlowsCameraMembers : public HuntFlows, public ::testing::WithParamInterface<OwnerChange> {};

TEST_P(HuntFlowsCameraMembers, AnOwnersChangeOfAnotherMemberOfTheEditedCameraStays)
{
    const OwnerChange& c = GetParam();
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CRecorgSetup* page = RecordingPage(setup);
        ASSERT_NE(page, nullptr);
        EditCameras([&](QString& text) {
            const qsizetype door = text.indexOf(QStringLiteral("<server id=\"1\""));
            const qsizetype at = text.indexOf(c.from, door);
            ASSERT_GT(at, door);
            ASSERT_LT(at, text.indexOf(QStringLiteral("</server>"), door));
            text.replace(at, c.from.size(), c.to);
        });
        const qsizetype sends = Recorder().Count(2609);
        const std::size_t told = Operator().Messages().size();
        EditCell(*page, kFrontDoorRow, recgrid::kIFrame, 40);
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1)) << "never sent; told: " << ToldFrom(told);
        const QString door = ConfiguredCamera(Recorder().LastPayload(2609), c.camera);
        ASSERT_FALSE(door.isEmpty()) << Recorder().LastPayload(2609).left(600).toStdString();
        EXPECT_TRUE(door.contains(QStringLiteral("<iframe>40</iframe>"))) << door.left(1200).toStdString();
        EXPECT_TRUE(door.contains(c.kept)) << "the owner's change is undone: " << door.left(1200).toStdString();
        EXPECT_FALSE(door.contains(c.from)) << "the value read before: " << door.left(1200).toStdString();
        EXPECT_FALSE(setup.IsSlotMarked(setupdlg::Slot::RecordSetup));
        (void)program;
    });
}

INSTANTIATE_TEST_SUITE_P(
    Members, HuntFlowsCameraMembers,
    ::testing::Values(
        OwnerChange{"Name", QStringLiteral("<name>Front door</name>"), QStringLiteral("<name>Front entrance</name>"),
                    QStringLiteral("Front entrance"), QStringLiteral("<name>Front entrance</name>")},
        OwnerChange{"UserInfo", QStringLiteral("<user_info2></user_info2>"),
                    QStringLiteral("<user_info2>Night shift</user_info2>"), QStringLiteral("Front door"),
                    QStringLiteral("<user_info2>Night shift</user_info2>")},
        OwnerChange{"Users", QStringLiteral("<users><user name=\"admin\"/><user name=\"operator\"/></users>"),
                    QStringLiteral("<users><user name=\"admin\"/><user name=\"operator\"/><user name=\"guest\"/></users>"),
                    QStringLiteral("Front door"), QStringLiteral("<user name=\"guest\"/>")},
        OwnerChange{"Password", QStringLiteral("<pass>cam-secret</pass>"), QStringLiteral("<pass>new-secret</pass>"),
                    QStringLiteral("Front door"), QStringLiteral("<pass>new-secret</pass>")},
        OwnerChange{"Bitrate", QStringLiteral("<bitrate>4096</bitrate>"), QStringLiteral("<bitrate>2048</bitrate>"),
                    QStringLiteral("Front door"), QStringLiteral("<bitrate>2048</bitrate>")},
        OwnerChange{"Ptz", QStringLiteral("<ptz>0</ptz>"), QStringLiteral("<ptz>1</ptz>"), QStringLiteral("Front door"),
                    QStringLiteral("<ptz>1</ptz>")}),
    [](const ::testing::TestParamInfo<OwnerChange>& info) { return std::string(info.param.name); });

// The recorder's owner adds a camera "Garage", or removes the Yard (the
// recorder tells nobody), while the operator's recording page edits the
// Front door's I-frame. The servers configuration goes onto the recorder's
// cameras as they are then: the Garage stays, the Yard is not put back.
enum class OwnersList { CameraAdded, CameraRemoved };
class HuntFlowsCameraList : public HuntFlows, public ::testing::WithParamInterface<OwnersList> {};

TEST_P(HuntFlowsCameraList, TheOwnersCameraListStaysUnderTheOperatorsEdit)
{
    const bool added = GetParam() == OwnersList::CameraAdded;
    InRemoteSetup([&](Program& program, CSetupDlg& setup) {
        CRecorgSetup* page = RecordingPage(setup);
        ASSERT_NE(page, nullptr);
        if (added) {
            EditCameras([](QString& text) {
                const qsizetype from = text.indexOf(QStringLiteral("<server id=\"4\""));
                const qsizetype to = text.indexOf(QStringLiteral("</server>"), from) + 9;
                QString garage = text.mid(from, to - from);
                garage.replace(QStringLiteral("<server id=\"4\""), QStringLiteral("<server id=\"5\""));
                garage.replace(QStringLiteral("<name>Loading bay</name>"), QStringLiteral("<name>Garage</name>"));
                garage.replace(QStringLiteral("rtsp://192.168.10.30:554/"), QStringLiteral("rtsp://192.168.10.31:554/"));
                text.insert(to, garage);
            });
        } else {
            RemoveYard();
        }
        const qsizetype sends = Recorder().Count(2609);
        const std::size_t told = Operator().Messages().size();
        EditCell(*page, kFrontDoorRow, recgrid::kIFrame, 40);
        Apply(setup);
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1)) << "never sent; told: " << ToldFrom(told);
        const QString sent = Recorder().LastPayload(2609);
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Front door")).contains(QStringLiteral("<iframe>40</iframe>")));
        if (added) {
            EXPECT_FALSE(ConfiguredCamera(sent, QStringLiteral("Garage")).isEmpty())
                << "the owner's camera is dropped: " << sent.left(300).toStdString();
        } else {
            EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Yard")).isEmpty())
                << "the camera the owner removed is put back";
        }
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Loading bay")).contains(QStringLiteral("<iframe>20</iframe>")));
        (void)program;
    });
}

INSTANTIATE_TEST_SUITE_P(List, HuntFlowsCameraList,
                         ::testing::Values(OwnersList::CameraAdded, OwnersList::CameraRemoved),
                         [](const ::testing::TestParamInfo<OwnersList>& info) {
                             return std::string(info.param == OwnersList::CameraAdded ? "CameraAdded" : "CameraRemoved");
                         });

// ---- Nothing edited ---------------------------------------------------------------------------------

// The writes of the recorder's values, by code.
const std::vector<int>& WriteCodes()
{
    static const std::vector<int> codes{2609, 2628, 2643, 2617, 2632, 2692, 2646, 2664, 2666, 2653, 2688};
    return codes;
}

// The operator opens NVR remote setup and Manager setup, looks at every page
// of every group, and leaves each with OK; then the recorder is away for a
// moment and comes back. Nothing was edited: nothing is written to the
// recorder.
TEST_F(HuntFlows, PagesLookedAtAndLeftWithOkWriteNothing)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Settled(program));
        std::map<int, qsizetype> before;
        for (int write : WriteCodes())
            before[write] = Recorder().Count(write);
        auto lookAtEveryPage = [&](CSetupDlg& setup) {
            for (int group : {setuppages::kRecorderSystem, setuppages::kCameras, setuppages::kRecording,
                              setuppages::kNetwork, setuppages::kDisplay, setuppages::kAudio,
                              setuppages::kSerialPorts, setuppages::kGeneral, setuppages::kVideoAnalytics,
                              setuppages::kSearchPlayback}) {
                if (!setup.ShowGroup(group))
                    continue;
                auto* tabs = Child<QTabBar>(&setup, CSetupDlg::IDC_TABS);
                for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
                    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(tab).center());
                    QTest::qWait(200);  // the page shows and reads what it shows
                }
            }
            if (setup.Pages().system) {
                EXPECT_TRUE(WaitUntil([&] { return !setup.Pages().system->IsBusy(); }, kStateWait));
            }
            QStringList marked;
            for (int slot = 0; slot < static_cast<int>(setupdlg::Slot::Search) + 1; ++slot)
                if (setup.IsSlotMarked(static_cast<setupdlg::Slot>(slot)))
                    marked << QString::number(slot);
            EXPECT_TRUE(marked.isEmpty()) << "pages marked changed: " << marked.join(u", ").toStdString();
        };
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("remote setup"), [&] { program.Choose(cmd::kNvrRemoteSetup); }, lookAtEveryPage,
            platform::IDOK));
        EXPECT_TRUE(OperateDialog<CSetupDlg>(
            QStringLiteral("manager setup"), [&] { program.Choose(cmd::kManagerSetup); }, lookAtEveryPage,
            platform::IDOK));
        const qsizetype storage = Recorder().Count(2642);
        const qsizetype statuses = StatusesShown().size();
        ASSERT_TRUE(Recorder().Control("away 2"));
        // The outage lasts 2 s: it is looked for among the statuses shown, not on the bar.
        ASSERT_TRUE(WaitUntil([&] { return StatusesShown().mid(statuses).contains(kUnreachable); }, kStateWait))
            << StatusesShown().mid(statuses).join(u" | ").toStdString();
        ASSERT_TRUE(Settled(program));
        // The program reads the storage state at every connection, after what it queued.
        ASSERT_TRUE(Recorder().WaitForCommands(2642, storage + 1));
        for (int write : WriteCodes())
            EXPECT_EQ(Recorder().Count(write), before[write])
                << write << ": " << Recorder().LastPayload(write).left(400).toStdString();
    });
    EXPECT_EQ(code, 1);
}

// ---- Another recorder --------------------------------------------------------------------------------

// The recorder is away when the operator applies an I-frame edit of the
// Front door: the servers configuration waits for it. The operator then
// deletes the recorder in NVR registration and registers another one (other
// port) in the same OK. Expected: nothing waiting for the first recorder goes
// to the second.
TEST_F(HuntFlows, WhatWaitsForADeletedRecorderDoesNotGoToTheOneRegisteredInItsPlace)
{
    RecorderProcess second;
    ASSERT_TRUE(StartAnotherRecorder(second, QStringLiteral("second")));
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ApplyFrontDoorIFrameWhileAway(Operator(), Recorder(), program);
        bool waits = false;
        for (const PendingCommand& waiting : program.View().NetworkManager()->PendingCommands())
            waits = waits || waiting.code == 2609;
        ASSERT_TRUE(waits) << "the servers configuration waits for the recorder";
        const qsizetype configured = ConfiguredCount();
        const std::size_t told = Operator().Messages().size();
        MoveInRegistration(program, second.Port(), RegistrationChange::RegisterAgain);
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected to the second recorder";
        // The program reads the storage state at every connection, after what it queued.
        ASSERT_TRUE(second.WaitForCommands(2642, 1));
        ASSERT_TRUE(WaitUntil([&] { return program.View().NetworkManager()->PendingCommands().empty() ||
                                           second.Count(2609) > 0; }, kStateWait));
        EXPECT_EQ(second.Count(2609), 0) << "the first recorder's edit went to the second: "
                                         << second.LastPayload(2609).toStdString();
        // The edit that will never reach its recorder is not dropped unseen.
        EXPECT_TRUE(WaitUntil([&] { return ToldSince(told, QStringLiteral("not sent")).has_value(); }, kQuickWait))
            << "told: " << ToldFrom(told);
    });
    EXPECT_EQ(code, 1);
}

// Two registered recorders. The first is away when the operator applies an
// I-frame edit of its Front door (it waits for that recorder); the operator
// then connects to the second in NVR registration, and later back to the
// first, which is up again. Nothing of the first's edit goes to the second;
// the first gets it (built onto its cameras then), or the operator is told
// that it was not sent: it is never dropped unseen.
TEST_F(HuntFlows, AnEditWaitingForOneRecorderDoesNotGoToTheOtherOneConnectedMeanwhile)
{
    RecorderProcess second;
    ASSERT_TRUE(StartAnotherRecorder(second, QStringLiteral("second")));
    WriteConnectedInstallation();
    QByteArray server = apptest::ReadBytes(ServerFilePath());
    server.replace("</xmldata>",
                   QStringLiteral("  <nvr_server><nvr_name>Second</nvr_name><nvr_ip>127.0.0.1</nvr_ip>"
                                  "<nvr_port>%1</nvr_port><nvr_login>admin</nvr_login><nvr_password>6083"
                                  "</nvr_password><nvr_chid>%2</nvr_chid></nvr_server>\n</xmldata>")
                       .arg(second.Port())
                       .arg(NvrUidText(ComputeNvrUid(QStringLiteral("127.0.0.1"), second.Port())))
                       .toUtf8());
    apptest::WriteBytes(ServerFilePath(), server);
    // In NVR registration the operator connects to the recorder at that port.
    auto connectTo = [&](const Program& program, int port) {
        InRegistration(program, 2, [&](PropertySheet&, QTreeWidget* list) {
            for (int i = 0; i < 2; ++i) {
                QTreeWidgetItem* row = list->topLevelItem(i);
                row->setCheckState(0, row->text(2) == QString::number(port) ? Qt::Checked : Qt::Unchecked);
            }
        });
    };
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        const qsizetype sends = Recorder().Count(2609);
        ApplyFrontDoorIFrameWhileAway(Operator(), Recorder(), program);
        const std::size_t told = Operator().Messages().size();
        qsizetype configured = ConfiguredCount();
        connectTo(program, second.Port());
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected to the second recorder";
        ASSERT_TRUE(second.WaitForCommands(2642, 1));
        ASSERT_TRUE(Settled(program));
        EXPECT_EQ(second.Count(2609), 0) << "the first recorder's edit went to the second: "
                                         << second.LastPayload(2609).left(300).toStdString();

        ASSERT_TRUE(Recorder().Control("away 0"));
        configured = ConfiguredCount();
        connectTo(program, Recorder().Port());
        ASSERT_TRUE(WaitConnected(program, configured)) << "connected to the first recorder again";
        ASSERT_TRUE(Settled(program));
        const bool sent = Recorder().Count(2609) > sends &&
                          ConfiguredCamera(Recorder().LastPayload(2609), QStringLiteral("Front door"))
                              .contains(QStringLiteral("<iframe>40</iframe>"));
        EXPECT_TRUE(sent || ToldSince(told, QStringLiteral("not sent")).has_value())
            << "the edit was dropped unseen; told: " << ToldFrom(told);
        std::cout << "[ switch   ] the first recorder got the edit: " << sent << "; told: " << ToldFrom(told)
                  << std::endl;
        EXPECT_EQ(second.Count(2609), 0);
    });
    EXPECT_EQ(code, 1);
}

// The live control reports an MPEG-TS destination for the Front door (a
// hosted control's request), with the recorder up or away. Meanwhile the
// recorder's owner changes the Front door's bit rate and the Lobby's I-frame
// (the recorder tells nobody). The servers configuration the request calls
// for goes onto the recorder's cameras as they are when it goes out: the
// destination with both of the owner's changes.
enum class WhenTheControlAsks { RecorderUp, RecorderAway };
class HuntFlowsControl : public HuntFlows, public ::testing::WithParamInterface<WhenTheControlAsks> {};

TEST_P(HuntFlowsControl, ALiveControlsDestinationGoesOntoTheOwnersCameras)
{
    const bool away = GetParam() == WhenTheControlAsks::RecorderAway;
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        ASSERT_TRUE(Settled(program));
        const auto live = program.Live();
        ASSERT_TRUE(live);
        const qsizetype sends = Recorder().Count(2609);
        if (away) {
            ASSERT_TRUE(Recorder().Control("away 600"));
            ASSERT_TRUE(program.WaitForStatus(kUnreachable)) << program.Status().toStdString();
        }
        EditCameras([](QString& text) {
            const qsizetype door = text.indexOf(QStringLiteral("<server id=\"1\""));
            text.replace(text.indexOf(QStringLiteral("<bitrate>4096</bitrate>"), door), 23,
                         QStringLiteral("<bitrate>2048</bitrate>"));
            const qsizetype lobby = text.indexOf(QStringLiteral("<name>Lobby</name>"));
            text.replace(text.indexOf(QStringLiteral("<iframe>25</iframe>"), lobby), 19,
                         QStringLiteral("<iframe>33</iframe>"));
        });
        const std::size_t told = Operator().Messages().size();
        const platform::FireResult asked = live->Raise(
            DISPID_LIVE_CONTROL_SETTINGS,
            {platform::Variant(QStringLiteral("<list><server addr=\"192.168.10.21:2220:1\" dest=\"2\"/></list>")),
             platform::Variant(9)});
        EXPECT_EQ(asked.sinks, 1);
        if (away) {
            ASSERT_TRUE(Recorder().Control("away 0"));
        }
        ASSERT_TRUE(Recorder().WaitForCommands(2609, sends + 1, kStateWait + kStateWait))
            << "never sent; told: " << ToldFrom(told);
        ASSERT_TRUE(Settled(program));
        const QString sent = Recorder().LastPayload(2609);
        const QString door = ConfiguredCamera(sent, QStringLiteral("Front door"));
        EXPECT_TRUE(door.contains(QStringLiteral("<ts_receiver>2</ts_receiver>"))) << door.left(1500).toStdString();
        EXPECT_TRUE(door.contains(QStringLiteral("<bitrate>2048</bitrate>")))
            << "the owner's bit rate is undone: " << door.left(1500).toStdString();
        EXPECT_TRUE(ConfiguredCamera(sent, QStringLiteral("Lobby")).contains(QStringLiteral("<iframe>33</iframe>")))
            << "the owner's I-frame is undone";
    });
    EXPECT_EQ(code, 1);
}

INSTANTIATE_TEST_SUITE_P(When, HuntFlowsControl,
                         ::testing::Values(WhenTheControlAsks::RecorderUp, WhenTheControlAsks::RecorderAway),
                         [](const ::testing::TestParamInfo<WhenTheControlAsks>& info) {
                             return std::string(info.param == WhenTheControlAsks::RecorderUp ? "RecorderUp"
                                                                                              : "RecorderAway");
                         });

// Time event setup: the recorder refuses the program when the operator puts
// the Front door's second time event on "Office hours" and presses OK (the
// time events wait for the recorder). Meanwhile the other operator deletes
// "Office hours". When the program is back, nothing names the deleted
// schedule: the time events are refused and told, not sent.
TEST_F(HuntFlows, QueuedTimeEventsOnAScheduleDeletedMeanwhileAreRefusedWhenBack)
{
    WriteConnectedInstallation();
    const int code = RunProgram([&](Program& program) {
        ASSERT_TRUE(WaitConnected(program));
        std::unique_ptr<OtherClient> other = OtherOperator();
        const bool ran = OperateDialog<CVirtualEventCamAssignDlg>(
            QStringLiteral("time events"), [&] { program.Choose(cmd::kTimeEventSetup); },
            [&](CVirtualEventCamAssignDlg& dialog) {
                ASSERT_TRUE(dialog.IsLoaded());
                RefuseThisProgram(program);
                testsupport::ChooseTimeEventItem(dialog, 0, 2, QStringLiteral("Office hours"));
            },
            platform::IDOK);
        ASSERT_TRUE(ran);
        OtherDeletesSchedule(*other, QStringLiteral("1700000001"));
        const qsizetype mine = static_cast<qsizetype>(SentByThisProgram(2664).size());
        const std::size_t told = Operator().Messages().size();
        TakeThisProgramAgain(program);
        ASSERT_TRUE(WaitUntil([&] { return ToldSince(told, QStringLiteral("not sent")).has_value() ||
                                           ToldSince(told, QStringLiteral("deleted")).has_value() ||
                                           static_cast<qsizetype>(SentByThisProgram(2664).size()) > mine; },
                              kStateWait + kStateWait))
            << "told: " << ToldFrom(told);
        ASSERT_TRUE(Settled(program));
        EXPECT_EQ(static_cast<qsizetype>(SentByThisProgram(2664).size()), mine)
            << "sent naming the deleted schedule: " << Recorder().LastPayload(2664).toStdString();
        EXPECT_FALSE(other->Read(2665).value_or(QString()).contains(QStringLiteral("schedule=\"1700000001\"")));
        EXPECT_TRUE(ToldSince(told, QStringLiteral("Office hours"))) << "told: " << ToldFrom(told);
    });
    EXPECT_EQ(code, 1);
}

}  // namespace
}  // namespace hunt
}  // namespace flows
