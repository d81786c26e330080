// Reads a fuzzer's bytes as a stream of values; past the end every value is zero,
// so that any input, however short, is a whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), left_(size) {}

    bool Empty() const { return left_ == 0; }

    template <typename T>
    T Take() {
        T value{};
        const std::size_t count = left_ < sizeof(T) ? left_ : sizeof(T);
        std::memcpy(&value, data_, count);
        data_ += count;
        left_ -= count;
        return value;
    }

    // Three in four choices come from the table, so that the inputs reach the cases
    // that matter; the rest take the raw value.
    template <typename T, std::size_t N>
    T Pick(const T (&table)[N], std::uint32_t raw) {
        if (raw % 4 != 0) return table[(raw / 4) % N];
        return static_cast<T>(raw / 4);
    }

private:
    const std::uint8_t* data_;
    std::size_t left_;
};
