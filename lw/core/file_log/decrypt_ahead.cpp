/*
 * Decrypting threads read the file's lines into chunks, decrypt them, and hand them to one caller
 * in file order. Each thread loops in `_run`: `_read_next` fills and queues a chunk, then the
 * chunk is decoded and decrypted outside any lock and marked done. The caller takes chunks with
 * `next` and returns them with `give_back`, which lets reading go on once the limit on chunks is
 * reached. `_mutex` guards the queue, the free list and the flags, while `_read_mutex` keeps the
 * reads, and so the queue, in file order.
 */
#include "lw/core/file_log/decrypt_ahead.h"

#include "lw/core/base/errors.h"
#include "lw/core/sources/abstract_cryptograph.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace lw {

namespace {

/// A whole line of a token: a "+" and ASCII characters only, then its line break. It decodes to
/// the same characters, so it is decrypted from its bytes.
bool is_token_line(QByteArrayView bytes, bool line_break) {
    if (!line_break || bytes.isEmpty() || bytes.front() != '+')
        return false;
    // Eight bytes at a time: no high bit in any of them.
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    // Collects the bits of all bytes, so one test at the end serves the whole line. With 11 bytes,
    // eight go in as one word and three singly; a UTF-8 "é" (C3 A9) anywhere leaves a high bit set
    // and the line is refused.
    std::uint64_t any = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        any |= word;
    }
    for (; p < end; ++p)
        any |= static_cast<unsigned char>(*p);
    return (any & 0x8080808080808080ull) == 0;
}

} // namespace

void DecryptChunk::add(const DataFileBytes& line) {
    // `begin` is the size of `_bytes` before the append below, so this must come first. It is an
    // offset, not a pointer, because `_bytes` may move as it grows.
    _raw.push_back(
        Raw{_bytes.size(), line.bytes.size(), line.line_break, line.number, line.offset, false});
    _bytes.append(line.bytes);
}

void DecryptChunk::decode_lines(bool tokens_apart) {
    lines.resize(_raw.size());
    for (std::size_t i = 0; i < _raw.size(); ++i) {
        Raw& raw = _raw[i];
        raw.token = tokens_apart && is_token_line(_bytes_of(raw), raw.line_break);
        if (raw.token) {
            // Only these two fields are set: `reuse` does not clear `lines`, so the text may still
            // be that of an earlier chunk's line. Use `whole_line` to get the text.
            lines[i].number = raw.number;
            lines[i].offset = raw.offset;
        } else {
            decode_line(i);
        }
    }
    decoded = true;
}

void DecryptChunk::decode_line(std::size_t i) {
    Raw& raw = _raw[i];
    DataFileLine& line = lines[i];
    line.number = raw.number;
    line.offset = raw.offset;
    DataFileReader::decode(_bytes_of(raw), raw.line_break, line);
    // Cleared so that `is_token` tells callers to use the text in `lines[i]` from now on.
    raw.token = false;
}

DataFileLine DecryptChunk::whole_line(std::size_t i) const {
    if (!_raw[i].token)
        return lines[i];
    DataFileLine line;
    line.number = _raw[i].number;
    line.offset = _raw[i].offset;
    // The line break is passed as true because `is_token_line` accepts no line without one.
    DataFileReader::decode(_bytes_of(_raw[i]), true, line);
    return line;
}

void DecryptChunk::reuse() {
    _bytes.resize(0);
    _raw.clear();
    decoded = false;
    entries.clear();
    plain.resize(0);
    errors.resize(0);
    done = false;
}

// The result points to `current`, which the next call overwrites, and its views point into `plain`
// or `errors`, so it must not be used after `reuse`.
const DecryptedAhead* DecryptChunk::ahead(std::size_t i) const {
    if (i >= entries.size())
        return nullptr;
    const Entry& e = entries[i];
    switch (e.state) {
    case State::None:
        return nullptr;
    case State::Text:
        current = DecryptedAhead{false, QStringView(plain).sliced(e.begin, e.size), {}};
        return &current;
    case State::Failed:
        current = DecryptedAhead{true, {}, QStringView(errors).sliced(e.begin, e.size)};
        return &current;
    }
    return nullptr;
}

