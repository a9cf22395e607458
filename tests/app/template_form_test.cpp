// A dialog template's controls as Qt widgets: each kind makes its widget,
// with the template's caption, the name a user sees and its focus.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "app/template_form.h"
#include "widgets/limited_line_edit.h"

namespace plat::qt {
namespace {

// Builds a form from a hand-made template of six controls, each of a different kind, and checks
// which widget each one became. The ids below join the two halves: the template gives them to its
// controls, and the test asks the form for its widgets by them. The window is declared before the
// form that takes it, so it outlives the form.
constexpr int kButton = 10, kCheck = 11, kLabel = 12, kEdit = 13, kList = 14, kFrame = 15;

// The rectangles are left, top, right, bottom: the frame's 80 taken as a height would reach 105,
// past the template's 100.
DialogTemplate TwoRowTemplate() {
    DialogTemplate t;
    t.size = {200, 100};
    t.controls = {
        {kButton, ControlKind::PushButton, "&Go", {5, 5, 55, 19}, kStyleTabStop, 0, {}, {}},
        {kCheck, ControlKind::CheckBox, "&Verify", {60, 5, 120, 15}, kStyleTabStop, 0, {}, {}},
        {kLabel, ControlKind::Static, "Rate", {5, 30, 40, 40}, 0, 0, {}, {}},
        {kEdit, ControlKind::Edit, "", {45, 30, 100, 42}, kStyleTabStop, 0, "Unique ID", {}},
        {kList, ControlKind::DropDownList, "", {45, 50, 100, 62}, kStyleTabStop, 0, "Rate", {"9600", "115200"}},
        {kFrame, ControlKind::GroupBox, "Line", {0, 25, 190, 80}, 0, 0, {}, {}},
    };
    return t;
}

TEST(TemplateForm, EveryKindMakesItsWidgetNamedAsAUserSeesIt) {
    QWidget window;
    const DialogTemplate t = TwoRowTemplate();
    TemplateForm form(window, t);
    ASSERT_NE(form.Get<QPushButton>(kButton), nullptr);
    ASSERT_NE(form.Get<QLabel>(kLabel), nullptr);
    ASSERT_NE(form.Get<LimitedLineEdit>(kEdit), nullptr);
    ASSERT_NE(form.Get<QComboBox>(kList), nullptr);
    ASSERT_NE(form.Get<QGroupBox>(kFrame), nullptr);

    QCheckBox* check = form.Get<QCheckBox>(kCheck);
    ASSERT_NE(check, nullptr) << "a check box is a check box";
    EXPECT_EQ(check->text(), "&Verify");
    // The ampersand marks the shortcut key, so it stays in the text but not in the spoken name.
    EXPECT_EQ(check->accessibleName(), "Verify");
    EXPECT_FALSE(check->isChecked());
    EXPECT_TRUE(check->focusPolicy() & Qt::TabFocus);
    // Only the order is checked, 60 against 55 in the template, not exact pixels.
    EXPECT_GT(check->geometry().left(), form.Widget(kButton)->geometry().right()) << "placed from dialog units";
    form.SetText(kCheck, "&Check after writing");
    EXPECT_EQ(check->text(), "&Check after writing");
    EXPECT_EQ(form.Text(kCheck), CString("&Check after writing"));

    EXPECT_EQ(form.Get<QComboBox>(kList)->count(), 2);
    EXPECT_EQ(form.Widget(kEdit)->accessibleName(), "Unique ID");
}

}  // namespace
}  // namespace plat::qt
