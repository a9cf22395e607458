// The accessible interface of a painted control: a picture, or a progress
// bar whose value (its range and position as its painter reported them)
// an assistive tool reads. The value cannot be set from outside.
// Thread: the user-interface thread.
#pragma once

#include <QAccessibleWidget>

namespace plat::qt {

class PaintedControl;

class PaintedControlAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit PaintedControlAccessible(PaintedControl* control);

    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleValueInterface
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    const PaintedControl& Control() const;
};

}  // namespace plat::qt
