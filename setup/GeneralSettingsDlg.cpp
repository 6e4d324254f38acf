/*
 * Runs the general page of the setup dialog: it shows a copy of the client's settings and the
 * recorder's holiday list, and hands both back on apply. The opener gives context, settings and
 * holidays before the window is built; OnInitDialog builds and fills the controls and only then
 * connects their change signals. Some clicks update the copy at once, the rest is read from the
 * controls in OnApply, which then sends the view a command and takes its answer as success or
 * refusal. The page object outlives its window, so the control pointers are null while there is
 * none.
 */
#include "setup/GeneralSettingsDlg.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/ui/DlgItems.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "platform/Prompt.h"
#include "platform/Registry.h"
#include "view/NvrAppView.h"
#include "view/ViewMessages.h"

using namespace generalsettings;

namespace {

constexpr auto kGeneralSettingsDlgSection = u"GENERAL_SETTINGS";
const QString kLanguageKey = QStringLiteral("Software\\Halden\\localization");
const QString kLanguageValue = QStringLiteral("language");

// The decimal id becomes the object name, by which findChild and the language table reach the
// control later. An id must therefore be unique within the page.
template <class W>
W* Item(QWidget* parent, int id)
{
    auto* w = new W(parent);
    w->setObjectName(QString::number(id));
    return w;
}

template <class W>
W* Item(QWidget* parent, int id, const QString& text)
{
    W* w = Item<W>(parent, id);
    w->setText(text);
    return w;
}

// The language texts of the controls: id, section, key (the built-in text
// stays when the file has none).
struct ControlText {
    int id;
    const char16_t* section;
    const char16_t* key;
};

// A control without a row here keeps the English text given in BuildControls. Rows may share a
// key: the two folder labels and the two browse buttons do.
constexpr ControlText kControlTexts[] = {
    {CGeneralSettingsDlg::IDC_GROUP_SNAPSHOT, kGeneralSettingsDlgSection, u"static_snapshot"},
    {CGeneralSettingsDlg::IDC_GROUP_COMPRESSION, kGeneralSettingsDlgSection, u"compression"},
    {CGeneralSettingsDlg::IDC_HIGH_QUALITY, kGeneralSettingsDlgSection, u"high_quality"},
    {CGeneralSettingsDlg::IDC_LOW_QUALITY, kGeneralSettingsDlgSection, u"low_quality"},
    {CGeneralSettingsDlg::IDC_GROUP_EVENT_DRIVEN, kGeneralSettingsDlgSection, u"group_event_driven"},
    {CGeneralSettingsDlg::IDC_IMAGE_FORMAT, kGeneralSettingsDlgSection, u"txt_image_format"},
    {CGeneralSettingsDlg::IDC_JPEG, kGeneralSettingsDlgSection, u"radio_jpeg"},
    {CGeneralSettingsDlg::IDC_BITMAP, kGeneralSettingsDlgSection, u"radio_bmp"},
    {CGeneralSettingsDlg::IDC_SNAPSHOT_FOLDER_LABEL, kGeneralSettingsDlgSection, u"folder"},
    {CGeneralSettingsDlg::IDC_SNAPSHOT_BROWSE, kGeneralSettingsDlgSection, u"browse"},
    {CGeneralSettingsDlg::IDC_GROUP_LANGUAGE, kGeneralSettingsDlgSection, u"txt_language"},
    {CGeneralSettingsDlg::IDC_GROUP_HOLIDAYS, kGeneralSettingsDlgSection, u"group_holiday"},
    {CGeneralSettingsDlg::IDC_ANNUAL, kGeneralSettingsDlgSection, u"check_annual"},
    {CGeneralSettingsDlg::IDC_ADD, u"COMMON", u"add"},
    {CGeneralSettingsDlg::IDC_DELETE, u"COMMON", u"delete"},
    {CGeneralSettingsDlg::IDC_GROUP_TIME_FORMAT, kGeneralSettingsDlgSection, u"group_time_format"},
    {CGeneralSettingsDlg::IDC_12H, kGeneralSettingsDlgSection, u"radio_12h"},
    {CGeneralSettingsDlg::IDC_24H, kGeneralSettingsDlgSection, u"radio_24h"},
    {CGeneralSettingsDlg::IDC_GROUP_DATE_FORMAT, kGeneralSettingsDlgSection, u"group_date_format"},
    {CGeneralSettingsDlg::IDC_GROUP_TIMELINE, kGeneralSettingsDlgSection, u"timeline_update"},
    {CGeneralSettingsDlg::IDC_PERIODICALLY, kGeneralSettingsDlgSection, u"check_timeline_period"},
    {CGeneralSettingsDlg::IDC_MINUTES, kGeneralSettingsDlgSection, u"static_timeline_min"},
    {CGeneralSettingsDlg::IDC_ON_CHANNEL_CHANGE, kGeneralSettingsDlgSection, u"check_timeline_chchange"},
    {CGeneralSettingsDlg::IDC_GROUP_GROUPS, kGeneralSettingsDlgSection, u"group_group_management"},
    {CGeneralSettingsDlg::IDC_EXCLUSIVE, kGeneralSettingsDlgSection, u"check_exclusive_mode"},
    {CGeneralSettingsDlg::IDC_GROUP_MESSAGES, kGeneralSettingsDlgSection, u"group_message_display"},
    {CGeneralSettingsDlg::IDC_LACK_MESSAGE, kGeneralSettingsDlgSection, u"check_disable_msg"},
    {CGeneralSettingsDlg::IDC_TIMEDIFF_MESSAGE, kGeneralSettingsDlgSection, u"check_disable_msg2"},
    {CGeneralSettingsDlg::IDC_GROUP_AVI, kGeneralSettingsDlgSection, u"group_live_avi_backup"},
    {CGeneralSettingsDlg::IDC_AVI_FOLDER_LABEL, kGeneralSettingsDlgSection, u"folder"},
    {CGeneralSettingsDlg::IDC_AVI_BROWSE, kGeneralSettingsDlgSection, u"browse"},
    {CGeneralSettingsDlg::IDC_GROUP_SYNC, kGeneralSettingsDlgSection, u"synchronize_camera_time"},
    {CGeneralSettingsDlg::IDC_SYNC_ENABLE, kGeneralSettingsDlgSection, u"enable_synchronization"},
    {CGeneralSettingsDlg::IDC_SYNC_PERIOD_LABEL, kGeneralSettingsDlgSection, u"period"},
    {CGeneralSettingsDlg::IDC_SYNC_NOW, kGeneralSettingsDlgSection, u"synchronise_now"},
};

}  // namespace

