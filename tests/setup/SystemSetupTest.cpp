// The system page offscreen against the recorder simulator on 127.0.0.1:
// what a refresh shows, what an edit marks, the documents apply and
// "Synchronize now" send, reboot, and the firmware upload with the restart it
// waits for.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>

#include "PageTestSupport.h"
#include "ViewTestSupport.h"
#include "link/NetworkMngr.h"
#include "platform/Messages.h"
#include "platform/Prompt.h"
#include "common/XmlHelpers.h"
#include "setup/SystemRules.h"
#include "setup/SystemSetup.h"
#include "support/RecorderReplies.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"

namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

const char* kVersionText = "Enc: V1.102D-013 16ch 2026";
const char* kSystemSetupTimeInfo =
    "<time_info><DST>0</DST><NTP><sync>1</sync><server>ntp.example</server></NTP>"
    "<date><day>7</day><month>3</month><year>2026</year></date><time><hour>9</hour><min>5</min><sec>4</sec></time>"
    "<time_zone><GMT>+01:00</GMT><Region>Berlin</Region><zones>"
    "<zone><offset>+00:00</offset><name>London</name><dst>0</dst></zone>"
    "<zone><offset>+01:00</offset><name>Berlin</name><dst>0</dst></zone>"
    "<zone><offset>+02:00</offset><name>Athens</name><dst>1</dst></zone>"
    "</zones></time_zone></time_info>";

// Records whether the page holds its container locked.
class BusySite : public pagetest::RecordingSite {
public:
    void SetPageBusy(PropertyPage&, bool on) override
    {
        busy = on;
        log.push_back(on ? "busy" : "idle");
    }
    bool busy = false;
};

// The manager's notify window: its connection messages are not looked at.
class QuietWindow : public platform::MessageTarget {
public:
    LRESULT HandleMessage(UINT, WPARAM, LPARAM) override { return 0; }
};

SystemPageTimings Quick()
{
    SystemPageTimings t;
    t.readTimeoutS = 3;
    t.setTimeTimeoutS = 3;
    t.rebootTimeoutS = 3;
    t.uploadTimeoutS = 10;
    t.linkPoll = 20ms;
    t.refreshDelay = 20ms;
    t.answerRetry = 20ms;
    t.dropPoll = 20ms;
    t.dropPollsAfterFailedSend = 5;
    t.dropPollsAfterSend = 5;
    t.restartChecks = 5;
    t.restartCheck = 20ms;
    t.comeBackPoll = 10ms;
    t.comeBackPolls = 1000;
    t.settle = 10ms;
    t.versionTries = 3;
    t.versionRetry = 20ms;
    return t;
}

class SystemPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        Reply(2672, kVersionText);
        Reply(2631, kSystemSetupTimeInfo);
        std::string error;
        sim = viewtest::StartRecorder(dir.path(), QStringLiteral("commands.log"), &error);
        ASSERT_TRUE(sim) << error;
        manager = std::make_unique<CNetworkMngr>(&window, nullptr, viewtest::FastOptions());
        ASSERT_GT(manager->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                     QStringLiteral("pw")),
                  0);
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());

        page = std::make_unique<CSystemSetup>();
        page->SetContext(nullptr, manager.get(), 1);
        CClientSettings settings;
        page->SetSystemContext(QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)), settings);
        page->SetChannelCount(&channels);
        page->SetTimings(Quick());
        page->SetCommandRoute([this](UINT command) -> std::optional<LRESULT> {
            commands.push_back(command);
            return 0;
        });
        parent.resize(800, 700);
        page->Create(site, &parent);
        page->ShowWindow(true);
    }
    void TearDown() override
    {
        page.reset();
        manager.reset();
        sim.reset();
        platform::SetPromptService(std::move(previousPrompt));
    }

    void Reply(int code, const QByteArray& text)
    {
        QFile f(dir.filePath(QStringLiteral("%1.xml").arg(code)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QStringList Logged(int code) const
    {
        return testsupport::LoggedCommands(dir.filePath(QStringLiteral("commands.log")), code);
    }
    // The text a logged message command carried.
    static QString Sent(const QString& line) { return line.section(QStringLiteral(" text="), 1); }
    // The time settings the tests apply: Athens chosen, PC synchronisation,
    // 10:11:12 on the day read, with this NTP server (as sent).
    static QString AthensAtTen(const QString& server)
    {
        return QStringLiteral("<time_settings><time_zone><GMT>+02:00</GMT><Region>Athens</Region></time_zone><DST>1"
                              "</DST><NTP><sync>0</sync><server>%1</server></NTP><date><day>7</day><month>3"
                              "</month><year>2026</year></date><time><hour>10</hour><min>11</min><sec>12</sec>"
                              "</time><tz_change>1</tz_change></time_settings>")
            .arg(server);
    }
    // What a time settings document says, in one order (the write keeps the
    // order of the recorder's time information it was built on).
    static QString SettingsOf(const QString& text)
    {
        systemrules::TimeInformation info;
        if (!systemrules::ParseTimeInformation(text, &info))
            return QStringLiteral("(not a document) ") + text;
        XmlDocument document;
        LoadXmlString(text, &document);
        QString zoneChanged;
        GetNodeTextByXPath(document, u"/*/tz_change", &zoneChanged);
        return QStringLiteral("zone %1 %2, DST %3, NTP %4 %5, %6-%7-%8 %9:%10:%11, zone changed %12%13")
            .arg(info.gmt, info.region)
            .arg(info.dst.value_or(-1))
            .arg(info.ntpSync.value_or(-1))
            .arg(info.ntpServer.value_or(QStringLiteral("(none)")))
            .arg(info.year)
            .arg(info.month)
            .arg(info.day)
            .arg(info.hour)
            .arg(info.minute)
            .arg(info.second)
            .arg(zoneChanged, info.zones.empty() ? QString() : QStringLiteral(", with the recorder's zones"));
    }
    bool Idle() { return WaitUntil([&] { return !page->IsBusy(); }, 30s); }
    // Refreshes and waits for the result.
    void Refreshed()
    {
        page->Refresh();
        ASSERT_TRUE(page->IsBusy());
        ASSERT_TRUE(Idle());
    }
    int ShownStarting(const QString& start) const
    {
        int n = 0;
        for (const auto& m : prompt->Messages())
            n += m.text.startsWith(start) ? 1 : 0;
        return n;
    }
    int Shown(const QString& text) const
    {
        int n = 0;
        for (const auto& m : prompt->Messages())
            n += m.text == text ? 1 : 0;
        return n;
    }
    template <class T>
    T* Find(int id) const
    {
        return page->Window()->findChild<T*>(QString::number(id));
    }
    QLabel* StatusLabel(int id) const { return Find<QLabel>(id); }

    QTemporaryDir dir;
    std::unique_ptr<tools::RecorderSim> sim;
    QuietWindow window;
    std::unique_ptr<CNetworkMngr> manager;
    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
    std::atomic<int> channels{9};
    BusySite site;
    QWidget parent;
    std::unique_ptr<CSystemSetup> page;
    std::vector<UINT> commands;
};

TEST_F(SystemPageTest, RefreshShowsTheRecorderAndSetsTheChannelCount)
{
    EXPECT_FALSE(page->IsVersionKnown());
    EXPECT_FALSE(page->Window()->findChild<QLabel*>(QString::fromLatin1(CSystemSetup::kNoVersionName))->isHidden());
    Refreshed();
    EXPECT_TRUE(page->IsVersionKnown());
    EXPECT_EQ(Find<QLabel>(CSystemSetup::kVersion)->text(), QString::fromUtf8(kVersionText));
    EXPECT_EQ(channels.load(), 16);
    auto* zone = Find<QComboBox>(CSystemSetup::kTimeZone);
    ASSERT_EQ(zone->count(), 3);
    EXPECT_EQ(zone->itemText(2), QStringLiteral("(GMT +02:00) Athens"));
    EXPECT_EQ(zone->currentIndex(), 1);  // the region "Berlin"
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kNtpSync)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(CSystemSetup::kPcSync)->isChecked());
    EXPECT_EQ(Find<QLineEdit>(CSystemSetup::kNtpServer)->text(), QStringLiteral("ntp.example"));
    EXPECT_TRUE(Find<QLineEdit>(CSystemSetup::kNtpServer)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kSyncNow)->isEnabled());
    EXPECT_EQ(Find<QDateTimeEdit>(CSystemSetup::kCurrentDate)->date(), QDate(2026, 3, 7));
    EXPECT_EQ(Find<QDateTimeEdit>(CSystemSetup::kStartDate)->date(), QDate(2026, 3, 1));
    // The clock runs on from what was read.
    const QTime read = QTime(9, 5, 4);
    EXPECT_TRUE(WaitUntil([&] { return Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->time() > read; }, 20s));
    // Nothing was changed by the reading, and the container was locked meanwhile.
    EXPECT_EQ(site.log, (std::vector<std::string>{"busy", "idle"}));
}

TEST_F(SystemPageTest, AHolidaysReplyCountsAsNoVersion)
{
    Reply(2672, "<holidays/>");
    Refreshed();
    EXPECT_TRUE(Find<QLabel>(CSystemSetup::kVersion)->text().isEmpty()) << "no version was read";
    EXPECT_EQ(channels.load(), 9);
    EXPECT_TRUE(page->IsVersionKnown());  // the time information was still read
    EXPECT_EQ(Find<QComboBox>(CSystemSetup::kTimeZone)->count(), 3);
    // After a version was read, the label keeps it.
    Reply(2672, kVersionText);
    Refreshed();
    Reply(2672, "<holidays/>");
    Refreshed();
    EXPECT_EQ(Find<QLabel>(CSystemSetup::kVersion)->text(), QString::fromUtf8(kVersionText));
}

