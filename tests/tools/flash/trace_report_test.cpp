// quelb-flash trace: small traces read back as their timeline, in text and
// in JSON lines, and the files that are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/temp_dir.h"
#include "tools/flash/exit_codes.h"
#include "tools/flash/json_object.h"
#include "tools/flash/trace_report.h"

namespace quelb::flash {
namespace {

// Builds small traces as JSON-lines strings, writes them to a temporary directory and runs
// ReportTrace on them, once for text and once for JSON lines. The four trace builders all begin
// with the start and open lines below, so the header values the tests expect come from here. Text
// is checked by substring and JSON by a subset of fields, so the report may gain lines or fields
// without breaking a test. The last test covers input that must be refused with a one-line reason
// and no report.
const char* const kStart =
    R"({"schema":1,"event":"start","t_us":0,"tool":"quelb-flash","version":"2.1.0","command":"download",)"
    R"("args":["download","app.bin"],"time":"2027-01-02T09:30:00.123456Z","image":"app.bin","image_bytes":3072,)"
    R"("image_sha256":"3fa9c1d2e4b5f60718293a4b5c6d7e8f3fa9c1d2e4b5f60718293a4b5c6d7e8f","image_crc":4660,)"
    R"("packet_bytes":1024})"
    "\n"
    R"({"schema":1,"event":"open","t_us":50,"port":"COM3","device":"/dev/ttyUSB0","baud":115200,)"
    R"("data_bits":8,"stop_bits":1,"parity":"none","fast":true})"
    "\n";

// Packet and total are spliced in without quotes, so the default becomes a JSON null and "1"
// becomes a number. The name is quoted but not escaped.
std::string Step(int t, int step, const char* name, int tries, const char* packet = "null",
                 const char* total = "null") {
    return R"({"schema":1,"event":"step","t_us":)" + std::to_string(t) + R"(,"step":)" + std::to_string(step) +
           R"(,"name":")" + name + R"(","tries":)" + std::to_string(tries) + R"(,"retries":0,"packet":)" + packet +
           R"(,"packets_total":)" + total + "}\n";
}

// The frame size is fixed at 8, which is where the "8 bytes" of the verbose test comes from, even
// for a data packet.
std::string Request(int t, const char* request, int step, const char* packet = "null") {
    return R"({"schema":1,"event":"request","t_us":)" + std::to_string(t) + R"(,"request":")" + request +
           R"(","step":)" + std::to_string(step) + R"(,"packet":)" + packet + R"(,"frame_bytes":8})" + "\n";
}

// The verdict decides how the report treats an answer: "taken" counts, as with the acknowledged
// packets, while "other_step" and "invalid" are listed as ignored.
std::string Answer(int t, const char* answer, const char* verdict, int step, const char* packet = "null") {
    return R"({"schema":1,"event":"answer","t_us":)" + std::to_string(t) + R"(,"answer":")" + answer +
           R"(","verdict":")" + verdict + R"(","step":)" + std::to_string(step) + R"(,"packet":)" + packet +
           R"(,"parsed_bytes":8,"device_id":null})" + "\n";
}

// Mixes units: t is in microseconds like every t_us, the period in milliseconds. The report quotes
// this period next to a wait between requests.
std::string Period(int t, int ms) {
    return R"({"schema":1,"event":"timer","t_us":)" + std::to_string(t) +
           R"(,"what":"start","timer":1,"period_ms":)" + std::to_string(ms) + "}\n";
}

// The message goes in unescaped, so a quote or backslash in it would make the line invalid JSON.
std::string End(int t, const char* outcome, int code, const char* result, const char* message) {
    return R"({"schema":1,"event":"end","t_us":)" + std::to_string(t) + R"(,"outcome":")" + outcome +
           R"(","code":)" + std::to_string(code) + R"(,"result":")" + result + R"(","message":")" + message +
           "\"}\n";
}

// Three packets of 1 KiB acknowledged in 300 ms: 10240 of 11520 bytes a second.
std::string Success() {
    // At ten bits a byte (8 data, 1 start, 1 stop), 3072 bytes in 0.3 s use 88.9 % of the line,
    // and the JSON report gives 89. A step lasts until the next one begins: the handshake runs
    // from 1000 to 100000 us, so 99 ms, although its answer came at 9000. The start step's 900 us
    // must show as 0 ms, so durations are cut down, not rounded.
    return kStart + Step(100, -1, "start", 1) + Period(1000, 30) + Step(1000, 0, "handshake", 1) +
           Request(1000, "handshake", 0) + Answer(9000, "handshake", "taken", 0) + Period(100000, 300) +
           Step(100000, 4, "data", 1, "0", "3") + Request(100000, "data_packet", 4, "0") +
           Answer(200000, "data_ack", "taken", 4, "0") + Step(200000, 4, "data", 1, "1", "3") +
           Request(200000, "data_packet", 4, "1") + Answer(300000, "data_ack", "taken", 4, "1") +
           Step(300000, 4, "data", 1, "2", "3") + Request(300000, "data_packet", 4, "2") +
           Answer(400000, "data_ack", "taken", 4, "2") + End(400000, "success", 0, "success", "Done.");
}