CGeneralSettingsDlg::CGeneralSettingsDlg() : PropertyPage(IDD)
{
    SetTitle(LangText(kGeneralSettingsDlgSection, u"title", QStringLiteral("General")));
}

CGeneralSettingsDlg::~CGeneralSettingsDlg()
{
    // Done here and not left to the base class: a virtual call made during the base's destructor
    // would no longer reach this class's OnDestroyWindow, and its members would already be gone.
    DestroyWindow();
}

// ---- What the setup dialog hands the page ---------------------------------------------------

void CGeneralSettingsDlg::SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights)
{
    viewWindow_ = viewWindow;
    view_ = view;
    // Zero makes OnInitDialog disable the page's controls; any other value leaves them usable.
    enable_ = setupRights;
}

// The page edits its own copy, so the caller's settings do not change until the caller takes the
// result of GetValues.
void CGeneralSettingsDlg::SetGeneralSettings(const CClientSettings& settings)
{
    CopyFromSettings(settings, &values_);
}

// Keeps the text even if it is no holidays document, and returns S_OK in both cases. What differs
// is holidaysGiven_, which later decides whether the group can be edited. A new document also
// clears the edited mark, since no change has been made to it yet.
HRESULT CGeneralSettingsDlg::SetHolidaysXML(const QString& xml)
{
    holidaysXml_ = xml;
    holidaysGiven_ = holidays::IsHolidaysDocument(xml);
    holidaysEdited_ = false;
    return S_OK;
}

// Most values come from the copy as it stands, so edits that are only read in OnApply appear here
// after that read, not while the user types. The holidays pass through HolidaysToSend, which
// weighs whether a list was read and whether it was edited.
GeneralPageValues CGeneralSettingsDlg::GetValues() const
{
    GeneralPageValues values = values_;
    values.holidaysXml = HolidaysToSend(holidaysGiven_, holidaysEdited_, holidaysXml_);
    values.camerasChanged = exclusiveRefresh_;
    return values;
}

// ---- The window -------------------------------------------------------------------------------

