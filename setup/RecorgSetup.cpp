/*
 * Runs the recording setup page: a grid with one row per camera, a legend with a mode combo, and a
 * weekly schedule strip, which all work on one shared camera list. Cell edits and brush strokes go
 * straight into the camera objects and mark the page modified; OnApply then only sends a command
 * asking for the values to be applied. A grid row stores its camera's position in the list, and
 * CameraOfRow turns it back into a camera. SetContext and SetRecordContext belong before window
 * creation, because OnInitDialog fills the grid and may query the recorder at once.
 */
#include "setup/RecorgSetup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Language.h"
#include "common/OptionTables.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "link/NetworkMngr.h"
#include "platform/Prompt.h"
#include "setup/EditRecModes.h"
#include "setup/LegendDelegate.h"
#include "setup/RecordGridRules.h"
#include "setup/StreamSettingsReply.h"
#include "view/NvrAppView.h"
#include "view/ViewThreads.h"

Q_LOGGING_CATEGORY(lcRecordSetup, "wardwell.setup.record")

using platform::Variant;
using namespace recgrid;

namespace {

constexpr char16_t kRecorgSetupSection[] = u"RECORD_SETUP_NOTEBOOK";
const QString kFailureCaption = QStringLiteral("Oriel");

// The language keys of the page's texts.
struct TextKey {
    int id;
    const char16_t* section;
    const char16_t* key;
};
// The day heads take consecutive ids from IDC_FIRST_DAY_HEAD, so the order here has to follow the
// strip's rows, Sunday first and holidays last.
constexpr TextKey kTextKeys[] = {
    {CRecorgSetup::IDC_GET_FROM_CAMERAS, kRecorgSetupSection, u"btn_get_from_cameras"},
    {CRecorgSetup::IDC_GET_SETTINGS, kRecorgSetupSection, u"check_get_settings"},
    {CRecorgSetup::IDC_SEND_MODIFIED_ONLY, kRecorgSetupSection, u"check_send_modified_only"},
    {CRecorgSetup::IDC_GROUP_NOTICE, u"COMMON", u"group_notice"},
    {CRecorgSetup::IDC_TXT_NOTICE, kRecorgSetupSection, u"txt_notice"},
    {CRecorgSetup::IDC_GROUP_REC_MODES, kRecorgSetupSection, u"group_rec_modes"},
    {CRecorgSetup::IDC_GROUP_LEGEND, kRecorgSetupSection, u"group_legend"},
    {CRecorgSetup::IDC_TXT_RECORD_MODE, kRecorgSetupSection, u"txt_record_mode"},
    {CRecorgSetup::IDC_EDIT_REC_MODES, kRecorgSetupSection, u"btn_edit_rec_mode"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 0, kRecorgSetupSection, u"grid_short_sunday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 1, kRecorgSetupSection, u"grid_short_monday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 2, kRecorgSetupSection, u"grid_short_tuesday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 3, kRecorgSetupSection, u"grid_short_wednesday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 4, kRecorgSetupSection, u"grid_short_thursday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 5, kRecorgSetupSection, u"grid_short_friday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 6, kRecorgSetupSection, u"grid_short_saturday"},
    {CRecorgSetup::IDC_FIRST_DAY_HEAD + 7, kRecorgSetupSection, u"grid_short_holiday"},
};

// Dialog-unit layout of the page (532 x 341).
const QRect kGridRect(7, 7, 518, 150);
constexpr int kStripLeft = 156;  // the first hour column
constexpr int kStripTop = 232;   // the Sunday row
// Serves both as the width of the day heads and as the height of the hour heads; the corner label
// fills the square where the two meet.
constexpr int kHeadUnits = 11;

// The default mode editor. The lists are written back only after OK, but GetModes may already have
// filled modes when GetEvents fails, so callers pass working copies, as OnEditRecordModes does.
bool RunModeEditorDialog(QWidget* owner, const CCameraInfo& camera, const CameraList* cameras, RecordModeList* modes,
                         RecordEventList* events)
{
    CEditRecModes dialog(owner);
    dialog.SetCameraList(cameras);
    dialog.AttachCamera(&camera);
    dialog.SetModes(*modes);
    dialog.SetEvents(*events);
    if (dialog.DoModal() != platform::IDOK)
        return false;
    return dialog.GetModes(modes) && dialog.GetEvents(events);
}

std::optional<int> IntOf(const VARIANT& value) { return value.ToInt32(); }

// The view thread of a stream-settings request.
constexpr const char* kStreamSettingsThread = "CRecorgSetup::RequestStreamSettings";

}  // namespace

// One stream-settings request on its worker; the reply is dropped when the
// user cancelled the wait.
struct CRecorgSetup::PendingRequest {
    // Used only when the page has no view. Otherwise the view's threads run the request and this
    // one is never started.
    std::thread worker;
    // Guards done, result, reply and wait, which the worker, its queued callback and
    // RequestStreamSettings share.
    std::mutex lock;
    bool done = false;
    HRESULT result = E_FAIL;
    QString reply;
    // Points to a dialog on the stack of RequestStreamSettings. It is cleared under the lock
    // before that method returns, so a callback that arrives later finds nothing to close.
    QPointer<QDialog> wait;
};

CRecorgSetup::CRecorgSetup() : PropertyPage(IDD), modeEditor_(RunModeEditorDialog)
{
    SetTitle(QStringLiteral("Record"));
}

CRecorgSetup::~CRecorgSetup()
{
    // The window goes first, while the members its slots and listeners use still exist.
    DestroyWindow();
    // Waits for workers that are still running, because destroying a joinable std::thread
    // terminates the program. This may block until GetData returns, and the network manager has to
    // stay alive that long.
    JoinFinishedRequests(true);
}

// The pointers are borrowed, not owned. Rights of 0 leave the page visible but disabled:
// EnableControls, the context menu, painting and the mode editor all test enable_.
void CRecorgSetup::SetContext(QWidget* viewWindow, CNvrAppView* view, CNetworkMngr* manager, int setupRights)
{
    viewWindow_ = viewWindow;
    view_ = view;
    manager_ = manager;
    enable_ = setupRights;
}

// The two values are the initial states of the check boxes. The camera list is borrowed and edited
// in place, so the owner sees changes before they are applied.
void CRecorgSetup::SetRecordContext(int recordValue1, int recordValue2, CameraList* cameras)
{
    getSettings_ = recordValue1;
    sendModifiedOnly_ = recordValue2;
    cameras_ = cameras;
}

// An empty editor restores the built-in dialog, so modeEditor_ can be called without a test.
void CRecorgSetup::SetModeEditor(ModeEditor editor) { modeEditor_ = editor ? std::move(editor) : RunModeEditorDialog; }

// ---- Window ---------------------------------------------------------------------------

