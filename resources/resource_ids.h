// Numbers of the system's resources and of the main window's controls.
#pragma once

namespace res {

// Dialog templates.
inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDD_UPGRADE_DIALOG = 102;

// String table.
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDS_INIT_FAILED = 103;

// Icons.
inline constexpr int IDI_APP = 128;
inline constexpr int IDI_LAMP_OFF = 130;
inline constexpr int IDI_LAMP_ON = 131;

// Command of the about entry in the system menu.
inline constexpr int IDM_ABOUTBOX = 0x0010;

// Controls of the main window.
inline constexpr int IDC_PREVIEW = 1000;
inline constexpr int IDC_PROGRESS = 1001;
inline constexpr int IDC_LOAD = 1002;
inline constexpr int IDC_PORT_LIST = 1003;
inline constexpr int IDC_BAUD_LIST = 1004;
inline constexpr int IDC_PORT_BUTTON = 1005;
inline constexpr int IDC_DOWNLOAD = 1006;
inline constexpr int IDC_STOP = 1007;
inline constexpr int IDC_LAMP_PORT = 1008;
inline constexpr int IDC_LAMP_LINK = 1009;
inline constexpr int IDC_READ = 1010;
inline constexpr int IDC_CONNECT = 1011;
inline constexpr int IDC_IMAGE_HW = 1013;
inline constexpr int IDC_IMAGE_SW = 1014;
inline constexpr int IDC_DEVICE_HW = 1016;
inline constexpr int IDC_DEVICE_SW = 1017;
inline constexpr int IDC_DEVICE_SIZE = 1018;
inline constexpr int IDC_IMAGE_SIZE = 1019;
inline constexpr int IDC_UNIQUE_ID = 1020;
inline constexpr int IDC_RETURNED_ID = 1021;

}  // namespace res
