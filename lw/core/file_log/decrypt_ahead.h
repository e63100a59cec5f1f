#pragma once

#include "lw/core/file_log/data_file.h"
#include "lw/core/sources/abstract_serializer.h"

#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lw {

class AbstractCryptograph;

/// Lines of a data file read together, with the encrypted ones decrypted ahead of their replay.
/// A decrypting thread copies the lines' bytes in, decodes them into `lines` and writes every
/// plain text into one buffer of the chunk. The replaying thread hands a replayed chunk back
/// for new lines, so a replay makes a few chunks whose blocks serve every line, and no string
/// goes from one thread's heap to another's line by line.
///
/// A whole token line (a "+", ASCII only, its line break) is decrypted from its bytes and is
/// not decoded at all: the replay needs only its plain text, and its own text only to quote it
/// in a message (`whole_line`).
struct DecryptChunk {
    /// Copies a line's bytes into the chunk.
    void add(const DataFileBytes& line);
    std::size_t size() const { return _raw.size(); }
    /// Decodes the lines' bytes into `lines`, as `DataFileReader::next` does, all but the token
    /// lines with `tokens_apart` (which keep their number and offset only: see `is_token`).
    /// Done by the decrypting thread, and by the replaying one, all of them, when that thread
    /// could not.
    void decode_lines(bool tokens_apart);
    /// Decodes one line, a token line too.
    void decode_line(std::size_t i);
    /// Whether line `i` is a token line left undecoded; `ahead(i)` then holds its decryption.
    bool is_token(std::size_t i) const { return _raw[i].token; }
    /// Line `i` as `DataFileReader::next` gives it, decoded now when it is a token line.
    DataFileLine whole_line(std::size_t i) const;

    /// The lines, once decoded.
    std::vector<DataFileLine> lines;
    bool decoded = false;

    /// What `DecryptAhead` found for each line; `ahead(i)` is null for a line it left alone
    /// (plain, not UTF-8, or an error other than the cryptograph's).
    const DecryptedAhead* ahead(std::size_t i) const;
    /// Makes a replayed chunk ready for the next lines; its blocks are kept.
    void reuse();

    // Filled by the decrypting thread; read after `DecryptAhead::wait` only.
    enum class State : quint8 { None, Text, Failed };
    struct Entry {
        State state = State::None;
        qsizetype begin = 0;
        qsizetype size = 0;
    };
    std::vector<Entry> entries;
    QString plain;  ///< every decrypted line, one after another
    QString errors; ///< the messages of failed lines, one after another
    mutable DecryptedAhead current;
    bool done = false;

private:
    struct Raw {
        qsizetype begin = 0;
        qsizetype size = 0;
        bool line_break = true;
        qint64 number = 0;
        qint64 offset = 0;
        bool token = false;
    };
    QByteArrayView _bytes_of(const Raw& raw) const {
        return QByteArrayView(_bytes).sliced(raw.begin, raw.size);
    }
    friend class DecryptAhead;
    QByteArray _bytes; ///< the lines' bytes, one after another
    std::vector<Raw> _raw;
};

/// Makes every replay decrypt with `threads` decrypting threads (0: none, the replaying thread
/// decrypts) while it lives, whatever the machine has: tests run each path on any machine.
class DecryptThreadsOverride {
public:
    explicit DecryptThreadsOverride(int threads);
    ~DecryptThreadsOverride();
    DecryptThreadsOverride(const DecryptThreadsOverride&) = delete;
    DecryptThreadsOverride& operator=(const DecryptThreadsOverride&) = delete;

private:
    int _previous;
};

/// Reads a data file in chunks of lines and decrypts their "+" lines, on threads of its own,
/// while the caller replays earlier chunks in file order. Decryption of a line is what the
/// serializer would do with it; every error is kept with its line and raised where the line is
/// replayed, and an error reading the file where its chunk is replayed, so the replay's order,
/// errors and skips stay those of a replay on one thread. The cryptograph must be thread-safe
/// (its `decryptor`, made once per chunk, takes the key under a lock).
///
/// One thread at a time reads the next chunk; the chunks, at most `chunks` of them, are handed
/// back by the caller once replayed and read into again, so a replay makes a few chunks whose
/// blocks serve every line.
class DecryptAhead {
public:
    /// `reader` must outlive this object; it is read by the decrypting threads only.
    DecryptAhead(std::shared_ptr<AbstractCryptograph> cryptograph, DataFileReader& reader,
                 int threads, std::size_t chunk_lines, std::size_t chunks);
    /// Stops the threads after the chunk each is reading or decrypting.
    ~DecryptAhead();
    DecryptAhead(const DecryptAhead&) = delete;
    DecryptAhead& operator=(const DecryptAhead&) = delete;

    /// The next chunk of the file, decrypted; null after the last. The error that reading the
    /// file raised, once every chunk before it was taken.
    std::shared_ptr<DecryptChunk> next();
    /// Hands a replayed chunk back for new lines.
    void give_back(std::shared_ptr<DecryptChunk> chunk);

    /// The number of decrypting threads for this machine: the cores but one, at most three;
    /// none on a single core.
    static int threads_for_this_machine();
    /// What a replay uses: `threads_for_this_machine()`, unless a `DecryptThreadsOverride`
    /// lives.
    static int threads_for_replay();

private:
    void _run();
    /// Reads the next chunk into a free one and queues it; null when there is nothing to read.
    std::shared_ptr<DecryptChunk> _read_next();
    void _decrypt(DecryptChunk& chunk) const;

    std::shared_ptr<AbstractCryptograph> _cryptograph;
    DataFileReader& _reader;
    const std::size_t _chunk_lines;
    const std::size_t _max_chunks;
    std::mutex _read_mutex; ///< held while reading the file; taken before `_mutex`
    std::mutex _mutex;
    std::condition_variable _work;
    std::condition_variable _finished;
    std::deque<std::shared_ptr<DecryptChunk>> _queue; ///< read, in file order
    std::vector<std::shared_ptr<DecryptChunk>> _free;
    std::size_t _made = 0;
    bool _read_all = false;           ///< the file's end, or an error reading it, was met
    std::exception_ptr _read_failure; ///< raised after the last chunk read
    bool _stop = false;
    std::vector<std::thread> _threads;
};

} // namespace lw
