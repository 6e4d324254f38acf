#pragma once
// CCustomDrawListView: makes a report-style list of a dialog a small editable
// table. The owner attaches it to the list, creates its editor once and calls
// EditSubItem for a sub-item that may be edited; a plain edit box then stands
// exactly over that sub-item with its text selected. Losing the focus,
// scrolling the list or Enter writes the typed text into the sub-item; Escape
// drops it.

#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTreeWidget>

class CCustomDrawListView : public QObject {
public:
    static constexpr int kEditorId = 1447;
    static constexpr int kMaxText = 254;

    CCustomDrawListView();
    // Destroys the list if it still exists.
    ~CCustomDrawListView() override;

    // Attaches the object to the dialog's list (it does not create it).
    void SubclassWindow(QTreeWidget* list);
    QTreeWidget* GetList() const { return m_list; }

    // Creates the hidden editor, a child of the list named "1447".
    void CreateEditor();
    QLineEdit* GetEditor() const;

    // Shows the editor over sub-item `subItem` of item `item`, loaded with its
    // text (at most 254 characters), all selected, with the focus. An edit in
    // progress elsewhere is written first.
    void EditSubItem(int subItem, int item);
    // Writes the editor's text (at most 254 characters) into the sub-item being
    // edited, then hides the editor.
    void CommitEdit();
    // Hides the editor without writing.
    void CancelEdit();

    int GetEditItem() const { return m_item; }
    int GetEditSubItem() const { return m_subItem; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    class CEdit;

    QPointer<QTreeWidget> m_list;
    int m_item = -1;
    int m_subItem = -1;
    QPointer<CEdit> m_editor;
    QObject* m_viewport = nullptr;
};
