#pragma once

#include "lw/core/base/errors.h"

#include <QString>

#include <memory>

namespace lw {

class AbstractSettings;
class AbstractCryptograph;
class AbstractStrategy;

/// A stored line marked as encrypted ("+") that could not be read: the passphrase is wrong,
/// the cached key is stale, the line is damaged, or there is no cryptograph to decrypt it.
/// Such a line still holds data, so whoever rewrites a log must not drop it silently.
class UndecryptableLineError : public ValueError {
public:
    static constexpr ClassName<UndecryptableLineError> CLASS_NAME{u"UndecryptableLineError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using ValueError::ValueError;
};

/// A stored line's decryption done ahead of its reading (on another thread, see the file
/// source's replay): the plain text, or the message of the error that decrypting it raised.
struct DecryptedAhead {
    bool failed = false;
    QStringView text;  ///< the plain line, when not failed
    QStringView error; ///< the decryption error's message, when failed
};

/// Turns a command into its stored form `T` and back. Every event source holds one.
/// `TStrategy` is the command base the serializer reads and builds (the command framework's
/// `AbstractStrategy`); tests use stand-ins.
///
/// The settings (handed to every command built) and the cryptograph are kept for subclasses.
template <class T, class TStrategy = AbstractStrategy> class AbstractSerializer {
public:
    AbstractSerializer(std::shared_ptr<AbstractSettings> settings,
                       std::shared_ptr<AbstractCryptograph> cryptograph)
        : _settings(settings), _cryptograph(std::move(cryptograph)) {}
    virtual ~AbstractSerializer() = default;

    /// The stored form of a command.
    virtual T serialize(const TStrategy& s) const = 0;
    /// The command a stored form holds, or null when it holds none (a blank or comment line).
    virtual std::shared_ptr<TStrategy> deserialize(const T& t) const = 0;
    /// As `deserialize`, for an encrypted stored form whose decryption was done ahead; the
    /// same command or error as `deserialize` gives. A serializer that cannot take the
    /// decryption over decrypts again.
    virtual std::shared_ptr<TStrategy> deserialize_decrypted(const T& t,
                                                             const DecryptedAhead&) const {
        return deserialize(t);
    }

protected:
    std::shared_ptr<AbstractSettings> _settings;
    std::shared_ptr<AbstractCryptograph> _cryptograph;
};

/// Makes text typed by the user into one line before it becomes a command parameter: every
/// line feed becomes a blank, then every carriage return is removed. Nothing else changes.
QString sanitize_user_input(const QString& s);

/// Makes a name that an import brings in from outside (a GitHub issue's title, a CSV task list's
/// backlog or task) into the text of a command parameter: the control characters other than
/// tab and the line breaks (C0, DEL and C1), and the bidirectional embedding, override and
/// isolate marks (U+202A to U+202E, U+2066 to U+2069) are dropped, so that neither a NUL reaches
/// the data file nor a mark turns the rest of a shown row around; the line and paragraph
/// separators (U+2028, U+2029) count as line feeds; then the text is cleaned as typed input.
/// The joiners (U+200C, U+200D) and the left-to-right and right-to-left marks (U+200E, U+200F),
/// which scripts and emoji need, stay.
QString sanitize_imported_name(const QString& s);

} // namespace lw
