/*
 * Turns messages into datagrams and back. Byte 0 is the type, and numbers are little-endian except
 * for an IP address. Each builder checks that everything fits before it writes, and returns the
 * length or 0; readers that return bool check the size first and leave the type byte to their
 * caller. Texts and byte ranges they give out are views into the datagram, which must outlive
 * them. Two readers step through the entries of an update. In the reliable layer the sender
 * repeats a numbered carrier until it is acknowledged, and the receiver drops repeats.
 */
#include "net/mvProtocol.h"

#include <algorithm>
#include <cstring>

#include "core/mvBinary.h"

namespace {

// Writes text into a fixed field of size bytes: at most size - 1 bytes, then zeros.
void putName(uint8_t* out, std::string_view text, size_t size) {
    // Leaves room for a NUL: with a size of 32 a text of 40 bytes is cut to 31. size must be at
    // least 1.
    size_t n = std::min(text.size(), size - 1);
    std::memset(out, 0, size);
    std::copy_n(text.begin(), n, out);
}

// A fixed name field: text up to its NUL, at most size - 1 bytes.
std::string_view getName(const uint8_t* field, size_t size) {
    const char* chars = reinterpret_cast<const char*>(field);
    return std::string_view(chars, strnlen(chars, size - 1));
}

// A text from offset to its NUL, bounded by the datagram's end.
std::string_view getText(std::span<const uint8_t> data, size_t offset) {
    // An offset at the end means a text that was left out, not an error; the guard also keeps the
    // length below from wrapping.
    if (offset >= data.size()) return {};
    const char* chars = reinterpret_cast<const char*>(data.data() + offset);
    return std::string_view(chars, strnlen(chars, data.size() - offset));
}

// One-byte counts read as signed: 128 and more are no entries.
uint8_t countOf(uint8_t byte) { return byte >= 128 ? 0 : byte; }

template <typename T> T at(std::span<const uint8_t> data, size_t offset) { return loadLittleEndian<T>(data.data() + offset); }

} // namespace

// Fills 25 bytes, from the id at 0 to the four characters at 21, without padding or a bounds
// check. read uses the same offsets, so change both together.
void mvPlayerInfo::write(uint8_t* out) const {
    storeLittleEndian<uint32_t>(out, id);
    out[4] = static_cast<uint8_t>(team);
    storeLittleEndian<uint16_t>(out + 5, ping);
    out[7] = uploadLost;
    out[8] = downloadLost;
    storeLittleEndian<int32_t>(out + 9, customLong[0]);
    storeLittleEndian<int32_t>(out + 13, customLong[1]);
    storeLittleEndian<int16_t>(out + 17, customShort[0]);
    storeLittleEndian<int16_t>(out + 19, customShort[1]);
    std::memcpy(out + 21, customChar.data(), 4);
}

mvPlayerInfo mvPlayerInfo::read(const uint8_t* bytes) {
    mvPlayerInfo info;
    info.id = loadLittleEndian<uint32_t>(bytes);
    info.team = static_cast<int8_t>(bytes[4]);
    info.ping = loadLittleEndian<uint16_t>(bytes + 5);
    info.uploadLost = bytes[7];
    info.downloadLost = bytes[8];
    info.customLong = {loadLittleEndian<int32_t>(bytes + 9), loadLittleEndian<int32_t>(bytes + 13)};
    info.customShort = {loadLittleEndian<int16_t>(bytes + 17), loadLittleEndian<int16_t>(bytes + 19)};
    std::memcpy(info.customChar.data(), bytes + 21, 4);
    return info;
}

// ---- builders

size_t buildPing(std::span<uint8_t> out, uint8_t kind, uint16_t port) {
    if (out.size() < 8) return 0;
    out[0] = PACKET_PING;
    out[1] = kind;
    storeLittleEndian<uint16_t>(&out[2], port);
    // The stamp, zero here. buildPong copies these four bytes back, so a caller that sets them
    // afterwards gets them returned.
    std::memset(&out[4], 0, 4);
    return 8;
}

