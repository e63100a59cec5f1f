#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace lw::test {

/// The whole content of a file or resource; empty when it cannot be opened.
inline QByteArray read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace lw::test
