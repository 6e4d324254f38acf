/*
 * Builds a page of search controls and runs a paged event search through the owning window.
 * OnInitDialog sets the texts and starting values; OnSearch then loops, with CurrentRequest
 * turning the controls into a request, the owner running it, and FillEventsList listing the reply
 * and asking whether to go on. The start of the next page comes back through an out-parameter,
 * while requestFrom_ keeps the start of the current one for comparison. A search that BeginSearch
 * has accepted is closed with SearchEnded, unless the page itself was destroyed during a request.
 */
#include "events/EventSearchDlg.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimeEdit>
#include <QTreeWidget>
#include <exception>

#include "common/Language.h"
#include "common/ui/DialogUnits.h"
#include "common/ui/LanguageUi.h"
#include "platform/Log.h"
#include "platform/Prompt.h"

namespace {

// Positions are x, y, width and height in dialog units, which CreateDlgItem takes together with
// the control's number.
constexpr QRect kCameraLabelRect(4, 6, 52, 10);
constexpr QRect kCameraRect(58, 4, 100, 12);
constexpr QRect kAllCamerasRect(164, 6, 150, 10);
constexpr QRect kFromLabelRect(4, 23, 52, 10);
constexpr QRect kFromDateRect(58, 21, 70, 12);
constexpr QRect kFromTimeRect(132, 21, 60, 12);
constexpr QRect kFirstRect(198, 22, 60, 10);
constexpr QRect kToLabelRect(4, 39, 52, 10);
constexpr QRect kToDateRect(58, 37, 70, 12);
constexpr QRect kToTimeRect(132, 37, 60, 12);
constexpr QRect kLastRect(198, 38, 60, 10);
constexpr QRect kSearchRect(364, 36, 60, 14);
constexpr QRect kResultRect(4, 56, 420, 224);
constexpr QRect kGroupRect(430, 2, 126, 278);
constexpr QRect kTypesRect(436, 14, 114, 226);
constexpr QRect kSelectAllRect(436, 246, 55, 14);
constexpr QRect kClearAllRect(495, 246, 55, 14);

constexpr auto kEventSearchDlgSection = u"EVENT_SEARCH_DIALOG";

template <class W>
W* Item(QWidget* page, int id, const QRect& dlu, const QString& text)
{
    auto* w = CreateDlgItem<W>(page, id, dlu);
    w->setText(text);
    return w;
}

QString Caption()
{
    return LangText(kEventSearchDlgSection, u"msg_caption", QStringLiteral("Oriel"));
}

}  // namespace