void CGeneralSettingsDlg::BuildControls(QWidget& window)
{
    // Only creates and lays out the controls. Values come in LoadControls, translated texts in
    // SetTexts, so the texts given here are the built-in fallbacks.
    auto* columns = new QHBoxLayout(&window);
    auto* left = new QVBoxLayout;
    auto* right = new QVBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 2);

    // Snapshot: JPEG compression, the event-driven snapshot's format and folder.
    QGroupBox* snapshot = dlgitem::Box(&window, IDC_GROUP_SNAPSHOT, QStringLiteral("Snapshot"));
    auto* snapshotLayout = new QVBoxLayout(snapshot);
    QGroupBox* compression = dlgitem::Box(snapshot, IDC_GROUP_COMPRESSION, QStringLiteral("JPEG compression"));
    auto* compressionLayout = new QGridLayout(compression);
    quality_ = Item<QSlider>(compression, IDC_QUALITY);
    quality_->setOrientation(Qt::Horizontal);
    // The range must stand before LoadControls sets the value, because a slider clamps a value to
    // the range it has at that moment.
    quality_->setRange(kMinQuality, kMaxQuality);
    qualityValue_ = Item<QLabel>(compression, IDC_QUALITY_VALUE);
    // Room for four digits, so that the layout does not shift while the slider moves and the
    // number changes its length.
    qualityValue_->setMinimumWidth(qualityValue_->fontMetrics().horizontalAdvance(QStringLiteral("1000")));
    compressionLayout->addWidget(Item<QLabel>(compression, IDC_HIGH_QUALITY, QStringLiteral("High quality")), 0, 0);
    compressionLayout->addWidget(quality_, 0, 1);
    compressionLayout->addWidget(Item<QLabel>(compression, IDC_LOW_QUALITY, QStringLiteral("Low quality")), 0, 2);
    compressionLayout->addWidget(qualityValue_, 0, 3);
    snapshotLayout->addWidget(compression);
    QGroupBox* eventDriven = dlgitem::Box(snapshot, IDC_GROUP_EVENT_DRIVEN, QStringLiteral("Event-driven snapshot"));
    auto* eventLayout = new QGridLayout(eventDriven);
    auto* imageFormat = Item<QLabel>(eventDriven, IDC_IMAGE_FORMAT, QStringLiteral("Image format:"));
    // Radio buttons with the same parent exclude each other. This pair sits in its own group box
    // and so does the 12H/24H pair, which keeps the two choices independent.
    jpeg_ = Item<QRadioButton>(eventDriven, IDC_JPEG, QStringLiteral("JPEG"));
    bitmap_ = Item<QRadioButton>(eventDriven, IDC_BITMAP, QStringLiteral("Bitmap"));
    // The format follows the settings record alone: its choice is not shown.
    imageFormat->hide();
    // Hidden, the buttons still hold the format: LoadControls checks one of them and OnApply reads
    // it to decide what compression to store.
    jpeg_->hide();
    bitmap_->hide();
    eventLayout->addWidget(imageFormat, 0, 0);
    eventLayout->addWidget(jpeg_, 0, 1);
    eventLayout->addWidget(bitmap_, 0, 2);
    snapshotFolder_ = Item<QLineEdit>(eventDriven, IDC_SNAPSHOT_FOLDER);
    eventLayout->addWidget(Item<QLabel>(eventDriven, IDC_SNAPSHOT_FOLDER_LABEL, QStringLiteral("Folder:")), 1, 0);
    eventLayout->addWidget(snapshotFolder_, 1, 1, 1, 2);
    auto* snapshotBrowse = Item<QPushButton>(eventDriven, IDC_SNAPSHOT_BROWSE, QStringLiteral("Browse"));
    eventLayout->addWidget(snapshotBrowse, 1, 3);
    snapshotLayout->addWidget(eventDriven);
    left->addWidget(snapshot);

    QGroupBox* languageGroup = dlgitem::Box(&window, IDC_GROUP_LANGUAGE, QStringLiteral("Language"));
    auto* languageLayout = new QVBoxLayout(languageGroup);
    language_ = Item<QComboBox>(languageGroup, IDC_LANGUAGE);
    languageLayout->addWidget(language_);
    left->addWidget(languageGroup);

    // Holidays: the list, and the calendar whose date Add puts into it.
    QGroupBox* holidayGroup = dlgitem::Box(&window, IDC_GROUP_HOLIDAYS, QStringLiteral("Holidays"));
    auto* holidayLayout = new QGridLayout(holidayGroup);
    // The holidays_ member creates the list inside the group and is later asked to fill it, change
    // it and write it back as XML; the page only places the widget.
    QTreeWidget* list =
        holidays_.Create(holidayGroup, LangText(kGeneralSettingsDlgSection, u"grid_date", QStringLiteral("Date")),
                         LangText(kGeneralSettingsDlgSection, u"grid_description", QStringLiteral("Description")));
    holidayLayout->addWidget(list, 0, 0, 3, 1);
    calendar_ = Item<QCalendarWidget>(holidayGroup, IDC_CALENDAR);
    calendar_->setGridVisible(true);
    holidayLayout->addWidget(calendar_, 0, 1, 1, 3);
    annual_ = Item<QCheckBox>(holidayGroup, IDC_ANNUAL, QStringLiteral("Annual"));
    holidayLayout->addWidget(annual_, 1, 1);
    auto* add = Item<QPushButton>(holidayGroup, IDC_ADD, QStringLiteral("Add"));
    auto* remove = Item<QPushButton>(holidayGroup, IDC_DELETE, QStringLiteral("Delete"));
    holidayLayout->addWidget(add, 1, 2);
    holidayLayout->addWidget(remove, 1, 3);
    holidayLayout->setColumnStretch(0, 1);
    left->addWidget(holidayGroup, 1);

    QGroupBox* timeFormat = dlgitem::Box(&window, IDC_GROUP_TIME_FORMAT, QStringLiteral("Time format"));
    auto* timeLayout = new QHBoxLayout(timeFormat);
    h12_ = Item<QRadioButton>(timeFormat, IDC_12H, QStringLiteral("12H"));
    h24_ = Item<QRadioButton>(timeFormat, IDC_24H, QStringLiteral("24H"));
    timeLayout->addWidget(h12_);
    timeLayout->addWidget(h24_);
    timeLayout->addStretch(1);
    right->addWidget(timeFormat);

    QGroupBox* dateGroup = dlgitem::Box(&window, IDC_GROUP_DATE_FORMAT, QStringLiteral("Date format"));
    auto* dateLayout = new QVBoxLayout(dateGroup);
    dateFormat_ = Item<QComboBox>(dateGroup, IDC_DATE_FORMAT);
    dateLayout->addWidget(dateFormat_);
    right->addWidget(dateGroup);

    QGroupBox* timeline = dlgitem::Box(&window, IDC_GROUP_TIMELINE, QStringLiteral("Timeline update"));
    auto* timelineLayout = new QGridLayout(timeline);
    periodically_ = Item<QCheckBox>(timeline, IDC_PERIODICALLY, QStringLiteral("Periodically"));
    period_ = Item<QSpinBox>(timeline, IDC_PERIOD);
    period_->setRange(kMinTimelinePeriod, kMaxTimelinePeriod);
    onChannelChange_ = Item<QCheckBox>(timeline, IDC_ON_CHANNEL_CHANGE, QStringLiteral("On channel change"));
    timelineLayout->addWidget(periodically_, 0, 0);
    timelineLayout->addWidget(period_, 0, 1);
    timelineLayout->addWidget(Item<QLabel>(timeline, IDC_MINUTES, QStringLiteral("minutes")), 0, 2);
    timelineLayout->addWidget(onChannelChange_, 1, 0, 1, 3);
    timelineLayout->setColumnStretch(3, 1);
    right->addWidget(timeline);

    QGroupBox* groups = dlgitem::Box(&window, IDC_GROUP_GROUPS, QStringLiteral("Group management"));
    auto* groupsLayout = new QVBoxLayout(groups);
    exclusive_ = Item<QCheckBox>(groups, IDC_EXCLUSIVE, QStringLiteral("Exclusive group connection"));
    groupsLayout->addWidget(exclusive_);
    right->addWidget(groups);

    QGroupBox* messages = dlgitem::Box(&window, IDC_GROUP_MESSAGES, QStringLiteral("Message display"));
    auto* messagesLayout = new QVBoxLayout(messages);
    lackMessage_ =
        Item<QCheckBox>(messages, IDC_LACK_MESSAGE, QStringLiteral("Show message for insufficient display memory"));
    timeDiffMessage_ =
        Item<QCheckBox>(messages, IDC_TIMEDIFF_MESSAGE, QStringLiteral("Hide the message about difference of the time "));
    messagesLayout->addWidget(lackMessage_);
    messagesLayout->addWidget(timeDiffMessage_);
    right->addWidget(messages);

    QGroupBox* avi = dlgitem::Box(&window, IDC_GROUP_AVI, QStringLiteral("Live AVI backup"));
    auto* aviLayout = new QHBoxLayout(avi);
    aviFolder_ = Item<QLineEdit>(avi, IDC_AVI_FOLDER);
    aviLayout->addWidget(Item<QLabel>(avi, IDC_AVI_FOLDER_LABEL, QStringLiteral("Folder:")));
    aviLayout->addWidget(aviFolder_, 1);
    auto* aviBrowse = Item<QPushButton>(avi, IDC_AVI_BROWSE, QStringLiteral("Browse"));
    aviLayout->addWidget(aviBrowse);
    right->addWidget(avi);

    QGroupBox* sync = dlgitem::Box(&window, IDC_GROUP_SYNC, QStringLiteral("Synchronize camera's time"));
    auto* syncLayout = new QGridLayout(sync);
    syncEnable_ = Item<QCheckBox>(sync, IDC_SYNC_ENABLE, QStringLiteral("Enable synchronization"));
    syncPeriod_ = Item<QComboBox>(sync, IDC_SYNC_PERIOD);
    syncLayout->addWidget(syncEnable_, 0, 0, 1, 2);
    syncLayout->addWidget(Item<QLabel>(sync, IDC_SYNC_PERIOD_LABEL, QStringLiteral("Period")), 1, 0);
    syncLayout->addWidget(syncPeriod_, 1, 1);
    syncLayout->addWidget(Item<QPushButton>(sync, IDC_SYNC_NOW, QStringLiteral("Synchronize now")), 2, 0, 1, 2);
    right->addWidget(sync);
    right->addStretch(1);

    // The buttons can be connected this early because filling the page never clicks them. The
    // window is the context object, so these connections end with it.
    QObject::connect(snapshotBrowse, &QPushButton::clicked, &window, [this] {
        ChooseFolder(snapshotFolder_, u"snapshot_folder", QStringLiteral("Choose snapshot folder:"));
    });
    QObject::connect(aviBrowse, &QPushButton::clicked, &window, [this] {
        ChooseFolder(aviFolder_, u"live_avi_backup_folder_caption", QStringLiteral("choose live avi backup folder:"));
    });
    QObject::connect(add, &QPushButton::clicked, &window, [this] { OnAddHoliday(); });
    QObject::connect(remove, &QPushButton::clicked, &window, [this] { OnDeleteHoliday(); });
    // No member keeps this button, so it is found by its id. SetTexts may have changed its caption
    // by the time it is clicked, but never its object name.
    QObject::connect(window.findChild<QPushButton*>(QString::number(IDC_SYNC_NOW)), &QPushButton::clicked, &window,
                     [this] { SyncNow(); });
}

