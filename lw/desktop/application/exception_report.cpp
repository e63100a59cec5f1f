/*
 * Turns a caught exception into the text of a message and into a link to a prefilled GitHub issue.
 * `describe_exception` reads the exception and its nested causes once; the other functions work
 * from the `ExceptionInfo` it returns, so they can run after the exception is gone. The link is
 * built from the inside out: body, form encoding, then the address.
 */
#include "lw/desktop/application/exception_report.h"

#include "lw/core/base/errors.h"

namespace lw {

const char* const NEW_ISSUE_URL = "https://github.com/larkwell-app/larkwell/issues/new?";

namespace {

QString plain_type_name(const std::exception& error) {
    return exception_type_name(error);
}

QString message_of(const std::exception& error) {
    if (const auto* lw_error = dynamic_cast<const Error*>(&error))
        return lw_error->message();
    return QString::fromUtf8(error.what());
}

// Writes this failure, then lets `std::rethrow_if_nested` throw its cause, if it has one, and
// calls itself from the handler, where the cause is still alive. An error A caused by B gives "A:
// ...", the "caused by" line and "B: ...".
void append_chain(const std::exception& error, QString& trace, int depth) {
    if (depth > 0)
        trace += QStringLiteral("\nThe above was caused by:\n");
    trace += plain_type_name(error) + QStringLiteral(": ") + message_of(error);
    try {
        std::rethrow_if_nested(error);
    } catch (const std::exception& cause) {
        // Bounds the recursion: the outermost failure has depth 0 and the last one written depth
        // 32, so causes beyond 33 entries are left out.
        if (depth < 32)
            append_chain(cause, trace, depth + 1);
    } catch (...) {
        trace += QStringLiteral("\nThe above was caused by an unknown failure");
    }
}

} // namespace

ExceptionInfo describe_exception(const std::exception& error) {
    ExceptionInfo info;
    info.type_name = plain_type_name(error);
    info.message = message_of(error);
    append_chain(error, info.trace, 0);
    // `issue_report_body` puts its closing fence straight after the trace, and this line break
    // gives the fence a line of its own.
    info.trace += u'\n';
    return info;
}

QString unexpected_error_text(const ExceptionInfo& info) {
    return info.type_name + QStringLiteral(": ") + info.message +
           QStringLiteral("\nWe will appreciate it if you click Open to report it on GitHub.");
}

QString issue_report_body(const ExceptionInfo& info, const QString& versions) {
    return QStringLiteral("**Please explain here what you were doing**\n\nVersions:\n") + versions +
           QStringLiteral("\nStack trace:\n```\n") + info.trace + QStringLiteral("```");
}

QByteArray form_encode(const QList<QPair<QString, QString>>& pairs) {
    static const char* const hex = "0123456789ABCDEF";
    auto encode = [](const QString& text) {
        QByteArray out;
        for (const char c : text.toUtf8()) {
            // A plain `char` may be signed; without the cast a byte above 127 could give a
            // negative index into `hex`. "é" is the bytes C3 A9 and becomes "%C3%A9".
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                byte == '~') {
                out += char(byte);
            } else if (byte == ' ') {
                out += '+';
            } else {
                out += '%';
                out += hex[byte >> 4];
                out += hex[byte & 0x0f];
            }
        }
        return out;
    };
    QByteArray out;
    for (const auto& [key, value] : pairs) {
        // Even a pair of empty texts adds "=", so `out` is empty only before the first pair.
        if (!out.isEmpty())
            out += '&';
        out += encode(key) + '=' + encode(value);
    }
    return out;
}

QUrl issue_report_url(const ExceptionInfo& info, const QString& versions) {
    const QByteArray query = form_encode({
        {QStringLiteral("labels"), QStringLiteral("exception")},
        {QStringLiteral("title"), QStringLiteral("Unhandled ") + info.type_name},
        {QStringLiteral("body"), issue_report_body(info, versions)},
    });
    // The query is already encoded, so it is taken as it is; a "&" or "#" in the trace arrives as
    // "%26" or "%23" and cannot end the body early.
    return QUrl::fromEncoded(QByteArray(NEW_ISSUE_URL) + query, QUrl::StrictMode);
}

} // namespace lw
