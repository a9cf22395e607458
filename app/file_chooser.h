// The modal file chooser of the real window: a file dialog with the
// request's title, type list (the selected entry preselected), starting
// folder and, with multiSelect, several existing files. It runs a nested
// loop in which posted messages and timers go on being dispatched. The
// chosen paths are converted from Unicode to the file system's bytes
// (UTF-8 names).
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QString>

#include "app/file_chooser_request.h"

class QWidget;

namespace plat::qt {

// Every file chooser's object name.
inline constexpr char kFileChooserObjectName[] = "quelbFileChooser";

// One entry of Qt's name filter list: "bin(*.bin)" with "*.bin" gives
// "bin(*.bin) (*.bin)"; a label that already ends in its patterns is kept.
QString QtNameFilter(const FileFilterEntry& entry);

FileChooserResult RunFileChooser(QWidget* parent, const FileChooserRequest& request);

}  // namespace plat::qt
