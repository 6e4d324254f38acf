#include "widgets/CustomDrawListView.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

// The editor: losing the focus or Enter writes the text, Escape drops it.
class CCustomDrawListView::CEdit : public QLineEdit {
public:
    CEdit(CCustomDrawListView& owner, QWidget* parent) : QLineEdit(parent), m_owner(&owner) {}
    CCustomDrawListView* m_owner;

protected:
    void focusOutEvent(QFocusEvent* e) override
    {
        QLineEdit::focusOutEvent(e);
        if (m_owner)
            m_owner->CommitEdit();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (m_owner && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
            e->accept();
            m_owner->CommitEdit();
            return;
        }
        if (m_owner && e->key() == Qt::Key_Escape) {
            e->accept();
            m_owner->CancelEdit();
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
};

CCustomDrawListView::CCustomDrawListView() = default;

CCustomDrawListView::~CCustomDrawListView()
{
    m_item = -1;
    m_subItem = -1;
    if (m_editor)
        m_editor->m_owner = nullptr;
    if (m_list)
        delete m_list.data();
}

QLineEdit* CCustomDrawListView::GetEditor() const { return m_editor.data(); }

void CCustomDrawListView::SubclassWindow(QTreeWidget* list)
{
    m_list = list;
    if (!list)
        return;
    m_viewport = list->viewport();
    m_viewport->installEventFilter(this);
    // The text is written before the list scrolls, so the editor never stands
    // over another item; scrolling by other means writes it as well.
    for (QScrollBar* bar : {list->horizontalScrollBar(), list->verticalScrollBar()}) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this] { CommitEdit(); });
        connect(bar, &QAbstractSlider::valueChanged, this, [this] { CommitEdit(); });
    }
}

void CCustomDrawListView::CreateEditor()
{
    if (!m_list || m_editor)
        return;
    auto* editor = new CEdit(*this, m_list->viewport());
    editor->setObjectName(QString::number(kEditorId));
    editor->setText(QStringLiteral("list_edit"));
    editor->setFrame(true);
    editor->setGeometry(0, 0, 10, 10);
    editor->hide();
    m_editor = editor;
}

void CCustomDrawListView::EditSubItem(int subItem, int item)
{
    if (!m_list || !m_editor)
        return;
    QTreeWidgetItem* row = m_list->topLevelItem(item);
    if (!row || subItem < 0 || subItem >= m_list->columnCount())
        return;
    if (m_item >= 0 && m_subItem >= 0 && (m_item != item || m_subItem != subItem))
        CommitEdit();

    // The sub-item's own rectangle, as the view places it: after the first
    // column's indentation and branch decoration, with the columns in their
    // shown order and scrolled as they are.
    const QRect cell = m_list->visualRect(m_list->model()->index(item, subItem));
    m_editor->setGeometry(cell);
    m_editor->setFont(m_list->font());
    m_editor->show();
    m_editor->raise();
    m_editor->setText(row->text(subItem).left(kMaxText));
    m_editor->selectAll();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_item = item;
    m_subItem = subItem;
}

void CCustomDrawListView::CommitEdit()
{
    const int item = m_item;
    const int subItem = m_subItem;
    m_item = -1;
    m_subItem = -1;
    if (!m_editor)
        return;
    if (m_list && item >= 0 && subItem >= 0) {
        if (QTreeWidgetItem* row = m_list->topLevelItem(item))
            row->setText(subItem, m_editor->text().left(kMaxText));
    }
    m_editor->hide();
}

void CCustomDrawListView::CancelEdit()
{
    m_item = -1;
    m_subItem = -1;
    if (m_editor)
        m_editor->hide();
}

bool CCustomDrawListView::eventFilter(QObject* watched, QEvent* e)
{
    // A turn of the wheel scrolls the list without its scroll bars' actions.
    if (watched == m_viewport && e->type() == QEvent::Wheel)
        CommitEdit();
    return QObject::eventFilter(watched, e);
}
