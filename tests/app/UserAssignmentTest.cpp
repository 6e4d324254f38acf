// The camera-access page over a working camera list: the grid of cameras by
// accounts, the administrator's column, writing into the cameras' access
// maps, propagation, apply, rights, and the two operations that camera
// registration calls.
#include <gtest/gtest.h>

#include "UserRightsTestSupport.h"
#include "app/UserAssignmentSetup.h"
#include "common/CameraList.h"
#include "widgets/GridCells.h"

using namespace apptest;
using platform::Variant;
using UA = CUserAssignmentSetup;

namespace {

// Columns: name, admin, operator, viewer (the file's order).
constexpr int kAdminColumn = 1;
constexpr int kOperatorColumn = 2;
constexpr int kViewerColumn = 3;

// The page works on the fixture's own camera list, so whatever it writes can be read back through
// Access without saving anything.
class UserAssignment : public UserRightsTest {
protected:
    void SetUp() override
    {
        UserRightsTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            auto camera = std::make_unique<CCameraInfo>();
            camera->SetName(QStringLiteral("camera %1").arg(i + 1));
            camera->SetAddress(QStringLiteral("10.0.0.%1").arg(i + 1));
            cameras.push_back(std::move(camera));
        }
        // Three different starting points: a stored 1, a stored 0, and an entry for a login that
        // has no account and therefore no column.
        cameras[0]->SetUserAccess(QStringLiteral("operator"), 1);
        cameras[1]->SetUserAccess(QStringLiteral("viewer"), 0);
        cameras[2]->SetUserAccess(QStringLiteral("gone"), 1);
        Make();
    }
    void TearDown() override
    {
        // The page goes first because its window was created inside the host, which the base
        // TearDown destroys.
        page.reset();
        UserRightsTest::TearDown();
    }
    // Replaces the page made by SetUp when a test calls it again; 0 builds one without the right
    // to change anything. Call it before Open.
    void Make(int enable = 1)
    {
        page = std::make_unique<UA>();
        page->SetContext(&view, enable);
        page->SetCameraList(&cameras);
    }
    CGridCtrl& Grid() { return *page->Grid(); }
    QPoint GlobalCell(int row, int column) { return apptest::GlobalCell(Grid(), row, column); }
    void Toggle(int row, int column) { ToggleCheck(Grid(), row, column); }
    // A cell as stored: "1", "0" or "" for an empty cell.
    std::string Cell(int row, int column)
    {
        // Empty and null cells both read as "", which keeps them apart from a stored "0".
        const VARIANT v = Grid().GetValue(row, column);
        return v.IsEmpty() || v.IsNull() ? "" : v.ToText().toStdString();
    }
    std::vector<std::string> Column(int column)
    {
        std::vector<std::string> out;
        for (int row = 0; row < Grid().GetRowCount(); ++row)
            out.push_back(Cell(row, column));
        return out;
    }
    // Returns a copy, so a map taken before an action can be compared with the one after it.
    std::map<QString, int> Access(int camera) { return cameras[static_cast<std::size_t>(camera)]->GetUserAccess(); }

    CameraList cameras;
    std::unique_ptr<UA> page;
};

}  // namespace

TEST_F(UserAssignment, TheGridShowsCamerasByAccountsWithTheAdministratorAlwaysAllowed)
{
    Open(*page);
    EXPECT_EQ(page->Window()->objectName(), QStringLiteral("485"));
    ASSERT_EQ(Grid().GetColumnCount(), 4);
    EXPECT_EQ(Grid().GetColumn(0).GetTitle(), QStringLiteral("Name"));
    EXPECT_EQ(Grid().GetColumn(0).GetWidth(), 120);
    EXPECT_EQ(Grid().GetColumn(kOperatorColumn).GetTitle(), QStringLiteral("operator"));
    EXPECT_EQ(Grid().GetColumn(kOperatorColumn).GetKey(), QStringLiteral("operator"));
    EXPECT_EQ(Grid().GetColumn(kOperatorColumn).GetWidth(), 100);
    EXPECT_EQ(page->AdministratorColumn(), kAdminColumn);
    EXPECT_EQ(page->Logins(), (QStringList{"admin", "operator", "viewer"}));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"camera 1", "camera 2", "camera 3"}));
    // No camera has a stored entry for admin; the ones come from the page, not from the maps.
    EXPECT_EQ(Column(kAdminColumn), (std::vector<std::string>{"1", "1", "1"}));
    EXPECT_EQ(Column(kOperatorColumn), (std::vector<std::string>{"1", "", ""}));
    // Camera 2 holds a stored 0 for viewer, which is shown as an empty cell, not as "0".
    EXPECT_EQ(Column(kViewerColumn), (std::vector<std::string>{"", "", ""}));
    EXPECT_FALSE(page->IsGridModified());
}

