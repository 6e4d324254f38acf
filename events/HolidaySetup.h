#pragma once
// CHolidaySetup: the modal "Holidays setup" dialog (dialog 222) in which the
// operator edits the recorder's holidays. The view hands it the recorder's
// holidays document, runs it and, on OK, takes the edited document back; the
// document changes only on OK (Cancel keeps the text as given).
//
// A text that is not a holidays document means the recorder's list was not
// read: the dialog then opens empty and OK says why nothing can be saved (a
// list written from nothing would replace every holiday of the recorder);
// only Cancel closes it.
//
// Controls (objectNames): list 1070, month calendar 1448, buttons 1004 "Add",
// 1005 "Delete", 1 "OK", 2 "Cancel". Adding a date that is listed adds
// nothing; Delete removes the first selected row without asking; a double
// click on a description edits it in place.
//
// GUI thread only.

#include <QDialog>
#include <QString>

#include "view/ViewHost.h"
#include "widgets/HolidayList.h"

class QCalendarWidget;

class CHolidaySetup : public QDialog, public IHolidayDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 222;
    static constexpr int IDC_CALENDAR = 1448;
    static constexpr int IDC_ADD = 1004;
    static constexpr int IDC_DELETE = 1005;

    explicit CHolidaySetup(QWidget* parent = nullptr);
    ~CHolidaySetup() override;

    // Keeps a copy of the text (shown from the next run on).
    void SetHolidaysXML(const QString& xml) override;
    // False when the text given was no holidays document.
    bool IsRead() const { return read_; }
    // A copy of the kept text: -1 when out is null, else 0.
    int GetHolidaysXML(QString* out) const;
    QString GetHolidaysXML() const override { return xml_; }
    // Runs modally over the active window; true for OK.
    bool Run() override;

    // The parts of the dialog (for its owner's checks).
    CHolidayList& List() { return list_; }
    QCalendarWidget* Calendar() const { return calendar_; }

    void accept() override;

private:
    void OnAdd();
    void OnDelete();

    QString xml_;
    bool read_ = false;
    CHolidayList list_;
    QCalendarWidget* calendar_ = nullptr;
};