void CRecorgSetup::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(532, 341)));
    // 2. The grid over its placeholder's rectangle.
    grid_ = new CGridCtrl;
    grid_->Create(&window, DluToPixels(kGridRect), IDC_GRID);
    grid_->SetListener(this);
    AddGridColumns();

    auto* get = CreateDlgItem<QPushButton>(&window, IDC_GET_FROM_CAMERAS, QRect(7, 162, 90, 14));
    get->setText(QStringLiteral("Get from cameras"));
    QObject::connect(get, &QPushButton::clicked, get, [this] { OnGetFromCameras(); });
    getSettingsBox_ = CreateDlgItem<QCheckBox>(&window, IDC_GET_SETTINGS, QRect(105, 164, 200, 10));
    getSettingsBox_->setText(QStringLiteral("Get settings whenever Record setup is opened"));
    sendModifiedBox_ = CreateDlgItem<QCheckBox>(&window, IDC_SEND_MODIFIED_ONLY, QRect(315, 164, 200, 10));
    sendModifiedBox_->setText(QStringLiteral("Send modified settings only"));
    // The clicked signal comes from the user only; the setChecked calls further down do not raise
    // it, so setting the initial states does not count as a change.
    for (QCheckBox* box : {getSettingsBox_, sendModifiedBox_})
        QObject::connect(box, &QCheckBox::clicked, box, [this] { OnSettingChanged(); });

    CreateDlgItem<QGroupBox>(&window, IDC_GROUP_REC_MODES, QRect(7, 180, 430, 156))
        ->setTitle(QStringLiteral("Recording modes and schedule"));
    CreateDlgItem<QGroupBox>(&window, IDC_GROUP_LEGEND, QRect(14, 192, 128, 138))->setTitle(QStringLiteral("Legend"));
    CreateDlgItem<QGroupBox>(&window, IDC_GROUP_NOTICE, QRect(442, 180, 83, 156))->setTitle(QStringLiteral("Notice:"));
    auto* notice = CreateDlgItem<QLabel>(&window, IDC_TXT_NOTICE, QRect(448, 192, 72, 138));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    notice->setText(QStringLiteral("Recording settings affect affects encoding operation of the camera.\n"
                                   "If other clients are connected to the camera, they will be affected."));

    // 4. The legend and the painting mode.
    legend_ = CreateDlgItem<QListWidget>(&window, IDC_LEGEND, QRect(20, 203, 116, 121));
    legend_->setSelectionMode(QAbstractItemView::SingleSelection);
    legend_->setItemDelegate(new CLegendDelegate(false, legend_));
    CreateDlgItem<QLabel>(&window, IDC_TXT_RECORD_MODE, QRect(150, 194, 280, 10))
        ->setText(QStringLiteral("Recoding mode selection for setting the schedule"));
    combo_ = CreateDlgItem<QComboBox>(&window, IDC_MODE_COMBO, QRect(150, 205, 120, 14));
    // The activated signal is raised by a user's choice and not by setCurrentIndex. FillModeCombo
    // therefore has to set the brush itself.
    QObject::connect(combo_, &QComboBox::activated, combo_, [this](int) { OnModeComboCloseUp(); });
    auto* edit = CreateDlgItem<QPushButton>(&window, IDC_EDIT_REC_MODES, QRect(280, 205, 100, 14));
    edit->setText(QStringLiteral("Edit recording modes"));
    QObject::connect(edit, &QPushButton::clicked, edit, [this] { OnEditRecordModes(); });

    // 5. The strip with its heads.
    const QPoint origin = DluToPixels(QRect(kStripLeft, kStripTop, 0, 0)).topLeft();
    auto* corner = CreateDlgItem<QLabel>(&window, IDC_STRIP, QRect(kStripLeft - kHeadUnits, kStripTop - kHeadUnits,
                                                                   kHeadUnits, kHeadUnits));
    (void)corner;
    // The strip sits exactly at the origin and the heads are placed around it from HourLeft and
    // DayTop, so a change of the cell pitch moves heads and cells together.
    strip_ = new CScheduleStrip(&window);
    strip_->setObjectName(QStringLiteral("ScheduleStrip"));
    strip_->move(origin);
    strip_->SetListener(this);
    for (int hour = 0; hour < kScheduleHours; ++hour) {
        auto* head = new QLabel(QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0')), &window);
        head->setObjectName(QString::number(IDC_FIRST_HOUR_HEAD + hour));
        head->setAlignment(Qt::AlignCenter);
        head->setGeometry(origin.x() + CScheduleStrip::HourLeft(hour), origin.y() - DluY(kHeadUnits),
                          CScheduleStrip::HourLeft(hour + 1) - CScheduleStrip::HourLeft(hour), DluY(kHeadUnits));
    }
    static const char* const kDays[] = {"S", "M", "T", "W", "T", "F", "S", "H"};
    for (int day = 0; day < kScheduleDays; ++day) {
        auto* head = new QLabel(QString::fromLatin1(kDays[day]), &window);
        // The id serves as object name, which is how a head is found again later, when the
        // language text replaces the letter set here.
        head->setObjectName(QString::number(IDC_FIRST_DAY_HEAD + day));
        head->setAlignment(Qt::AlignCenter);
        head->setGeometry(origin.x() - DluX(kHeadUnits), origin.y() + CScheduleStrip::DayTop(day), DluX(kHeadUnits),
                          CScheduleStrip::DayTop(day + 1) - CScheduleStrip::DayTop(day));
    }
    SetDefaultGuiFont(&window);
    // The hour heads are as wide as a cell: a smaller face keeps "00".."23"
    // apart from their neighbours.
    for (int hour = 0; hour < kScheduleHours; ++hour)
        if (auto* head = window.findChild<QLabel*>(QString::number(IDC_FIRST_HOUR_HEAD + hour))) {
            QFont font = head->font();
            // Scales the size the head has by now, so this loop has to follow SetDefaultGuiFont. A
            // 10 point face becomes 8 points.
            font.setPointSizeF(font.pointSizeF() * 0.8);
            head->setFont(font);
        }

    // 3.
    FillGrid();
    // 7.
    getSettingsBox_->setChecked(getSettings_ != 0);
    sendModifiedBox_->setChecked(sendModifiedOnly_ != 0);
    // 8. Read before the page is first shown: the cameras' report, which
    // only this page's apply sends (the view keeps it apart from the edits).
    if (getSettings_ != 0) {
        // The reply is written into the cameras in place, so their earlier state has to be copied
        // before the request for the view to receive both.
        const CameraList before = cameras_ ? CopiesOfCameraList(*cameras_) : CameraList();
        // On success this marks the page modified, which is why ResetModified has to remain the
        // last step of this method.
        GetVideoSettings();
        if (view_ && cameras_)
            view_->NoteCamerasReport(before, *cameras_);
    }
    // 9.
    for (const TextKey& text : kTextKeys)
        SetDlgItemLangText(&window, text.id, text.section, text.key, QString());
    // 10.
    EnableControls();
    // 11.
    ResetModified();
}