// Echoes the kind and stamp of the ping and drops its port, so the stamp moves from offset 4 to
// offset 2.
size_t buildPong(std::span<uint8_t> out, std::span<const uint8_t> ping) {
    if (out.size() < 6 || ping.size() < 8) return 0;
    out[0] = PACKET_PONG;
    out[1] = ping[1];
    std::memcpy(&out[2], &ping[4], 4);
    return 6;
}

size_t buildJoin(std::span<uint8_t> out, std::string_view name) {
    if (out.size() < 33) return 0;
    out[0] = PACKET_JOIN;
    putName(&out[1], name, mvNetLimits::NAME_SIZE);
    return 33;
}

// buildWelcome uses the same bytes, type included, for each player it lists, so a change here
// changes the welcome too.
size_t buildPlayerJoined(std::span<uint8_t> out, const mvPlayerImage& player) {
    if (out.size() < mvNetLimits::PLAYER_IMAGE_SIZE) return 0;
    out[0] = PACKET_PLAYER_JOINED;
    out[1] = static_cast<uint8_t>(player.team);
    storeLittleEndian<uint32_t>(&out[2], player.id);
    putName(&out[6], player.name, mvNetLimits::NAME_SIZE);
    return mvNetLimits::PLAYER_IMAGE_SIZE;
}

size_t buildWelcome(std::span<uint8_t> out, std::string_view name, uint32_t ownId,
                    std::span<const mvPlayerImage> players, std::string_view text) {
    // 40 bytes of header, the images, the text and its NUL. No players and the text "hi" make 43:
    // text at 40, NUL at 42.
    size_t length = 41 + mvNetLimits::PLAYER_IMAGE_SIZE * players.size() + text.size();
    if (players.size() > mvNetLimits::MAX_COUNT || text.size() > 0xFFFF || length > out.size()) return 0;
    out[0] = PACKET_WELCOME;
    putName(&out[1], name, mvNetLimits::NAME_SIZE);
    storeLittleEndian<uint16_t>(&out[33], static_cast<uint16_t>(text.size()));
    out[35] = static_cast<uint8_t>(players.size());
    storeLittleEndian<uint32_t>(&out[36], ownId);
    size_t offset = 40;
    for (const mvPlayerImage& player : players) {
        buildPlayerJoined(out.subspan(offset), player);
        offset += mvNetLimits::PLAYER_IMAGE_SIZE;
    }
    std::copy(text.begin(), text.end(), out.begin() + offset);
    out[offset + text.size()] = 0;
    return length;
}

size_t buildReject(std::span<uint8_t> out, std::string_view reason) {
    if (out.size() < 65) return 0;
    out[0] = PACKET_REJECT;
    putName(&out[1], reason, mvNetLimits::REASON_SIZE);
    return 65;
}

size_t buildChat(std::span<uint8_t> out, uint8_t scope, uint32_t sender, uint32_t addressee, std::string_view text) {
    size_t length = text.size() + 12;
    if (length > out.size()) return 0;
    out[0] = PACKET_CHAT;
    out[1] = scope;
    // Only the low byte fits: a size of 300 stores 44. The text itself goes whole, and readChat
    // finds its end by the NUL.
    out[2] = static_cast<uint8_t>(text.size());
    storeLittleEndian<uint32_t>(&out[3], sender);
    storeLittleEndian<uint32_t>(&out[7], addressee);
    std::copy(text.begin(), text.end(), out.begin() + 11);
    out[11 + text.size()] = 0;
    return length;
}

size_t buildPlayerLeft(std::span<uint8_t> out, uint32_t id) {
    if (out.size() < 5) return 0;
    out[0] = PACKET_PLAYER_LEFT;
    storeLittleEndian<uint32_t>(&out[1], id);
    return 5;
}

