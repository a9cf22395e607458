#include "widgets/text_progress_accessible.h"

#include <QVariant>

#include <algorithm>

#include "widgets/text_progress_ctrl.h"

namespace quelb {
namespace {

// Positions are whole numbers.
constexpr int kPositionStep = 1;

// The bar has no meta-object of its own, so it is told by its type,
// whatever class name Qt asks under.
QAccessibleInterface* MakeInterface(const QString&, QObject* object) {
    if (auto* bar = dynamic_cast<CTextProgressCtrl*>(object)) return new CTextProgressAccessible(bar);
    return nullptr;
}

}  // namespace

CTextProgressAccessible::CTextProgressAccessible(CTextProgressCtrl* bar)
    : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

const CTextProgressCtrl& CTextProgressAccessible::Bar() const { return *static_cast<CTextProgressCtrl*>(widget()); }

void* CTextProgressAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The bar never reaches beyond its ends, whatever the position.
QVariant CTextProgressAccessible::currentValue() const {
    if (Bar().Upper() <= Bar().Lower()) return Bar().Lower();
    return std::clamp(Bar().Position(), Bar().Lower(), Bar().Upper());
}

QVariant CTextProgressAccessible::maximumValue() const { return std::max(Bar().Upper(), Bar().Lower()); }

QVariant CTextProgressAccessible::minimumValue() const { return Bar().Lower(); }

QVariant CTextProgressAccessible::minimumStepSize() const { return kPositionStep; }

void InstallTextProgressAccessible() {
    static const bool installed = (QAccessible::installFactory(&MakeInterface), true);
    static_cast<void>(installed);
}

}  // namespace quelb
