#pragma once

#include <utility>

// Owns one system handle and closes it once: a descriptor on Linux, a HANDLE on Windows. `Traits` names the
// handle's type, the value that means none, and how to close it (false when the close reports an error).
template <class Traits>
class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() = default;
    explicit UniqueHandle(Value value) : value_(value) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = other.release();
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    Value get() const { return value_; }
    bool valid() const { return value_ != Traits::none(); }
    Value release() { return std::exchange(value_, Traits::none()); }
    // Closes now, so that a failing close (a delayed write error) is seen; true when there was nothing to close.
    bool close() {
        const Value value = release();
        return value == Traits::none() || Traits::close(value);
    }
    void reset() { (void)close(); }

private:
    Value value_ = Traits::none();
};