TEST_F(SystemPageTest, NothingShowsAsTheRecordersUntilItWasRead)
{
    // What the page shows of the recorder: the version text, the four time
    // pickers and the time zone (nothing, where nothing was read).
    auto shown = [&] {
        QStringList texts;
        auto* version = Find<QLabel>(CSystemSetup::kVersion);
        texts << (version->isVisibleTo(page->Window()) ? version->text() : QString());
        for (int id : {CSystemSetup::kStartDate, CSystemSetup::kStartTime, CSystemSetup::kCurrentDate,
                       CSystemSetup::kCurrentTime})
            texts << Find<QDateTimeEdit>(id)->text().trimmed();
        texts << Find<QComboBox>(CSystemSetup::kTimeZone)->currentText();
        return texts;
    };
    const QStringList nothing(6);
    auto* notice = page->Window()->findChild<QLabel*>(QString::fromLatin1(CSystemSetup::kNoVersionName));

    // Before the first read.
    EXPECT_EQ(shown(), nothing) << shown().join(u'|').toStdString();
    EXPECT_TRUE(notice->isVisibleTo(page->Window()));
    EXPECT_FALSE(Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->isEnabled()) << "no clock to set";

    struct Case {
        const char* name;
        int failing;  // the code the recorder refuses; 0: it does not answer at all
    };
    const Case cases[] = {{"version refused", 2672}, {"time refused", 2631}, {"silent", 0}};
    for (const Case& c : cases) {
        // Read first, so that a failed refresh has something to take away.
        Refreshed();
        ASSERT_TRUE(page->IsVersionKnown()) << c.name;
        EXPECT_EQ(shown()[0], QString::fromUtf8(kVersionText)) << c.name;
        EXPECT_EQ(shown()[3], QStringLiteral("2026-03-07")) << c.name;
        EXPECT_TRUE(Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->isEnabled()) << c.name;
        if (c.failing)
            sim->SetReplyStatus(static_cast<std::uint32_t>(c.failing), 5);
        else
            sim->SetAnswering(false);
        Refreshed();
        EXPECT_FALSE(page->IsVersionKnown()) << c.name;
        EXPECT_EQ(shown(), nothing) << c.name << ": " << shown().join(u'|').toStdString();
        EXPECT_TRUE(notice->isVisibleTo(page->Window())) << c.name;
        EXPECT_FALSE(Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->isEnabled()) << c.name;
        if (c.failing)
            sim->SetReplyStatus(static_cast<std::uint32_t>(c.failing), 0);
        else
            sim->SetAnswering(true);
    }
}

TEST_F(SystemPageTest, AFailedRefreshDisablesTheActionsAndMarksNothing)
{
    struct Case {
        int failing;
        const char* message;
    };
    const Case cases[] = {
        {2672, "Failed to get FW version from nvrs. System busy!!\nPlease try to click system tab again a little "
               "rater."},
        {2631, "Failed to get Time Information from nvrs. System busy!!\nPlease try to click system again a little "
               "rater."},
    };
    for (const Case& c : cases) {
        sim->SetReplyStatus(static_cast<std::uint32_t>(c.failing), 5);
        Refreshed();
        EXPECT_EQ(Shown(QString::fromUtf8(c.message)), 1) << c.failing;
        EXPECT_FALSE(page->IsVersionKnown());
        EXPECT_TRUE(Find<QLabel>(CSystemSetup::kVersion)->isHidden());
        for (int id : {CSystemSetup::kBrowse, CSystemSetup::kUpgrade, CSystemSetup::kSyncNow, CSystemSetup::kReboot})
            EXPECT_FALSE(Find<QPushButton>(id)->isEnabled()) << id;
        sim->SetReplyStatus(static_cast<std::uint32_t>(c.failing), 0);
    }
    // An edit now is not a change that could be applied.
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kPcSync), Qt::LeftButton);
    EXPECT_FALSE(page->IsModified());
    EXPECT_EQ(std::count(site.log.begin(), site.log.end(), "changed"), 0);
    // The time information that is no XML fails the same way.
    Reply(2631, "<time_info><date>");
    Refreshed();
    EXPECT_FALSE(page->IsVersionKnown());
}

TEST_F(SystemPageTest, ApplySendsTheTimeSettingsAndTellsTheView)
{
    Refreshed();
    auto* zone = Find<QComboBox>(CSystemSetup::kTimeZone);
    zone->setCurrentIndex(2);
    emit zone->activated(2);
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kDaylight)->isChecked());  // Athens keeps summer time
    EXPECT_TRUE(page->IsModified());
    auto* time = Find<QDateTimeEdit>(CSystemSetup::kCurrentTime);
    time->setTime(QTime(10, 11, 12));  // stops the clock
    Find<QLineEdit>(CSystemSetup::kNtpServer)->setText(QStringLiteral("a<b"));
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kPcSync), Qt::LeftButton);
    EXPECT_FALSE(Find<QCheckBox>(CSystemSetup::kNtpSync)->isChecked());

    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 1);
    ASSERT_EQ(Logged(2632).size(), 1);
    EXPECT_EQ(SettingsOf(Sent(Logged(2632).front())), SettingsOf(AthensAtTen(QStringLiteral("a&lt;b"))));
    EXPECT_FALSE(page->IsModified());
    EXPECT_FALSE(page->IsZoneChanged());
    EXPECT_EQ(commands, std::vector<UINT>{CSystemSetup::kApplyCommand});
    // The page reads the recorder again afterwards (after the read the
    // settings were built on).
    EXPECT_TRUE(WaitUntil([&] { return Logged(2631).size() == 3 && !page->IsBusy(); }, 10s));
    // Without a zone choice the next apply sends tz_change 0.
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kDaylight), Qt::LeftButton);  // disabled: no change
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kNtpSync), Qt::LeftButton);
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2632).size() == 2; }, 10s));
    EXPECT_TRUE(Sent(Logged(2632).back()).contains(QStringLiteral("<tz_change>0</tz_change>")));
    ASSERT_TRUE(Idle());
}

