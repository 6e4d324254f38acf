// The setup pages' applies as the view carries them out: what goes to the
// controls and to the recorder simulator on 127.0.0.1, what the view keeps and
// saves, and what a refusal or a silent recorder leaves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <chrono>
#include <thread>

#include "ViewTestSupport.h"
#include "common/HolidayRows.h"
#include "common/AccountStore.h"
#include "platform/Prompt.h"
#include "support/TestEnv.h"
#include "tools/RecorderSim.h"
#include "view/BusyIndicator.h"
#include "view/ViewMessages.h"

namespace viewtest {
namespace {

using namespace std::chrono_literals;
using testsupport::WaitUntil;

// The audio page's side of the setup dialog.
class AudioSetupDialog : public ISetupDialog {
public:
    // No schedule: the map is left as it came.
    bool GetPtzSchedule(const QString&, PtzScheduleMap*) const override { return false; }
    // Tests choose the outcome through result; on a failure the text is not written, as the caller
    // would find it with a page that cannot build its set-up.
    HRESULT BuildAudioConfigXML(QString* text) override
    {
        if (FAILED(result))
            return result;
        *text = audio;
        return S_OK;
    }
    QString audio = QStringLiteral("<audio_setup><play_mode>2</play_mode></audio_setup>");
    HRESULT result = S_OK;
};

// Sends the apply commands to a connected view and looks at the traces they leave: journal lines
// from the controls and the seams, requests logged by the simulator, the view's state and the
// saved file. The seams stand in for the setup pages, so a test sets up a page by filling a values
// struct and handing it out through a seam.
class ApplyHandlersTest : public RecorderViewTest {
protected:
    void SetUp() override
    {
        RecorderViewTest::SetUp();
        // Messages are recorded instead of waiting for an operator. The service replaced is kept
        // for TearDown, and prompt only points into the one installed here.
        previousPrompt = platform::SetPromptService(std::make_unique<platform::ScriptedPromptService>());
        prompt = static_cast<platform::ScriptedPromptService*>(&platform::Prompt());
    }
    void TearDown() override
    {
        // A test that ended early may have left the simulator silent.
        if (sim)
            sim->SetAnswering(true);
        // The base goes down while the scripted service is still in place, so a message raised on
        // the way is still caught by it. After the swap prompt must not be used.
        RecorderViewTest::TearDown();
        platform::SetPromptService(std::move(previousPrompt));
    }

    // The view as the frame starts it (with the audio page's dialog), its
    // manager connected to the simulator; the seams write into the journal.
    void StartConnected(bool withControls = true)
    {
        // The live control gives the settings document the saves start from.
        controls->live->documents[LiveXmlKind::SettingsDocument] = QStringLiteral("<xmldata/>");
        auto audioDialog = std::make_unique<AudioSetupDialog>();
        // Taken before the move, as the unique_ptr is empty afterwards; the tests change the
        // dialog's text and result through it.
        audio = audioDialog.get();
        setupDialog = std::move(audioDialog);
        Make();
        ASSERT_TRUE(view->Create(frame.get()));
        if (withControls)
            view->SetControls(controls->recordHandle, controls->liveHandle, controls->searchHandle, {});
        ASSERT_EQ(view->CreateNetworkManager(), 1);
        view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
        // A positive result only means that the attempt has begun; the wait below is for the login
        // to be through.
        ASSERT_GT(view->NetworkManager()->ConnectTo(QStringLiteral("127.0.0.1"), sim->Port(), QStringLiteral("admin"),
                                                    QStringLiteral("pw")),
                  0);
        ASSERT_TRUE(WaitUntil([&] { return view->IsRecorderConnected(0); }, 20s));
        HoldSimulatorsList();

        ViewApplySeams& seams = view->ApplySeams();
        // These two are read from the fixture at each apply, so a test can change them between
        // commands.
        seams.setupChanged = [this] { return changed; };
        seams.setupChangeMask = [this] { return mask; };
        // Works like the real flag: a rebuild clears it, so a second apply writes "rebuilt" only
        // if the test sets changed again.
        seams.clearSetupChanged = [this] {
            changed = false;
            journal.Add(QStringLiteral("rebuilt"));
        };
        seams.buildServersConfigXML = [](int m, int) { return QStringLiteral("<servers mask=\"%1\"/>").arg(m); };
        seams.getServerListXML = [] { return QStringLiteral("<server_list/>"); };
        // The journal line leaves out the last argument, so no test here looks at it.
        seams.setLiveServersXML = [this](int kind, int monitor, int flag, const std::vector<int>*) {
            journal.Add(QStringLiteral("cameras %1 %2 %3").arg(kind).arg(monitor).arg(flag));
        };
        seams.setLiveSettingsXML = [this](int monitor) {
            journal.Add(QStringLiteral("live settings %1").arg(monitor));
        };
        seams.setupCameras = [this] { return &dialogCameras; };
        AddDialogCamera();
        // Events still pending from the start are worked off and their lines dropped, so the
        // journal then holds only what the test's own commands cause.
        QCoreApplication::processEvents();
        journal.Clear();
    }
    // The dialog's list: one camera its page added.
    void AddDialogCamera()
    {
        CameraList edited;
        edited.push_back(
            std::make_unique<CCameraInfo>(u"g", u"a", u"10.0.0.1", u"2220", u"1", 0, u"TCP", u"", u""));
        dialogCameras.CopyFromList(edited, 1);
    }

