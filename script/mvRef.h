// Scoped owner of one value reference: releases it when it goes out of scope.
#pragma once

#include "script/mvVariant.h"

#include <utility>

class mvRef {
public:
    mvRef() = default;
    explicit mvRef(mvVariant* value) : m_value(value) {}
    ~mvRef() {
        if (m_value)
            m_value->release();
    }
    mvRef(mvRef&& other) noexcept : m_value(other.take()) {}
    mvRef& operator=(mvRef&& other) noexcept {
        if (this != &other) {
            if (m_value)
                m_value->release();
            m_value = other.take();
        }
        return *this;
    }
    mvRef(const mvRef&) = delete;
    mvRef& operator=(const mvRef&) = delete;

    mvVariant* get() const { return m_value; }
    mvVariant* operator->() const { return m_value; }
    explicit operator bool() const { return m_value != nullptr; }
    // Hands the reference over to the caller.
    mvVariant* take() { return std::exchange(m_value, nullptr); }

private:
    mvVariant* m_value = nullptr;
};