TEST_F(SystemPageTest, ASlowReadShowsNoFailureAndStartsNothingUntilItFailed)
{
    SystemPageTimings t = Quick();
    t.readTimeoutS = 1;
    page->SetTimings(t);
    auto* notice = page->Window()->findChild<QLabel*>(QString::fromLatin1(CSystemSetup::kNoVersionName));
    ASSERT_NE(notice, nullptr);
    const int starters[] = {CSystemSetup::kBrowse, CSystemSetup::kUpgrade, CSystemSetup::kSyncNow,
                            CSystemSetup::kReboot, CSystemSetup::kFactoryInit};
    const QString failure =
        QStringLiteral("Failed to get FW version from nvrs. System busy!!\nPlease try to click system tab again a "
                       "little rater.");
    struct Case {
        const char* name;
        bool readBefore;  // a read succeeded before the slow one
    };
    const Case cases[] = {{"first read", false}, {"read again", true}};
    for (const Case& c : cases) {
        if (c.readBefore)
            Refreshed();
        const int shownBefore = Shown(failure);
        sim->SetAnswering(false);
        page->Refresh();
        ASSERT_TRUE(page->IsBusy()) << c.name;
        // While the recorder has not answered: nothing failed, nothing starts.
        EXPECT_FALSE(notice->isVisibleTo(page->Window())) << c.name;
        for (int id : starters)
            EXPECT_FALSE(Find<QPushButton>(id)->isEnabled()) << c.name << " " << id;
        for (int id : {CSystemSetup::kTimeZone, CSystemSetup::kPcSync, CSystemSetup::kNtpSync})
            EXPECT_FALSE(Find<QWidget>(id)->isEnabled()) << c.name << " " << id;
        EXPECT_EQ(Shown(failure), shownBefore) << c.name;
        ASSERT_TRUE(Idle()) << c.name;
        // Once the read failed: the failure shows, and what needs the recorder stays off.
        EXPECT_TRUE(notice->isVisibleTo(page->Window())) << c.name;
        EXPECT_EQ(notice->text(),
                  QStringLiteral("Failed to get version. Try to clieck system tab again a little rater."));
        EXPECT_EQ(Shown(failure), shownBefore + 1) << c.name;
        for (int id : {CSystemSetup::kBrowse, CSystemSetup::kUpgrade, CSystemSetup::kSyncNow, CSystemSetup::kReboot})
            EXPECT_FALSE(Find<QPushButton>(id)->isEnabled()) << c.name << " " << id;
        EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kFactoryInit)->isEnabled()) << c.name;
        EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kPcSync)->isEnabled()) << c.name;
        sim->SetAnswering(true);
    }
    // Read again: everything is offered.
    Refreshed();
    EXPECT_FALSE(notice->isVisibleTo(page->Window()));
    for (int id : starters)
        EXPECT_TRUE(Find<QPushButton>(id)->isEnabled()) << id;
}

TEST_F(SystemPageTest, ARefreshKeepsTheChangesNotYetApplied)
{
    Refreshed();
    auto* zone = Find<QComboBox>(CSystemSetup::kTimeZone);
    zone->setCurrentIndex(2);
    emit zone->activated(2);  // Athens, with summer time
    auto* server = Find<QLineEdit>(CSystemSetup::kNtpServer);
    server->clear();
    QTest::keyClicks(server, QStringLiteral("my.ntp"));
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kPcSync), Qt::LeftButton);
    Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->setTime(QTime(10, 11, 12));
    ASSERT_TRUE(page->IsModified());

    // The recorder is read again (the operator clicked the tab): the changes stay.
    Refreshed();
    EXPECT_TRUE(page->IsVersionKnown());
    EXPECT_TRUE(page->IsModified());
    ASSERT_EQ(zone->count(), 3);
    EXPECT_EQ(zone->currentText(), QStringLiteral("(GMT +02:00) Athens"));
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kDaylight)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kPcSync)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(CSystemSetup::kNtpSync)->isChecked());
    EXPECT_FALSE(server->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kSyncNow)->isEnabled());
    EXPECT_EQ(server->text(), QStringLiteral("my.ntp"));
    QTest::qWait(700);  // the clock does not run over a time set by hand
    EXPECT_EQ(Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->time(), QTime(10, 11, 12));

    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2632).size(), 1);
    EXPECT_EQ(SettingsOf(Sent(Logged(2632).front())), SettingsOf(AthensAtTen(QStringLiteral("my.ntp"))));
    EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 1);
    // Applied: the next read shows what the recorder holds: the zone and
    // server it took, and its own clock, not the time set by hand (two reads
    // and the one the settings were built on before).
    ASSERT_TRUE(WaitUntil([&] { return Logged(2631).size() == 4 && !page->IsBusy(); }, 10s));
    EXPECT_EQ(zone->currentText(), QStringLiteral("(GMT +02:00) Athens"));
    EXPECT_EQ(server->text(), QStringLiteral("my.ntp"));
    const QTime shown = Find<QDateTimeEdit>(CSystemSetup::kCurrentTime)->time();
    EXPECT_GE(shown, QTime(9, 5, 4));
    EXPECT_LT(shown, QTime(10, 11, 12));
}

