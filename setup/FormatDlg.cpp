/*
 * Formats one disk of the recorder from a modal dialog. OnStart checks the disk's name, asks for
 * confirmation, then hands a named worker to the thread owner; the worker sends the command, polls
 * the status and posts one result, which Finish shows in the GUI thread. Worker and dialog share
 * only the close event, held by shared pointer, so either may end first. The worker touches no
 * widget, and a close makes it end without a result.
 */
#include "setup/FormatDlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <atomic>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/LanguageUi.h"
#include "link/CommandCodes.h"
#include "link/NetworkMngr.h"
#include "platform/Event.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "setup/StorageRules.h"
#include "view/ViewThreads.h"

Q_LOGGING_CATEGORY(lcFormat, "wardwell.setup.format")

namespace {

constexpr QStringView kFormatDlgSection = u"FORMAT_DLG";
// The one status that keeps the worker polling; S_OK and all failure codes, E_FAIL included, end
// the loop.
constexpr HRESULT kRunning = -1;
constexpr HRESULT kNotSent = 1;  // the format command failed: no polling

// Numbers the runs across all dialogs, so that a new run never takes the name of a worker that is
// still ending: "&FormatDisk1", then "&FormatDisk2".
std::atomic<unsigned> g_runs{0};

}  // namespace

// What the dialog and its worker share: the dialog's close.
struct CFormatDlg::Shared {
    // Manual reset: once set it stays set, so the worker sees the close both in its wait and in
    // the later IsSet check. Nothing resets it, so one dialog object serves one showing.
    platform::Event closed{platform::Event::Reset::Manual};
};

// Each call turns a null manager into E_FAIL, which the worker treats as a failed command. The
// functions hold the bare pointer, so the manager must outlive any worker that uses the link.
CFormatDlg::Link CFormatDlg::ManagerLink(CNetworkMngr* manager)
{
    Link link;
    link.sendFormat = [manager](const QByteArray& payload) {
        return manager ? manager->SendRaw(kelm::kCmdFormatDisk, payload.constData(),
                                          static_cast<std::uint32_t>(payload.size()), kFormatTimeoutS)
                       : E_FAIL;
    };
    link.queryStatus = [manager] { return manager ? manager->GetStatus(kelm::kCmdGetFormatStatus) : E_FAIL; };
    link.dropSessions = [manager] {
        if (manager)
            manager->DropSessions();
    };
    return link;
}

CFormatDlg::CFormatDlg(const StorageDiskInfo& disk, const QString& recorder, Link link, ViewThreads* threads,
                       QWidget* parent)
    : QDialog(parent),
      disk_(disk),
      recorder_(recorder),
      link_(std::move(link)),
      threads_(threads),
      shared_(std::make_shared<Shared>())
{
    setObjectName(QString::number(IDD));
    setFixedSize(DluToPixels(QSize(290, 117)));
    start_ = CreateDlgItem<QPushButton>(this, 1, QRect(7, 57, 50, 14));
    start_->setText(QStringLiteral("Start"));
    // Without auto-default, Enter does not press Start by accident.
    start_->setAutoDefault(false);
    auto* close = CreateDlgItem<QPushButton>(this, 2, QRect(233, 96, 50, 14));
    close->setText(QStringLiteral("Close"));
    close->setAutoDefault(false);
    CreateDlgItem<QGroupBox>(this, 0, QRect(10, 11, 270, 40))->setObjectName(QString());
    auto* text = CreateDlgItem<QLabel>(this, kText, QRect(15, 21, 259, 24));
    text->setWordWrap(true);
    progress_ = CreateDlgItem<QProgressBar>(this, kProgress, QRect(7, 79, 276, 14));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    progress_->setTextVisible(false);

    SetDlgItemLangText(this, 1, kFormatDlgSection, u"btn_start", QString());
    SetDlgItemLangText(this, 2, kFormatDlgSection, u"btn_close", QString());
    const QString name = storagerules::DisplayName(disk_.name);
    setWindowTitle(
        platform::FormatText(LangText(kFormatDlgSection, u"format_txt", QStringLiteral("Format disk - '%s'")), {name}));
    text->setText(platform::FormatText(
        LangText(kFormatDlgSection, u"format_not",
                 QStringLiteral("Disk - '%s' will be formatted.\nAll data in the disk will be lost. ")),
        {name}));

    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, &CFormatDlg::OnTimer);
    connect(start_, &QPushButton::clicked, this, &CFormatDlg::OnStart);
    connect(close, &QPushButton::clicked, this, &CFormatDlg::reject);
}

CFormatDlg::~CFormatDlg()
{
    shared_->closed.Set();
}

