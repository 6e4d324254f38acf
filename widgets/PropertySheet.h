#pragma once
// A plain tabbed sheet of property pages with OK, Cancel and Apply.
//
// Each page's window is made when its tab is first shown in a run and
// destroyed when the sheet closes; the page objects belong to the caller.
// Apply is enabled while any page reported a change (PSM_CHANGED) that it has
// not taken back (PSM_UNCHANGED). OK and Apply send the apply notification to
// every page that has its window, in tab order; the first page that refuses
// stops it and is shown, and the sheet stays open. After a successful Apply
// the Apply button is off. While the pages apply (a page may wait in a local
// event loop) and while a page is busy, the buttons, Escape, closing and the
// tabs are refused, except that Cancel (Escape, the close box) ends the wait
// of a page that lets it (PropertyPage::CanCancelWait), the sheet open on it.
// The pages lie in a scroll area: the sheet opens at the size its pages ask
// for, no larger than the work area (frame included), and kept there; a page
// larger than that scrolls.
//
// Controls by id (objectName): tabs 12320, OK 1, Cancel 2, Apply 12321.

#include <QDialog>
#include <vector>

#include "widgets/PageContainer.h"
#include "widgets/PropertyPage.h"

class QGridLayout;
class QPushButton;
class QScrollArea;
class QTabBar;

class PropertySheet : public QDialog, public PropertyPageSite {
    Q_OBJECT
public:
    static constexpr int IDC_TABS = 0x3020;
    static constexpr int ID_APPLY_NOW = 0x3021;

    explicit PropertySheet(const QString& caption = QString(), QWidget* parent = nullptr);
    ~PropertySheet() override;

    // Pages in tab order, given before the run.
    void AddPage(PropertyPage& page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    // The page shown first (0 unless set).
    void SetStartPage(int index) { startPage_ = index; }
    void ShowApplyButton(bool show) { showApply_ = show; }

    // Runs the sheet modally over the owner (the active window when none).
    // 1 after OK, and after Cancel when an apply succeeded in the run; 0 after
    // Cancel without one; -1 when the sheet could not run (no page, or a run
    // already under way).
    int DoModal(QWidget* owner = nullptr);
    // Whether a page applied successfully in the last run.
    bool AnyApplied() const { return anyApplied_; }

    // During a run: the current tab, and switching to another one (refused
    // while applying or busy).
    int GetActiveIndex() const { return active_; }
    bool SetActivePage(int index);
    bool IsApplying() const { return core_.IsApplying(); }
    bool IsPageChanged(const PropertyPage& page) const;

    // PropertyPageSite. A plain sheet holds no camera list: the login
    // commands are left to sheets that do.
    void OnPageChanged(PropertyPage& page) override;
    void OnPageUnchanged(PropertyPage& page) override;
    void OnUserAdded(const QString& login) override {}
    void OnUserRemoved(const QString& login) override {}
    void SetPageBusy(PropertyPage& page, bool busy) override;

    void accept() override;
    void reject() override;

private:
    int IndexOf(const PropertyPage& page) const;
    bool ShowPage(int index);
    bool ApplyPages();
    void OnApplyNow();
    void UpdateButtons();
    void DestroyPages();

    std::vector<PropertyPage*> pages_;
    PageContainer core_;
    int startPage_ = 0;
    int active_ = -1;
    bool showApply_ = true;
    bool running_ = false;
    bool anyApplied_ = false;
    bool okPressed_ = false;

    QTabBar* tabs_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* area_ = nullptr;
    QGridLayout* areaLayout_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* apply_ = nullptr;
};
