/*
 * Shows one grid row per camera with its encoding settings, lets them be edited in place, and has
 * the view apply them. The camera records are the real store: edits, fetched replies and copied
 * values are written to them, and cells are laid out again from them. Row numbers are indexes into
 * the camera list, so rows and list have to stay in step. Changes are tracked twice, as a modified
 * state of the page and as a set of changed cameras, which the view reads during apply. Fetching
 * runs as a chain of queued steps, one camera each, and a generation number makes steps left over
 * from an earlier run do nothing.
 */
#include "setup/VideoEncodingPage.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Prompt.h"
#include "platform/controls/RavelLiveCtl.h"
#include "setup/EncodingRules.h"
#include "setup/NoticeLabels.h"
#include "setup/VideoEncodingRows.h"
#include "view/NvrAppView.h"

Q_LOGGING_CATEGORY(lcVideoEncoding, "wardwell.setup.encoding")

using namespace encoding;
using platform::Variant;

namespace {

constexpr auto kVideoEncodingPageSection = u"VIDEO_ENCODING_NOTEBOOK";

// One grid column: the language key with its fallback title, then the width, cell type and
// parameter handed to AddColumn.
struct ColumnSpec {
    const char16_t* key;
    const char* title;
    int width;
    int type;
    int param;
};

// The order matters: columns are added in this order and addressed elsewhere by index (kStream,
// kPreference and so on), so a moved entry has to move together with its index.
constexpr ColumnSpec kColumns[kColumnCount] = {
    {u"grid_name", "Name", 140, CGridCtrl::kTypeNone, 0},
    {u"grid_stream", "Stream", 100, CGridCtrl::kTypeDropdownList, 1},
    {u"grid_preference", "Preference", 80, CGridCtrl::kTypeDropdownList, 1},
    {u"grid_resolution", "Resolution", 80, CGridCtrl::kTypeDropdownList, 1},
    {u"grid_framerate", "Framerate", 72, CGridCtrl::kTypeDropdownList, 1},
    {u"grid_quality", "Quality", 90, CGridCtrl::kTypeDropdownList, 1},
    {u"grid_bitrate", "Bitrate", 60, CGridCtrl::kTypeNumber, 1},
    {u"grid_iframe", "I-Frame", 60, CGridCtrl::kTypeNumber, 1},
};

// Finds a direct child by its object name, which is the control ID in decimal. A null window or a
// child of another type gives null, so callers test the result before use.
template <class W>
W* Child(QWidget* window, int id)
{
    return window ? window->findChild<W*>(QString::number(id), Qt::FindDirectChildrenOnly) : nullptr;
}

void AddChoices(CGridCtrl& grid, int column, const Choices& choices, int listId)
{
    for (const auto& [value, text] : choices)
        grid.AddDropdownItem(column, Variant(value), Variant(text), listId);
}

}  // namespace

// State of one running fetch. That fetch_ is set is itself the sign that a fetch runs; next is the
// index of the camera to ask, and failed gathers the names for a single message at the end.
struct CVideoEncodingPage::Fetch {
    std::size_t next = 0;
    bool showErrors = true;
    QStringList failed;
};

CVideoEncodingPage::CVideoEncodingPage() : PropertyPage(IDD)
{
    SetTitle(LangText(kVideoEncodingPageSection, u"dlg_caption", QStringLiteral("Video encoding")));
}

CVideoEncodingPage::~CVideoEncodingPage()
{
    // Done here because the clean-up in OnDestroyWindow uses members of this class, which are gone
    // once this destructor has finished.
    DestroyWindow();
}

void CVideoEncodingPage::SetContext(QWidget* viewWindow, CNvrAppView* view, int setupRights)
{
    viewWindow_ = viewWindow;
    view_ = view;
    mayEdit_ = setupRights;
    // A new context starts without changes, so marks made under the former one are not carried
    // over.
    ResetModified();
    changedCameras_.clear();
}

void CVideoEncodingPage::SetEtcContext(int autoGet, int onlyModified, CameraList* cameras)
{
    autoGet_ = autoGet;
    onlyModified_ = onlyModified;
    cameras_ = cameras;
}

