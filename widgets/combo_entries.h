// The entries of a drop-down list in code page 936. Each entry keeps its
// text's bytes as its data, so that reading it back loses nothing; an
// entry is selected only when asked to (Qt would select the first entry
// put into an empty list by itself).
// Thread: the user-interface thread.
#pragma once

#include "platform/cstring.h"

class QComboBox;

namespace plat::qt {

// At `index`; -1 or any index past the end: at the end. The index it took.
int InsertEntry(QComboBox& list, int index, const CString& text);
// Empty for an index out of range.
CString EntryText(const QComboBox& list, int index);
// The entry's tool tip.
void SetEntryTip(QComboBox& list, int index, const CString& tip);
CString EntryTip(const QComboBox& list, int index);
// An index out of range clears the selection and answers -1.
int SelectEntry(QComboBox& list, int index);

}  // namespace plat::qt
