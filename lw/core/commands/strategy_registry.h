#pragma once

#include "lw/core/commands/abstract_strategy.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace lw {

namespace command_blocks {

/// The freed memory blocks of one size that a thread keeps for its next commands of that size:
/// a replay builds and drops one command per line, and a block taken from here costs less
/// than one from the heap. Trivially destructible, so that it can still be asked after its
/// thread's closer has run (it then keeps nothing).
struct Shelf {
#ifdef __SANITIZE_ADDRESS__
    // A block kept for reuse would hide a use after free from AddressSanitizer.
    static constexpr int kCapacity = 0;
#else
    static constexpr int kCapacity = 4;
#endif
    void* blocks[kCapacity > 0 ? kCapacity : 1];
    int count; // -1 once closed

    void* take() {
        return count > 0 ? blocks[--count] : nullptr;
    }
    bool put(void* block) {
        if (count < 0 || count == kCapacity)
            return false;
        blocks[count++] = block;
        return true;
    }
    void close() {
        while (count > 0)
            ::operator delete(blocks[--count]);
        count = -1;
    }
};

/// This thread's shelf of blocks of `Size` bytes; its blocks go back to the heap when the
/// thread ends.
template <std::size_t Size> Shelf& shelf_of_this_thread() {
    thread_local Shelf shelf{{}, 0};
    thread_local struct Closer {
        ~Closer() { shelf.close(); }
    } closer;
    (void)closer;
    return shelf;
}

/// The allocator of the commands built from the lines of a data file: one block per command
/// (with its counts), taken from and given back to the shelf of the thread at hand. A command
/// dropped on another thread leaves its block there.
template <class T> struct Allocator {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    using value_type = T;

    Allocator() = default;
    template <class U> Allocator(const Allocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        if (n == 1)
            if (void* block = shelf_of_this_thread<sizeof(T)>().take())
                return static_cast<T*>(block);
        return static_cast<T*>(::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n == 1 && shelf_of_this_thread<sizeof(T)>().put(p))
            return;
        ::operator delete(p);
    }
    template <class U> bool operator==(const Allocator<U>&) const noexcept { return true; }
};

} // namespace command_blocks

/// Builds a command from the fields of a data-file line (no carry; the one short form of the
/// server protocol has no time).
using LineStrategyFactory =
    std::function<StrategyPtr(qint64 seq, const OptTimestamp& when, const QString& user_identity,
                              const QStringList& params, const SettingsPtr& settings)>;

/// A registry of command classes by logged name: a plain map from the name to the factory that
/// builds a command of that class from the six constructor values. The log reader looks names
/// up here; nothing removes an entry.
///
/// Filled once at start-up, on one thread, before any log is read; afterwards only read, from
/// any thread, without a lock.
class StrategyRegistry {
public:
    /// Registers `factory` under the logged name found in `class_name` (see `logged_name_of`)
    /// and returns that name. A name already present is replaced without notice. A
    /// ValueError "Invalid strategy class name: <class_name>" when the name has no match;
    /// nothing is registered then.
    QString add(const QString& class_name, StrategyFactory factory);
    /// Registers the command class `T` under the logged name found in its own `CLASS_NAME`.
    /// A line of the data file then builds it in one call (`find_line`).
    template <class T> QString add() {
        const QString name = add(own_class_name<T>(), strategy_factory<T>());
        _line_factories.insert(name, &make_from_line<T>);
        return name;
    }

    bool contains(const QString& name) const { return _factories.contains(name); }
    bool contains(QStringView name) const { return contains(name.toString()); }
    /// The factory of a logged name, or null when there is none.
    const StrategyFactory* find(const QString& name) const;
    const StrategyFactory* find(QStringView name) const { return find(name.toString()); }
    /// The factory of a logged name; a LookupError "Unknown strategy: <name>" when absent.
    const StrategyFactory& at(const QString& name) const;
    const StrategyFactory& at(QStringView name) const { return at(name.toString()); }
    /// Builds a command of the class registered under `name` (a LookupError when absent).
    StrategyPtr create(const QString& name, qint64 seq, const Timestamp& when,
                       const QString& user_identity, const QStringList& params,
                       const SettingsPtr& settings, const Value& carry = Value()) const;

    /// The line factory of a logged name (see `line_lookup`), or null when there is none.
    const LineStrategyFactory* find_line(const QString& name) const;

    /// The registered names, sorted.
    QStringList names() const;
    qsizetype size() const { return _factories.size(); }

private:
    /// A command of class T built from the fields of a line: no carry, and a default time
    /// for the one short form that has none.
    template <class T>
    static StrategyPtr make_from_line(qint64 seq, const OptTimestamp& when,
                                      const QString& user_identity, const QStringList& params,
                                      const SettingsPtr& settings) {
        return std::allocate_shared<T>(command_blocks::Allocator<T>(), seq,
                                       when ? *when : Timestamp(), user_identity, params, settings,
                                       Value());
    }

    QHash<QString, StrategyFactory> _factories;
    /// The same names: the one call a line of the data file makes per command. Classes
    /// registered by their own `add<T>()` build their commands directly; any other factory
    /// is adapted.
    QHash<QString, LineStrategyFactory> _line_factories;
};

/// The logged name that a command class name registers under: the first group of the leftmost
/// match of "([A-Z][a-zA-Z]*)Strategy" ("CreateBacklogStrategy" gives "CreateBacklog"). A
/// ValueError "Invalid strategy class name: <class_name>" when there is no match.
QString logged_name_of(const QString& class_name);

/// Registers every command that can stand in a data file, the one explicit place where data
/// commands enter a registry. The internal commands (the timer's ring, the seal after a
/// replay) and the server-protocol commands are not among them.
void register_data_strategies(StrategyRegistry& registry);

/// A serializer's view of a registry: the line factory of a logged name, or an empty function
/// when the name is not registered. The same type as `StrategyLookup<AbstractStrategy>`.
using LineFactoryLookup = std::function<LineStrategyFactory(const QString& name)>;

/// The lookup through which a serializer builds commands from `registry`, which must outlive it.
LineFactoryLookup line_lookup(const StrategyRegistry& registry);

/// The process-wide registry of data commands, filled by `register_data_strategies` when it is
/// first asked for (thread-safe).
const StrategyRegistry& STRATEGIES();

} // namespace lw