// Gives one flag per camera in list order: with three cameras and only the second changed, the
// result is 0, 1, 0. Without a camera list it is empty.
std::vector<int> CVideoEncodingPage::GetCameraChangedFlags() const
{
    std::vector<int> flags;
    if (!cameras_)
        return flags;
    for (const auto& camera : *cameras_)
        flags.push_back(changedCameras_.count(camera.get()) ? 1 : 0);
    return flags;
}

QString CVideoEncodingPage::NotAvailable() const
{
    return LangText(u"RECORD_SETUP_NOTEBOOK", u"not_available", QStringLiteral("N/A"));
}

// ---- Window ------------------------------------------------------------------------

void CVideoEncodingPage::OnInitDialog(QWidget& window)
{
    window.resize(DluToPixels(QSize(530, 341)));
    grid_ = new CGridCtrl;
    grid_->Create(&window, DluToPixels(QRect(7, 7, 516, 228)), IDC_GRID);
    grid_->SetListener(this);
    for (const ColumnSpec& c : kColumns) {
        const QString title = LangText(kVideoEncodingPageSection, c.key, QString::fromLatin1(c.title));
        grid_->AddColumn(title, c.width, c.type, c.param, VT_BSTR, title);
    }
    auto* get = CreateDlgItem<QPushButton>(&window, IDC_GET_FROM_CAMERAS, QRect(7, 241, 90, 14));
    get->setText(QStringLiteral("Get from cameras"));
    auto* progress = CreateDlgItem<QProgressBar>(&window, IDC_PROGRESS, QRect(104, 243, 419, 10));
    progress->setTextVisible(false);
    progress->hide();
    auto* onOpen = CreateDlgItem<QCheckBox>(&window, IDC_GET_ON_OPEN, QRect(7, 260, 300, 10));
    onOpen->setText(QStringLiteral("Get settings whenever Display setup is opened"));
    auto* modifiedOnly = CreateDlgItem<QCheckBox>(&window, IDC_MODIFIED_ONLY, QRect(7, 273, 300, 10));
    modifiedOnly->setText(QStringLiteral("Send modified settings only"));
    auto* group = CreateDlgItem<QGroupBox>(&window, IDC_NOTICE_GROUP, QRect(7, 288, 516, 46));
    group->setTitle(QStringLiteral("Notice:"));
    auto* notice = CreateDlgItem<QLabel>(&window, IDC_NOTICE, QRect(14, 300, 500, 10));
    notice->setText(QStringLiteral("Video encoding settings affects encoding operation of the camera. \r\n"
                                   "If other clients are connected to the camera, they will be affected."));
    SetDefaultGuiFont(&window);

    FillGrid();
    onOpen->setChecked(autoGet_ != 0);
    modifiedOnly->setChecked(onlyModified_ != 0);
    QObject::connect(get, &QPushButton::clicked, get, [this] { OnGetButton(); });
    // Connected to clicked, which setChecked does not emit, so setting the boxes above does not
    // count as a change by the user.
    for (QCheckBox* box : {onOpen, modifiedOnly})
        QObject::connect(box, &QCheckBox::clicked, box, [this] { MarkChanged(true); });

    // Without the setup right nothing is fetched into the records.
    if (autoGet_ && mayEdit_) {
        // The start is queued so the window can finish opening first. If the user presses the Get
        // button before it runs, the number goes from, say, 4 to 5, and this start, still holding
        // 4, does nothing.
        const int generation = fetchGeneration_;
        QTimer::singleShot(0, &window, [this, generation] {
            if (generation == fetchGeneration_)
                GetFromCameras(false);
        });
        grid_->ClearModified(-1);
        MarkChanged(false);
    }

    SetDlgItemLangText(&window, IDC_GET_FROM_CAMERAS, kVideoEncodingPageSection, u"btn_get_from_cam", QString());
    SetDlgItemLangText(&window, IDC_GET_ON_OPEN, kVideoEncodingPageSection, u"check_whenever_diplay_setup_opened",
                       QString());
    SetDlgItemLangText(&window, IDC_MODIFIED_ONLY, kVideoEncodingPageSection, u"check_send_modified_settings_only",
                       QString());
    SetDlgItemLangText(&window, IDC_NOTICE_GROUP, u"COMMON", u"group_notice", QString());
    SetDlgItemLangText(&window, IDC_NOTICE, kVideoEncodingPageSection, u"notice", QString());
    SplitStaticText(notice, &window, group);
    EnableChildWindows(&window, mayEdit_ != 0);
}