// The child widgets go with the window, so the pointers are cleared here; the other methods test
// them for null and do nothing while no window exists. The listeners are detached first so that
// grid and strip cannot call back into a page that is being taken down.
void CRecorgSetup::OnDestroyWindow()
{
    if (grid_)
        grid_->SetListener(nullptr);
    if (strip_) {
        strip_->CancelBand();
        strip_->SetListener(nullptr);
    }
    grid_ = nullptr;
    strip_ = nullptr;
    legend_ = nullptr;
    combo_ = nullptr;
    getSettingsBox_ = nullptr;
    sendModifiedBox_ = nullptr;
    legendModes_.clear();
}

// Rebuilds the rows on each showing, so changes made to the cameras while the page was hidden
// appear. FillGrid keeps the current row number.
void CRecorgSetup::OnShowWindow(bool shown)
{
    if (shown)
        FillGrid();
}

// Walks the direct children only, which is enough because Qt disables the descendants of a
// disabled widget. Children created after this call are not covered, so it has to follow the
// creation of the controls.
void CRecorgSetup::EnableControls()
{
    if (!Window())
        return;
    for (QObject* child : Window()->children())
        if (auto* widget = qobject_cast<QWidget*>(child))
            widget->setEnabled(enable_ != 0);
}

bool CRecorgSetup::OnWindowEvent(QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    // Passed on in global coordinates, because the point is tested against the grid and the strip,
    // each with its own origin.
    OnContextMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
    return true;
}

// ---- Apply ------------------------------------------------------------------------------

bool CRecorgSetup::OnApply()
{
    // Ends an open cell edit and keeps its value, so that the last entry has reached the camera
    // before the command is sent.
    if (grid_)
        grid_->Grid().EndEdit(false);
    if (getSettingsBox_)
        getSettings_ = getSettingsBox_->isChecked() ? 1 : 0;
    if (sendModifiedBox_)
        sendModifiedOnly_ = sendModifiedBox_->isChecked() ? 1 : 0;
    // Without a modification no command goes out: the check box states are taken over and the
    // method reports success.
    if (IsModified()) {
        // With a view its message window receives the command; a page used without one falls back
        // to commandTarget_.
        platform::MessageTarget* target = view_ ? view_->MessageWindow() : commandTarget_.data();
        const std::optional<LRESULT> answer =
            target ? platform::SendMessage(target, WM_COMMAND, ID_APPLY_RECORD_VALUES, 0) : std::nullopt;
        // A missing target, a missing answer and an answer other than 0 all count as refusal. The
        // page then stays modified and returns false, so another apply sends the values again.
        if (!answer || *answer != 0) {
            // The recorder did not take the settings: they stay to be applied.
            qCWarning(lcRecordSetup) << "The recording settings were not applied";
            return false;
        }
    }
    SetModified(false);
    return true;
}

// ---- Context menu and propagation --------------------------------------------------------

bool CRecorgSetup::OnGrid(QPoint globalPos) const
{
    return grid_ && QRect(grid_->mapToGlobal(QPoint(0, 0)), grid_->size()).contains(globalPos);
}

// The right and bottom edges count as inside here, unlike in CellFromPoint: with left 0 and width
// 100, x from 0 to 100 is accepted.
bool CRecorgSetup::OnStrip(QPoint globalPos) const
{
    if (!strip_)
        return false;
    const QPoint p = strip_->mapFromGlobal(globalPos);
    const QRect r = strip_->StripRect();
    return p.x() >= r.left() && p.x() <= r.left() + r.width() && p.y() >= r.top() && p.y() <= r.top() + r.height();
}

// Translates a global point to a column, or gives -1 without a grid. The scroll offset is added
// because columns are measured from the start of the content: x 40 in a view scrolled by 100 is
// looked up as 140.
int CRecorgSetup::ColumnAt(QPoint globalPos) const
{
    if (!grid_)
        return -1;
    QWidget* viewport = grid_->Grid().viewport();
    return grid_->Grid().ColumnFromX(viewport->mapFromGlobal(globalPos).x() + grid_->GetScrollOffset().x());
}

// The column comes from the point, but the row is the grid's current row, since that row's camera
// is the source of the copy. Nothing opens for the name and stream columns, for points outside
// grid and strip, or for cells that show a placeholder text.
void CRecorgSetup::OnContextMenu(QPoint globalPos)
{
    if (!grid_ || enable_ == 0)
        return;
    if (OnGrid(globalPos)) {
        const int row = grid_->GetCurrentRow();
        if (row < 0)
            return;
        const int column = ColumnAt(globalPos);
        if (column < 0 || column >= kColumnCount || column == kName || column == kStream)
            return;
        const VARIANT value = grid_->GetValue(row, column);
        if (value.Type() == VT_BSTR) {
            const QString text = value.TextValue();
            if (text == UnknownText() || text == NotAvailableText())
                return;
        }
    } else if (!OnStrip(globalPos)) {
        return;
    }
    // Ends the edit before the menu opens, so that PropagateColumn later reads the value as
    // entered.
    grid_->Grid().EndEdit(false);
    // Kept for OnPropagateToAll, which has to know where the menu was opened; by the time an entry
    // is chosen the pointer is elsewhere.
    menuPoint_ = globalPos;
    QMenu menu(Window());
    QAction* propagate =
        menu.addAction(LangText(u"COMMON", u"propogate_to_all", QStringLiteral("Propogate to all"), 255));
    propagate->setObjectName(QString::number(ID_PROPAGATE_TO_ALL));
    propagate->setData(static_cast<int>(ID_PROPAGATE_TO_ALL));
    QAction* ptz = menu.addAction(QStringLiteral("PTZ privilege schedule"));
    ptz->setObjectName(QString::number(ID_PTZ_SCHEDULE));
    ptz->setData(static_cast<int>(ID_PTZ_SCHEDULE));
    ptz->setEnabled(false);
    // The call blocks until the menu closes and gives null when it is dismissed, in which case
    // nothing is copied.
    if (QAction* chosen = menu.exec(globalPos); chosen && chosen->data().toInt() == ID_PROPAGATE_TO_ALL)
        OnPropagateToAll();
}

void CRecorgSetup::OnPropagateToAll()
{
    if (!CurrentCamera())
        return;
    // The menu opens over the grid or the strip only, so a point that is not on the grid means the
    // schedule.
    if (OnGrid(menuPoint_)) {
        const int column = ColumnAt(menuPoint_);
        if (column < 0 || column >= kColumnCount)
            return;
        PropagateColumn(column);
    } else {
        PropagateSchedule();
    }
    SetModified(true);
}

