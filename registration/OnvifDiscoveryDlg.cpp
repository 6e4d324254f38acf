#include "registration/OnvifDiscoveryDlg.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Event.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/QueuedCall.h"
#include "platform/Thread.h"
#include "registration/DialogParts.h"
#include "registration/DiscoveryLibrary.h"
#include "registration/OnvifCall.h"
#include "registration/Strand10Library.h"

namespace onvifdiscovery {

struct FoundRow {
    std::uint64_t generation = 0;
    QString address;
    QString manufacturer;
    QString model;
    QString firmware;
};

// A device waiting for its information, with the login and password the
// edits held when it was found.
struct Lookup {
    FoundRow row;
    QString login;
    QString password;
};

// The information lookups of one search: devices wait in turn for one of at
// most kLookupThreads threads. Guarded by the context's lock.
struct Lookups {
    std::uint64_t generation = 0;
    std::deque<Lookup> waiting;
    int running = 0;  // threads taking devices from the queue
};

// What the dialog, its workers and the library's callback share.
struct Context {
    std::mutex lock;
    std::uint64_t generation = 0;  // of the search whose rows are taken
    bool open = true;              // false once the dialog closes
    int rowsTaken = 0;             // rows of this search found (listed or on their way)
    QString login;                 // what the edits hold now
    QString password;
    COnvifDiscoveryDlg* dialog = nullptr;  // used on the GUI thread only
    std::shared_ptr<Lookups> lookups;      // of the search running now

    // Set once when the libraries load, before any worker starts.
    std::shared_ptr<DiscoveryLibrary> discovery;
    std::shared_ptr<Strand10Library> strand;

    // Under the lock: rows of this search are still wanted.
    bool Takes(std::uint64_t searchGeneration) const { return open && searchGeneration == generation; }
};

struct Worker {
    std::thread thread;
    std::shared_ptr<platform::Event> done = std::make_shared<platform::Event>(platform::Event::Reset::Manual);
};

}  // namespace onvifdiscovery

using onvifdiscovery::Context;
using onvifdiscovery::FoundRow;
using onvifdiscovery::Lookup;
using onvifdiscovery::Lookups;

