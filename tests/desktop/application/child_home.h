/*
 * Home creates its folders once and keeps them for as long as it lives. For each run it builds a
 * new environment from that of the calling process, starts the program with it and collects the
 * exit code and both output streams in a Run. All runs of one Home share the folders and the
 * keyring file, so a later run finds what an earlier one stored.
 */
#pragma once

// A program of ours run as a child process in a temporary home of its own (settings, data,
// cache and runtime folders, a keyring kept in a file), headless; its "key=value" output lines
// are read back.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace lw::test {

struct Run {
    int code = -1;
    QString out;
    QString err;

    // The first matching line wins, and only its first "=" separates: "key=a=b" gives "a=b". A
    // missing key gives a text that names it, so a failed comparison shows which one was absent.
    QString value(const QString& key) const {
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        return QStringLiteral("<missing %1>").arg(key);
    }
    QStringList prompts() const {
        QStringList out_prompts;
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith(u"prompt="))
                out_prompts << line.mid(7);
        return out_prompts;
    }
};

class Home {
public:
    explicit Home(QString program) : _program(std::move(program)) {
        for (const char* sub : {"cfg", "data", "cache", "run"})
            QDir(_dir.path()).mkpath(QString::fromLatin1(sub));
        // A runtime directory has to be accessible to its owner alone.
        QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path(const char* sub = nullptr) const {
        return sub ? QDir(_dir.path()).filePath(QString::fromLatin1(sub)) : _dir.path();
    }
    // The order decides: `extra` overrides the values set here, and a name given to unset() is
    // removed last, even if `extra` contains it.
    QProcessEnvironment env(const QMap<QString, QString>& extra = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("cfg"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path("data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path("cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path("run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LW_PROBE_KEYRING"), QDir(path()).filePath(QStringLiteral("keyring.json")));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            env.insert(it.key(), it.value());
        for (const QString& name : _unset)
            env.remove(name);
        return env;
    }
    /// Leaves `name` out of the environment of every later run (QT_QPA_PLATFORM included).
    void unset(const QString& name) { _unset << name; }
    // Returns without waiting for the program; the caller owns the process object.
    QProcess* start(const QStringList& args, const QMap<QString, QString>& extra = {}) const {
        auto* process = new QProcess;
        process->setProcessEnvironment(env(extra));
        process->start(_program, args);
        return process;
    }
    Run run(const QStringList& args, const QMap<QString, QString>& extra = {},
            int timeout_ms = 60000) const {
        std::unique_ptr<QProcess> process(start(args, extra));
        Run result;
        if (!process->waitForFinished(timeout_ms)) {
            process->kill();
            process->waitForFinished();
        }
        // A process killed after the timeout did not exit normally, so its code is -1.
        result.code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
        result.out = QString::fromUtf8(process->readAllStandardOutput());
        result.err = QString::fromUtf8(process->readAllStandardError());
        return result;
    }

private:
    QString _program;
    QTemporaryDir _dir;
    QStringList _unset;
};

} // namespace lw::test