void CFormatDlg::OnStart()
{
    if (formatting_)
        return;
    const QString caption = storagerules::MessageCaption();
    QString refusal;
    switch (storagerules::CheckFormatName(disk_)) {
    case storagerules::FormatNameCheck::Ok: break;
    case storagerules::FormatNameCheck::Empty:
        refusal = LangText(kFormatDlgSection, u"no_name", QStringLiteral("The recorder gave no name for this disk."));
        break;
    case storagerules::FormatNameCheck::Cut:
        refusal = LangText(kFormatDlgSection, u"name_too_long",
                           QStringLiteral("The recorder's name of this disk is too long: the disk cannot be named."));
        break;
    case storagerules::FormatNameCheck::NotEncodable:
        refusal = LangText(kFormatDlgSection, u"name_not_sendable",
                           QStringLiteral("The name of this disk cannot be sent to the recorder."));
        break;
    }
    // Refused before anything is sent: a cut or unsendable name could not identify the disk to the
    // recorder.
    if (!refusal.isEmpty()) {
        platform::ShowMessage(this, refusal, caption, platform::MB_OK | platform::MB_ICONERROR);
        return;
    }
    const QString question = platform::FormatText(
        LangText(kFormatDlgSection, u"confirm",
                 QStringLiteral("Format disk %s of the recorder %s now? All data on the disk will be lost.")),
        {storagerules::DisplayName(disk_.name), recorder_});
    // The second button, Cancel, is the default, so a quick Enter formats nothing.
    if (platform::ShowMessage(this, question, caption,
                              platform::MB_OKCANCEL | platform::MB_ICONWARNING | platform::MB_DEFBUTTON2) !=
        platform::IDOK)
        return;
    // dropSessions is not required here; the worker tests it before its call.
    if (!threads_ || !link_.sendFormat || !link_.queryStatus) {
        OnSendFailed();
        return;
    }

    progress_->setValue(0);
    timer_.start();
    start_->setEnabled(false);
    formatting_ = true;
    worker_ = "&FormatDisk" + std::to_string(++g_runs);
    // The recorder gets the name as it gave it, not the DisplayName form shown to the user.
    const QByteArray payload = storagerules::FormatCommandBytes(disk_.name);
    // The result is queued and may arrive after the dialog is gone. The pointer is tested in the
    // GUI thread, where the dialog is also destroyed, so it cannot vanish between test and use.
    QPointer<CFormatDlg> self(this);
    const auto post = [threads = threads_, self](HRESULT status) {
        threads->PostToGui([self, status] {
            if (self)
                self->Finish(status);
        });
    };
    // The worker captures copies of the link, the payload and the shared state, never the dialog
    // itself, so it can go on after Close.
    const bool started = threads_->Start(worker_, [link = link_, shared = shared_, payload, post](ViewThreadContext& context) {
        if (link.sendFormat(payload) != S_OK) {
            post(kNotSent);
            return;
        }
        for (;;) {
            // The wait comes before the query, so the first status is asked 500 ms after the
            // command, and a close cuts the wait short.
            const int woke = context.WaitAny({&shared->closed}, kPollMs);
            if (woke != platform::kWaitTimeout)
                return;  // closed or stopping: silently
            const HRESULT status = link.queryStatus();
            if (status == kRunning)
                continue;
            // The query may have taken long enough for a close to arrive; then the sessions are
            // left alone and no result is posted.
            if (context.StopRequested() || shared->closed.IsSet())
                return;
            if (link.dropSessions)
                link.dropSessions();
            // Reduced to two values so that no recorder status can pass for an internal code: a
            // status of 1 would otherwise read as kNotSent.
            post(status == S_OK ? S_OK : E_FAIL);
            return;
        }
    });
    // No worker means no Finish, so the running state is taken back here.
    if (!started) {
        qCWarning(lcFormat) << "The disk format could not start its worker";
        formatting_ = false;
        timer_.stop();
        start_->setEnabled(true);
    }
}

// The bar shows only that the wait goes on, not how far the format is: one step a second up to
// 100, then back to 0.
void CFormatDlg::OnTimer()
{
    const int next = progress_->value() + 1;
    progress_->setValue(next > progress_->maximum() ? 0 : next);
}

void CFormatDlg::OnSendFailed()
{
    platform::ShowMessage(this, LangText(kFormatDlgSection, u"time out", QStringLiteral("Disk formatting failed.")),
                          QString(), platform::MB_OK | platform::MB_ICONERROR);
}

// Runs in the GUI thread through the worker's post. It leaves the running state before any message
// opens, so Start is usable again whatever the result.
void CFormatDlg::Finish(int status)
{
    formatting_ = false;
    timer_.stop();
    start_->setEnabled(true);
    if (threads_ && !worker_.empty())
        threads_->Stop(worker_);  // its body has returned
    if (status == kNotSent) {
        progress_->setValue(0);
        OnSendFailed();
        return;
    }
    // The bar fills on failure too: it marks the end, and the message tells the outcome.
    progress_->setValue(progress_->maximum());
    if (status == S_OK)
        platform::ShowMessage(
            this, LangText(kFormatDlgSection, u"disk_ok", QStringLiteral("Disk formatting completed successfully.")),
            storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONINFORMATION);
    else
        platform::ShowMessage(this, LangText(kFormatDlgSection, u"disk_bad", QStringLiteral("Disk formatting failed.")),
                              storagerules::MessageCaption(), platform::MB_OK | platform::MB_ICONERROR);
}

// Sends nothing to the recorder; it only releases the worker from its wait and closes with result
// 0.
void CFormatDlg::reject()
{
    shared_->closed.Set();
    timer_.stop();
    QDialog::done(0);
}