void CRecorgSetup::PropagateSchedule()
{
    const CCameraInfo* source = CurrentCamera();
    for (int row = 0; row < grid_->GetRowCount(); ++row) {
        CCameraInfo* target = CameraOfRow(row);
        // Cameras are compared by pointer, so the source is never copied onto itself; rows without
        // a camera are passed over.
        if (target && target != source)
            CopyScheduleTo(*source, target);
    }
}

// Copies the current row's value in one column to the other cameras. Each target is changed first
// and its cell is then set to what the target accepted, so a row can end up with a value other
// than the source's.
void CRecorgSetup::PropagateColumn(int column)
{
    CCameraInfo* source = CurrentCamera();
    const int current = grid_->GetCurrentRow();
    const VARIANT cell = grid_->GetValue(current, column);
    const std::optional<int> number = IntOf(cell);
    // A cell without a number has nothing to copy, and names and stream choices stay with their
    // own camera.
    if (!number || column == kName || column == kStream)
        return;
    const int v = *number;
    // Paired with the call after the loop. A return in between would leave the grid without
    // redrawing.
    grid_->SetRedraw(false);
    for (int row = 0; row < grid_->GetRowCount(); ++row) {
        CCameraInfo* target = CameraOfRow(row);
        if (!target || target == source)
            continue;
        // The target's own current stream, which may differ from the source's: values are written
        // to the stream the target records.
        const int t = target->GetCurrentStream(kRecordingSet);
        const std::optional<int> shownPreference = IntOf(grid_->GetValue(row, kPreference));
        // The preference as the target's row shows it, or -1 when it is unknown or the cell holds
        // no number. With -1 both quality and bitrate may be copied; with 0 only quality, with 1
        // only bitrate.
        const int p = target->GetPreference(kRecordingSet, t) < 0 || !shownPreference ? -1 : *shownPreference;
        switch (column) {
        case kRecord:
            target->SetRecMode(v);
            grid_->SetValue(row, kRecord, Variant(v));
            break;
        case kPre:
            // The limits are applied again for the target and the cell shows the value read back.
            target->SetRecordValue1(ClampPre(v));
            grid_->SetValue(row, kPre, Variant(target->GetRecordValue1()));
            break;
        case kPost:
            target->SetRecordValue2(ClampPost(v));
            grid_->SetValue(row, kPost, Variant(target->GetRecordValue2()));
            break;
        case kPreference:
            // An unknown preference marks a camera without this setting, so neither the camera nor
            // its cells are touched.
            if (target->GetPreference(kRecordingSet, t) < 0)
                break;
            target->SetPreference(kRecordingSet, t, v);
            grid_->SetValue(row, kPreference, Variant(v));
            // Shows the pair of cells the same way OnModified does: a preference other than 0 uses
            // bitrate and blanks quality, while 0 does the reverse. The camera keeps both stored
            // values.
            if (v != 0) {
                grid_->SetValue(row, kQuality, Variant(NotAvailableText()));
                grid_->SetValue(row, kBitrate, Variant(target->GetBitrate(kRecordingSet, t)));
            } else {
                grid_->SetValue(row, kQuality, Variant(target->GetQuality(kRecordingSet, t)));
                grid_->SetValue(row, kBitrate, Variant(NotAvailableText()));
            }
            break;
        case kResolution:
            // The number is a position in the source's list and not a code. Position 2 may be
            // another size at the target, so the match goes by size and the cell gets the target's
            // own position.
            if (const std::optional<int> position = PropagateResolution(*source, v, target))
                grid_->SetValue(row, kResolution, Variant(*position));
            break;
        case kFrameRate:
            if (const std::optional<int> shown = PropagateFrameRate(v, target))
                grid_->SetValue(row, kFrameRate, Variant(*shown));
            break;
        case kQuality:
            if (target->GetQuality(kRecordingSet, t) >= 0 && (p == 0 || p == -1)) {
                target->SetQuality(kRecordingSet, t, v);
                grid_->SetValue(row, kQuality, Variant(v));
            }
            break;
        case kBitrate:
            if (p == 1 || p == -1)
                if (const std::optional<int> shown = PropagateBitrate(v, target))
                    grid_->SetValue(row, kBitrate, Variant(*shown));
            break;
        case kIFrame:
            if (const std::optional<int> shown = PropagateIFrame(v, target))
                grid_->SetValue(row, kIFrame, Variant(*shown));
            break;
        case kAudio:
            // Any value other than 0 is passed as 1; the cell then shows the word the target
            // reports.
            target->SetChannelMask(v != 0 ? 1 : 0);
            grid_->SetValue(row, kAudio, Variant(target->GetChannelMask()));
            break;
        default:
            break;
        }
    }
    grid_->SetRedraw(true);
}

// ---- The grid ---------------------------------------------------------------------------

CCameraInfo* CRecorgSetup::CameraOfRow(int row) const
{
    if (!grid_ || !cameras_ || row < 0 || row >= grid_->GetRowCount())
        return nullptr;
    const std::optional<int> position = grid_->GetRowData(row).ToInt32();
    if (!position || *position < 0 || static_cast<std::size_t>(*position) >= cameras_->size())
        return nullptr;
    return (*cameras_)[*position].get();
}

CCameraInfo* CRecorgSetup::CurrentCamera() const { return grid_ ? CameraOfRow(grid_->GetCurrentRow()) : nullptr; }

void CRecorgSetup::AddGridColumns()
{
    // The columns are added in the order of kColumns, which has to match the Column enum, because
    // cells are addressed by its values everywhere else.
    for (const ColumnSpec& column : kColumns)
        grid_->AddColumn(LangText(kRecorgSetupSection, column.key, QString::fromUtf16(column.title), 255), column.width,
                         column.type, column.param, column.vt);
    // These ranges bound the spin controls only. Entries are limited again when stored, the
    // I-frame by the camera's own capability range.
    grid_->SetUpDownRange(kPre, Variant(0), Variant(kPreMax));
    grid_->SetUpDownRange(kPost, Variant(0), Variant(kPostMax));
    grid_->SetUpDownRange(kIFrame, Variant(0), Variant(kIFrameMax));
}

// A type applies to the whole column and not to one cell. That is why OnBeforeEdit sets the types
// afresh for the row about to be edited.
void CRecorgSetup::SetColumnType(int column, int type) { grid_->SetColumnType(column, type, VT_BSTR); }

void CRecorgSetup::FillResolutionList(int row, const std::vector<ResolutionEntry>& list)
{
    // The old list is removed first, since this runs again at each edit of the row and would
    // otherwise add the entries twice. The value of an entry is its position, which OnModified
    // turns back into a code.
    grid_->RemoveItemList(kResolution, row);
    for (const Choice& choice : ResolutionChoices(list))
        grid_->AddDropdownItem(kResolution, Variant(choice.value), Variant(choice.text), row);
}

void CRecorgSetup::FillStreamList(int row, const CCameraInfo& camera, int stream)
{
    grid_->RemoveItemList(kStream, row);
    for (const Choice& choice : StreamChoices(camera.GetDualStream(), stream))
        grid_->AddDropdownItem(kStream, Variant(choice.value), Variant(choice.text), row);
}

