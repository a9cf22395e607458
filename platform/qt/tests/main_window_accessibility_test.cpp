// Every control of the main window that a user operates or reads is found
// by the label a user sees for it, in its role, through the interface the
// desktop's accessibility bridge exports.
#include <gtest/gtest.h>

#include "resources/resource_ids.h"
#include "tests/support/port_tree.h"
#include "window_driver.h"

namespace plat::qttest {
namespace {

using Role = QAccessible::Role;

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
    {"程序预览", Role::Client, res::IDC_PREVIEW, nullptr},
    // A painted control: the backend cannot tell that it is a bar.
    {"下载进度", Role::Client, res::IDC_PROGRESS, nullptr},
};

TEST(MainWindowAccessibility, EveryControlIsFoundByItsLabel) {
    quelb::testing::PortTree ports;  // no port: the window says so and goes on
    ModalAnswerer answerer;
    DrivenDlg dlg;
    dlg.script = [](DrivenDlg& d) {
        for (const Named& c : kControls) {
            SCOPED_TRACE(c.name);
            QWidget* found = FindControl(d.Widget(), c.name, c.role);
            EXPECT_NE(found, nullptr);
            EXPECT_EQ(found, d.Window().ControlWidget(c.id));
            if (found == nullptr) continue;
            QAccessibleInterface* i = QAccessible::queryAccessibleInterface(found);
            // A label names the one control it stands for, and no other.
            for (const auto& [label, relation] : i->relations(QAccessible::Label))
                EXPECT_EQ(label->text(QAccessible::Name).toStdString(), c.name);
            if (c.shows == nullptr) continue;
            EXPECT_EQ(i->text(QAccessible::Description).toStdString(), c.shows);
        }
    };
    dlg.DoModal();
    EXPECT_EQ(answerer.Boxes(), std::vector<std::string>{"此计算机没有串口"});
}

}  // namespace
}  // namespace plat::qttest
