#pragma once

#include "lw/core/sources/abstract_serializer.h"
#include "lw/core/base/timestamp.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace lw {

/// The fields of one data-file line, with no command built yet.
struct CommandRecord {
    qint64 seq = 0;
    /// None only for the short form "ReplayCompleted()".
    OptTimestamp when;
    QString user_identity;
    /// The command's logged name.
    QString name;
    QStringList params;

    bool operator==(const CommandRecord&) const = default;
};

/// The capture groups of a command line, as views into the line: sequence number, time,
/// identity, name, then the first, second, third and last further parameter. A group that did
/// not take part in the match is absent (an empty parameter is present and empty).
struct LineMatch {
    std::array<QStringView, 8> groups;
    std::array<bool, 8> present{};
    /// Groups known to hold no escape, so that they are taken as they stand (not compared).
    std::array<bool, 8> unescaped{};

    bool operator==(const LineMatch& o) const;
};

/// The data-file line without commands: one record to one line and back.
///
/// A plain line reads `1, 2024-03-05 09:15:00+00:00, user@local.host: Name("a", "b")`: the
/// parameters are quoted with backslash and double quote escaped, and padded to at least two.
/// A line stored encrypted is "+" followed by the cryptograph's form of the plain line.
///
/// It holds no mutable state and may be used from several threads at once.
class LineCodec {
public:
    /// Whether a logged name is known; asked before any other field of a line is converted.
    using NameCheck = std::function<bool(const QString& name)>;

    explicit LineCodec(std::shared_ptr<AbstractCryptograph> cryptograph);

    /// The line pattern, compiled once per process (Unicode `\w` and `\s`), searched anywhere
    /// in a line.
    static const QRegularExpression& REGEX();

    /// Backslash doubled, then double quote preceded by a backslash.
    static QString escape_parameter(QStringView value);
    /// The inverse: `\"` becomes `"`, then `\\` becomes `\`.
    static QString unescape_parameter(QStringView value);

    /// The plain line of a record, without a line break. A ValueError when the identity or a
    /// parameter holds a carriage return or a line feed: the format has no escape for them, and
    /// the rest of the text would replay as another command.
    /// A time outside the years 1 to 9999 in UTC is refused too (the reader would not read
    /// it back).
    static QString format_plain(const CommandRecord& record);
    /// Why a command whose time lies outside the years 1 to 9999 cannot be stored.
    static QString unwritable_time_message(const QString& command_name);

    /// The stored line: encrypted when the cryptograph is enabled and the command allows it.
    QString write(const CommandRecord& record, bool encryptable = true) const;

    /// The record a stored line holds (its line break may still be there), or none for a blank
    /// or comment line. Errors: "Bad syntax: " and the (decrypted) text; "Unknown strategy: "
    /// and the name; a time the reader refuses; UndecryptableLineError for a "+" line that
    /// could not be decrypted.
    std::optional<CommandRecord> read(QStringView line, const NameCheck& is_known = {}) const;
    /// As `read`, with the decryption of an encrypted line done ahead (`ahead` is ignored for
    /// a plain line; none decrypts here).
    std::optional<CommandRecord> read(QStringView line, const DecryptedAhead* ahead,
                                      const NameCheck& is_known) const;
    /// What `read` gives for the decryption error of an encrypted line.
    static UndecryptableLineError undecryptable(const QString& why);

    /// `REGEX` searched in a text.
    static std::optional<LineMatch> match_pattern(QStringView text);
    /// A hand-written reader for the lines this program writes: it answers only when it is sure
    /// the pattern gives the same groups, and none otherwise (it never rejects).
    static std::optional<LineMatch> match_fast(QStringView text);
    /// What the reader uses: `match_fast`, else an equivalent of `REGEX` that also reads very
    /// long parameters.
    static std::optional<LineMatch> match(QStringView text);

    const std::shared_ptr<AbstractCryptograph>& cryptograph() const { return _cryptograph; }

private:
    std::shared_ptr<AbstractCryptograph> _cryptograph;
};

/// Builds a command of a registered class from the fields of a line (the short form
/// "ReplayCompleted()" gives no time).
template <class TStrategy>
using LineFactory = std::function<std::shared_ptr<TStrategy>(
    qint64 seq, const OptTimestamp& when, const QString& user_identity, const QStringList& params,
    const std::shared_ptr<AbstractSettings>& settings)>;

/// A number no other serializer of the process has had.
quint64 next_serializer_id();

/// The serializer's view of the command registry: the factory registered under a logged name,
/// or an empty function when there is none. The command framework plugs its registry in with
/// an adapter from its own factories (which also take a carry, none here):
///
///     StrategyLookup<AbstractStrategy> lookup = [&registry](const QString& name) {
///         const StrategyFactory* f = registry.find(name);
///         if (!f) return LineFactory<AbstractStrategy>();
///         return LineFactory<AbstractStrategy>([f = *f](qint64 seq, const OptTimestamp& when,
///                 const QString& user, const QStringList& params, const SettingsPtr& s) {
///             return f(seq, when.value_or(Timestamp()), user, params, s, Value());
///         });
///     };
template <class TStrategy>
using StrategyLookup = std::function<LineFactory<TStrategy>(const QString& name)>;