void CVideoEncodingPage::OnDestroyWindow()
{
    // Dropping the fetch and raising the number together end the chain: a step that still comes
    // finds neither its number nor a fetch.
    fetch_.reset();
    ++fetchGeneration_;
    if (menu_)
        delete menu_.data();
    // The grid must stop calling the page before the pointer is cleared. The other methods take a
    // null grid_ to mean that there is no window.
    if (grid_)
        grid_->SetListener(nullptr);
    grid_ = nullptr;
}

void CVideoEncodingPage::OnShowWindow(bool shown)
{
    // During a fetch the rows are left alone, as FinishFetch fills the grid again when it ends.
    if (shown && !fetch_)
        FillGrid();
}

bool CVideoEncodingPage::OnWindowEvent(QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    auto* e = static_cast<QContextMenuEvent*>(event);
    // The event counts as handled only if a menu really opened.
    return ShowContextMenu(e->globalPos()) != nullptr;
}

// ---- Grid rows -----------------------------------------------------------------------

CCameraInfo* CVideoEncodingPage::CameraAt(int row) const
{
    // The sign is tested before the cast, since a row of -1 would turn into a huge index.
    if (!cameras_ || row < 0 || static_cast<std::size_t>(row) >= cameras_->size())
        return nullptr;
    return (*cameras_)[static_cast<std::size_t>(row)].get();
}

void CVideoEncodingPage::SetCell(int row, int column, const QString& text)
{
    grid_->SetValue(row, column, Variant(text));
}

void CVideoEncodingPage::SetRowLists(int row)
{
    const CCameraInfo* camera = CameraAt(row);
    if (!camera || !grid_)
        return;
    // The choices depend on the camera and its current stream, so each row has lists of its own,
    // with the row number as list ID: row 3 uses list 3 in these columns. They have to be set
    // again after a stream change.
    const int s = camera->GetCurrentStream(kEncoderSet);
    const Choices lists[] = {StreamChoices(camera->GetDualStream(), s), ResolutionChoices(*camera, s),
                             FrameRateChoices(*camera, s)};
    const int columns[] = {kStream, kResolution, kFrameRate};
    for (int i = 0; i < 3; ++i) {
        // The old list is removed first, otherwise the new choices would be added behind the old
        // ones.
        grid_->RemoveItemList(columns[i], row);
        AddChoices(*grid_, columns[i], lists[i], row);
        grid_->Grid().SetCellList(row, columns[i], row);
    }
}

// Writes the cells of a row from the camera's record. A row without a camera is left as it is.
void CVideoEncodingPage::LayRow(int row, bool whole)
{
    const CCameraInfo* camera = CameraAt(row);
    if (!camera || !grid_)
        return;
    const RowCells cells = RowOf(*camera, NotAvailable());
    for (int c = 0; c < kColumnCount; ++c) {
        // Laying a row out for its edit leaves the preference and I-frame
        // cells as a stream change showed them.
        if (whole || (c != kPreference && c != kIFrame))
            SetCell(row, c, cells.cells[static_cast<std::size_t>(c)]);
    }
}