void CGeneralSettingsDlg::SetTexts(QWidget& window)
{
    for (const ControlText& t : kControlTexts)
        SetDlgItemLangText(&window, t.id, t.section, t.key, QString());
}

// Carries the copy into the controls. It must run after BuildControls and before ConnectControls:
// with the signals connected, filling the lists would already run the change handlers.
void CGeneralSettingsDlg::LoadControls()
{
    snapshotFolder_->setText(values_.snapshotFolder);
    aviFolder_->setText(values_.aviBackupFolder);

    // Format and quality share one number: 0 means bitmap, any other value means JPEG with that
    // compression. For a bitmap the slider has no meaning and is disabled.
    if (values_.snapshotCompression != 0) {
        jpeg_->setChecked(true);
        quality_->setValue(values_.snapshotCompression);
    } else {
        bitmap_->setChecked(true);
        quality_->setEnabled(false);
    }
    (values_.timeFormat != 0 ? h24_ : h12_)->setChecked(true);

    // The stored date format is the position in this list. Reordering kDateFormats would change
    // the meaning of settings already saved.
    for (const char16_t* format : kDateFormats)
        dateFormat_->addItem(QString::fromUtf16(format));
    dateFormat_->setCurrentIndex(values_.dateFormat);

    lackMessage_->setChecked(values_.disableLackMessage != 0);
    timeDiffMessage_->setChecked(values_.noDisplayTimeDiff != 0);
    qualityValue_->setText(QString::number(quality_->value()));
    // Two independent bits: 1 for the periodic update, 2 for the update on a channel change. A
    // type of 3 ticks both boxes, 2 only the second, 0 neither.
    periodically_->setChecked((values_.timelineType & 1) != 0);
    onChannelChange_->setChecked((values_.timelineType & 2) != 0);
    exclusive_->setChecked(values_.exclusiveMode != 0);
    // The period counts only with the periodic update, so its box follows that check here and in
    // OnTimelineClicked.
    period_->setEnabled(periodically_->isChecked());
    period_->setValue(values_.timelinePeriod);

    syncEnable_->setChecked(values_.cameraSyncPeriod != 0);
    // The order matters: the handlers turn the list's index into a period and back, and the first
    // entry is the hour. A new entry needs its place in SyncPeriod and SyncListIndex too.
    syncPeriod_->addItem(LangText(kGeneralSettingsDlgSection, u"one_hour", QStringLiteral("1 hour")));
    syncPeriod_->addItem(LangText(kGeneralSettingsDlgSection, u"one_day", QStringLiteral("1 day")));
}