/// The one serializer of the program: one command per data-file line (see LineCodec). It reads
/// of a command `get_sequence()`, `get_when()`, `get_user_identity()`, `get_name()`,
/// `get_params()` and `encryptable()`, and builds commands through the registry lookup.
template <class TStrategy>
class BasicSimpleSerializer : public AbstractSerializer<QString, TStrategy> {
public:
    BasicSimpleSerializer(std::shared_ptr<AbstractSettings> settings,
                          std::shared_ptr<AbstractCryptograph> cryptograph,
                          StrategyLookup<TStrategy> lookup)
        : AbstractSerializer<QString, TStrategy>(std::move(settings), cryptograph),
          _codec(cryptograph), _lookup(std::move(lookup)) {}

    static const QRegularExpression& REGEX() { return LineCodec::REGEX(); }
    static QString escape_parameter(QStringView value) {
        return LineCodec::escape_parameter(value);
    }

    QString serialize(const TStrategy& s) const override {
        const CommandRecord record{s.get_sequence(), s.get_when(), s.get_user_identity(),
                                   s.get_name(), s.get_params()};
        return _codec.write(record, s.encryptable());
    }

    std::shared_ptr<TStrategy> deserialize(const QString& t) const override {
        return _deserialize(t, nullptr);
    }
    std::shared_ptr<TStrategy> deserialize_decrypted(const QString& t,
                                                     const DecryptedAhead& ahead) const override {
        return _deserialize(t, &ahead);
    }

    const LineCodec& codec() const { return _codec; }

    /// "SimpleSerializer with settings <settings> and cryptograph <cryptograph>".
    QString to_text() const {
        return simple_serializer_text(*this->_settings, *this->_cryptograph);
    }

private:
    std::shared_ptr<TStrategy> _deserialize(const QString& t, const DecryptedAhead* ahead) const {
        // The factory is called where it is kept, not copied: nothing between the look-up
        // and the call reads another line on this thread.
        struct Found {
            const BasicSimpleSerializer* self;
            const LineFactory<TStrategy>* factory = nullptr;
            LineFactory<TStrategy> not_kept;
        } found{this, nullptr, {}};
        // One pointer captured, so that the name check is made without allocating.
        const auto record = _codec.read(t, ahead, [f = &found](const QString& name) {
            f->factory = f->self->_factory_of(name, f->not_kept);
            return f->factory != nullptr;
        });
        if (!record)
            return nullptr;
        return (*found.factory)(record->seq, record->when, record->user_identity, record->params,
                                this->_settings);
    }

    /// The registry's factory of a command name, or null when there is none. A replay asks for
    /// a few names by the hundred thousand, so each thread keeps the last factory found for a
    /// name in a small table (the lookup is a hash of the name and a chain of calls); an
    /// unknown name is not kept. A factory the table cannot keep is put in `not_kept`.
    const LineFactory<TStrategy>* _factory_of(const QString& name,
                                              LineFactory<TStrategy>& not_kept) const {
        struct Slot {
            quint64 owner = 0;
            QString name;
            LineFactory<TStrategy> factory;
        };
        static thread_local std::array<Slot, 32> slots;
        const qsizetype n = name.size();
        Slot* slot = nullptr;
        if (n > 0) {
            slot = &slots[(std::size_t(n) * 31 + name[0].unicode() + name[n - 1].unicode() * 7) &
                          (slots.size() - 1)];
            // Names read on one thread mostly share their string (see the line codec).
            if (slot->owner == _id &&
                ((slot->name.constData() == name.constData() && slot->name.size() == n) ||
                 slot->name == name))
                return &slot->factory;
        }
        LineFactory<TStrategy> factory = _lookup ? _lookup(name) : LineFactory<TStrategy>();
        if (!factory)
            return nullptr;
        if (!slot) {
            not_kept = std::move(factory);
            return &not_kept;
        }
        slot->owner = _id;
        slot->name = name;
        slot->factory = std::move(factory);
        return &slot->factory;
    }

    LineCodec _codec;
    StrategyLookup<TStrategy> _lookup;
    /// Tells this serializer's entries in the per-thread tables from another's, even one that
    /// later takes its address.
    quint64 _id = next_serializer_id();
};

QString simple_serializer_text(const AbstractSettings& settings,
                               const AbstractCryptograph& cryptograph);

/// The serializer over the command framework's commands.
using SimpleSerializer = BasicSimpleSerializer<AbstractStrategy>;

} // namespace lw