// Builds the rows anew from the camera records, so it can be called whenever records changed
// outside the grid. Redrawing is off until the rows are complete.
void CVideoEncodingPage::FillGrid()
{
    if (!grid_)
        return;
    grid_->SetRedraw(false);
    grid_->Grid().DeleteAllRows();
    // Types belong to a whole column, not to a cell. They are closed here and opened by
    // OnBeforeEdit to suit the row being edited.
    for (int c : {kQuality, kBitrate, kPreference, kResolution, kFrameRate, kIFrame})
        grid_->SetColumnType(c, CGridCtrl::kTypeNone, VT_BSTR);
    if (cameras_) {
        // Marks of cameras no longer in the list go.
        std::set<const CCameraInfo*> kept;
        for (const auto& camera : *cameras_) {
            if (changedCameras_.count(camera.get()))
                kept.insert(camera.get());
        }
        changedCameras_ = std::move(kept);
        // Preference and quality offer the same choices for each camera, so they share one default
        // list per column instead of a list per row.
        grid_->RemoveItemList(kPreference, gridlogic::kDefaultList);
        AddChoices(*grid_, kPreference, PreferenceChoices(), gridlogic::kDefaultList);
        grid_->RemoveItemList(kQuality, gridlogic::kDefaultList);
        AddChoices(*grid_, kQuality, QualityChoices(), gridlogic::kDefaultList);
        for (std::size_t r = 0; r < cameras_->size(); ++r) {
            grid_->AddRow();
            SetRowLists(static_cast<int>(r));
            LayRow(static_cast<int>(r));
            // Only the two flags are used here, so the text for unavailable cells does not matter.
            const RowCells cells = RowOf(*(*cameras_)[r], QString());
            if (cells.complete && !cells.rangeStream)
                grid_->EnableCell(static_cast<int>(r), kPreference, TRUE);
        }
    }
    // Filling is no edit, so the grid's own marks are cleared. The changed cameras kept above stay
    // marked.
    grid_->ClearModified(-1);
    grid_->SetRedraw(true);
}

void CVideoEncodingPage::MarkCameraChanged(int row)
{
    if (const CCameraInfo* camera = CameraAt(row))
        changedCameras_.insert(camera);
}

// Passing false also forgets the changed cameras. Passing true touches the page state only, so
// callers that changed a record mark its camera separately.
void CVideoEncodingPage::MarkChanged(bool changed)
{
    if (!changed)
        changedCameras_.clear();
    SetModified(changed);
}

// ---- Editing --------------------------------------------------------------------------

void CVideoEncodingPage::OnBeforeEdit(int, int row)
{
    CCameraInfo* camera = CameraAt(row);
    if (!camera || !grid_)
        return;
    // The stream can be chosen only if the camera's address kind is not 1 and its dual stream
    // value is above 0; otherwise the cell is read-only.
    const bool streamEditable = camera->GetAddressKind() != 1 && camera->GetDualStream() > 0;
    grid_->SetColumnType(kStream, streamEditable ? CGridCtrl::kTypeDropdownList : CGridCtrl::kTypeNone, VT_BSTR);
    SetRowLists(row);
    LayRow(row, false);
    const RowCells cells = RowOf(*camera, NotAvailable());
    const auto type = [&](int column, int t) { grid_->SetColumnType(column, t, VT_BSTR); };
    // Without complete settings these columns are closed. The stream column keeps the type set
    // above, so another stream can still be chosen.
    if (!cells.complete) {
        for (int c : {kQuality, kBitrate, kPreference, kResolution, kFrameRate, kIFrame})
            type(c, CGridCtrl::kTypeNone);
        return;
    }
    const int s = camera->GetCurrentStream(kEncoderSet);
    // A range stream takes quality and bitrate together, so both are open and there is no
    // preference to choose between them.
    if (cells.rangeStream) {
        type(kPreference, CGridCtrl::kTypeNone);
        type(kQuality, CGridCtrl::kTypeDropdownList);
        type(kBitrate, CGridCtrl::kTypeNumber);
    } else {
        // The preference decides which of the two can be edited: 0 opens the quality list and
        // closes the bitrate, any other value does the reverse.
        const bool cbr = camera->GetPreference(kEncoderSet, s) != 0;
        type(kQuality, cbr ? CGridCtrl::kTypeNone : CGridCtrl::kTypeDropdownList);
        type(kBitrate, cbr ? CGridCtrl::kTypeNumber : CGridCtrl::kTypeNone);
        type(kPreference, CGridCtrl::kTypeDropdownList);
    }
    // With no resolutions to offer, the cell is closed rather than opened on an empty list.
    type(kResolution, ResolutionChoices(*camera, s).empty() ? CGridCtrl::kTypeNone : CGridCtrl::kTypeDropdownList);
    type(kFrameRate, CGridCtrl::kTypeDropdownList);
    type(kIFrame, camera->GetAlgorithm(kEncoderSet, s) == 1 ? CGridCtrl::kTypeNone : CGridCtrl::kTypeNumber);
}