TEST_F(UserAssignment, EditsGoIntoTheAccessMapsAndTheViewIsToldOnApply)
{
    Open(*page);
    // Drops what the filling reported, so the next checks see only the effect of the toggles.
    site.Take();
    Toggle(1, kAdminColumn);  // the administrator's column marks nothing
    // ToggleCheck had put the row into editing, so the key press in this column has ended the
    // edit.
    EXPECT_FALSE(Grid().Grid().IsEditing());
    EXPECT_TRUE(site.Take().empty());
    EXPECT_FALSE(page->IsGridModified());

    Toggle(1, kViewerColumn);
    EXPECT_EQ(site.Take(), Log{"changed"});
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(site.Take(), Log{"unchanged"});
    EXPECT_EQ(view.commands, std::vector<WPARAM>{CUserRightsPage::ID_APPLY_CAMERAS});
    EXPECT_EQ(Access(1).at(QStringLiteral("viewer")), 1);
    // Cells left empty leave the maps as they were; the administrator's
    // column is written as it shows.
    EXPECT_EQ(Access(0), (std::map<QString, int>{{"admin", 1}, {"operator", 1}}));
    // The entry for "gone" survives because a write touches single logins and does not replace the
    // whole map.
    EXPECT_EQ(Access(2), (std::map<QString, int>{{"admin", 1}, {"gone", 1}}));

    // Nothing changed since: no command.
    view.commands.clear();
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_TRUE(view.commands.empty());
}

TEST_F(UserAssignment, PropagationRewritesEveryRowOfTheColumnAndStartsAtColumnTwo)
{
    Open(*page);
    Toggle(0, kViewerColumn);  // camera 1: viewer allowed
    std::vector<int> offered;
    // Has to be queued before the menu opens: its zero timer fires in the event loop that runs
    // while OnContextMenu is still busy, which is why the offered ids can be read right after the
    // call.
    AnswerMenu(UA::ID_PROPAGATE_TO_ALL, &offered);
    page->OnContextMenu(GlobalCell(0, kViewerColumn));
    EXPECT_EQ(offered, std::vector<int>{UA::ID_PROPAGATE_TO_ALL});
    EXPECT_EQ(Column(kViewerColumn), (std::vector<std::string>{"1", "1", "1"}));

    // Source row rewritten too: propagate operator's empty cell of camera 3.
    Grid().Grid().SetCurrentRow(2);
    // Camera 3's empty operator cell is the source, so camera 1's "1" is cleared in the grid as
    // well.
    AnswerMenu(UA::ID_PROPAGATE_TO_ALL);
    page->OnContextMenu(GlobalCell(2, kOperatorColumn));
    EXPECT_EQ(Column(kOperatorColumn), (std::vector<std::string>{"", "", ""}));

    // No menu on the administrator's column (the first account column).
    page->OnContextMenu(GlobalCell(2, kAdminColumn));
    page->OnContextMenu(GlobalCell(2, 0));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // Until here propagation has changed only grid cells; this call carries them into the maps.
    page->ApplyChanges();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Access(i).at(QStringLiteral("viewer")), 1) << i;
    EXPECT_EQ(Access(0).at(QStringLiteral("operator")), 1);  // an empty cell wrote nothing
}

TEST_F(UserAssignment, HidingWritesTheGridAndTheApplyAfterShowingAgainStillTellsTheView)
{
    Open(*page);
    EXPECT_EQ(site.Take(), Log{"unchanged"});  // the filling on show
    Toggle(2, kOperatorColumn);
    // Hiding alone stores the toggle in the camera's map, with no Apply and no command to the
    // view.
    page->ShowWindow(false);
    EXPECT_EQ(Access(2).at(QStringLiteral("operator")), 1);
    page->ShowWindow(true);  // filled again
    // Refilled from the maps: camera 1 has its entry from SetUp, camera 3 the one written on
    // hiding.
    EXPECT_EQ(Column(kOperatorColumn), (std::vector<std::string>{"1", "", "1"}));
    // The single entry is the toggle's. The first filling reported "unchanged", but this one must
    // not, or the pending command would be forgotten.
    EXPECT_EQ(site.Take(), Log{"changed"});  // still marked: the view has not been told
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    EXPECT_EQ(view.commands, std::vector<WPARAM>{CUserRightsPage::ID_APPLY_CAMERAS});
}

