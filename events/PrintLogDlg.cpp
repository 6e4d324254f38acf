/*
 * Asks for a title, then previews or prints an events list under it. OnPreview opens a preview on
 * the current rows; OnOK reads the rows once, lets the system print dialog choose a page range and
 * has a hidden CPreviewLogDlg print it. The system dialog sits behind a replaceable process-wide
 * object, reached through GetSystemPrintDialog and exchanged by SetSystemPrintDialog. The events
 * list is borrowed, and the dialog forgets it when the list is destroyed.
 */
#include "events/PrintLogDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "common/FixedText.h"
#include "common/Language.h"
#include "common/ui/InputCheck.h"
#include "common/ui/LanguageUi.h"
#include "events/PreviewLogDlg.h"
#include "platform/Prompt.h"
#include "widgets/ModalRun.h"

namespace {

// Created on first use and returned by reference so that the setter can swap its content. It is
// never left null, because the setter puts a Qt dialog in place of a null one.
std::unique_ptr<SystemPrintDialog>& PrintDialogSlot()
{
    static std::unique_ptr<SystemPrintDialog> dialog = std::make_unique<QtSystemPrintDialog>();
    return dialog;
}

}  // namespace

std::optional<SystemPrintDialog::PageRange> QtSystemPrintDialog::Run(QWidget* owner, QPrinter& printer,
                                                                     int pageCount)
{
    // An empty log still offers one page, which keeps the range 1..pageCount valid.
    pageCount = std::max(pageCount, 1);
    QPrintDialog dialog(&printer, owner);
    dialog.setOptions(QAbstractPrintDialog::PrintToFile | QAbstractPrintDialog::PrintPageRange |
                      QAbstractPrintDialog::PrintShowPageSize | QAbstractPrintDialog::PrintCollateCopies);
    dialog.setMinMax(1, pageCount);
    // The printer starts at all pages, so a page range found on it after the dialog is the
    // operator's choice.
    printer.setFromTo(1, pageCount);
    printer.setPrintRange(QPrinter::AllPages);
    if (platform::Prompt().RunModal(dialog) != QDialog::Accepted)
        return std::nullopt;
    PageRange range{1, pageCount};
    // The page numbers count only when a range was chosen, and 0 means not set. With 5 pages, from
    // 2 and to 0 gives 2..5; any other choice prints 1..5.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        range.first = printer.fromPage();
        range.last = printer.toPage() > 0 ? printer.toPage() : pageCount;
    }
    return range;
}

SystemPrintDialog& GetSystemPrintDialog() { return *PrintDialogSlot(); }

// The caller receives the previous dialog and owns it; dropping the result destroys that object,
// so references obtained earlier from GetSystemPrintDialog must not be used afterwards.
std::unique_ptr<SystemPrintDialog> SetSystemPrintDialog(std::unique_ptr<SystemPrintDialog> dialog)
{
    if (!dialog)
        dialog = std::make_unique<QtSystemPrintDialog>();
    std::swap(dialog, PrintDialogSlot());
    return dialog;
}

CPrintLogDlg::CPrintLogDlg(const QTreeWidget* list, QWidget* parent) : QDialog(parent), list_(list)
{
    setObjectName(QString::number(IDD));
    setWindowTitle(QStringLiteral("Print"));
    // The list is not owned and may go away while this dialog is open. Having this dialog as the
    // connection's context ends the connection when the dialog is destroyed first.
    if (list_)
        connect(list_, &QObject::destroyed, this, [this] { list_ = nullptr; });

    auto* top = new QVBoxLayout(this);
    auto* titleRow = new QHBoxLayout;
    top->addLayout(titleRow);
    auto* label = new QLabel(QStringLiteral("Title:"), this);
    label->setObjectName(QString::number(IDC_TITLE_LABEL));
    title_ = new QLineEdit(this);
    title_->setObjectName(QString::number(IDC_TITLE));
    title_->setMinimumWidth(240);
    label->setBuddy(title_);
    titleRow->addWidget(label);
    titleRow->addWidget(title_, 1);

    auto* buttons = new QHBoxLayout;
    top->addLayout(buttons);
    auto* preview = new QPushButton(QStringLiteral("Preview"), this);
    preview->setObjectName(QString::number(IDC_PREVIEW));
    auto* print = new QPushButton(QStringLiteral("Print"), this);
    print->setObjectName(QStringLiteral("1"));
    print->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("2"));
    buttons->addWidget(preview);
    buttons->addStretch(1);
    buttons->addWidget(print);
    buttons->addWidget(cancel);

    connect(preview, &QPushButton::clicked, this, [this] { OnPreview(); });
    // Print leads to OnOK rather than straight to accept, so the dialog closes only once printing
    // has succeeded.
    connect(print, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    SetDefaultGuiFont(this);
    SetDlgCaptionLangText(this, u"PRINT_DIALOG");
    SetDlgItemLangText(this, IDC_TITLE_LABEL, u"PRINT_DIALOG", u"txt_title", QString());
    SetDlgItemLangText(this, IDC_PREVIEW, u"PRINT_DIALOG", u"btn_preview", QString());
    SetDlgItemLangText(this, 1, u"COMMON", u"print", QString());
    SetDlgItemLangText(this, 2, u"COMMON", u"cancel", QString());
    title_->setText(QStringLiteral("Event Log"));
}

CPrintLogDlg::~CPrintLogDlg() = default;

// The cut is made on reading; the edit field itself may hold a longer text.
QString CPrintLogDlg::Title() const { return CutToWidth(title_->text(), printlog::kTitleWidth); }

void CPrintLogDlg::OnPreview()
{
    // A new preview each time, so it shows the title and rows of this moment.
    CPreviewLogDlg preview(Title());
    preview.PrepareHeader(list_);
    preview.Run(nullptr);
}

void CPrintLogDlg::OnOK()
{
    if (!list_)
        return;
    const QString title = Title();
    // The rows as they are now: the pages offered and the pages printed agree
    // even when events arrive while the system dialog is open.
    std::vector<printlog::Row> rows = ReadPrintRows(list_);
    // Counted before the rows are moved away below, and at least 1 so that the clamps have a valid
    // range.
    const int pageCount = std::max(printlog::PageCount(static_cast<int>(rows.size())), 1);

    // The same printer object goes through the system dialog and on to PrintPages, carrying the
    // operator's settings with it.
    QPrinter printer(QPrinter::HighResolution);
    const std::optional<SystemPrintDialog::PageRange> range = GetSystemPrintDialog().Run(this, printer, pageCount);
    if (!range)
        return;

    // Never shown; it serves only to lay out and print the pages.
    CPreviewLogDlg pages(title);
    pages.PrepareHeader(std::move(rows));
    const int first = std::clamp(range->first, 1, pageCount);
    // Clamped from first, not from 1, so the range cannot run backwards. With 5 pages, 0..9
    // becomes 1..5 and 4..2 becomes 4..4.
    const int last = std::clamp(range->last, first, pageCount);
    if (!pages.PrintPages(printer, title, first, last)) {
        platform::ShowMessage(this,
                              LangText(u"PRINT_DIALOG", u"msg_print_failed",
                                       QStringLiteral("The event log could not be printed.")),
                              LangText(u"MAIN_WINDOW", u"wnd_caption", QStringLiteral("Wardwell")),
                              platform::MB_OK | platform::MB_ICONERROR);
        // After a failure the dialog stays open with its title, so the operator can try again.
        return;
    }
    done(platform::IDOK);
}

void RunPrintLog(QWidget* owner, const QTreeWidget* list)
{
    CPrintLogDlg dialog(list);
    RunModalOver(dialog, owner);
}
