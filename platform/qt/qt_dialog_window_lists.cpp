// The drop-down lists of the window. Each entry keeps its code page 936
// text as its data, so that reading it back loses nothing.
#include <QComboBox>

#include "platform/qt/qt_dialog_window.h"
#include "platform/qt/qt_text.h"

namespace plat::qt {

QComboBox* QtDialogWindow::List(int id) const { return dynamic_cast<QComboBox*>(ControlWidget(id)); }

int QtDialogWindow::ListCount(int id) const {
    const QComboBox* list = List(id);
    return list ? list->count() : -1;
}

// Qt selects the first entry of an empty list by itself; here an entry is
// selected only when asked to.
void QtDialogWindow::InsertListItem(QComboBox& list, int at, const CString& text) {
    const int selected = list.currentIndex();
    list.insertItem(at, ToQString(text.view()), QByteArray::fromStdString(text.str()));
    list.setCurrentIndex(selected < 0 ? -1 : (selected >= at ? selected + 1 : selected));
}

int QtDialogWindow::ListInsert(int id, int index, const CString& text) {
    QComboBox* list = List(id);
    if (list == nullptr) return -1;
    // -1, or any index past the end: at the end.
    const int at = index < 0 || index > list->count() ? list->count() : index;
    InsertListItem(*list, at, text);
    return at;
}

CString QtDialogWindow::ListText(int id, int index) const {
    const QComboBox* list = List(id);
    if (list == nullptr || index < 0 || index >= list->count()) return CString();
    return CString(list->itemData(index).toByteArray().toStdString());
}

int QtDialogWindow::ListSelection(int id) const {
    const QComboBox* list = List(id);
    return list ? list->currentIndex() : -1;
}

// An index out of range clears the selection too, and answers -1.
int QtDialogWindow::ListSelect(int id, int index) {
    QComboBox* list = List(id);
    if (list == nullptr) return -1;
    const bool inRange = index >= 0 && index < list->count();
    list->setCurrentIndex(inRange ? index : -1);
    return inRange ? index : -1;
}

void QtDialogWindow::ListReset(int id) {
    if (QComboBox* list = List(id)) list->clear();
}

void QtDialogWindow::SetListItemTip(int id, int index, const CString& tip) {
    QComboBox* list = List(id);
    if (list == nullptr || index < 0 || index >= list->count()) return;
    list->setItemData(index, ToQString(tip.view()), Qt::ToolTipRole);
}

CString QtDialogWindow::ListItemTip(int id, int index) const {
    const QComboBox* list = List(id);
    if (list == nullptr || index < 0 || index >= list->count()) return CString();
    return FromQString(list->itemData(index, Qt::ToolTipRole).toString());
}

}  // namespace plat::qt