// An NTP server typed alone is a change of the page: it is applied, onto the
// recorder's other time settings as they are then.
TEST_F(SystemPageTest, AnNtpServerTypedAloneIsApplied)
{
    Refreshed();
    auto* server = Find<QLineEdit>(CSystemSetup::kNtpServer);
    ASSERT_TRUE(server->isEnabled());
    server->selectAll();
    QTest::keyClicks(server, QStringLiteral("my.ntp"));
    ASSERT_TRUE(page->IsModified()) << "the page is changed";
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2632).size(), 1);
    const QString sent = Sent(Logged(2632).front());
    EXPECT_TRUE(sent.contains(QStringLiteral("<NTP><sync>1</sync><server>my.ntp</server></NTP>"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<Region>Berlin</Region>"))) << sent.toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<tz_change>0</tz_change>"))) << sent.toStdString();
    EXPECT_EQ(commands, std::vector<UINT>{CSystemSetup::kApplyCommand});
}

TEST_F(SystemPageTest, AnApplyThatCannotStartIsRefusedAndStoresNothing)
{
    Refreshed();
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kPcSync), Qt::LeftButton);
    ASSERT_TRUE(page->IsModified());
    struct Case {
        const char* name;
        std::function<void()> before;  // brings the page into the state
    };
    const Case cases[] = {
        {"reading", [&] {
             sim->SetAnswering(false);
             page->Refresh();
             ASSERT_TRUE(page->IsBusy());
         }},
        {"read failed", [&] {
             ASSERT_TRUE(Idle());
             ASSERT_FALSE(page->IsVersionKnown());
         }},
    };
    SystemPageTimings t = Quick();
    t.readTimeoutS = 1;
    page->SetTimings(t);
    for (const Case& c : cases) {
        c.before();
        const std::size_t logged = site.log.size();
        EXPECT_EQ(page->Apply(), PSNRET_INVALID_NOCHANGEPAGE) << c.name;
        EXPECT_TRUE(page->IsModified()) << c.name;
        EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 0) << c.name << ": nothing stored";
        EXPECT_EQ(site.log.size(), logged) << c.name << ": nothing locked or told";
        EXPECT_TRUE(commands.empty()) << c.name;
        EXPECT_FALSE(Find<QProgressBar>(CSystemSetup::kTimeProgress)->value() > 0) << c.name;
    }
    sim->SetAnswering(true);
    // Read again, the change (kept over both reads) applies.
    Refreshed();
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kPcSync)->isChecked());
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Logged(2632).size(), 1);
    EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 1);
    EXPECT_EQ(commands, std::vector<UINT>{CSystemSetup::kApplyCommand});
}

// The time settings do not reach the recorder (it refuses them, or the link
// does not come back within the wait): the operator is told, nothing reaches
// the view, and the change stays marked (also over a read) until an apply
// the recorder takes.
TEST_F(SystemPageTest, AnApplyThatDoesNotGoThroughIsToldAndItsChangeStays)
{
    SystemPageTimings t = Quick();
    t.sendWaitPoll = 20ms;
    t.sendWaitPolls = 10;
    page->SetTimings(t);
    struct Case {
        const char* name;
        std::function<void()> fail, mend;
        int sent;  // time settings the recorder got meanwhile
        QString why;  // what the operator is told after "Failed settings."
    };
    const Case cases[] = {
        {"refused", [&] { sim->SetReplyStatus(2632, 1); }, [&] { sim->SetReplyStatus(2632, 0); }, 1,
         QStringLiteral("The NVR did not confirm the settings")},
        {"no link", [&] { manager->Disconnect(); },
         [&] {
             ASSERT_GT(manager->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                          QStringLiteral("pw")),
                       0);
         },
         0, QStringLiteral("The NVR is not connected")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recorder holds its own settings again, not those the last case sent.
        ASSERT_TRUE(sim->Execute("forget").starts_with("ok forget"));
        Refreshed();
        auto* pc = Find<QCheckBox>(CSystemSetup::kPcSync);
        if (!pc->isChecked())
            QTest::mouseClick(pc, Qt::LeftButton);
        ASSERT_TRUE(page->IsModified());
        c.fail();
        const qsizetype before = Logged(2632).size();
        const int toldBefore = ShownStarting(QStringLiteral("Failed settings.\n\n") + c.why);
        site.log.clear();
        commands.clear();
        EXPECT_EQ(page->Apply(), PSNRET_NOERROR);  // it goes on the worker
        ASSERT_TRUE(Idle());
        EXPECT_EQ(Logged(2632).size(), before + c.sent);
        EXPECT_EQ(ShownStarting(QStringLiteral("Failed settings.\n\n") + c.why), toldBefore + 1);
        EXPECT_TRUE(page->IsModified());
        EXPECT_EQ(site.log, (std::vector<std::string>{"busy", "changed", "idle"}))
            << "the container shows the page changed before it is free again";
        EXPECT_TRUE(commands.empty()) << "the view takes nothing";
        EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 0);
        EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kReboot)->isEnabled());
        c.mend();
        // Read again, the change stays; the next apply the recorder takes sends it.
        Refreshed();
        EXPECT_TRUE(pc->isChecked());
        EXPECT_TRUE(page->IsModified());
        const qsizetype reads = Logged(2631).size();
        EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
        ASSERT_TRUE(Idle());
        ASSERT_EQ(Logged(2632).size(), before + c.sent + 1);
        EXPECT_TRUE(Sent(Logged(2632).back()).contains(QStringLiteral("<NTP><sync>0</sync>")));
        EXPECT_EQ(ShownStarting(QStringLiteral("Failed settings.\n\n") + c.why), toldBefore + 1);
        EXPECT_FALSE(page->IsModified());
        EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 1);
        EXPECT_EQ(commands, std::vector<UINT>{CSystemSetup::kApplyCommand});
        // The page reads the recorder again after the apply, before the next case.
        ASSERT_TRUE(WaitUntil([&] { return Logged(2631).size() > reads && !page->IsBusy(); }, 10s));
        CClientSettings settings;
        page->SetSystemContext(QDateTime(QDate(2026, 3, 1), QTime(8, 0, 0)), settings);
    }
}

