// quelb-flash in-process against the simulated bootloader on a real
// pseudo-terminal, on the real clock: what it prints and how it exits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/support/fake_serial_device.h"
#include "tests/tools/flash/flash_fixture.h"
#include "tools/flash/text_sink.h"

namespace quelb::flash {
namespace {

using quelb::testing::MakeImage;

TEST_F(FlashSession, PortsListsComPortsSortedWithTheirDevices) {
    Simulator& second = StartSimulator({}, 12);
    Simulator& first = StartSimulator({}, 2);
    tree.Touch("dev/ttyX");
    tree.Link("serialcomm/ttyNOTCOM", tree.Path() + "/dev/ttyX");
    ASSERT_EQ(Run({"ports"}), kExitSuccess) << err;
    // Sorted by bytes as the window sorts: COM12 before COM2.
    EXPECT_EQ(out, "COM12(V)\t" + second.DevicePath() + " (pseudo-terminal)\nCOM2(V)\t" + first.DevicePath() +
                       " (pseudo-terminal)\n");
    // As JSON lines, in the same order; a pseudo-terminal has no USB identity.
    ASSERT_EQ(Run({"ports", "--json"}), kExitSuccess) << err;
    std::vector<nlohmann::json> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);) lines.push_back(nlohmann::json::parse(line, nullptr, false));
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[0]["schema"], 1);
    EXPECT_EQ(lines[0]["event"], "port");
    EXPECT_EQ(lines[0]["name"], "COM12");
    EXPECT_EQ(lines[0]["device"], second.DevicePath());
    EXPECT_EQ(lines[0]["virtual"], true);
    EXPECT_TRUE(lines[0]["vendor_id"].is_null());
    EXPECT_TRUE(lines[0]["by_id"].is_null());
    EXPECT_TRUE(lines[0]["usb_socket"].is_null());
    EXPECT_EQ(lines[1]["name"], "COM2");
}

// Finding no port is still a success. The list on stdout stays empty and the advice goes to
// stderr, so a script that reads the list sees no stray text.
TEST_F(FlashSession, NoPortsSaysWhereItLookedAndHowToStartTheSimulator) {
    ASSERT_EQ(Run({"ports"}), kExitSuccess);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(ErrHas("no serial ports found")) << err;
    EXPECT_TRUE(ErrHas(links)) << err;
    EXPECT_TRUE(ErrHas("quelb-devsim --port 1")) << err;
}

TEST_F(FlashSession, DownloadDeliversTheImageByteForByteAndFollowsTheCaption) {
    Simulator& sim = StartSimulator({});
    const Bytes image = MakeImage(3 * 1024 + 100, "SIM-HW-1.0");
    ASSERT_EQ(Run({"download", WriteImage(image), "--port", "COM1", "--timeout", "20", "--lang", "zh"}), kExitSuccess)
        << err;
    ASSERT_TRUE(sim.WaitForReset(std::chrono::seconds(10)));
    EXPECT_EQ(sim.LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
    EXPECT_TRUE(OutHas("程序下载--与MCU握手\n")) << out;
    EXPECT_TRUE(OutHas("程序下载--总包数4，第2包下载中，失败次数")) << out;
    EXPECT_TRUE(out.ends_with("程序下载成功 (downloaded 4 packets)\n")) << out;
    EXPECT_EQ(err, "");
    // An image for other hardware goes on without --check-hw, with a warning and the result saying so.
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(1024, "HW-OTHER"), "other.bin"), "--port", "COM1", "--timeout",
                   "20"}),
              kExitSuccess);
    EXPECT_EQ(err, "quelb-flash: warning: the device reported hardware version 'SIM-HW-1.0', the image is for "
                   "'HW-OTHER' (--check-hw refuses such a device)\n");
    StartSimulator({}, 2);  // the first took the other versions
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(1024, "HW-OTHER"), "other.bin"), "--port", "COM2", "--timeout",
                   "20", "--json"}),
              kExitSuccess);
    const nlohmann::json result = nlohmann::json::parse(out.substr(out.rfind('{')), nullptr, false);
    EXPECT_EQ(result["hw_match"], false) << out;
    EXPECT_EQ(result["image_hw"], "HW-OTHER");
}

