#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <exception>

namespace lw {

/// What the global handler shows and reports of one failure.
struct ExceptionInfo {
    /// The class's plain name, without namespace ("ValueError").
    QString type_name;
    QString message;
    /// Every failure of the chain, outermost first, each as "<type>: <message>"; causes
    /// (nested exceptions) follow on lines of their own.
    QString trace;
};

ExceptionInfo describe_exception(const std::exception& error);

/// "<type>: <message>\nWe will appreciate it if you click Open to report it on GitHub."
QString unexpected_error_text(const ExceptionInfo& info);

/// The issue body: the request to the reporter, the versions text and the trace in a fenced
/// block.
QString issue_report_body(const ExceptionInfo& info, const QString& versions);

/// HTML form encoding (application/x-www-form-urlencoded) of the pairs, in order: UTF-8, the
/// unreserved characters "A-Za-z0-9-._~" kept, a blank as "+", every other byte as "%XX".
QByteArray form_encode(const QList<QPair<QString, QString>>& pairs);

/// The new-issue form's address, followed by the query labels=exception,
/// title="Unhandled <type>" and the body.
QUrl issue_report_url(const ExceptionInfo& info, const QString& versions);

/// The new-issue form of the project, an address that ends with "?".
extern const char* const NEW_ISSUE_URL;

} // namespace lw