TEST_F(UserAssignment, ARowWritesOnlyIntoItsOwnCamera)
{
    Open(*page);
    Toggle(2, kViewerColumn);
    // Camera registration removes camera 1 before it lets the page write.
    cameras.erase(cameras.begin());
    // The grid still has three rows while the list holds two cameras. Row 2 has to reach camera 3,
    // now at index 1; going by row number would look for an index 2 that no longer exists.
    page->ApplyChanges();
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0]->GetUserAccess(QStringLiteral("viewer")), 0);  // camera 2
    EXPECT_EQ(cameras[1]->GetUserAccess(QStringLiteral("viewer")), 1);  // camera 3
}

TEST_F(UserAssignment, AllowAllUsersUsesTheAccountsOfTheLastFilling)
{
    CCameraInfo fresh;
    page->AllowAllUsers(fresh);
    EXPECT_TRUE(fresh.GetUserAccess().empty());  // never filled: no accounts
    // Opening fills the grid, and that is when the page learns the three logins used below.
    Open(*page);
    page->AllowAllUsers(fresh);
    EXPECT_EQ(fresh.GetUserAccess(), (std::map<QString, int>{{"admin", 1}, {"operator", 1}, {"viewer", 1}}));
}

TEST_F(UserAssignment, TheCameraPageReachesItThroughItsInterface)
{
    IUserAssignmentPage& seen = *page;
    // Both sides are PropertyPage pointers, so this compares the same base part of one object.
    EXPECT_EQ(&seen.Page(), static_cast<PropertyPage*>(page.get()));
    Open(*page);
    CCameraInfo fresh;
    seen.AllowAllUsers(fresh);
    EXPECT_EQ(fresh.GetUserAccess().size(), 3u);
    // A window that is not the view gives the page no target for its commands.
    QWidget other;
    seen.SetContext(&other, 1);
    EXPECT_EQ(page->ViewWindow(), nullptr);
}

TEST_F(UserAssignment, WithoutTheRightNoCameraChanges)
{
    // Replaces the page from SetUp before anything is opened.
    Make(0);
    Open(*page);
    EXPECT_FALSE(Grid().isEnabled());
    std::vector<std::map<QString, int>> before;
    for (int i = 0; i < 3; ++i)
        before.push_back(Access(i));
    Grid().Grid().SetCurrentRow(1);
    // The grid is disabled, so the cell is set and the listener called by hand. This reaches the
    // page's own check behind the disabled control.
    Grid().SetValue(1, kViewerColumn, Variant(1));
    Grid().GetListener()->OnModified(UA::IDC_GRID, kViewerColumn, Variant(1));
    page->OnContextMenu(GlobalCell(1, kViewerColumn));
    // Sends the command directly, past the menu that does not open.
    page->OnCommand(UA::ID_PROPAGATE_TO_ALL);
    page->ApplyChanges();
    CCameraInfo fresh;
    page->AllowAllUsers(fresh);
    // Hiding is a write path of its own, so it is tried besides ApplyChanges and Apply.
    page->ShowWindow(false);
    // Apply reports success without the right, so the page does not hold up its container.
    EXPECT_EQ(page->Apply(), PSNRET_NOERROR);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Access(i), before[static_cast<std::size_t>(i)]) << i;
    EXPECT_TRUE(fresh.GetUserAccess().empty());
    EXPECT_TRUE(view.commands.empty());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST(CheckCellValue, ReadsTextsIntegersAndNothing)
{
    using platform::Variant;
    EXPECT_EQ(CheckCellValue(Variant(1)), 1);
    EXPECT_EQ(CheckCellValue(Variant(0)), 0);
    EXPECT_EQ(CheckCellValue(Variant(QStringLiteral("12"))), 12);
    // Leading blanks are skipped and reading stops at the first character that is no digit; a text
    // without a number gives 0.
    EXPECT_EQ(CheckCellValue(Variant(QStringLiteral(" 3x"))), 3);
    EXPECT_EQ(CheckCellValue(Variant(QStringLiteral("yes"))), 0);
    // A floating-point value counts as neither text nor integer, so it gives 0 and is not
    // truncated to 2.
    EXPECT_EQ(CheckCellValue(Variant(2.5)), 0);
    // No value is kept distinct from 0, which lets a caller skip an empty cell instead of writing
    // a denial.
    EXPECT_EQ(CheckCellValue(Variant()), std::nullopt);
    EXPECT_EQ(CheckCellValue(Variant::Null()), std::nullopt);
}