    // Calls the view's message handler directly instead of posting, so the tests can look at the
    // outcome once it returns.
    LRESULT Command(UINT id) { return view->ProcessWindowMessage(WM_COMMAND, id, 0); }
    std::size_t CameraCount() const
    {
        // cameraLock guards the camera list and the holidays; the tests take it for each look at
        // them.
        std::lock_guard lock(view->State().cameraLock);
        return view->State().cameras.size();
    }
    QByteArray SavedFile(int monitor) const
    {
        QFile file(view->GetLocalXMLFilePath(monitor));
        // A file that cannot be opened reads as empty, so the checks on its content fail instead
        // of passing on nothing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QStringList Messages() const
    {
        QStringList texts;
        for (const auto& shown : prompt->Messages())
            texts << shown.text;
        return texts;
    }

    std::unique_ptr<platform::PromptService> previousPrompt;
    platform::ScriptedPromptService* prompt = nullptr;
    AudioSetupDialog* audio = nullptr;
    CCameraListHolder<CCameraInfo> dialogCameras;
    // Set at the start, so the first apply of a test rebuilds the servers configuration.
    bool changed = true;
    // Bit 0 is clear here; the user accounts test shows that setting it makes that apply leave the
    // cameras alone.
    int mask = 0x40;
};

// The old and the new list share no date, so a single date tells which of them a document came
// from.
const QString kOldHolidays = QStringLiteral("<holidays><day><date>*.12.25</date></day></holidays>");
const QString kNewHolidays = QStringLiteral("<holidays><day><date>2026.05.01</date></day>"
                                            "<day><date>*.01.01</date></day></holidays>");
// The holidays of a document, as "date description".
QStringList Days(const QString& document)
{
    // A day without a description ends in a blank, which is why the expected days below do too.
    QStringList days;
    for (const holidays::HolidayRow& row : holidays::ReadRows(document))
        days << row.date + QLatin1Char(' ') + row.description;
    return days;
}
// What the recorder holds after kNewHolidays went onto kOldHolidays: the
// pages were handed none, so they count as handed the recorder's at their
// apply, and their list replaces it.
const QStringList kNewDays{QStringLiteral("*.01.01 "), QStringLiteral("2026.05.01 ")};

// ---- Display options ----------------------------------------------------------------

TEST_F(ApplyHandlersTest, TheDisplayOptionsBecomeTheViewsAndReachTheControls)
{
    StartConnected();
    // Starts from the view's own settings, so the comparison of the whole struct fails on a field
    // that is lost as well as on one that is not taken.
    CClientSettings page = view->State().SettingsCopy();
    page.m_nAspectRatio = 1;
    page.m_nOsd[2] = 2;
    // Any value other than the current one will do: the live control hears of the buffer only when
    // it changes.
    page.m_nDisplayBuffer = page.m_nDisplayBuffer + 3;
    page.m_bstrVideoOff = QStringLiteral("/images/off.png");
    // The page is captured by reference, so changes a test makes to it later are seen by the next
    // apply.
    view->ApplySeams().displayPageSettings = [&] { return std::optional<CClientSettings>(page); };

    EXPECT_EQ(Command(viewcmd::kApplyClientSettings), 0);
    EXPECT_EQ(view->State().SettingsCopy(), page);
    // Monitor 1 gets its settings before monitor 0, and the rebuild comes last, after the controls
    // know the new options.
    EXPECT_TRUE(InOrder(journal.Lines(),
                        {QStringLiteral("live settings 1"), QStringLiteral("live settings 0"),
                         QStringLiteral("live 21 -1 25 1 0 \"\""), QStringLiteral("live 21 -1 21 2 0 \"\""),
                         QStringLiteral("live 33 7 %1").arg(page.m_nDisplayBuffer), QStringLiteral("search 10 2"),
                         QStringLiteral("rebuilt")}));
    EXPECT_TRUE(SavedFile(0).contains("<aspect_ratio>1</aspect_ratio>"));
    // This request is not waited for by the command, so the log is polled for it.
    ASSERT_TRUE(WaitUntil([&] { return Logged(2609).size() == 1; }, 20s));

    // The same buffer again: the live control is not told.
    journal.Clear();
    // The first apply cleared the changed flag and made the buffer equal to the page's, so both
    // steps drop out this time.
    EXPECT_EQ(Command(viewcmd::kApplyClientSettings), 0);
    EXPECT_TRUE(journal.Starting(QStringLiteral("live 33 ")).isEmpty());
    EXPECT_FALSE(journal.Lines().contains(QStringLiteral("rebuilt"))) << "nothing flagged: no servers configuration";

    // No page: nothing applied.
    view->ApplySeams().displayPageSettings = nullptr;
    // An empty seam means that no page is open; the command still returns 0 but does nothing.
    journal.Clear();
    EXPECT_EQ(Command(viewcmd::kApplyClientSettings), 0);
    EXPECT_TRUE(journal.Lines().isEmpty());
}

// ---- General page -------------------------------------------------------------------

TEST_F(ApplyHandlersTest, TheGeneralPageAppliesInOrderAndItsHolidaysReachTheRecorder)
{
    StartConnected();
    GeneralPageValues page;
    page.snapshotFolder = QStringLiteral("/snapshots");
    page.snapshotCompression = 70;
    page.timeFormat = 0;
    page.dateFormat = 2;
    page.language = QStringLiteral("Deutsch");
    page.timelinePeriod = 3;
    page.timelineType = 1;
    page.exclusiveMode = 1;
    page.aviBackupFolder = QStringLiteral("/avi");
    page.disableLackMessage = 1;
    page.cameraSyncPeriod = 4;
    page.noDisplayTimeDiff = 1;
    page.holidaysXml = kNewHolidays;
    // Lets the apply take the dialog's cameras; the second half of the test turns it off.
    page.camerasChanged = true;
    view->ApplySeams().generalPage = [&] { return std::optional<GeneralPageValues>(page); };
    view->ApplySeams().clearRemovedCameras = [&] { journal.Add(QStringLiteral("removed cameras cleared")); };
    // 2645 is the read of the recorder's holidays and 2646 the send. The send is built on what the
    // read returns, so the reply must be in place before the command.
    WriteReply(2645, kOldHolidays);

    EXPECT_EQ(Command(viewcmd::kApplyGeneralSettings), 0);
    // The order matters as much as the lines: the cameras are taken before the holidays go to the
    // live control, and the options follow. The rebuild is last.
    EXPECT_TRUE(InOrder(journal.Lines(),
                        {QStringLiteral("record 16 6 1"), QStringLiteral("record 9 \"<server_list/>\" 0"),
                         QStringLiteral("search 10 32"), QStringLiteral("removed cameras cleared"),
                         QStringLiteral("cameras 2 -1 1"), QStringLiteral("live 9 8 \"<holidays"),
                         QStringLiteral("record 12 5 0"), QStringLiteral("record 12 6 2"),
                         QStringLiteral("record 16 1 1"), QStringLiteral("record 16 2 3"),
                         QStringLiteral("live 11 8 1"), QStringLiteral("live settings -1"),
                         QStringLiteral("search 10 8"), QStringLiteral("rebuilt")}));
    EXPECT_EQ(journal.Starting(QStringLiteral("record 11 ")).size(), 1) << "the privileges after the cameras";
    EXPECT_EQ(CameraCount(), 1u);
    // No polling is needed, as the holiday send has been answered when the command returns. The
    // assertion also guards front() below.
    ASSERT_EQ(Logged(2646).size(), 1);
    EXPECT_TRUE(Logged(2646).front().contains(QStringLiteral("<date>2026.05.01</date>")));
    // The recorder's old day is gone: the page's list replaces the old one instead of being added
    // to it.
    EXPECT_FALSE(Logged(2646).front().contains(QStringLiteral("*.12.25")));
    {
        // The block lets go of the lock before the next command, whose handler works on the same
        // state.
        std::lock_guard lock(view->State().cameraLock);
        EXPECT_EQ(view->State().holidays.size(), 2u);
        EXPECT_EQ(Days(view->State().holidaysXml), kNewDays);
    }
    // Each value was chosen on the page above; a copy is compared so that the settings are looked
    // at in one piece.
    const CClientSettings settings = view->State().SettingsCopy();
    EXPECT_EQ(settings.m_bstrSnapshotFolder, page.snapshotFolder);
    EXPECT_EQ(settings.m_nSnapshotCompression, 70);
    EXPECT_EQ(settings.m_nTimeFormat, 0);
    EXPECT_EQ(settings.m_nDateFormat, 2);
    EXPECT_EQ(settings.m_bstrLanguage, page.language);
    EXPECT_EQ(settings.m_nTimelinePeriod, 3);
    EXPECT_EQ(settings.m_nTimelineType, 1);
    EXPECT_EQ(settings.m_bExclusiveMode, 1);
    EXPECT_EQ(settings.m_bstrAviBackupFolder, page.aviBackupFolder);
    EXPECT_EQ(settings.m_bDisableLackMsg, 1);
    EXPECT_EQ(settings.m_nCameraSyncPeriod, 4);
    EXPECT_EQ(settings.m_bNoDisplayTimeDiff, 1);
    EXPECT_TRUE(SavedFile(0).contains("<avi_backup_folder>/avi</avi_backup_folder>"));
    EXPECT_TRUE(Messages().isEmpty());

    // Camera values unchanged and no holidays held: neither the cameras nor
    // the recorder's holidays are touched.
    page.camerasChanged = false;
    // An empty text means that the page holds no holidays, not that all should be deleted: the two
    // from before must survive.
    page.holidaysXml.clear();
    journal.Clear();
    // Set again because the first apply's rebuild cleared it; without this the check for "rebuilt"
    // would fail.
    changed = true;
    EXPECT_EQ(Command(viewcmd::kApplyGeneralSettings), 0);
    EXPECT_TRUE(journal.Starting(QStringLiteral("record 9 ")).isEmpty());
    EXPECT_FALSE(journal.Lines().contains(QStringLiteral("search 10 32")));
    EXPECT_TRUE(journal.Starting(QStringLiteral("live 9 8 ")).isEmpty());
    EXPECT_TRUE(journal.Lines().contains(QStringLiteral("rebuilt")));
    // That nothing is sent cannot be waited for, so a late send gets a moment to reach the log
    // before the count is checked.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Logged(2646).size(), 1);
    std::lock_guard lock(view->State().cameraLock);
    EXPECT_EQ(view->State().holidays.size(), 2u);
}

// The general page applied again and again: each time onto what the last
// apply made, so a date added, then another, then the first described, all
// go; what the recorder holds besides stays as it holds it.
TEST_F(ApplyHandlersTest, TheGeneralPagesHolidaysAppliedAgainAndAgainAreTaken)
{
    StartConnected();
    // extra and kept are elements the page's texts never contain. Finding them in a send proves
    // that it was built on the recorder's own document.
    WriteReply(2645, QStringLiteral("<holidays><day><date>*.12.25</date><description>Christmas</description>"
                                    "<extra/></day><kept/></holidays>"));
    GeneralPageValues page;
    view->ApplySeams().generalPage = [&] { return std::optional<GeneralPageValues>(page); };
    // Each text goes one step beyond the one before: the first adds May, the second adds Unity,
    // the third keeps the dates and only turns May into Labour Day.
    const QString texts[] = {
        QStringLiteral("<holidays><day><date>*.12.25</date><description>Christmas</description></day>"
                       "<day><date>2026.05.01</date><description>May</description></day></holidays>"),
        QStringLiteral("<holidays><day><date>*.12.25</date><description>Christmas</description></day>"
                       "<day><date>2026.05.01</date><description>May</description></day>"
                       "<day><date>2026.10.03</date><description>Unity</description></day></holidays>"),
        QStringLiteral("<holidays><day><date>*.12.25</date><description>Christmas</description></day>"
                       "<day><date>2026.05.01</date><description>Labour Day</description></day>"
                       "<day><date>2026.10.03</date><description>Unity</description></day></holidays>"),
    };
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        page.holidaysXml = texts[i];
        EXPECT_EQ(Command(viewcmd::kApplyGeneralSettings), 0);
        // Exactly one send per apply, so round 0 ends with one logged, round 2 with three. It also
        // ensures that back() below has an entry.
        ASSERT_EQ(Logged(2646).size(), i + 1);
    }
    // The last send has to carry everything together: the recorder's extra elements, the date of
    // round 1 and the description of round 2.
    const QString last = Logged(2646).back();
    for (const char* part : {"<extra/>", "<kept/>", "<description>Labour Day</description>", "<date>2026.10.03</date>"})
        EXPECT_TRUE(last.contains(QString::fromUtf8(part))) << part << "\n" << last.toStdString();
    // A refused or conflicting apply would have told the operator, so silence is part of the
    // result.
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join(u"\n").toStdString();
}

// ---- Holidays and playback options -----------------------------------------------------

TEST_F(ApplyHandlersTest, ThePlaybackPageSendsTheHolidaysAndSavesItsOptions)
{
    StartConnected();
    PlaybackPageValues page;
    page.holidaysXml = kNewHolidays;
    page.bufferingTime = 3;
    page.decodeOnlyKeyframes = 1;
    page.showPlaybackTime = 0;
    page.showUnregistered = 1;
    view->ApplySeams().playbackPage = [&] { return std::optional<PlaybackPageValues>(page); };
    // Removed first, so that a file found after the command was written by it and not during the
    // start.
    QFile::remove(view->GetLocalXMLFilePath(0));
    WriteReply(2645, kOldHolidays);

    EXPECT_EQ(Command(viewcmd::kApplyHolidays), 0);
    ASSERT_EQ(Logged(2646).size(), 1);
    EXPECT_TRUE(Logged(2646).front().contains(QStringLiteral("<date>2026.05.01</date>")));
    // The live control gets the holidays before the settings, here with monitor 0 first, and the
    // search control is told at the end.
    EXPECT_TRUE(InOrder(journal.Lines(), {QStringLiteral("live 9 8 \"<holidays"),
                                          QStringLiteral("live settings 0"), QStringLiteral("live settings 1"),
                                          QStringLiteral("search 10 128")}));
    // The changed flag is set at this point, so a rebuild would have shown; this command has none.
    EXPECT_FALSE(journal.Lines().contains(QStringLiteral("rebuilt"))) << "this apply sends no servers configuration";
    const CClientSettings settings = view->State().SettingsCopy();
    EXPECT_EQ(settings.m_nBufferingTime, 3);
    EXPECT_EQ(settings.m_bDecodeOnlyKeyframes, 1);
    EXPECT_EQ(settings.m_bShowPlaybackTime, 0);
    EXPECT_EQ(settings.m_bShowUnregistered, 1);
    EXPECT_TRUE(SavedFile(0).startsWith("<")) << "saved";
    {
        std::lock_guard lock(view->State().cameraLock);
        EXPECT_EQ(Days(view->State().holidaysXml), kNewDays);
    }
    EXPECT_TRUE(Messages().isEmpty());

    // Applied again as it is: nothing to send.
    EXPECT_EQ(Command(viewcmd::kApplyHolidays), 0);
    // Gives a wrongly repeated send time to reach the log before it is counted.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Logged(2646).size(), 1);
}

// The holidays are sent only onto the recorder's read as they go: a recorder
// that refuses the send, or stays silent (the read waits its time-out),
// keeps its holidays, and so does the view; the operator is told.
TEST_F(ApplyHandlersTest, ARefusedOrUnansweredHolidaySendIsShownAndTheHolidaysKept)
{
    // Both failures leave the holidays alike but end at different points: a refusal comes after
    // the send, silence already stops at the read. The messages and the logged sends tell them
    // apart.
    struct Case {
        const char* name;
        bool answering;  // false: the recorder stays silent until the read times out
    };
    const Case cases[] = {{"refused", true}, {"silent", false}};
    StartConnected();
    // One second keeps the silent case short, yet outlasts the 700 ms after which the busy window
    // is looked for.
    view->SetApplySendTimeout(1);
    WriteReply(2645, kOldHolidays);
    // Gives the view holidays of its own, so that "kept" can be told from "never had any".
    ASSERT_EQ(view->FillHolidaysByXML(kOldHolidays), S_OK);
    PlaybackPageValues page;
    page.holidaysXml = kNewHolidays;
    view->ApplySeams().playbackPage = [&] { return std::optional<PlaybackPageValues>(page); };
    for (const Case& c : cases) {
        prompt->Clear();
        journal.Clear();
        // A new value in each round, so the check on the saved option cannot pass on what the
        // round before left.
        ++page.bufferingTime;
        // Status 1 makes the simulator refuse the send. The silent case needs no status, since no
        // send gets that far.
        sim->SetReplyStatus(2646, c.answering ? 1 : 0);
        sim->SetAnswering(c.answering);
        // What shows while the view waits.
        bool busyShown = false;
        QTimer::singleShot(700ms, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (window->objectName() == QLatin1String(CBusyIndicator::kObjectName) && window->isVisible())
                    busyShown = true;
            }
        });
        // The log runs on over both rounds, so each round counts from here: one more when refused,
        // none when silent.
        const qsizetype sent = Logged(2646).size();
        EXPECT_EQ(Command(viewcmd::kApplyHolidays), 0) << c.name;
        // Switched back on before the checks, so the silence lasts for this one command only.
        sim->SetAnswering(true);
        if (c.answering) {
            EXPECT_TRUE(WaitUntil([&] { return Logged(2646).size() == sent + 1; }, 20s)) << c.name;
            // told why, naming the settings
            ASSERT_EQ(Messages().size(), 1) << c.name;
            EXPECT_TRUE(Messages()[0].startsWith(
                QStringLiteral("Failed settings.\n\nThe NVR did not confirm the settings \"Holidays\"")))
                << Messages()[0].toStdString();
        } else {
            EXPECT_EQ(Logged(2646).size(), sent) << "nothing built without the read";
            ASSERT_EQ(Messages().size(), 1) << c.name;
            EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Failed settings.\n\nThe NVR's settings "
                                                                "\"Holidays\" could not be read")))
                << Messages()[0].toStdString();
        }
        {
            std::lock_guard lock(view->State().cameraLock);
            EXPECT_EQ(view->State().holidaysXml, kOldHolidays) << c.name;
            EXPECT_EQ(view->State().holidays.size(), 1u) << c.name;
        }
        // The live control is told of new holidays only once the recorder has taken them.
        EXPECT_TRUE(journal.Starting(QStringLiteral("live 9 8 ")).isEmpty()) << c.name;
        // The page's own options are the user's choice: kept and saved.
        EXPECT_EQ(view->State().SettingsCopy().m_nBufferingTime, page.bufferingTime) << c.name;
        EXPECT_TRUE(journal.Lines().contains(QStringLiteral("search 10 128"))) << c.name;
        if (!c.answering) {
            EXPECT_TRUE(busyShown) << "the busy window shows while the recorder is silent";
        }
        // The window must be destroyed and not just hidden, so its name may not appear among the
        // top-level windows at all.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            EXPECT_NE(window->objectName(), QLatin1String(CBusyIndicator::kObjectName)) << "gone after the wait";
        }
    }
    // Later requests are to be accepted again.
    sim->SetReplyStatus(2646, 0);
}

