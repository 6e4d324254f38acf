#pragma once
// CPrintLogDlg: the modal "Print" dialog (dialog 219) of the events window:
// the title edit 1195 (label 1193 "Title:", "Event Log" at start) and the
// buttons 1192 "Preview", 1 "Print" and 2 "Cancel". Preview shows the pages
// in CPreviewLogDlg; Print asks the system print dialog for the printer and
// the pages and prints them, 47 rows a page. The dialog stays open when the
// system dialog is cancelled or printing fails (the latter with a message).
//
// The system print dialog is reached through SystemPrintDialog, which tests
// replace.
//
// GUI thread only.

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

class QLineEdit;
class QPrinter;
class QTreeWidget;

// The system's print dialog.
class SystemPrintDialog {
public:
    struct PageRange {
        int first = 1;  // from 1
        int last = 1;
    };
    virtual ~SystemPrintDialog() = default;
    // Shows the dialog over `owner` for pages 1..pageCount, without a
    // selection choice, and sets the printer up as chosen. The pages to
    // print (the range typed when the user chose one, else all), or nothing
    // when the dialog was cancelled or failed.
    virtual std::optional<PageRange> Run(QWidget* owner, QPrinter& printer, int pageCount) = 0;
};

// QPrintDialog, run through the prompt service.
class QtSystemPrintDialog : public SystemPrintDialog {
public:
    std::optional<PageRange> Run(QWidget* owner, QPrinter& printer, int pageCount) override;
};

// The dialog in use (QtSystemPrintDialog unless replaced).
SystemPrintDialog& GetSystemPrintDialog();
// Replaces it; returns the previous one. Null restores QtSystemPrintDialog.
std::unique_ptr<SystemPrintDialog> SetSystemPrintDialog(std::unique_ptr<SystemPrintDialog> dialog);

class CPrintLogDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 219;
    static constexpr int IDC_TITLE_LABEL = 1193;
    static constexpr int IDC_TITLE = 1195;
    static constexpr int IDC_PREVIEW = 1192;

    // `list` is the list to print (not owned; null prints nothing).
    explicit CPrintLogDlg(const QTreeWidget* list, QWidget* parent = nullptr);
    ~CPrintLogDlg() override;

    // The title as typed (at most 254 characters).
    QString Title() const;

    // Preview: the pages in a modal preview dialog.
    void OnPreview();
    // Print: the system print dialog, then the pages chosen; ends the dialog
    // with OK once they are printed.
    void OnOK();

private:
    // Null once the list is gone.
    const QTreeWidget* list_ = nullptr;
    QLineEdit* title_ = nullptr;
};

// Runs the Print dialog over `list` modally, owner `owner` (the active
// window when null).
void RunPrintLog(QWidget* owner, const QTreeWidget* list);