// The operator leaves the time settings' wait for the link: they stay, the
// page marked, nothing told or sent; the page is idle at once, its starters
// offered again, and nothing of the operation left reaches it later.
TEST_F(SystemPageTest, TheOperatorLeavesTheWaitForTheLink)
{
    Refreshed();
    auto* pc = Find<QCheckBox>(CSystemSetup::kPcSync);
    if (!pc->isChecked())
        QTest::mouseClick(pc, Qt::LeftButton);
    ASSERT_TRUE(page->IsModified());
    EXPECT_FALSE(page->CanCancelWait()) << "nothing to leave while idle";
    manager->Disconnect();
    site.log.clear();
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(page->IsBusy());
    EXPECT_TRUE(page->CanCancelWait());
    page->CancelWait();
    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(site.busy);
    EXPECT_TRUE(page->IsModified()) << "the time settings still wait";
    EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 0);
    EXPECT_TRUE(prompt->Messages().empty()) << "the operator left it: nothing to tell";
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kReboot)->isEnabled());
    EXPECT_TRUE(commands.empty());

    // Nothing the thread left reaches the page later.
    QTest::qWait(300);
    EXPECT_FALSE(page->IsBusy());
    EXPECT_TRUE(page->IsModified());
    EXPECT_TRUE(prompt->Messages().empty());
    EXPECT_TRUE(Logged(2632).isEmpty());
}

// A change made once a read failed (the boxes are offered again) is the
// operator's latest: the next good read puts it back, not the change held
// from before the failure.
TEST_F(SystemPageTest, AChangeAfterAFailedReadOutlivesTheNextRead)
{
    Refreshed();
    auto* pc = Find<QCheckBox>(CSystemSetup::kPcSync);
    auto* ntp = Find<QCheckBox>(CSystemSetup::kNtpSync);
    auto* server = Find<QLineEdit>(CSystemSetup::kNtpServer);
    QTest::mouseClick(ntp, Qt::LeftButton);  // no synchronisation at all
    ASSERT_FALSE(ntp->isChecked());
    ASSERT_TRUE(page->IsModified());
    sim->SetReplyStatus(2631, 5);
    Refreshed();
    ASSERT_FALSE(page->IsVersionKnown());
    ASSERT_TRUE(pc->isEnabled() && server->isEnabled());
    server->clear();
    QTest::keyClicks(server, QStringLiteral("late.ntp"));
    QTest::mouseClick(pc, Qt::LeftButton);  // with the PC, after all
    sim->SetReplyStatus(2631, 0);
    Refreshed();
    ASSERT_TRUE(page->IsVersionKnown());
    EXPECT_TRUE(pc->isChecked());
    EXPECT_FALSE(ntp->isChecked());
    EXPECT_EQ(server->text(), QStringLiteral("late.ntp"));
    EXPECT_TRUE(page->IsModified());
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2632).size(), 1);
    EXPECT_TRUE(Sent(Logged(2632).front()).contains(QStringLiteral("<NTP><sync>0</sync><server>late.ntp</server>")))
        << Sent(Logged(2632).front()).toStdString();
    EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 1);
}

TEST_F(SystemPageTest, PcSyncSettingOverridesTheRecordersNtpFlag)
{
    CClientSettings settings;
    settings.m_bSyncNvrFromPc = 1;
    page->SetSystemContext(QDateTime::currentDateTime(), settings);
    Refreshed();
    EXPECT_FALSE(Find<QCheckBox>(CSystemSetup::kNtpSync)->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kPcSync)->isChecked());
    EXPECT_FALSE(Find<QLineEdit>(CSystemSetup::kNtpServer)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kSyncNow)->isEnabled());
}