void CRecorgSetup::FillFrameRateList(int row, int stream, const CCameraInfo& camera)
{
    grid_->RemoveItemList(kFrameRate, row);
    // The choices are read for the stream passed in, because range cameras count their cell values
    // from that stream's lowest rate.
    for (const Choice& choice : FrameRateChoices(ReadStream(camera, stream)))
        grid_->AddDropdownItem(kFrameRate, Variant(choice.value), Variant(choice.text), row);
}

// Preference and quality offer the same choices for each camera, so they use the columns' default
// lists, while the lists built by FillRowLists belong to one row.
void CRecorgSetup::FillDefaultLists()
{
    grid_->RemoveItemList(kPreference, gridlogic::kDefaultList);
    for (int i = 0; i < BitrateModeList().Size(); ++i)
        grid_->AddDropdownItem(kPreference, Variant(i), Variant(BitrateModeList().Text(i)));
    grid_->RemoveItemList(kQuality, gridlogic::kDefaultList);
    for (int i = 0; i < QualityNameList().Size(); ++i)
        grid_->AddDropdownItem(kQuality, Variant(i), Variant(QualityNameList().Text(i)));
}

void CRecorgSetup::FillRowLists(int row, const CCameraInfo& camera, int stream)
{
    std::vector<ResolutionEntry> resolutions;
    camera.GetResolutionList(kRecordingSet, stream, &resolutions);
    FillResolutionList(row, resolutions);
    FillStreamList(row, camera, stream);
    FillFrameRateList(row, stream, camera);
}

void CRecorgSetup::FillGrid()
{
    if (!grid_ || !cameras_)
        return;
    // Remembered because deleting the rows loses the selection; it is restored at the end when
    // that many rows still exist.
    const int previous = grid_->GetCurrentRow();
    // Drops an open edit instead of storing it. The rows are about to be deleted and the cells are
    // reloaded from the cameras.
    grid_->Grid().EndEdit(true);
    grid_->SetRedraw(false);
    grid_->Grid().DeleteAllRows();
    // The stream value columns start without an editor; OnBeforeEdit gives them one that suits the
    // row being edited.
    for (int column : {kQuality, kBitrate, kPreference, kResolution, kFrameRate, kIFrame})
        SetColumnType(column, CGridCtrl::kTypeNone);
    grid_->RemoveItemList(kResolution, gridlogic::kDefaultList);
    FillDefaultLists();
    for (std::size_t i = 0; i < cameras_->size(); ++i) {
        const CCameraInfo* camera = (*cameras_)[i].get();
        // Empty entries get no row, so row and list position can differ: with a list of A, empty,
        // B, camera B is in row 1 but at position 2. The position stored as row data below keeps
        // the two connected.
        if (!camera)
            continue;
        const int r = grid_->GetRowCount();
        grid_->AddRow();
        const int s = camera->GetCurrentStream(kRecordingSet);
        FillRowLists(r, *camera, s);
        // Points these cells to the lists just filled under this row's number; without it they
        // would not use the choices of their own camera.
        for (int column : {kResolution, kFrameRate, kStream})
            grid_->Grid().SetCellList(r, column, r);
        // Any recording mode other than 0 is shown as 1.
        grid_->SetValue(r, kRecord, Variant(camera->GetRecMode() != 0 ? 1 : 0));
        grid_->SetValue(r, kName, Variant(camera->GetName()));
        grid_->SetValue(r, kPre, Variant(camera->GetRecordValue1()));
        grid_->SetValue(r, kPost, Variant(camera->GetRecordValue2()));
        grid_->SetValue(r, kStream, Variant(s));
        const StreamValues values = ReadStream(*camera, s);
        const RowLayout layout = FillLayout(values);
        for (int column = kPreference; column <= kIFrame; ++column)
            grid_->SetValue(r, column, layout.Cell(column));
        grid_->EnableCell(r, kPreference, layout.preferenceEnabled ? TRUE : FALSE);
        if (values.AllKnown())
            if (const std::optional<int> p = values.ResolutionPosition())
                grid_->AddDropdownItem(kResolution, Variant(*p), Variant(ResolutionChoices(values.resolutions)[*p].text));
        grid_->SetValue(r, kAudio, Variant(camera->GetChannelMask()));
        grid_->SetRowData(r, Variant(static_cast<std::int32_t>(i)));
    }
    grid_->SetRedraw(true);
    // The row is restored by number and not by camera, so after a change in the list another
    // camera may be current.
    if (previous >= 0 && previous < grid_->GetRowCount())
        grid_->Grid().SetCurrentRow(previous);
}

// Prepares the row for editing: which columns can be edited, with which editor and choices,
// depends on the camera and its recording stream. Since column types are shared by the rows, each
// branch has to set both the types it needs and the ones it does not, or the last edited row's
// types would remain.
void CRecorgSetup::OnBeforeEdit(int, int row)
{
    CCameraInfo* camera = CameraOfRow(row);
    if (!camera)
        return;
    // 1.
    const bool streamChangeable = camera->GetAddressKind() != 1 && camera->GetDualStream() > 0;
    // A choice of stream needs a camera with dual streaming and an address kind other than 1.
    SetColumnType(kStream, streamChangeable ? CGridCtrl::kTypeDropdownList : CGridCtrl::kTypeNone);
    // 2, 3.
    const int s = camera->GetCurrentStream(kRecordingSet);
    const StreamValues v = ReadStream(*camera, s);
    // Refilled here because the stream, and with it resolutions and rates, may have changed since
    // the grid was filled.
    FillRowLists(row, *camera, s);
    grid_->SetValue(row, kStream, Variant(s));
    FillDefaultLists();
    // 4.
    if (!v.AllKnown()) {
        // One unknown value is enough to close these columns for the row, so no setting is edited
        // on a partly known stream.
        for (int column : {kQuality, kBitrate, kPreference, kResolution, kFrameRate, kIFrame})
            SetColumnType(column, CGridCtrl::kTypeNone);
        return;
    }
    grid_->SetValue(row, kFrameRate, Variant(FrameRateCell(v)));
    if (v.range) {
        // 5.
        SetColumnType(kPreference, CGridCtrl::kTypeNone);
        grid_->SetValue(row, kPreference, Variant(UnknownText()));
        SetColumnType(kQuality, CGridCtrl::kTypeDropdownList);
        grid_->SetValue(row, kQuality, Variant(v.quality));
        SetColumnType(kBitrate, CGridCtrl::kTypeNumber);
    } else {
        // 6.
        const int p = IntOf(grid_->GetValue(row, kPreference)).value_or(0);
        const auto blankOrNa = [this](int r, int c) {
            const QString text = grid_->GetValue(r, c).ToText();
            return text.isEmpty() || text.compare(NotAvailableText(), Qt::CaseInsensitive) == 0;
        };
        // The preference decides which of quality and bitrate can be edited. The cells are
        // rewritten only if the one not in use still shows a value: with preference 1 and quality
        // showing 3, quality becomes not available and bitrate its stored value. If it is already
        // blank or not available, both stay as they are.
        if (p != 0) {
            SetColumnType(kQuality, CGridCtrl::kTypeNone);
            SetColumnType(kBitrate, CGridCtrl::kTypeNumber);
            if (!blankOrNa(row, kQuality)) {
                grid_->SetValue(row, kQuality, Variant(NotAvailableText()));
                grid_->SetValue(row, kBitrate, Variant(v.bitrate));
            }
        } else {
            SetColumnType(kQuality, CGridCtrl::kTypeDropdownList);
            SetColumnType(kBitrate, CGridCtrl::kTypeNone);
            if (!blankOrNa(row, kBitrate)) {
                grid_->SetValue(row, kQuality, Variant(v.quality));
                grid_->SetValue(row, kBitrate, Variant(NotAvailableText()));
            }
        }
        // Set again here, because a range camera edited before has left this column without an
        // editor.
        SetColumnType(kPreference, CGridCtrl::kTypeDropdownList);
    }
    // 7.
    SetColumnType(kResolution, CGridCtrl::kTypeDropdownList);
    SetColumnType(kFrameRate, CGridCtrl::kTypeDropdownList);
    // Streams with algorithm 1 have no editable I-frame interval, whatever value the camera
    // reports.
    SetColumnType(kIFrame, v.algorithm == 1 ? CGridCtrl::kTypeNone : CGridCtrl::kTypeNumber);
    if (const std::optional<int> p = v.ResolutionPosition())
        grid_->SetValue(row, kResolution, Variant(*p));
}

