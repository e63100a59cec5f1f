#pragma once

#include "lw/core/commands/abstract_strategy.h"
#include "lw/core/base/errors.h"

#include <QString>

namespace lw {

/// The question asked when the server needs the user's consent to create an account.
extern const QString CONSENT_TEXT;

/// An error that the server reported and that the program has no particular reaction to; its
/// message is the server's, unchanged.
class ServerError : public Error {
public:
    static constexpr ClassName<ServerError> CLASS_NAME{u"ServerError"};
    QString class_name() const override { return CLASS_NAME.text(); }

    using Error::Error;
};

// The commands of the server protocol. They change nothing in the data tree and travel only
// between a server-backed source and its server, always as plain lines. They are registered in
// their own registry (`SERVER_STRATEGIES()` in server_protocol.h), never among the data
// commands, so that no line of a local data file or an import can run them.

/// The client's sign-in. Parameters: the user name and the credential.
class AuthenticateStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<AuthenticateStrategy> CLASS_NAME{u"AuthenticateStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    AuthenticateStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                         const QStringList& params, const SettingsPtr& settings,
                         const Value& carry = Value());

    bool encryptable() const override { return false; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

    const QString& get_username() const { return _username; }
    /// The credential; it must never be logged or shown.
    const QString& get_token() const { return _token; }

private:
    QString _username;
    QString _token;
};

/// Asks the server for the commands after a sequence number. Parameter: the number.
class ReplayStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ReplayStrategy> CLASS_NAME{u"ReplayStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ReplayStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                   const QStringList& params, const SettingsPtr& settings,
                   const Value& carry = Value());

    bool encryptable() const override { return false; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

    qint64 get_since_seq() const { return _since_seq; }

private:
    qint64 _since_seq;
};

/// The server's mark that a replay has ended. It rings a due timer first, as any command that
/// requires sealing.
class ReplayCompletedStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ReplayCompletedStrategy> CLASS_NAME{u"ReplayCompletedStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ReplayCompletedStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                            const QStringList& params, const SettingsPtr& settings,
                            const Value& carry = Value());

    bool encryptable() const override { return false; }
    bool requires_sealing() const override { return true; }
    void execute(const EmitFn& emit_event, Tenant& data) override;
};

/// An error reported by the server. Parameters: the error code (kept, not used) and the
/// message, which alone decides the reaction: the consent question, the account reset after a
/// deletion, a sign-in error box, or a `ServerError` carrying the message.
///
/// The boxes are modal and live on the GUI thread. Executed on any other thread, the command
/// hands its reaction to the GUI thread and returns; a message without a reaction still fails
/// at once.
class ErrorStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<ErrorStrategy> CLASS_NAME{u"ErrorStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    ErrorStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                  const QStringList& params, const SettingsPtr& settings,
                  const Value& carry = Value());

    bool encryptable() const override { return false; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

    qint64 get_error_code() const { return _error_code; }
    const QString& get_error_message() const { return _error_message; }

private:
    qint64 _error_code;
    QString _error_message;
};

/// The server's answer to a ping: emits `PongReceived` {uid} with the command's carry.
/// Parameter: the ping's identifier.
class PongStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<PongStrategy> CLASS_NAME{u"PongStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    PongStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                 const QStringList& params, const SettingsPtr& settings,
                 const Value& carry = Value());

    bool encryptable() const override { return false; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

    const QString& get_uid() const { return _uid; }

private:
    QString _uid;
};

/// A heartbeat ping. Parameter: its identifier.
class PingStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<PingStrategy> CLASS_NAME{u"PingStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    PingStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                 const QStringList& params, const SettingsPtr& settings,
                 const Value& carry = Value());

    bool encryptable() const override { return false; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

    const QString& get_uid() const { return _uid; }

private:
    QString _uid;
};

/// Asks the server to delete the signed-in account. Parameter: the reason (empty when the
/// user gave none).
class DeleteAccountStrategy final : public AbstractStrategy {
public:
    static constexpr ClassName<DeleteAccountStrategy> CLASS_NAME{u"DeleteAccountStrategy"};
    QString class_name() const override { return CLASS_NAME.text(); }

    DeleteAccountStrategy(qint64 seq, const Timestamp& when, const QString& user_identity,
                          const QStringList& params, const SettingsPtr& settings,
                          const Value& carry = Value());

    bool encryptable() const override { return false; }
    void execute(const EmitFn& emit_event, Tenant& data) override;

    const QString& get_reason() const { return _reason; }

private:
    QString _reason;
};

} // namespace lw