// Two passes: the first checks and adds up the entries, the second writes, so a refusal leaves out
// untouched. Entries of 10 and 0 bytes take 12 + 2 = 14, and this sum without the header is what
// MAX_STATE_ENTRIES limits.
size_t buildStateUpdate(std::span<uint8_t> out, uint16_t sequence, float clock, std::span<const mvStateEntry> entries) {
    if (entries.size() > mvNetLimits::MAX_COUNT || out.size() < mvNetLimits::STATE_HEADER) return 0;
    size_t length = mvNetLimits::STATE_HEADER;
    for (const mvStateEntry& entry : entries) {
        if (entry.bytes.size() > mvNetLimits::MAX_COUNT) return 0;
        length += 2 + entry.bytes.size();
    }
    if (length - mvNetLimits::STATE_HEADER > mvNetLimits::MAX_STATE_ENTRIES || length > out.size()) return 0;
    out[0] = PACKET_UPDATE;
    out[1] = static_cast<uint8_t>(entries.size());
    storeLittleEndian<uint16_t>(&out[2], sequence);
    storeLittleEndian<float>(&out[4], clock);
    size_t offset = mvNetLimits::STATE_HEADER;
    for (const mvStateEntry& entry : entries) {
        out[offset] = entry.objectId;
        out[offset + 1] = static_cast<uint8_t>(entry.bytes.size());
        // An empty entry may have a null data pointer, and as the last one its offset + 2 can lie
        // past the end of out.
        if (!entry.bytes.empty()) std::memcpy(&out[offset + 2], entry.bytes.data(), entry.bytes.size());
        offset += 2 + entry.bytes.size();
    }
    return length;
}

// Shares PACKET_UPDATE with buildStateUpdate but not the layout: there is no sequence or clock,
// and an entry begins with its length, then a four-byte channel. One entry of 3 bytes makes 2 + 5
// + 3 = 10. The receiver must know from its role which reader to use.
size_t buildControlsUpdate(std::span<uint8_t> out, std::span<const mvControlsEntry> entries) {
    if (entries.size() > mvNetLimits::MAX_COUNT) return 0;
    size_t length = 2;
    for (const mvControlsEntry& entry : entries) {
        if (entry.bytes.size() > mvNetLimits::MAX_COUNT) return 0;
        length += 5 + entry.bytes.size();
    }
    if (length > out.size()) return 0;
    out[0] = PACKET_UPDATE;
    out[1] = static_cast<uint8_t>(entries.size());
    size_t offset = 2;
    for (const mvControlsEntry& entry : entries) {
        out[offset] = static_cast<uint8_t>(entry.bytes.size());
        storeLittleEndian<uint32_t>(&out[offset + 1], entry.channel);
        if (!entry.bytes.empty()) std::memcpy(&out[offset + 5], entry.bytes.data(), entry.bytes.size());
        offset += 5 + entry.bytes.size();
    }
    return length;
}

size_t buildPlayerInfo(std::span<uint8_t> out, std::span<const mvPlayerInfo> players) {
    size_t length = 2 + mvNetLimits::PLAYER_INFO_SIZE * players.size();
    if (players.size() > mvNetLimits::MAX_COUNT || length > out.size()) return 0;
    out[0] = PACKET_PLAYER_INFO;
    out[1] = static_cast<uint8_t>(players.size());
    for (size_t i = 0; i < players.size(); ++i) players[i].write(&out[2 + mvNetLimits::PLAYER_INFO_SIZE * i]);
    return length;
}

namespace {
size_t buildByte(std::span<uint8_t> out, uint8_t type) {
    if (out.empty()) return 0;
    out[0] = type;
    return 1;
}
size_t buildChannelPacket(std::span<uint8_t> out, uint8_t type, uint8_t count, uint32_t channel) {
    if (out.size() < 6 || count > mvNetLimits::MAX_COUNT) return 0;
    out[0] = type;
    out[1] = count;
    storeLittleEndian<uint32_t>(&out[2], channel);
    return 6;
}
} // namespace

