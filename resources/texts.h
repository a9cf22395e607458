// The system's user-visible texts, each written once, as code page 936
// bytes. The comment beside each gives the text in UTF-8; "\r\n" there
// stands for a line break.
#pragma once

namespace res {

// Main window and its controls
inline constexpr char kTextCaptionMain[] = "QUELB\xd4\xda\xcf\xdf\xc9\xfd\xbc\xb6V2";  // QUELB在线升级V2
inline constexpr char kTextFontDialog[] = "\xcb\xce\xcc\xe5";  // 宋体
inline constexpr char kTextCaptionNotice[] = "\xcc\xe1\xca\xbe";  // 提示
inline constexpr char kTextLabelUniqueId[] = "\xce\xa8\xd2\xbbID\xd0\xf2\xc1\xd0\xba\xc5";  // 唯一ID序列号
inline constexpr char kTextLabelReturnedId[] = "\xb7\xb5\xbb\xd8ID\xd0\xf2\xc1\xd0\xba\xc5";  // 返回ID序列号
inline constexpr char kTextGroupPreview[] = "\xb3\xcc\xd0\xf2\xd4\xa4\xc0\xc0";  // 程序预览
inline constexpr char kTextLabelProgress[] = "\xcf\xc2\xd4\xd8\xbd\xf8\xb6\xc8";  // 下载进度
inline constexpr char kTextButtonLoad[] = "\xb5\xf7\xc8\xeb\xb3\xcc\xd0\xf2";  // 调入程序
inline constexpr char kTextGroupPort[] = "\xb4\xae\xbf\xda\xc9\xe8\xb6\xa8";  // 串口设定
inline constexpr char kTextLabelPort[] = "\xb4\xae\xbf\xda\xba\xc5";  // 串口号
inline constexpr char kTextLabelBaud[] = "\xb2\xa8\xcc\xd8\xc2\xca";  // 波特率
inline constexpr char kTextPortClose[] = "\xb9\xd8\xb1\xd5\xb4\xae\xbf\xda";  // 关闭串口
inline constexpr char kTextPortOpen[] = "\xb4\xf2\xbf\xaa\xb4\xae\xbf\xda";  // 打开串口
inline constexpr char kTextButtonDownload[] = "\xcf\xc2\xd4\xd8\xb3\xcc\xd0\xf2";  // 下载程序
inline constexpr char kTextButtonStop[] = "\xd6\xd5\xd6\xb9\xcf\xc2\xd4\xd8";  // 终止下载
inline constexpr char kTextGroupVersions[] = "\xb3\xcc\xd0\xf2\xb0\xe6\xb1\xbe";  // 程序版本
inline constexpr char kTextLabelDeviceHw[] = "\xb5\xb1\xc7\xb0\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe";  // 当前硬件版本
inline constexpr char kTextLabelDeviceSw[] = "\xb5\xb1\xc7\xb0\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe";  // 当前软件版本
inline constexpr char kTextLabelImageHw[] = "\xc9\xfd\xbc\xb6\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe";  // 升级硬件版本
inline constexpr char kTextLabelImageSw[] = "\xc9\xfd\xbc\xb6\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe";  // 升级软件版本
inline constexpr char kTextLabelDeviceSize[] = "\xb5\xb1\xc7\xb0\xb3\xcc\xd0\xf2\xb4\xf3\xd0\xa1";  // 当前程序大小
inline constexpr char kTextLabelImageSize[] = "\xcf\xc2\xd4\xd8\xb3\xcc\xd0\xf2\xb4\xf3\xd0\xa1";  // 下载程序大小
inline constexpr char kTextNotRead[] = "\xce\xb4\xb6\xc1\xc8\xa1";  // 未读取
inline constexpr char kTextNoImageSize[] = "\xce\xb4\xb5\xf7\xc8\xeb\xb3\xcc\xd0\xf2\xa3\xac\xce\xde\xb7\xa8\xc5\xd0\xb6\xcf";  // 未调入程序，无法判断
inline constexpr char kTextButtonRead[] = "\xb6\xc1\xc8\xa1";  // 读取
inline constexpr char kTextConnect[] = "\xc1\xaa\xbb\xfa";  // 联机
inline constexpr char kTextDisconnect[] = "\xb6\xcf\xbf\xaa";  // 断开

// About box
inline constexpr char kTextCaptionAbout[] = "\xb9\xd8\xd3\xda Merivane";  // 关于 Merivane
inline constexpr char kTextAboutVersion[] = "Merivane 2.0 \xb0\xe6";  // Merivane 2.0 版
inline constexpr char kTextAboutMaker[] = "Merivane \xb9\xa4\xd7\xf7\xca\xd2 \xb0\xe6\xc8\xa8\xcb\xf9\xd3\xd0 (C) 2026";  // Merivane 工作室 版权所有 (C) 2026
inline constexpr char kTextAboutWebAddress[] = "https://merivane.example.com";  // https://merivane.example.com
inline constexpr char kTextButtonOk[] = "\xc8\xb7\xb6\xa8";  // 确定

// Serial port: port list, opening and line settings
inline constexpr char kTextPortVirtualMark[] = "(V)";  // (V)
inline constexpr char kTextMsgNoSerialPort[] = "\xb4\xcb\xbc\xc6\xcb\xe3\xbb\xfa\xc3\xbb\xd3\xd0\xb4\xae\xbf\xda";  // 此计算机没有串口
inline constexpr char kTextMsgNoPortSelected[] = "\xc3\xbb\xd3\xd0\xd1\xa1\xd4\xf1\xb4\xae\xbf\xda";  // 没有选择串口
inline constexpr char kTextMsgOpenFailFormat[] = "\xb4\xf2\xbf\xaa COM%d \xca\xa7\xb0\xdc, \xb4\xfa\xc2\xeb:%d";  // 打开 COM%d 失败, 代码:%d
inline constexpr char kTextMsgBaudFailFormat[] = "\xb2\xa8\xcc\xd8\xc2\xca\xc9\xe8\xd6\xc3\xca\xa7\xb0\xdc\xa3\xac\xbf\xc9\xc4\xdc\xb4\xae\xbf\xda\xb2\xbb\xd6\xa7\xb3\xd6\xb4\xcb\xb2\xa8\xcc\xd8\xc2\xca\r\nSetState(%d, %d, %d, %d), Fail. Code:%d\r\n\xc8\xd4\xc8\xbb\xb2\xc9\xd3\xc3\xd2\xd4\xc7\xb0\xb2\xa8\xcc\xd8\xc2\xca";  // 波特率设置失败，可能串口不支持此波特率\r\nSetState(%d, %d, %d, %d), Fail. Code:%d\r\n仍然采用以前波特率

// Download sequencer: status texts in the title bar
inline constexpr char kTextStatusHandshake[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xd3\xebMCU\xce\xd5\xca\xd6";  // 程序下载--与MCU握手
inline constexpr char kTextStatusReadProductId[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xb6\xc1\xc8\xa1\xb2\xfa\xc6\xb7ID\xba\xc5";  // 程序下载--读取产品ID号
inline constexpr char kTextStatusCheckProductId[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xd0\xa3\xd1\xe9\xb2\xfa\xc6\xb7ID\xba\xc5";  // 程序下载--校验产品ID号
inline constexpr char kTextStatusReadVersions[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xb6\xc1\xc8\xa1\xc9\xe8\xb1\xb8\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe";  // 程序下载--读取设备硬件版本和软件版本
inline constexpr char kTextStatusSetVersions[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xc9\xe8\xd6\xc3\xc9\xe8\xb1\xb8\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1";  // 程序下载--设置设备硬件版本和软件版本和文件大小
inline constexpr char kTextStatusDataFormat[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xd7\xdc\xb0\xfc\xca\xfd%d\xa3\xac\xb5\xda%d\xb0\xfc\xcf\xc2\xd4\xd8\xd6\xd0\xa3\xac\xca\xa7\xb0\xdc\xb4\xce\xca\xfd%d";  // 程序下载--总包数%d，第%d包下载中，失败次数%d
inline constexpr char kTextStatusWriteId[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8--\xd0\xb4\xb2\xfa\xc6\xb7ID\xba\xc5";  // 程序下载--写产品ID号

// Download sequencer: messages
inline constexpr char kTextMsgDownloadDone[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xb3\xc9\xb9\xa6";  // 程序下载成功
inline constexpr char kTextMsgInfoReadDone[] = "\xcf\xe0\xb9\xd8\xd0\xc5\xcf\xa2\xb6\xc1\xc8\xa1\xb3\xc9\xb9\xa6";  // 相关信息读取成功
inline constexpr char kTextMsgFailHandshake[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc-\xce\xd5\xca\xd6\xb3\xac\xca\xb1";  // 程序下载失败-握手超时
inline constexpr char kTextMsgFailIdMismatch[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc-\xd3\xb2\xbc\xfeID\xb2\xbb\xc6\xa5\xc5\xe4";  // 程序下载失败-硬件ID不匹配
inline constexpr char kTextMsgFailReadVersions[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc-\xb6\xc1\xc8\xa1\xc9\xe8\xb1\xb8\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe\xca\xa7\xb0\xdc";  // 程序下载失败-读取设备硬件版本和软件版本失败
inline constexpr char kTextMsgFailSetVersions[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc-\xc9\xe8\xd6\xc3\xc9\xe8\xb1\xb8\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xca\xa7\xb0\xdc";  // 程序下载失败-设置设备硬件版本和软件版本和文件大小失败
// The data failure text is the prefix, the packet index in decimal, then the suffix.
inline constexpr char kTextMsgFailDataPrefix[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc-\xcf\xc2\xd4\xd8\xb3\xcc\xd0\xf2\xca\xfd\xbe\xdd,\xb5\xda";  // 程序下载失败-下载程序数据,第
inline constexpr char kTextMsgFailDataSuffix[] = "\xb0\xfc\xb3\xf6\xb4\xed";  // 包出错
inline constexpr char kTextMsgFailWriteId[] = "\xb3\xcc\xd0\xf2\xcf\xc2\xd4\xd8\xca\xa7\xb0\xdc-\xc9\xe8\xd6\xc3\xc9\xe8\xb1\xb8\xd3\xb2\xbc\xfeID\xb4\xed\xce\xf3";  // 程序下载失败-设置设备硬件ID错误
inline constexpr char kTextMsgReadVersionsFailed[] = "\xb6\xc1\xc8\xa1\xc9\xe8\xb1\xb8\xd3\xb2\xbc\xfe\xb0\xe6\xb1\xbe\xba\xcd\xc8\xed\xbc\xfe\xb0\xe6\xb1\xbe\xca\xa7\xb0\xdc";  // 读取设备硬件版本和软件版本失败

// Response parser: messages and shown values
inline constexpr char kTextMsgPacketErrorFormat[] = "\xb5\xda%d\xb0\xfc\xb3\xf6\xb4\xed";  // 第%d包出错
inline constexpr char kTextMsgUniqueIdError[] = "\xce\xa8\xd2\xbbID\xba\xc5\xb4\xed\xce\xf3";  // 唯一ID号错误
inline constexpr char kTextMsgReadIdError[] = "\xb6\xc1\xc8\xa1ID\xba\xc5\xb4\xed\xce\xf3";  // 读取ID号错误
inline constexpr char kTextMsgIdError[] = "ID\xba\xc5\xb4\xed\xce\xf3";  // ID号错误
inline constexpr char kTextIdErrorMark[] = "ID_error";  // ID_error
inline constexpr char kTextDeviceSizeFormat[] = "0x%8.8x";  // 0x%8.8x

// Image loader: file chooser, messages and the download size
inline constexpr char kTextChooserTitle[] = "\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xd1\xa1\xd4\xf1";  // 下载文件选择
inline constexpr char kTextChooserFilter[] = "bin(*.bin)|*.bin|hex(*.hex)|*.hex|\xcb\xf9\xd3\xd0\xce\xc4\xbc\xfe(*.*)|*.*||";  // bin(*.bin)|*.bin|hex(*.hex)|*.hex|所有文件(*.*)|*.*||
inline constexpr char kTextMsgNoFileChosen[] = "\xc3\xbb\xd3\xd0\xd1\xa1\xd4\xf1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe!";  // 没有选择下载文件!
inline constexpr char kTextMsgNotBinFile[] = "\xc7\xeb\xd1\xa1\xd4\xf1\xb6\xfe\xbd\xf8\xd6\xc6" "bin\xce\xc4\xbc\xfe";  // 请选择二进制bin文件
inline constexpr char kTextMsgOpenBinFailed[] = "\xb4\xf2\xbf\xaa\xb6\xfe\xbd\xf8\xd6\xc6" "bin\xce\xc4\xbc\xfe\xca\xa7\xb0\xdc";  // 打开二进制bin文件失败
inline constexpr char kTextMsgFileDamaged[] = "\xce\xc4\xbc\xfe\xd2\xd1\xbe\xad\xc6\xc6\xbb\xb5\xa3\xac\xc7\xeb\xca\xb9\xd3\xc3\xc3\xbb\xd3\xd0\xcb\xf0\xbb\xb5\xb5\xc4\xce\xc4\xbc\xfe";  // 文件已经破坏，请使用没有损坏的文件
// Our own: an image with no program data between its header and trailer.
inline constexpr char kTextMsgNoProgramData[] = "\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xc3\xbb\xd3\xd0\xb3\xcc\xd0\xf2\xca\xfd\xbe\xdd\xa3\xac\xce\xde\xb7\xa8\xcf\xc2\xd4\xd8";  // 下载文件没有程序数据，无法下载
// Our own: a load is refused while a download sequence runs.
inline constexpr char kTextMsgDownloadRunning[] = "\xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8\xb3\xcc\xd0\xf2\xa3\xac\xc7\xeb\xcf\xc8\xd6\xd5\xd6\xb9\xcf\xc2\xd4\xd8";  // 正在下载程序，请先终止下载
// Our own: the window is closed while a download sequence runs; Yes ends it.
inline constexpr char kTextAskQuitDownloading[] = "\xd5\xfd\xd4\xda\xcf\xc2\xd4\xd8\xb3\xcc\xd0\xf2\xa3\xac\xc8\xb7\xb6\xa8\xd2\xaa\xcd\xcb\xb3\xf6\xc2\xf0\xa3\xbf";  // 正在下载程序，确定要退出吗？
// The download size reads: length - 64 in hex, the separator, the length in decimal, the unit.
inline constexpr char kTextImageSizeHexFormat[] = "%8.8x";  // %8.8x
inline constexpr char kTextImageSizeSeparator[] = "---";  // ---
inline constexpr char kTextImageSizeUnit[] = "Bytes";  // Bytes

// Progress bar
inline constexpr char kTextProgressPercentFormat[] = "%d%%";  // %d%%

// String table
inline constexpr char kTextStringAboutMenu[] = "\xb9\xd8\xd3\xda Merivane(&A)...";  // 关于 Merivane(&A)...
inline constexpr char kTextStringInitFailed[] = "Windows \xcd\xa8\xd0\xc5\xb6\xcb\xbf\xda\xb3\xf5\xca\xbc\xbb\xaf\xca\xa7\xb0\xdc\xa1\xa3";  // Windows 通信端口初始化失败。
// Our own: the line on the standard error stream before string 103 when
// no display can be reached; %s says what is missing.
inline constexpr char kTextNoDisplayFormat[] = "cannot open a display (%s); quelb-flash works without one";  // cannot open a display (%s); quelb-flash works without one

// Entries of the baud-rate list, in list order.
inline constexpr const char* kBaudRateTexts[14] = {
    "300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400",
    "19200", "38400", "56000", "57600", "115200", "128000", "256000",
};

// The text of string resource `id` (IDS_ABOUTBOX, IDS_INIT_FAILED); null for
// an id that is not in the string table.
const char* FindString(int id);

}  // namespace res
