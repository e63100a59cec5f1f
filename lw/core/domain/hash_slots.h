#pragma once

#include <QHashFunctions>
#include <QString>

#include <cstring>
#include <memory>
#include <utility>

namespace lw {

/// The hash of a key of the data tree's indexes: uids and identities, a few dozen characters.
/// Sixteen bytes at a time, folded by 64 x 64 -> 128 bit products; seeded once per process by
/// Qt's own hash seed, so that a data file cannot be made to collide on purpose.
inline quint64 key_hash(const QString& key) {
    struct Mix {
        static quint64 fold(quint64 a, quint64 b) {
            __extension__ using Wide = unsigned __int128;
            const Wide product = static_cast<Wide>(a) * b;
            return quint64(product) ^ quint64(product >> 64);
        }
        static quint64 load(const char* p) {
            quint64 v;
            std::memcpy(&v, p, sizeof v);
            return v;
        }
    };
    static constexpr quint64 k0 = 0xa0761d6478bd642fULL, k1 = 0xe7037ed1a0b428dbULL,
                             k2 = 0x8ebc6af09c88c6e3ULL;
    static const quint64 seed = quint64(size_t(QHashSeed::globalSeed())) ^ k2;
    // A product is zero whenever one factor is: the word that zeroes a block is the secret
    // of this process, never a constant that a file could be written against.
    static const quint64 secret = Mix::fold(seed ^ k0, k1) | 1;
    const char* p = reinterpret_cast<const char*>(key.constData());
    size_t n = size_t(key.size()) * sizeof(QChar);
    quint64 h = seed ^ n;
    for (; n > 16; n -= 16, p += 16)
        h = Mix::fold(Mix::load(p) ^ secret, Mix::load(p + 8) ^ h);
    quint64 a = 0, b = 0;
    if (n >= 8) { // the last sixteen bytes, overlapping what was folded already
        a = Mix::load(p);
        b = Mix::load(p + n - 8);
    } else if (n > 0) { // UTF-16: two, four or six bytes
        std::memcpy(&a, p, n);
    }
    return Mix::fold(Mix::fold(a ^ secret, b ^ h) ^ k1, h ^ k2);
}

/// An index of many small entries that carry their key's hash in `Entry::hash`, and no key:
/// the caller tells an entry's key by a predicate (through what the entry points to). Open
/// addressing with linear probing in one array, at most half full; a probe asks the predicate
/// only about an entry of the same hash, so a lookup reads the memory of one entry's key (a
/// miss, none), and a growth re-places the entries by their hashes without reading a key. A
/// removal moves the entries that follow back (no tombstones). `Entry` is a plain struct whose
/// `hash` is 0 in a free slot; the table sets the top bit of every hash it stores.
template <class Entry> class HashSlots {
public:
    qsizetype size() const { return _size; }
    bool isEmpty() const { return _size == 0; }

    /// The entry of hash `hash` for which `is_key(entry)` holds, or null.
    template <class IsKey> Entry* find(quint64 hash, IsKey&& is_key) const {
        if (!_size)
            return nullptr;
        const quint64 h = hash | kUsed;
        for (size_t i = h & _mask;; i = (i + 1) & _mask) {
            Entry& e = _slots[i];
            if (e.hash == h && is_key(std::as_const(e)))
                return &e;
            if (!e.hash)
                return nullptr;
        }
    }
    /// Adds `entry` under `entry.hash`. The table must not hold its key yet.
    void insert(Entry entry) {
        if (size_t(_size + 1) * 2 > _capacity())
            _grow();
        entry.hash |= kUsed;
        size_t i = entry.hash & _mask;
        while (_slots[i].hash)
            i = (i + 1) & _mask;
        _slots[i] = entry;
        ++_size;
    }
    /// Removes the entry that `find` gives; false when there is none.
    template <class IsKey> bool erase(quint64 hash, IsKey&& is_key) {
        Entry* found = find(hash, is_key);
        if (!found)
            return false;
        size_t i = size_t(found - _slots.get());
        // Every entry after the hole, up to the next free slot, whose own place lies at or
        // before the hole (cyclically) moves into it, so that no probe meets a gap before its
        // entry.
        for (size_t j = (i + 1) & _mask; _slots[j].hash; j = (j + 1) & _mask) {
            const size_t home = _slots[j].hash & _mask;
            if (((j - home) & _mask) >= ((j - i) & _mask)) {
                _slots[i] = _slots[j];
                i = j;
            }
        }
        _slots[i] = Entry();
        if (--_size == 0)
            clear(); // gives the memory back
        return true;
    }
    void clear() {
        _slots.reset();
        _mask = 0;
        _size = 0;
    }

private:
    static constexpr quint64 kUsed = quint64(1) << 63; // never 0, and the low bits place it

    size_t _capacity() const { return _slots ? _mask + 1 : 0; }
    void _grow() {
        const size_t old_capacity = _capacity();
        const size_t capacity = old_capacity ? old_capacity * 2 : 16;
        std::unique_ptr<Entry[]> old = std::exchange(_slots, std::make_unique<Entry[]>(capacity));
        _mask = capacity - 1;
        for (size_t k = 0; k < old_capacity; ++k) {
            if (!old[k].hash)
                continue;
            size_t i = old[k].hash & _mask;
            while (_slots[i].hash)
                i = (i + 1) & _mask;
            _slots[i] = old[k];
        }
    }

    std::unique_ptr<Entry[]> _slots;
    size_t _mask = 0;
    qsizetype _size = 0;
};

} // namespace lw
