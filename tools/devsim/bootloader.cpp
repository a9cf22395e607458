#include "tools/devsim/bootloader.h"

#include "protocol/commands.h"

#include <algorithm>
#include <utility>

#include "protocol/frame.h"

namespace quelb::devsim {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t kResultUnknown = 0x33;  // neither a match nor the device's own ID
// Payload sizes, each starting with the group and command bytes. The data header is 2 + 4 for the
// offset + 2 for the length = 8, with the program bytes behind it.
constexpr std::size_t kIdRequestBytes = 2 + kTextFieldBytes;
constexpr std::size_t kSetVersionsBytes = 2 + 2 * kTextFieldBytes + 4;
constexpr std::size_t kDataHeaderBytes = 8;
constexpr std::size_t kDataOffsetAt = 2;
constexpr std::size_t kDataLengthAt = 6;

std::uint32_t ReadU32(const std::uint8_t* p) {
    std::uint32_t value = 0;
    ReadBe32(p, value);
    return value;
}

void Append(Bytes& out, const TextField& field) { out.insert(out.end(), field.begin(), field.end()); }

void AppendBe32(Bytes& out, std::uint32_t value) {
    std::uint8_t b[4];
    WriteBe32(b, value);
    out.insert(out.end(), b, b + 4);
}

// The answer frame with the request's group and command, bit 7 set and,
// for a refusal, bit 3.
Bytes AnswerFrame(FrameKind kind, std::uint8_t command, bool refused, const Bytes& fields) {
    // Write requests carry 40 in their group byte and get it back: a refused data packet is
    // answered with 80 + 08 + 40 = C8 (hex), a refused product ID with 88.
    const bool write = kind == FrameKind::SetVersions || kind == FrameKind::Data || kind == FrameKind::IdWrite;
    std::uint8_t status = refused ? kStatusRefused : kStatusOk;
    if (write) status |= kGroupWrite;
    Bytes payload(2 + fields.size());
    payload[0] = status;
    payload[1] = command;
    std::copy(fields.begin(), fields.end(), payload.begin() + 2);
    return BuildFrame(payload);
}

const std::uint8_t* Payload(const Bytes& frame) { return frame.data() + kFrameHeaderBytes; }
// Needs a complete frame: with fewer bytes than the overhead the unsigned subtraction would wrap
// to a huge length.
std::size_t PayloadLength(const Bytes& frame) { return frame.size() - kFrameOverheadBytes; }

}  // namespace

std::optional<std::uint32_t> DataPacketIndex(const Bytes& frame) {
    // The kind is tested first, so PayloadLength is not asked about bytes that are no data frame.
    if (ClassifyFrame(frame) != FrameKind::Data || PayloadLength(frame) < kDataHeaderBytes) return std::nullopt;
    // Rounds down: offsets 0 to 1023 give 0, and 3072 gives 3.
    return ReadU32(Payload(frame) + kDataOffsetAt) / kPacketBytes;
}

Bootloader::Bootloader(BootloaderConfig config) : config_(std::move(config)) {}

std::vector<Exchange> Bootloader::Feed(const std::uint8_t* data, std::size_t count, std::uint64_t firstMs,
                                       std::uint64_t lastMs) {
    // Counts raw bytes, including those that end up in no valid frame.
    totals_.bytesIn += count;
    std::vector<Exchange> exchanges;
    for (Piece& piece : splitter_.Feed(data, count, firstMs, lastMs)) exchanges.push_back(Handle(std::move(piece)));
    return exchanges;
}

Exchange Bootloader::Handle(Piece piece) {
    Exchange exchange;
    exchange.kind = piece.kind;
    exchange.request = std::move(piece.bytes);
    if (exchange.kind == FrameKind::BadFrame) ++totals_.badFrames;
    // Leaves before CountRequest, so an invalid piece does not touch lastRequest_: a frame
    // repeated after line noise still counts as a retry.
    if (!piece.valid) return exchange;
    CountRequest(exchange);
    if (exchange.kind == FrameKind::Reset) {
        exchange.reset = Reset();
        return exchange;
    }
    exchange.answer = Answer(exchange);
    return exchange;
}

void Bootloader::CountRequest(Exchange& exchange) {
    ++totals_.framesIn;
    // Must compare before the next line overwrites lastRequest_.
    exchange.retry = exchange.request == lastRequest_;
    lastRequest_ = exchange.request;
    if (exchange.retry) {
        ++totals_.retries;
        ++sessionRetries_;
    }
    exchange.packet = DataPacketIndex(exchange.request);
    if (exchange.packet) {
        // A repeated packet counts here too: sent twice, it makes two packets and one retry.
        // Packets refused later are also included.
        ++totals_.packets;
        ++sessionPackets_;
    }
}

