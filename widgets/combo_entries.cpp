/*
 * Inserts, reads and selects entries by index, storing two forms of a text: the converted string
 * that Qt displays and, in the default data role, the bytes that EntryText gives back.
 */
#include "widgets/combo_entries.h"

#include <QComboBox>

#include "widgets/qt_text.h"

namespace plat::qt {
namespace {

bool InRange(const QComboBox& list, int index) { return index >= 0 && index < list.count(); }

}  // namespace

int InsertEntry(QComboBox& list, int index, const CString& text) {
    const int at = index < 0 || index > list.count() ? list.count() : index;
    const int selected = list.currentIndex();
    list.insertItem(at, ToQString(text.view()), QByteArray::fromStdString(text.str()));
    // Qt may change the selection during the insertion, so it is put back: with entry 2 selected,
    // an insertion at 1 leaves 3 selected, and with none selected it stays -1.
    list.setCurrentIndex(selected < 0 ? -1 : (selected >= at ? selected + 1 : selected));
    return at;
}

CString EntryText(const QComboBox& list, int index) {
    if (!InRange(list, index)) return CString();
    return CString(list.itemData(index).toByteArray().toStdString());
}

void SetEntryTip(QComboBox& list, int index, const CString& tip) {
    if (InRange(list, index)) list.setItemData(index, ToQString(tip.view()), Qt::ToolTipRole);
}

CString EntryTip(const QComboBox& list, int index) {
    if (!InRange(list, index)) return CString();
    return FromQString(list.itemData(index, Qt::ToolTipRole).toString());
}

int SelectEntry(QComboBox& list, int index) {
    const bool inRange = InRange(list, index);
    list.setCurrentIndex(inRange ? index : -1);
    return inRange ? index : -1;
}

}  // namespace plat::qt