size_t buildLeave(std::span<uint8_t> out) { return buildByte(out, PACKET_LEAVE); }
// Shares its type with buildMasterAdvert; readMasterAdvert tells them apart by the length, 1 or 7
// bytes.
size_t buildMasterEmptyList(std::span<uint8_t> out) { return buildByte(out, MASTER_ADVERT); }
size_t buildMasterListRequest(std::span<uint8_t> out) { return buildByte(out, MASTER_LIST_REQUEST); }
size_t buildMasterWithdraw(std::span<uint8_t> out) { return buildByte(out, MASTER_WITHDRAW); }

size_t buildOpenChannel(std::span<uint8_t> out, uint8_t count, uint32_t channel) {
    return buildChannelPacket(out, PACKET_OPEN_CHANNEL, count, channel);
}
size_t buildCloseChannel(std::span<uint8_t> out, uint8_t count, uint32_t channel) {
    return buildChannelPacket(out, PACKET_CLOSE_CHANNEL, count, channel);
}

// script should hold no NUL, as readPerform ends the text at the first one. A script that does not
// fit is refused, not cut.
size_t buildPerform(std::span<uint8_t> out, std::string_view script) {
    size_t length = script.size() + 2;
    if (length > out.size()) return 0;
    out[0] = PACKET_PERFORM;
    std::copy(script.begin(), script.end(), out.begin() + 1);
    out[1 + script.size()] = 0;
    return length;
}

size_t buildCommand(std::span<uint8_t> out, std::string_view name, std::span<const std::string_view> args) {
    if (args.size() > mvNetLimits::MAX_COUNT) return 0;
    // Type, name field and count take 34 bytes, then each argument adds its NUL: "a" and "bc" give
    // 34 + 2 + 3 = 39. The NUL is the only separator, so an argument with one inside reads back as
    // two.
    size_t length = 34;
    for (std::string_view arg : args) length += arg.size() + 1;
    if (length > mvNetLimits::MAX_DATAGRAM || length > out.size()) return 0;
    out[0] = PACKET_COMMAND;
    putName(&out[1], name, mvNetLimits::NAME_SIZE);
    out[33] = static_cast<uint8_t>(args.size());
    size_t offset = 34;
    for (std::string_view arg : args) {
        std::copy(arg.begin(), arg.end(), out.begin() + offset);
        out[offset + arg.size()] = 0;
        offset += arg.size() + 1;
    }
    return length;
}

// inner is a whole message with its own type byte, which lands at offset 2. withdraw and
// acknowledge rely on the sequence being at byte 1.
size_t buildReliable(std::span<uint8_t> out, uint8_t sequence, std::span<const uint8_t> inner) {
    size_t length = inner.size() + 2;
    if (inner.size() > mvNetLimits::MAX_RELIABLE_INNER || length > out.size()) return 0;
    out[0] = PACKET_RELIABLE;
    out[1] = sequence;
    if (!inner.empty()) std::memcpy(&out[2], inner.data(), inner.size());
    return length;
}

size_t buildAck(std::span<uint8_t> out, uint8_t sequence) {
    if (out.size() < 2) return 0;
    out[0] = PACKET_ACK;
    out[1] = sequence;
    return 2;
}

size_t buildInfoQuery(std::span<uint8_t> out, float stamp) {
    if (out.size() < 5) return 0;
    out[0] = PACKET_INFO_QUERY;
    storeLittleEndian<float>(&out[1], stamp);
    return 5;
}

size_t buildInfoReply(std::span<uint8_t> out, uint8_t gameType, uint8_t players, uint32_t limit,
                      uint16_t version, std::span<const uint8_t, 4> stamp, std::string_view name) {
    size_t length = name.size() + 12;
    if (length > out.size()) return 0;
    out[0] = PACKET_INFO_REPLY;
    out[1] = gameType;
    out[2] = players;
    // Only the low byte travels: a limit of 256 arrives as 0.
    out[3] = static_cast<uint8_t>(limit);
    storeLittleEndian<uint16_t>(&out[4], version);
    // Copied as raw bytes, so the asker gets its float back bit for bit.
    std::memcpy(&out[6], stamp.data(), 4);
    out[10] = static_cast<uint8_t>(name.size());
    std::memcpy(&out[11], name.data(), name.size());
    out[11 + name.size()] = 0;
    return length;
}