void CVideoEncodingPage::OnModified(int, int column, VARIANT value)
{
    if (!grid_)
        return;
    // The edited row is taken from the grid's current row; the first argument is not used.
    const int row = grid_->GetCurrentRow();
    CCameraInfo* camera = CameraAt(row);
    if (!camera)
        return;
    MarkCameraChanged(row);
    // Empty when the text is not a number. The list columns then store nothing, and the two typed
    // columns deal with the raw text themselves.
    const std::optional<int> number = ReadTypedInteger(value.ToText());
    switch (column) {
    case kStream:
        // The number indexes the camera's streams, so it has to lie between 0 and kStreams - 1.
        if (number && *number >= 0 && *number < CCameraInfo::kStreams)
            OnStreamChanged(row, *number);
        break;
    case kPreference:
        if (number && StoreEdit(*camera, column, *number)) {
            // The stored preference changes what the row shows, so the edit is closed while the
            // cells are rewritten, then opened again on the same cell.
            grid_->Grid().EndEdit(false);
            LayRow(row);
            grid_->Grid().BeginEdit(row, kPreference);
        }
        break;
    case kResolution:
    case kFrameRate:
    case kQuality:
        // Storing is enough here, as the choice does not change which other cells can be edited.
        if (number)
            StoreEdit(*camera, column, *number);
        break;
    case kBitrate:
    case kIFrame:
        OnLimitedValue(row, column, value);
        break;
    default:
        break;
    }
    MarkChanged(true);
}

void CVideoEncodingPage::OnStreamChanged(int row, int stream)
{
    CCameraInfo* camera = CameraAt(row);
    // The new stream's settings are fetched before it becomes current, so the row below is laid
    // out from fresh values. If the camera gives no usable reply, the row shows what the record
    // already holds.
    GetVideoSettingsForCamera(*camera, stream);
    grid_->Grid().EndEdit(false);
    camera->SetCurrentStream(kEncoderSet, stream);
    SetRowLists(row);
    LayRow(row);
    const RowCells cells = RowOf(*camera, NotAvailable());
    if (cells.complete && !cells.rangeStream) {
        // With algorithm 1 the I-frame cell shows the unknown text and the preference cell is
        // disabled. These come after LayRow, which would overwrite the text.
        const bool fixedIFrame = camera->GetAlgorithm(kEncoderSet, stream) == 1;
        if (fixedIFrame)
            SetCell(row, kIFrame, kUnknownText);
        grid_->EnableCell(row, kPreference, fixedIFrame ? FALSE : TRUE);
    }
    grid_->Grid().BeginEdit(row, kStream);
}

void CVideoEncodingPage::OnLimitedValue(int row, int column, const VARIANT& value)
{
    // The camera is not tested here: the row must be valid, as OnModified has made sure.
    CCameraInfo* camera = CameraAt(row);
    const int s = camera->GetCurrentStream(kEncoderSet);
    const bool bitrate = column == kBitrate;
    const DWORD low = bitrate ? camera->GetCapBitrateMin(kEncoderSet, s) : camera->GetCapIFrameMin(kEncoderSet, s);
    const DWORD high = bitrate ? camera->GetCapBitrateMax(kEncoderSet, s) : camera->GetCapIFrameMax(kEncoderSet, s);
    // The limits are those of the camera's current stream. Text that gives no value leaves the
    // record alone, so with a bitrate of 512 stored, 512 comes back into the cell.
    if (const std::optional<DWORD> v = ClampTypedToLimits(value.ToText(), low, high)) {
        if (bitrate)
            camera->SetBitrate(kEncoderSet, s, static_cast<int>(*v));
        else
            camera->SetIFrame(kEncoderSet, s, static_cast<int>(*v));
    }
    // The cell and its editor show what the record holds.
    const QString shown =
        QString::number(bitrate ? camera->GetBitrate(kEncoderSet, s) : camera->GetIFrame(kEncoderSet, s));
    SetCell(row, column, shown);
    // Both are set because the editor is still open over the cell and would otherwise keep the
    // typed text.
    grid_->SetEditorValue(row, column, Variant(shown));
}