TEST_F(ApplyHandlersTest, SendsWaitTheirTurnAndNeedAManager)
{
    StartConnected();
    // Sends a ready text as request 2646, without a read before it, so the test decides exactly
    // what goes out and how long it may take.
    const auto send = [this](const char* text, int timeoutS) {
        return view->WriteNow(std::make_shared<FixedWrite>(2646, QString::fromUtf8(text)), timeoutS);
    };
    // A second send asked for while the first waits on a silent recorder
    // goes out only after the first has ended.
    SilenceAfterTheFilterRead();
    // Optional, so that a timer that never ran can be told from a send that failed.
    std::optional<HRESULT> inner;
    // Fires while the first send waits, since that wait handles events. The second send is
    // therefore called from inside the first.
    QTimer::singleShot(0, [&] {
        // Only when the first request is in the log may the simulator answer again; otherwise the
        // first would be answered too and could not time out.
        ASSERT_TRUE(WaitUntil([&] { return Logged(2646).size() == 1; }, 20s));
        sim->SetAnswering(true);
        inner = send("<second/>", 5);
    });
    EXPECT_EQ(send("<first/>", 1), E_FAIL) << "not answered in time";
    // The inner call is nested in the outer one's wait, so it has ended by the time the outer
    // returns and can be checked at once.
    EXPECT_EQ(inner, std::optional<HRESULT>(S_OK));
    ASSERT_TRUE(WaitUntil([&] { return Logged(2646).size() == 2; }, 20s));
    // The log keeps the order of arrival, which shows that the second did not overtake the first.
    EXPECT_TRUE(Logged(2646)[0].contains(QStringLiteral("<first/>")));
    EXPECT_TRUE(Logged(2646)[1].contains(QStringLiteral("<second/>")));

    // With the workers stopped there is nobody left to send, and the call fails instead of waiting
    // out its five seconds.
    view->StopWorkers();
    EXPECT_EQ(send("<third/>", 5), E_FAIL);
}

