/*
 * Builds the about box from its dialog template, naming no parent.
 */
#include "app/about_dlg.h"

#include "resources/resource_ids.h"

namespace quelb {

CAboutDlg::CAboutDlg() : CDialog(res::IDD_ABOUTBOX, nullptr) {}

}  // namespace quelb