// ---- Fetching from the cameras ---------------------------------------------------------

bool CVideoEncodingPage::AskCamera(const CCameraInfo& camera, int stream, QString* reply) const
{
    // Asks through query_ if one is set, else through the view's first live control. With neither,
    // or with a result other than S_OK, the camera counts as not answered and the reply is not to
    // be used.
    const LONG key = static_cast<LONG>(camera.GetCameraKey());
    if (query_)
        return query_(key, stream, reply) == S_OK;
    if (!view_)
        return false;
    const platform::LiveControl live = view_->State().controls.live[0];
    return live && live.Call(&IRavelLiveCtl::QueryStreamSettings, key, static_cast<LONG>(stream), reply) == S_OK;
}

void CVideoEncodingPage::ShowFailure(const QStringList& names, bool queued)
{
    const QString text = FetchFailureText(LangText(kVideoEncodingPageSection, u"msg_couldnt_get_settings",
                                                   QStringLiteral("Couldn't get settings from cameras")),
                                          names);
    QWidget* owner = Window();
    // Direct display is for the end of a whole fetch. A single camera's fetch can start from a
    // stream choice in the grid, so it queues the message.
    if (!queued) {
        platform::ShowMessage(owner, text, QStringLiteral("Wardwell"), platform::MB_OK);
        return;
    }
    // Never from inside an editor's signal: once the row is laid out again.
    QTimer::singleShot(0, owner, [owner, text] { platform::ShowMessage(owner, text, QStringLiteral("Wardwell")); });
}

// Fetches one stream into the camera's record, waiting for the answer. A reply that cannot be
// parsed is treated like no reply: it is reported if the camera is connected, while a camera known
// to be disconnected passes without a message.
void CVideoEncodingPage::GetVideoSettingsForCamera(CCameraInfo& camera, int stream)
{
    if (!cameras_)
        return;
    try {
        QString reply;
        std::optional<StreamReply> settings;
        if (AskCamera(camera, stream, &reply))
            settings = ParseStreamReply(reply);
        if (settings) {
            qCDebug(lcVideoEncoding).noquote() << SettingsTraceLine(camera.GetName(), stream, *settings);
            StoreStreamReply(camera, stream, *settings, false);
        } else if (camera.GetConnectState()) {
            ShowFailure({camera.GetName()}, Window() != nullptr);
        }
        MarkChanged(true);
    } catch (const std::exception&) {
        qCWarning(lcVideoEncoding) << "Exception in CVideoEncodingPage::GetVideoSettingsForCamera";
    }
}

// The same button starts and cancels: while a fetch runs it is labelled Cancel and ends it.
void CVideoEncodingPage::OnGetButton()
{
    if (fetch_)
        StopFetch();
    else
        GetFromCameras(true);
}

void CVideoEncodingPage::GetFromCameras(bool showErrors)
{
    if (!cameras_ || !grid_ || fetch_)
        return;
    // An open editor is closed first, since the grid is disabled during the fetch and its rows are
    // rebuilt afterwards.
    grid_->Grid().EndEdit(false);
    fetch_ = std::make_unique<Fetch>();
    fetch_->showErrors = showErrors;
    QWidget* window = Window();
    if (auto* progress = Child<QProgressBar>(window, IDC_PROGRESS)) {
        progress->setRange(0, static_cast<int>(cameras_->size()));
        progress->setValue(0);
        progress->show();
    }
    if (auto* button = Child<QPushButton>(window, IDC_GET_FROM_CAMERAS))
        button->setText(LangText(u"COMMON", u"btn_cancel", QStringLiteral("Cancel")));
    grid_->setEnabled(false);
    // Raising the number also cancels a start still queued from opening the window.
    const int generation = ++fetchGeneration_;
    QTimer::singleShot(0, window, [this, generation] {
        if (generation == fetchGeneration_)
            FetchNext();
    });
}