// ---- Serial page ------------------------------------------------------------------------

TEST_F(ApplyHandlersTest, TheSerialPageSetsTheCountersAndTheLiveControl)
{
    struct Case {
        int sendMode;
        int receiveMode;
        bool counters;
    };
    // One mode above zero is enough for the counters, whichever it is: {0, 2} turns them on. -1
    // counts as off, just like 0.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {0, 2, true}, {-1, 0, false}};
    StartConnected();
    SerialPageValues page;
    page.config = QStringLiteral("<serial_setup/>");
    view->ApplySeams().serialPage = [&] { return std::optional<SerialPageValues>(page); };
    for (const Case& c : cases) {
        page.sendMode = c.sendMode;
        page.receiveMode = c.receiveMode;
        // Planted so that an empty part afterwards proves that the apply cleared it.
        view->StatusBar()->SetText(2, QStringLiteral("old"));
        journal.Clear();
        // The rebuild of the round before cleared the flag.
        changed = true;
        EXPECT_EQ(Command(viewcmd::kApplySerialSetup), 0);
        // The timer and the text in part 2 go together: running counters show their text, stopped
        // ones leave the part empty.
        EXPECT_EQ(view->IsTimerRunning(viewtimer::kSerialCounters), c.counters) << c.sendMode << c.receiveMode;
        if (c.counters) {
            EXPECT_TRUE(view->StatusBar()->Text(2).startsWith(QStringLiteral("Serial TX"))) << c.sendMode;
        } else {
            EXPECT_TRUE(view->StatusBar()->Text(2).isEmpty()) << c.sendMode;
        }
        // Both monitors get their cameras again after the serial set-up, and before the rebuild.
        EXPECT_TRUE(InOrder(journal.Lines(),
                            {QStringLiteral("live 9 2 \"<serial_setup/>\""), QStringLiteral("cameras 0 0 1"),
                             QStringLiteral("cameras 0 1 1"), QStringLiteral("rebuilt")}));
    }
    EXPECT_EQ(CameraCount(), 1u) << "the dialog's cameras with their serial ports";

    // A page without a set-up document: the live control keeps its own.
    page.config = QString();
    // The page is still handed out, only its document is null; that alone keeps the set-up from
    // being sent.
    journal.Clear();
    EXPECT_EQ(Command(viewcmd::kApplySerialSetup), 0);
    EXPECT_TRUE(journal.Starting(QStringLiteral("live 9 ")).isEmpty());
}

