/*
 * Makes the widgets for a template's progress bar and icons, and answers null for the remaining
 * kinds.
 */
#include "app/program_controls.h"

#include <QLabel>

#include "app/icon_images.h"
#include "resources/icons.h"
#include "widgets/text_progress_ctrl.h"

namespace quelb {

QWidget* MakeProgramControl(const plat::ControlTemplate& control, QWidget* parent) {
    if (control.kind == plat::ControlKind::ProgressBar) return new CTextProgressCtrl(parent);
    if (control.kind != plat::ControlKind::IconStatic) return nullptr;
    auto* icon = new QLabel(parent);
    icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // An icon id of 0 leaves the label without a picture.
    if (control.iconId != 0) icon->setPixmap(plat::qt::IconPixmap(res::FindIcon(control.iconId)));
    return icon;
}

}  // namespace quelb