// The English texts set here stand until OnInitDialog puts the language texts in their place. The
// numbers given to the controls are the ones SetDlgItemLangText uses there to find them, so both
// places must change together.
CEventSearchDlg::CEventSearchDlg(CEventsDlg* owner, QWidget* parent) : QWidget(parent), owner_(owner)
{
    setObjectName(QString::number(IDD));
    cameraLabel_ = Item<QLabel>(this, 1183, kCameraLabelRect, QStringLiteral("Camera name"));
    camera_ = CreateDlgItem<QLineEdit>(this, 1175, kCameraRect);
    camera_->setMaxLength(eventsearch::kCameraLength);
    allCameras_ = Item<QLabel>(this, 1184, kAllCamerasRect, QStringLiteral("Enter '*' for all cameras"));
    fromLabel_ = Item<QLabel>(this, 1185, kFromLabelRect, QStringLiteral("From"));
    fromDate_ = CreateDlgItem<QDateEdit>(this, 1178, kFromDateRect);
    fromTime_ = CreateDlgItem<QTimeEdit>(this, 1179, kFromTimeRect);
    first_ = Item<QCheckBox>(this, 1176, kFirstRect, QStringLiteral("First"));
    toLabel_ = Item<QLabel>(this, 1186, kToLabelRect, QStringLiteral("To"));
    toDate_ = CreateDlgItem<QDateEdit>(this, 1180, kToDateRect);
    toTime_ = CreateDlgItem<QTimeEdit>(this, 1181, kToTimeRect);
    last_ = Item<QCheckBox>(this, 1177, kLastRect, QStringLiteral("Last"));
    for (QDateEdit* date : {fromDate_, toDate_}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    for (QTimeEdit* time : {fromTime_, toTime_})
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    search_ = Item<QPushButton>(this, 1182, kSearchRect, QStringLiteral("Search"));
    // In a QDialog an auto-default button can be pressed by Enter from another field; switching
    // this off keeps Enter in the camera edit from starting a search.
    search_->setAutoDefault(false);
    list_ = MakeEventList(this, 1188, kResultRect);
    group_ = CreateDlgItem<QGroupBox>(this, 1688, kGroupRect);
    group_->setTitle(QStringLiteral("Events types"));
    // The type list and its two buttons are siblings of the group box, not its children, and lie
    // inside its rectangle (x 436 to 550 within 430 to 556). The box goes to the bottom of the
    // stack so that it does not cover them.
    group_->lower();
    types_ = MakeTypeList(this, kTypesRect);
    selectAll_ = Item<QPushButton>(this, 1189, kSelectAllRect, QStringLiteral("Select all"));
    clearAll_ = Item<QPushButton>(this, 1191, kClearAllRect, QStringLiteral("Clear all"));
    selectAll_->setAutoDefault(false);
    clearAll_->setAutoDefault(false);

    connect(first_, &QCheckBox::toggled, this, &CEventSearchDlg::OnFirstToggled);
    connect(last_, &QCheckBox::toggled, this, &CEventSearchDlg::OnLastToggled);
    connect(selectAll_, &QPushButton::clicked, this, [this] { CheckAllTypes(types_, true); });
    connect(clearAll_, &QPushButton::clicked, this, [this] { CheckAllTypes(types_, false); });
    connect(search_, &QPushButton::clicked, this, &CEventSearchDlg::OnSearch);
}

void CEventSearchDlg::OnInitDialog()
{
    SetDlgItemLangText(this, 1183, kEventSearchDlgSection, u"txt_camera_name", QString());
    SetDlgItemLangText(this, 1184, kEventSearchDlgSection, u"txt_all_cams", QString());
    SetDlgItemLangText(this, 1185, kEventSearchDlgSection, u"txt_from", QString());
    SetDlgItemLangText(this, 1186, kEventSearchDlgSection, u"txt_to", QString());
    SetDlgItemLangText(this, 1176, kEventSearchDlgSection, u"check_first", QString());
    SetDlgItemLangText(this, 1177, kEventSearchDlgSection, u"check_last", QString());
    group_->setTitle(LangText(u"EVENTS_DIALOG", u"txt_events_types", QStringLiteral("Events types")));
    SetDlgItemLangText(this, 1189, kEventSearchDlgSection, u"btn_select_all", QString());
    SetDlgItemLangText(this, 1191, kEventSearchDlgSection, u"btn_clear_all", QString());
    SetDlgItemLangText(this, 1182, kEventSearchDlgSection, u"btn_search", QString());
    FitLabelsToText(this);
    // Loaded before the type list is filled below, because the list takes its local-event text
    // from these labels.
    labels_ = eventsearch::LoadSearchLabels();

    const QDateTime now = QDateTime::currentDateTime();
    fromDate_->setDate(now.date());
    fromTime_->setTime(QTime(0, 0, 0, 0));
    toDate_->setDate(now.date());
    toTime_->setTime(now.time());
    first_->setChecked(false);
    last_->setChecked(false);
    // setChecked emits toggled only on a change. A box that was already clear sends nothing, so
    // both handlers are called directly to bring the pickers in line.
    OnFirstToggled(false);
    OnLastToggled(false);
    camera_->setText(QStringLiteral("*"));

    FillTypeList(types_, owner_->EventTypes(), labels_.localEvent, std::vector<bool>(eventlog::kTypeRows, false));
    ClearEventList(list_);
    columns_.Init(list_);
}

// The pickers keep their values while disabled, so clearing the box brings back the range chosen
// before. The values are not used meanwhile, since FromTime tests the box first.
void CEventSearchDlg::OnFirstToggled(bool checked)
{
    fromDate_->setEnabled(!checked);
    fromTime_->setEnabled(!checked);
}

void CEventSearchDlg::OnLastToggled(bool checked)
{
    toDate_->setEnabled(!checked);
    toTime_->setEnabled(!checked);
}

std::int64_t CEventSearchDlg::FromTime() const
{
    if (first_->isChecked())
        return 0;
    // The pickers hold local time; toMSecsSinceEpoch converts it to UTC, which is what a FILETIME
    // counts in.
    return eventsearch::FileTimeOfMsecs(QDateTime(fromDate_->date(), fromTime_->time()).toMSecsSinceEpoch());
}

// The start is a parameter rather than read from the pickers, because later pages begin at a time
// taken from the previous reply.
eventsearch::SearchRequest CEventSearchDlg::CurrentRequest(std::int64_t fromTime) const
{
    eventsearch::SearchRequest request;
    request.camera = camera_->text().left(eventsearch::kCameraLength);
    request.fromTime = fromTime;
    // 0 stands for an open end here, as it does for the start in FromTime.
    request.toTime = last_->isChecked()
                         ? 0
                         : eventsearch::FileTimeOfMsecs(QDateTime(toDate_->date(), toTime_->time()).toMSecsSinceEpoch());
    request.events = eventsearch::SearchEventMask(TypeChecks(types_), owner_->EventTypes());
    return request;
}

void CEventSearchDlg::OnSearch()
{
    // The order matters: BeginSearch is not called when there is no request to run. Once it has
    // returned true, SearchEnded has to follow, so both stay outside the try block.
    if (!owner_->HasSearchRequest() || !owner_->BeginSearch())
        return;
    // The page can be destroyed while RunSearchRequest is running. The guarded pointer turns null
    // then, which a plain this could not show.
    QPointer<CEventSearchDlg> self(this);
    try {
        // Only the first page takes its start from the controls; FillEventsList overwrites the
        // value when the user asks for more.
        std::int64_t from = FromTime();
        ClearEventList(list_);
        bool more = true;
        while (more && !owner_->CloseRequested()) {
            more = false;
            // The camera, the end of the range and the types are read again for every page.
            const QString request = eventsearch::SearchParamDocument(CurrentRequest(from));
            QString reply;
            const HRESULT hr = owner_->RunSearchRequest(request, &reply);
            // owner_ is a member of the destroyed page, so not even SearchEnded can be called from
            // here. Nothing of the object may be touched before this test.
            if (!self)
                return;  // the window went while the recorder was asked
            // A close requested during the call ends the search without listing the reply or
            // showing a message.
            if (owner_->CloseRequested())
                break;
            // Success codes other than S_OK, such as S_FALSE, also count as a failed request.
            if (hr != S_OK) {
                platform::ShowMessage(
                    this, LangText(kEventSearchDlgSection, u"msg_no_found", QStringLiteral("No events are found")),
                    Caption(), platform::MB_OK);
                break;
            }
            // Set before the reply is read, because FillEventsList passes it to OffersNextPage to
            // see whether the search has moved on.
            requestFrom_ = from;
            FillEventsList(reply, &more, &from);
        }
    } catch (const std::exception& e) {
        qCWarning(lcEvents) << "Exception in CEventSearchDlg::OnSearch:" << e.what();
    }
    if (self)
        owner_->SearchEnded();
}

// Works on one reply in a fixed order: append its rows, trim the list, then ask about the next
// page. Both out-pointers may be null; the question is still shown then, but its answer is not
// passed back.
void CEventSearchDlg::FillEventsList(const QString& reply, bool* more, std::int64_t* nextFrom)
{
    if (more)
        *more = false;
    try {
        TIME_ZONE_INFORMATION zone;
        GetLocalTimeZoneInformation(&zone);
        const eventsearch::SearchReply page =
            eventsearch::ReadSearchReply(reply, labels_, owner_->EventTypes(), zone);
        for (const eventsearch::SearchRow& row : page.rows)
            list_->addTopLevelItem(MakeEventItem(row.camera, row.event, row.dateTime, row.row));
        // Rows leave from the top, so the latest additions stay: 3900 rows plus a page of 500 make
        // 4400, and the first 400 go. takeTopLevelItem gives up ownership, hence the delete.
        while (list_->topLevelItemCount() > eventsearch::kMaxResultRows)
            delete list_->takeTopLevelItem(0);

        if (eventsearch::OffersNextPage(page, requestFrom_)) {
            const QString question =
                LangText(kEventSearchDlgSection, u"msg_500_loaded",
                         QStringLiteral("500 events for your request have been loaded.\n OK to load the next 500?"));
            if (platform::ShowMessage(this, question, Caption(), platform::MB_OKCANCEL) == platform::IDOK) {
                if (more)
                    *more = true;
                // OffersNextPage has already checked that lastTime holds a value, so it can be
                // read here without another test.
                if (nextFrom)
                    *nextFrom = *page.lastTime;
                for (int i = 0; i < page.rowsToDrop && list_->topLevelItemCount() > 0; ++i)
                    delete list_->takeTopLevelItem(list_->topLevelItemCount() - 1);
            }
        }
        // Shows the end of the list, where the page just loaded was added; an empty list has no
        // item to scroll to.
        if (list_->topLevelItemCount() > 0)
            list_->scrollToItem(list_->topLevelItem(list_->topLevelItemCount() - 1));
        columns_.Settle(list_);
    } catch (const std::exception& e) {
        qCWarning(lcEvents) << "Exception in CEventSearchDlg::FillEventsList:" << e.what();
    }
}
