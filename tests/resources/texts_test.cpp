/*
 * Checks the program's text constants, which are held as code page 936 bytes, against the same
 * texts written in UTF-8. One table pairs each constant with its text and feeds two tests, one for
 * each direction of the conversion: decoding the constant must give the text, and encoding the
 * text must give the constant's bytes. The baud rate list and the lookup of strings by id are
 * checked on their own. Format strings are compared as they stand, with their placeholders
 * unfilled, so a changed %d shows up here too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/cp936.h"
#include "resources/resource_ids.h"
#include "resources/texts.h"

namespace {

// One constant and its readable form. Both are plain char strings and differ in encoding alone: 宋体
// takes 4 bytes in code page 936 and 6 in UTF-8, while ASCII characters are the same byte in both.
struct TextCase {
    const char* cp936;
    // The literals must reach the program as UTF-8 bytes, so this source has to be saved and
    // compiled as UTF-8. Otherwise the rows with Chinese text fail although the constants are
    // right.
    const char* utf8;
};

// Every text constant with the text it must show.
const TextCase kTexts[] = {
    {res::kTextCaptionMain, "QUELB在线升级V2"},
    {res::kTextFontDialog, "宋体"},
    {res::kTextCaptionNotice, "提示"},
    {res::kTextLabelUniqueId, "唯一ID序列号"},
    {res::kTextLabelReturnedId, "返回ID序列号"},
    {res::kTextGroupPreview, "程序预览"},
    {res::kTextLabelProgress, "下载进度"},
    {res::kTextButtonLoad, "调入程序"},
    {res::kTextGroupPort, "串口设定"},
    {res::kTextLabelPort, "串口号"},
    {res::kTextLabelBaud, "波特率"},
    {res::kTextPortClose, "关闭串口"},
    {res::kTextPortOpen, "打开串口"},
    {res::kTextButtonDownload, "下载程序"},
    {res::kTextButtonStop, "终止下载"},
    {res::kTextGroupVersions, "程序版本"},
    {res::kTextLabelDeviceHw, "当前硬件版本"},
    {res::kTextLabelDeviceSw, "当前软件版本"},
    {res::kTextLabelImageHw, "升级硬件版本"},
    {res::kTextLabelImageSw, "升级软件版本"},
    {res::kTextLabelDeviceSize, "当前程序大小"},
    {res::kTextLabelImageSize, "下载程序大小"},
    {res::kTextNotRead, "未读取"},
    {res::kTextNoImageSize, "未调入程序，无法判断"},
    {res::kTextButtonRead, "读取"},
    {res::kTextConnect, "联机"},
    {res::kTextDisconnect, "断开"},
    {res::kTextCaptionAbout, "关于 Merivane"},
    {res::kTextAboutVersion, "Merivane 2.0 版"},
    {res::kTextAboutMaker, "Merivane 工作室 版权所有 (C) 2026"},
    {res::kTextAboutWebAddress, "https://merivane.example.com"},
    {res::kTextButtonOk, "确定"},
    {res::kTextPortVirtualMark, "(V)"},
    {res::kTextMsgNoSerialPort, "此计算机没有串口"},
    {res::kTextMsgNoPortSelected, "没有选择串口"},
    {res::kTextMsgOpenFailFormat, "打开 COM%d 失败, 代码:%d"},
    {res::kTextMsgBaudFailFormat, "波特率设置失败，可能串口不支持此波特率\r\nSetState(%d, %d, %d, %d), Fail. Code:%d\r\n仍然采用以前波特率"},
    {res::kTextStatusHandshake, "程序下载--与MCU握手"},
    {res::kTextStatusReadProductId, "程序下载--读取产品ID号"},
    {res::kTextStatusCheckProductId, "程序下载--校验产品ID号"},
    {res::kTextStatusReadVersions, "程序下载--读取设备硬件版本和软件版本"},
    {res::kTextStatusSetVersions, "程序下载--设置设备硬件版本和软件版本和文件大小"},
    {res::kTextStatusDataFormat, "程序下载--总包数%d，第%d包下载中，失败次数%d"},
    {res::kTextStatusWriteId, "程序下载--写产品ID号"},
    {res::kTextMsgDownloadDone, "程序下载成功"},
    {res::kTextMsgInfoReadDone, "相关信息读取成功"},
    {res::kTextMsgFailHandshake, "程序下载失败-握手超时"},
    {res::kTextMsgFailIdMismatch, "程序下载失败-硬件ID不匹配"},
    {res::kTextMsgFailReadVersions, "程序下载失败-读取设备硬件版本和软件版本失败"},
    {res::kTextMsgFailSetVersions, "程序下载失败-设置设备硬件版本和软件版本和文件大小失败"},
    {res::kTextMsgFailDataPrefix, "程序下载失败-下载程序数据,第"},
    {res::kTextMsgFailDataSuffix, "包出错"},
    {res::kTextMsgFailWriteId, "程序下载失败-设置设备硬件ID错误"},
    {res::kTextMsgReadVersionsFailed, "读取设备硬件版本和软件版本失败"},
    {res::kTextMsgPacketErrorFormat, "第%d包出错"},
    {res::kTextMsgUniqueIdError, "唯一ID号错误"},
    {res::kTextMsgReadIdError, "读取ID号错误"},
    {res::kTextMsgIdError, "ID号错误"},
    {res::kTextIdErrorMark, "ID_error"},
    {res::kTextDeviceSizeFormat, "0x%8.8x"},
    {res::kTextChooserTitle, "下载文件选择"},
    {res::kTextChooserFilter, "bin(*.bin)|*.bin|hex(*.hex)|*.hex|所有文件(*.*)|*.*||"},
    {res::kTextMsgNoFileChosen, "没有选择下载文件!"},
    {res::kTextMsgNotBinFile, "请选择二进制bin文件"},
    {res::kTextMsgOpenBinFailed, "打开二进制bin文件失败"},
    {res::kTextMsgFileDamaged, "文件已经破坏，请使用没有损坏的文件"},
    {res::kTextMsgNoProgramData, "下载文件没有程序数据，无法下载"},
    {res::kTextMsgDownloadRunning, "正在下载程序，请先终止下载"},
    {res::kTextAskQuitDownloading, "正在下载程序，确定要退出吗？"},
    {res::kTextImageSizeHexFormat, "%8.8x"},
    {res::kTextImageSizeSeparator, "---"},
    {res::kTextImageSizeUnit, "Bytes"},
    {res::kTextProgressPercentFormat, "%d%%"},
    {res::kTextStringAboutMenu, "关于 Merivane(&A)..."},
    {res::kTextStringInitFailed, "Windows 通信端口初始化失败。"},
    {res::kTextNoDisplayFormat, "cannot open a display (%s); quelb-flash works without one"},
};

// A wrong byte in a constant shows up as another character in the failure output, which makes this
// the easier of the two tests to read.
TEST(Texts, EachConstantShowsItsText) {
    for (const TextCase& t : kTexts) {
        EXPECT_EQ(plat::cp936::ToUtf8(t.cp936), t.utf8);
    }
}

// The other direction also proves that each character used has a form in the code page. A new text
// with a character outside it stops here, at the first such row.
TEST(Texts, EachConstantIsTheCodePageFormOfItsText) {
    for (const TextCase& t : kTexts) {
        const auto encoded = plat::cp936::FromUtf8(t.utf8);
        // The conversion returns an empty optional when it fails, so this has to stop the test
        // before the value is used.
        ASSERT_TRUE(encoded.has_value()) << t.utf8;
        EXPECT_EQ(*encoded, std::string(t.cp936)) << t.utf8;
    }
}

TEST(Texts, BaudRateListIsInOrder) {
    // The order matters as well as the values, since entry i is compared with entry i. The rates
    // rise from 300 to 256000.
    const long expected[] = {300,   600,   1200,  2400,  4800,   9600,   14400,
                             19200, 38400, 56000, 57600, 115200, 128000, 256000};
    // The lengths must agree before the loop, which is bounded by the expected list and would
    // otherwise read past a shorter one.
    ASSERT_EQ(std::size(res::kBaudRateTexts), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        // The entries are texts, so the number is turned into decimal digits first. A leading zero
        // or a blank in an entry would fail.
        EXPECT_EQ(std::to_string(expected[i]), res::kBaudRateTexts[i]);
    }
}

TEST(Texts, StringTableHoldsTheTwoStrings) {
    // The contents are compared, not the addresses, so the table may hold its own copy.
    EXPECT_STREQ(res::FindString(res::IDS_ABOUTBOX), res::kTextStringAboutMenu);
    EXPECT_STREQ(res::FindString(res::IDS_INIT_FAILED), res::kTextStringInitFailed);
    // An id without a string gives null and not an empty text, so callers can tell the two apart.
    EXPECT_EQ(res::FindString(102), nullptr);
    EXPECT_EQ(res::FindString(0), nullptr);
}

}  // namespace