// With the PC's clock the page shows NTP unticked whatever the recorder
// holds (it holds it on here): unticking the PC box leaves both unticked, and
// that is what goes: the recorder's NTP synchronisation off, applied twice
// in a row as the operator changes his mind back and forth.
TEST_F(SystemPageTest, WithThePcsClockTheNtpBoxShownIsWhatGoes)
{
    CClientSettings settings;
    settings.m_bSyncNvrFromPc = 1;
    page->SetSystemContext(QDateTime::currentDateTime(), settings);
    Refreshed();
    auto* pc = Find<QCheckBox>(CSystemSetup::kPcSync);
    auto* ntp = Find<QCheckBox>(CSystemSetup::kNtpSync);
    ASSERT_TRUE(pc->isChecked());
    ASSERT_FALSE(ntp->isChecked());
    QTest::mouseClick(pc, Qt::LeftButton);
    ASSERT_FALSE(pc->isChecked());
    ASSERT_FALSE(ntp->isChecked());
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2632).size(), 1) << "what the operator sees goes";
    EXPECT_TRUE(SettingsOf(Sent(Logged(2632).front())).contains(QStringLiteral("NTP 0 ntp.example")))
        << Sent(Logged(2632).front()).toStdString();
    EXPECT_EQ(page->GetSettings().m_bSyncNvrFromPc, 0);
    ASSERT_TRUE(WaitUntil([&] { return Logged(2631).size() >= 2 && !page->IsBusy(); }, 10s));
    EXPECT_FALSE(ntp->isChecked()) << "read again: the recorder holds NTP off";
    // Ticked again on NTP: that goes too, never refused.
    QTest::mouseClick(ntp, Qt::LeftButton);
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2632).size(), 2);
    EXPECT_TRUE(SettingsOf(Sent(Logged(2632).back())).contains(QStringLiteral("NTP 1 ntp.example")));
    EXPECT_EQ(ShownStarting(QStringLiteral("These time settings changed")), 0);
}

TEST_F(SystemPageTest, SynchronizeNowSendsThePcTimeOrTheNtpRequest)
{
    Refreshed();
    // NTP, with an empty server.
    Find<QLineEdit>(CSystemSetup::kNtpServer)->setText(QString());
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kSyncNow), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2632).size(), 1);
    EXPECT_EQ(Sent(Logged(2632).front()),
              QStringLiteral("<time_settings><NTP><sync_now>1</sync_now><server></server></NTP></time_settings>"));
    // It stays disabled until the next refresh.
    EXPECT_FALSE(Find<QPushButton>(CSystemSetup::kSyncNow)->isEnabled());
    Refreshed();
    // The PC's time.
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kPcSync), Qt::LeftButton);
    const QDate today = QDate::currentDate();
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kSyncNow), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2692).size(), 1);
    EXPECT_TRUE(Sent(Logged(2692).front()).startsWith(QStringLiteral("<time_settings><date><day>")));
    EXPECT_GE(Find<QDateTimeEdit>(CSystemSetup::kCurrentDate)->date(), today);
    // A refused request is reported. (The "with PC" box, ticked and not
    // applied, stays ticked over the refresh: the operator goes back to NTP.)
    Refreshed();
    EXPECT_TRUE(Find<QCheckBox>(CSystemSetup::kPcSync)->isChecked());
    QTest::mouseClick(Find<QCheckBox>(CSystemSetup::kNtpSync), Qt::LeftButton);
    sim->SetReplyStatus(2632, 1);
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kSyncNow), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Shown(QStringLiteral("Failed to synchroize the system time to NTP time.")), 1);
}

TEST_F(SystemPageTest, RebootAsksFirstAndReportsARefusal)
{
    Refreshed();
    prompt->QueueAnswer(platform::IDNO);
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kReboot), Qt::LeftButton);
    EXPECT_FALSE(page->IsBusy());
    prompt->QueueAnswer(platform::IDYES);
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kReboot), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2678).size(), 1);
    EXPECT_EQ(Sent(Logged(2678).front()), QStringLiteral("<reboot>now</reboot>"));
    sim->SetReplyStatus(2678, 1);
    prompt->QueueAnswer(platform::IDYES);
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kReboot), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Shown(QStringLiteral("Failed to reboot command.")), 1);
    // Factory init sends the same document with its own code.
    prompt->QueueAnswer(platform::IDYES);
    QTest::mouseClick(Find<QPushButton>(CSystemSetup::kFactoryInit), Qt::LeftButton);
    ASSERT_TRUE(Idle());
    ASSERT_EQ(Logged(2694).size(), 1);
    EXPECT_EQ(Sent(Logged(2694).front()), QStringLiteral("<reboot>now</reboot>"));
}

TEST_F(SystemPageTest, WithoutTheSetupRightNothingCanBeStarted)
{
    page->DestroyWindow();
    page->SetContext(nullptr, manager.get(), 0);
    page->Create(site, &parent);
    Refreshed();
    for (int id : {CSystemSetup::kBrowse, CSystemSetup::kUpgrade, CSystemSetup::kSyncNow, CSystemSetup::kReboot,
                   CSystemSetup::kFactoryInit})
        EXPECT_FALSE(Find<QPushButton>(id)->isEnabled()) << id;
    page->OnReboot();
    page->OnFirmwareUpgrade();
    EXPECT_TRUE(prompt->Messages().empty());
    EXPECT_FALSE(page->IsBusy());
}

// ---- The firmware upload ----------------------------------------------------------------------

