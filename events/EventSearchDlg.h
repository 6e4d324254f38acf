#pragma once
// The Search page of the "Events" window (dialog 218): a camera name ("*" for
// all), a time range ("First" and "Last" leave an end open) and event types;
// "Search" asks the recorder (kelm 2651) for at most 500 events at a time and
// lists them, offering the next 500 while replies come full. The reply's
// reading is eventsearch::ReadSearchReply (events/EventSearchRows.h).

#include <QString>
#include <QWidget>
#include <cstdint>

#include "events/EventsDlg.h"  // first: see there
#include "events/EventSearchRows.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QTimeEdit;

class CEventSearchDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int IDD = 218;

    explicit CEventSearchDlg(CEventsDlg* owner, QWidget* parent = nullptr);

    // Texts, labels, pickers (from: today 00:00:00), "*", unchecked types, an
    // empty result list.
    void OnInitDialog();
    // "Search": from the first page on while the user asks for more; a failed
    // request ends it with "No events are found" (the rows so far stay).
    void OnSearch();
    // Lists one reply: *more is set to false first, and to true (with
    // *nextFrom) when the reply is full and the user asks for the next page;
    // the last rows (listed again by the next page) are then removed.
    void FillEventsList(const QString& reply, bool* more, std::int64_t* nextFrom);

    QTreeWidget* List() const { return list_; }
    QListWidget* Types() const { return types_; }
    const eventsearch::SearchLabels& Labels() const { return labels_; }
    // The request document the current controls give, from fromTime on.
    eventsearch::SearchRequest CurrentRequest(std::int64_t fromTime) const;
    // The from-time of the pickers (0 with "First").
    std::int64_t FromTime() const;

private:
    void OnFirstToggled(bool checked);
    void OnLastToggled(bool checked);

    CEventsDlg* owner_;
    eventsearch::SearchLabels labels_;
    std::int64_t requestFrom_ = 0;  // from-time of the request whose reply is being listed
    EventListColumns columns_;

    QLabel* cameraLabel_ = nullptr;
    QLineEdit* camera_ = nullptr;
    QLabel* allCameras_ = nullptr;
    QLabel* fromLabel_ = nullptr;
    QLabel* toLabel_ = nullptr;
    QCheckBox* first_ = nullptr;
    QCheckBox* last_ = nullptr;
    QDateEdit* fromDate_ = nullptr;
    QTimeEdit* fromTime_ = nullptr;
    QDateEdit* toDate_ = nullptr;
    QTimeEdit* toTime_ = nullptr;
    QGroupBox* group_ = nullptr;
    QListWidget* types_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QPushButton* clearAll_ = nullptr;
    QPushButton* search_ = nullptr;
    QTreeWidget* list_ = nullptr;
};