DecryptAhead::DecryptAhead(std::shared_ptr<AbstractCryptograph> cryptograph, DataFileReader& reader,
                           int threads, std::size_t chunk_lines, std::size_t chunks)
    : _cryptograph(std::move(cryptograph)), _reader(reader),
      _chunk_lines(std::max<std::size_t>(chunk_lines, 1)),
      _max_chunks(std::max<std::size_t>(chunks, 1)) {
    // At least one thread is started even for 0, since `next` would otherwise wait forever. The
    // threads start here in the body, once every member they use exists.
    _threads.reserve(std::max(threads, 1));
    for (int i = 0; i < std::max(threads, 1); ++i)
        _threads.emplace_back([this] { _run(); });
}

DecryptAhead::~DecryptAhead() {
    {
        std::lock_guard lock(_mutex);
        // Set under the mutex so that a thread about to wait cannot miss the notification.
        _stop = true;
    }
    _work.notify_all();
    for (std::thread& t : _threads)
        t.join();
}

namespace {

/// The thread count of a living `DecryptThreadsOverride`, or -1.
std::atomic<int>& threads_override() {
    static std::atomic<int> threads{-1};
    return threads;
}

} // namespace

// A negative count becomes 0, since -1 stands for no override. The earlier value is put back at
// the end, so nested overrides must end in reverse order.
DecryptThreadsOverride::DecryptThreadsOverride(int threads)
    : _previous(threads_override().exchange(std::max(threads, 0))) {}

DecryptThreadsOverride::~DecryptThreadsOverride() {
    threads_override().store(_previous);
}

int DecryptAhead::threads_for_replay() {
    const int chosen = threads_override().load();
    return chosen >= 0 ? chosen : threads_for_this_machine();
}

int DecryptAhead::threads_for_this_machine() {
    // The cores this process may run on (its affinity), not all of the machine's.
    const int cores = QThread::idealThreadCount();
    // For example, 1 core gives 0, 2 give 1, and 8 give 3.
    return std::clamp(cores - 1, 0, 3);
}

std::shared_ptr<DecryptChunk> DecryptAhead::next() {
    std::shared_ptr<DecryptChunk> chunk;
    {
        std::unique_lock lock(_mutex);
        // Waits for the front chunk only: if the second chunk is done first, it stays queued until
        // the first is taken. An empty queue means the end only once `_read_all` is set.
        _finished.wait(lock, [&] { return _queue.empty() ? _read_all : _queue.front()->done; });
        if (_queue.empty()) {
            // The failure is kept, so every later call raises it again.
            if (_read_failure)
                std::rethrow_exception(_read_failure);
            return nullptr;
        }
        chunk = std::move(_queue.front());
        _queue.pop_front();
    }
    return chunk;
}

void DecryptAhead::give_back(std::shared_ptr<DecryptChunk> chunk) {
    {
        std::lock_guard lock(_mutex);
        _free.push_back(std::move(chunk));
    }
    _work.notify_one();
}

void DecryptAhead::_run() {
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _work.wait(lock,
                       [&] { return _stop || _read_all || !_free.empty() || _made < _max_chunks; });
            if (_stop || _read_all)
                return;
        }
        std::shared_ptr<DecryptChunk> chunk = _read_next();
        if (!chunk)
            continue;
        try {
            chunk->decode_lines(true);
            _decrypt(*chunk);
        } catch (...) {
            // Out of memory: the replaying thread decodes and decrypts every line of the chunk
            // itself.
            chunk->decoded = false;
            // Without entries, `ahead` returns null for every line.
            chunk->entries.clear();
        }
        {
            std::lock_guard lock(_mutex);
            // Set last and under the mutex: from here on the caller may take the chunk, and this
            // thread no longer touches its contents.
            chunk->done = true;
        }
        _finished.notify_all();
    }
}