size_t buildMasterAdvert(std::span<uint8_t> out, uint16_t port, uint32_t ip) {
    if (out.size() < 7) return 0;
    out[0] = MASTER_ADVERT;
    storeLittleEndian<uint16_t>(&out[1], port);
    std::memcpy(&out[3], &ip, 4);  // network order as held
    return 7;
}

// ---- readers

bool readPing(std::span<const uint8_t> data, mvPing& ping) {
    if (data.size() < 8) return false;
    ping.kind = data[1];
    ping.port = at<uint16_t>(data, 2);
    std::memcpy(ping.stamp.data(), &data[4], 4);
    return true;
}

bool readPong(std::span<const uint8_t> data, mvPong& pong) {
    if (data.size() < 6) return false;
    pong.kind = data[1];
    std::memcpy(pong.stamp.data(), &data[2], 4);
    return true;
}

bool readJoin(std::span<const uint8_t> data, std::string_view& name) {
    if (data.size() < 33) return false;
    name = getName(&data[1], mvNetLimits::NAME_SIZE);
    return true;
}

bool readWelcome(std::span<const uint8_t> data, mvWelcome& welcome) {
    if (data.size() < 40) return false;
    welcome.name = getName(&data[1], mvNetLimits::NAME_SIZE);
    welcome.textLength = at<uint16_t>(data, 33);
    welcome.count = countOf(data[35]);
    welcome.ownId = at<uint32_t>(data, 36);
    size_t imagesEnd = 40 + mvNetLimits::PLAYER_IMAGE_SIZE * welcome.count;
    // The header fields are already filled in at this point, so use welcome only after a true
    // result.
    if (imagesEnd > data.size()) return false;
    welcome.images = data.subspan(40, imagesEnd - 40);
    std::string_view text = getText(data, imagesEnd);
    // The text ends at whichever comes first, its NUL, the declared length or the end of data:
    // "hello" with a declared 3 gives "hel".
    welcome.text = text.substr(0, welcome.textLength);
    return true;
}

// index must be below the count that readWelcome gave, as subspan checks nothing. The slice has
// exactly the size readPlayerJoined asks for, so its result is not needed.
mvPlayerImage readPlayerImage(std::span<const uint8_t> welcomeImages, size_t index) {
    mvPlayerImage player;
    readPlayerJoined(welcomeImages.subspan(index * mvNetLimits::PLAYER_IMAGE_SIZE, mvNetLimits::PLAYER_IMAGE_SIZE), player);
    return player;
}

bool readReject(std::span<const uint8_t> data, std::string_view& reason) {
    if (data.size() < 65) return false;
    reason = getName(&data[1], mvNetLimits::REASON_SIZE);
    return true;
}

bool readChat(std::span<const uint8_t> data, mvPeerSide side, mvChat& chat) {
    if (data.size() < 11) return false;
    chat.scope = data[1];
    chat.textCount = data[2];
    // A client also wants the declared text and its NUL to be there: a count of 5 needs at least
    // 17 bytes. Otherwise whatever text is left is taken.
    if (side == mvPeerSide::client && data.size() <= size_t{chat.textCount} + 11) return false;
    chat.sender = at<uint32_t>(data, 3);
    chat.addressee = at<uint32_t>(data, 7);
    chat.text = getText(data, 11);
    return true;
}

bool readPlayerJoined(std::span<const uint8_t> data, mvPlayerImage& player) {
    if (data.size() < mvNetLimits::PLAYER_IMAGE_SIZE) return false;
    player.team = static_cast<int8_t>(data[1]);
    player.id = at<uint32_t>(data, 2);
    player.name = getName(&data[6], mvNetLimits::NAME_SIZE);
    return true;
}

bool readPlayerLeft(std::span<const uint8_t> data, uint32_t& id) {
    if (data.size() < 5) return false;
    id = at<uint32_t>(data, 1);
    return true;
}