TEST_F(ApplyHandlersTest, WithoutALiveControlTheSerialAndAudioAppliesLeaveTheCameras)
{
    // The view is connected as usual but was given no controls.
    StartConnected(false);
    SerialPageValues page;
    // Would start the counters if the apply got that far, so the stopped timer below means
    // something.
    page.sendMode = 1;
    page.config = QStringLiteral("<serial_setup/>");
    view->ApplySeams().serialPage = [&] { return std::optional<SerialPageValues>(page); };
    EXPECT_EQ(Command(viewcmd::kApplySerialSetup), 0);
    EXPECT_TRUE(journal.Lines().isEmpty());
    EXPECT_EQ(CameraCount(), 0u);
    EXPECT_FALSE(view->IsTimerRunning(viewtimer::kSerialCounters));

    // The serial apply gave up before its rebuild and left the changed flag set, so the audio
    // apply finds it and rebuilds.
    EXPECT_EQ(Command(viewcmd::kApplyAudioSetup), 0);
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("rebuilt")}) << "the audio apply still rebuilds";
}

// ---- Audio page ---------------------------------------------------------------------------

TEST_F(ApplyHandlersTest, TheAudioSetUpGoesToEveryLiveControlInUseAndTheSearchControl)
{
    StartConnected();
    // Two more live controls under names of their own, so the journal tells which of them was
    // called.
    FakeLive* open = new FakeLive(journal, QStringLiteral("live1"));
    FakeLive* closed = new FakeLive(journal, QStringLiteral("live2"));
    view->State().controls.live[1] = platform::LiveControl(open, nullptr, "live1");
    view->State().controls.live[2] = platform::LiveControl(closed, nullptr, "live2");
    // The wrappers in the view's state keep the fakes from here on; the test gives up the
    // references it created them with.
    open->Release();
    closed->Release();
    // Only monitor 1 is marked open. Monitor 2 has a control as well but must be passed over:
    // being open decides, not having a control.
    view->State().controls.monitorOpen[1] = true;

    // The journal writes texts in quotes, so the expected one gets them too.
    const QString expected = QStringLiteral("\"%1\"").arg(audio->audio);
    // A file found afterwards is then this command's work.
    QFile::remove(view->GetLocalXMLFilePath(0));
    EXPECT_EQ(Command(viewcmd::kApplyAudioSetup), 0);
    EXPECT_TRUE(InOrder(journal.Lines(), {QStringLiteral("live 9 1 ") + expected, QStringLiteral("search 10 4"),
                                          QStringLiteral("live1 9 1 ") + expected, QStringLiteral("rebuilt")}));
    EXPECT_TRUE(journal.Starting(QStringLiteral("live2 9 ")).isEmpty()) << "a closed monitor's control";
    EXPECT_TRUE(SavedFile(0).startsWith("<")) << "saved";

    // The page cannot build its set-up: the controls keep theirs.
    audio->result = E_FAIL;
    journal.Clear();
    // The rebuild does not depend on the audio text: with the flag set again it still happens when
    // the page fails.
    changed = true;
    EXPECT_EQ(Command(viewcmd::kApplyAudioSetup), 0);
    EXPECT_EQ(journal.Lines(), QStringList{QStringLiteral("rebuilt")});
}