// Offers the languages found on a fresh scan. Without a language object the names and the current
// language stay empty, and ChooseLanguage works from the stored setting alone.
void CGeneralSettingsDlg::FillLanguageList()
{
    QStringList names;
    QString current;
    if (CLanguage* language = GetLanguage()) {
        language->RescanLanguageFiles();
        const int count = language->GetLanguageCount();
        for (int i = 0; i < count; ++i) {
            QString name;
            language->GetLanguageName(i, &name, 255);
            names.push_back(name);
        }
        language->GetCurLanguage(&current);
    }
    const LanguageChoice choice = ChooseLanguage(names, values_.language, current);
    language_->addItems(choice.entries);
    language_->setCurrentIndex(choice.selection);
    // The copy takes the language the page starts from, which may differ from the stored one.
    // ApplyLanguage compares against it, so an untouched list does not count as a language change.
    values_.language = choice.pageLanguage;
    SetModified(true);
}

// The order is fixed: build, load, translate, then disable, then connect. Connecting last keeps
// the filling from being taken for the user's input.
void CGeneralSettingsDlg::OnInitDialog(QWidget& window)
{
    BuildControls(window);
    SetDefaultGuiFont(&window);
    LoadControls();
    FillLanguageList();
    SetTexts(window);
    holidays_.Fill(holidaysXml_);

    // The rights apply to the whole page first; the narrower cases below then disable single
    // controls on top of that.
    EnableChildWindows(&window, enable_ != 0);
    if (!holidaysGiven_) {
        // The recorder's holidays were not read: there is no list to edit,
        // and the group says why.
        if (auto* group = window.findChild<QGroupBox*>(QString::number(IDC_GROUP_HOLIDAYS))) {
            group->setTitle(LangText(kGeneralSettingsDlgSection, u"group_holiday_not_read",
                                     QStringLiteral("Holidays (not read from the NVR)")));
            // Disabling the group box also disables the list, the calendar and both buttons inside
            // it.
            group->setEnabled(false);
        }
    }
    // With synchronization off, the list still stands on the hour, so that ticking the box later
    // finds a valid period. The signal is not connected yet; otherwise a change of index here
    // would store a period and switch synchronization on.
    if (values_.cameraSyncPeriod == kSyncOff) {
        syncPeriod_->setCurrentIndex(kSyncListHour);
        syncPeriod_->setEnabled(false);
    } else {
        syncPeriod_->setCurrentIndex(SyncListIndex(values_.cameraSyncPeriod));
    }
    // With fewer than two entries there is nothing to choose.
    if (language_->count() < 2)
        language_->setEnabled(false);
    ConnectControls();
    // The texts and lists put in above count as a change of the page.
    SetModified(true);
    // From the opening of the window on, GetValues reports the cameras as changed, even if the
    // exclusive box is never clicked.
    exclusiveRefresh_ = true;
}