// Writes an entry into the camera of the current row, on its current recording stream. Entries
// that depend on other cells also update those, and a column without a case of its own changes no
// camera value.
void CRecorgSetup::OnModified(int, int column, VARIANT value)
{
    const int row = grid_ ? grid_->GetCurrentRow() : -1;
    CCameraInfo* camera = CameraOfRow(row);
    if (!camera)
        return;
    const int s = camera->GetCurrentStream(kRecordingSet);
    const std::optional<int> number = IntOf(value);
    switch (column) {
    case kRecord:
        camera->SetRecMode(number.value_or(0));
        break;
    case kPre:
        // An entry that is not a number leaves the stored time alone, whereas for the recording
        // mode above it counts as 0.
        if (number)
            camera->SetRecordValue1(ClampPre(*number));
        break;
    case kPost:
        if (number)
            camera->SetRecordValue2(ClampPost(*number));
        break;
    case kStream:
        // Only a different stream from 0 to 3 causes a switch; choosing the current one again
        // keeps the row as it is.
        if (number && *number >= 0 && *number <= 3 && *number != s) {
            OnStreamChanged(row, *camera, *number);
            return SetModified(true);
        }
        break;
    case kPreference: {
        // The chosen preference: its cell takes it when the edit is
        // committed; quality and bitrate show what that preference uses.
        const int p = number.value_or(0);
        grid_->Grid().EndEdit(false);
        if (number)
            camera->SetPreference(kRecordingSet, s, *number);
        grid_->SetValue(row, kPreference, Variant(p));
        // Only the cells change here. The camera keeps both quality and bitrate, so going back to
        // the earlier preference shows the old value again.
        if (p != 0) {
            grid_->SetValue(row, kQuality, Variant(NotAvailableText()));
            grid_->SetValue(row, kBitrate, Variant(camera->GetBitrate(kRecordingSet, s)));
        } else {
            grid_->SetValue(row, kQuality, Variant(camera->GetQuality(kRecordingSet, s)));
            grid_->SetValue(row, kBitrate, Variant(NotAvailableText()));
        }
        // Opens the editor again, since it was closed above to let the cell be set.
        grid_->Grid().BeginEdit(row, kPreference);
        break;
    }
    case kResolution: {
        std::vector<ResolutionEntry> list;
        camera->GetResolutionList(kRecordingSet, s, &list);
        // The cell holds a position in this stream's list, and the camera wants the code found
        // there. No number or a position past the end stores 0.
        const int position = number.value_or(-1);
        camera->SetResolution(kRecordingSet, s,
                              position >= 0 && static_cast<std::size_t>(position) < list.size() ? list[position].code
                                                                                                 : 0);
        break;
    }
    case kFrameRate:
        // A range value above the stream's highest rate gives no rate, and the camera then keeps
        // the one it has.
        if (number)
            if (const std::optional<double> rate = FrameRateOfCell(ReadStream(*camera, s), *number))
                camera->SetFrameRate(kRecordingSet, s, *rate);
        break;
    case kQuality:
        if (number)
            camera->SetQuality(kRecordingSet, s, *number);
        break;
    case kBitrate:
    case kIFrame:
        OnCapabilityEntry(row, column, *camera, value);
        break;
    case kAudio:
        camera->SetChannelMask(number.value_or(0));
        break;
    default:
        break;
    }
    SetModified(true);
}

// Stores a bitrate or I-frame entry within the camera's limits and corrects the cell if needed.
// With limits of 64 and 4096, an entry of 5000 is stored as 4096 and one of 10 as 64; with a
// maximum of 0 nothing is stored and the old value returns to the cell.
void CRecorgSetup::OnCapabilityEntry(int row, int column, CCameraInfo& camera, const VARIANT& value)
{
    const int s = camera.GetCurrentStream(kRecordingSet);
    const bool bitrate = column == kBitrate;
    const int current = bitrate ? camera.GetBitrate(kRecordingSet, s) : camera.GetIFrame(kRecordingSet, s);
    const Clamped clamped =
        bitrate ? ClampToCapability(value, current, camera.GetCapBitrateMin(kRecordingSet, s),
                                    camera.GetCapBitrateMax(kRecordingSet, s))
                : ClampToCapability(value, current, camera.GetCapIFrameMin(kRecordingSet, s),
                                    camera.GetCapIFrameMax(kRecordingSet, s));
    if (clamped.store) {
        if (bitrate)
            camera.SetBitrate(kRecordingSet, s, clamped.value);
        else
            camera.SetIFrame(kRecordingSet, s, clamped.value);
    }
    // Read back after the possible store, so that the cell shows the camera's value whether or not
    // the entry was accepted.
    const int stored = bitrate ? camera.GetBitrate(kRecordingSet, s) : camera.GetIFrame(kRecordingSet, s);
    const std::optional<int> entered = value.ToInt32();
    // Cell and open editor are both rewritten, but only when the entry differs from the stored
    // value. An accepted entry is left alone, so the user's typing is not disturbed.
    if (!entered || *entered != stored) {
        grid_->SetValue(row, column, Variant(stored));
        grid_->SetEditorValue(row, column, Variant(stored));
    }
}

