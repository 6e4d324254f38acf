/*
 * Builds a modal editor for a holiday list and keeps the XML text it works from. SetHolidaysXML
 * stores the text and notes whether it is a holidays document, and Run refills the list from that
 * text before the dialog opens. Add and Delete touch the list alone; accept turns the list back
 * into text, which GetHolidaysXML then hands out. The text has to be set before Run, since without
 * a readable document OK is refused.
 */
#include "events/HolidaySetup.h"

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/HolidayRows.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "platform/Prompt.h"
#include "widgets/ModalRun.h"

CHolidaySetup::CHolidaySetup(QWidget* parent) : QDialog(parent)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Holidays setup"));

    auto* top = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    top->addLayout(row);
    QTreeWidget* list = list_.Create(this, QStringLiteral("Date"), QStringLiteral("Description"));
    list->setMinimumWidth(CHolidayList::kDateWidth + CHolidayList::kDescriptionWidth + 4);
    row->addWidget(list, 1);

    auto* side = new QVBoxLayout;
    row->addLayout(side);
    calendar_ = new QCalendarWidget(this);
    calendar_->setObjectName(QString::number(IDC_CALENDAR));
    calendar_->setGridVisible(true);
    side->addWidget(calendar_);
    auto* buttons = new QHBoxLayout;
    side->addLayout(buttons);
    auto* add = new QPushButton(QStringLiteral("Add"), this);
    add->setObjectName(QString::number(IDC_ADD));
    auto* remove = new QPushButton(QStringLiteral("Delete"), this);
    remove->setObjectName(QString::number(IDC_DELETE));
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    side->addStretch(1);

    auto* box = new QDialogButtonBox(this);
    QPushButton* ok = box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    // The names "1" and "2" are the numbers of OK and Cancel; Enter presses OK because it is the
    // default button.
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("2"));
    top->addWidget(box);

    connect(add, &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnDelete(); });
    // QDialog::accept is virtual, so this connection reaches the override below with its check and
    // its write-back.
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    SetDefaultGuiFont(this);
}

CHolidaySetup::~CHolidaySetup() = default;

void CHolidaySetup::SetHolidaysXML(const QString& xml)
{
    // The text is kept even when it is not a holidays document; read_ remembers that for accept.
    xml_ = xml;
    read_ = holidays::IsHolidaysDocument(xml);
    list_.Fill(xml_);
}

int CHolidaySetup::GetHolidaysXML(QString* out) const
{
    // A null target is reported as -1 and nothing is written.
    if (!out)
        return -1;
    *out = xml_;
    return 0;
}

bool CHolidaySetup::Run()
{
    // Every run starts from the kept text: nothing of a cancelled run stays.
    list_.Fill(xml_);
    return RunModalOver(*this, nullptr) == QDialog::Accepted;
}

void CHolidaySetup::OnAdd() { list_.Add(calendar_->selectedDate(), false); }

void CHolidaySetup::OnDelete() { list_.DeleteSelected(); }

void CHolidaySetup::accept()
{
    if (!read_) {
        platform::ShowMessage(this,
                              LangText(u"COMMON", u"holidays_not_read",
                                       QStringLiteral("The holidays could not be read from the NVR, so changes cannot "
                                                      "be saved: they would replace every holiday of the NVR.")),
                              windowTitle(), platform::MB_OK | platform::MB_ICONERROR);
        // Returning without the base call leaves the dialog open and xml_ as it was.
        return;
    }
    // The text is replaced before the base call closes the dialog, so whoever reacts to the
    // acceptance already gets the edited list.
    xml_ = list_.ToXml();
    QDialog::accept();
}
