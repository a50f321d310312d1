// mvOrderedSet: distinct objects in the order they were added, whose removal costs the same
// wherever the object stands, so that a script that deletes thousands of them one by one, oldest
// first, spends no more on each than on one alone.
#pragma once

#include <cstddef>
#include <type_traits>
#include <unordered_map>
#include <vector>

// Entry is T* or a weak holder with get() (null once the object is gone) constructible from T*.
// Each object's place in the list is kept beside it (looked up by address, never walked in
// address order), so remove finds it at once and leaves the place vacant (an empty Entry)
// instead of moving the entries after it. Vacant places at the end go at once; the others are
// closed up in one pass, keeping the order, once they are half of the list or when code reads the
// list through items(). So every reader sees the same entries in the same order as a list whose
// removals erase.
template <class T, class Entry = T*>
class mvOrderedSet {
public:
    // Appends object unless it is listed already (false then, and for null). A listed weak entry
    // whose object is gone gives its place up first: another object may have its address now.
    bool add(T* object) {
        if (!object || !release(object)) return false;
        m_places.emplace(object, m_entries.size());
        m_entries.push_back(Entry(object));
        m_keys.push_back(object);
        return true;
    }
    // Puts object first (taking it out of its place first when listed).
    void addFirst(T* object) {
        if (!object) return;
        remove(object);
        closeUp();
        m_entries.insert(m_entries.begin(), Entry(object));
        m_keys.insert(m_keys.begin(), object);
        for (size_t i = 0; i < m_keys.size(); ++i) m_places[m_keys[i]] = i;
    }
    // Takes object out in constant time; false when it is not listed.
    bool remove(const T* object) {
        const auto found = m_places.find(object);
        if (found == m_places.end()) return false;
        const size_t place = found->second;
        m_places.erase(found);
        m_entries[place] = Entry();
        m_keys[place] = nullptr;
        ++m_vacancies;
        while (!m_keys.empty() && m_keys.back() == nullptr) {
            m_entries.pop_back();
            m_keys.pop_back();
            --m_vacancies;
        }
        if (m_vacancies > 16 && m_vacancies * 2 > m_keys.size()) closeUp();
        return true;
    }
    bool contains(const T* object) const { return m_places.count(object) != 0; }
    // The number of entries listed (a weak entry whose object is gone included).
    size_t size() const { return m_keys.size() - m_vacancies; }
    bool empty() const { return size() == 0; }
    // The entries in order, without vacant places.
    const std::vector<Entry>& items() const {
        closeUp();
        return m_entries;
    }
    void clear() {
        m_entries.clear();
        m_keys.clear();
        m_places.clear();
        m_vacancies = 0;
    }

private:
    static bool alive(const Entry& entry) {
        if constexpr (std::is_pointer_v<Entry>)
            return entry != nullptr;
        else
            return entry.get() != nullptr;
    }
    // Lets the place listed for object's address go when its entry's object is gone; false when
    // object itself is listed.
    bool release(const T* object) {
        const auto found = m_places.find(object);
        if (found == m_places.end()) return true;
        if (alive(m_entries[found->second])) return false;
        remove(object);
        return true;
    }
    void closeUp() const {
        if (m_vacancies == 0) return;
        size_t kept = 0;
        for (size_t i = 0; i < m_keys.size(); ++i) {
            if (m_keys[i] == nullptr) continue;
            if (kept != i) {
                m_entries[kept] = std::move(m_entries[i]);
                m_keys[kept] = m_keys[i];
                m_places[m_keys[kept]] = kept;
            }
            ++kept;
        }
        m_entries.resize(kept);
        m_keys.resize(kept);
        m_vacancies = 0;
    }

    mutable std::vector<Entry> m_entries;
    mutable std::vector<const T*> m_keys;  // the object each entry was added with; null when vacant
    mutable std::unordered_map<const T*, size_t> m_places;
    mutable size_t m_vacancies = 0;
};