// Shows stream n in the row and only then makes it the camera's recording stream. Values the
// camera does not know are negative; preference, quality and bitrate are shown together or not at
// all.
void CRecorgSetup::OnStreamChanged(int row, CCameraInfo& camera, int n)
{
    const StreamValues v = ReadStream(camera, n);
    const bool settingsKnown = v.preference >= 0 && v.quality >= 0 && v.bitrate >= 0;
    if (v.range) {
        if (settingsKnown) {
            grid_->SetValue(row, kBitrate, Variant(v.bitrate));
            grid_->SetValue(row, kQuality, Variant(v.quality));
            grid_->SetValue(row, kPreference, Variant(UnknownText()));
        }
    } else if (settingsKnown) {
        // Algorithm 1 is treated as preference 0 whatever the camera stores: quality is shown,
        // bitrate is not available, and the preference cell is locked.
        const int preference = v.algorithm == 1 ? 0 : v.preference;
        if (v.algorithm == 1)
            grid_->SetValue(row, kIFrame, Variant(UnknownText()));
        grid_->EnableCell(row, kPreference, v.algorithm == 1 ? FALSE : TRUE);
        if (preference != 0) {
            grid_->SetValue(row, kQuality, Variant(NotAvailableText()));
            grid_->SetValue(row, kBitrate, Variant(v.bitrate));
        } else {
            grid_->SetValue(row, kQuality, Variant(v.quality));
            grid_->SetValue(row, kBitrate, Variant(NotAvailableText()));
        }
        grid_->SetValue(row, kPreference, Variant(preference));
    }
    if (v.frameRate >= 0)
        grid_->SetValue(row, kFrameRate, Variant(FrameRateCell(v)));
    // The row's list is replaced before the cell is set, because a position only has a meaning
    // within the new stream's list.
    FillResolutionList(row, v.resolutions);
    if (const std::optional<int> p = v.ResolutionPosition()) {
        grid_->AddDropdownItem(kResolution, Variant(*p), Variant(ResolutionChoices(v.resolutions)[*p].text));
        grid_->SetValue(row, kResolution, Variant(*p));
    } else {
        grid_->SetValue(row, kResolution, Variant(UnknownText()));
    }
    // Leaves the dash set above in place for algorithm 1 on cameras without a rate range; for the
    // rest a known interval is shown.
    if (v.iframe >= 0 && !(v.algorithm == 1 && !v.range))
        grid_->SetValue(row, kIFrame, Variant(v.iframe));
    // The editor is closed before the stream cell gets its new value and is opened again at the
    // end.
    grid_->Grid().EndEdit(false);
    // From here on, edits in this row go to stream n, as OnModified asks the camera for its
    // current stream each time.
    camera.SetCurrentStream(kRecordingSet, n);
    grid_->SetValue(row, kStream, Variant(n));
    grid_->Grid().BeginEdit(row, kStream);
}

// ---- Legend and schedule -----------------------------------------------------------------

void CRecorgSetup::OnCurrentRowChanged(int, int row)
{
    if (const CCameraInfo* camera = CameraOfRow(row)) {
        // The legend comes first, because ShowSchedule takes the colours from legendModes_, which
        // FillModeLegend replaces.
        FillModeLegend(*camera);
        ShowSchedule(*camera);
    } else {
        EmptyLegend();
        ClearSchedule();
    }
}

void CRecorgSetup::EmptyLegend()
{
    legendModes_.clear();
    if (legend_)
        legend_->clear();
    if (combo_)
        combo_->clear();
}

void CRecorgSetup::FillModeCombo(const CCameraInfo& camera)
{
    if (!combo_ || !strip_)
        return;
    combo_->clear();
    const RecordModeList& modes = camera.GetRecordModes();
    // The item data is the mode's index, which OnModeComboCloseUp uses to look it up in
    // legendModes_.
    for (std::size_t j = 0; j < modes.size(); ++j)
        combo_->addItem(modes[j].Name(), static_cast<int>(j));
    // Refilling selects the first mode and sets the brush to match, so an earlier choice is lost;
    // without modes the brush is empty.
    combo_->setCurrentIndex(modes.empty() ? -1 : 0);
    // The brush is what the combo shows.
    strip_->Brush() = modes.empty() ? ScheduleBrush() : ScheduleBrush{modes[0].EventSet(), modes[0].Colour()};
}

void CRecorgSetup::FillModeLegend(const CCameraInfo& camera)
{
    if (!legend_)
        return;
    legend_->clear();
    // A copy, which legend, brush and cell colours share. It has to be taken again whenever the
    // camera's modes change.
    legendModes_ = camera.GetRecordModes();
    for (const RecordModeInfo& mode : legendModes_) {
        auto* item = new QListWidgetItem(mode.Name(), legend_);
        item->setData(CLegendDelegate::kColourRole, mode.Colour());
    }
    FillModeCombo(camera);
}

void CRecorgSetup::ShowSchedule(const CCameraInfo& camera)
{
    if (!strip_)
        return;
    // A slot whose event set matches none of these modes keeps its set but is drawn in colour 0.
    LoadScheduleCells(strip_->Cells(), camera.GetRecordSchedule(), legendModes_);
    strip_->update();
}

void CRecorgSetup::ClearSchedule()
{
    if (!strip_)
        return;
    ClearScheduleCells(strip_->Cells());
    strip_->update();
}

void CRecorgSetup::OnModeComboCloseUp()
{
    if (!combo_ || !strip_)
        return;
    // Without a valid choice the brush paints event set 0, the value of an empty slot.
    strip_->Brush().eventSet = 0;
    const std::optional<int> j = combo_->currentIndex() >= 0 ? std::optional<int>(combo_->currentData().toInt())
                                                             : std::nullopt;
    if (j && *j >= 0 && static_cast<std::size_t>(*j) < legendModes_.size())
        strip_->Brush() = ScheduleBrush{legendModes_[*j].EventSet(), legendModes_[*j].Colour()};
}

bool CRecorgSetup::CanPaintSchedule() { return enable_ != 0 && CurrentCamera() != nullptr; }

void CRecorgSetup::OnSchedulePainted()
{
    CCameraInfo* camera = CurrentCamera();
    if (!camera || !strip_)
        return;
    // Starts from the camera's own block, since StoreScheduleCells writes the slots only; the
    // words behind them, such as pre and post times, have to survive.
    RecordScheduleBlock block = camera->GetRecordSchedule();
    StoreScheduleCells(strip_->Cells(), &block);
    camera->SetRecordSchedule(block);
    SetModified(true);
}