bool readPlayerInfo(std::span<const uint8_t> data, size_t& count) {
    if (data.size() < 2) return false;
    count = countOf(data[1]);
    // A packet of no players is refused too. After true, playerInfoAt may be called for each index
    // below count.
    return count >= 1 && data.size() >= 2 + mvNetLimits::PLAYER_INFO_SIZE * count;
}

mvPlayerInfo playerInfoAt(std::span<const uint8_t> data, size_t index) {
    return mvPlayerInfo::read(&data[2 + mvNetLimits::PLAYER_INFO_SIZE * index]);
}

bool readChannel(std::span<const uint8_t> data, mvChannel& channel) {
    if (data.size() < 6) return false;
    channel.count = data[1];
    channel.channel = at<uint32_t>(data, 2);
    return true;
}

bool readPerform(std::span<const uint8_t> data, std::string_view& script) {
    if (data.empty()) return false;
    script = getText(data, 1);
    return true;
}

// Succeeds even when arguments are missing; argc counts those that arrived whole. With 3 declared
// and only "a", a NUL and "bc" left, it ends at argc 1, so callers must check argc before using an
// argument.
bool readCommand(std::span<const uint8_t> data, mvCommand& command) {
    if (data.size() < 34) return false;
    command.name = getName(&data[1], mvNetLimits::NAME_SIZE);
    uint8_t declared = countOf(data[33]);
    command.argc = 0;
    size_t offset = 34;
    while (command.argc < declared && offset < data.size()) {
        const char* chars = reinterpret_cast<const char*>(&data[offset]);
        size_t n = strnlen(chars, data.size() - offset);
        if (offset + n == data.size()) break;  // no NUL: cut off
        command.args[command.argc++] = std::string_view(chars, n);
        offset += n + 1;
    }
    return true;
}

bool readReliable(std::span<const uint8_t> data, mvReliable& reliable) {
    if (data.size() < 2) return false;
    reliable.sequence = data[1];
    reliable.inner = data.subspan(2);
    return true;
}

bool readAck(std::span<const uint8_t> data, uint8_t& sequence) {
    if (data.size() < 2) return false;
    sequence = data[1];
    return true;
}

bool readInfoQuery(std::span<const uint8_t> data, std::array<uint8_t, 4>& stamp) {
    if (data.size() < 5) return false;
    std::memcpy(stamp.data(), &data[1], 4);
    return true;
}

bool readInfoReply(std::span<const uint8_t> data, mvInfoReply& reply) {
    // The size test comes first so that byte 10 may be read. The second asks for the name and its
    // NUL: a count of 4 needs 16 bytes.
    if (data.size() < 11 || data.size() <= size_t{data[10]} + 11) return false;
    reply.gameType = data[1];
    reply.players = data[2];
    reply.limit = data[3];
    reply.version = at<uint16_t>(data, 4);
    std::memcpy(reply.stamp.data(), &data[6], 4);
    reply.nameCount = data[10];
    reply.name = getText(data, 11);
    return true;
}

bool readMasterAdvert(std::span<const uint8_t> data, mvMasterAdvert& advert) {
    if (data.size() == 1) {
        advert = {};
        return true;
    }
    if (data.size() != 7) return false;
    advert.empty = false;
    advert.port = at<uint16_t>(data, 1);
    std::memcpy(&advert.ip, &data[3], 4);
    return true;
}

// Call before next. header.count is what the packet declares; next may give fewer entries when the
// data is cut short. The reader keeps a view of data, not a copy.
bool mvStateReader::open(std::span<const uint8_t> data, mvStateHeader& header) {
    if (data.size() < mvNetLimits::STATE_HEADER) return false;
    header.count = countOf(data[1]);
    header.sequence = at<uint16_t>(data, 2);
    header.clock = at<float>(data, 4);
    m_data = data;
    m_position = mvNetLimits::STATE_HEADER;
    m_left = header.count;
    return true;
}