namespace {

const QString kOnvifDiscoveryDlgSection = QStringLiteral("ONVIF_DISCOVERY_DLG");
constexpr std::array<int, 3> kSortableProfileColumns = {0, 1, 2};

// The context of the dialog in use, for the library's callback. Never
// destroyed: a worker left to finish may ask for it while the process ends.
struct Current {
    std::mutex lock;
    std::shared_ptr<Context> context;
};
Current& CurrentDialog()
{
    static Current* current = new Current;
    return *current;
}

// The search a worker thread runs; 0 on other threads. Numbers are unique in
// the process, so that a worker left over from an earlier dialog never passes
// as one of the current dialog's.
thread_local std::uint64_t t_generation = 0;
std::atomic<std::uint64_t> g_lastGeneration{0};

std::mutex g_sourceLock;
COnvifDiscoveryDlg::LocalAddressSource g_localAddressSource = &COnvifDiscoveryDlg::FirstLocalIPv4;

std::shared_ptr<Context> CurrentContext()
{
    std::lock_guard lock(CurrentDialog().lock);
    return CurrentDialog().context;
}

QString BoundedText(const char16_t* text, int maxChars)
{
    int n = 0;
    while (n < maxChars && text[n])
        ++n;
    return QString::fromUtf16(text, n);
}

// Hands a row to the GUI thread; the dialog takes it if its search still runs.
void PostRow(const std::shared_ptr<Context>& context, const FoundRow& row)
{
    platform::PostQueued(QCoreApplication::instance(), [context, row] {
        COnvifDiscoveryDlg* dialog = nullptr;
        {
            std::lock_guard lock(context->lock);
            if (context->Takes(row.generation))
                dialog = context->dialog;
        }
        if (dialog)
            dialog->AddRow(row);
    });
}

// One lookup thread: asks the ONVIF helper library for the information of
// the devices waiting, one after another, until none is left or their search
// is over (then the rest are dropped unasked).
void RunLookups(const std::shared_ptr<Context>& context, const std::shared_ptr<Lookups>& lookups,
                const std::shared_ptr<Strand10Library>& strand)
{
    for (;;) {
        Lookup next;
        {
            std::lock_guard lock(context->lock);
            if (!context->Takes(lookups->generation))
                lookups->waiting.clear();
            if (lookups->waiting.empty()) {
                --lookups->running;
                return;
            }
            next = std::move(lookups->waiting.front());
            lookups->waiting.pop_front();
        }
        // A device whose information cannot be read is listed with its address only.
        OnvifDeviceInfo info;
        if (strand && strand->GetDeviceInfo(next.row.address, next.login, next.password, &info) == STRAND_OK) {
            next.row.manufacturer = info.manufacturer;
            next.row.model = info.model;
            next.row.firmware = info.firmware;
        }
        PostRow(context, next.row);
    }
}

// The callback of discovery_prove2: on the search's side, never on the GUI
// thread. It only queues the device for a lookup thread and returns at once,
// so that a device that never answers does not hold up the search.
int OnDeviceFound(const discovery_device_t* device)
{
    std::shared_ptr<Context> context = CurrentContext();
    if (!device || !context || !QCoreApplication::instance())
        return 0;
    Lookup lookup;
    // Never past the record: the text ends at its NUL or at the field's end.
    lookup.row.address = COnvifDiscoveryDlg::ServiceAddress(
        BoundedText(reinterpret_cast<const char16_t*>(device->xaddrs), DISCOVERY_XADDRS_CHARS));
    std::shared_ptr<Lookups> lookups;
    std::shared_ptr<Strand10Library> strand;
    {
        std::lock_guard lock(context->lock);
        lookup.row.generation = t_generation ? t_generation : context->generation;
        if (!context->Takes(lookup.row.generation) || !context->lookups ||
            context->rowsTaken >= COnvifDiscoveryDlg::kMaxRows)
            return 0;
        ++context->rowsTaken;
        lookup.login = context->login;
        lookup.password = context->password;
        lookups = context->lookups;
        lookups->waiting.push_back(std::move(lookup));
        if (lookups->running >= COnvifDiscoveryDlg::kLookupThreads)
            return 0;  // a running lookup thread takes it in turn
        ++lookups->running;
        strand = context->strand;
    }
    try {
        StartOnvifWork("COnvifDiscoveryDlg::Lookup",
                       [context, lookups, strand] { RunLookups(context, lookups, strand); });
    } catch (const std::system_error& e) {
        // The device stays queued for a lookup thread that runs, or the next one started.
        qCWarning(lcRegistration) << "ONVIF discovery: no thread for a device lookup:" << e.what();
        std::lock_guard lock(context->lock);
        --lookups->running;
    }
    return 0;
}

}  // namespace