void CRecorgSetup::OnEditRecordModes()
{
    CCameraInfo* camera = CurrentCamera();
    if (!camera || enable_ == 0)
        return;
    // The editor works on these copies, so leaving it with Cancel keeps the camera as it was.
    RecordModeList modes = camera->GetRecordModes();
    RecordEventList events = camera->GetRecordEvents();
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : Window();
    if (modeEditor_(owner, *camera, cameras_, &modes, &events)) {
        camera->GetRecordModes() = std::move(modes);
        camera->GetRecordEvents() = std::move(events);
        FillModeLegend(*camera);
        // Has to come before the commit. If a mode went from set 3 to 7, a slot of 3 becomes 7
        // here; after a commit no mode would remember 3 and the slot would be emptied.
        RemapSchedule(&camera->GetRecordSchedule(), camera->GetRecordModes());
        CommitModeEventSets(&camera->GetRecordModes());
        // Taken again after the commit, so the copy also carries the new previous event sets.
        legendModes_ = camera->GetRecordModes();
        ShowSchedule(*camera);
        SetModified(true);
    }
    // Runs after Cancel too, and puts combo and brush back to the first mode.
    FillModeCombo(*camera);
}

// ---- Stream settings from the recorder ------------------------------------------------

void CRecorgSetup::JoinFinishedRequests(bool all)
{
    for (auto it = requests_.begin(); it != requests_.end();) {
        bool done = false;
        {
            // The lock is held for this look only. Joining under it could hang, as the worker
            // needs it to report its result, and erasing the entry may destroy the mutex.
            std::lock_guard lock((*it)->lock);
            done = (*it)->done;
        }
        if (done || all) {
            if ((*it)->worker.joinable())
                (*it)->worker.join();
            it = requests_.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<std::pair<HRESULT, QString>> CRecorgSetup::RequestStreamSettings()
{
    JoinFinishedRequests(false);
    // Shared by this method, the worker and the queued callback, because after Cancel the worker
    // goes on and still needs a place for its result.
    auto request = std::make_shared<PendingRequest>();
    QDialog wait(Window());
    wait.setObjectName(QStringLiteral("RecordWait"));
    wait.setWindowTitle(QStringLiteral("Wardwell"));
    auto* layout = new QVBoxLayout(&wait);
    layout->addWidget(
        new QLabel(LangText(kRecorgSetupSection, u"btn_get_from_cameras", QStringLiteral("Get from cameras")) +
                       QStringLiteral("..."),
                   &wait));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &wait);
    cancel->setObjectName(QString::number(platform::IDCANCEL));
    QObject::connect(cancel, &QPushButton::clicked, &wait, &QDialog::reject);
    layout->addWidget(cancel);
    request->wait = &wait;

    // Copied so that the worker uses neither the page nor its members; it may still be running
    // when this method has returned.
    CNetworkMngr* manager = manager_;
    auto ask = [request, manager] {
        QString reply;
        // Called without the lock, since it can take as long as the timeout and the user interface
        // needs the lock meanwhile.
        const HRESULT hr = manager->GetData(kStreamSettingsCode, &reply, kStreamSettingsTimeoutS);
        {
            std::lock_guard lock(request->lock);
            request->done = true;
            request->result = hr;
            request->reply = reply;
        }
        // Widgets may be touched only on the application's main thread, so closing the dialog is
        // queued there instead of being done by the worker.
        QMetaObject::invokeMethod(
            qApp,
            [request] {
                std::lock_guard lock(request->lock);
                if (request->wait)
                    request->wait->done(platform::IDOK);
            },
            Qt::QueuedConnection);
    };
    // With a view, the request is one of its threads: the view joins it
    // before its manager goes, also one the operator left here.
    ViewThreads* threads = view_ ? &view_->Threads() : nullptr;
    if (threads) {
        if (!threads->Start(kStreamSettingsThread, [ask](ViewThreadContext&) { ask(); }))
            return std::nullopt;  // the view is stopping
    } else {
        request->worker = std::thread(ask);
        // Kept so that a later request or the destructor can join the thread.
        requests_.push_back(request);
    }

    bool done = false;
    {
        std::lock_guard lock(request->lock);
        // An answer that is already here skips the dialog. One that arrives after this look has
        // queued its callback, which the dialog's own event loop runs and so closes it.
        done = request->done;
    }
    SetBusy(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!done)
        platform::Prompt().RunModal(wait);
    QApplication::restoreOverrideCursor();
    SetBusy(false);
    std::lock_guard lock(request->lock);
    // Cuts the link to the dialog on this stack before it is destroyed; a callback still waiting
    // in the queue then does nothing.
    request->wait = nullptr;
    if (threads) {
        // Answered: its thread ends now; left: it ends with its request.
        if (request->done)
            threads->Stop(kStreamSettingsThread);
        else
            threads->StopLater(kStreamSettingsThread);
    }
    // Decided by done and not by how the dialog closed, so a reply that comes in just as Cancel is
    // pressed is still used.
    if (!request->done)
        return std::nullopt;  // cancelled: a late reply is dropped
    return std::make_pair(request->result, request->reply);
}

// Asks the recorder for the cameras' stream settings, writes the reply into the camera list and
// reloads the page from it. A cancelled request ends silently, while a failed one or a reply
// without a document shows a message; in none of these cases is the page marked modified.
void CRecorgSetup::GetVideoSettings()
{
    // 1.
    if (!manager_ || !cameras_ || cameras_->empty())
        return;
    // 2.
    const std::optional<std::pair<HRESULT, QString>> answer = RequestStreamSettings();
    if (!answer)
        return;
    const QString failure = QStringLiteral("Failed to get camera settings from nvrs.");
    // Success codes other than S_OK count as failure too.
    if (answer->first != S_OK) {
        platform::ShowMessage(Window(), failure, kFailureCaption, platform::MB_OK);
        return;
    }
    // 3, 4. A reply without a document changes nothing.
    const std::optional<std::vector<bool>> received = TakeStreamSettingsReply(answer->second, *cameras_);
    if (!received) {
        qCWarning(lcRecordSetup) << "The stream settings reply holds no document";
        platform::ShowMessage(Window(), failure, kFailureCaption, platform::MB_OK);
        return;
    }
    // 5.
    const QString names = MissingCameraNames(*cameras_, *received);
    // 6.
    FillGrid();
    // Refreshes legend and strip explicitly, so they match the cameras even if the rebuilt grid
    // has the same current row as before.
    if (const CCameraInfo* camera = CurrentCamera()) {
        FillModeLegend(*camera);
        ShowSchedule(*camera);
    }
    // 7.
    if (!names.isEmpty()) {
        // Missing cameras are only reported: the settings that did arrive stay in the list, and
        // the page is still marked modified below.
        const QString report = LangText(u"VIDEO_ENCODING_NOTEBOOK", u"msg_couldnt_get_settings",
                                        QStringLiteral("Couldn't get settings from cameras"), 255);
        platform::ShowMessage(Window(), report + QStringLiteral(":\n\t") + names, kFailureCaption, platform::MB_OK);
    }
    // 8.
    SetModified(true);
}