// ---- User accounts -------------------------------------------------------------------------

TEST_F(ApplyHandlersTest, TheUserPagesRenewTheOperatorsPasswordAndRights)
{
    struct Case {
        const char* name;
        int mask;
        std::optional<AccountValues> account;
        QString login;     // the operator afterwards
        QString password;
        bool camerasTaken;
    };
    const FunctionalPrivilegeMap rights{{1, 1}, {2, 0}, {5, 1}};
    // The first two cases differ only in bit 0 of the mask: 0x200 takes the cameras and rebuilds,
    // 0x201 does neither. The third hands out an account named "other", yet the login stays admin
    // while the rights are taken. Without an account the old rights and password remain.
    const Case cases[] = {
        {"new password", 0x200, AccountValues{QStringLiteral("admin"), QStringLiteral("new"), rights},
         QStringLiteral("admin"), QStringLiteral("new"), true},
        {"camera page applies the cameras", 0x201,
         AccountValues{QStringLiteral("admin"), QStringLiteral("new"), rights}, QStringLiteral("admin"),
         QStringLiteral("new"), false},
        {"same password", 0, AccountValues{QStringLiteral("other"), QStringLiteral("pw"), rights},
         QStringLiteral("admin"), QStringLiteral("pw"), true},
        {"unknown account", 0, std::nullopt, QStringLiteral("admin"), QStringLiteral("pw"), true},
    };
    StartConnected();
    for (const Case& c : cases) {
        {
            // Emptied so that the count afterwards shows whether this case took the dialog's
            // camera.
            std::lock_guard lock(view->State().cameraLock);
            view->State().cameras.clear();
        }
        AddDialogCamera();  // added anew in each case
        // Login, account and rights start the same in each case, as the one before may have
        // changed them.
        view->SetCurrentUser(QStringLiteral("admin"), QStringLiteral("pw"));
        view->SetCurrentAccount(7);
        // Differs from the rights in the table, so it shows whether they were renewed or kept.
        const FunctionalPrivilegeMap before{{1, 0}};
        view->State().rights = before;
        // Starts at 0, so the 7 below proves that the page was asked for the current account and
        // not for some other one.
        AccountId asked = 0;
        view->ApplySeams().userAccount = [&](AccountId id) {
            asked = id;
            return c.account;
        };
        mask = c.mask;
        changed = true;
        journal.Clear();
        EXPECT_EQ(Command(viewcmd::kApplyUserAccounts), 0) << c.name;
        EXPECT_EQ(asked, 7u) << c.name;
        EXPECT_EQ(view->State().CurrentLoginCopy(), c.login) << c.name;
        {
            // The password is guarded by settingsLock, not by the lock of the cameras.
            std::lock_guard lock(view->State().settingsLock);
            EXPECT_EQ(view->State().currentPassword, c.password) << c.name;
        }
        EXPECT_EQ(view->State().rights, c.account ? rights : before) << c.name;
        EXPECT_EQ(CameraCount(), c.camerasTaken ? 1u : 0u) << c.name;
        EXPECT_EQ(journal.Lines().contains(QStringLiteral("rebuilt")), c.camerasTaken) << c.name;
        // The privileges go to the record and the live control in each case, even when the account
        // is unknown or the cameras are left alone.
        EXPECT_EQ(journal.Starting(QStringLiteral("record 11 ")).size(), 1) << c.name;
        EXPECT_EQ(journal.Starting(QStringLiteral("live 9 7 ")).size(), 1) << c.name;
    }
}