COnvifDiscoveryDlg::COnvifDiscoveryDlg(const QString& login, const QString& password, int useLogin, QWidget* parent)
    : QDialog(parent),
      login_(login.left(kTextLimit)),
      password_(password.left(kTextLimit)),
      useLogin_(useLogin),
      libraryFolder_(platform::ProgramFolder()),
      context_(std::make_shared<Context>())
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Onvif discovery"));
    context_->dialog = this;
    {
        std::lock_guard lock(CurrentDialog().lock);
        CurrentDialog().context = context_;
    }

    list_ = WithControlId(new QTreeWidget(this), IDC_LIST);
    SetUpReportList(list_);
    connect(list_->header(), &QHeaderView::sectionClicked, this, &COnvifDiscoveryDlg::OnColumnClick);
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item)
            OnOK();
    });

    useLoginBox_ = WithControlId(new QCheckBox(QStringLiteral("Use the following ID/Password setting on Add camera dialog"), this),
                         IDC_USE_LOGIN);
    auto* loginLabel = WithControlId(new QLabel(QStringLiteral("Login"), this), IDC_TXT_USER_ID);
    loginEdit_ = WithControlId(new QLineEdit(this), IDC_LOGIN);
    loginEdit_->setMaxLength(kTextLimit - 1);
    auto* passwordLabel = WithControlId(new QLabel(QStringLiteral("Password"), this), IDC_TXT_PASSWORD);
    passwordEdit_ = WithControlId(new QLineEdit(this), IDC_PASSWORD);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaxLength(kTextLimit - 1);
    auto* foundLabel = WithControlId(new QLabel(QStringLiteral("Device(s) found"), this), IDC_TXT_FOUND);
    countLabel_ = WithControlId(new QLabel(QStringLiteral("0"), this), IDC_COUNT);
    auto* discoverButton = WithControlId(new QPushButton(QStringLiteral("Discover"), this), IDC_DISCOVER);
    auto* selectButton = WithControlId(new QPushButton(QStringLiteral("Select"), this), platform::IDOK);
    auto* closeButton = WithControlId(new QPushButton(QStringLiteral("Close"), this), platform::IDCANCEL);
    selectButton->setDefault(true);
    discoverButton->setAutoDefault(false);
    closeButton->setAutoDefault(false);

    connect(useLoginBox_, &QCheckBox::clicked, this, &COnvifDiscoveryDlg::OnBnClickedUseLogin);
    connect(loginEdit_, &QLineEdit::textChanged, this, &COnvifDiscoveryDlg::OnCredentialsEdited);
    connect(passwordEdit_, &QLineEdit::textChanged, this, &COnvifDiscoveryDlg::OnCredentialsEdited);
    connect(discoverButton, &QPushButton::clicked, this, &COnvifDiscoveryDlg::Discover);
    connect(selectButton, &QPushButton::clicked, this, &COnvifDiscoveryDlg::OnOK);
    connect(closeButton, &QPushButton::clicked, this, &COnvifDiscoveryDlg::reject);

    auto* credentials = new QGridLayout;
    credentials->addWidget(useLoginBox_, 0, 0, 1, 4);
    credentials->addWidget(loginLabel, 1, 0);
    credentials->addWidget(loginEdit_, 1, 1);
    credentials->addWidget(passwordLabel, 1, 2);
    credentials->addWidget(passwordEdit_, 1, 3);
    auto* countRow = new QHBoxLayout;
    countRow->addStretch();
    countRow->addWidget(foundLabel);
    countRow->addWidget(countLabel_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(discoverButton);
    buttons->addStretch();
    buttons->addWidget(selectButton);
    buttons->addWidget(closeButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(credentials);
    layout->addLayout(countRow);
    layout->addLayout(buttons);
    resize(560, 380);
}

COnvifDiscoveryDlg::~COnvifDiscoveryDlg()
{
    Finish();
    StopWorker();
    {
        std::lock_guard lock(context_->lock);
        context_->dialog = nullptr;
    }
    std::lock_guard lock(CurrentDialog().lock);
    if (CurrentDialog().context == context_)
        CurrentDialog().context.reset();
    // The libraries stay loaded while a detached worker holds the context.
}

void COnvifDiscoveryDlg::SetLocalAddressSource(LocalAddressSource source)
{
    std::lock_guard lock(g_sourceLock);
    g_localAddressSource = source ? std::move(source) : &COnvifDiscoveryDlg::FirstLocalIPv4;
}

std::optional<QString> COnvifDiscoveryDlg::FirstLocalIPv4()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<QString> found;
    for (ifaddrs* i = list; i && !found; i = i->ifa_next) {
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET)
            continue;
        if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            found = QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return found;
}

QString COnvifDiscoveryDlg::ServiceAddress(const QString& xaddrs)
{
    const qsizetype blank = xaddrs.indexOf(QLatin1Char(' '));
    return blank < 0 ? xaddrs : xaddrs.mid(blank + 1);
}

QString COnvifDiscoveryDlg::Message(QStringView key, const QString& english) const
{
    return LangText(kOnvifDiscoveryDlgSection, key, english);
}

int COnvifDiscoveryDlg::DoModal(QWidget* owner)
{
    if (!LoadLibraries())
        return 0;
    const int result = RunModalOver(*this, owner);
    Finish();
    return result;
}

