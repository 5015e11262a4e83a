#pragma once
// Typed registry of host state, one slot per type, each value behind its own
// mutex. Filled while the application is assembled, then never replaced, so
// looking a slot up needs no lock; only the value's contents do.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace quavrix::shell {

template <class T>
class guarded {
public:
    explicit guarded(T value) : m_value(std::move(value)) {}

    class locked {
    public:
        locked(std::mutex& m, T& value) : m_lock(m), m_value(value) {}
        T* operator->() { return &m_value; }
        T& operator*() { return m_value; }

    private:
        std::unique_lock<std::mutex> m_lock;
        T& m_value;
    };

    locked lock() { return locked(m_mutex, m_value); }
    // For members fixed at construction (read without the lock by design).
    const T& fixed() const { return m_value; }

private:
    std::mutex m_mutex;
    T m_value;
};

class state_registry {
public:
    // A second value of the same type is refused: slots are never replaced.
    template <class T>
    bool manage(T value) {
        auto [it, inserted] = m_slots.try_emplace(std::type_index(typeid(T)));
        if (!inserted) return false;
        it->second = std::make_shared<guarded<T>>(std::move(value));
        return true;
    }

    template <class T>
    guarded<T>* get() const {
        auto it = m_slots.find(std::type_index(typeid(T)));
        return it == m_slots.end() ? nullptr : static_cast<guarded<T>*>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_slots;
};

}  // namespace quavrix::shell