// The step timer is armed with each request, as the engine does. The
// product-ID query 190 ms after the handshake (period 30 ms: late), then
// packet 1 sent again and refused.
std::string Refused() {
    // The wait is measured from request to request, 10000 to 200000 us, so the answer at 12 ms
    // does not shorten it. Packet 1 goes out at 250000 and again at 350000, a wait of exactly one
    // period, and is still reported because it is a repeat.
    return kStart + Step(1000, 0, "handshake", 1) + Period(10000, 30) + Request(10000, "handshake", 0) +
           Answer(12000, "handshake", "taken", 0) + Step(200000, 1, "product_id", 1) +
           Request(200000, "product_id_query", 1) + Answer(205000, "product_id", "taken", 1) + Period(210000, 100) +
           Step(210000, 4, "data", 1, "0", "3") + Request(210000, "data_packet", 4, "0") +
           Answer(250000, "data_ack", "taken", 4, "0") + Step(250000, 4, "data", 1, "1", "3") +
           Period(250000, 100) + Request(250000, "data_packet", 4, "1") + Step(350000, 4, "data", 2, "1", "3") +
           Request(350000, "data_packet", 4, "1") + Answer(360000, "data_refusal", "taken", 4, "1") +
           End(370000, "packet_refused", 8, "packet_refused", "The device refused packet 1.");
}

// The handshake sent every 30 ms four times, its late answers ignored in
// the next step, and an overrun on the line.
std::string LateHandshake() {
    std::string t = kStart + Period(0, 30) + Step(0, 0, "handshake", 1) + Request(0, "handshake", 0);
    // Sends at 30, 60 and 90 ms follow the one at 0, so there are three repeats. The report must
    // fold them into one gap with count 3, stamped with the first repeat at 30 ms.
    for (int k = 1; k <= 3; ++k) t += Period(k * 30000, 30) + Request(k * 30000, "handshake", 0);
    t += Answer(95000, "handshake", "taken", 0) + Step(100000, 1, "product_id", 1) +
         Request(100000, "product_id_query", 1);
    // Three equal answers at 101, 102 and 103 ms must fold into one line that carries the first
    // time and a count of 3.
    for (int k = 1; k <= 3; ++k) t += Answer(100000 + k * 1000, "handshake", "other_step", 1);
    // Differs from the answers before it in name and verdict, so it must get a line of its own and
    // not join their count.
    t += Answer(104000, "none", "invalid", 1);
    // The trace holds the errors as an array. The JSON report joins them into the string
    // "overrun,framing", because each of its lines has to be a flat object.
    t += R"({"schema":1,"event":"line","t_us":105000,"what":"error","errors":["overrun","framing"],)"
         R"("cts":null,"dsr":null,"dcd":null,"ri":null})"
         "\n";
    // Outcome and result have different names only in this trace, so it alone shows that the text
    // puts the outcome first and the result in brackets after the code.
    return t + Answer(110000, "product_id", "taken", 1) +
           End(120000, "id_mismatch", 10, "hardware_mismatch", "Other hardware.");
}

// Killed in the data step at packet 5 of 21, its last line cut in the middle.
std::string Killed() {
    // The last line has neither its closing brace nor a newline. The report must drop it and end
    // at the last whole event, the hangup at 2000 us, which gives the 2 ms in the expected text.
    return kStart + Period(0, 300) + Step(1000, 4, "data", 1, "5", "21") + Request(1000, "data_packet", 4, "5") +
           R"({"schema":1,"event":"line","t_us":2000,"what":"hangup"})" "\n" + R"({"schema":1,"event":"re)";
}

struct Report {
    // Stays -1 until ReportTrace has returned its exit code.
    int code = -1;
    std::string out;
    std::string err;
};