// Asks one camera, then queues itself for the next. Returning to the event loop in between lets
// the progress bar repaint and a click on Cancel get through. With three cameras the bar goes to
// 1, 2 and 3, and the fourth call finds next at 3 and finishes.
void CVideoEncodingPage::FetchNext()
{
    if (!fetch_)
        return;
    if (!cameras_ || fetch_->next >= cameras_->size()) {
        FinishFetch();
        return;
    }
    const std::size_t i = fetch_->next++;
    try {
        CCameraInfo& camera = *(*cameras_)[i];
        const int stream = camera.GetCurrentStream(kEncoderSet);
        QString reply;
        std::optional<StreamReply> settings;
        if (AskCamera(camera, stream, &reply))
            settings = ParseStreamReply(reply);
        // Only the record is written here; the cells follow when FinishFetch fills the grid.
        if (settings)
            StoreStreamReply(camera, stream, *settings, true);
        else if (camera.GetConnectState())
            fetch_->failed << camera.GetName();
    } catch (const std::exception&) {
        qCWarning(lcVideoEncoding) << "Exception in CVideoEncodingPage::GetFromCameras";
        // With the fetch dropped first, FinishFetch still restores the controls but shows no
        // failure list and does not mark the page as changed.
        fetch_.reset();
        FinishFetch();
        return;
    }
    if (auto* progress = Child<QProgressBar>(Window(), IDC_PROGRESS))
        progress->setValue(static_cast<int>(i + 1));
    const int generation = fetchGeneration_;
    QTimer::singleShot(0, Window(), [this, generation] {
        if (generation == fetchGeneration_)
            FetchNext();
    });
}

// Ends a running fetch early. Replies stored so far stay in the records, and cameras not yet asked
// keep their old values.
void CVideoEncodingPage::StopFetch()
{
    if (fetch_)
        FinishFetch();
}

void CVideoEncodingPage::FinishFetch()
{
    // Taken out of fetch_ before anything else, so from here on the page counts as idle, even
    // while a message is on the screen.
    const std::unique_ptr<Fetch> done = std::move(fetch_);
    // Makes a step still queued do nothing, as happens when the user cancels between two cameras.
    ++fetchGeneration_;
    QWidget* window = Window();
    if (auto* button = Child<QPushButton>(window, IDC_GET_FROM_CAMERAS))
        button->setText(LangText(kVideoEncodingPageSection, u"btn_get_from_cam", QStringLiteral("Get from cameras")));
    if (grid_) {
        // Enabled again only with the setup right, so a fetch cannot open the grid to a user who
        // may not edit.
        grid_->setEnabled(mayEdit_ != 0);
        FillGrid();
    }
    if (done) {
        if (done->showErrors && !done->failed.isEmpty())
            ShowFailure(done->failed, false);
        // Comes after FillGrid, which leaves the page state alone. Cancelled fetches count too,
        // since some records may already hold new values.
        MarkChanged(true);
    }
    if (auto* progress = Child<QProgressBar>(window, IDC_PROGRESS))
        progress->hide();
}

// ---- Copying a value to every camera --------------------------------------------------

namespace {

// The column under a screen point of the grid; -1 when none.
int ColumnAt(const CGridCtrl& grid, QPoint globalPos)
{
    const CGridCtrl::CGrid& inner = grid.Grid();
    const QPoint local = inner.viewport()->mapFromGlobal(globalPos);
    // The scroll offset turns the position in the visible part into one in the whole grid: x 30
    // with the grid scrolled by 200 is looked up as 230.
    const int column = inner.ColumnFromX(local.x() + inner.GetScrollOffset().x());
    return column >= 0 && column < inner.GetColumnCount() ? column : -1;
}

bool InGrid(const CGridCtrl& grid, QPoint globalPos)
{
    return QRect(grid.mapToGlobal(QPoint(0, 0)), grid.size()).contains(globalPos);
}

}  // namespace

