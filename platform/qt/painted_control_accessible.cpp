/*
 * Shows a painted control to assistive tools, with its role and interfaces chosen by WhatItShows.
 * A progress bar's value and ends are read from the control at each query, so no copy here can go
 * stale.
 */
#include "platform/qt/painted_control_accessible.h"

#include <QVariant>

#include <algorithm>

#include "platform/qt/painted_control.h"

namespace plat::qt {
namespace {

QAccessible::Role RoleOf(const PaintedControl& control) {
    return control.WhatItShows() == PaintedControl::Shows::ProgressBar ? QAccessible::ProgressBar
                                                                       : QAccessible::Client;
}

// Positions are whole numbers.
constexpr int kPositionStep = 1;

}  // namespace

PaintedControlAccessible::PaintedControlAccessible(PaintedControl* control)
    : QAccessibleWidget(control, RoleOf(*control)) {}

const PaintedControl& PaintedControlAccessible::Control() const { return *static_cast<PaintedControl*>(widget()); }

void* PaintedControlAccessible::interface_cast(QAccessible::InterfaceType type) {
    // A picture has no value, so the interface is offered for a progress bar alone.
    if (type == QAccessible::ValueInterface && Control().WhatItShows() == PaintedControl::Shows::ProgressBar)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The bar never reaches beyond its ends, whatever the position.
QVariant PaintedControlAccessible::currentValue() const {
    const ProgressValue& v = Control().Progress();
    // An empty or reversed range reads as its lower end; std::clamp must not be given an upper
    // bound below the lower one. In a range of 0 to 100, position 120 reads as 100.
    if (v.upper <= v.lower) return v.lower;
    return std::clamp(v.position, v.lower, v.upper);
}

QVariant PaintedControlAccessible::maximumValue() const {
    // For a reversed range the maximum equals the minimum, in agreement with currentValue.
    return std::max(Control().Progress().upper, Control().Progress().lower);
}

QVariant PaintedControlAccessible::minimumValue() const { return Control().Progress().lower; }

QVariant PaintedControlAccessible::minimumStepSize() const { return kPositionStep; }

}  // namespace plat::qt
