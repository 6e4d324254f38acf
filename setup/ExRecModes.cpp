/*
 * Runs a modal dialog in which the user ticks events of other cameras to use as external events.
 * Selecting a camera in the tree lists its own events; ticking a row adds an entry to external_
 * and unticking removes it. Rows and entries are matched by a context key made from the camera and
 * the event mask, so ticks are still there after moving between cameras. The camera list and
 * external_ are read on opening and must be in place before DoModal. Changes go into external_ at
 * once and cancelling does not take them back, so the caller has to look at the result.
 */
#include "setup/ExRecModes.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "platform/Format.h"
#include "platform/Prompt.h"
#include "setup/CameraTree.h"
#include "setup/ReportList.h"

namespace {
const QString kExRecModesSection = QStringLiteral("EXTERNAL_REC_MODES_DLG");
}

CExRecModes::CExRecModes(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Selecting external events"));
    setFixedSize(DluToPixels(QSize(362, 202)));

    auto* group = CreateDlgItem<QGroupBox>(this, IDC_GROUP_CAMERAS, QRect(7, 7, 120, 188));
    group->setTitle(QStringLiteral("Camera list"));
    tree_ = CreateCameraTree(this, IDC_CAMERA_TREE, QRect(13, 19, 108, 170));
    eventList_ = CreateReportList(this, IDC_EVENT_LIST, QRect(133, 11, 222, 163));
    eventList_->header()->setSectionsClickable(false);
    auto* ok = CreateDlgItem<QPushButton>(this, platform::IDOK, QRect(244, 181, 50, 14));
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = CreateDlgItem<QPushButton>(this, platform::IDCANCEL, QRect(305, 181, 50, 14));
    cancel->setText(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    // The group box surrounds the tree but is its sibling, not its parent. At the bottom of the
    // stacking order it cannot cover the tree or take its clicks.
    group->lower();

    connect(ok, &QPushButton::clicked, this, [this] { done(platform::IDOK); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(platform::IDCANCEL); });
    connect(tree_, &QTreeWidget::itemSelectionChanged, this, &CExRecModes::OnCameraSelChanged);
    // itemChanged also comes when code changes a row, so code that fills or corrects the list
    // blocks the list's signals first.
    connect(eventList_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { OnEventItemChanged(row); });
}

CExRecModes::~CExRecModes() = default;

// Prepares the dialog anew on each call, so one object can be run several times. Any result other
// than IDOK is returned as IDCANCEL.
int CExRecModes::DoModal()
{
    OnInitDialog();
    return platform::Prompt().RunModal(*this) == platform::IDOK ? platform::IDOK : platform::IDCANCEL;
}

// Escape and the close button end up here. The base version would finish with QDialog's own code
// instead of the platform's IDCANCEL.
void CExRecModes::reject() { done(platform::IDCANCEL); }

void CExRecModes::OnInitDialog()
{
    // The editor is attached on the first run only; later runs find the list already set.
    if (!eventEditor_.GetList()) {
        eventEditor_.SubclassWindow(eventList_);
        eventEditor_.CreateEditor();
    }
    SetDefaultGuiFont(this);
    SetDlgCaptionLangText(this, kExRecModesSection);
    SetDlgItemLangText(this, platform::IDOK, u"COMMON", u"ok", QString());
    SetDlgItemLangText(this, platform::IDCANCEL, u"COMMON", u"cancel", QString());
    SetDlgItemLangText(this, IDC_GROUP_CAMERAS, kExRecModesSection, u"group_cam_list", QString());

    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    tree_->setFont(font);
    // Until a camera is selected there is no listed camera, and OnEventItemChanged ignores
    // changes. This also drops a pointer left from an earlier run.
    listed_ = nullptr;
    {
        // Keeps filling the tree from running OnCameraSelChanged, so the event list starts empty.
        const QSignalBlocker block(tree_);
        if (cameras_)
            FillCameraTree(tree_, *cameras_, camera_,
                           [this](const CCameraInfo& other) { return UsesEventsOf(external_, other); });
        else
            tree_->clear();
    }

    eventList_->setFont(font);
    SetReportColumns(
        eventList_, kExRecModesSection,
        {{u"grid_event", u"Event", kEventColumnWidth}, {u"grid_description", u"Description", kDescriptionColumnWidth}});
    const QSignalBlocker block(eventList_);
    eventList_->clear();
}

// A selection that gives no camera leaves the list and listed_ as they were, so the two keep
// matching.
void CExRecModes::OnCameraSelChanged()
{
    const CCameraInfo* camera = SelectedTreeCamera(tree_, cameras_);
    if (!camera)
        return;
    listed_ = camera;
    FillEventList(*camera);
}

bool CExRecModes::IsExternalKey(QStringView key) const { return FindEventByContext(external_, key) >= 0; }

// Lists only the first OwnEventCount events. Each row is given its index in the camera's event
// list, which OnEventItemChanged uses to find the event again.
void CExRecModes::FillEventList(const CCameraInfo& camera)
{
    // Filling the list changes no external event.
    const QSignalBlocker block(eventList_);
    eventList_->clear();
    const RecordEventList& events = camera.GetRecordEvents();
    const int own = OwnEventCount(events);
    for (int i = 0; i < own; ++i) {
        const RecordEventInfo& e = events[static_cast<size_t>(i)];
        AddCheckRow(eventList_, {e.Name(), e.Description()}, i, IsExternalKey(EventContextKey(camera, e.Mask())));
    }
    FitFirstColumn(eventList_);
}

// Brings external_ into line with the row's check mark. Other changes to a row, such as an edited
// text, arrive here too; they do nothing when the mark and external_ already agree.
void CExRecModes::OnEventItemChanged(QTreeWidgetItem* row)
{
    if (!listed_ || !row)
        return;
    const int i = RowPosition(row);
    const RecordEventList& events = listed_->GetRecordEvents();
    if (i < 0 || i >= OwnEventCount(events))
        return;
    const QString key = EventContextKey(*listed_, events[static_cast<size_t>(i)].Mask());
    const int at = FindEventByContext(external_, key);
    if (row->checkState(0) == Qt::Unchecked) {
        if (at < 0)
            return;
        external_.erase(external_.begin() + at);
        RenumberExternalEvents(external_);
        return;
    }
    if (at >= 0)
        return;
    // A key that the context field would cut could name another event.
    if (key.size() > kMaxContextLength) {
        Refuse(row, u"msg_address_too_long",
               QStringLiteral("The events of this camera cannot be used: its address is too long."));
        return;
    }
    // The new event's mask must differ from the reserved ones and from those external_ already
    // uses. 0 means that none is left.
    const ULONGLONG mask = FreeExternalMask(reserved_ | MasksInUse(external_, {}));
    if (mask == 0) {
        Refuse(row, u"msg_no_more_events",
               QStringLiteral("No more events of other cameras can be used: a camera can use at most %d of them."));
        return;
    }
    external_.emplace_back(mask, ExternalEventName(listed_->GetName(), row->text(0)), row->text(1), key);
}

void CExRecModes::Refuse(QTreeWidgetItem* row, QStringView key, const QString& english)
{
    {
        // Without the blocker, taking the tick back would call OnEventItemChanged again. It ends
        // before the message is shown, so the list reports changes normally from then on.
        const QSignalBlocker block(eventList_);
        row->setCheckState(0, Qt::Unchecked);
    }
    platform::ShowMessage(this, platform::FormatText(LangText(kExRecModesSection, key, english), {kExternalMaskCount}),
                          LangText(kExRecModesSection, u"dlg_caption", QStringLiteral("Selecting external events")),
                          platform::MB_OK | platform::MB_ICONINFORMATION);
}