Bytes Bootloader::Answer(Exchange& exchange) {
    const std::uint8_t* payload = Payload(exchange.request);
    const std::size_t length = PayloadLength(exchange.request);
    switch (exchange.kind) {
    case FrameKind::Handshake: return AnswerFrame(exchange.kind, payload[1], false, {});
    case FrameKind::ProductId: return AnswerProductId(payload, length);
    case FrameKind::Versions: return AnswerVersions(payload[1]);
    case FrameKind::SetVersions: return AnswerSetVersions(payload, length);
    case FrameKind::Data: return AnswerData(payload, length);
    case FrameKind::IdWrite: return AnswerIdWrite(payload, length);
    // An empty answer means that nothing is sent back.
    default: return {};
    }
}

Bytes Bootloader::AnswerProductId(const std::uint8_t* payload, std::size_t length) const {
    if (length < kIdRequestBytes) return {};
    const TextField sent = ReadTextField(payload + 2);
    Bytes fields;
    if (config_.refuseProductId) {
        Append(fields, sent);
        return AnswerFrame(FrameKind::ProductId, payload[1], true, fields);
    }
    const bool match = config_.idMode == IdMode::AlwaysMatch ||
                       (config_.idMode != IdMode::NeverMatch && sent == config_.deviceId);
    if (config_.idMode == IdMode::UnknownResult) fields.push_back(kResultUnknown);
    else fields.push_back(match ? kResultMatch : kResultDeviceId);
    Append(fields, sent);
    Append(fields, config_.deviceId);
    return AnswerFrame(FrameKind::ProductId, payload[1], false, fields);
}

Bytes Bootloader::AnswerVersions(std::uint8_t command) const {
    Bytes fields;
    Append(fields, config_.hardwareVersion);
    Append(fields, config_.softwareVersion);
    AppendBe32(fields, config_.programSize);
    return AnswerFrame(FrameKind::Versions, command, false, fields);
}

Bytes Bootloader::AnswerSetVersions(const std::uint8_t* payload, std::size_t length) {
    if (length < kSetVersionsBytes) return {};
    PendingVersions versions;
    versions.hardware = ReadTextField(payload + 2);
    versions.software = ReadTextField(payload + 2 + kTextFieldBytes);
    versions.length = ReadU32(payload + 2 + 2 * kTextFieldBytes);
    // A later request replaces the earlier one, so the last before the reset counts.
    // AnswerVersions goes on reporting the old values until then.
    pending_ = versions;
    return AnswerFrame(FrameKind::SetVersions, payload[1], false, {});
}

Bytes Bootloader::AnswerData(const std::uint8_t* payload, std::size_t length) {
    if (length < kDataHeaderBytes) return {};
    const std::uint32_t offset = ReadU32(payload + kDataOffsetAt);
    const std::uint32_t count = (std::uint32_t{payload[kDataLengthAt]} << 8) | payload[kDataLengthAt + 1];
    // The stated length must fit the payload exactly: for 04 00, or 1024 bytes, the payload has to
    // be 1032 long. Otherwise there is no answer, not a refusal.
    if (length != kDataHeaderBytes + count) return {};
    Bytes fields;
    AppendBe32(fields, offset);
    // The configured refusal comes first and short-circuits Store, so that packet leaves no bytes
    // in memory. The offset goes back in either case.
    const bool refused = config_.refusePacket == offset / kPacketBytes ||
                         !memory_.Store(offset, payload + kDataHeaderBytes, count);
    if (!refused) totals_.dataBytes += count;
    return AnswerFrame(FrameKind::Data, payload[1], refused, fields);
}

Bytes Bootloader::AnswerIdWrite(const std::uint8_t* payload, std::size_t length) {
    if (length < kIdRequestBytes) return {};
    if (config_.refuseIdWrite) return AnswerFrame(FrameKind::IdWrite, payload[1], true, {});
    // Takes effect at once, unlike the versions: the next product ID request is compared with the
    // new ID.
    config_.deviceId = ReadTextField(payload + 2);
    return AnswerFrame(FrameKind::IdWrite, payload[1], false, {});
}

// The new versions and size take effect; the program memory starts over.
ResetReport Bootloader::Reset() {
    ++totals_.resets;
    ResetReport report;
    // Without announced versions the image ends where the stored data ends.
    const std::uint32_t length = pending_ ? pending_->length : memory_.Extent();
    // Has to be taken before Erase below empties the memory.
    report.image = memory_.Image(length);
    report.crc16 = Crc16(report.image.data(), static_cast<std::uint32_t>(report.image.size()));
    report.packets = std::exchange(sessionPackets_, 0);
    report.retries = std::exchange(sessionRetries_, 0);
    if (pending_ && !config_.keepVersions) {
        config_.hardwareVersion = pending_->hardware;
        config_.softwareVersion = pending_->software;
        config_.programSize = pending_->length;
    }
    // Read after the update above, so the report names the new versions, or the old ones under
    // keepVersions.
    report.hardwareVersion = config_.hardwareVersion;
    report.softwareVersion = config_.softwareVersion;
    pending_.reset();
    memory_.Erase();
    // Handle has already stored the reset frame here; clearing it keeps a second reset in a row
    // from counting as a retry.
    lastRequest_.clear();
    return report;
}

}  // namespace quelb::devsim