// Boxes and radio buttons use clicked, which Qt sends for the user's action but not for
// setChecked. Sliders, edits, spin boxes and lists also signal changes made by code, which is why
// this runs only after all values are in.
void CGeneralSettingsDlg::ConnectControls()
{
    QWidget* window = Window();
    const auto changed = [this] { SetModified(true); };
    QObject::connect(quality_, &QSlider::valueChanged, window, [this](int value) {
        qualityValue_->setText(QString::number(value));
        SetModified(true);
    });
    for (QRadioButton* radio : {jpeg_, bitmap_, h12_, h24_})
        QObject::connect(radio, &QRadioButton::clicked, window, [this] {
            // The handler serves the time format buttons too; for them this just sets the state
            // that already follows from the JPEG button.
            quality_->setEnabled(jpeg_->isChecked());
            SetModified(true);
        });
    for (QCheckBox* box : {periodically_, onChannelChange_})
        QObject::connect(box, &QCheckBox::clicked, window, [this] { OnTimelineClicked(); });
    QObject::connect(period_, &QSpinBox::valueChanged, window, changed);
    for (QLineEdit* edit : {snapshotFolder_, aviFolder_}) {
        QObject::connect(edit, &QLineEdit::textChanged, window, changed);
        // The change is connected before the character filter, and the filter's own correction of
        // the text signals a change as well.
        WatchRestrictedChars(edit);
    }
    for (QComboBox* list : {language_, dateFormat_})
        QObject::connect(list, &QComboBox::currentIndexChanged, window, changed);
    QObject::connect(exclusive_, &QCheckBox::clicked, window, [this] { OnExclusiveClicked(); });
    // Stored at once, and read again from the box in OnApply.
    QObject::connect(lackMessage_, &QCheckBox::clicked, window, [this](bool on) {
        values_.disableLackMessage = on ? 1 : 0;
        SetModified(true);
    });
    QObject::connect(timeDiffMessage_, &QCheckBox::clicked, window, [this](bool on) {
        values_.noDisplayTimeDiff = on ? 1 : 0;
        SetModified(true);
    });
    QObject::connect(syncEnable_, &QCheckBox::clicked, window, [this] { OnSyncClicked(); });
    QObject::connect(syncPeriod_, &QComboBox::currentIndexChanged, window, [this](int index) {
        // Passing true is right here because the list is enabled only while synchronization is on;
        // OnSyncClicked handles the switch itself.
        values_.cameraSyncPeriod = SyncPeriod(true, index);
        SetModified(true);
    });
    // The mark is set when an edit starts in the list, not when it ends, so an entry still being
    // typed already counts as a change. Adding and deleting set the mark in their own handlers.
    holidays_.SetEditStarted([this] {
        holidaysEdited_ = true;
        SetModified(true);
    });
}

