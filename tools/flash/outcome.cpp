/*
 * Turns the closing message of a sequence into an exit code, and an exit code into a fixed English
 * name. Messages are recognised by comparing their bytes with the text resources, whole or by the
 * parts around a variable middle. What matches nothing becomes kExitInternal, or "internal" as a
 * name.
 */
#include "tools/flash/outcome.h"

#include "resources/texts.h"

namespace quelb::flash {
namespace {

// "第%d包出错": the text around the packet number.
bool IsPacketError(std::string_view text) {
    constexpr std::string_view format = res::kTextMsgPacketErrorFormat;
    // The format is cut around its "%d", and the 2 skips these two characters.
    const std::size_t at = format.find("%d");
    const std::string_view head = format.substr(0, at);
    const std::string_view tail = format.substr(at + 2);
    // At least one byte must be left for the number. The test also keeps head and tail from
    // overlapping, so the length computed below cannot wrap around. "第12包出错" leaves "12", and
    // "第包出错" is refused.
    if (text.size() <= head.size() + tail.size() || !text.starts_with(head) || !text.ends_with(tail)) return false;
    for (char c : text.substr(head.size(), text.size() - head.size() - tail.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

const char* ResultName(int code) {
    switch (code) {
    case kExitSuccess: return "success";
    case kExitUsage: return "usage";
    case kExitBadImage: return "bad_image";
    case kExitPortNotOpen: return "port_not_open";
    case kExitHandshakeTimeout: return "handshake_timeout";
    case kExitIdRefused: return "id_refused";
    case kExitOutOfTries: return "out_of_tries";
    case kExitPacketRefused: return "packet_refused";
    case kExitTimeout: return "timeout";
    case kExitHardwareMismatch: return "hardware_mismatch";
    case kExitVerifyFailed: return "verify_failed";
    case kExitRecordFailed: return "record_failed";
    case kExitInterrupted: return "interrupted";
    // Also answers for kExitInternal and for unlisted numbers, so the result is never null.
    default: return "internal";
    }
}

ExitCode OutcomeOfMessage(std::string_view text) {
    if (text == res::kTextMsgDownloadDone || text == res::kTextMsgInfoReadDone) return kExitSuccess;
    if (text == res::kTextMsgFailHandshake) return kExitHandshakeTimeout;
    if (text == res::kTextMsgFailIdMismatch || text == res::kTextMsgFailWriteId || text == res::kTextMsgUniqueIdError ||
        text == res::kTextMsgReadIdError || text == res::kTextMsgIdError)
        return kExitIdRefused;
    // Exhausted tries have several texts. The data failure varies in the middle, so only its
    // prefix and suffix are compared.
    if (text == res::kTextMsgFailReadVersions || text == res::kTextMsgFailSetVersions ||
        text == res::kTextMsgReadVersionsFailed ||
        (text.starts_with(res::kTextMsgFailDataPrefix) && text.ends_with(res::kTextMsgFailDataSuffix)))
        return kExitOutOfTries;
    if (IsPacketError(text)) return kExitPacketRefused;
    return kExitInternal;
}

}  // namespace quelb::flash