bool COnvifDiscoveryDlg::LoadLibraries()
{
    SetDefaultGuiFont(this);
    LocalAddressSource source;
    {
        std::lock_guard lock(g_sourceLock);
        source = g_localAddressSource;
    }
    const std::optional<QString> local = source();
    if (!local || local->isEmpty()) {
        platform::ShowMessage(nullptr, QStringLiteral("Fail to get ip address."), kWarningCaption, platform::MB_OK);
        return false;
    }
    localAddress_ = local->left(259);

    int error = 0;
    auto discovery = DiscoveryLibrary::Load(&error, libraryFolder_);
    if (!discovery) {
        ShowDiscoveryMissing(nullptr, error);
        return false;
    }
    auto strand = Strand10Library::Load(&error, libraryFolder_);
    if (!strand) {
        ShowStrand10Missing(nullptr, error);
        return false;
    }
    {
        std::lock_guard lock(context_->lock);
        context_->discovery = std::move(discovery);
        context_->strand = std::move(strand);
        context_->open = true;
    }
    OnInitControls();
    Discover();
    return true;
}

void COnvifDiscoveryDlg::OnInitControls()
{
    QString caption = windowTitle();
    if (GetLangText(kOnvifDiscoveryDlgSection, u"dlg_caption", &caption, 255) == 0)
        setWindowTitle(caption);
    {
        const QSignalBlocker blockLogin(loginEdit_);
        const QSignalBlocker blockPassword(passwordEdit_);
        useLoginBox_->setChecked(useLogin_ != 0);
        loginEdit_->setText(useLogin_ ? login_ : QString());
        passwordEdit_->setText(useLogin_ ? password_ : QString());
        loginEdit_->setEnabled(useLogin_ != 0);
        passwordEdit_->setEnabled(useLogin_ != 0);
    }
    OnCredentialsEdited();

    struct Column {
        const char16_t* key;
        const char* english;
        int width;
    };
    static constexpr std::array<Column, 4> kColumns = {{{u"txt_onvif_url", "Onvif URL", 280},
                                                        {u"txt_onvif_vendor", "Manufacturer", 100},
                                                        {u"txt_onvif_model", "Model", 120},
                                                        {u"txt_onvif_serialno", "FW verion", 0}}};
    QStringList headers;
    for (const Column& c : kColumns)
        headers << Message(c.key, QString::fromLatin1(c.english));
    list_->setColumnCount(int(kColumns.size()));
    list_->setHeaderLabels(headers);
    // The firmware column has no width: it shows when the user widens it.
    for (std::size_t i = 0; i < kColumns.size(); ++i)
        list_->header()->resizeSection(int(i), kColumns[i].width);
    sort_ = discovery::SortState{};

    SetDlgItemLangText(this, IDC_TXT_FOUND, kOnvifDiscoveryDlgSection, u"txt_found", {});
    SetDlgItemLangText(this, IDC_DISCOVER, kOnvifDiscoveryDlgSection, u"btn_discover", {});
    SetDlgItemLangText(this, platform::IDOK, kOnvifDiscoveryDlgSection, u"btn_select", {});
    SetDlgItemLangText(this, platform::IDCANCEL, kOnvifDiscoveryDlgSection, u"btn_close", {});
    SetDlgItemLangText(this, IDC_USE_LOGIN, kOnvifDiscoveryDlgSection, u"txt_check_default", {});
    SetDlgItemLangText(this, IDC_TXT_USER_ID, kOnvifDiscoveryDlgSection, u"txt_user_id", {});
    SetDlgItemLangText(this, IDC_TXT_PASSWORD, kOnvifDiscoveryDlgSection, u"txt_password", {});
}

bool COnvifDiscoveryDlg::WorkerRunning() const { return worker_ && !worker_->done->IsSet(); }

void COnvifDiscoveryDlg::StopWorker()
{
    if (const auto discovery = Discovery())
        discovery->Prove2Exit();
    if (!worker_)
        return;
    if (worker_->done->Wait(kWorkerWaitMs)) {
        worker_->thread.join();
    } else {
        // Its rows are dropped by the generation test; it keeps what it uses alive.
        qCWarning(lcRegistration) << "ONVIF discovery: the search did not end within" << kWorkerWaitMs
                                  << "ms; it is left to finish on its own";
        worker_->thread.detach();
    }
    worker_.reset();
}