// Removes characters that a file name may not have as soon as they are typed or pasted. The edit
// is also the context object, so the connection ends with it.
void CGeneralSettingsDlg::WatchRestrictedChars(QLineEdit* edit)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [this, edit] {
        // Stripping changes the text and so enters this handler again. The test ends that: the
        // nested call finds nothing left to strip and returns.
        if (HasRestrictedChars(edit, 0, kFileNameRestrictedChars)) {
            StripRestrictedChars(edit, 0, kFileNameRestrictedChars);
            // Remembered so that OnShowWindow can hide the balloon of this edit when the page is
            // shown or hidden.
            balloonEdit_ = edit;
        }
    });
}

// The widgets go with the window, but the page stays and may still be asked to apply. Null
// pointers mark that state, and OnApply tests language_ for it. The callback is cleared as well,
// so that the list no longer reports to the page.
void CGeneralSettingsDlg::OnDestroyWindow()
{
    holidays_.SetEditStarted(nullptr);
    balloonEdit_ = nullptr;
    quality_ = nullptr;
    qualityValue_ = nullptr;
    jpeg_ = bitmap_ = h12_ = h24_ = nullptr;
    snapshotFolder_ = aviFolder_ = nullptr;
    language_ = dateFormat_ = syncPeriod_ = nullptr;
    calendar_ = nullptr;
    annual_ = periodically_ = onChannelChange_ = exclusive_ = lackMessage_ = timeDiffMessage_ = syncEnable_ = nullptr;
    period_ = nullptr;
}

void CGeneralSettingsDlg::OnShowWindow(bool)
{
    // Runs on showing as well as on hiding, since the parameter is not looked at; without a
    // corrected edit there is nothing to hide.
    if (balloonEdit_)
        HideInputBalloon(balloonEdit_);
}

// ---- The operator's changes -------------------------------------------------------------------

void CGeneralSettingsDlg::OnTimelineClicked()
{
    // Both boxes share this handler because the stored type combines them, and either click
    // changes the whole number.
    values_.timelineType = TimelineType(periodically_->isChecked(), onChannelChange_->isChecked());
    period_->setEnabled(periodically_->isChecked());
    SetModified(true);
}

void CGeneralSettingsDlg::OnExclusiveClicked()
{
    values_.exclusiveMode = exclusive_->isChecked() ? 1 : 0;
    // The view takes the state at once, before any apply.
    platform::SendMessage(ViewTarget(), WM_VIEW_EXCLUSIVE_MODE, 1, values_.exclusiveMode);
    // Tells GetValues to report the cameras as changed, since this mode affects how groups are
    // connected.
    exclusiveRefresh_ = true;
    SetModified(true);
}

// Unticking stores the off value but leaves the list on its entry, so ticking the box again brings
// back the same period.
void CGeneralSettingsDlg::OnSyncClicked()
{
    syncPeriod_->setEnabled(syncEnable_->isChecked());
    values_.cameraSyncPeriod = SyncPeriod(syncEnable_->isChecked(), syncPeriod_->currentIndex());
    SetModified(true);
}

// The edited mark follows the list's answer: a date that was not added does not make the page send
// the holidays again. The page itself counts as changed in either case.
void CGeneralSettingsDlg::OnAddHoliday()
{
    if (holidays_.Add(calendar_->selectedDate(), annual_->isChecked()))
        holidaysEdited_ = true;
    SetModified(true);
}

void CGeneralSettingsDlg::OnDeleteHoliday()
{
    if (holidays_.DeleteSelected())
        holidaysEdited_ = true;
    SetModified(true);
}

