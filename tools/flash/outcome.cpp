#include "tools/flash/outcome.h"

#include "resources/texts.h"

namespace quelb::flash {
namespace {

// "第%d包出错": the text around the packet number.
bool IsPacketError(std::string_view text) {
    constexpr std::string_view format = res::kTextMsgPacketErrorFormat;
    const std::size_t at = format.find("%d");
    const std::string_view head = format.substr(0, at);
    const std::string_view tail = format.substr(at + 2);
    if (text.size() <= head.size() + tail.size() || !text.starts_with(head) || !text.ends_with(tail)) return false;
    for (char c : text.substr(head.size(), text.size() - head.size() - tail.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

ExitCode OutcomeOfMessage(std::string_view text) {
    if (text == res::kTextMsgDownloadDone || text == res::kTextMsgInfoReadDone) return kExitSuccess;
    if (text == res::kTextMsgFailHandshake) return kExitHandshakeTimeout;
    if (text == res::kTextMsgFailIdMismatch || text == res::kTextMsgFailWriteId || text == res::kTextMsgUniqueIdError ||
        text == res::kTextMsgReadIdError || text == res::kTextMsgIdError)
        return kExitIdRefused;
    if (text == res::kTextMsgFailReadVersions || text == res::kTextMsgFailSetVersions ||
        text == res::kTextMsgReadVersionsFailed ||
        (text.starts_with(res::kTextMsgFailDataPrefix) && text.ends_with(res::kTextMsgFailDataSuffix)))
        return kExitOutOfTries;
    if (IsPacketError(text)) return kExitPacketRefused;
    return kExitInternal;
}

}  // namespace quelb::flash