void COnvifDiscoveryDlg::Discover()
{
    list_->clear();
    StopWorker();
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(context_->lock);
        generation = context_->generation = ++g_lastGeneration;
        context_->rowsTaken = 0;
        // The older search's lookup threads drop what still waits and end.
        context_->lookups = std::make_shared<Lookups>();
        context_->lookups->generation = generation;
        if (!context_->open || !context_->discovery)
            return;
    }
    count_ = 0;
    countLabel_->setText(QStringLiteral("0"));

    auto worker = std::make_shared<onvifdiscovery::Worker>();
    const QString address = localAddress_;
    worker->thread = std::thread([context = context_, done = worker->done, address, generation] {
        t_generation = generation;
        std::shared_ptr<DiscoveryLibrary> discovery;
        {
            std::lock_guard lock(context->lock);
            if (context->Takes(generation))
                discovery = context->discovery;
        }
        if (discovery)
            discovery->Prove2(address, kProbeTimeoutMs, &OnDeviceFound);
        done->Set();
    });
    platform::LogThreadCreated("COnvifDiscoveryDlg::ThreadProc", worker->thread.get_id());
    worker_ = std::move(worker);
}

void COnvifDiscoveryDlg::AddRow(const FoundRow& row)
{
    auto* item = new QTreeWidgetItem(QStringList{row.address, row.manufacturer, row.model, row.firmware});
    list_->addTopLevelItem(item);
    ++count_;
    countLabel_->setText(QString::number(count_));
}

void COnvifDiscoveryDlg::OnBnClickedUseLogin()
{
    const bool on = useLoginBox_->isChecked();
    loginEdit_->setText(on ? login_ : QString());
    passwordEdit_->setText(on ? password_ : QString());
    loginEdit_->setEnabled(on);
    passwordEdit_->setEnabled(on);
}

void COnvifDiscoveryDlg::OnCredentialsEdited()
{
    // What the box's edits hold is remembered for the next time it is checked.
    if (useLoginBox_->isChecked()) {
        login_ = loginEdit_->text();
        password_ = passwordEdit_->text();
    }
    std::lock_guard lock(context_->lock);
    context_->login = loginEdit_->text();
    context_->password = passwordEdit_->text();
}

void COnvifDiscoveryDlg::OnOK()
{
    const auto selected = list_->selectedItems();
    if (selected.isEmpty()) {
        ShowSelectDeviceMessage(this, kOnvifDiscoveryDlgSection);
        return;
    }
    if (useLoginBox_->isChecked()) {
        login_ = loginEdit_->text().left(kTextLimit - 1);
        password_ = passwordEdit_->text().left(kTextLimit - 1);
        useLogin_ = 1;
    } else {
        useLogin_ = 0;
    }
    const QTreeWidgetItem* row = selected.front();
    address_ = row->text(0).left(kAddressLimit - 1);
    manufacturer_ = row->text(1).left(kTextLimit - 1);
    model_ = row->text(2).left(kTextLimit - 1);
    firmware_ = row->text(3).left(kTextLimit - 1);
    OnCancel(platform::IDOK);
}

void COnvifDiscoveryDlg::reject() { OnCancel(platform::IDCANCEL); }

void COnvifDiscoveryDlg::OnCancel(int result)
{
    Finish();
    done(result);
}

void COnvifDiscoveryDlg::Finish()
{
    {
        std::lock_guard lock(context_->lock);
        context_->open = false;
    }
    if (const auto discovery = Discovery())
        discovery->Prove2Exit();
}

std::shared_ptr<DiscoveryLibrary> COnvifDiscoveryDlg::Discovery() const
{
    std::lock_guard lock(context_->lock);
    return context_->discovery;
}

void COnvifDiscoveryDlg::OnColumnClick(int column)
{
    ClickReportColumn(list_, sort_, column, kSortableProfileColumns, kSortChars);
}
