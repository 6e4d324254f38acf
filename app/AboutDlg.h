#pragma once
// The About dialog: the program title, its product and file versions and the
// copyright line. Controls by id: OK 1, text 1705.

#include <QDialog>
#include <QString>

class QLabel;

struct VersionParts {
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;
};

// "PD Version : 1.6.5502\nFL Version : 1.6.55131": the revision follows the
// build number with at least two digits and no separator.
QString FormatVersionText(const VersionParts& product, const VersionParts& file);
// The versions of this program (build-time constants).
VersionParts ProgramProductVersion();
VersionParts ProgramFileVersion();
// Title, line break, version text, an empty line and the copyright line that
// ends with the years 2011 to currentYear.
QString ComposeAboutText(const QString& title, const QString& versionText, int currentYear);

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int IDD = 100;
    static constexpr int IDC_ABOUT_TEXT = 1705;

    explicit CAboutDlg(QWidget* parent = nullptr);

    // Runs the dialog modally over the owner (the active window when none);
    // IDOK or IDCANCEL.
    int DoModal(QWidget* owner = nullptr);

    QString Text() const;

    void reject() override;

private:
    void InitDialog();

    QLabel* text_ = nullptr;
};
