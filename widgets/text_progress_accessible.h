// What assistive tools see of the progress bar: a progress bar whose value
// is its range and position as the bar holds them. The value cannot be set
// from outside.
// Thread: the user-interface thread, while the QApplication exists.
#pragma once

#include <QAccessibleWidget>

namespace quelb {

class CTextProgressCtrl;

class CTextProgressAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit CTextProgressAccessible(CTextProgressCtrl* bar);

    void* interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleValueInterface
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    const CTextProgressCtrl& Bar() const;
};

// Makes Qt ask us for the bar's interface; every call after the first does
// nothing.
void InstallTextProgressAccessible();

}  // namespace quelb