QMenu* CVideoEncodingPage::ShowContextMenu(QPoint globalPos)
{
    if (!grid_ || !cameras_ || !InGrid(*grid_, globalPos))
        return nullptr;
    // The row is the grid's current one, while the column is the one under the pointer, so the
    // value offered may not be the one directly under the pointer.
    const int row = grid_->GetCurrentRow();
    const int column = ColumnAt(*grid_, globalPos);
    // Columns before the preference, which are name and stream, have no value to copy to other
    // cameras.
    if (row < 0 || column < kPreference)
        return nullptr;
    const QString text = grid_->GetValue(row, column).ToText();
    // A cell that shows no real value has nothing to copy, so no menu opens.
    if (text == kUnknownText || text.compare(NotAvailable(), Qt::CaseInsensitive) == 0)
        return nullptr;
    grid_->Grid().EndEdit(false);
    // Kept because OnPropagateToAll works out the column again from this point when the entry is
    // chosen.
    menuPoint_ = globalPos;
    if (menu_)
        delete menu_.data();
    // The menu deletes itself when closed, so menu_ can be empty later. A menu still there was
    // deleted above, which leaves at most one.
    menu_ = new QMenu(Window());
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    QAction* action = menu_->addAction(LangText(u"COMMON", u"propogate_to_all", QStringLiteral("Propogate to all")));
    action->setObjectName(QString::number(ID_PROPAGATE_TO_ALL));
    QObject::connect(action, &QAction::triggered, menu_, [this] { OnPropagateToAll(); });
    menu_->popup(globalPos);
    return menu_;
}

void CVideoEncodingPage::OnPropagateToAll()
{
    if (!grid_ || !cameras_)
        return;
    const int row = grid_->GetCurrentRow();
    const CCameraInfo* sourceCamera = CameraAt(row);
    if (!sourceCamera)
        return;
    if (!InGrid(*grid_, menuPoint_)) {
        MarkChanged(true);
        return;
    }
    const int column = ColumnAt(*grid_, menuPoint_);
    if (column < 0)
        return;
    // The cell's text has to read as a whole number and SourceOf has to accept it for that column;
    // otherwise no camera is touched.
    const std::optional<int> value = ReadTypedInteger(grid_->GetValue(row, column).ToText());
    const std::optional<PropagationSource> source =
        value ? SourceOf(*sourceCamera, column, *value) : std::nullopt;
    if (!source)
        return;
    grid_->SetRedraw(false);
    for (std::size_t i = 0; i < cameras_->size(); ++i) {
        // Each camera in the list is marked, the source and those already holding the value
        // included, so sending only modified settings will cover them as well.
        MarkCameraChanged(static_cast<int>(i));
        PropagateTo(*(*cameras_)[i], *source);
        LayRow(static_cast<int>(i));
    }
    grid_->SetRedraw(true);
    MarkChanged(true);
}

// ---- Apply ------------------------------------------------------------------------------

platform::MessageTarget* CVideoEncodingPage::ViewTarget() const
{
    // A target set directly comes first, then the view given as such, then the view window if it
    // really is a CNvrAppView. The cast gives null for an empty or other window.
    if (target_)
        return target_;
    if (view_)
        return view_->MessageWindow();
    if (auto* view = qobject_cast<CNvrAppView*>(viewWindow_.data()))
        return view->MessageWindow();
    return nullptr;
}

bool CVideoEncodingPage::OnApply()
{
    // Has to come before the test below: ending a fetch marks the page as changed, and the values
    // fetched so far are then applied too.
    StopFetch();
    if (!IsModified()) {
        SetModified(false);
        return true;
    }
    if (!cameras_)
        return false;
    if (grid_)
        grid_->Grid().EndEdit(false);
    // The two boxes are taken over only here, so a page closed without applying leaves both
    // options as they were. They must be set before the view is told to apply.
    if (auto* box = Child<QCheckBox>(Window(), IDC_GET_ON_OPEN))
        autoGet_ = box->isChecked() ? 1 : 0;
    if (auto* box = Child<QCheckBox>(Window(), IDC_MODIFIED_ONLY))
        onlyModified_ = box->isChecked() ? 1 : 0;
    // Sent, not posted: the view reads the changed marks before they are cleared.
    const std::optional<LRESULT> answer =
        platform::SendMessage(ViewTarget(), WM_COMMAND, ID_APPLY_VIDEO_ENCODING, 1);
    // No answer at all or an answer other than 0 means the settings were not applied. The marks
    // are kept then, so the user can apply again without losing track of what changed.
    if (!answer || *answer != 0)
        return false;
    MarkChanged(false);
    return true;
}