// Answers that come late, twice, or after their step moved on never make a
// download succeed that the device did not receive whole: success means
// every packet arrived, anything less is a failure code.
TEST_F(FlashSession, LateAndRepeatedAnswersNeverEndInAFalseSuccess) {
    // `delay` and `duplicate` are the shares of answers affected, from 0 to 1.
    const struct {
        const char* name;
        double delay;
        std::uint32_t delayMs;
        double duplicate;
        std::uint64_t seed;
        // False where the faults may fairly use up the tries: then either ending is accepted, as
        // long as it is an honest one.
        bool mustSucceed;
    } cases[] = {
        {"every answer 1.2 s late", 1.0, 1200, 0, 1, true},
        {"every other answer twice", 0, 0, 0.5, 2, true},
        {"some answers 2.1 s late, some twice", 0.25, 2100, 0.25, 3, false},
    };
    const Bytes image = MakeImage(2 * 1024 + 500);
    const std::string path = WriteImage(image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        options.faults.delay = c.delay;
        options.faults.delayMs = c.delayMs;
        options.faults.duplicate = c.duplicate;
        options.faults.seed = c.seed;
        // The previous case's simulator still holds COM1, and a taken port makes the next start
        // fail, so it has to go first.
        sims.clear();
        Simulator& sim = StartSimulator(options);
        const int code = Run({"download", path, "--port", "COM1", "--timeout", "20", "--json"});
        if (c.mustSucceed) {
            EXPECT_EQ(code, kExitSuccess) << out << err;
        }
        // The exit code picks the proof: success needs the whole image on the device, while
        // failure needs a device that was never reset.
        if (code == kExitSuccess) {
            ASSERT_TRUE(sim.WaitForReset(std::chrono::seconds(10)));
            EXPECT_EQ(sim.LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
        } else {
            EXPECT_EQ(sim.Resets(), 0u) << "a failed download does not reset the device";
        }
    }
}

// A slow line: the simulator answers as late as a real line at 1200 baud
// would; each step waits long enough, so every packet goes out once.
TEST_F(FlashSession, DownloadAt1200BaudSendsEachPacketOnce) {
    SimulatorOptions paced;
    // The simulator is told the rate here and the tool gets it from `--baud`; the two have to
    // agree for the waits to fit. At 120 bytes a second the 1224 program bytes alone take over ten
    // seconds, which makes this a slow test.
    paced.faults.baud = 1200;
    Simulator& sim = StartSimulator(paced);
    const Bytes image = MakeImage(1024 + 200);
    ASSERT_EQ(Run({"download", WriteImage(image), "--port", "COM1", "--baud", "1200", "--timeout", "30"}),
              kExitSuccess)
        << err;
    ASSERT_TRUE(sim.WaitForReset(std::chrono::seconds(10)));
    EXPECT_EQ(sim.LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
    // 1224 bytes are two packets, of 1024 and 200 bytes.
    EXPECT_EQ(sim.LastReset()->packets, 2u) << "each packet once";
}

TEST_F(FlashSession, DownloadAtAnotherRateWithAnId) {
    Simulator& sim = StartSimulator({});
    // Exactly one full packet, the edge where a remainder of zero must not disturb the download.
    const Bytes image = MakeImage(1024);
    // The options are attached with '=' here, so that spelling is followed through a whole
    // download and not just through the parser.
    ASSERT_EQ(Run({"download", WriteImage(image), "--port=COM1", "--baud=57600", "--id=SIM0000000000001"}),
              kExitSuccess)
        << err;
    ASSERT_TRUE(sim.WaitForReset(std::chrono::seconds(10)));
    EXPECT_EQ(sim.LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
}

// With --fast each answer is taken as soon as it is whole; answers that are
// lost, damaged or split still cost only their retries.
TEST_F(FlashSession, FastDownloadThroughAFaultyLineDeliversTheImageByteForByte) {
    // The numbers are the shares of answers hit by each fault. The first case has none, so a
    // failure there points at `--fast` itself and not at the retries.
    const struct {
        const char* name;
        double drop;
        double corrupt;
        double split;
        double duplicate;
    } cases[] = {
        {"a clean line", 0, 0, 0, 0},
        {"drops, corruption and splits", 0.1, 0.1, 0.15, 0},
        {"answers twice", 0, 0, 0, 0.3},
    };
    // Nine packets, eight full and one of 300 bytes, to give the faults several answers to strike.
    const Bytes image = MakeImage(8 * 1024 + 300);
    const std::string path = WriteImage(image);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorOptions options;
        options.faults.drop = c.drop;
        options.faults.corrupt = c.corrupt;
        options.faults.split = c.split;
        options.faults.duplicate = c.duplicate;
        // A constant seed, so the random draws are the same from run to run.
        options.faults.seed = 7;
        sims.clear();
        Simulator& sim = StartSimulator(options);
        // Unlike the late answers above, none of these faults may cost the download: every case
        // must succeed.
        ASSERT_EQ(Run({"download", path, "--port", "COM1", "--fast", "--timeout", "20"}), kExitSuccess) << out << err;
        ASSERT_TRUE(sim.WaitForReset(std::chrono::seconds(10)));
        EXPECT_EQ(sim.LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
    }
}

// A rate outside the window's list, by number; a pseudo-terminal takes any.
TEST_F(FlashSession, AnyRateTheDriverTakes) {
    Simulator& sim = StartSimulator({});
    const Bytes image = MakeImage(1024 + 10);
    ASSERT_EQ(Run({"download", WriteImage(image), "--port", "COM1", "--baud", "250000", "--fast"}), kExitSuccess)
        << err;
    ASSERT_TRUE(sim.WaitForReset(std::chrono::seconds(10)));
    EXPECT_EQ(sim.LastReset()->image, Bytes(image.begin() + 48, image.end() - 16));
    // A second command on the same port, at the lowest rate the command line accepts; it also
    // needs the download to have let go of the port.
    ASSERT_EQ(Run({"info", "--port", "COM1", "--baud", "300"}), kExitSuccess) << err;
}

TEST_F(FlashSession, ARateTheDriverRefusesNamesThePortTheRateAndWhy) {
    tree.Touch("dev/ttyFAKE");
    const std::string device = tree.Path() + "/dev/ttyFAKE";
    quelb::testing::FakeDeviceScope fake;
    fake.line->refusedRate = 250000;
    EXPECT_EQ(Run({"info", "--device", device, "--baud", "250000", "--lang", "zh"}), kExitPortNotOpen);
    EXPECT_TRUE(ErrHas(device + " does not take 250000 baud: the driver refuses this rate")) << err;
    EXPECT_TRUE(ErrHas("SetState(250000, 0, 8, 0), Fail. Code:22")) << err;
}

TEST_F(FlashSession, InfoPrintsTheDevicesVersionsAndSize) {
    SimulatorOptions options;
    options.device.hardwareVersion = *devsim::MakeTextField("BOARD-7");
    options.device.softwareVersion = *devsim::MakeTextField("FW-3.1.4");
    options.device.programSize = 0x1E240;
    StartSimulator(options);
    ASSERT_EQ(Run({"info", "--port", "COM1"}), kExitSuccess) << err;
    EXPECT_TRUE(out.ends_with("read the device's versions\nhardware version: BOARD-7\nsoftware version: FW-3.1.4\n"
                              "program size: 0x0001e240\n"))
        << out;
    ASSERT_EQ(Run({"info", "--port", "COM1", "--lang", "zh"}), kExitSuccess) << err;
    EXPECT_TRUE(out.ends_with("相关信息读取成功\n当前硬件版本: BOARD-7\n当前软件版本: FW-3.1.4\n当前程序大小: 0x0001e240\n"))
        << out;
}

// Every refusal comes at once, before the port is touched: nothing is sent.
TEST_F(FlashSession, ImagesTheLoaderRefuses) {
    Simulator& sim = StartSimulator({});
    Bytes damaged = MakeImage(1024);
    damaged[100] ^= 0xFF;
    tree.Make("folder.bin");
    const std::string fifo = tree.Path() + "/fifo.bin";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = tree.Path() + "/zero.bin";
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    const struct {
        std::string path;
        const char* why;   // in the English line
        const char* text;  // the window's
    } cases[] = {
        {WriteImage(damaged), "damaged", "文件已经破坏，请使用没有损坏的文件"},
        {WriteImage(MakeImage(1024), "image.hex"), "ends in \".bin\"", "请选择二进制bin文件"},
        {tree.Path() + "/missing.bin", "No such file or directory", "打开二进制bin文件失败"},
        {WriteImage(MakeImage(0), "empty.bin"), "no program data", "下载文件没有程序数据，无法下载"},
        {tree.Path() + "/folder.bin", "a directory", "打开二进制bin文件失败"},
        {fifo, "not a regular file", "打开二进制bin文件失败"},
        {zero, "not a regular file", "打开二进制bin文件失败"},
    };
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(Run({"download", c.path, "--port", "COM1"}), kExitBadImage) << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
        const std::string lead = "quelb-flash: COM1: ";
        ASSERT_TRUE(err.starts_with(lead) && err.ends_with("\n")) << err;
        const std::string english = err.substr(lead.size(), err.size() - lead.size() - 1);
        EXPECT_EQ(english.find('\n'), std::string::npos) << err;
        EXPECT_NE(english.find(c.path), std::string::npos) << err;
        EXPECT_NE(english.find(c.why), std::string::npos) << err;
        EXPECT_EQ(Run({"download", c.path, "--port", "COM1", "--lang", "zh"}), kExitBadImage) << c.path;
        EXPECT_EQ(err, lead + c.text + " (" + english + ")\n");
    }
    EXPECT_EQ(sim.GetCounters().bytesIn, 0u) << "nothing was sent";
}

// Three ways to have no usable port: a device path that is no terminal, a COM link that leads to
// such a file, and a number nobody published. COM1 is there and works, so none of these failures
// comes from an empty directory.
TEST_F(FlashSession, PortsThatWillNotOpen) {
    StartSimulator({}, 1);
    tree.Touch("dev/COM5-node");  // a plain file: no line settings
    tree.Link("serialcomm/COM5", tree.Path() + "/dev/COM5-node");
    const std::string image = WriteImage(MakeImage(1024));
    EXPECT_EQ(Run({"download", image, "--device", tree.Path() + "/dev/COM5-node"}), kExitPortNotOpen);
    EXPECT_TRUE(ErrHas("cannot open " + tree.Path() + "/dev/COM5-node: not a serial device\n")) << err;
    EXPECT_EQ(Run({"download", image, "--port", "COM5"}), kExitPortNotOpen);  // a link to no terminal is no port
    EXPECT_TRUE(ErrHas("no port COM5")) << err;
    EXPECT_TRUE(ErrHas("quelb-flash: warning: " + links + "/COM5 -> ")) << err;
    // One bad link doesn't spoil the list: the command succeeds and only warns on stderr.
    ASSERT_EQ(Run({"ports"}), kExitSuccess);
    EXPECT_TRUE(ErrHas("quelb-flash: warning: " + links + "/COM5 -> ")) << err;
    EXPECT_EQ(Run({"info", "--port", "COM7"}), kExitPortNotOpen);
    EXPECT_TRUE(ErrHas("no port COM7")) << err;
}

TEST_F(FlashSession, TimeoutEndsTheHandshakeWithASilentDevice) {
    SimulatorOptions options;
    options.faults.silent = true;
    StartSimulator(options);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run({"download", WriteImage(MakeImage(1024)), "--port", "COM1", "--timeout", "1", "--lang", "zh"}),
              kExitTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(ErrHas("程序下载失败-握手超时")) << err;
    EXPECT_EQ(Run({"info", "--port", "COM1", "--timeout", "1"}), kExitTimeout);
}

// Waiting for ever on a silent device: after kHandshakeHintMs one line
// says what to check, and the run goes on until its end.
TEST_F(FlashSession, ASilentDeviceGetsOneHintAfterFiveSeconds) {
    SimulatorOptions options;
    options.faults.silent = true;
    StartSimulator(options);
    const unsigned timeoutS = kHandshakeHintMs / 1000 + 2;
    EXPECT_EQ(Run({"info", "--port", "COM1", "--timeout", std::to_string(timeoutS)}), kExitTimeout);
    const std::string hint = "quelb-flash: COM1: " + HandshakeHint() + "\n";
    ASSERT_NE(err.find(hint), std::string::npos) << err;
    EXPECT_EQ(err.find(hint, err.find(hint) + 1), std::string::npos) << "once: " << err;
    EXPECT_EQ(out, "handshake with the device\n");
}

// On a terminal the bar counts what the device acknowledged, and ends full.
TEST_F(FlashSession, TheBarEndsWithEveryPacketAcknowledged) {
    StartSimulator({});
    Console terminal;
    terminal.terminal = true;
    terminal.columns = 120;
    ASSERT_EQ(Run({"download", WriteImage(MakeImage(3 * 1024 + 1)), "--port", "COM1", "--timeout", "20"}, terminal),
              kExitSuccess)
        << err;
    EXPECT_NE(out.find("100%  4/4 packets"), std::string::npos) << out;
    EXPECT_EQ(out.find("100%  3/4 packets"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with("left\ndownloaded 4 packets\n")) << out;
}

TEST_F(FlashSession, RefusalsByTheDevice) {
    SimulatorOptions packet;
    packet.device.refusePacket = 2;
    SimulatorOptions productId;
    productId.device.refuseProductId = true;
    SimulatorOptions idWrite;
    idWrite.device.refuseIdWrite = true;
    StartSimulator(packet, 1);
    StartSimulator(productId, 2);
    StartSimulator(idWrite, 3);
    const std::string image = WriteImage(MakeImage(4 * 1024, "SIM-HW-1.0"));
    EXPECT_EQ(Run({"download", image, "--port", "COM1", "--timeout", "20", "--lang", "zh"}), kExitPacketRefused);
    EXPECT_EQ(err, "quelb-flash: COM1: 第2包出错 (the device refused packet 2 of 4)\n");
    // The record counts what the device took: packets 0 and 1 of 4.
    EXPECT_EQ(Run({"download", image, "--port", "COM1", "--timeout", "20", "--json"}), kExitPacketRefused);
    const nlohmann::json result = nlohmann::json::parse(out.substr(out.rfind('{')), nullptr, false);
    EXPECT_EQ(result["packets"], 2);
    EXPECT_EQ(result["packets_total"], 4);
    EXPECT_EQ(result["failed_packet"], 2);
    EXPECT_EQ(Run({"download", image, "--port", "COM2", "--timeout", "20"}), kExitIdRefused);
    EXPECT_EQ(err, "quelb-flash: COM2: the device refused the product ID\n");
    EXPECT_EQ(Run({"download", image, "--port", "COM3", "--timeout", "20", "--lang=zh"}), kExitIdRefused);
    EXPECT_EQ(err, "quelb-flash: COM3: 唯一ID号错误 (the device refused the ID write)\n");
}

TEST_F(FlashSession, StepOutOfTries) {
    SimulatorOptions options;
    options.faults.drop = 0.8;
    options.faults.seed = 2;  // answers the handshake and the ID, then too few version reads
    StartSimulator(options);
    EXPECT_EQ(Run({"download", WriteImage(MakeImage(3000)), "--port", "COM1", "--timeout", "30"}), kExitOutOfTries)
        << out;
    EXPECT_EQ(err, "quelb-flash: COM1: the device did not report its versions in ten tries\n");
}

}  // namespace
}  // namespace quelb::flash