// Gives one entry a call and leaves entry untouched on false. An entry of length 10 at position 8
// needs a datagram of at least 20 bytes.
bool mvStateReader::next(mvStateEntry& entry) {
    if (m_left == 0 || m_position + 2 > m_data.size()) return false;
    uint8_t length = m_data[m_position + 1];
    if (length > mvNetLimits::MAX_COUNT || m_position + 2 + length > m_data.size()) {
        // Entries are found only by adding up lengths, so after a bad one the rest cannot be
        // located and the walk ends for good.
        m_left = 0;
        return false;
    }
    entry.objectId = m_data[m_position];
    entry.bytes = m_data.subspan(m_position + 2, length);
    m_position += 2 + length;
    --m_left;
    return true;
}

bool mvControlsReader::open(std::span<const uint8_t> data, size_t& count) {
    if (data.size() < 2) return false;
    count = countOf(data[1]);
    m_data = data;
    m_position = 2;
    m_left = count;
    return true;
}

// Walks like mvStateReader::next, but with five bytes before the data: the length first, then the
// channel.
bool mvControlsReader::next(mvControlsEntry& entry) {
    if (m_left == 0 || m_position + 5 > m_data.size()) return false;
    uint8_t length = m_data[m_position];
    if (length > mvNetLimits::MAX_COUNT || m_position + 5 + length > m_data.size()) {
        m_left = 0;
        return false;
    }
    entry.channel = at<uint32_t>(m_data, m_position + 1);
    entry.bytes = m_data.subspan(m_position + 5, length);
    m_position += 5 + length;
    --m_left;
    return true;
}

// ---- reliable layer

mvReliableSender::Queued mvReliableSender::queue(std::span<const uint8_t> message) {
    if (message.size() > mvNetLimits::MAX_RELIABLE_INNER) return Queued::tooLong;
    // At most SLOTS - 1 messages wait, the one in flight included.
    if (m_count >= SLOTS - 1) return Queued::overflow;
    // The slot after the newest message, wrapping: with 8 slots, head 6 and 3 waiting it is 9 % 8
    // = 1.
    size_t slot = (m_head + m_count) % SLOTS;
    // The finished carrier is stored, so each repeat sends the same bytes and number.
    m_lengths[slot] = static_cast<uint16_t>(buildReliable(m_slots[slot], m_nextSequence, message));
    ++m_nextSequence;  // 255 then 0
    ++m_count;
    return Queued::ok;
}

// Takes back the first queued message with these bytes and closes the gap, in the ring and in the
// numbering. With 5, 6 and 7 queued, withdrawing 6 moves 7 down, renumbers it 6 and sets the next
// number back to 7. That works only because none of the renumbered messages has been sent.
bool mvReliableSender::withdraw(std::span<const uint8_t> message) {
    // The message in flight may have reached the receiver already: it stays.
    for (size_t i = m_sends > 0 ? 1 : 0; i < m_count; ++i) {
        const size_t slot = (m_head + i) % SLOTS;
        const std::span<const uint8_t> inner(m_slots[slot].data() + 2, size_t(m_lengths[slot]) - 2);
        if (!std::ranges::equal(inner, message)) continue;
        for (size_t j = i + 1; j < m_count; ++j) {
            const size_t from = (m_head + j) % SLOTS;
            const size_t to = (m_head + j - 1) % SLOTS;
            m_slots[to] = m_slots[from];
            m_lengths[to] = m_lengths[from];
            // Byte 1 is the sequence; as a uint8_t it steps from 0 back to 255.
            --m_slots[to][1];
        }
        --m_count;
        --m_nextSequence;
        return true;
    }
    return false;
}

// Call regularly with the time passed and send what it returns; an empty span means nothing to
// send. Only the oldest message is in flight, at once the first time and then after growing waits.
// With an interval of 1, a growth of 2 and 3 sends it goes out at 0, 1 and 3 seconds, and fails at
// 7.
std::span<const uint8_t> mvReliableSender::due(float dt) {
    if (m_count == 0 || m_failed) return {};
    if (m_sends > 0) {
        m_timer += dt;
        if (m_timer < m_wait) return {};
        // Tested after the wait, so the last send also gets its full time to be acknowledged.
        if (m_sends >= m_schedule.sends) {
            m_failed = true;
            return {};
        }
    }
    m_wait = m_sends == 0 ? m_schedule.interval : m_wait * m_schedule.growth;
    m_timer = 0;
    ++m_sends;
    // A view of the slot: once the message is acknowledged, queue may overwrite it.
    return std::span<const uint8_t>(m_slots[m_head].data(), m_lengths[m_head]);
}