// Catches the report and the error text in separate streams, so a test can demand that one of them
// stays empty.
Report ReportOf(const std::string& path, bool json, int verbose = 0) {
    std::ostringstream out, err;
    Report r;
    r.code = ReportTrace(path, json, verbose, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

std::string Write(const quelb::testing::TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.Path() + "/" + name;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the path is handed on. Opening truncates, which lets several cases reuse one file name.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Whether a line of `jsonLines` has every field of `expected`, its event included.
bool HasEvent(const std::string& jsonLines, const char* expected) {
    // With exceptions off, a typing error in an expected object gives a discarded value, and the
    // next line turns that into a failed check instead of a throw.
    const nlohmann::json want = nlohmann::json::parse(expected, nullptr, false);
    if (!want.is_object()) return false;
    std::istringstream lines(jsonLines);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json got = nlohmann::json::parse(line, nullptr, false);
        bool all = true;
        // The contains check has to come first, because got is const and indexing a missing key in
        // a const object is not allowed. It also means an expected null must be present as null;
        // an absent field does not match.
        for (const auto& [key, value] : want.items()) all = all && got.contains(key) && got[key] == value;
        if (all) return true;
    }
    return false;
}

TEST(FlashTraceReport, TracesReadBackAsTheirTimeline) {
    const struct {
        const char* name;
        std::string trace;
        // Substrings of the text report, looked up without regard to order. Leading blanks pin the
        // right-aligned time column, and a trailing newline pins the end of the line.
        std::vector<const char*> text;
        // Partial objects: the fields named must match one line together, and the others on that
        // line are not checked.
        std::vector<const char*> json;
    } cases[] = {
        {"success",
         Success(),
         {"quelb-flash 2.1.0 download, started 2027-01-02T09:30:00.123456Z",
          "image  app.bin, 3072 bytes, SHA-256 3fa9c1d2e4b5\n", "port   COM3 (/dev/ttyUSB0), 115200 baud, fast",
          "       0 ms  step start (-1), 1 try, 0 ms", "       1 ms  step handshake (0), 1 try, 99 ms",
          "     100 ms  step data (4), 1 try, 300 ms, 3 of 3 packets acknowledged, 88.9 % of 115200 baud used",
          "     400 ms  end: success, code 0 (success): Done."},
         {R"({"event":"header","version":"2.1.0","image_bytes":3072,"port":"COM3","baud":115200,"fast":true})",
          R"({"event":"step","step":4,"name":"data","start_ms":100,"duration_ms":300,"tries":1,"packets":3,)"
          R"("packets_total":3,"share_percent":89})",
          R"({"event":"step","step":0,"packets":null,"share_percent":null})",
          R"({"event":"summary","outcome":"success","code":0,"ended":true,"failed_step":null,)"
          R"("failed_packet":null,"duration_ms":400,"last_line_cut":false})"}},
        {"packet refused",
         Refused(),
         {"     200 ms  product_id_query went out 190 ms after handshake (period 30 ms)",
          "     350 ms  data_packet 1 went out again after 100 ms (period 100 ms)",
          "     370 ms  end: packet_refused, code 8 (packet_refused): The device refused packet 1.",
          "it failed in the data step at packet 1 of 3"},
         {R"({"event":"gap","at_ms":200,"request":"product_id_query","after":"handshake","waited_ms":190,)"
          R"("period_ms":30,"again":false,"count":1})",
          R"({"event":"gap","at_ms":350,"request":"data_packet","packet":1,"after_packet":1,"again":true})",
          R"({"event":"summary","outcome":"packet_refused","code":8,"result":"packet_refused",)"
          R"("failed_step":4,"failed_packet":1,"ended":true})"}},
        {"late handshake answers",
         LateHandshake(),
         {"      30 ms  handshake went out again 3 times in a row, the longest wait 30 ms (period 30 ms)",
          "     101 ms  3 × handshake ignored: other_step (step 1)\n", "     104 ms  none ignored: invalid (step 1)\n",
          "     105 ms  line: error overrun, framing\n", "end: id_mismatch, code 10 (hardware_mismatch)", "it failed in step product_id (1)\n"},
         {R"({"event":"gap","request":"handshake","again":true,"count":3,"period_ms":30})",
          R"({"event":"ignored","at_ms":101,"answer":"handshake","verdict":"other_step","step":1,"count":3})",
          R"({"event":"ignored","answer":"none","verdict":"invalid","count":1})",
          R"({"event":"line","what":"error","errors":"overrun,framing","cts":null})",
          R"({"event":"summary","failed_step":1,"failed_packet":null})"}},
        {"killed",
         Killed(),
         {"       2 ms  line: hangup\n",
          "the trace ends at 2 ms in step data (packet 5 of 21) without an end: the run was killed or is still "
          "running",
          "its last line was cut short"},
         {R"({"event":"line","what":"hangup"})",
          R"({"event":"summary","outcome":null,"code":null,"result":null,"ended":false,"failed_step":4,)"
          R"("failed_packet":5,"duration_ms":2,"last_line_cut":true})"}},
    };
    const quelb::testing::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = Write(dir, "trace.jsonl", c.trace);
        const Report text = ReportOf(path, false);
        // This is the code of the report itself. Reading a trace succeeds even where the traced
        // run was refused or killed.
        EXPECT_EQ(text.code, kExitSuccess) << c.name;
        // A cut last line is told in the report, not as an error, so this holds for the killed
        // trace too.
        EXPECT_EQ(text.err, "") << c.name;
        for (const char* line : c.text)
            EXPECT_NE(text.out.find(line), std::string::npos) << c.name << ": " << line << "\n" << text.out;
        const Report json = ReportOf(path, true);
        EXPECT_EQ(json.code, kExitSuccess) << c.name;
        for (const char* event : c.json)
            EXPECT_TRUE(HasEvent(json.out, event)) << c.name << ": " << event << "\n" << json.out;
        std::istringstream lines(json.out);
        std::string line, last;
        // The copy to last is made in the loop's step, because the getline that ends the loop can
        // leave line empty.
        for (; std::getline(lines, line); last = line) {
            const std::optional<JsonObject> o = JsonObject::Parse(line);
            // Must be an ASSERT, since the next line dereferences the optional.
            ASSERT_TRUE(o) << c.name << ": not one flat object: " << line;
            EXPECT_EQ(o->Number("schema"), 1) << line;
        }
        EXPECT_TRUE(JsonObject::Parse(last) && JsonObject::Parse(last)->Text("event") == "summary") << c.name;
    }
}

// -v lists the requests and answers as a run's -v said them; -vv the
// writes and reads too.
TEST(FlashTraceReport, VerboseListsTheExchanges) {
    const quelb::testing::TempDir dir;
    // These two lines land after the end event, though their times are earlier. The checks below
    // look at their text and time only, not at their place in the report.
    const std::string wire = R"({"schema":1,"event":"write","t_us":350000,"bytes":"0102","count":2,"taken":2,)"
                             R"("error":null})" "\n" R"({"schema":1,"event":"read","t_us":360000,"bytes":"02",)"
                             R"("count":1})" "\n";
    const std::string path = Write(dir, "trace.jsonl", Refused() + wire);
    const Report quiet = ReportOf(path, false);
    // Looks for "request data_packet" and not the bare name, because the quiet report does mention
    // data_packet in its gap line.
    EXPECT_EQ(quiet.out.find("request data_packet"), std::string::npos);
    const Report v = ReportOf(path, false, 1);
    EXPECT_NE(v.out.find("    350.0 ms  request data_packet 1, 8 bytes\n"), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("    360.0 ms  answer data_refusal 1 taken\n"), std::string::npos) << v.out;
    // The write is in the file, but one -v must not show it.
    EXPECT_EQ(v.out.find("write 2 bytes"), std::string::npos) << v.out;
    const Report vv = ReportOf(path, false, 2);
    // The hex string "0102" is split into bytes, and 350000 us is shown with one decimal in the
    // verbose lines.
    EXPECT_NE(vv.out.find("    350.0 ms  write 2 bytes: 01 02\n"), std::string::npos) << vv.out;
    EXPECT_NE(vv.out.find("    360.0 ms  read 1 bytes: 02\n"), std::string::npos) << vv.out;
}

TEST(FlashTraceReport, RefusesWhatIsNoTrace) {
    const quelb::testing::TempDir dir;
    const struct {
        const char* name;
        std::string contents;  // none: the file is missing
        const char* why;
    } cases[] = {
        {"missing", "", "cannot read the trace"},
        {"empty", "", "is not a trace: it is empty"},
        {"other", "{\"schema\":1,\"event\":\"open\"}\n", "its first line is not a start of schema 1"},
        {"schema", "{\"schema\":2,\"event\":\"start\"}\n", "its first line is not a start of schema 1"},
        {"text", "plain text\n", "its first line is not a start of schema 1"},
        {"broken", kStart + std::string("{\"schema\":1,\n") + Step(0, 0, "handshake", 1), "line 3 is not JSON"},
        {"array", kStart + std::string("[1]\n"), "line 3 is not a JSON object"},
        {"cut", "{\"schema\":1,\"event\":\"st", "its first line is cut short"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.Path() + "/" + c.name;
        // "missing" and "empty" both have empty contents, so the name decides which of them gets a
        // file.
        if (std::string(c.name) != "missing") Write(dir, c.name, c.contents);
        const Report r = ReportOf(path, false);
        EXPECT_EQ(r.code, kExitUsage) << c.name;
        // Holds for "broken" and "array" as well, whose first two lines are good: no part of a
        // report may come out before the refusal.
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_NE(r.err.find(path), std::string::npos) << c.name << ": " << r.err;
        EXPECT_NE(r.err.find(c.why), std::string::npos) << c.name << ": " << r.err;
        // One newline in all, so the refusal is a single line that includes path and reason.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    }
    EXPECT_NE(ReportOf(dir.Path() + "/missing", true).err.find("No such file or directory"), std::string::npos);
    EXPECT_NE(ReportOf(dir.Path(), false).err.find("Is a directory"), std::string::npos);
    // The null device opens and reads as empty, so the reason must come from the kind of file and
    // not from its contents.
    EXPECT_NE(ReportOf("/dev/null", false).err.find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace quelb::flash