// Serves both folder edits; only the title differs. A cancelled dialog leaves the text alone,
// while an accepted one goes through setText and so through the same handlers as typing.
void CGeneralSettingsDlg::ChooseFolder(QLineEdit* edit, const char16_t* titleKey, const QString& defaultTitle)
{
    QFileDialog chooser(Window());
    chooser.setWindowTitle(LangText(kGeneralSettingsDlgSection, titleKey, defaultTitle));
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // Keeps the chooser a Qt dialog, which the prompt service can run like the other dialogs.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // Starts in the folder now in the edit; the text is first cut to the length limit.
    chooser.setDirectory(edit->text().left(kMaxAviFolder));
    if (platform::Prompt().RunModal(chooser) == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        edit->setText(QDir::toNativeSeparators(chooser.selectedFiles().front()));
    SetModified(true);
}

// Acts at once and does not touch the settings. A callback set on the page takes the place of the
// view; with neither, the click does nothing.
void CGeneralSettingsDlg::SyncNow()
{
    if (syncNow_)
        syncNow_();
    else if (view_)
        view_->SyncCameraClocksNow();
}

// ---- Apply --------------------------------------------------------------------------------------

platform::MessageTarget* CGeneralSettingsDlg::ViewTarget() const
{
    // A target set on the page goes before the view's window.
    if (target_)
        return target_;
    // The cast gives null if the window is gone or is of another class, and the caller then gets
    // null.
    if (auto* view = qobject_cast<CNvrAppView*>(viewWindow_.data()))
        return view->MessageWindow();
    return nullptr;
}

// Must run before OnApply stores the new name in values_.language, because the difference between
// the two is the only sign of a change. It writes the choice for other programs and tells the user
// to restart; it does not switch the running program's texts.
void CGeneralSettingsDlg::ApplyLanguage()
{
    // Cut to the same length as the stored name. Without the cut a longer name would differ from
    // its stored form on every apply and bring up the message each time.
    const QString chosen = language_->currentText().left(kMaxLanguageName);
    if (chosen == values_.language)
        return;
    // Other programs read the language from here; this one from its settings
    // file. The window waits for no other program's hold on those settings:
    // a write that cannot be made now is told.
    const bool stored = platform::WriteRegistryValueNow(kLanguageKey, kLanguageValue, chosen);
    QString text = LangText(kGeneralSettingsDlgSection, u"lang_changed",
                            QStringLiteral("Restart apllication to take effect of changing language"));
    // A failed write does not stop the apply. The restart message still appears, with a second
    // paragraph and a warning icon in place of the information icon.
    if (!stored) {
        qWarning().noquote() << QStringLiteral("The language could not be written to %1").arg(kLanguageKey);
        text += QStringLiteral("\n\n") +
                LangText(kGeneralSettingsDlgSection, u"lang_not_stored",
                         QStringLiteral("The language could not be stored for the other programs of the system: "
                                        "their settings are in use by another program or cannot be written. They "
                                        "keep their language."));
    }
    platform::ShowMessage(
        Window(), text,
        LangText(kGeneralSettingsDlgSection, u"msg_caption_lang_changed", QStringLiteral("Language changed")),
        platform::MB_OK | (stored ? platform::MB_ICONINFORMATION : platform::MB_ICONWARNING));
}

// Only warns: the folder stays in the settings and the apply goes on, since it may be a drive that
// is missing just now. It reads values_.aviBackupFolder, so OnApply must store the new folder
// first.
void CGeneralSettingsDlg::CheckAviFolder()
{
    // A documents folder set on the page goes before the system's one.
    const QString documents = documents_.isEmpty()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : documents_;
    const QString path = AviCheckPath(values_.aviBackupFolder, documents);
    if (QFileInfo::exists(path))
        return;
    // No folder set stands for the user's documents folder, which a home may
    // lack: it is made, and told only when it cannot be.
    if (values_.aviBackupFolder.isEmpty() && !path.isEmpty() && QDir().mkpath(path))
        return;
    platform::ShowMessage(Window(),
                          LangText(kGeneralSettingsDlgSection, u"text_warning_live_avi_backup",
                                   QStringLiteral("Live AVI backup folder not available now")),
                          LangText(kGeneralSettingsDlgSection, u"caption_warning_live_avi_backup",
                                   QStringLiteral("Live AVI backup error")),
                          platform::MB_OK | platform::MB_ICONERROR);
}

// Collects the controls into the copy, then lets the view apply it. True means there was nothing
// to do or the view accepted; false leaves the page marked as changed.
bool CGeneralSettingsDlg::OnApply()
{
    // No list means no window: the user cannot have changed anything, and the controls read below
    // do not exist.
    if (!language_) {
        SetModified(false);
        return true;
    }
    ApplyLanguage();
    values_.snapshotCompression = jpeg_->isChecked() ? quality_->value() : 0;
    values_.timeFormat = h24_->isChecked() ? 1 : 0;
    values_.exclusiveMode = exclusive_->isChecked() ? 1 : 0;
    values_.snapshotFolder = StoredSnapshotFolder(snapshotFolder_->text());
    values_.aviBackupFolder = StoredAviFolder(aviFolder_->text());
    CheckAviFolder();
    values_.dateFormat = dateFormat_->currentIndex();
    values_.disableLackMessage = lackMessage_->isChecked() ? 1 : 0;
    values_.noDisplayTimeDiff = timeDiffMessage_->isChecked() ? 1 : 0;
    values_.timelinePeriod = period_->value();
    // Stored before the view is asked, so if the apply is refused and tried again, the language
    // message does not come up a second time.
    values_.language = language_->currentText().left(kMaxLanguageName);
    // Taken from the list before the command goes out, so that a GetValues call made while the
    // view handles it already finds the edited holidays.
    holidaysXml_ = holidays_.ToXml();

    // The call returns only with the view's answer. Zero means applied; a missing answer counts as
    // a refusal, just like any other number.
    const std::optional<LRESULT> answer =
        platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_GENERAL_SETTINGS, 0);
    // Not applied (the recorder refused the holidays, or they were not sent):
    // the edit stays pending and the page changed, so that the next apply
    // sends the list again.
    if (!answer || *answer != 0)
        return false;
    // The recorder has the edited list; a later apply sends it only after a new edit.
    holidaysEdited_ = false;
    SetModified(false);
    return true;
}
