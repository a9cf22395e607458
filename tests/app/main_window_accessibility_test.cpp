// Every control of the main window that a user operates or reads is found
// by the label a user sees for it, in its role, through the interface the
// desktop's accessibility bridge exports.
#include <gtest/gtest.h>

#include "widgets/preview_text_view.h"
#include "widgets/qt_text.h"
#include "resources/resource_ids.h"
#include "tests/support/port_tree.h"
#include "window_driver.h"

namespace plat::qttest {
namespace {

using Role = QAccessible::Role;
using namespace Qt::StringLiterals;

struct Named {
    const char* name;
    Role role;
    int id;
    const char* shows;  // a shown value read through the description; null: none
};

const Named kControls[] = {
    {"串口号", Role::ComboBox, res::IDC_PORT_LIST, nullptr},
    {"波特率", Role::ComboBox, res::IDC_BAUD_LIST, nullptr},
    {"串口设定", Role::Graphic, res::IDC_LAMP_PORT, nullptr},
    {"关闭串口", Role::PushButton, res::IDC_PORT_BUTTON, nullptr},
    {"调入程序", Role::PushButton, res::IDC_LOAD, nullptr},
    {"下载程序", Role::PushButton, res::IDC_DOWNLOAD, nullptr},
    {"终止下载", Role::PushButton, res::IDC_STOP, nullptr},
    {"当前硬件版本", Role::StaticText, res::IDC_DEVICE_HW, "未读取"},
    {"当前软件版本", Role::StaticText, res::IDC_DEVICE_SW, "未读取"},
    {"当前程序大小", Role::StaticText, res::IDC_DEVICE_SIZE, "未读取"},
    {"联机", Role::PushButton, res::IDC_CONNECT, nullptr},
    {"联机", Role::Graphic, res::IDC_LAMP_LINK, nullptr},
    {"读取", Role::PushButton, res::IDC_READ, nullptr},
    {"升级硬件版本", Role::EditableText, res::IDC_IMAGE_HW, nullptr},
    {"升级软件版本", Role::EditableText, res::IDC_IMAGE_SW, nullptr},
    {"下载程序大小", Role::StaticText, res::IDC_IMAGE_SIZE, "未调入程序，无法判断"},
    {"唯一ID序列号", Role::EditableText, res::IDC_UNIQUE_ID, nullptr},
    {"返回ID序列号", Role::EditableText, res::IDC_RETURNED_ID, nullptr},
    {"程序预览", Role::EditableText, res::IDC_PREVIEW, nullptr},
    {"下载进度", Role::ProgressBar, res::IDC_PROGRESS, nullptr},
};

QAccessibleInterface* AccessibleOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

TEST(MainWindowAccessibility, EveryControlIsFoundByItsLabel) {
    quelb::testing::PortTree ports;  // no port: the window says so and goes on
    ModalAnswerer answerer;
    DrivenDlg dlg;
    dlg.script = [](DrivenDlg& d) {
        for (const Named& c : kControls) {
            SCOPED_TRACE(c.name);
            QWidget* found = FindControl(d.Widget(), c.name, c.role);
            EXPECT_NE(found, nullptr);
            EXPECT_EQ(found, d.ControlWidget(c.id));
            if (found == nullptr) continue;
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(found);
            // A label names the one control it stands for, and no other.
            for (const auto& [label, relation] : i->relations(QAccessible::Label))
                EXPECT_EQ(label->text(QAccessible::Name).toStdString(), c.name);
            if (c.shows == nullptr) continue;
            EXPECT_EQ(i->text(QAccessible::Description).toStdString(), c.shows);
        }
    };
    dlg.Run();
    EXPECT_EQ(answerer.Boxes(), std::vector<std::string>{"此计算机没有串口"});
}

// The window is a dialog, the preview's text can be read and the bar's
// value is the one its object holds.
TEST(MainWindowAccessibility, TheWindowThePreviewAndTheBarShowWhatTheyHold) {
    quelb::testing::PortTree ports;
    ModalAnswerer answerer;
    DrivenDlg dlg;
    dlg.script = [](DrivenDlg& d) {
        EXPECT_EQ(AccessibleOf(d.Widget())->role(), Role::Dialog);
        EXPECT_EQ(AccessibleOf(d.Widget())->text(QAccessible::Name).toStdString(), "QUELB在线升级V2");

        QAccessibleInterface* preview = AccessibleOf(d.ControlWidget(res::IDC_PREVIEW));
        ASSERT_NE(preview->textInterface(), nullptr);
        EXPECT_TRUE(preview->state().readOnly);
        const QString shown = qt::ToQString(dynamic_cast<qt::PreviewTextView*>(d.ControlWidget(res::IDC_PREVIEW))->Lines().Whole().view()).replace(u"\r\n"_s, u"\n"_s);
        QAccessibleTextInterface* text = preview->textInterface();
        EXPECT_EQ(text->text(0, text->characterCount()), shown);

        QAccessibleValueInterface* bar = AccessibleOf(d.ControlWidget(res::IDC_PROGRESS))->valueInterface();
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimumValue().toInt(), d.m_progress->Lower());
        EXPECT_EQ(bar->maximumValue().toInt(), d.m_progress->Upper());
        EXPECT_EQ(bar->currentValue().toInt(), d.m_progress->Position());
        d.m_progress->SetBarRange(0, 40);
        d.m_progress->SetBarPos(10);
        EXPECT_EQ(bar->maximumValue().toInt(), 40);
        EXPECT_EQ(bar->currentValue().toInt(), 10);
    };
    dlg.Run();
}

}  // namespace
}  // namespace plat::qttest