TEST_F(ApplyHandlersTest, WithoutTheUserPagesTheAccountFileIsRead)
{
    StartConnected();
    const QString path = AccountFilePath();
    ASSERT_FALSE(path.isEmpty());
    // A fresh default store; the expected password and rights are read back from it, so the test
    // needs no copy of the defaults.
    ASSERT_TRUE(CreateDefaultAccountStore(path));
    CSecureXML store;
    ASSERT_TRUE(store.Load(path));
    AccountId id = 0;
    ASSERT_EQ(store.GetAccountId(QStringLiteral("admin"), &id), 1);
    QString password;
    ASSERT_EQ(store.GetPassword(id, &password), 1);
    FunctionalPrivilegeMap rights;
    ASSERT_EQ(store.GetFunctionalPrivileges(id, &rights), 1);
    view->SetCurrentAccount(id);
    // Emptied, so the rights found after the command must have come from the file.
    view->State().rights.clear();

    // No userAccount seam was set, which is what sends the view to the account file.
    EXPECT_EQ(Command(viewcmd::kApplyUserAccounts), 0);
    EXPECT_EQ(view->State().rights, rights);
    std::lock_guard lock(view->State().settingsLock);
    EXPECT_EQ(view->State().currentPassword, password);
}

}  // namespace
}  // namespace viewtest
