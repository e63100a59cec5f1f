// A data file written before command names became constants of their classes, holding every
// command that can stand in a data file: it must still replay to the same tree, and each of its
// lines must read back and write out byte for byte.

#include "lw/core/file_log/tree_dump.h"
#include "lw/core/sources/abstract_serializer.h"

#include "tests/core/file_log/file_log_fixture.h"

#include <QSet>
#include <QTest>

using namespace lw;
using namespace lw::test;

namespace {

QStringList data_lines(const QString& name) {
    QFile file(qEnvironmentVariable("LW_TEST_DATA") + u'/' + name);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read a checked-in data file");
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TstEveryCommandFile : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replays_to_the_tree_it_was_written_from() {
        FileLogFixture f;
        f.write_lines(data_lines(QStringLiteral("every_command.txt")));
        const auto source = f.started();
        QCOMPARE(source->get_state(), SourceState::Ready);
        QCOMPARE(compressed_tree_lines(*source->get_data()),
                 data_lines(QStringLiteral("every_command.dump.txt")));
    }

    void every_line_reads_back_and_writes_out_unchanged() {
        FileLogFixture f;
        const auto source = f.source();
        const auto serializer = source->get_serializer();
        QSet<QString> names;
        for (const QString& line : data_lines(QStringLiteral("every_command.txt"))) {
            const auto command = serializer->deserialize(line);
            QVERIFY2(command, qPrintable(line));
            QCOMPARE(serializer->serialize(*command), line);
            names.insert(command->get_name());
        }
        QCOMPARE(names.size(), 27); // every data command
    }
};

QTEST_GUILESS_MAIN(TstEveryCommandFile)
#include "tst_every_command_file.moc"