bool mvReliableSender::acknowledge(uint8_t sequence) {
    // Only the number in flight counts. The test of m_sends keeps a late acknowledgement from
    // removing a message not sent yet whose number, after wrapping, is the same.
    if (m_count == 0 || m_sends == 0 || m_slots[m_head][1] != sequence) return false;
    m_head = (m_head + 1) % SLOTS;
    --m_count;
    // Zero sends makes the next message due at the next call, without a wait.
    m_sends = 0;
    m_timer = 0;
    // A late acknowledgement gets a failed sender going again.
    m_failed = false;
    return true;
}

// acknowledge is set for repeats as well, because an earlier acknowledgement may have been lost
// and the sender would go on repeating. inner is set only the first time, so a message is not
// handled again while its number is remembered.
mvReliableReceiver::Result mvReliableReceiver::receive(std::span<const uint8_t> carrier) {
    Result result;
    mvReliable reliable;
    if (!readReliable(carrier, reliable)) return result;
    result.acknowledge = true;
    result.sequence = reliable.sequence;
    if (handled(reliable.sequence)) return result;
    m_recent[m_next] = reliable.sequence;
    m_next = (m_next + 1) % REMEMBERED;
    m_count = std::min(m_count + 1, REMEMBERED);
    // A carrier or an acknowledgement inside a carrier is never handled: no nesting.
    if (!reliable.inner.empty() && reliable.inner[0] != PACKET_RELIABLE && reliable.inner[0] != PACKET_ACK)
        result.inner = reliable.inner;
    return result;
}

// The old numbers stay in m_recent, but handled looks only at the first m_count.
void mvReliableReceiver::reset() {
    m_count = 0;
    m_next = 0;
}

// Forgets the numbers outside the REMEMBERED values that end at sequence, so that they can be
// received anew.
void mvReliableReceiver::restartAt(uint8_t sequence) {
    std::array<uint8_t, REMEMBERED> kept{};
    size_t count = 0;
    // Oldest first, so that the ring forgets them in the same order.
    for (size_t i = 0; i < m_count; ++i) {
        // The oldest sits m_count places behind m_next; adding REMEMBERED keeps the unsigned sum
        // from going below zero.
        const uint8_t remembered = m_recent[(m_next + REMEMBERED - m_count + i) % REMEMBERED];
        // The distance back, modulo 256: from 2 to a remembered 254 it is 4, while a number ahead
        // of sequence, such as 5, gives 253.
        if (uint8_t(sequence - remembered) < REMEMBERED) kept[count++] = remembered;
    }
    m_recent = kept;
    m_count = count;
    m_next = count % REMEMBERED;
}

bool mvReliableReceiver::handled(uint8_t sequence) const {
    // The first m_count slots hold all remembered numbers: the ring fills from 0 and wraps only
    // when full.
    return std::find(m_recent.begin(), m_recent.begin() + m_count, sequence) != m_recent.begin() + m_count;
}

// Takes newer packets and adds the gap to lost: 10 then 13 adds 2. A number equal to the last or
// up to 254 below it is old or repeated and refused; a larger drop, such as 65535 to 0, is
// accepted and adds no loss.
bool mvStateNumbering::accept(uint16_t s, int32_t& lost) {
    if (s > m_last) {
        // Saturates: a hostile server may jump to the top and back in every pair of packets.
        lost = int32_t(std::min<int64_t>(int64_t{lost} + (s - m_last - 1), INT32_MAX));
    } else if (m_last - s <= 254) {
        return false;
    }
    m_last = s;
    return true;
}
