// Little-endian encoding of the engine's binary records (files and datagrams): fixed-size
// fields are copied with memcpy and byte-swapped on big-endian hosts, never read through a
// cast pointer; only alignedView uses whole stored arrays in place. mvByteReader checks every
// read against the end of its bytes.
#pragma once

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

template <typename T>
concept mvBinaryScalar = std::same_as<T, uint8_t> || std::same_as<T, int8_t> ||
    std::same_as<T, int16_t> || std::same_as<T, uint16_t> || std::same_as<T, int32_t> ||
    std::same_as<T, uint32_t> || std::same_as<T, float>;

// Reads a T stored little-endian at bytes (which must hold sizeof(T) bytes).
template <mvBinaryScalar T> T loadLittleEndian(const uint8_t* bytes) {
    uint8_t ordered[sizeof(T)];
    std::memcpy(ordered, bytes, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(ordered[i], ordered[sizeof(T) - 1 - i]);
    }
    T value;
    std::memcpy(&value, ordered, sizeof(T));
    return value;
}

// Writes value little-endian to bytes (which must have room for sizeof(T) bytes).
template <mvBinaryScalar T> void storeLittleEndian(uint8_t* bytes, T value) {
    uint8_t ordered[sizeof(T)];
    std::memcpy(ordered, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(ordered[i], ordered[sizeof(T) - 1 - i]);
    }
    std::memcpy(bytes, ordered, sizeof(T));
}

// Stored objects of T at bytes used in place, for arrays whose stored layout is T's own on a
// little-endian host: a pointer to them when bytes are aligned for T, else null (the caller then
// copies them). The caller has checked that the bytes hold the array.
template <class T> T* alignedView(uint8_t* bytes) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>);
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (reinterpret_cast<uintptr_t>(bytes) % alignof(T) != 0) return nullptr;
    return std::launder(reinterpret_cast<T*>(bytes));
}

// Sequential, bounds-checked reader over borrowed bytes. A read past the end fails, yields
// zero and leaves the reader failed: every later read fails too, so a loader may read a whole
// record and test `failed` once.
class mvByteReader {
public:
    explicit mvByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool readU8(uint8_t& value) { return read(value); }
    bool readI16(int16_t& value) { return read(value); }
    bool readU16(uint16_t& value) { return read(value); }
    bool readI32(int32_t& value) { return read(value); }
    bool readU32(uint32_t& value) { return read(value); }
    bool readF32(float& value) { return read(value); }

    // Copies out.size() bytes; on failure out is zero-filled.
    bool readBytes(std::span<uint8_t> out) {
        if (out.empty()) return !failed_;
        if (!reserve(out.size())) {
            std::memset(out.data(), 0, out.size());
            return false;
        }
        std::memcpy(out.data(), bytes_.data() + position_, out.size());
        position_ += out.size();
        return true;
    }

    // Hands out the next count bytes without copying (empty on failure).
    std::span<const uint8_t> take(size_t count) {
        if (!reserve(count)) return {};
        std::span<const uint8_t> part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }

    bool skip(size_t count) {
        if (!reserve(count)) return false;
        position_ += count;
        return true;
    }

    size_t position() const { return position_; }
    size_t remaining() const { return bytes_.size() - position_; }
    bool failed() const { return failed_; }

private:
    bool reserve(size_t count) {
        if (failed_ || count > remaining()) {
            failed_ = true;
            return false;
        }
        return true;
    }

    template <mvBinaryScalar T> bool read(T& value) {
        if (!reserve(sizeof(T))) {
            value = T{};
            return false;
        }
        value = loadLittleEndian<T>(bytes_.data() + position_);
        position_ += sizeof(T);
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    bool failed_ = false;
};

// Appends little-endian fields to a byte vector owned by the caller.
class mvByteWriter {
public:
    explicit mvByteWriter(std::vector<uint8_t>& out) : out_(out) {}

    void writeU8(uint8_t value) { write(value); }
    void writeI16(int16_t value) { write(value); }
    void writeU16(uint16_t value) { write(value); }
    void writeI32(int32_t value) { write(value); }
    void writeU32(uint32_t value) { write(value); }
    void writeF32(float value) { write(value); }
    // Resized, then copied: GCC 12 warns falsely (-Wstringop-overflow) on a range insert here.
    void writeBytes(std::span<const uint8_t> bytes) {
        const size_t at = out_.size();
        out_.resize(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), out_.begin() + ptrdiff_t(at));
    }

private:
    template <mvBinaryScalar T> void write(T value) {
        const size_t at = out_.size();
        out_.resize(at + sizeof(T));
        storeLittleEndian(out_.data() + at, value);
    }

    std::vector<uint8_t>& out_;
};