std::shared_ptr<DecryptChunk> DecryptAhead::_read_next() {
    // One thread reads at a time, and queues what it read before the next one reads on.
    std::lock_guard reading(_read_mutex);
    std::shared_ptr<DecryptChunk> chunk;
    {
        std::lock_guard lock(_mutex);
        if (_stop || _read_all)
            return nullptr;
        if (!_free.empty()) {
            chunk = std::move(_free.back());
            _free.pop_back();
        } else if (_made < _max_chunks) {
            // Counted before the chunk is allocated, so that the limit holds; taken back below if
            // the allocation fails.
            ++_made;
        } else {
            return nullptr; // another thread took the chunk this one woke for
        }
    }
    bool at_end = false;
    std::exception_ptr failure;
    try {
        if (!chunk)
            chunk = std::make_shared<DecryptChunk>();
        chunk->reuse();
        DataFileBytes bytes;
        while (chunk->size() < _chunk_lines && !at_end) {
            at_end = !_reader.next_bytes(bytes);
            if (!at_end)
                chunk->add(bytes);
        }
    } catch (...) {
        failure = std::current_exception();
        at_end = true;
    }
    // The end shows only when a read finds no line. With 20 lines and chunks of 10, a third chunk
    // stays empty and goes to the free list. Lines read before a failure are still queued.
    const bool queued = chunk && chunk->size() > 0;
    {
        std::lock_guard lock(_mutex);
        if (queued)
            _queue.push_back(chunk);
        else if (chunk)
            _free.push_back(std::move(chunk));
        else
            --_made;
        // Set in the same locked step as the push, so `next` cannot see the end without the last
        // chunk.
        if (at_end) {
            _read_all = true;
            _read_failure = failure;
        }
    }
    if (at_end) {
        _work.notify_all();
        _finished.notify_all();
    }
    return queued ? chunk : nullptr;
}

void DecryptAhead::_decrypt(DecryptChunk& chunk) const {
    chunk.entries.assign(chunk.lines.size(), DecryptChunk::Entry());
    // A plain text takes fewer characters than three quarters of its token.
    chunk.plain.reserve(chunk._bytes.size() * 3 / 4);
    // The key is taken once for the chunk (a change of key applies from the next one).
    const auto decryptor = _cryptograph->decryptor();
    for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
        const bool token = chunk.is_token(i);
        const DataFileLine& line = chunk.lines[i];
        // A token line's text is not looked at, as it was never decoded.
        if (!token && (!line.valid_utf8 || !line.text.startsWith(u'+')))
            continue;
        DecryptChunk::Entry& entry = chunk.entries[i];
        const qsizetype at = chunk.plain.size();
        try {
            if (token)
                decryptor->decrypt_append(chunk._bytes_of(chunk._raw[i]).sliced(1), chunk.plain);
            else
                decryptor->decrypt_append(QStringView(line.text).sliced(1), chunk.plain);
            // If `plain` held 10 characters and now holds 25, the entry is begin 10, size 15.
            entry.begin = at;
            entry.size = chunk.plain.size() - at;
            entry.state = DecryptChunk::State::Text;
        } catch (const Error& e) {
            // Drops any part of the text written before the error.
            chunk.plain.truncate(at);
            entry.begin = chunk.errors.size();
            entry.size = e.message().size();
            chunk.errors.append(e.message());
            entry.state = DecryptChunk::State::Failed;
        } catch (...) {
            // Left to the replaying thread, which decrypts it again and meets the error there,
            // from its text.
            chunk.plain.truncate(at);
            entry = DecryptChunk::Entry();
            if (token)
                chunk.decode_line(i);
        }
    }
}

} // namespace lw