class FirmwareUploadTest : public SystemPageTest {
protected:
    QString Image(const QByteArray& bytes, const QString& name = QStringLiteral("fw_2.5.img"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    void Upload(const QString& path)
    {
        Find<QLineEdit>(CSystemSetup::kFirmwarePath)->setText(path);
        QTest::mouseClick(Find<QPushButton>(CSystemSetup::kUpgrade), Qt::LeftButton);
    }
    // The recorder restarts when it has the image: away for a while (much
    // longer than the page's checks that it stays away), then back.
    void RestartOnUpload()
    {
        sim->SetFirmwareRestart(1500);
        page->SetUpgradeObserver([this](const char* stage) {
            std::lock_guard lock(stagesLock);
            stages.emplace_back(stage);
        });
    }
    std::vector<std::string> Stages()
    {
        std::lock_guard lock(stagesLock);
        return stages;
    }
    std::mutex stagesLock;
    std::vector<std::string> stages;
};

TEST_F(FirmwareUploadTest, TheImageGoesOutWithItsHeaderAndTheRestartIsAwaited)
{
    Refreshed();
    SystemPageTimings t = Quick();
    t.dropPollsAfterSend = 250;  // the drop reaches the manager a little later
    page->SetTimings(t);
    RestartOnUpload();
    Reply(2672, "Enc: V1.102D-014 16ch 2027");
    Upload(Image("abcd"));
    EXPECT_TRUE(page->IsBusy());
    EXPECT_TRUE(site.busy);
    ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, 20s));
    EXPECT_EQ(Stages(), (std::vector<std::string>{"sent", "restarting", "returning", "verifying"}));
    ASSERT_EQ(Logged(2673).size(), 1);
    // 12-byte header {4, checksum of "abcd", version of fw_2.5} and the image, raw.
    EXPECT_TRUE(Logged(2673).front().contains(QStringLiteral(" 2673 16 raw=04 00 00 00 61 62 63 64 01 00 50 20 61 62 63 64")))
        << Logged(2673).front().toStdString();
    EXPECT_EQ(page->UpgradeStatus(), 4);
    EXPECT_FALSE(StatusLabel(CSystemSetup::kStatusSucceeded)->isHidden());
    EXPECT_EQ(StatusLabel(CSystemSetup::kStatusSucceeded)->text(), QStringLiteral("Succeeded."));
    EXPECT_EQ(Find<QLabel>(CSystemSetup::kVersion)->text(), QStringLiteral("Enc: V1.102D-014 16ch 2027"));
    EXPECT_EQ(Find<QProgressBar>(CSystemSetup::kFirmwareProgress)->value(), CSystemSetup::kFirmwareRange);
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kUpgrade)->isEnabled());
    EXPECT_FALSE(site.busy);
    EXPECT_TRUE(prompt->Messages().empty());
}

TEST_F(FirmwareUploadTest, ARecorderThatStaysUpHasNotTakenTheImage)
{
    Refreshed();
    Upload(Image("abc"));
    ASSERT_TRUE(WaitUntil([&] { return !page->IsBusy(); }, 20s));
    EXPECT_EQ(Shown(QStringLiteral("Fail to upgrade the firmware.")), 1);
    EXPECT_EQ(page->UpgradeStatus(), 3);
    EXPECT_EQ(StatusLabel(CSystemSetup::kStatusFailed)->text(), QStringLiteral("Failed."));
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kUpgrade)->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kReboot)->isEnabled());
}

TEST_F(FirmwareUploadTest, FilesThatCannotBeSentAreRefusedBeforeAnythingGoesOut)
{
    Refreshed();
    struct Case {
        QString path;
        QString message;
    };
    const QString big = dir.filePath(QStringLiteral("big.img"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(systemrules::kMaxFirmwareFileSize + 1));
    }
    QByteArray tagged("Basalt\0\0\0" "8\0\0" "img", 15);
    const Case cases[] = {
        {dir.filePath(QStringLiteral("missing.img")), QStringLiteral("Fail to open file.")},
        {big, QStringLiteral("File size is too big.")},
        {Image(tagged, QStringLiteral("tagged.img")),
         QStringLiteral("Version is not matched. you can only download 16 channel firmware.")},
    };
    for (const Case& c : cases) {
        Upload(c.path);
        EXPECT_FALSE(page->IsBusy());
        EXPECT_EQ(Shown(c.message), 1) << c.message.toStdString();
        EXPECT_TRUE(Find<QPushButton>(CSystemSetup::kReboot)->isEnabled());
        // "Synchronize now" waits for the next refresh.
        EXPECT_FALSE(Find<QPushButton>(CSystemSetup::kSyncNow)->isEnabled());
    }
    EXPECT_TRUE(Logged(2673).isEmpty());
}

TEST_F(FirmwareUploadTest, ClosingThePageStopsTheUploadsWaits)
{
    Refreshed();
    SystemPageTimings slow = Quick();
    slow.dropPoll = 1000ms;
    slow.dropPollsAfterSend = 100000;  // would wait a day for the recorder to go away
    page->SetTimings(slow);
    std::atomic<bool> sent{false};
    page->SetUpgradeObserver([&](const char* stage) { sent = std::string(stage) == "sent"; });
    Upload(Image("abcd"));
    ASSERT_TRUE(WaitUntil([&] { return sent.load(); }, 10s));
    // One operation at a time: the other starters do nothing meanwhile.
    const int reads = Logged(2631).size();
    page->Refresh();
    page->OnReboot();
    page->OnSyncNow();
    page->OnFirmwareUpgrade();
    EXPECT_TRUE(prompt->Messages().empty());
    EXPECT_EQ(Logged(2631).size(), reads);
    EXPECT_TRUE(site.busy);
    const auto start = std::chrono::steady_clock::now();
    page->DestroyWindow();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);  // the upload's wait would last a day
    EXPECT_FALSE(page->IsBusy());
    EXPECT_FALSE(site.busy);
}

}  // namespace
